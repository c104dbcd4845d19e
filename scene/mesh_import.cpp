/*
 * Imports triangle meshes through Assimp, with the library's parsing kept in a child process so
 * that a crash or endless read there becomes a report. The file's bytes go to the child, which
 * lets the library read them through a set of file callbacks, checks the raw scene, has it
 * triangulated and flattens every placed mesh into shared arrays. Flattening counts first,
 * allocates once and then fills, so both passes must see the same instances in the same order. The
 * child sends a header, a detail text and the arrays in a fixed order that the receiving side
 * repeats exactly. The parent then weighs how the child ended against whether its answer arrived
 * whole.
 */
#include "scene/mesh_import.h"

#include <assimp/cfileio.h>
#include <assimp/config.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <system_error>
#include <string_view>

#include "geometry/bounds.h"
#include "platform/assimp_calls.h"
#include "platform/child_process.h"
#include "platform/files.h"

namespace veltrana {

namespace {

struct FormatEntry {
    std::string_view extension;
    bool shares_corners;  // faces index one vertex list, as the file does
};

// The library's readers that give triangle meshes reliably; OBJ and the scene formats give
// every face corner a vertex of its own.
constexpr std::array<FormatEntry, 10> imported_formats = {{
    {"obj", false},
    {"ply", true},
    {"stl", false},
    {"off", true},
    {"gltf", true},
    {"glb", true},
    {"3mf", true},
    {"dae", false},
    {"fbx", false},
    {"x", false},
}};

std::string lower_extension(const std::string& path) {
    std::size_t dot = path.rfind('.');
    std::size_t slash = path.rfind('/');
    // A dot before the last slash belongs to a folder: "v1.2/mesh" has no extension, while
    // "v1.2/mesh.OBJ" gives "obj".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    std::string extension = path.substr(dot + 1);
    // std::tolower is undefined for negative values, which a plain char holds for bytes above 127,
    // hence the cast through unsigned char.
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension;
}

// The result points into the constant table, so it stays valid for the whole run. A path without
// an extension matches no entry and gives null.
const FormatEntry* format_of(const std::string& path) {
    std::string extension = lower_extension(path);
    for (const FormatEntry& entry : imported_formats)
        if (entry.extension == extension) return &entry;
    return nullptr;
}

// The library's file access: the object's own file from memory (or, when it holds the image,
// from the disk), the files it refers to from its folder through the same checked whole-file
// read as every other file (none at all when only the image may be read), and never a write.
struct ImageFiles {
    // A view only: the bytes belong to the caller and must outlive the library's read.
    std::span<const uint8_t> image;
    // Compared with the path the library asks for character by character, so it has to be the same
    // string that is passed to the import call.
    std::string name;
    bool read_beside;
    bool main_from_disk;
};

// One file the library opened: bytes in memory, read as the library's own memory stream
// reads, or a file on disk read through stdio.
struct LibraryFile {
    // What the library is handed. Its UserData points back to the enclosing LibraryFile, which is
    // how each callback finds its state.
    aiFile file{};
    // Views either the caller's image or `owned`; unused when `disk` is set.
    std::span<const uint8_t> bytes;
    std::vector<uint8_t> owned;
    // Never passes bytes.size(): reads and seeks both keep to it, and the subtraction in the read
    // depends on that.
    std::size_t position = 0;
    std::FILE* disk = nullptr;
};

LibraryFile& library_file(aiFile* file) { return *reinterpret_cast<LibraryFile*>(file->UserData); }

size_t read_library_file(aiFile* handle, char* buffer, size_t size, size_t count) {
    LibraryFile& file = library_file(handle);
    if (file.disk != nullptr) return std::fread(buffer, size, count, file.disk);
    // A zero size would divide by zero in the next step.
    if (size == 0 || count == 0) return 0;
    // Only whole records are delivered, as fread counts them: with 10 bytes left, size 4 and count
    // 5, two records are copied, the position moves by 8 and the last 2 bytes stay unread.
    const std::size_t whole = std::min(count, (file.bytes.size() - file.position) / size);
    std::memcpy(buffer, file.bytes.data() + file.position, whole * size);
    file.position += whole * size;
    return whole;
}

size_t refuse_write(aiFile*, const char*, size_t, size_t) { return 0; }

size_t tell_library_file(aiFile* handle) {
    LibraryFile& file = library_file(handle);
    if (file.disk == nullptr) return file.position;
    const long at = std::ftell(file.disk);
    return at < 0 ? 0 : static_cast<size_t>(at);
}

size_t library_file_size(aiFile* handle) {
    LibraryFile& file = library_file(handle);
    if (file.disk == nullptr) return file.bytes.size();
    // fstat gives the size without moving the stream's position, as seeking to the end would.
    struct stat facts {};
    return ::fstat(::fileno(file.disk), &facts) == 0 ? static_cast<size_t>(facts.st_size) : 0;
}

aiReturn seek_library_file(aiFile* handle, size_t offset, aiOrigin origin) {
    LibraryFile& file = library_file(handle);
    if (file.disk != nullptr) {
        const int whence = origin == aiOrigin_SET ? SEEK_SET : origin == aiOrigin_CUR ? SEEK_CUR : SEEK_END;
        return std::fseek(file.disk, static_cast<long>(offset), whence) == 0 ? aiReturn_SUCCESS : aiReturn_FAILURE;
    }
    const std::size_t length = file.bytes.size();
    switch (origin) {
        case aiOrigin_SET:
            if (offset > length) return aiReturn_FAILURE;
            file.position = offset;
            break;
        case aiOrigin_END:
            if (offset > length) return aiReturn_FAILURE;
            // For bytes in memory the offset counts back from the end: 10 in a file of 100 bytes
            // lands on 90.
            file.position = length - offset;
            break;
        default:  // an offset back comes as its two's complement, whose sum wraps round
            // At position 100, a step of -20 arrives as 2^64 - 20 and the sum wraps to 80, which
            // is accepted. From position 10 the same step gives 2^64 - 10, far past the length,
            // and is refused.
            if (offset + file.position > length) return aiReturn_FAILURE;
            file.position += offset;
            break;
    }
    return aiReturn_SUCCESS;
}

void flush_library_file(aiFile* handle) {
    if (LibraryFile& file = library_file(handle); file.disk != nullptr) std::fflush(file.disk);
}

// Ownership passes to the library with the returned handle; close_library_file takes it back.
aiFile* handle_of(std::unique_ptr<LibraryFile> file) {
    // The members are filled by position, so this order must follow aiFile's own: read, write,
    // tell, size, seek, flush, user data.
    file->file = {read_library_file, refuse_write,  tell_library_file, library_file_size,
                  seek_library_file, flush_library_file, reinterpret_cast<char*>(file.get())};
    return &file.release()->file;
}

// Null tells the library that the file cannot be opened. Whatever was allocated by then is freed
// by the unique_ptr, as only handle_of gives it away.
aiFile* open_library_file(aiFileIO* io, const char* path, const char* mode) {
    const ImageFiles& files = *reinterpret_cast<const ImageFiles*>(io->UserData);
    if (std::strchr(mode, 'w') != nullptr || std::strchr(mode, 'a') != nullptr) return nullptr;
    auto file = std::make_unique<LibraryFile>();
    if (files.name == path && files.main_from_disk) {
        file->disk = std::fopen(path, "rb");
        return file->disk != nullptr ? handle_of(std::move(file)) : nullptr;
    }
    if (files.name == path) {
        file->bytes = files.image;
        return handle_of(std::move(file));
    }
    if (!files.read_beside || read_whole_file(path, file->owned) != ReadFault::none) return nullptr;
    // Taken after the read, since filling `owned` may move its storage. Handing on the unique_ptr
    // later does not move the LibraryFile, so the view stays valid.
    file->bytes = file->owned;
    return handle_of(std::move(file));
}

void close_library_file(aiFileIO*, aiFile* handle) {
    // Takes back the ownership that handle_of released, so the struct and any bytes it owns are
    // freed on return.
    std::unique_ptr<LibraryFile> file(&library_file(handle));
    if (file->disk != nullptr) std::fclose(file->disk);
}

// Scenes are allocated by the library and have to be released by it, so the deleter carries the
// table of its calls.
struct SceneRelease {
    const AssimpCalls* calls;
    void operator()(const aiScene* scene) const { calls->aiReleaseImport(scene); }
};
using SceneHandle = std::unique_ptr<const aiScene, SceneRelease>;

ImportFault fault_of(ReadFault fault) {
    switch (fault) {
        case ReadFault::none: return ImportFault::none;
        case ReadFault::missing: return ImportFault::missing;
        case ReadFault::folder: return ImportFault::folder;
        case ReadFault::not_regular_file: return ImportFault::not_regular_file;
        case ReadFault::no_permission: return ImportFault::no_permission;
        case ReadFault::unreadable: return ImportFault::unreadable;
        case ReadFault::no_memory: return ImportFault::no_memory;
        case ReadFault::too_large: return ImportFault::unreadable;  // only streams are capped
    }
    return ImportFault::unreadable;
}

// The library tells its reasons only in words, so two known phrases are picked out and everything
// else counts as damage, with the words kept as detail. It has to run before another library call
// can replace the last error.
ImportReport library_refusal(const AssimpCalls& calls) {
    std::string words = calls.aiGetErrorString();
    if (words.find("No suitable reader") != std::string::npos) return {ImportFault::not_an_object, {}};
    if (words.find("bad_alloc") != std::string::npos) return {ImportFault::no_memory, {}};
    return {ImportFault::damaged, words};
}

// One placement of a mesh in the node tree.
struct MeshInstance {
    // Points into the scene, which must outlive the instance. A mesh placed by two nodes gives two
    // instances with different transforms.
    const aiMesh* mesh;
    aiMatrix4x4 transform;
};

// The start of a file that the checks of its header read.
constexpr std::size_t header_bytes = 4096;

// 4,194,304 visits. The limit also ends the walk when nodes refer back to one another, which would
// otherwise never finish.
constexpr std::size_t most_node_visits = std::size_t{1} << 22;

// Every mesh every node places, in the order of a depth-first walk; false on a mesh index
// past the scene's meshes or a tree too large to be a file's.
bool collect_instances(const aiScene& scene, std::vector<MeshInstance>& instances) {
    // A scene without a root gives an empty list rather than a failure; assemble then reports that
    // there are no faces.
    if (scene.mRootNode == nullptr) return true;
    // An explicit stack instead of recursion, so a deeply nested tree cannot exhaust the call
    // stack. Each entry holds the transform accumulated from the root down.
    std::vector<std::pair<const aiNode*, aiMatrix4x4>> pending{{scene.mRootNode, scene.mRootNode->mTransformation}};
    std::size_t visits = 0;
    while (!pending.empty()) {
        // Copies, not references: the entry is gone after pop_back, and the pushes below may move
        // the vector's storage.
        auto [node, transform] = pending.back();
        pending.pop_back();
        if (++visits > most_node_visits) return false;
        for (unsigned i = 0; i < node->mNumMeshes; ++i) {
            if (node->mMeshes[i] >= scene.mNumMeshes) return false;
            instances.push_back({scene.mMeshes[node->mMeshes[i]], transform});
        }
        // Pushed last to first, so that the first child is popped first: children A, B, C go on as
        // C, B, A and are visited as A, B, C.
        for (unsigned i = node->mNumChildren; i-- > 0;) {
            const aiNode* child = node->mChildren[i];
            // The parent's matrix stands on the left, so a point goes through the child's own
            // transform first and then through those above it.
            if (child != nullptr) pending.push_back({child, transform * child->mTransformation});
        }
    }
    return true;
}

// Before the library triangulates, which reads the corners' positions: every face has corners
// and every corner names a vertex of its mesh.
bool faces_fit_their_meshes(const aiScene& scene) {
    for (unsigned m = 0; m < scene.mNumMeshes; ++m) {
        const aiMesh* mesh = scene.mMeshes[m];
        // Later steps, polygon_count first among them, dereference the scene's mesh pointers
        // without a test and rely on this one.
        if (mesh == nullptr || (mesh->mNumVertices != 0 && mesh->mVertices == nullptr)) return false;
        if (mesh->mNumFaces != 0 && mesh->mFaces == nullptr) return false;
        for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
            const aiFace& face = mesh->mFaces[f];
            // A face without corners counts as damage. Faces of one or two corners pass here and
            // are left out later, as they are no triangles.
            if (face.mNumIndices == 0 || face.mIndices == nullptr) return false;
            for (unsigned k = 0; k < face.mNumIndices; ++k)
                if (face.mIndices[k] >= mesh->mNumVertices) return false;
        }
    }
    return true;
}

// Counts faces before triangulation, when a quad is still one face, so that the sum can be
// compared with a file's declared count. Needs the non-null meshes that faces_fit_their_meshes has
// established.
std::size_t polygon_count(const aiScene& scene) {
    std::size_t count = 0;
    for (unsigned m = 0; m < scene.mNumMeshes; ++m) count += scene.mMeshes[m]->mNumFaces;
    return count;
}

// The face count an OFF header declares, when the image starts with one.
std::optional<std::size_t> declared_off_faces(std::span<const uint8_t> image) {
    // Looks at no more than header_bytes, which is also all that the child keeps of an image it
    // reads again from disk.
    std::string_view text(reinterpret_cast<const char*>(image.data()), std::min(image.size(), header_bytes));
    std::size_t at = text.find_first_not_of(" \t\r\n");
    if (at == std::string_view::npos || text.substr(at, 3) != "OFF") return std::nullopt;
    at += 3;
    std::size_t numbers[2] = {};
    // Takes the vertex count, then the face count: "OFF", a comment line and "8 6 12" fill this
    // with 8 and 6, and 6 is returned.
    for (std::size_t& number : numbers) {
        for (;;) {
            at = text.find_first_not_of(" \t\r\n", at);
            if (at == std::string_view::npos) return std::nullopt;
            if (text[at] != '#') break;
            // Skips a comment to the end of its line. Without a newline `at` becomes npos, the
            // next search finds nothing and no count is declared.
            at = text.find('\n', at);
        }
        if (!std::isdigit(static_cast<unsigned char>(text[at]))) return std::nullopt;
        // Digits are taken only while the number is below 2^31, so one more multiplication by ten
        // cannot overflow 64 bits.
        while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])) && number < (1u << 31))
            number = number * 10 + static_cast<std::size_t>(text[at++] - '0');
    }
    return numbers[1];
}

