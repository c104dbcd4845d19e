/*
 * Builds the line that says what a command did and keeps it in the progress strip for its time.
 * report_text sets the tally taken before the command against a new one, then lets ReportKind pick
 * a formatter from report_formats. Formatters draw on the two tallies, the panel's choices, the
 * mesh and the facts the command left in the state. post_report stores and prints the line, and
 * present_command_report shows it on each pass until its time is up. The facts must be cleared and
 * the first tally taken before the command runs, as run_reported does.
 */
#include "app/command_reports.h"

#include <cstdio>

#include "app/read_outs.h"
#include "pipeline/mode_table.h"

namespace veltrana {

namespace {

constexpr uint8_t switch_on = 1;
constexpr uint8_t chunk_clean_up_choice = 2;  // "calc" of "Del. chunk"
constexpr uint8_t pipe_edit_choice = 1;       // "edit" of "Long pipe"

// Lives for one report_text call: state and label are references, while the two tallies are
// copies.
struct ReportInput {
    const ProgramState& state;
    const std::string& label;
    ObjectTally before, after;

    const Mesh& mesh() const { return state.mesh; }
    // Goes by the revision, not the counts, since moving a vertex changes the object and leaves
    // both counts as they were.
    bool changed() const { return after.revision != before.revision; }
    // A message box alone is no failure: the object must also be unchanged. Boxes going from 2 to
    // 3 at the same revision count as failed; with a new revision the command is reported as done.
    bool failed() const { return after.boxes_shown != before.boxes_shown && !changed(); }
    uint8_t choice_of(ButtonId id) const { return choice(state.panel, id); }
};

std::string without_trailing_blanks(std::string text) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

// A record without choice labels reports the bare number of its choice.
std::string choice_text(const ControlButton& record) {
    if (record.choices == nullptr) return std::to_string(record.current);
    // Labels are four characters wide and five apart, so choice 1 is read from character 5; "off "
    // becomes "off".
    return without_trailing_blanks(std::string(record.choices + 5 * record.current, 4));
}

// Just the count 1 takes the singular, so zero reads "0 faces".
std::string counted(uint64_t count, const char* one, const char* many) {
    return grouped(count) + " " + (count == 1 ? one : many);
}

std::string from_to(uint64_t before, uint64_t after) { return grouped(before) + " -> " + grouped(after); }

std::string object_size(const ReportInput& in) {
    return counted(in.after.vertices, "vertex", "vertices") + ", " + counted(in.after.faces, "face", "faces");
}

// The input carries no button id, so the button is found by its trimmed label. A label that
// matches no button gives an empty text, and then report_text posts nothing.
std::string setting(const ReportInput& in) {
    for (const ControlButton& record : in.state.panel.buttons)
        if (trimmed_label(record) == in.label) return choice_text(record);
    return {};
}

std::string zoom(const ReportInput& in) {
    char scale[32];
    std::snprintf(scale, sizeof scale, "%.1f", static_cast<double>(in.state.zoom_scale));
    return std::string("view scale ") + scale;
}

// Reads the panel after the command, so this is the mode just chosen.
std::string draw_mode(const ReportInput& in) {
    return without_trailing_blanks(mode_name(render_mode(in.state.panel)));
}

std::string lights(const ReportInput&) { return "new random lights"; }
std::string shadow(const ReportInput&) { return "new spot light and shadow plane"; }

// Puts " and " before the last name and commas before the others: "a", "a and b", "a, b and c".
std::string names_joined(const std::vector<std::string>& names) {
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i != 0) text += i + 1 == names.size() ? " and " : ", ";
        text += names[i];
    }
    return text;
}

// Works from the facts alone: files lists what was written, subject is the folder, and count is
// the number of files that could not be written.
std::string save(const ReportInput& in) {
    const CommandFacts& facts = in.state.facts;
    std::string folder = " in " + facts.subject;
    if (facts.files.empty()) return "Nothing saved" + folder;
    std::string text = "Saved " + names_joined(facts.files) + folder;
    if (facts.count != 0) text += "; " + counted(facts.count, "file", "files") + " not written";
    return text;
}

std::string object_built(const ReportInput& in) { return setting(in) + ", " + object_size(in); }

