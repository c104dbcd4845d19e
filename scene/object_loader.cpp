#include <algorithm>
#include <cassert>
#include <limits>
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

struct ObjectPart {
    uint32_t vertex_count = 0;
    uint32_t face_count = 0;
};

bool totals_fit(ObjectPart kept, ObjectPart added) {
    constexpr uint32_t largest = std::numeric_limits<uint32_t>::max();
    return added.vertex_count <= largest - kept.vertex_count && added.face_count <= largest - kept.face_count;
}

// The old object at the front of the new arrays, fitted on its own.
void copy_kept_part(const Mesh& mesh, ObjectPart kept, Mesh& loaded) {
    assert(mesh.positions.records >= kept.vertex_count && mesh.faces.records >= kept.face_count);
    std::copy_n(mesh.positions.data(), kept.vertex_count, loaded.positions.data());
    std::copy_n(mesh.faces.data(), kept.face_count, loaded.faces.data());
    FitResult fit = fit_to_unit_cube(loaded.positions.data(), kept.vertex_count, loaded.object_half_size);
    loaded.file_frame = compose_fit(mesh.file_frame, fit);
}

// The file's object after the kept part: fitted alone, its indices moved past the kept vertices.
// A part merged in is placed in the kept part's frame, so only a replacing file's fit is its frame.
void read_added_part(const std::vector<uint8_t>& image, ObjectPart kept, ObjectPart added, Mesh& loaded) {
    Float3* positions = loaded.positions.data() + kept.vertex_count;
    Face* faces = loaded.faces.data() + kept.face_count;
    read_3ds(image.data(), image.size(), faces, positions, nullptr);
    FitResult fit = fit_to_unit_cube(positions, added.vertex_count, loaded.object_half_size);
    if (kept.vertex_count == 0) loaded.file_frame = compose_fit(FileFrame{}, fit);
    for (uint32_t f = 0; f < added.face_count; ++f) {
        faces[f] = {faces[f].a + kept.vertex_count, faces[f].b + kept.vertex_count, faces[f].c + kept.vertex_count};
    }
}

}  // namespace

// The new object takes the place of the old one; the kept file image stays the caller's.
void install_mesh(Mesh& fresh, Mesh& mesh) {
    std::vector<uint8_t> source_image = std::move(mesh.source_image);
    bool source_is_text = mesh.source_is_text;
    mesh = std::move(fresh);
    mesh.source_image = std::move(source_image);
    mesh.source_is_text = source_is_text;
}

bool image_is_text(const std::vector<uint8_t>& image) {
    return image.size() < 2 || (image[0] | image[1] << 8) != main_chunk_id;
}

LoadStatus build_object_from_image(const std::vector<uint8_t>& image, bool is_text, bool count_objects, Mesh& fresh,
                                   const Feedback& feedback) {
    ObjectCounts counts =
        is_text ? pre_scan_asc(image.data(), image.size()) : pre_scan_3ds(image.data(), image.size(), count_objects);
    if (!counts.accepted) return LoadStatus::rejected;
    Mesh built;
    built.vertex_count = counts.vertex_count;
    built.face_count = counts.face_count;
    built.chunk_count = is_text ? 0 : counts.object_count;
    if (!allocate_mesh_arrays(built, AllocationScope::whole, feedback)) return LoadStatus::no_memory;
    if (!read_into(image, is_text, built)) return LoadStatus::rejected;
    fresh = std::move(built);
    return LoadStatus::loaded;
}

bool build_mesh_from_image(const std::vector<uint8_t>& image, bool is_text, bool count_objects, Mesh& mesh,
                           const Feedback& feedback) {
    Mesh fresh;
    if (build_object_from_image(image, is_text, count_objects, fresh, feedback) != LoadStatus::loaded) return false;
    install_mesh(fresh, mesh);
    return true;
}

// Everything is built in fresh blocks; the current object is only read.
LoadResult build_loaded_object(const Mesh& mesh, std::vector<uint8_t>&& image, LoadMode mode, Mesh& loaded,
                               const Feedback& feedback) {
    assert(mesh.chunk_count == 0 && "the caller drops the analysis results first");
    ObjectCounts counts = pre_scan_3ds(image.data(), image.size(), false);
    if (!counts.accepted) return {LoadStatus::rejected, 0, 0};
    ObjectPart kept = mode == LoadMode::merge ? ObjectPart{mesh.vertex_count, mesh.face_count} : ObjectPart{};
    ObjectPart added{counts.vertex_count, counts.face_count};
    if (!totals_fit(kept, added)) return {LoadStatus::rejected, 0, 0};

    Mesh built;
    built.vertex_count = kept.vertex_count + added.vertex_count;
    built.face_count = kept.face_count + added.face_count;
    if (!allocate_block(built.positions, built.vertex_count, merged_position_spare_bytes) ||
        !allocate_block(built.faces, built.face_count, wide_spare_bytes)) {
        report_failure(feedback, memory_fail_text);
        return {LoadStatus::no_memory, 0, 0};
    }
    if (mode == LoadMode::merge) copy_kept_part(mesh, kept, built);
    read_added_part(image, kept, added, built);
    if (!allocate_mesh_arrays(built, AllocationScope::derived, feedback)) return {LoadStatus::no_memory, 0, 0};

    built.source_image = std::move(image);
    built.source_is_text = false;
    loaded = std::move(built);
    return {LoadStatus::loaded, added.vertex_count, added.face_count};
}

LoadResult load_3ds_image(Mesh& mesh, std::vector<uint8_t>&& image, LoadMode mode, const Feedback& feedback) {
    Mesh loaded;
    LoadResult result = build_loaded_object(mesh, std::move(image), mode, loaded, feedback);
    if (result.status == LoadStatus::loaded) mesh = std::move(loaded);
    return result;
}

}  // namespace veltrana