// Also tells triangles from points and lines, which triangulation leaves as faces of one or two
// corners.
bool is_triangle(const aiFace& face) { return face.mNumIndices == 3; }

bool has_triangles(const aiMesh& mesh) {
    return std::any_of(mesh.mFaces, mesh.mFaces + mesh.mNumFaces, is_triangle);
}

// Vertices of one mesh joined where position and texture coordinates are the same bits.
struct Joined {
    // Each entry is the first corner with its key, so new_index[first_of[v]] == v holds for every
    // new vertex v.
    std::vector<uint32_t> first_of;  // new vertex -> the mesh's vertex it stands for
    std::vector<uint32_t> new_index; // the mesh's vertex -> new vertex
};

// Three words of position and two of texture coordinates, the latter zero for a mesh without them.
// Comparing bits rather than floats keeps 0.0 and -0.0 apart and lets a NaN equal itself, so the
// lookup treats it like any other value.
struct CornerKey {
    uint32_t bits[5] = {};
};

CornerKey corner_key(const aiMesh& mesh, uint32_t i) {
    CornerKey key;
    // Relies on the library's vector being three consecutive floats. From texture coordinates only
    // the first two components are taken.
    std::memcpy(key.bits, &mesh.mVertices[i], sizeof(float) * 3);
    if (mesh.mTextureCoords[0] != nullptr) std::memcpy(key.bits + 3, &mesh.mTextureCoords[0][i], sizeof(float) * 2);
    return key;
}

