/*
 * Loads the SDL library once, on the first request, and hands out its functions as one table, or
 * null if the load was not complete.
 */
#include "platform/sdl_calls.h"

#include <atomic>
#include <string>

#include "platform/system_library.h"

namespace veltrana {

namespace {

constexpr const char* sdl_library = "libSDL2-2.0.so.0";

using LoadedSdl = LoadedCalls<SdlCalls>;

LoadedSdl load_sdl() {
    return load_calls<SdlCalls>(sdl_library, [](void* library, SdlCalls& calls, std::string& error) {
        bool complete = true;
#define VELTRANA_SDL_RESOLVE(name) \
    complete = complete && resolve_function(library, sdl_library, #name, calls.name, error);
        // After the first function that fails to resolve, the && skips the rest.
        VELTRANA_SDL_FUNCTIONS(VELTRANA_SDL_RESOLVE)
#undef VELTRANA_SDL_RESOLVE
        return complete;
    });
}

std::atomic<bool> sdl_loaded{false};

const LoadedSdl& loaded_sdl() {
    static const LoadedSdl loaded = load_sdl();
    // Set after the static is built, so a thread that reads true does not start the load itself.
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
