#pragma once
// The one program-wide 16-bit pseudo-random generator.
#include <cstdint>

namespace veltrana {

struct RandomState {
    uint16_t s = 0xF2A6;
};

// A draw from [lo, hi): the width hi - lo is taken as an unsigned 16-bit value.
constexpr int16_t random_in_range(RandomState& state, int lo, int hi) {
    uint16_t sum = static_cast<uint16_t>(state.s + 0x9248u);
    state.s = static_cast<uint16_t>((sum >> 3) | (sum << 13));
    uint32_t width = static_cast<uint16_t>(hi - lo);
    return static_cast<int16_t>(lo + static_cast<int32_t>((width * state.s) >> 16));
}

}  // namespace veltrana
