// An ASC file as the first object: read, prepared and written back.
#include "round_trip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    using namespace veltrana;
    std::vector<uint8_t> image(data, data + size);
    Mesh mesh;
    if (!build_mesh_from_image(image, true, false, mesh, {})) return 0;
    fuzzing::prepare_and_write_back(mesh, fuzzing::projection_from(data, size));
    return 0;
}
