#pragma once
// SDL's functions, taken from the library the first time a window, a screen query or a message
// box needs them: a process that never shows one (the batch commands, the library's callers, the
// headless replay) does not load SDL and the forty libraries it pulls in, which took 3 ms of every
// start.
#include <SDL.h>

namespace veltrana {

#define VELTRANA_SDL_FUNCTIONS(F)                                                                              \
    F(SDL_ConvertPixels) F(SDL_CreateWindow) F(SDL_DestroyWindow) F(SDL_FlushEvents) F(SDL_GetCurrentVideoDriver) \
    F(SDL_GetDisplayUsableBounds) F(SDL_GetError) F(SDL_GetNumVideoDisplays) F(SDL_GetWindowSurface)           \
    F(SDL_InitSubSystem) F(SDL_LockSurface) F(SDL_PeepEvents) F(SDL_PollEvent) F(SDL_PumpEvents)               \
    F(SDL_QuitSubSystem) F(SDL_SetHint) F(SDL_SetWindowTitle) F(SDL_ShowSimpleMessageBox) F(SDL_StopTextInput)  \
    F(SDL_UnlockSurface) F(SDL_UpdateWindowSurfaceRects) F(SDL_WasInit) F(SDL_free)

struct SdlCalls {
#define VELTRANA_SDL_MEMBER(name) decltype(&::name) name = nullptr;
    VELTRANA_SDL_FUNCTIONS(VELTRANA_SDL_MEMBER)
#undef VELTRANA_SDL_MEMBER
};

// SDL's calls, the library loaded at the first call; null when it cannot be loaded or lacks one
// of them (`sdl_load_error` says why).
const SdlCalls* sdl_calls();
const char* sdl_load_error();

// The calls when an earlier `sdl_calls` loaded them, else null, without loading anything.
const SdlCalls* sdl_calls_if_loaded();

}  // namespace veltrana