// The multiplications carry differences towards the upper bits, and the last shift folds those
// back into the lower ones. Both halves matter: the low bits choose the slot, the upper 32 are the
// tag kept in it.
uint64_t key_hash(const CornerKey& key) {
    uint64_t hash = 0x9E3779B97F4A7C15ull;
    for (uint32_t word : key.bits) hash = (hash ^ word) * 0xFF51AFD7ED558CCDull;
    return hash ^ (hash >> 29);
}

// Open addressing over the distinct keys, linear probing; a slot holds the key's upper hash
// bits beside its new vertex, so most probes need no look at the corners. The table starts
// at a quarter of the corners and doubles when half full.
struct CornerTable {
    std::vector<uint64_t> slots;
    // Always slots.size() - 1, which works as a mask only because the size is a power of two.
    std::size_t mask = 0;
};

// No real entry can equal this: its low half would have to be vertex 0xFFFFFFFF, and a mesh with a
// 32-bit vertex count numbers its vertices up to 0xFFFFFFFE at most.
constexpr uint64_t empty_slot = std::numeric_limits<uint64_t>::max();

// `slots` must be a power of two. Everything held before is dropped, so a caller that grows the
// table has to insert its vertices again.
void size_table(CornerTable& table, std::size_t slots) {
    table.slots.assign(slots, empty_slot);
    table.mask = slots - 1;
}

