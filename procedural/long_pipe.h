#pragma once
// The long pipe: a tube of square cross-section swept along a chain of cubic Bezier
// segments or a uniform cubic B-spline through user-placed control points.
#include <array>
#include <cstdint>
#include <vector>

#include "scene/mesh.h"

namespace veltrana {

enum class CurveKind : uint8_t { bezier, b_spline };  // "Lp Bez/Bsp" choices in order

inline constexpr uint32_t pipe_sides = 4;
inline constexpr float pipe_radius = 15.15f;           // view pixels, the units of the samples
inline constexpr uint32_t largest_pipe_segments = 11;
inline constexpr uint32_t pipe_point_room = 3 * largest_pipe_segments + 2;  // P0 .. P3n and the P3n+1 the circle writes
inline constexpr std::size_t path_sample_room = 393216 / sizeof(Float3);

// P1 .. P3n+1 on the unit circle in the x-y plane, h = (3n + 1) / 2 steps per half turn; P0 keeps its value.
void init_pipe_points(Float3* points, uint32_t segments);

uint32_t curve_segment_count(uint32_t segments, CurveKind kind);  // n for Bezier, 3n - 2 for the B-spline
uint32_t pipe_ring_count(uint32_t segments, uint32_t quality, CurveKind kind);

// segment_count x quality samples at t = dt, 2 dt, ..., quality dt of every segment, four at a
// time; quality is a multiple of 4. Returns the number written.
uint32_t sample_curve(const Float3* control, uint32_t segment_count, uint32_t quality, CurveKind kind,
                      Float3* samples);

struct PipeCounts {
    uint32_t faces, vertices;
};
// Rings of four vertices around the path, each turned about the next direction of travel,
// and eight faces between consecutive rings except after the last. Rings that look beyond
// the last sample continue the path along its last step.
PipeCounts generate_pipe(const Float3* samples, uint32_t sample_count, uint32_t rings, float radius,
                         Float3* positions, Face* faces);

struct LongPipe {
    std::array<Float3, pipe_point_room> points{};  // the curve uses P0 .. P3n
    uint32_t segments = 8;                          // n, from "Lp segs cn"
    uint32_t quality = 12;                          // samples per segment, from "Lp quality"
    std::array<Float3, pipe_point_room> view_points{};
    std::vector<Float3, ZeroPageAllocator<Float3>> samples =
        std::vector<Float3, ZeroPageAllocator<Float3>>(path_sample_room);  // the editor's last path
    uint32_t sample_count = 0;
};

inline uint32_t pipe_point_count(const LongPipe& pipe) { return 3 * pipe.segments + 1; }

}  // namespace veltrana
