#include "batch/png_encoder.h"

#include <spng.h>

#include <cstdlib>
#include <memory>

namespace veltrana::batch {

namespace {

struct ContextRelease {
    void operator()(spng_ctx* context) const { spng_ctx_free(context); }
};

bool encode_into_context(spng_ctx* context, std::span<const uint8_t> rgb, int width, int height,
                         PngSettings settings) {
    spng_ihdr header{};
    header.width = static_cast<uint32_t>(width);
    header.height = static_cast<uint32_t>(height);
    header.bit_depth = 8;
    header.color_type = SPNG_COLOR_TYPE_TRUECOLOR;
    return spng_set_option(context, SPNG_ENCODE_TO_BUFFER, 1) == 0 &&
           spng_set_option(context, SPNG_IMG_COMPRESSION_LEVEL, settings.compression_level) == 0 &&
           spng_set_option(context, SPNG_FILTER_CHOICE, settings.filter_choice) == 0 &&
           spng_set_ihdr(context, &header) == 0 &&
           spng_encode_image(context, rgb.data(), rgb.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE) == 0;
}

}  // namespace

std::vector<uint8_t> encode_png(std::span<const uint8_t> rgb, int width, int height, PngSettings settings) {
    std::unique_ptr<spng_ctx, ContextRelease> context(spng_ctx_new(SPNG_CTX_ENCODER));
    if (context == nullptr || !encode_into_context(context.get(), rgb, width, height, settings)) return {};
    size_t size = 0;
    int error = 0;
    std::unique_ptr<uint8_t, decltype(&std::free)> png(
        static_cast<uint8_t*>(spng_get_png_buffer(context.get(), &size, &error)), &std::free);
    if (png == nullptr || error != 0) return {};
    return std::vector<uint8_t>(png.get(), png.get() + size);
}

}  // namespace veltrana::batch
