/*
 * Writes JSON by hand for the report lines. json_string goes through the text once: it copies
 * sequences that utf8_sequence_length accepts, puts a replacement character for bytes it rejects,
 * and hands control characters, quotes and backslashes to append_escaped. failed_file_json sends
 * the file name and the reason through it, so odd bytes in a name cannot break the line.
 */
#include "batch/json_text.h"

#include <cstdint>
#include <cstdio>

namespace veltrana::batch {

namespace {

// Length of the well-formed UTF-8 sequence at `at`, 0 when there is none.
std::size_t utf8_sequence_length(std::string_view text, std::size_t at) {
    const auto lead = static_cast<uint8_t>(text[at]);
    // Leads below 0xC2 are ASCII, continuation bytes, or 0xC0 and 0xC1, which could only start
    // overlong forms.
    const std::size_t length = lead < 0xC2 ? 0 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : lead < 0xF5 ? 4 : 0;
    // Has to come before the loop, which reads up to `length` bytes from `at`.
    if (length == 0 || at + length > text.size()) return 0;
    for (std::size_t i = 1; i < length; ++i)
        if ((static_cast<uint8_t>(text[at + i]) & 0xC0) != 0x80) return 0;
    const auto second = static_cast<uint8_t>(text[at + 1]);
    if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second >= 0xA0) || (lead == 0xF0 && second < 0x90) ||
        (lead == 0xF4 && second >= 0x90))
        return 0;  // overlong forms, surrogates and code points past U+10FFFF
    return length;
}

void append_escaped(std::string& out, char c) {
    switch (c) {
        case '"': out += "\\\""; return;
        case '\\': out += "\\\\"; return;
        case '\n': out += "\\n"; return;
        case '\r': out += "\\r"; return;
        case '\t': out += "\\t"; return;
        default: break;
    }
    char code[8];
    std::snprintf(code, sizeof code, "\\u%04x", static_cast<unsigned>(static_cast<uint8_t>(c)));
    out += code;
}

}  // namespace

std::string json_string(std::string_view text) {
    std::string out = "\"";
    for (std::size_t at = 0; at < text.size();) {
        const auto byte = static_cast<uint8_t>(text[at]);
        if (byte >= 0x80) {
            const std::size_t length = utf8_sequence_length(text, at);
            out += length == 0 ? std::string_view("\xEF\xBF\xBD") : text.substr(at, length);
            // A rejected lead skips one byte only, so a valid sequence right after it is still
            // found; a cut-off E2 82 gives two replacement characters.
            at += length == 0 ? 1 : length;
            continue;
        }
        if (byte < 0x20 || byte == '"' || byte == '\\') append_escaped(out, text[at]);
        else out += text[at];
        ++at;
    }
    return out + "\"";
}

std::string failed_file_json(std::string_view file, std::string_view reason, std::string_view more) {
    // `more` goes in unescaped, so it must already be valid JSON fields with a leading comma.
    std::string line = "{\"file\":" + json_string(file) + ",\"status\":\"failed\",\"error\":" + json_string(reason);
    return line.append(more).append("}");
}

std::string json_seconds(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6f", seconds);
    return text;
}

}  // namespace veltrana::batch
