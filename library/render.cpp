/*
 * Draws a mesh into a caller's pixels, as 32-bit words or as RGB bytes. Both entry points go
 * through draw, which checks the options, locks the mesh, fits the kept target to the picture,
 * renders a frame and hands it to a callback for conversion. The target stays with the mesh, so
 * further pictures of the same size and thread count reuse its buffers and workers.
 */
#include "veltrana/render.h"

#include <algorithm>
#include <functional>
#include <new>

#include "library/mesh_data.h"
#include "pipeline/frame_driver.h"
#include "pipeline/mode_table.h"

namespace veltrana::api {

namespace {

constexpr int smallest_side = 16, largest_side = 16384;

// The sides are checked before the buffer, so the product below is made of positive numbers and is
// at most 16384 * 16384 = 268435456 pixels. `pixels_given` counts pixels, not bytes.
Status check_options(const RenderOptions& options, std::size_t pixels_given) {
    if ((options.mode < 0 || options.mode >= mode_count) && options.mode != ray_cast_shadow_mode)
        return {{}, "mode " + std::to_string(options.mode) + " is not 0 to 21 or 100"};
    if (options.width < smallest_side || options.width > largest_side || options.height < smallest_side ||
        options.height > largest_side)
        return {{}, "the picture must be 16 to 16384 pixels wide and high"};
    if (options.threads < 0) return {{}, "the thread count must not be negative"};
    if (pixels_given < static_cast<std::size_t>(options.width) * static_cast<std::size_t>(options.height))
        return {{}, "the buffer is smaller than the picture"};
    return {};
}

// As many drawing threads as the program uses when none are named.
int drawing_threads(int asked) { return asked != 0 ? asked : std::max(usable_processor_count(), 4); }

// Compares the resolved thread count, so asking for 0 and naming the number it stands for share
// one target.
bool fit_target(MeshData& data, const RenderOptions& options) {
    const int threads = drawing_threads(options.threads);
    std::unique_ptr<PictureTarget>& target = data.target;
    if (target && target->width == options.width && target->height == options.height && target->threads == threads)
        return true;
    try {
        // The old buffers go first, so that two pictures' worth are not held at once. After a
        // failure the mesh has no target, and the next call builds one afresh.
        target.reset();
        auto fresh = std::make_unique<PictureTarget>();
        if (!allocate_view_buffers(fresh->view, options.width, options.height)) return false;
        // The pool is asked for one worker fewer than the thread count: 7 for 8, and none for 1.
        start_worker_pool(fresh->pool, threads_within_address_space(threads - 1));
        fresh->width = options.width;
        fresh->height = options.height;
        // Records the count asked for, not the one the pool was given, so the same request matches
        // next time.
        fresh->threads = threads;
        target = std::move(fresh);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// Modes whose frames draw the edges rather than the faces or vertices.
bool walks_edges(int mode) {
    return render_mode_entry(static_cast<uint32_t>(mode)).walk == WalkKind::edges;
}

// The program's frame with its start-up settings, at this size and turn, into the target.
void draw_picture(ProgramState& state, PictureTarget& target, const RenderOptions& options) {
    RotationState rotation;
    for (int axis = 0; axis < 3; ++axis) rotation.steps[axis] = options.turn[axis];
    // The centre in whole pixels: 320, 240 for a picture of 640 by 480.
    const int32_t view_centre[4] = {options.width / 2, options.height / 2, 0, 0};
    FrameSettings settings;
    // The ray-cast shadow mode is no mode of its own to the renderer: it is mode 18 with ray
    // shadows switched on.
    settings.mode = options.mode == ray_cast_shadow_mode ? 18u : static_cast<uint32_t>(options.mode);
    settings.ray_shadows = options.mode == ray_cast_shadow_mode;
    FrameState frame{state.mesh,   target.view,  state.maps,      state.lights,       rotation,
                     static_cast<float>(options.height / 2), state.merge, state.edit, state.work_area,
                     state.shadow_plane, view_centre, state.random, target.pool, target.tiles, settings};
    frame.feedback = make_feedback(state);
    render_frame(frame);
}

// `deliver` runs under the lock and only after a frame without messages, so a failed call leaves
// the caller's pixels untouched. The frame pointer must not be kept, as a later picture may
// overwrite or free the buffer.
Status draw(Mesh& mesh, const RenderOptions& options, std::size_t pixels_given,
            const std::function<void(const uint32_t*)>& deliver) {
    if (!mesh.data) return {{}, "the mesh is empty"};
    if (Status checked = check_options(options, pixels_given); !checked.ok()) return checked;
    std::lock_guard hold(mesh.data->lock);
    ProgramState& state = *mesh.data->state;
    if (!fit_target(*mesh.data, options)) return {{}, "not enough memory for a picture of this size"};
    // The edge table is built only when a mode needs it, so other pictures of a freshly loaded
    // object do not wait for it.
    if (walks_edges(options.mode) && !build_pending_edges(*mesh.data)) return {{}, memory_fail_text};
    return unless_out_of_memory({}, [&]() -> Status {
        take_maps(state, render_mode_entry(static_cast<uint32_t>(options.mode)).maps_read);
        const std::size_t first_message = state.platform.messages.size();
        draw_picture(state, *mesh.data->target, options);
        if (std::string message = message_since(state, first_message); !message.empty()) return {{}, message};
        deliver(mesh.data->target->view.frame.data());
        return {};
    });
}

}  // namespace

Status render(Mesh& mesh, const RenderOptions& options, std::span<uint32_t> pixels) {
    // Some modes leave their own bits in the fourth byte, which the screen never shows.
    return draw(mesh, options, pixels.size(), [&](const uint32_t* frame) {
        // draw has checked that the span holds this many pixels; anything beyond them is left
        // alone.
        const std::size_t count = static_cast<std::size_t>(options.width) * options.height;
        for (std::size_t i = 0; i < count; ++i) pixels[i] = frame[i] & 0x00FFFFFFu;
    });
}

Status render_rgb(Mesh& mesh, const RenderOptions& options, std::span<uint8_t> rgb) {
    // Whole pixels only, rounded down: 767 bytes make 255 pixels, which is too few for 16 by 16.
    return draw(mesh, options, rgb.size() / 3, [&](const uint32_t* frame) {
        const std::size_t count = static_cast<std::size_t>(options.width) * options.height;
        uint8_t* out = rgb.data();
        for (std::size_t i = 0; i < count; ++i, out += 3) {
            // Red is in bits 16 to 23, green in 8 to 15 and blue in 0 to 7, so 0x00112233 becomes
            // 0x11, 0x22, 0x33. The casts drop the higher bits, so no mask is needed.
            out[0] = static_cast<uint8_t>(frame[i] >> 16);
            out[1] = static_cast<uint8_t>(frame[i] >> 8);
            out[2] = static_cast<uint8_t>(frame[i]);
        }
    });
}

}  // namespace veltrana::api