// The "edit" choice tells the user what to do next; the other choices report the object's size.
std::string long_pipe(const ReportInput& in) {
    if (in.choice_of(ButtonId::long_pipe) == pipe_edit_choice) return "edit, drag the path's control points";
    return object_built(in);
}

std::string displacement(const ReportInput& in) {
    uint32_t moved = in.state.facts.count;
    return moved == 0 ? "no vertices moved" : counted(moved, "vertex", "vertices") + " moved";
}

// Works in both directions, as in "1,200 -> 1,948 faces". Equal counts read as no change even when
// the revision has moved.
std::string faces_changed(const ReportInput& in) {
    if (in.after.faces == in.before.faces) return "no faces changed";
    return from_to(in.before.faces, in.after.faces) + " faces";
}

std::string faces_removed(const ReportInput& in) {
    // The counts are unsigned, so this test also keeps the subtraction below from wrapping to a
    // huge number. unused_vertices and redundant_vertices guard theirs in the same way.
    if (in.after.faces >= in.before.faces) return "no faces removed";
    return counted(in.before.faces - in.after.faces, "face", "faces") + " removed";
}

// "Tes TIV IE" and "Rm TIV NIE" need both surveys on, which their change of the object turns off.
bool surveys_on(const ReportInput& in) { return in.before.surveys_on; }

// Takes the two names from the panel, so the message matches the labels the user sees on the
// buttons.
std::string surveys_needed(const ReportInput& in) {
    return "needs \"" + button_label(in.state.panel, ButtonId::mark_inner_vertices) + "\" and \"" +
           button_label(in.state.panel, ButtonId::mark_collided_edges) + "\" on";
}

std::string inner_faces_changed(const ReportInput& in) {
    return surveys_on(in) ? faces_changed(in) : surveys_needed(in);
}

std::string inner_faces_removed(const ReportInput& in) {
    return surveys_on(in) ? faces_removed(in) : surveys_needed(in);
}

std::string unused_vertices(const ReportInput& in) {
    if (in.after.vertices >= in.before.vertices) return "no unused vertices";
    return counted(in.before.vertices - in.after.vertices, "unused vertex", "unused vertices") + " removed (" +
           from_to(in.before.vertices, in.after.vertices) + ")";
}

std::string redundant_vertices(const ReportInput& in) {
    if (in.after.vertices >= in.before.vertices) return "no vertices merged";
    return counted(in.before.vertices - in.after.vertices, "vertex", "vertices") + " merged (" +
           from_to(in.before.vertices, in.after.vertices) + ")";
}

std::string cracks(const ReportInput& in) {
    uint32_t closed = in.state.facts.count;
    if (closed == 0) return "no cracks";
    std::string text = counted(closed, "crack", "cracks") + " closed, ";
    // Closing cracks splits faces but may also drop degenerate ones, so the total can fall. Going
    // from 100 to 98 reads "100 -> 98 faces", and from 100 to 104 reads "4 faces added".
    if (in.after.faces < in.before.faces) return text + from_to(in.before.faces, in.after.faces) + " faces";
    return text + counted(in.after.faces - in.before.faces, "face", "faces") + " added";
}

std::string smoothing(const ReportInput& in) {
    uint32_t edges = in.state.facts.count;
    return edges == 0 ? "no inside edges to smooth" : counted(edges, "edge", "edges") + " smoothed";
}

std::string chunks(const ReportInput& in) {
    if (in.choice_of(ButtonId::search_chunks) != switch_on) return "off";
    return counted(in.mesh().chunk_count, "chunk", "chunks");
}

// The clean-up removes faces on one choice of this button; the other choices merely set what a
// click in the view does, so they report the choice itself.
std::string chunk_clean_up(const ReportInput& in) {
    return in.choice_of(ButtonId::delete_chunk) == chunk_clean_up_choice ? faces_removed(in) : setting(in);
}

// The choice is read after the command, so the click that turns the marks off reports "off" and
// not a count.
std::string collided_edges(const ReportInput& in) {
    if (in.choice_of(ButtonId::mark_collided_edges) != switch_on) return "off";
    return counted(in.mesh().collided_edge_count, "collided edge", "collided edges");
}

std::string inner_vertices(const ReportInput& in) {
    if (in.choice_of(ButtonId::mark_inner_vertices) != switch_on) return "off";
    return counted(in.mesh().inner_vertex_count, "inner vertex", "inner vertices");
}

