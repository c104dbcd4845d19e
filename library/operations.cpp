/*
 * Runs named mesh operations for library callers by driving the program's own panel buttons and
 * commands, and reports what they did. run_operations splits a list at commas and passes the
 * pieces to run_operation, which parses name and value, takes the mesh's lock and prepares the
 * state. run_entry then calls the function held in the operation's table row and compares the mesh
 * before and after. Refusals and failures come back as a Status with a reason. Preparation has a
 * fixed order: workers started, pinned arrays released, edge table built, maps taken, and only
 * then the command.
 */
#include "veltrana/operations.h"

#include <chrono>
#include <charconv>
#include <cmath>
#include <cstring>
#include <optional>

#include "app/command_reports.h"
#include "app/commands.h"
#include "app/mesh_commands.h"
#include "meshops/vertex_cleanup.h"
#include "library/mesh_data.h"

namespace veltrana::api {

namespace {

// What may follow the "=" of an operation. The index kinds take whole numbers from 0 to 65535,
// which fit the uint16_t casts made in the table; optional_number takes a tolerance with a
// fraction.
enum class Value : uint8_t { none, optional_number, required_index, optional_index };

using Run = void (*)(ProgramState& state, std::optional<double> value);

// `name` is matched exactly, while `shown_name` adds the value's form for help and error texts.
// `run` gets an empty value when the caller gave none, which check_value does not let happen for
// required_index.
struct OperationEntry {
    const char* name;
    Value value;
    const char* shown_name;
    const char* description;
    Run run;
};

// A click on the button, as the panel takes it: the next choice, then its command.
void click(ProgramState& state, ButtonId id) {
    step_button(state.panel, button(state.panel, id));
    run_command(state);
}

// The button set to `value` by its last click, and that click's command.
void choose(ProgramState& state, ButtonId id, uint8_t value) {
    set_choice(state.panel, id, value);
    // run_command receives nothing but the state, so the button it should act for has to be stored
    // here first.
    state.panel.last_command_id = static_cast<uint16_t>(id);
    run_command(state);
}

constexpr uint8_t on = 1;
constexpr uint8_t clean_up_deleted = 2;  // "Del. chunk" on "calc"

// A count of 0 is taken to mean that the chunks are not numbered yet; existing numbers are kept
// rather than searched for again.
void ensure_chunks(ProgramState& state) {
    if (state.mesh.chunk_count == 0) choose(state, ButtonId::search_chunks, on);
}

// Both surveys must be present before the commands on inner vertices run. A survey is repeated
// when its button is not on or when its marks are missing from the mesh, since either one alone
// does not show that the marks are there to read.
void ensure_surveys(ProgramState& state) {
    const veltrana::Mesh& mesh = state.mesh;
    if (choice(state.panel, ButtonId::mark_inner_vertices) != on || !mesh.inner_vertex_marks)
        choose(state, ButtonId::mark_inner_vertices, on);
    if (choice(state.panel, ButtonId::mark_collided_edges) != on || !mesh.collided_edge_bits)
        choose(state, ButtonId::mark_collided_edges, on);
}

// A command run without its button, reported as the button's (or the chunk click's) would be.
template <typename Command>
void reported(ProgramState& state, ReportKind kind, ButtonId id, Command&& command) {
    run_reported(state, kind, trimmed_label(button(state.panel, id)), command);
}

// The caller's tolerance wins, and without one the panel's current choice is looked up in the
// tolerance table. The command is started directly, not by a click, because the panel's choices
// cannot carry a free number such as 0.00125.
void redundant(ProgramState& state, std::optional<double> tolerance, bool careful) {
    const float chosen = redundant_vertex_tolerances[choice(state.panel, ButtonId::approximation_tolerance)];
    reported(state, ReportKind::redundant_vertices, ButtonId::remove_redundant_vertices, [&] {
        remove_redundant_vertices_command(state, tolerance ? static_cast<float>(*tolerance) : chosen, careful);
    });
}

// `n` must already be known to name a chunk; run_entry checks that through check_chunk before the
// table function gets here.
void delete_chunk_number(ProgramState& state, uint16_t n) {
    reported(state, ReportKind::chunk_pick, ButtonId::delete_chunk, [&] {
        state.facts.count = n;
        delete_chunk_command(state, n);
    });
}

void invert_chunk_number(ProgramState& state, uint16_t n) {
    reported(state, ReportKind::chunk_pick, ButtonId::invert_chunk, [&] {
        state.facts.count = n;
        invert_chunk_command(state, n);
    });
}

// One chunk when a number is given, otherwise each in turn from 1 up to the count. The loop
// counter is wider than the 16-bit chunk number, so it can step past 65535 and end.
void invert_chunks(ProgramState& state, std::optional<double> chunk) {
    ensure_chunks(state);
    if (chunk) return invert_chunk_number(state, static_cast<uint16_t>(*chunk));
    for (uint32_t n = 1; n <= state.mesh.chunk_count; ++n) invert_chunk_number(state, static_cast<uint16_t>(n));
}

// The single list behind both the lookup and the help, which keeps this order. The lambdas capture
// nothing, so they convert to plain Run pointers. check_value, check_chunk and run_entry compare
// some names as literal text ("displace", "del-chunk", "invert-chunks"), so renaming one of those
// rows means changing them too.
const OperationEntry operation_table[] = {
    {"rm-unused", Value::none, "rm-unused", "removes the vertices no face names (\"Rm unu ver\")",
     [](ProgramState& s, std::optional<double>) { click(s, ButtonId::remove_unused_vertices); }},
    {"rm-redundant", Value::optional_number, "rm-redundant[=TOL]",
     "merges vertices closer than TOL, 0.0009 unless given (\"Rm red ver\")",
     [](ProgramState& s, std::optional<double> v) { redundant(s, v, false); }},
    {"rm-redundant-careful", Value::optional_number, "rm-redundant-careful[=TOL]",
     "merges vertices closer than TOL whose normals agree (\"Rm red ver\" with \"Norm. care\" on)",
     [](ProgramState& s, std::optional<double> v) { redundant(s, v, true); }},
    {"rm-cracks", Value::none, "rm-cracks", "closes the cracks of T-junctions (\"Rm cracks\")",
     [](ProgramState& s, std::optional<double>) { click(s, ButtonId::remove_cracks); }},
    {"triangulate", Value::none, "triangulate", "splits the faces in the view's work area (\"do triang.\")",
     [](ProgramState& s, std::optional<double>) {
         // The command works on the view, so the frame at turn (0, 0, 0) has to be drawn before
         // the click; otherwise the result would depend on whatever view was there before.
         draw_workbench_frame(s);
         click(s, ButtonId::do_triangulation);
     }},
    {"clip-faces", Value::none, "clip-faces", "keeps the faces inside the view's work area (\"Clip faces\")",
     [](ProgramState& s, std::optional<double>) {
         draw_workbench_frame(s);
         click(s, ButtonId::clip_faces);
     }},
    {"rm-inside-faces", Value::none, "rm-inside-faces",
     "removes the faces no outside view sees (\"Rm ins fac\")",
     [](ProgramState& s, std::optional<double>) { click(s, ButtonId::remove_inside_faces); }},
    {"crop-front", Value::none, "crop-front", "removes the faces not seen from the front of the view (\"Crop front\")",
     [](ProgramState& s, std::optional<double>) {
         draw_workbench_frame(s);
         click(s, ButtonId::crop_front);
     }},
    {"smooth-inside-edges", Value::none, "smooth-inside-edges",
     "moves the vertices of collided edges apart (\"Sm ins edg\")",
     [](ProgramState& s, std::optional<double>) { click(s, ButtonId::smooth_inside_edges); }},
    {"displace", Value::optional_index, "displace[=FACTOR]",
     "moves the vertices along their normals by the texture, FACTOR 1 to 4 as \"dsp factor\" (\"do displ.\")",
     [](ProgramState& s, std::optional<double> v) {
         // FACTOR counts from 1 and the button's choices from 0, so "displace=3" sets choice 2.
         // Without a value the button keeps its present choice.
         if (v) choose(s, ButtonId::displacement_factor, static_cast<uint8_t>(*v - 1));
         click(s, ButtonId::do_displacement);
     }},
    {"search-chunks", Value::none, "search-chunks", "numbers the separate chunks of faces (\"Srch Chunk\")",
     [](ProgramState& s, std::optional<double>) { choose(s, ButtonId::search_chunks, on); }},
    {"del-chunk", Value::required_index, "del-chunk=N", "deletes chunk N and its vertices (\"Del. chunk\")",
     [](ProgramState& s, std::optional<double> v) {
         ensure_chunks(s);
         // Reading `v` unchecked relies on required_index: a call without a number is refused
         // before the table function runs.
         delete_chunk_number(s, static_cast<uint16_t>(*v));
     }},
    {"invert-chunks", Value::optional_index, "invert-chunks[=N]",
     "turns the faces of chunk N, or of every chunk, over (\"Invert chn\")", invert_chunks},
    {"clean-chunks", Value::none, "clean-chunks",
     "removes degenerate faces and unused vertices (\"Del. chunk\" on \"calc\")",
     [](ProgramState& s, std::optional<double>) { choose(s, ButtonId::delete_chunk, clean_up_deleted); }},
    {"mark-collided-edges", Value::none, "mark-collided-edges",
     "finds the edges that pierce a face (\"Ma Coll Ed\")",
     [](ProgramState& s, std::optional<double>) { choose(s, ButtonId::mark_collided_edges, on); }},
    {"mark-inner-vertices", Value::none, "mark-inner-vertices",
     "finds the vertices no outside view sees (\"Mark in vr\")",
     [](ProgramState& s, std::optional<double>) { choose(s, ButtonId::mark_inner_vertices, on); }},
    {"tessellate-inner", Value::none, "tessellate-inner",
     "splits the faces around inner vertices at collided edges (\"Tes TIV IE\")",
     [](ProgramState& s, std::optional<double>) {
         ensure_surveys(s);
         click(s, ButtonId::tessellate_inner);
     }},
    {"rm-inner-faces", Value::none, "rm-inner-faces",
     "removes the faces of inner vertices off collided edges (\"Rm TIV NIE\")",
     [](ProgramState& s, std::optional<double>) {
         ensure_surveys(s);
         click(s, ButtonId::remove_inner_not_on_edges);
     }},
};

// Exact, case-sensitive match; null when no row has this name.
const OperationEntry* find_operation(std::string_view name) {
    for (const OperationEntry& entry : operation_table)
        if (name == entry.name) return &entry;
    return nullptr;
}

// The whole text must be one finite number. "0.001x" fails because parsing stops before the end,
// "1e999" because it is out of range, and "inf" at the isfinite test. from_chars also refuses
// empty text, leading spaces and a leading plus sign.
std::optional<double> parse_number(std::string_view text) {
    double value = 0.0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

// Empty when the value fits the operation; otherwise why not.
std::string check_value(const OperationEntry& entry, const std::optional<double>& value, bool given) {
    // `given` tells a missing value from an unreadable one: "rm-unused=" is refused here although
    // nothing follows the sign.
    if (entry.value == Value::none) return given ? "takes no value" : "";
    if (!given) return entry.value == Value::required_index ? "needs a value (" + std::string(entry.shown_name) + ")" : "";
    // A value was given from here on, so an empty one means that parse_number refused it.
    if (!value) return "the value is not a number";
    if (entry.value == Value::optional_number) return *value >= 0.0 ? "" : "the tolerance must not be negative";
    // Keeps the value exact when it is cast to uint16_t. 0 still passes here; check_chunk refuses
    // it for chunks and the next line for "displace".
    if (*value != std::floor(*value) || *value < 0.0 || *value > 65535.0) return "the value must be a whole number";
    if (std::string_view(entry.name) == "displace" && (*value < 1.0 || *value > 4.0)) return "FACTOR is 1 to 4";
    return "";
}

// The part of the mesh that decides whether an operation changed it. Chunk numbers and survey
// marks are not in it, so an operation that only numbers or marks is reported as no change.
struct ObjectCopy {
    std::vector<Float3> positions;
    std::vector<Face> faces;
};

ObjectCopy copy_of(const veltrana::Mesh& mesh) {
    ObjectCopy copy;
    if (mesh.vertex_count != 0) copy.positions.assign(mesh.positions.data(), mesh.positions.data() + mesh.vertex_count);
    if (mesh.face_count != 0) copy.faces.assign(mesh.faces.data(), mesh.faces.data() + mesh.face_count);
    return copy;
}

// An emptied mesh may hold no arrays at all.
template <typename T>
bool same_records(const std::vector<T>& before, const T* now) {
    // Compares bytes, not numbers, so 0.0 and -0.0 count as different. The caller must have found
    // the sizes equal first.
    return before.empty() || std::memcmp(before.data(), now, before.size() * sizeof(T)) == 0;
}

// The counts are compared first, and the short-circuit keeps same_records from reading past the
// end of a mesh that has shrunk.
bool differs(const ObjectCopy& before, const veltrana::Mesh& mesh) {
    return before.positions.size() != mesh.vertex_count || before.faces.size() != mesh.face_count ||
           !same_records(before.positions, mesh.positions.data()) || !same_records(before.faces, mesh.faces.data());
}

// A chunk number must name a chunk that the object has once its chunks are numbered, from 1.
std::string check_chunk(const OperationEntry& entry, const std::optional<double>& value, const ProgramState& state) {
    // "displace" is an index operation as well, but its value is a factor, so it must not be held
    // against the chunk count.
    const bool names_chunk = std::string_view(entry.name) == "del-chunk" || std::string_view(entry.name) == "invert-chunks";
    if (!names_chunk || !value || (*value >= 1 && *value <= state.mesh.chunk_count)) return "";
    return "there is no chunk " + std::to_string(static_cast<long>(*value)) + " (chunks are numbered 1 to " +
           std::to_string(state.mesh.chunk_count) + ")";
}

Status run_entry(ProgramState& state, const OperationEntry& entry, std::optional<double> value, std::string_view text,
                 OperationReport& report) {
    const auto start = std::chrono::steady_clock::now();
    // Remembers where this operation's messages begin, so that an older one is not taken for its
    // failure.
    const std::size_t first_message = state.platform.messages.size();
    report.before = counts_of(state.mesh);
    // Copied before the command runs: if the memory runs out here, the exception leaves with the
    // operation not yet started.
    ObjectCopy before = copy_of(state.mesh);
    if (entry.value == Value::required_index || (entry.value == Value::optional_index && value)) {
        // The chunks must be numbered before the check, which would otherwise compare with a count
        // of 0. On an object of 3 chunks, "del-chunk=5" then ends with "there is no chunk 5
        // (chunks are numbered 1 to 3)".
        if (std::string_view(entry.name) != "displace") ensure_chunks(state);
        if (std::string reason = check_chunk(entry, value, state); !reason.empty()) return {{}, std::string(text) + ": " + reason};
    }
    // Drops text left by an earlier operation or by the numbering above, so the summary starts
    // with this command's own.
    state.report.text.clear();
    entry.run(state, value);
    report.summary = state.report.text;
    report.after = counts_of(state.mesh);
    report.changed = differs(before, state.mesh);
    report.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // A message left by the command makes the operation fail, though the report is already filled
    // in and the mesh may have changed.
    if (std::string message = message_since(state, first_message); !message.empty())
        return {{}, std::string(text) + ": " + message};
    return {};
}

}  // namespace

// Splits at the first "=": "del-chunk=3" gives the name "del-chunk" and the value 3. Refusals up
// to the memory check leave `report` as the caller passed it.
Status run_operation(Mesh& mesh, std::string_view operation, OperationReport& report) {
    if (!mesh.data) return {{}, "the mesh is empty"};
    const std::size_t equals = operation.find('=');
    const std::string_view name = operation.substr(0, equals);
    const bool given = equals != std::string_view::npos;
    const OperationEntry* entry = find_operation(name);
    if (entry == nullptr) return {{}, "unknown operation \"" + std::string(name) + "\""};
    std::optional<double> value = given ? parse_number(operation.substr(equals + 1)) : std::nullopt;
    // Held until the return, because the command, the arrays and the pool all belong to this
    // mesh's state.
    std::lock_guard hold(mesh.data->lock);
    ProgramState& state = *mesh.data->state;
    if (std::string reason = check_value(*entry, value, given); !reason.empty())
        return {{}, std::string(operation) + ": " + reason};
    // Started by the first operation that passes the checks, and then kept for later ones.
    if (!state.pool.started) start_frame_workers(state.pool);
    mesh.data->operated = true;
    // Must come before the command: callers may still hold the arrays it is about to change, and a
    // loaded object's edge table may still be waiting to be built.
    if (!release_pinned_arrays(*mesh.data) || !build_pending_edges(*mesh.data))
        return {{}, std::string(operation) + ": " + memory_fail_text};
    Status status = unless_out_of_memory({}, [&] {
        take_maps(state, all_maps);  // commands may draw in the panel's mode or read the texture
        report = {};
        report.name = std::string(name);
        if (given) report.parameter = std::string(operation.substr(equals + 1));
        return run_entry(state, *entry, value, operation, report);
    });
    // A failed allocation returns the bare text, so the operation is added here; reasons from
    // run_entry already begin with it.
    if (status.reason == memory_fail_text) status.reason = std::string(operation) + ": " + memory_fail_text;
    return status;
}

// Stops at the first failure; earlier operations stay applied and their reports stay appended.
// Empty pieces are skipped: "rm-unused,,rm-cracks" runs two operations. The lock is taken for each
// operation, not for the whole list, so another thread may use the mesh in between.
Status run_operations(Mesh& mesh, std::string_view list, std::vector<OperationReport>& reports) {
    std::size_t start = 0;
    while (start <= list.size()) {
        std::size_t comma = list.find(',', start);
        if (comma == std::string_view::npos) comma = list.size();
        std::string_view operation = list.substr(start, comma - start);
        start = comma + 1;
        if (operation.empty()) continue;
        OperationReport report;
        if (Status status = run_operation(mesh, operation, report); !status.ok()) return status;
        reports.push_back(std::move(report));
    }
    return {};
}

// Built on the first call, which the language makes safe between threads, and then kept, so the
// reference stays valid.
const std::vector<OperationHelp>& operation_names() {
    static const std::vector<OperationHelp> names = [] {
        std::vector<OperationHelp> list;
        for (const OperationEntry& entry : operation_table) list.push_back({entry.shown_name, entry.description});
        return list;
    }();
    return names;
}

}  // namespace veltrana::api
