// The batch commands' per-file path: PNG encoders on 256 x 256 renders (libpng's defaults as a
// user's script writes, libspng and libdeflate at fast settings, the batch's own on ISA-L), and
// one file's thumbnails.
#include <benchmark/benchmark.h>
#include <libdeflate.h>
#include <png.h>
#include <spng.h>

#include <algorithm>
#include <filesystem>

#include "batch/batch_commands.h"
#include "batch/png_encoder.h"

namespace veltrana::batch {
namespace {

namespace fs = std::filesystem;

// The shared models' jeep where present, else the sample torus knot.
std::string thumbnail_model() {
    // The two models give different pictures, so sizes and times compare only between runs that
    // found the same one.
    const fs::path jeep = fs::path(VELTRANA_MODELS_DIR) / "jeep1.3ds";
    return fs::exists(jeep) ? jeep.string() : (fs::path(VELTRANA_SAMPLES_DIR) / "torus_knot.3ds").string();
}

// Rendered on the first call and kept, so the encoders share one picture. The benchmarks fetch it
// before their timed loops; a failure here aborts the run, as there would be nothing to encode.
const std::vector<uint32_t>& thumbnail_pixels() {
    static const std::vector<uint32_t> words = [] {
        WorkspaceHandle workspace = make_workspace(1);
        std::vector<uint32_t> pixels;
        // A turn of 32 is what view_turn gives for view 1 of 8.
        PictureRequest request{2, 256, 256, {0, 32, 0}};
        if (!workspace || !load_mesh(*workspace, thumbnail_model()).empty() ||
            !render_picture(*workspace, request, pixels).empty())
            std::abort();
        return pixels;
    }();
    return words;
}

// The same picture as packed red, green and blue bytes without row padding, 256 * 256 * 3 = 196608
// in all, for the libraries that do not take frame words.
const std::vector<uint8_t>& thumbnail_rgb() {
    static const std::vector<uint8_t> rgb = [] {
        std::vector<uint8_t> bytes;
        for (uint32_t word : thumbnail_pixels())
            bytes.insert(bytes.end(), {static_cast<uint8_t>(word >> 16), static_cast<uint8_t>(word >> 8),
                                       static_cast<uint8_t>(word)});
        return bytes;
    }();
    return rgb;
}

// Call it after the timed loop, when the iteration count is final. `bytes` is the size of the last
// output; the rate counter is divided by the measured time when reported.
void report_size(benchmark::State& bench, std::size_t bytes) {
    bench.counters["bytes"] = static_cast<double>(bytes);
    bench.counters["pictures_per_s"] = benchmark::Counter(static_cast<double>(bench.iterations()),
                                                          benchmark::Counter::kIsRate);
}

void bench_png_libpng_defaults(benchmark::State& bench) {
    const std::vector<uint8_t>& rgb = thumbnail_rgb();
    std::size_t bytes = 0;
    for (auto _ : bench) {
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        image.width = image.height = 256;
        image.format = PNG_FORMAT_RGB;
        png_alloc_size_t size = 0;
        // With no buffer given, this call only reports the size needed; the second one writes the
        // file. Both calls and the allocation between them are timed. The row stride of 0 stands
        // for tightly packed rows.
        png_image_write_to_memory(&image, nullptr, &size, 0, rgb.data(), 0, nullptr);
        std::vector<uint8_t> png(size);
        png_image_write_to_memory(&image, png.data(), &size, 0, rgb.data(), 0, nullptr);
        bytes = size;
        benchmark::DoNotOptimize(png.data());
    }
    report_size(bench, bytes);
}
BENCHMARK(bench_png_libpng_defaults)->Unit(benchmark::kMicrosecond);

// libspng with zlib at `level`, rows unfiltered.
void bench_png_libspng(benchmark::State& bench) {
    const std::vector<uint8_t>& rgb = thumbnail_rgb();
    std::size_t bytes = 0;
    for (auto _ : bench) {
        spng_ctx* context = spng_ctx_new(SPNG_CTX_ENCODER);
        spng_ihdr header{256, 256, 8, SPNG_COLOR_TYPE_TRUECOLOR, 0, 0, 0};
        // Must be set before encoding, so that libspng collects the file in a buffer of its own,
        // which spng_get_png_buffer hands over below.
        spng_set_option(context, SPNG_ENCODE_TO_BUFFER, 1);
        spng_set_option(context, SPNG_IMG_COMPRESSION_LEVEL, static_cast<int>(bench.range(0)));
        spng_set_option(context, SPNG_FILTER_CHOICE, SPNG_DISABLE_FILTERING);
        spng_set_ihdr(context, &header);
        spng_encode_image(context, rgb.data(), rgb.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE);
        int error = 0;
        void* png = spng_get_png_buffer(context, &bytes, &error);
        benchmark::DoNotOptimize(png);
        // The buffer belongs to the caller once fetched; freeing the context does not release it.
        std::free(png);
        spng_ctx_free(context);
    }
    report_size(bench, bytes);
}
BENCHMARK(bench_png_libspng)->Arg(1)->Arg(6)->Unit(benchmark::kMicrosecond);

// libdeflate's zlib stream of the unfiltered rows at `level`, its compressor kept.
void bench_png_libdeflate(benchmark::State& bench) {
    const std::vector<uint8_t>& rgb = thumbnail_rgb();
    libdeflate_compressor* compressor = libdeflate_alloc_compressor(static_cast<int>(bench.range(0)));
    // Each row takes 769 bytes, a filter byte and 768 of colour. The vector starts zeroed and the
    // copy skips the filter bytes, so they stay 0, PNG's "None" filter. The bound guarantees that
    // the stream fits.
    std::vector<uint8_t> rows(256 * (256 * 3 + 1)), stream(libdeflate_zlib_compress_bound(compressor, rows.size()));
    for (std::size_t y = 0; y < 256; ++y) std::copy_n(&rgb[y * 768], 768, &rows[y * 769 + 1]);
    std::size_t bytes = 0;
    for (auto _ : bench) {
        // Times the compression alone. `bytes` leaves out the signature, the chunk framing and the
        // header, 57 bytes in a file with a single IDAT chunk.
        bytes = libdeflate_zlib_compress(compressor, rows.data(), rows.size(), stream.data(), stream.size());
        benchmark::DoNotOptimize(stream.data());
    }
    libdeflate_free_compressor(compressor);
    report_size(bench, bytes);
}
BENCHMARK(bench_png_libdeflate)->Arg(1)->Arg(6)->Unit(benchmark::kMicrosecond);

// The batch commands' encoder at ISA-L's `level`, kept from picture to picture, from the frame's
// words; the second argument 1 for the filter one pixel a step.
void bench_png_batch_encoder(benchmark::State& bench) {
    const std::vector<uint32_t>& pixels = thumbnail_pixels();
    PngEncoder encoder = make_png_encoder(static_cast<int>(bench.range(0)));
    // Only 1 overrides the lanes; with 4 the encoder keeps the widest the processor has, which is
    // also one pixel without SSSE3.
    if (bench.range(1) == 1) encoder.lanes = FilterLanes::one;
    std::size_t bytes = 0;
    for (auto _ : bench) {
        // The first iteration allocates the encoder's buffers and later ones reuse them, as in a
        // batch run.
        const std::span<const uint8_t> png = encode_png(encoder, pixels, 256, 256);
        bytes = png.size();
        benchmark::DoNotOptimize(png.data());
    }
    report_size(bench, bytes);
}
BENCHMARK(bench_png_batch_encoder)->Args({0, 4})->Args({0, 1})->Args({1, 4})->Args({3, 4})->Unit(benchmark::kMicrosecond);

// One file as `veltrana render` does it: load, eight turns at 256 x 256, PNG files written.
void bench_render_file_thumbnails(benchmark::State& bench) {
    // The process number keeps benchmark runs at the same time out of each other's folder, which
    // is removed at the end.
    const fs::path out = fs::temp_directory_path() / ("veltrana-bench-thumbnails-" + std::to_string(::getpid()));
    fs::create_directories(out);
    BatchOptions options;
    options.mode = 2;
    options.out_dir = out.string();
    WorkspaceHandle workspace = make_workspace(static_cast<int>(bench.range(0)));
    const std::string model = thumbnail_model();
    SweptFolders swept;
    for (auto _ : bench) {
        // Every iteration writes the same names, thumb_turn00.png onwards, so after the first one
        // files are replaced rather than added.
        if (render_file(*workspace, options, model, "thumb", swept).failed) bench.SkipWithError("render failed");
    }
    // An iteration makes one picture per view, hence the product.
    bench.counters["pictures_per_s"] = benchmark::Counter(static_cast<double>(bench.iterations() * options.views),
                                                          benchmark::Counter::kIsRate);
    fs::remove_all(out);
}
// Wall-clock time, for the rate as well: the main thread's processor time would miss what is spent
// waiting on the disk or on other threads.
BENCHMARK(bench_render_file_thumbnails)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace veltrana::batch
