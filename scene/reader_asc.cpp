#include <algorithm>
#include <string_view>

#include "scene/object_readers.h"

namespace veltrana {

namespace {

constexpr std::string_view vertex_count_keyword = "Vertices";
constexpr std::string_view vertex_keyword = "Vert";
constexpr std::string_view face_keyword = "Face";
constexpr std::string_view axis_keywords[3] = {"X", "Y", "Z"};
constexpr int max_integer_digits = 10;
constexpr int max_fraction_digits = 7;
constexpr std::size_t index_step_after_last_digit = 3;

// The fewest bytes a vertex line can take ("Vert", the three axis letters, three one-character
// numbers) and a face line ("Face" and four one-digit runs); counts that cannot fit the text
// are refused before anything is allocated for them.
constexpr uint64_t min_vertex_line_bytes = 10;
constexpr uint64_t min_face_line_bytes = 8;

struct TextScan {
    std::string_view text;
    std::size_t position;  // may pass the end: nothing more is found there
};

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool starts_real(char c) { return is_digit(c) || c == '.' || c == '-'; }
int digit_value(char c) { return c - '0'; }

bool at_digit(const TextScan& scan) { return scan.position < scan.text.size() && is_digit(scan.text[scan.position]); }

bool skip_past(TextScan& scan, std::string_view keyword) {
    std::size_t at = scan.text.find(keyword, scan.position);
    if (at == std::string_view::npos) return false;
    scan.position = at + keyword.size();
    return true;
}

template <typename Predicate>
bool skip_to(TextScan& scan, Predicate wanted) {
    while (scan.position < scan.text.size() && !wanted(scan.text[scan.position])) ++scan.position;
    return scan.position < scan.text.size();
}

void skip_digit_run(TextScan& scan) {
    while (at_digit(scan)) ++scan.position;
}

// The next digit run, at most ten digits of it, modulo 2^32; leaves the position after them.
bool next_unsigned(TextScan& scan, uint32_t& value) {
    if (!skip_to(scan, is_digit)) return false;
    value = 0;
    for (int digits = 0; digits < max_integer_digits && at_digit(scan); ++digits, ++scan.position) {
        value = value * 10u + static_cast<uint32_t>(digit_value(scan.text[scan.position]));
    }
    return true;
}

// Optional "-", digits, optionally "." and digits of which the first seven count; no exponent.
float parse_real(std::string_view text, std::size_t start) {
    TextScan scan{text, start};
    bool negative = text[start] == '-';
    if (negative) ++scan.position;
    long double whole = 0.0L;
    for (; at_digit(scan); ++scan.position) whole = whole * 10.0L + digit_value(text[scan.position]);
    long double fraction = 0.0L, unit = 1.0L;
    if (scan.position < text.size() && text[scan.position] == '.') {
        ++scan.position;
        for (int used = 0; used < max_fraction_digits && at_digit(scan); ++used, ++scan.position) {
            fraction = fraction * 10.0L + digit_value(text[scan.position]);
            unit *= 10.0L;
        }
    }
    long double value = whole + fraction / unit;
    return static_cast<float>(negative ? -value : value);
}

struct AscHeader {
    uint32_t vertex_count = 0;
    uint32_t face_count = 0;
    std::size_t end = 0;  // just after the face count
};

bool read_header(std::string_view text, AscHeader& header) {
    TextScan scan{text, 0};
    if (!skip_past(scan, vertex_count_keyword) || !next_unsigned(scan, header.vertex_count)) return false;
    if (!skip_past(scan, face_keyword) || !next_unsigned(scan, header.face_count)) return false;
    header.end = scan.position;
    return true;
}

bool counts_fit_text(std::string_view text, const AscHeader& header) {
    uint64_t least_bytes = header.vertex_count * min_vertex_line_bytes + header.face_count * min_face_line_bytes;
    return least_bytes <= text.size();
}

// Every search after a number starts one character after the number's first character.
bool read_vertex_line(TextScan& scan, Float3& position) {
    if (!skip_past(scan, vertex_keyword)) return false;
    float xyz[3];
    for (int axis = 0; axis < 3; ++axis) {
        if (!skip_past(scan, axis_keywords[axis]) || !skip_to(scan, starts_real)) return false;
        xyz[axis] = parse_real(scan.text, scan.position);
        ++scan.position;
    }
    position = {xyz[0], xyz[1], xyz[2]};
    return true;
}

// The face number is skipped; each index search starts three characters after the last digit.
bool read_face_line(TextScan& scan, Face& face) {
    if (!skip_past(scan, face_keyword) || !skip_to(scan, is_digit)) return false;
    skip_digit_run(scan);
    uint32_t abc[3];
    for (uint32_t& index : abc) {
        if (!next_unsigned(scan, index)) return false;
        scan.position += index_step_after_last_digit - 1;
    }
    face = {abc[0], abc[1], abc[2]};
    return true;
}

bool indices_below(const Face& face, uint32_t vertex_count) {
    return face.a < vertex_count && face.b < vertex_count && face.c < vertex_count;
}

// The vertex list and the face list after the header; stores what it reads where the
// destinations are given, or only checks that every declared line is there. On failure
// `scan` stands where the list broke off.
bool read_lists(TextScan& scan, const AscHeader& header, Face* faces, Float3* positions) {
    if (header.vertex_count != 0 && !skip_past(scan, vertex_keyword)) return false;
    for (uint32_t i = 0; i < header.vertex_count; ++i) {
        Float3 position;
        if (!read_vertex_line(scan, position)) return false;
        if (positions != nullptr) positions[i] = position;
    }
    if (header.face_count != 0 && !skip_past(scan, face_keyword)) return false;
    for (uint32_t j = 0; j < header.face_count; ++j) {
        Face face;
        if (!read_face_line(scan, face) || !indices_below(face, header.vertex_count)) return false;
        if (faces != nullptr) faces[j] = face;
    }
    return true;
}

std::string_view as_text(const uint8_t* image, std::size_t size) {
    return {reinterpret_cast<const char*>(image), size};
}

}  // namespace

ObjectCounts pre_scan_asc(const uint8_t* image, std::size_t size) {
    std::string_view text = as_text(image, size);
    AscHeader header;
    ObjectCounts counts;
    if (!read_header(text, header)) return counts;
    TextScan scan{text, header.end};
    if (!counts_fit_text(text, header) || !read_lists(scan, header, nullptr, nullptr)) {
        counts.damaged = true;
        counts.damaged_at = std::min(scan.position, text.size());
        return counts;
    }
    counts.accepted = true;
    counts.vertex_count = header.vertex_count;
    counts.face_count = header.face_count;
    return counts;
}

bool read_asc(const uint8_t* image, std::size_t size, Face* faces, Float3* positions) {
    std::string_view text = as_text(image, size);
    AscHeader header;
    if (!read_header(text, header) || !counts_fit_text(text, header)) return false;
    TextScan scan{text, header.end};
    return read_lists(scan, header, faces, positions);
}

}  // namespace veltrana