// Upper half tag, lower half vertex: hash 0xAABBCCDD11223344 with vertex 7 gives
// 0xAABBCCDD00000007.
uint64_t slot_entry(uint64_t hash, uint32_t vertex) { return (hash & 0xFFFFFFFF00000000ull) | vertex; }

// For keys known to be distinct, so it looks for a free slot without comparing corners.
void insert_known(CornerTable& table, uint64_t hash, uint32_t vertex) {
    std::size_t slot = hash & table.mask;
    while (table.slots[slot] != empty_slot) slot = (slot + 1) & table.mask;
    table.slots[slot] = slot_entry(hash, vertex);
}

void grow_table(CornerTable& table, const aiMesh& mesh, const Joined& joined) {
    size_table(table, table.slots.size() * 2);
    // The hashes are computed again from the mesh because a slot keeps only the upper half, while
    // the position needs the lower bits. The vertices keep their numbers, so new_index entries
    // already written stay right.
    for (uint32_t vertex = 0; vertex < joined.first_of.size(); ++vertex)
        insert_known(table, key_hash(corner_key(mesh, joined.first_of[vertex])), vertex);
}

// The new vertex of corner `i`, added when its key is new.
uint32_t find_or_add(CornerTable& table, const aiMesh& mesh, uint32_t i, uint64_t hash, Joined& joined) {
    CornerKey key = corner_key(mesh, i);
    uint64_t tag = hash & 0xFFFFFFFF00000000ull;
    // Ends because the caller grows the table once it is more than half full, so there is always
    // an empty slot to meet.
    for (std::size_t slot = hash & table.mask;; slot = (slot + 1) & table.mask) {
        uint64_t held = table.slots[slot];
        if (held == empty_slot) {
            auto vertex = static_cast<uint32_t>(joined.first_of.size());
            table.slots[slot] = slot_entry(hash, vertex);
            joined.first_of.push_back(i);
            return vertex;
        }
        auto vertex = static_cast<uint32_t>(held);
        // The tag only rules out most mismatches; different keys can share it, so equal tags still
        // need the comparison of all five words.
        if ((held & 0xFFFFFFFF00000000ull) == tag &&
            std::memcmp(corner_key(mesh, joined.first_of[vertex]).bits, key.bits, sizeof key.bits) == 0)
            return vertex;
    }
}

