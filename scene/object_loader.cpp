#include <utility>

#include "scene/object_model.h"
#include "scene/object_readers.h"

namespace veltrana {

namespace {

bool read_into(const std::vector<uint8_t>& image, bool is_text, Mesh& mesh) {
    if (is_text) return read_asc(image.data(), image.size(), mesh.faces.data(), mesh.positions.data());
    uint16_t* face_chunk = mesh.chunk_count != 0 ? mesh.face_chunk.data() : nullptr;
    return read_3ds(image.data(), image.size(), mesh.faces.data(), mesh.positions.data(), face_chunk);
}

// The new object takes the place of the old one; the kept file image stays the caller's.
void install_mesh(Mesh& fresh, Mesh& mesh) {
    std::vector<uint8_t> source_image = std::move(mesh.source_image);
    bool source_is_text = mesh.source_is_text;
    mesh = std::move(fresh);
    mesh.source_image = std::move(source_image);
    mesh.source_is_text = source_is_text;
}

}  // namespace

bool image_is_text(const std::vector<uint8_t>& image) {
    return image.size() < 2 || (image[0] | image[1] << 8) != main_chunk_id;
}

bool build_mesh_from_image(const std::vector<uint8_t>& image, bool is_text, bool count_objects, Mesh& mesh,
                           const Feedback& feedback) {
    ObjectCounts counts =
        is_text ? pre_scan_asc(image.data(), image.size()) : pre_scan_3ds(image.data(), image.size(), count_objects);
    if (!counts.accepted) return false;
    Mesh fresh;
    fresh.vertex_count = counts.vertex_count;
    fresh.face_count = counts.face_count;
    fresh.chunk_count = is_text ? 0 : counts.object_count;
    if (!allocate_mesh_arrays(fresh, AllocationScope::whole, feedback) || !read_into(image, is_text, fresh)) {
        return false;
    }
    install_mesh(fresh, mesh);
    return true;
}

}  // namespace veltrana
