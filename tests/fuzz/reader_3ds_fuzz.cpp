// A 3DS file as N and M load it: replaced, prepared and written back, then merged into itself.
#include "round_trip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    using namespace veltrana;
    std::vector<uint8_t> image(data, data + size);
    Mesh mesh;
    if (load_3ds_image(mesh, std::vector<uint8_t>(image), LoadMode::replace, {}).status != LoadStatus::loaded) return 0;
    TexProjection projection = fuzzing::projection_from(data, size);
    fuzzing::prepare_and_write_back(mesh, projection);
    if (load_3ds_image(mesh, std::move(image), LoadMode::merge, {}).status != LoadStatus::loaded) return 0;
    fuzzing::prepare_and_write_back(mesh, projection);
    return 0;
}
