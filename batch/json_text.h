#pragma once
// The pieces of the report's JSON lines.
#include <string>
#include <string_view>

namespace veltrana::batch {

// `text` as a JSON string: quoted, escaped, a byte that is no part of UTF-8 given as U+FFFD.
std::string json_string(std::string_view text);
// A number of seconds with microsecond precision.
std::string json_seconds(double seconds);

}  // namespace veltrana::batch
