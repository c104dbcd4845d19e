/*
 * Checks how a chain of control points becomes a square pipe, from init_pipe_points through
 * sample_curve to generate_pipe. Tables of settings fix where the chain lies and how many
 * segments, samples and rings come out. Two small hand-made chains then pin the curve arithmetic.
 * The pipe tests build their own paths, run them through pipe_of and measure rings with
 * expect_square_ring, so they don't depend on the curve code.
 */
#include "procedural/long_pipe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "geometry/vector_math.h"

namespace veltrana {
namespace {

double angle_of(const Float3& p) {
    double a = std::atan2(p.y, p.x) * 180.0 / std::numbers::pi;
    // atan2 answers in -180 to 180 degrees, so -10.6 becomes 349.4. The small margin keeps a point
    // that rounding put just below the x axis near 0 instead of near 360.
    return a < -1e-3 ? a + 360.0 : a;
}

struct CircleCase {
    uint32_t segments;
    // The number of chain steps that cover 180 degrees. With 2 segments, 3 * 2 = 6 steps of 60
    // degrees close the circle; with 11, 33 steps of 180 / 17 degrees don't.
    uint32_t half_turn_steps;  // h
};

class InitPipePoints : public ::testing::TestWithParam<CircleCase> {};

TEST_P(InitPipePoints, PutsTheChainOnTheUnitCircleAndKeepsP0) {
    const CircleCase& c = GetParam();
    std::array<Float3, pipe_point_room> points{};
    // Set before the call, so that a write to P0 would show.
    points[0] = {0.25f, -0.5f, 2.0f};
    init_pipe_points(points.data(), c.segments);
    EXPECT_EQ(points[0].x, 0.25f);
    EXPECT_EQ(points[0].y, -0.5f);
    EXPECT_EQ(points[0].z, 2.0f);
    // The bound is inclusive: n segments need 3n + 1 chain points after P0, which is indexes 1 to
    // 34 for n = 11.
    for (uint32_t j = 0; j <= 3 * c.segments; ++j) {
        const Float3& p = points[j + 1];
        double angle = j * std::numbers::pi / c.half_turn_steps;
        EXPECT_NEAR(p.x, std::cos(angle), 1e-7) << j;
        EXPECT_NEAR(p.y, std::sin(angle), 1e-7) << j;
        EXPECT_EQ(p.z, 0.0f);
    }
}

INSTANTIATE_TEST_SUITE_P(SegmentCounts, InitPipePoints,
                         ::testing::Values(CircleCase{2, 3}, CircleCase{4, 6}, CircleCase{8, 12}, CircleCase{11, 17}),
                         [](const auto& info) { return std::to_string(info.param.segments) + "_segments"; });

TEST(InitPipePoints, ElevenSegmentsDoNotCloseTheCircle) {
    std::array<Float3, pipe_point_room> points{};
    init_pipe_points(points.data(), 11);
    EXPECT_NEAR(angle_of(points[34]), 33.0 * 180.0 / 17.0, 1e-4);  // 349.4 degrees, short of the start
    // The missing 10.6 degrees leave a chord of 2 sin(5.3 degrees), about 0.184.
    EXPECT_GT(std::hypot(points[34].x - points[1].x, points[34].y - points[1].y), 0.18);
}

struct SamplingCase {
    const char* name;
    CurveKind kind;
    uint32_t segments, quality;
    // Expected results. The samples are curve_segments * quality: 8 * 12 = 96 for bezier_n8_q12,
    // 22 * 4 = 88 for bspline_n8_q4. The Bezier rings leave out one segment's worth, 7 * 12 = 84,
    // while the B-spline rings equal the samples.
    uint32_t curve_segments, samples, rings;
};

class Sampling : public ::testing::TestWithParam<SamplingCase> {};

TEST_P(Sampling, CountsOfSegmentsSamplesAndRings) {
    const SamplingCase& c = GetParam();
    std::array<Float3, pipe_point_room> points{};
    init_pipe_points(points.data(), c.segments);
    std::vector<Float3> samples(path_sample_room);
    EXPECT_EQ(curve_segment_count(c.segments, c.kind), c.curve_segments);
    EXPECT_EQ(sample_curve(points.data(), c.curve_segments, c.quality, c.kind, samples.data()), c.samples);
    EXPECT_EQ(pipe_ring_count(c.segments, c.quality, c.kind), c.rings);
}

INSTANTIATE_TEST_SUITE_P(Settings, Sampling,
                         ::testing::Values(SamplingCase{"bezier_n8_q12", CurveKind::bezier, 8, 12, 8, 96, 84},
                                           SamplingCase{"bspline_n8_q4", CurveKind::b_spline, 8, 4, 22, 88, 88},
                                           SamplingCase{"bezier_n2_q4", CurveKind::bezier, 2, 4, 2, 8, 4},
                                           SamplingCase{"bspline_n11_q16", CurveKind::b_spline, 11, 16, 31, 496, 496}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SampleCurve, BezierSegmentsSkipTheirStartAndEndOnTheirLastPoint) {
    const Float3 control[7] = {{0, 0, 0}, {1, 2, 0}, {3, 2, 1}, {4, 0, 2}, {5, -2, 3}, {7, -2, 4}, {8, 0, 5}};
    Float3 samples[8];
    ASSERT_EQ(sample_curve(control, 2, 4, CurveKind::bezier, samples), 8u);
    for (int s = 0; s < 2; ++s) {
        // The fourth sample of a segment is at t = 1, on the control point that the next segment
        // starts from. That start isn't sampled again, so two segments give 8 samples and not 9.
        const Float3& end = samples[4 * s + 3];
        EXPECT_NEAR(end.x, control[3 * s + 3].x, 1e-5f);
        EXPECT_NEAR(end.y, control[3 * s + 3].y, 1e-5f);
        EXPECT_NEAR(end.z, control[3 * s + 3].z, 1e-5f);
    }
    // t = 1/4 of the first segment: (27 P0 + 27 P1 + 9 P2 + P3) / 64.
    EXPECT_NEAR(samples[0].x, (27 * 1 + 9 * 3 + 4) / 64.0f, 1e-6f);
    EXPECT_NEAR(samples[0].y, (27 * 2 + 9 * 2) / 64.0f, 1e-6f);
}

TEST(SampleCurve, BSplineWeightsAddToOneSoAStraightChainStaysOnItsLine) {
    // B-spline segments advance by one control point and use four, so 3 segments need 6 points.
    Float3 control[6];
    for (int i = 0; i < 6; ++i) control[i] = {2.0f * i, 1.0f, -3.0f};
    Float3 samples[12];
    ASSERT_EQ(sample_curve(control, 3, 4, CurveKind::b_spline, samples), 12u);
    for (int i = 0; i < 12; ++i) {
        EXPECT_NEAR(samples[i].y, 1.0f, 1e-6f) << i;
        EXPECT_NEAR(samples[i].z, -3.0f, 1e-6f) << i;
        // uniform knots: segment s at t lies at 2 (s + 1 + t)
        EXPECT_NEAR(samples[i].x, 2.0f * (i / 4 + 1) + 2.0f * ((i % 4) + 1) / 4.0f, 1e-5f) << i;
    }
}

float distance(const Float3& a, const Float3& b) {
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

struct PipeRun {
    std::vector<Float3> positions;
    std::vector<Face> faces;
    PipeCounts counts;
};

PipeRun pipe_of(const std::vector<Float3>& samples, uint32_t rings) {
    PipeRun run;
    run.positions.resize(pipe_sides * rings);
    // Eight faces join two rings, two triangles on each of four sides. The counts expected below
    // are 8 * (rings - 2), so this room is enough.
    run.faces.resize(8 * rings);
    run.counts = generate_pipe(samples.data(), static_cast<uint32_t>(samples.size()), rings, pipe_radius,
                               run.positions.data(), run.faces.data());
    return run;
}

// The square ring around sample i: four corners at the radius, square to the direction of travel.
void expect_square_ring(const PipeRun& run, const std::vector<Float3>& samples, uint32_t i) {
    Float3 centre = i < samples.size() ? samples[i] : samples.back();
    for (uint32_t k = 0; k < pipe_sides; ++k) {
        const Float3& corner = run.positions[pipe_sides * i + k];
        // A fatal failure leaves only this function; the caller's loop goes on with the next ring.
        ASSERT_TRUE(std::isfinite(corner.x) && std::isfinite(corner.y) && std::isfinite(corner.z)) << i;
        if (i < samples.size()) {
            EXPECT_NEAR(distance(corner, centre), pipe_radius, 0.01f) << i << " " << k;
        }
    }
    const Float3* c = &run.positions[pipe_sides * i];
    // Equal distance from the centre would also fit a flat rectangle. The diagonal of 2r together
    // with a side of sqrt(2) r makes it a square.
    EXPECT_NEAR(distance(c[0], c[2]), 2 * pipe_radius, 0.02f);
    EXPECT_NEAR(distance(c[0], c[1]), std::sqrt(2.0f) * pipe_radius, 0.02f);
}

std::vector<Float3> circle_path(uint32_t count) {
    std::vector<Float3> samples;
    for (uint32_t i = 0; i < count; ++i) {
        // Steps of 0.05 radians on a radius of 200 are about 10 units long, and the path bends
        // everywhere while z climbs slowly.
        float a = 0.05f * i;
        samples.push_back({300.0f + 200.0f * std::cos(a), 300.0f + 200.0f * std::sin(a), 0.3f * i});
    }
    return samples;
}

TEST(GeneratePipe, EightyFourRingsMakeTheCountsOfTheDefaultPipe) {
    std::vector<Float3> samples = circle_path(96);
    PipeRun run = pipe_of(samples, 84);
    EXPECT_EQ(run.counts.vertices, 336u);
    EXPECT_EQ(run.counts.faces, 656u);
    for (uint32_t i = 0; i < 84; ++i) expect_square_ring(run, samples, i);
    for (uint32_t f = 0; f < run.counts.faces; ++f) {
        const Face& face = run.faces[f];
        uint32_t ring = f / 8;
        for (uint32_t v : {face.a, face.b, face.c}) {
            // The eight faces of group f / 8 may use corners of that ring and the next one,
            // nothing further along.
            EXPECT_GE(v / pipe_sides, ring);
            EXPECT_LE(v / pipe_sides, ring + 1);
        }
        EXPECT_TRUE(face.a != face.b && face.b != face.c && face.a != face.c);
    }
    EXPECT_EQ(run.faces[0].a, 0u);
    EXPECT_EQ(run.faces[0].b, 1u);
    EXPECT_EQ(run.faces[0].c, 4u);
    EXPECT_EQ(run.faces[7].a, 0u);  // the ring's closing pair
    EXPECT_EQ(run.faces[7].b, 4u);
    EXPECT_EQ(run.faces[7].c, 3u);
}

TEST(GeneratePipe, RingsAsManyAsSamplesContinueAlongTheLastStep) {
    std::vector<Float3> samples = circle_path(88);
    // The last ring has no sample after it to take a direction from.
    PipeRun run = pipe_of(samples, 88);
    EXPECT_EQ(run.counts.vertices, 352u);
    EXPECT_EQ(run.counts.faces, 688u);
    for (uint32_t i = 0; i < 88; ++i) expect_square_ring(run, samples, i);
}

TEST(GeneratePipe, StraightAndStandingStretchesGetAFrameInsteadOfNonNumbers) {
    std::vector<Float3> samples;
    for (int i = 0; i < 10; ++i) samples.push_back({10.0f * i, 5.0f, 0.0f});  // straight: no binormal
    samples.push_back(samples.back());                                          // standing still: no direction
    // After the repeated point the path leaves at a right angle, along y instead of x, so the
    // frame has to recover from the standstill and turn.
    for (int i = 1; i < 6; ++i) samples.push_back({90.0f, 5.0f + 10.0f * i, 0.0f});
    PipeRun run = pipe_of(samples, static_cast<uint32_t>(samples.size()));
    for (uint32_t i = 0; i < samples.size(); ++i) expect_square_ring(run, samples, i);
}

}  // namespace
}  // namespace veltrana
