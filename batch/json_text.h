#pragma once
// The pieces of the report's JSON lines.
#include <string>
#include <string_view>

namespace veltrana::batch {

// `text` as a JSON string: quoted, escaped, a byte that is no part of UTF-8 given as U+FFFD.
std::string json_string(std::string_view text);
// The report line of a file that failed: its name, the reason and `more` fields (",..." or "").
std::string failed_file_json(std::string_view file, std::string_view reason, std::string_view more = "");
// A number of seconds with microsecond precision.
std::string json_seconds(double seconds);

}  // namespace veltrana::batch
