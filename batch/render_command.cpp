/*
 * Turns one mesh file into a series of PNG pictures, one for each evenly spaced turn, and a JSON
 * report line. render_file loads the mesh once into the workspace, then renders, encodes and
 * writes view by view through the workspace's single pixel buffer and PNG encoder. The first error
 * ends the file, and its report still lists the pictures written before it.
 */
#include <filesystem>

#include "batch/batch_commands.h"
#include "batch/json_text.h"
#include "batch/stopwatch.h"
#include "batch/png_encoder.h"
#include "platform/files.h"

namespace veltrana::batch {

namespace {

// Seconds: `load` is measured once, the other two are summed over the views. `write` includes the
// PNG encoding.
struct RenderTimes {
    double load = 0.0, render = 0.0, write = 0.0;
};

// Returns an empty string on success, else the error text. The encoded bytes lie in the
// workspace's encoder and last only until its next picture, so they are written out before
// returning.
std::string write_picture(Workspace& workspace, SweptFolders& swept, const std::string& path,
                          const std::vector<uint32_t>& pixels, int width, int height) {
    const std::span<const uint8_t> png = encode_png(png_encoder(workspace), pixels, width, height);
    if (png.empty()) return "not enough memory to encode " + path;
    const WriteFault fault = write_whole_file(path, png.data(), png.size(), WriteSync::left_to_system, swept);
    return fault == WriteFault::none ? "" : path + ": " + write_fault_text(fault);
}

// `pictures` holds JSON strings already joined by commas; it is empty when the mesh did not load,
// which gives an empty list.
FileOutcome render_failure(const std::string& file, const std::string& reason, const std::string& pictures) {
    return {true, file + ": " + reason, failed_file_json(file, reason, ",\"pictures\":[" + pictures + "]")};
}

std::string render_report(const std::string& file, MeshCounts counts, const std::string& pictures,
                          const std::string& turns, const RenderTimes& times) {
    return "{\"file\":" + json_string(file) + ",\"status\":\"ok\",\"vertices\":" + std::to_string(counts.vertices) +
           ",\"faces\":" + std::to_string(counts.faces) + ",\"pictures\":[" + pictures + "],\"turns\":[" + turns +
           "],\"seconds\":{\"load\":" + json_seconds(times.load) + ",\"render\":" + json_seconds(times.render) +
           ",\"write\":" + json_seconds(times.write) + "}}";
}

}  // namespace

// Multiplies before dividing to keep the steps even: 8 views give 0, 32, 64 and so on, 3 views
// give 0, 85 and 170. `views` must not be 0.
uint32_t view_turn(int view, int views) { return static_cast<uint32_t>(256 * view / views); }

std::string picture_name(const std::string& stem, int view, int views) {
    // As wide as the highest view number, at least two digits, so that names sort in view order:
    // view 3 of 8 is _turn03, view 7 of 101 is _turn007.
    const int digits = std::max(2, static_cast<int>(std::to_string(views - 1).size()));
    std::string number = std::to_string(view);
    return stem + "_turn" + std::string(digits - std::min<int>(digits, number.size()), '0') + number + ".png";
}

FileOutcome render_file(Workspace& workspace, const BatchOptions& options, const std::string& file,
                        const std::string& stem, SweptFolders& swept) {
    RenderTimes times;
    Clock::time_point start = Clock::now();
    const std::string load_error = load_mesh(workspace, file);
    times.load = seconds_since(start);
    if (!load_error.empty()) return render_failure(file, load_error, "");
    PictureRequest request{options.mode, options.width, options.height, {0, 0, 0}};
    std::vector<uint32_t>& pixels = picture_buffer(workspace);
    std::string pictures, turns;
    for (int view = 0; view < options.views; ++view) {
        request.turn[1] = view_turn(view, options.views);
        start = Clock::now();
        std::string error = render_picture(workspace, request, pixels);
        times.render += seconds_since(start);
        const std::string path = (std::filesystem::path(options.out_dir) / picture_name(stem, view, options.views)).string();
        // The clock restarts here, so building the path counts towards neither time.
        start = Clock::now();
        if (error.empty()) error = write_picture(workspace, swept, path, pixels, options.width, options.height);
        times.write += seconds_since(start);
        // Leaves before this view's path is added, so the report names only pictures that were
        // written.
        if (!error.empty()) return render_failure(file, error, pictures);
        if (view != 0) pictures += ',', turns += ',';
        pictures += json_string(path);
        turns += std::to_string(request.turn[1]);
    }
    const MeshCounts counts = mesh_counts(workspace);
    return {false, file + ": " + std::to_string(options.views) + " pictures",
            render_report(file, counts, pictures, turns, times)};
}

}  // namespace veltrana::batch