void join_identical_corners(const aiMesh& mesh, Joined& joined) {
    constexpr uint32_t prefetch_distance = 16;
    uint32_t count = mesh.mNumVertices;
    CornerTable table;
    // The smallest power of two from 16 up that is no less than a quarter of the corners:
    // 1,000,000 corners start with 262,144 slots.
    std::size_t slots = 16;
    while (slots < count / 4) slots *= 2;
    size_table(table, slots);
    joined.first_of.clear();
    joined.new_index.resize(count);
    // A ring of hashes: corner i's waits at i % 16 from the time it is prefetched until its turn,
    // so each corner is hashed once for its lookup.
    uint64_t ahead[prefetch_distance] = {};
    for (uint32_t i = 0; i < std::min(count, prefetch_distance); ++i) ahead[i] = key_hash(corner_key(mesh, i));
    for (uint32_t i = 0; i < count; ++i) {
        uint64_t hash = ahead[i % prefetch_distance];
        // The slot of a later corner is fetched while this one is looked up.
        if (i + prefetch_distance < count) {
            uint64_t later = key_hash(corner_key(mesh, i + prefetch_distance));
            // Corner i + 16 shares the ring place of corner i, whose hash must therefore be read
            // before this overwrites it.
            ahead[i % prefetch_distance] = later;
            // Only a hint: if the table grows before that corner's turn, the fetch is wasted but
            // the lookup, which computes its slot afresh, is unaffected.
            __builtin_prefetch(&table.slots[later & table.mask]);
        }
        joined.new_index[i] = find_or_add(table, mesh, i, hash, joined);
        // Checked after every lookup, so the table never enters the next one more than half full:
        // with 16 slots, the ninth distinct vertex doubles it to 32.
        if (joined.first_of.size() * 2 > table.slots.size()) grow_table(table, mesh, joined);
    }
}

// The identity mapping, for formats whose faces already share vertices: nothing is joined, and the
// mesh's vertex order and count stay as they are.
void keep_every_corner(const aiMesh& mesh, Joined& joined) {
    joined.first_of.resize(mesh.mNumVertices);
    joined.new_index.resize(mesh.mNumVertices);
    for (uint32_t i = 0; i < mesh.mNumVertices; ++i) joined.first_of[i] = joined.new_index[i] = i;
}

struct Totals {
    // 64 bits wide, so that sums over many instances can pass the 32-bit limit and be refused by
    // assemble instead of wrapping.
    uint64_t vertices = 0, faces = 0;
    uint32_t objects = 0;
    bool tex_coords = false;
};

// Both totals must already be known to fit 32 bits, as they are narrowed here. Texture coordinates
// get a block when at least one instance has them; whether that block exists is what later code
// tests.
bool reserve_totals(ImportedObject& object, const Totals& totals) {
    object.vertex_count = static_cast<uint32_t>(totals.vertices);
    object.face_count = static_cast<uint32_t>(totals.faces);
    object.object_count = totals.objects;
    return allocate_block(object.positions, totals.vertices, position_spare_bytes) &&
           allocate_block(object.faces, totals.faces, wide_spare_bytes) &&
           allocate_block(object.face_object, totals.faces) &&
           (!totals.tex_coords || allocate_block(object.file_tex_coords, totals.vertices));
}

// Where the next instance goes.
struct Cursor {
    // The next free place in the vertex and face arrays, and the number of the instance being
    // added.
    uint32_t vertices = 0, faces = 0, object_number = 0;
};

// The instance's joined vertices, placed, after those before it; false on a coordinate that
// is no finite number.
bool add_vertices(ImportedObject& object, Cursor& cursor, const MeshInstance& instance, const Joined& joined) {
    const aiMesh& mesh = *instance.mesh;
    bool moved = !instance.transform.IsIdentity();
    // Walks new vertices, not the mesh's own, so each joined vertex is transformed and stored
    // once, in the order that new_index refers to.
    for (uint32_t i : joined.first_of) {
        aiVector3D p = moved ? instance.transform * mesh.mVertices[i] : mesh.mVertices[i];
        Float3& position = object.positions[cursor.vertices] = {p.x, p.y, p.z};
        if (!is_finite_point(position)) return false;
        if (object.file_tex_coords) {
            FileTexCoord& uv = object.file_tex_coords[cursor.vertices];
            if (mesh.mTextureCoords[0] != nullptr) uv = {mesh.mTextureCoords[0][i].x, mesh.mTextureCoords[0][i].y};
            if (!std::isfinite(uv.u) || !std::isfinite(uv.v)) return false;
        }
        ++cursor.vertices;
    }
    return true;
}

