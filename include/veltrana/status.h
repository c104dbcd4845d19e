#pragma once
// How every call of the library says that it failed: a value, never an exit or an abort.
#include <string>

namespace veltrana::api {

// Empty `reason`: the call succeeded. Otherwise `reason` says why it failed and `file` names the
// file it concerned (empty when no file was involved).
struct Status {
    std::string file;
    std::string reason;

    bool ok() const { return reason.empty(); }
    // "FILE: REASON", or the reason alone when no file was involved.
    std::string text() const { return file.empty() ? reason : file + ": " + reason; }
};

}  // namespace veltrana::api
