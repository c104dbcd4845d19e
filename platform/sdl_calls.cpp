#include "platform/sdl_calls.h"

#include <dlfcn.h>

#include <atomic>
#include <string>

namespace veltrana {

namespace {

constexpr const char* sdl_library = "libSDL2-2.0.so.0";

struct LoadedSdl {
    SdlCalls calls;
    bool complete = false;
    std::string error;
};

template <typename Function>
bool resolve(void* library, const char* name, Function& function, std::string& error) {
    function = reinterpret_cast<Function>(::dlsym(library, name));
    if (function == nullptr) error = std::string(sdl_library) + " lacks " + name;
    return function != nullptr;
}

LoadedSdl load_sdl() {
    LoadedSdl loaded;
    void* library = ::dlopen(sdl_library, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char* why = ::dlerror();
        loaded.error = why != nullptr ? why : std::string(sdl_library) + " cannot be loaded";
        return loaded;
    }
    SdlCalls& calls = loaded.calls;
    bool complete = true;
#define VELTRANA_SDL_RESOLVE(name) complete = complete && resolve(library, #name, calls.name, loaded.error);
    VELTRANA_SDL_FUNCTIONS(VELTRANA_SDL_RESOLVE)
#undef VELTRANA_SDL_RESOLVE
    loaded.complete = complete;
    return loaded;
}

std::atomic<bool> sdl_loaded{false};

const LoadedSdl& loaded_sdl() {
    static const LoadedSdl loaded = load_sdl();
    sdl_loaded.store(true, std::memory_order_release);
    return loaded;
}

}  // namespace

const SdlCalls* sdl_calls() {
    const LoadedSdl& loaded = loaded_sdl();
    return loaded.complete ? &loaded.calls : nullptr;
}

const char* sdl_load_error() { return loaded_sdl().error.c_str(); }

const SdlCalls* sdl_calls_if_loaded() {
    return sdl_loaded.load(std::memory_order_acquire) ? sdl_calls() : nullptr;
}

}  // namespace veltrana