// The instance's triangles, their corners moved past the vertices of the instances before it.
void add_faces(ImportedObject& object, Cursor& cursor, uint32_t base, const aiMesh& mesh, const Joined& joined) {
    for (unsigned f = 0; f < mesh.mNumFaces; ++f) {
        const aiFace& face = mesh.mFaces[f];
        if (!is_triangle(face)) continue;
        const uint32_t* corner = face.mIndices;
        // With base 8, a corner that names mesh vertex 5, joined into new vertex 3, becomes 11.
        object.faces[cursor.faces] = {base + joined.new_index[corner[0]], base + joined.new_index[corner[1]],
                                      base + joined.new_index[corner[2]]};
        object.face_object[cursor.faces++] = cursor.object_number;
    }
    // Counts placements rather than meshes: a mesh placed twice gives two object numbers.
    ++cursor.object_number;
}

void join_for(const FormatEntry& format, const aiMesh& mesh, Joined& joined) {
    if (format.shares_corners) keep_every_corner(mesh, joined);
    else join_identical_corners(mesh, joined);
}

Totals count_totals(const std::vector<MeshInstance>& instances, const FormatEntry& format,
                    std::vector<Joined>& joined) {
    Totals totals;
    joined.resize(instances.size());
    // joined[i] belongs to instances[i], and assemble uses the same pairing when it fills the
    // arrays. A mesh placed twice is joined and counted twice, as each placement gets vertices of
    // its own.
    for (std::size_t i = 0; i < instances.size(); ++i) {
        const aiMesh& mesh = *instances[i].mesh;
        join_for(format, mesh, joined[i]);
        totals.vertices += joined[i].first_of.size();
        totals.faces += static_cast<uint64_t>(std::count_if(mesh.mFaces, mesh.mFaces + mesh.mNumFaces, is_triangle));
        totals.tex_coords = totals.tex_coords || mesh.mTextureCoords[0] != nullptr;
        ++totals.objects;
    }
    return totals;
}

// Finite corners can still lie too far apart: from -3e38 to 3e38 the extent is 6e38, beyond the
// largest float, and becomes infinite.
bool extent_is_finite(const ImportedObject& object) {
    auto [low, high] = bounding_box(object.positions.data(), object.positions.records);
    return is_finite_point({high.x - low.x, high.y - low.y, high.z - low.z});
}

ImportReport assemble(const aiScene& scene, const FormatEntry& format, ImportedObject& object) {
    std::vector<MeshInstance> all;
    if (!collect_instances(scene, all)) return {ImportFault::damaged, "a node names no mesh of the file"};
    std::vector<MeshInstance> instances;
    // Meshes without a triangle are dropped before counting, so they take up no vertices and no
    // object number.
    for (const MeshInstance& instance : all)
        if (has_triangles(*instance.mesh)) instances.push_back(instance);
    if (instances.empty()) return {ImportFault::no_faces, {}};
    std::vector<Joined> joined;
    Totals totals = count_totals(instances, format, joined);
    constexpr uint64_t largest = std::numeric_limits<uint32_t>::max();
    // Vertex indices and both counts are 32 bits wide in the object, so this has to precede the
    // narrowing in reserve_totals.
    if (totals.vertices > largest || totals.faces > largest) return {ImportFault::no_memory, {}};
    // Filled apart from the caller's object, which is replaced only after the last check has
    // passed.
    ImportedObject built;
    if (!reserve_totals(built, totals)) return {ImportFault::no_memory, {}};
    Cursor cursor;
    for (std::size_t i = 0; i < instances.size(); ++i) {
        // Taken before add_vertices moves the cursor: the instance's faces count from its own
        // first vertex.
        uint32_t base = cursor.vertices;
        if (!add_vertices(built, cursor, instances[i], joined[i]))
            return {ImportFault::damaged, "a coordinate is not a finite number"};
        add_faces(built, cursor, base, *instances[i].mesh, joined[i]);
    }
    if (!extent_is_finite(built)) return {ImportFault::damaged, "coordinates too large to be measured"};
    object = std::move(built);
    return {};
}

ImportReport import_scene(const AssimpCalls& calls, SceneHandle scene, std::span<const uint8_t> image,
                          const FormatEntry& format, ImportedObject& object) {
    if (scene->mNumMeshes == 0 || scene->mMeshes == nullptr) return {ImportFault::no_faces, {}};
    if (!faces_fit_their_meshes(*scene)) return {ImportFault::damaged, "a face names a vertex the file does not hold"};
    std::optional<std::size_t> declared = format.extension == "off" ? declared_off_faces(image) : std::nullopt;
    if (declared && polygon_count(*scene) != *declared)
        return {ImportFault::damaged, "it holds fewer faces than its header declares"};
    // A scene the library fails to triangulate it has released itself.
    const aiScene* triangulated = calls.aiApplyPostProcessing(scene.release(), aiProcess_Triangulate);
    if (triangulated == nullptr) return {ImportFault::damaged, "the faces could not be split into triangles"};
    // Success returns the scene to our care, so the handle owns it again and releases it on every
    // way out of assemble.
    scene.reset(triangulated);
    return assemble(*scene, format, object);
}

