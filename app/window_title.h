#pragma once
// The window's title: the object's file and, after a "*", that it changed since it was loaded
// or saved ("*pyramob.3DS - Veltrana SSE3").
#include <string>

namespace veltrana {

struct ObjectIdentity;
struct ProgramState;

inline constexpr const char* program_title = "Veltrana SSE3";

// The last part of a path, as the title and the reports name a file.
std::string file_name_of(const std::string& path);

// The object is about to change: it takes a new revision.
void note_object_change(ObjectIdentity& identity);
// A file became the object, as it is in the file.
void note_object_loaded(ObjectIdentity& identity, const std::string& path);
// The object as it is now was written.
void note_object_saved(ObjectIdentity& identity);

std::string window_title(const ObjectIdentity& identity);
// Sets the title when it is not the one the window shows.
void show_window_title(ProgramState& state);

}  // namespace veltrana
