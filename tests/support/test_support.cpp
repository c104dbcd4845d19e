/*
 * Builds the ground that tests stand on: scratch folders, a recorder for feedback, 3DS images in
 * memory, a headless program state with a mesh in it, and a run under a tight address-space limit.
 * A test that needs the program makes a state first, then fills two plain arrays with boxes, loads
 * them into the state's mesh or clicks panel buttons through the window procedure. The memory
 * helpers change settings of the whole process, so they affect code outside the test that calls
 * them.
 */
#include "support/test_support.h"

#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <utility>

namespace veltrana::testing {

TempFolder::TempFolder() : path(scratch_dir("test")) {}

TempFolder::~TempFolder() {
    std::error_code ignored;
    // The overload with an error code keeps a failed removal from throwing, which out of a
    // destructor would end the program.
    std::filesystem::remove_all(path, ignored);
}

std::filesystem::path models_dir() {
    std::filesystem::path dir = VELTRANA_MODELS_DIR;
    return std::filesystem::is_directory(dir) ? dir : std::filesystem::path{};
}

std::filesystem::path samples_dir() { return VELTRANA_SAMPLES_DIR; }

Feedback logging_feedback(FeedbackLog& log) {
    Feedback feedback;
    // The log travels as a bare pointer, so it must outlive every use of the returned feedback and
    // stay at its address.
    feedback.context = &log;
    feedback.progress = [](void* context, const char* text) {
        static_cast<FeedbackLog*>(context)->progress.push_back(text);
    };
    feedback.failure = [](void* context, const char* text) {
        static_cast<FeedbackLog*>(context)->failures.push_back(text);
    };
    return feedback;
}

std::vector<uint8_t> read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened gives an empty vector, the same as an empty file.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::filesystem::path scratch_dir(const std::string& name) {
    std::string stem = "veltrana-" + name;
    // A slash in the name would point into a subfolder: "a/b c" becomes "veltrana-a_b_c".
    for (char& c : stem)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-') c = '_';
    std::string pattern = (std::filesystem::temp_directory_path() / (stem + "-XXXXXX")).string();
    // mkdtemp writes the chosen letters over the six X's in place, so afterwards the pattern is
    // the folder's real path.
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::filesystem::filesystem_error("no scratch folder", pattern,
                                                std::error_code(errno, std::generic_category()));
    return pattern;
}

std::string without_reports(const std::string& err) {
    std::string kept;
    for (std::size_t start = 0; start < err.size();) {
        std::size_t end = err.find('\n', start);
        // The end lies past the newline, so a kept line keeps its own; a last line without one
        // runs to the end. For "report: a\nbad\n" the first pass drops 0 to 10 and the second
        // keeps 10 to 14.
        end = end == std::string::npos ? err.size() : end + 1;
        if (err.compare(start, 8, "report: ") != 0) kept.append(err, start, end - start);
        start = end;
    }
    return kept;
}

namespace {

void put16(std::vector<uint8_t>& out, uint16_t value) {
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

void put32(std::vector<uint8_t>& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// Returns an offset, not a pointer, because later bytes may move the vector's storage. The zero
// length holds the place until close_chunk.
std::size_t open_chunk(std::vector<uint8_t>& out, uint16_t id) {
    std::size_t at = out.size();
    put16(out, id);
    put32(out, 0);
    return at;
}

void close_chunk(std::vector<uint8_t>& out, std::size_t at) {
    // The length counts the six header bytes too, so a chunk without content has length 6.
    uint32_t length = static_cast<uint32_t>(out.size() - at);
    std::memcpy(out.data() + at + 2, &length, 4);
}

}  // namespace

// Inner chunks must close before outer ones, as each length runs to the current end of the image.
// One object of 3 vertices and 1 face gives 44 bytes of vertices, 16 of faces, 66 for the mesh, 74
// with its name, and 86 for the whole image.
std::vector<uint8_t> make_3ds_image(const std::vector<TestObject>& objects) {
    std::vector<uint8_t> out;
    std::size_t main = open_chunk(out, 0x4D4D);
    std::size_t editor = open_chunk(out, 0x3D3D);
    for (const TestObject& object : objects) {
        std::size_t named = open_chunk(out, 0x4000);
        out.push_back('o');
        out.push_back(0);
        std::size_t mesh = open_chunk(out, 0x4100);
        std::size_t vertices = open_chunk(out, 0x4110);
        put16(out, static_cast<uint16_t>(object.xyz.size() / 3));
        for (float value : object.xyz) {
            uint32_t bits;
            std::memcpy(&bits, &value, 4);
            put32(out, bits);
        }
        close_chunk(out, vertices);
        std::size_t faces = open_chunk(out, 0x4120);
        put16(out, static_cast<uint16_t>(object.abc.size() / 3));
        for (std::size_t i = 0; i + 2 < object.abc.size(); i += 3) {
            put16(out, object.abc[i]);
            put16(out, object.abc[i + 1]);
            put16(out, object.abc[i + 2]);
            put16(out, 0);
        }
        close_chunk(out, faces);
        close_chunk(out, mesh);
        close_chunk(out, named);
    }
    close_chunk(out, editor);
    close_chunk(out, main);
    return out;
}

}  // namespace veltrana::testing

#include "app/panel_input.h"
#include "app/program_state.h"
#include "app/window_procedure.h"
#include "meshops/prepare_object.h"
#include "pipeline/frame_driver.h"
#include "scene/object_model.h"

namespace veltrana::testing {

std::unique_ptr<ProgramState> make_headless_state(int screen_width, int screen_height) {
    auto state = std::make_unique<ProgramState>();
    initialise_program_state(*state, screen_width, screen_height);
    std::string error;
    open_platform(state->platform, BackendKind::headless, state->layout.client_width(),
                  state->layout.client_height(), "Veltrana SSE3", error);
    return state;
}

void click_panel_button(ProgramState& state, ButtonId id) {
    const ControlButton& record = button(state.panel, id);
    int x = 0, y = 0;
    // Scrolling comes before the centre is taken, so the press and release land where the button
    // ends up.
    scroll_panel_to_show(state, record);
    button_centre(state, record, x, y);
    window_procedure(state, {MessageKind::left_down, x, y, 0});
    window_procedure(state, {MessageKind::left_up, x, y, 0});
}

void add_box(std::vector<float>& xyz, std::vector<uint32_t>& abc, Float3 low, Float3 high, bool low_x_first) {
    // Taken before the corners go in: with 8 vertices already there, the new box's indices start
    // at 8.
    auto first = static_cast<uint32_t>(xyz.size() / 3);
    // Bits 0, 1 and 2 of the corner number pick high x, y and z: corner 5 is high x, low y, high
    // z.
    for (int i = 0; i < 8; ++i)
        xyz.insert(xyz.end(), {i & 1 ? high.x : low.x, i & 2 ? high.y : low.y, i & 4 ? high.z : low.z});
    // Sides in order: low z, high z, low y, high y, low x, high x. All six wind the same way seen
    // from outside, so a reordered corner would turn its side over.
    uint32_t quads[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
    if (low_x_first) std::swap(quads[0], quads[4]);
    for (const auto& q : quads)
        abc.insert(abc.end(), {first + q[0], first + q[1], first + q[2], first + q[0], first + q[2], first + q[3]});
}

void load_triangles(ProgramState& state, const std::vector<float>& xyz, const std::vector<uint32_t>& abc) {
    Mesh& mesh = state.mesh;
    mesh.vertex_count = static_cast<uint32_t>(xyz.size() / 3);
    mesh.face_count = static_cast<uint32_t>(abc.size() / 3);
    // The counts must be set by now, since the call receives them only through the mesh.
    allocate_mesh_arrays(mesh, AllocationScope::whole, {});
    std::memcpy(mesh.positions.data(), xyz.data(), xyz.size() * sizeof(float));
    std::memcpy(mesh.faces.data(), abc.data(), abc.size() * sizeof(uint32_t));
    prepare_object(mesh, current_projection(state.panel), false, {});
}

namespace {

std::size_t mapped_bytes() {
    std::size_t pages = 0;
    std::ifstream("/proc/self/statm") >> pages;
    return pages * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

}  // namespace

void map_large_blocks_separately() {
    // These calls also switch off glibc's own adjustment of the mapping threshold, which would
    // otherwise grow as large blocks are freed.
    mallopt(M_ARENA_MAX, 1);  // other threads' arenas hold room of their own
    mallopt(M_MMAP_THRESHOLD, 64 << 10);
    mallopt(M_TRIM_THRESHOLD, 64 << 10);
}

bool run_with_address_space_room(std::size_t room_bytes, const std::function<void()>& work) {
    malloc_trim(0);
    // The heap's free chunks are taken up first: what earlier work left free there would
    // otherwise serve allocations beyond the room.
    constexpr std::size_t plug_bytes = 4096;
    std::vector<void*> plugs;
    // Reserved up front so that the pushes don't reallocate while the heap is being filled. With
    // 10000 free bytes there is room for 3 plugs and the loop takes 2, leaving 1808.
    plugs.reserve(mallinfo2().fordblks / plug_bytes + 1);
    for (std::size_t free_bytes = mallinfo2().fordblks; free_bytes >= plug_bytes; free_bytes -= plug_bytes)
        plugs.push_back(std::malloc(plug_bytes));
    rlimit old_limit{};
    rlimit limit{};
    bool limited = getrlimit(RLIMIT_AS, &old_limit) == 0;
    limit = old_limit;
    // Measured after the plugs are in, so whatever they mapped is not charged to the room. Only
    // the soft limit changes, which lets the old one be restored without privileges.
    limit.rlim_cur = mapped_bytes() + room_bytes;
    limited = limited && limit.rlim_cur <= old_limit.rlim_cur && setrlimit(RLIMIT_AS, &limit) == 0;
    if (limited) {
        work();
        setrlimit(RLIMIT_AS, &old_limit);
    }
    // Freed on both paths, and after the old limit is back.
    for (void* plug : plugs) std::free(plug);
    return limited;
}

const RenderModeEntry& start_plain_frame(FrameState& frame) {
    const RenderModeEntry& mode = frame_mode(frame.settings);
    clear_view_buffers(frame, mode);
    turn_object(frame);
    centre_view_positions(frame);
    return mode;
}

}  // namespace veltrana::testing
