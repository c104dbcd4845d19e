/*
 * Marks unsaved changes in the window's title by comparing two revision numbers, which a load or a
 * save makes equal and a change sets apart.
 */
#include "app/window_title.h"

#include <filesystem>

#include "app/program_state.h"

namespace veltrana {

std::string file_name_of(const std::string& path) { return std::filesystem::path(path).filename().string(); }

// The number comes from newest_revision so that none is given twice: with saved_revision 3,
// revision set back to 2 and newest_revision 3, a change gives 4, while counting on from 2 would
// give 3 and hide the "*".
void note_object_change(ObjectIdentity& identity) { identity.revision = ++identity.newest_revision; }

void note_object_loaded(ObjectIdentity& identity, const std::string& path) {
    identity.file_name = file_name_of(path);
    identity.saved_revision = identity.revision;
}

void note_object_saved(ObjectIdentity& identity) { identity.saved_revision = identity.revision; }

std::string window_title(const ObjectIdentity& identity) {
    if (identity.file_name.empty()) return program_title;
    const char* mark = identity.revision != identity.saved_revision ? "*" : "";
    return mark + identity.file_name + " - " + program_title;
}

void show_window_title(ProgramState& state) {
    std::string title = window_title(state.identity);
    if (title != state.platform.title) set_window_title(state.platform, title);
}

}  // namespace veltrana