std::string load(const ReportInput& in) {
    // Tested before the revision, because an unchanged object alone would read as "nothing loaded"
    // even when the user closed the dialog.
    if (in.state.facts.cancelled) return "no file chosen";
    if (!in.changed()) return "nothing loaded";
    return "loaded " + in.state.facts.subject + ", " + object_size(in);
}

std::string merge(const ReportInput& in) {
    if (in.state.facts.cancelled) return "no file chosen";
    if (!in.changed()) return "nothing merged";
    const Mesh& mesh = in.mesh();
    // The merged counts are the part that was added, and the size in brackets is the whole object
    // after it.
    return "merged " + in.state.facts.subject + ", +" + counted(mesh.merged_vertex_count, "vertex", "vertices") +
           ", +" + counted(mesh.merged_face_count, "face", "faces") + " (" + object_size(in) + ")";
}

std::string raw_texture(const ReportInput& in) {
    if (in.state.facts.cancelled) return "no file chosen";
    // A texture is judged by the name left in the facts, not by the revision: an empty subject
    // means nothing was loaded.
    if (in.state.facts.subject.empty()) return "nothing loaded";
    return "loaded " + in.state.facts.subject;
}

std::string undo(const ReportInput& in) {
    // An undo step must leave a revision different from the one before it, or it is reported as
    // nothing to undo; redo follows the same rule.
    if (!in.changed()) return "nothing to undo";
    return "back to " + object_size(in);
}

std::string redo(const ReportInput& in) {
    if (!in.changed()) return "nothing to redo";
    return "forward to " + object_size(in);
}

std::string view_reset(const ReportInput&) { return "rotation and zoom as at start-up"; }

std::string mesh_edit(const ReportInput& in) {
    // Indexed by the choice of edit_mesh; the mask with 3 keeps the index inside these four names.
    static constexpr const char* element_names[] = {"element", "vertex", "face", "edge"};
    if (!in.changed()) return "move dropped";
    return std::string(element_names[in.choice_of(ButtonId::edit_mesh) & 3]) + " moved";
}

std::string point_moved(const ReportInput&) { return "control point moved"; }

// The facts' count is the number of the chunk here, not an amount. A click that changed nothing
// gives an empty text, so no report replaces the one on show. Fewer faces mean the chunk was
// deleted, otherwise it was inverted.
std::string chunk_pick(const ReportInput& in) {
    if (!in.changed()) return {};
    std::string chunk = "chunk " + grouped(in.state.facts.count);
    if (in.after.faces < in.before.faces) return chunk + " deleted, " + faces_removed(in);
    return chunk + " inverted";
}

using ReportFormat = std::string (*)(const ReportInput& in);

// Indexed by ReportKind.
constexpr ReportFormat report_formats[] = {
    setting, zoom, draw_mode, lights, shadow, save, object_built, long_pipe, displacement, faces_changed,
    faces_removed, inner_faces_changed, inner_faces_removed, unused_vertices, redundant_vertices, cracks,
    smoothing, chunks, chunk_clean_up, collided_edges, inner_vertices, load, merge, raw_texture, undo, mesh_edit,
    point_moved, chunk_pick, redo, view_reset,
};
// Checks the length of the table, not its order: a new kind needs its formatter at the same
// position as in the enum. A kind added after view_reset must also take its place in this check.
static_assert(std::size(report_formats) == static_cast<std::size_t>(ReportKind::view_reset) + 1);

struct CommandReportKind {
    ButtonId id;
    ReportKind kind;
};

