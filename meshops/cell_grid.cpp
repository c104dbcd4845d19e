/*
 * Sorts points into cubic cells and finds a cell by its integer coordinates. Building turns each
 * finite point into a 63-bit cell key, sorts by key and cuts the sorted list into runs, one per
 * occupied cell. The runs become offsets into a shared member list, and each key enters an
 * open-addressing hash table. A lookup makes the same key and probes that table, so a grid must be
 * built successfully before it is searched.
 */
#include "meshops/cell_grid.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace veltrana {

namespace {

constexpr int32_t coordinate_limit = 1 << 20;  // 21 bits per axis in a key
// Three 21-bit fields fill only 63 bits, so no key of in-range coordinates can equal this all-ones
// mark.
constexpr uint64_t empty_cell_key = ~uint64_t{0};

struct KeyedPoint {
    uint64_t key;
    uint32_t point;
};

// The shift makes each field non-negative: -1048576 becomes 0 and 1048575 becomes 2097151, the
// largest 21-bit value. Coordinates must stay in that range, or one field would spill into the
// next.
uint64_t cell_key(int32_t x, int32_t y, int32_t z) {
    auto field = [](int32_t c) { return static_cast<uint64_t>(c + coordinate_limit); };
    return (field(x) << 42) | (field(y) << 21) | field(z);
}

// splitmix64 finaliser: spreads neighbouring keys over the table.
uint64_t mix(uint64_t key) {
    key = (key ^ (key >> 30)) * 0xBF58476D1CE4E5B9ull;
    key = (key ^ (key >> 27)) * 0x94D049BB133111EBull;
    return key ^ (key >> 31);
}

uint64_t point_key(const Float3& p, float cell_size) {
    return cell_key(cell_coordinate(p.x, cell_size), cell_coordinate(p.y, cell_size), cell_coordinate(p.z, cell_size));
}

// The key must not be in the table yet, and a free slot must exist or the probe would not end.
void insert_slot(CellGrid& grid, uint64_t key, uint32_t cell) {
    uint64_t slot = mix(key) & grid.slot_mask;
    while (grid.slot_keys[slot] != empty_cell_key) slot = (slot + 1) & grid.slot_mask;
    grid.slot_keys[slot] = key;
    grid.slot_cells[slot] = cell;
}

bool allocate_slots(CellGrid& grid, std::size_t cells) {
    // A power of two lets the mask replace a modulo, and at least half the slots stay empty, which
    // ends every probe. Nine cells need 18 slots, so they get 32.
    std::size_t slots = 16;
    while (slots < 2 * cells) slots *= 2;
    grid.slot_mask = slots - 1;
    if (!allocate_block(grid.slot_keys, slots) || !allocate_block(grid.slot_cells, slots)) return false;
    std::fill(grid.slot_keys.begin(), grid.slot_keys.end(), empty_cell_key);
    return true;
}

// Groups the sorted points into cells: offsets, members and the key table.
bool fill_cells(CellGrid& grid, const KeyedPoint* sorted, std::size_t count) {
    std::size_t cells = 0;
    for (std::size_t i = 0; i < count; ++i) cells += i == 0 || sorted[i].key != sorted[i - 1].key;
    grid.cell_count = static_cast<uint32_t>(cells);
    if (!allocate_block(grid.cell_start, cells + 1) || !allocate_block(grid.members, count) ||
        !allocate_slots(grid, cells)) {
        return false;
    }
    // The first increment must wrap to cell 0, which relies on no_cell being the largest uint32_t.
    uint32_t cell = no_cell;
    for (std::size_t i = 0; i < count; ++i) {
        if (i == 0 || sorted[i].key != sorted[i - 1].key) {
            ++cell;
            grid.cell_start[cell] = static_cast<uint32_t>(i);
            insert_slot(grid, sorted[i].key, cell);
        }
        grid.members[i] = sorted[i].point;
        grid.home_cell[sorted[i].point] = cell;
    }
    // The closing offset lets the last cell end like the others: keys 5, 5, 9 give starts 0, 2, 3.
    grid.cell_start[cells] = static_cast<uint32_t>(count);
    return true;
}

}  // namespace

int32_t cell_coordinate(float value, float cell_size) {
    // Floor keeps the cells on both sides of zero apart: -0.5 at size 1 falls in cell -1, where
    // truncation would give 0.
    float cell = std::floor(value / cell_size);
    // Written as a negated test so that NaN lands here too; the clamps come before the cast, which
    // is undefined for values outside int32_t.
    if (!(cell > static_cast<float>(-coordinate_limit))) return -coordinate_limit;
    if (cell >= static_cast<float>(coordinate_limit - 1)) return coordinate_limit - 1;
    return static_cast<int32_t>(cell);
}

bool build_cell_grid(const Float3* points, uint32_t count, float cell_size, CellGrid& grid) {
    grid.cell_size = cell_size;
    Block<KeyedPoint> keyed;
    if (!allocate_block(grid.home_cell, count) || !allocate_block(keyed, count)) return false;
    std::size_t finite = 0;
    for (uint32_t i = 0; i < count; ++i) {
        // A point that is not finite keeps no_cell and joins no member list.
        grid.home_cell[i] = no_cell;
        if (is_finite_point(points[i])) keyed[finite++] = {point_key(points[i], cell_size), i};
    }
    // Ties are broken by point index, so members of a cell are in ascending order and the result
    // is repeatable.
    std::sort(keyed.data(), keyed.data() + finite, [](const KeyedPoint& p, const KeyedPoint& q) {
        return p.key != q.key ? p.key < q.key : p.point < q.point;
    });
    return fill_cells(grid, keyed.data(), finite);
}

uint32_t find_cell(const CellGrid& grid, int32_t x, int32_t y, int32_t z) {
    uint64_t key = cell_key(x, y, z);
    for (uint64_t slot = mix(key) & grid.slot_mask;; slot = (slot + 1) & grid.slot_mask) {
        if (grid.slot_keys[slot] == key) return grid.slot_cells[slot];
        // An empty slot proves the key absent, since insertion would have used it.
        if (grid.slot_keys[slot] == empty_cell_key) return no_cell;
    }
}

}  // namespace veltrana
