#pragma once
// A system library opened when first needed, and its functions looked up by name.
#include <dlfcn.h>

#include <string>

namespace veltrana {

// The library of this soname, from the system's library path; null with `error` set when it
// cannot be loaded.
inline void* open_system_library(const char* soname, std::string& error) {
    void* library = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char* why = ::dlerror();
        error = why != nullptr ? why : std::string(soname) + " cannot be loaded";
    }
    return library;
}

// `function` from the library; false with `error` set when the library lacks it.
template <typename Function>
bool resolve_function(void* library, const char* soname, const char* name, Function& function, std::string& error) {
    function = reinterpret_cast<Function>(::dlsym(library, name));
    if (function == nullptr) error = std::string(soname) + " lacks " + name;
    return function != nullptr;
}

// A library's table of functions as loaded: `complete` when the library was found with all of
// them, else `error` says why.
template <typename Calls>
struct LoadedCalls {
    Calls calls;
    bool complete = false;
    std::string error;
};

// The library of `soname` with `resolve_all(library, calls, error)` filling the table.
template <typename Calls, typename ResolveAll>
LoadedCalls<Calls> load_calls(const char* soname, ResolveAll resolve_all) {
    LoadedCalls<Calls> loaded;
    if (void* library = open_system_library(soname, loaded.error); library != nullptr)
        loaded.complete = resolve_all(library, loaded.calls, loaded.error);
    return loaded;
}

}  // namespace veltrana