// The answer a child sends: this header, the detail's bytes, then the arrays.
struct AnswerHeader {
    // Travels as raw bytes, which works because parent and child run the same program and so agree
    // on the layout.
    ImportFault fault;
    bool has_tex_coords;
    uint32_t detail_bytes, vertex_count, face_count, object_count;
};

// On a fault only the header and the detail are sent, and receive_answer stops at the same point.
// Any change to the order or sizes here has to be made there too.
void send_answer(int to_parent, const ImportReport& report, const ImportedObject& object) {
    AnswerHeader header{report.fault, static_cast<bool>(object.file_tex_coords),
                        static_cast<uint32_t>(report.detail.size()), object.vertex_count, object.face_count,
                        object.object_count};
    if (!write_to_parent(to_parent, &header, sizeof header) ||
        !write_to_parent(to_parent, report.detail.data(), report.detail.size()) || report.fault != ImportFault::none)
        return;
    // The chain stops at the first failed write, since nothing after it could be placed by the
    // reader.
    write_to_parent(to_parent, object.positions.data(), object.vertex_count * sizeof(Float3)) &&
        write_to_parent(to_parent, object.faces.data(), object.face_count * sizeof(Face)) &&
        write_to_parent(to_parent, object.face_object.data(), object.face_count * sizeof(uint32_t)) &&
        (!header.has_tex_coords ||
         write_to_parent(to_parent, object.file_tex_coords.data(), object.vertex_count * sizeof(FileTexCoord)));
}

// The spare bytes are allocated behind the records but not read, as the sender writes only the
// records themselves.
template <typename T>
bool receive_block(ChildRun& run, Block<T>& block, uint32_t records, std::size_t spare_bytes) {
    return allocate_block(block, records, spare_bytes) && read_from_child(run, block.data(), records * sizeof(T));
}

// False when the child ended, ran out of time or the memory for its arrays cannot be had.
bool receive_answer(ChildRun& run, ImportReport& report, ImportedObject& object) {
    AnswerHeader header{};
    if (!read_from_child(run, &header, sizeof header)) return false;
    report.fault = header.fault;
    report.detail.resize(header.detail_bytes);
    if (!read_from_child(run, report.detail.data(), header.detail_bytes)) return false;
    // An answer that reports a fault is still a complete answer, hence true, with the caller's
    // object left alone.
    if (report.fault != ImportFault::none) return true;
    // Received apart, so that a child ending halfway through the arrays leaves no partly filled
    // object with the caller.
    ImportedObject received;
    received.vertex_count = header.vertex_count;
    received.face_count = header.face_count;
    received.object_count = header.object_count;
    if (!receive_block(run, received.positions, header.vertex_count, position_spare_bytes) ||
        !receive_block(run, received.faces, header.face_count, wide_spare_bytes) ||
        !receive_block(run, received.face_object, header.face_count, 0) ||
        (header.has_tex_coords && !receive_block(run, received.file_tex_coords, header.vertex_count, 0)))
        return false;
    object = std::move(received);
    return true;
}


}  // namespace

bool is_imported_format(const std::string& path) { return format_of(path) != nullptr; }

// Does the whole import in the calling process, without a time limit or protection from a crash in
// the library; import_object_image runs it inside the child.
ImportReport import_object_image_here(std::span<const uint8_t> image, const std::string& path, ImportFiles files,
                                      ImportedObject& object) {
    if (image.empty()) return {ImportFault::empty, {}};
    const FormatEntry* format = format_of(path);
    if (format == nullptr) return {ImportFault::not_an_object, {}};
    const AssimpCalls* calls = assimp_calls();
    if (calls == nullptr) return {ImportFault::no_library, assimp_load_error()};
    try {
        // The library holds only a raw pointer to this, so it has to live until the import call
        // returns. file_and_beside sets both flags, image_only neither, and the remaining mode
        // reads the main file from memory and the others from its folder.
        ImageFiles image_files{image, path, files != ImportFiles::image_only, files == ImportFiles::file_and_beside};
        aiFileIO io{open_library_file, close_library_file, reinterpret_cast<char*>(&image_files)};
        aiPropertyStore* settings = calls->aiCreatePropertyStore();
        calls->aiSetImportPropertyInteger(settings, AI_CONFIG_IMPORT_NO_SKELETON_MESHES, 1);
        // No post-processing in the read: the checks above run before the library triangulates.
        SceneHandle scene(calls->aiImportFileExWithProperties(path.c_str(), 0, &io, settings), SceneRelease{calls});
        // Released before the scene is looked at, so a refused file frees the settings as well.
        calls->aiReleasePropertyStore(settings);
        if (scene == nullptr) return library_refusal(*calls);
        return import_scene(*calls, std::move(scene), image, *format, object);
    } catch (const std::bad_alloc&) {
        return {ImportFault::no_memory, {}};
    }
}

