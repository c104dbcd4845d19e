#pragma once
// The import library's C functions, taken from the library the first time a file in one of the
// formats it reads is opened: a process that only reads .3ds and .asc files (the thumbnails, the
// headless replay of the samples) does not map it and the libraries it pulls in, which took
// 1.1 ms of every start.
#include <assimp/cimport.h>

namespace veltrana {

#define VELTRANA_ASSIMP_FUNCTIONS(F)                                                                 \
    F(aiImportFileExWithProperties) F(aiApplyPostProcessing) F(aiReleaseImport) F(aiGetErrorString) \
    F(aiCreatePropertyStore) F(aiSetImportPropertyInteger) F(aiReleasePropertyStore)

struct AssimpCalls {
#define VELTRANA_ASSIMP_MEMBER(name) decltype(&::name) name = nullptr;
    VELTRANA_ASSIMP_FUNCTIONS(VELTRANA_ASSIMP_MEMBER)
#undef VELTRANA_ASSIMP_MEMBER
};

// The library's calls, the library loaded at the first call; null when it cannot be loaded or
// lacks one of them (`assimp_load_error` says why).
const AssimpCalls* assimp_calls();
const char* assimp_load_error();

}  // namespace veltrana
