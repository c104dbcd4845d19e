/*
 * Turns a file image into a Mesh that is complete before it takes the place of an old one.
 * build_object_from_file hands the image to the import library when import_path is set; otherwise
 * a pre-scan counts the records, the arrays are allocated to those counts and a reader fills them.
 * build_loaded_object_from then fits the new object into the unit cube, alone or behind the kept
 * part of a merge, and attaches the image as its source. The build functions fill a local Mesh and
 * move it out at the end, so a rejected file or a failed allocation leaves the caller's object
 * unchanged.
 */
#include <algorithm>
#include <cassert>
#include <limits>
#include <utility>

#include "scene/mesh_import.h"
#include "scene/object_model.h"
#include "scene/object_readers.h"

namespace veltrana {

namespace {

// The readers get bare pointers without capacities, so the arrays must already have the sizes that
// the pre-scan of this same image gave.
bool read_into(const std::vector<uint8_t>& image, bool is_text, Mesh& mesh) {
    if (is_text) return read_asc(image.data(), image.size(), mesh.faces.data(), mesh.positions.data());
    // With a chunk_count of 0 no face_chunk was allocated, and null tells read_3ds to leave the
    // object numbers out.
    uint16_t* face_chunk = mesh.chunk_count != 0 ? mesh.face_chunk.data() : nullptr;
    return read_3ds(image.data(), image.size(), mesh.faces.data(), mesh.positions.data(), face_chunk);
}

// The share of an object that goes into a merge. The default, 0 and 0, stands for nothing kept, as
// in a replace.
struct ObjectPart {
    uint32_t vertex_count = 0;
    uint32_t face_count = 0;
};

// Compares by subtraction because the sum itself could wrap: with 4294967290 vertices kept, 5 more
// fit and 6 do not.
bool totals_fit(ObjectPart kept, ObjectPart added) {
    constexpr uint32_t largest = std::numeric_limits<uint32_t>::max();
    return added.vertex_count <= largest - kept.vertex_count && added.face_count <= largest - kept.face_count;
}

// The old object at the front of the new arrays, fitted on its own.
void copy_kept_part(const Mesh& mesh, ObjectPart kept, Mesh& loaded) {
    assert(mesh.positions.records >= kept.vertex_count && mesh.faces.records >= kept.face_count);
    std::copy_n(mesh.positions.data(), kept.vertex_count, loaded.positions.data());
    std::copy_n(mesh.faces.data(), kept.face_count, loaded.faces.data());
    // With no kept vertices the fit is centre 0 and scale 1, so compose_fit passes the old frame
    // on unchanged.
    FitResult fit = fit_to_unit_cube(loaded.positions.data(), kept.vertex_count, loaded.object_half_size);
    loaded.file_frame = compose_fit(mesh.file_frame, fit);
}

// Why a 3DS or ASC image gave no object.
std::string object_fault(const std::vector<uint8_t>& image, bool is_text) {
    // The build returns only a status, so the image is scanned a second time to find the reason.
    // Objects are not counted, as only the verdict is used.
    if (image.empty()) return "empty";
    ObjectCounts counts =
        is_text ? pre_scan_asc(image.data(), image.size()) : pre_scan_3ds(image.data(), image.size(), false);
    if (counts.damaged) return "damaged at byte " + std::to_string(counts.damaged_at);
    if (counts.accepted) return "too many vertices or faces";
    return "not an object file";
}

// Saturates instead of wrapping: object 70000 becomes 65535, where a plain cast would give 4464
// and mix its faces with those of another object.
uint16_t chunk_number(uint32_t object) { return static_cast<uint16_t>(std::min<uint32_t>(object, 0xFFFF)); }

// The imported arrays become the object's own; with `count_objects` the file's objects
// become its chunks, as the mesh objects of a 3DS file do.
LoadStatus build_from_import(ImportedObject& imported, bool count_objects, Mesh& fresh, const Feedback& feedback) {
    Mesh built;
    built.vertex_count = imported.vertex_count;
    built.face_count = imported.face_count;
    // Must be set before the allocation below, which makes a face_chunk only when chunk_count is
    // not 0.
    built.chunk_count = count_objects ? std::min<uint32_t>(imported.object_count, 0xFFFF) : 0;
    built.positions = std::move(imported.positions);
    built.faces = std::move(imported.faces);
    built.file_tex_coords = std::move(imported.file_tex_coords);
    // The derived scope leaves the positions and faces just moved in alone; the whole scope would
    // release them and allocate new ones.
    if (!allocate_mesh_arrays(built, AllocationScope::derived, feedback)) return LoadStatus::no_memory;
    if (built.chunk_count != 0)
        std::transform(imported.face_object.begin(), imported.face_object.end(), built.face_chunk.data(), chunk_number);
    fresh = std::move(built);
    return LoadStatus::loaded;
}

LoadStatus import_object(const ObjectFile& file, bool count_objects, Mesh& fresh, const Feedback& feedback,
                         std::string& reason) {
    ImportedObject imported;
    // An image read just now matches the file, so the library may read the file itself. A kept
    // image may be older than the file, so there the image has to be the one read.
    ImportFiles files = file.just_read ? ImportFiles::file_and_beside : ImportFiles::image_and_beside;
    ImportReport report = import_object_image(file.image, file.import_path, files, imported, import_time_limit(file.image.size()));
    // import_object_image takes no feedback, so its lack of memory is reported here. A failure in
    // build_from_import is reported by allocate_mesh_arrays.
    if (report.fault == ImportFault::no_memory) {
        report_failure(feedback, memory_fail_text);
        return LoadStatus::no_memory;
    }
    if (report.fault != ImportFault::none) {
        reason = import_fault_text(report);
        return LoadStatus::rejected;
    }
    return build_from_import(imported, count_objects, fresh, feedback);
}

// The file's texture coordinates after a merge: both parts' where either had them, zero where
// one part had none.
bool merge_file_tex_coords(const Mesh& mesh, ObjectPart kept, const Mesh& added, Mesh& loaded) {
    // Without the first test a record count of 0 would match an empty kept part.
    bool kept_has = kept.vertex_count != 0 && mesh.file_tex_coords.records == kept.vertex_count;
    // When neither part has coordinates the block stays absent, and that counts as success.
    if (!kept_has && !added.file_tex_coords) return true;
    if (!allocate_block(loaded.file_tex_coords, loaded.vertex_count)) return false;
    if (kept_has) std::copy_n(mesh.file_tex_coords.data(), kept.vertex_count, loaded.file_tex_coords.data());
    if (added.file_tex_coords)
        std::copy_n(added.file_tex_coords.data(), added.vertex_count, loaded.file_tex_coords.data() + kept.vertex_count);
    return true;
}

// The new part after the kept one, fitted on its own, its indices moved past the kept vertices.
// It is placed in the kept part's frame: the object keeps the first file's coordinates.
void place_added_part(const Mesh& added, ObjectPart kept, Mesh& loaded) {
    // The added part starts right after the kept records, so nothing copy_kept_part wrote is
    // touched.
    Float3* positions = loaded.positions.data() + kept.vertex_count;
    Face* faces = loaded.faces.data() + kept.face_count;
    std::copy_n(added.positions.data(), added.vertex_count, positions);
    // The returned fit is dropped on purpose of the frame rule above: file_frame stays as
    // copy_kept_part composed it.
    fit_to_unit_cube(positions, added.vertex_count, loaded.object_half_size);
    for (uint32_t f = 0; f < added.face_count; ++f) {
        const Face& face = added.faces[f];
        // With 100 kept vertices the face {0, 1, 2} becomes {100, 101, 102}. The sums cannot wrap,
        // because totals_fit has passed the combined vertex count.
        faces[f] = {face.a + kept.vertex_count, face.b + kept.vertex_count, face.c + kept.vertex_count};
    }
}

// Both parts in fresh arrays, each fitted on its own, with the derived arrays for the whole;
// false after "Memory fail.".
bool merge_parts(const Mesh& mesh, ObjectPart kept, const Mesh& added, Mesh& built, const Feedback& feedback) {
    // Relies on the caller having checked totals_fit; a wrapped sum would make the arrays too
    // small for the copies below.
    built.vertex_count = kept.vertex_count + added.vertex_count;
    built.face_count = kept.face_count + added.face_count;
    if (!allocate_block(built.positions, built.vertex_count, merged_position_spare_bytes) ||
        !allocate_block(built.faces, built.face_count, wide_spare_bytes) ||
        !merge_file_tex_coords(mesh, kept, added, built)) {
        report_failure(feedback, memory_fail_text);
        return false;
    }
    // Both calls store object_half_size, so after this order the value that stays is that of the
    // added part.
    copy_kept_part(mesh, kept, built);
    place_added_part(added, kept, built);
    return allocate_mesh_arrays(built, AllocationScope::derived, feedback);
}

}  // namespace

// The new object takes the place of the old one; the kept file image stays the caller's.
void install_mesh(Mesh& fresh, Mesh& mesh) {
    // The move assignment below replaces these fields along with the rest, so the old source is
    // taken out first and put back afterwards.
    std::vector<uint8_t> source_image = std::move(mesh.source_image);
    bool source_is_text = mesh.source_is_text;
    std::string source_import_path = std::move(mesh.source_import_path);
    mesh = std::move(fresh);
    mesh.source_image = std::move(source_image);
    mesh.source_is_text = source_is_text;
    mesh.source_import_path = std::move(source_import_path);
}

bool image_is_text(const std::vector<uint8_t>& image) {
    // The first two bytes are joined low byte first. The size test keeps an image of 0 or 1 bytes
    // from being indexed and makes it text.
    return image.size() < 2 || (image[0] | image[1] << 8) != main_chunk_id;
}

LoadStatus build_object_from_image(const std::vector<uint8_t>& image, bool is_text, bool count_objects, Mesh& fresh,
                                   const Feedback& feedback) {
    // These counts size the arrays that read_into fills, so scan, allocation and reading have to
    // go in this order on the same image.
    ObjectCounts counts =
        is_text ? pre_scan_asc(image.data(), image.size()) : pre_scan_3ds(image.data(), image.size(), count_objects);
    if (!counts.accepted) return LoadStatus::rejected;
    Mesh built;
    built.vertex_count = counts.vertex_count;
    built.face_count = counts.face_count;
    built.chunk_count = is_text ? 0 : counts.object_count;
    if (!allocate_mesh_arrays(built, AllocationScope::whole, feedback)) return LoadStatus::no_memory;
    // The reader can still refuse an image the scan accepted; the half-filled arrays then go away
    // with `built`.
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

LoadResult build_loaded_object(const Mesh& mesh, std::vector<uint8_t>&& image, LoadMode mode, Mesh& loaded,
                               const Feedback& feedback) {
    // The reason for a rejection is dropped here; a caller that shows it uses
    // build_loaded_object_from.
    std::string reason;
    return build_loaded_object_from(mesh, std::move(image), {}, mode, loaded, feedback, reason);
}

// The result refers to `image` without copying it, so the vector must outlive the ObjectFile. The
// extension is tried first, and the content decides only when the import library does not take the
// name.
ObjectFile object_file_at(const std::string& path, const std::vector<uint8_t>& image) {
    if (is_imported_format(path)) return {image, false, path, true};
    return {image, image_is_text(image), {}, true};
}

// Refers to the image inside `mesh`, so it is valid only while that image stays in place.
ObjectFile source_file_of(const Mesh& mesh) {
    return {mesh.source_image, mesh.source_is_text, mesh.source_import_path, false};
}

LoadStatus build_object_from_file(const ObjectFile& file, bool count_objects, Mesh& fresh, const Feedback& feedback,
                                  std::string& reason) {
    if (!file.import_path.empty()) return import_object(file, count_objects, fresh, feedback, reason);
    LoadStatus status = build_object_from_image(file.image, file.is_text, count_objects && !file.is_text, fresh, feedback);
    // Only a rejection sets the reason; after no_memory it keeps whatever the caller had in it.
    if (status == LoadStatus::rejected) reason = object_fault(file.image, file.is_text);
    return status;
}

// The file's object is built alone first; a merge then copies both parts into fresh arrays.
LoadResult build_loaded_object_from(const Mesh& mesh, std::vector<uint8_t>&& image, const std::string& path,
                                    LoadMode mode, Mesh& loaded, const Feedback& feedback, std::string& reason) {
    assert(mesh.chunk_count == 0 && "the caller drops the analysis results first");
    ObjectFile file = object_file_at(path, image);
    Mesh added;
    LoadStatus status = build_object_from_file(file, false, added, feedback, reason);
    if (status != LoadStatus::loaded) return {status, 0, 0};
    // In a replace nothing is kept, so the size check passes and the counts returned at the end
    // are those of the whole object.
    ObjectPart kept = mode == LoadMode::merge ? ObjectPart{mesh.vertex_count, mesh.face_count} : ObjectPart{};
    if (!totals_fit(kept, {added.vertex_count, added.face_count})) {
        reason = "too large to merge";
        return {LoadStatus::rejected, 0, 0};
    }
    Mesh built;
    if (mode == LoadMode::replace) {
        built = std::move(added);
        FitResult fit = fit_to_unit_cube(built.positions.data(), built.vertex_count, built.object_half_size);
        // The fit has overwritten the file's positions, and the composed frame is what
        // to_file_coordinates needs to get them back.
        built.file_frame = compose_fit(built.file_frame, fit);
    } else {
        // Freed before the merged arrays are allocated to lower the peak of memory. The positions,
        // faces and file texture coordinates stay, since merge_parts copies them.
        free_mesh_arrays(added, AllocationScope::derived);  // the merged object gets its own
        if (!merge_parts(mesh, kept, added, built, feedback)) return {LoadStatus::no_memory, 0, 0};
    }
    // Moved only after the last failure return, so the caller still holds the image when a load
    // fails. `file.image` refers to this same vector and must not be read from here on.
    built.source_image = std::move(image);
    built.source_is_text = file.is_text;
    built.source_import_path = file.import_path;
    loaded = std::move(built);
    return {LoadStatus::loaded, loaded.vertex_count - kept.vertex_count, loaded.face_count - kept.face_count};
}

LoadResult load_3ds_image(Mesh& mesh, std::vector<uint8_t>&& image, LoadMode mode, const Feedback& feedback) {
    Mesh loaded;
    LoadResult result = build_loaded_object(mesh, std::move(image), mode, loaded, feedback);
    // Unlike install_mesh, this replaces the kept file image and its name too, as the object now
    // comes from another file.
    if (result.status == LoadStatus::loaded) mesh = std::move(loaded);
    return result;
}

}  // namespace veltrana