// Twenty seconds plus one millisecond for every 8 KiB: an 80 MiB image gets 20,000 + 10,240 =
// 30,240 ms.
std::chrono::milliseconds import_time_limit(std::size_t image_bytes) {
    return std::chrono::milliseconds(20000 + image_bytes / (8 << 10));
}

ImportReport import_object_image(std::span<const uint8_t> image, const std::string& path, ImportFiles files,
                                 ImportedObject& object, std::chrono::milliseconds limit) {
    if (image.empty()) return {ImportFault::empty, {}};
    if (format_of(path) == nullptr) return {ImportFault::not_an_object, {}};
    // Loaded here, once, for every child to find mapped: a child never loads it itself.
    if (assimp_calls() == nullptr) return {ImportFault::no_library, assimp_load_error()};
    ChildRun run;
    // Runs in the child. What it reads lives in the child's memory and reaches the parent only
    // through send_answer.
    auto work = [&](int to_parent) {
        ImportedObject read;
        // The file still the size it was read at: the image need not be resident here too,
        // but for the header that the checks read.
        std::error_code failure;
        // If the size cannot be had, file_size returns the largest value instead of throwing; that
        // matches no image, so the bytes in memory are used.
        bool on_disk = files == ImportFiles::file_and_beside && std::filesystem::file_size(path, failure) == image.size();
        // Copied before the image's pages are released, because the OFF check still needs the
        // start of the file afterwards.
        std::vector<uint8_t> header(image.begin(), image.begin() + std::min(image.size(), header_bytes));
        if (on_disk) release_pages_in_child(image.data(), image.size());
        // Falls back from file_and_beside to the image in memory when the file has changed size.
        // The minimum depends on the enumerators' order: image_only has to come before
        // image_and_beside, and file_and_beside after it.
        ImportFiles reading = on_disk ? files : std::min(files, ImportFiles::image_and_beside);
        send_answer(to_parent, import_object_image_here(on_disk ? header : image, path, reading, read), read);
    };
    if (!start_child(run, limit, work)) return {ImportFault::no_memory, {}};
    ImportReport report;
    // The answer is drained before the child is waited for; the other way round, a child with
    // large arrays to write could block and never end.
    bool answered = receive_answer(run, report, object);
    switch (finish_child(run)) {
        case ChildEnd::out_of_time:
            // Running out of time overrules even an answer that was received, so an object already
            // filled in is emptied again.
            object = {};
            return {ImportFault::damaged,
                    "reading it took longer than " + std::to_string(limit.count()) + " ms"};
        case ChildEnd::crashed:
            // A crash after the whole answer has arrived does no harm to it, so the report still
            // stands.
            if (!answered) return {ImportFault::damaged, "the reader broke down on it"};
            break;
        case ChildEnd::exited: break;
    }
    // The child ended by itself but the answer is incomplete, or the parent could not allocate the
    // arrays; both are put down to memory.
    if (!answered) return {ImportFault::no_memory, {}};
    return report;
}

// `image` keeps the file's bytes for the caller after the import. The time limit grows with their
// number.
ImportReport import_object_file(const std::string& path, std::vector<uint8_t>& image, ImportedObject& object) {
    ImportFault fault = fault_of(read_whole_file(path, image));
    if (fault != ImportFault::none) return {fault, {}};
    return import_object_image(image, path, ImportFiles::file_and_beside, object, import_time_limit(image.size()));
}

// The detail appears only for damage and for a library that cannot be loaded; the other faults
// have fixed wording.
std::string import_fault_text(const ImportReport& report) {
    switch (report.fault) {
        case ImportFault::none: return "read";
        case ImportFault::missing: return "missing";
        case ImportFault::folder: return "a folder";
        case ImportFault::not_regular_file: return "not a regular file";
        case ImportFault::no_permission: return "no permission";
        case ImportFault::unreadable: return "cannot be read";
        case ImportFault::empty: return "empty";
        case ImportFault::no_memory: return "not enough memory";
        case ImportFault::not_an_object: return "not an object file";
        case ImportFault::damaged: return report.detail.empty() ? "damaged" : "damaged: " + report.detail;
        case ImportFault::no_faces: return "no faces";
        case ImportFault::no_library: return "the import library cannot be loaded (" + report.detail + ")";
    }
    return "cannot be read";
}

}  // namespace veltrana
