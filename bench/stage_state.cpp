/*
 * Builds a ready-to-draw program state in order: initialise it, open the platform at the client
 * size its layout gives, load a mesh, prepare that mesh, then set the mode and turn. The caller
 * owns the result.
 */
#include "bench/stage_state.h"

#include <cstdlib>
#include <filesystem>

#include "app/panel_input.h"
#include "bench/generated_meshes.h"
#include "meshops/prepare_object.h"
#include "platform/files.h"
#include "scene/object_readers.h"

namespace veltrana {

std::unique_ptr<ProgramState> make_stage_state(uint32_t mode, BackendKind backend) {
    auto state = std::make_unique<ProgramState>();
    if (!initialise_program_state(*state, 1920, 1080)) std::abort();
    std::string error;
    if (!open_platform(state->platform, backend, state->layout.client_width(), state->layout.client_height(),
                       "Veltrana SSE3", error))
        return nullptr;
    std::filesystem::path model = std::filesystem::path(VELTRANA_MODELS_DIR) / "pyramob.3DS";
    std::vector<uint8_t> image;
    bool read = read_whole_file(model.string(), image) == ReadFault::none;
    // A failed read skips the load through the short circuit, so an absent file and a rejected one
    // both end in the torus.
    if (!read || load_3ds_image(state->mesh, std::move(image), LoadMode::replace, {}).status != LoadStatus::loaded)
        make_torus(state->mesh, 150, 100);
    prepare_object(state->mesh, TexProjection::xy, false, {});
    set_choice(state->panel, ButtonId::draw_model, static_cast<uint8_t>(mode));
    state->rotation.steps[1] = 40;
    return state;
}

}  // namespace veltrana
