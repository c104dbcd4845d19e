/*
 * Loads the import library once on first use and hands out its function table, or null together
 * with the stored error text.
 */
#include "platform/assimp_calls.h"

#include <string>

#include "platform/system_library.h"

namespace veltrana {

namespace {

constexpr const char* assimp_library = VELTRANA_ASSIMP_SONAME;

using LoadedAssimp = LoadedCalls<AssimpCalls>;

LoadedAssimp load_assimp() {
    return load_calls<AssimpCalls>(assimp_library, [](void* library, AssimpCalls& calls, std::string& error) {
        bool complete = true;
// Once one lookup fails the rest are skipped, so the error names the first missing function.
#define VELTRANA_ASSIMP_RESOLVE(name) \
    complete = complete && resolve_function(library, assimp_library, #name, calls.name, error);
        VELTRANA_ASSIMP_FUNCTIONS(VELTRANA_ASSIMP_RESOLVE)
#undef VELTRANA_ASSIMP_RESOLVE
        return complete;
    });
}

const LoadedAssimp& loaded_assimp() {
    // Initialised once even with several threads calling; a failed load is kept too and not
    // retried.
    static const LoadedAssimp loaded = load_assimp();
    return loaded;
}

}  // namespace

const AssimpCalls* assimp_calls() {
    const LoadedAssimp& loaded = loaded_assimp();
    return loaded.complete ? &loaded.calls : nullptr;
}

const char* assimp_load_error() { return loaded_assimp().error.c_str(); }

}  // namespace veltrana
