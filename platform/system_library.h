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

}  // namespace veltrana
