#pragma once
// Appending text and little-endian numbers to a file image being assembled in memory.
#include <charconv>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace veltrana {

using Bytes = std::vector<uint8_t>;

inline void put_text(Bytes& out, std::string_view text) { out.insert(out.end(), text.begin(), text.end()); }

inline void put_unsigned(Bytes& out, uint64_t value) {
    char digits[24];
    std::to_chars_result written = std::to_chars(digits, digits + sizeof digits, value);
    out.insert(out.end(), digits, written.ptr);
}

// The shortest decimal text that reads back as the same float.
inline void put_shortest(Bytes& out, float value) {
    char digits[32];
    std::to_chars_result written = std::to_chars(digits, digits + sizeof digits, value);
    out.insert(out.end(), digits, written.ptr);
}

inline void put16(Bytes& out, uint16_t value) {
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

inline void put32(Bytes& out, uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

inline void put_float(Bytes& out, float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    put32(out, bits);
}

// Records already in little-endian memory order (x86-64), appended as they are.
inline void put_records(Bytes& out, const void* records, std::size_t bytes) {
    const uint8_t* first = static_cast<const uint8_t*>(records);
    out.insert(out.end(), first, first + bytes);
}

}  // namespace veltrana