// Every panel command not named here reports its new choice.
constexpr CommandReportKind command_report_kinds[] = {
    {ButtonId::zoom_in, ReportKind::zoom},
    {ButtonId::zoom_out, ReportKind::zoom},
    {ButtonId::random_light, ReportKind::lights},
    {ButtonId::draw_model, ReportKind::draw_mode},
    {ButtonId::save_object, ReportKind::save},
    {ButtonId::do_displacement, ReportKind::displacement},
    {ButtonId::do_triangulation, ReportKind::faces_changed},
    {ButtonId::current_object, ReportKind::object_built},
    {ButtonId::random_shadow, ReportKind::shadow},
    {ButtonId::bezier_surface, ReportKind::object_built},
    {ButtonId::remove_unused_vertices, ReportKind::unused_vertices},
    {ButtonId::long_pipe, ReportKind::long_pipe},
    {ButtonId::remove_redundant_vertices, ReportKind::redundant_vertices},
    {ButtonId::remove_inside_faces, ReportKind::faces_removed},
    {ButtonId::mark_collided_edges, ReportKind::collided_edges},
    {ButtonId::search_chunks, ReportKind::chunks},
    {ButtonId::smooth_inside_edges, ReportKind::smoothing},
    {ButtonId::clip_faces, ReportKind::faces_removed},
    {ButtonId::crop_front, ReportKind::faces_removed},
    {ButtonId::delete_chunk, ReportKind::chunk_clean_up},
    {ButtonId::tessellate_inner, ReportKind::inner_faces_changed},
    {ButtonId::mark_inner_vertices, ReportKind::inner_vertices},
    {ButtonId::remove_inner_not_on_edges, ReportKind::inner_faces_removed},
    {ButtonId::remove_cracks, ReportKind::cracks},
};

// The strip holds 61 characters: a longer line keeps its start and its end, which say most.
std::string fitted_to_strip(const std::string& text) {
    // With 61 characters, 20 are kept from the start and 38 from the end, with three dots between
    // them.
    constexpr std::size_t strip_characters = (progress_width - 5) / 8, kept_start = 20;
    if (text.size() <= strip_characters) return text;
    return text.substr(0, kept_start) + "..." + text.substr(text.size() - (strip_characters - kept_start - 3));
}

}  // namespace

// Called on both sides of a command, so it copies plain numbers and keeps no link to the state.
// The values stand in the order of ObjectTally's fields.
ObjectTally tally_object(const ProgramState& state) {
    const Mesh& mesh = state.mesh;
    bool surveys_on = choice(state.panel, ButtonId::mark_inner_vertices) == switch_on &&
                      choice(state.panel, ButtonId::mark_collided_edges) == switch_on;
    return {mesh.vertex_count, mesh.face_count, state.identity.revision, state.platform.boxes_shown,
            surveys_on};
}

std::string grouped(uint64_t value) {
    std::string digits = std::to_string(value), text;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes in where the digits still to come are a multiple of three: in 1948 that is
        // before the 9, giving "1,948". The test on i keeps 948 from starting with a comma.
        if (i != 0 && (digits.size() - i) % 3 == 0) text.push_back(',');
        text.push_back(digits[i]);
    }
    return text;
}

std::string report_text(const ProgramState& state, ReportKind kind, const std::string& label,
                        const ObjectTally& before) {
    ReportInput in{state, label, before, tally_object(state)};
    // Must come before the failure test: a save leaves the object's revision alone, so a message
    // box about one file would otherwise hide the names of those that were saved. Its text also
    // goes without the label.
    if (kind == ReportKind::save) return save(in);
    if (in.failed()) return label + ": not done, see the message";
    std::string what = report_formats[static_cast<std::size_t>(kind)](in);
    // An empty text stays empty, since a label in front of it would get past the check in
    // post_report.
    return what.empty() ? what : label + ": " + what;
}

ReportKind report_kind_of(ButtonId id) {
    for (const CommandReportKind& entry : command_report_kinds)
        if (entry.id == id) return entry.kind;
    return ReportKind::setting;
}

void post_report(ProgramState& state, const std::string& text) {
    // Leaves the earlier report and its deadline in place.
    if (text.empty()) return;
    CommandReport& report = state.report;
    report.text = text;
    // An absolute time on the platform's clock: a report posted at 10,000 ms is shown until 12,000
    // ms.
    report.shown_until_ms = clock_milliseconds(state.platform) + report_milliseconds;
    print_report(state.platform, text);
}

bool present_command_report(ProgramState& state) {
    CommandReport& report = state.report;
    if (!report.text.empty() && clock_milliseconds(state.platform) < report.shown_until_ms) {
        present_progress_strip(state, fitted_to_strip(report.text).c_str());
        // Remembers that the strip holds a report, so that it is cleared once after the time runs
        // out and later passes leave the strip alone.
        report.strip_in_use = true;
        return true;
    }
    if (report.strip_in_use) present_progress_strip(state, "");
    report.strip_in_use = false;
    report.text.clear();
    return false;
}

}  // namespace veltrana
