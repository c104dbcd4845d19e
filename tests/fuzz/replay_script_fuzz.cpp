// A replay script as --script reads it: parsed whole, every accepted step within its limits.
#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "app/script_replay.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    using namespace veltrana;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    ScriptParse parse = parse_script(text);
    if (!parse.error.empty()) {
        if (parse.error.rfind("line ", 0) != 0) std::abort();  // every refusal names its line
        return 0;
    }
    long line_count = static_cast<long>(std::count(text.begin(), text.end(), '\n')) + 1;
    int last_line = 1;
    for (const ScriptStep& step : parse.steps) {
        if (step.line < last_line || step.line > line_count) std::abort();  // in the order of their lines
        if (step.text.find('\0') != std::string::npos) std::abort();
        if (step.verb == ScriptVerb::frames && step.count < 0) std::abort();
        last_line = step.line;
    }
    return 0;
}
