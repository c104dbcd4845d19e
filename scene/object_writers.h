#pragma once
// "save obj.": the object in its on-screen form (`view_positions`) as "object.asc",
// "object.3ds" and, while chunk numbers exist, "chunks.bin".
#include <cstdint>
#include <string>
#include <vector>

#include "platform/files.h"
#include "scene/feedback.h"
#include "scene/mesh.h"

namespace veltrana {

// What a writer takes: positions in the coordinates to be written and the faces into them, with
// u, v per vertex where the object has texture coordinates of its own.
struct SurfaceArrays {
    const Float3* positions = nullptr;
    const Face* faces = nullptr;
    uint32_t vertex_count = 0;
    uint32_t face_count = 0;
    const FileTexCoord* tex_coords = nullptr;
};

// The object in its on-screen form, as "save obj." writes it.
SurfaceArrays on_screen_arrays(const Mesh& mesh);

// A coordinate as the ASC text writes it: "-" for a negative number, the truncated integer part,
// "." and one to six fraction digits ("2.0", "0.25", "0.100000" for the float nearest 0.1).
// NaN and infinities have no digits and give "0.0".
std::string asc_number_text(float value);

// The ASC text, CR LF lines. Coordinates that are not finite have no digits and are written as 0.0.
std::vector<uint8_t> assemble_asc(const SurfaceArrays& surface);
inline std::vector<uint8_t> assemble_asc(const Mesh& mesh) { return assemble_asc(on_screen_arrays(mesh)); }

// The 3DS image: one mesh object while the object has at most 65,535 vertices and faces, else
// the objects of `split_for_3ds`, which read back to the same vertices and faces (in their own
// order where the split can keep it). Empty when the object cannot be written in the subset.
std::vector<uint8_t> assemble_3ds(const SurfaceArrays& surface);
inline std::vector<uint8_t> assemble_3ds(const Mesh& mesh) { return assemble_3ds(on_screen_arrays(mesh)); }

// `face_chunk` as face_count 16-bit little-endian values; needs chunk_count != 0.
std::vector<uint8_t> assemble_chunk_file(const Mesh& mesh);

enum class SaveOutcome {
    written,
    not_needed,         // chunks.bin without chunk numbers
    write_failed,       // could not be created or written; an existing file stays as it was
    refused,            // a device, FIFO, socket or folder stands at the name; it is left alone
    no_memory,          // "Memory fail." was shown
    not_representable,  // object.3ds only: the failure text was shown
    not_finite,         // no file: a view position is not finite and the failure text was shown
};

struct FileSave {
    SaveOutcome outcome = SaveOutcome::not_needed;
    WriteFault fault = WriteFault::none;  // why a refused or failed file was not written
};

struct SaveReport {
    FileSave asc_file;
    FileSave file_3ds;
    FileSave chunk_file;
};

inline constexpr const char* object_3ds_not_written_text =
    "object.3ds not written: the object cannot be split into 3DS objects of 65535 vertices and faces.";

inline constexpr const char* positions_not_finite_text =
    "Object not saved: its positions on the screen are not all finite numbers.";

// Writes the three files into `folder` in this order, each through a temporary file that
// replaces the old one only when complete. A file that fails does not stop the next one;
// write failures are returned and not shown. An object with a view position that is not
// finite writes no file at all.
SaveReport save_object_files(const Mesh& mesh, const std::string& folder, const Feedback& feedback);

}  // namespace veltrana
