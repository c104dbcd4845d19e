// Shadow rays through the four-wide hierarchy decide, ray for ray, as testing every face in
// order does: on segments that end on faces' corners, borders and planes, run along the axes,
// graze flat and needle-thin faces, and with the drawn face and a stale hint in play.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "pipeline/shadow_rays.h"

namespace veltrana {
namespace {

struct Soup {
    std::vector<Float3> points;
    std::vector<Face> faces;
    FaceSet set() const {
        return {points.data(), static_cast<uint32_t>(points.size()), faces.data(), static_cast<uint32_t>(faces.size())};
    }
};

using Random = std::mt19937;

float uniform(Random& random, float low, float high) { return std::uniform_real_distribution<float>(low, high)(random); }

// Faces scattered in a view-sized box, among them slivers, faces flat in an axis plane, faces
// repeated, faces with two equal corners and a face naming a point past the last.
Soup scattered_faces(Random& random, uint32_t count) {
    Soup soup;
    for (uint32_t f = 0; f < count; ++f) {
        const Float3 centre{uniform(random, 0, 800), uniform(random, 0, 600), uniform(random, -300, 300)};
        const float size = f % 5 == 0 ? 4.0f : 60.0f;
        const uint32_t v = static_cast<uint32_t>(soup.points.size());
        for (int k = 0; k < 3; ++k)
            soup.points.push_back({centre.x + uniform(random, -size, size), centre.y + uniform(random, -size, size),
                                   centre.z + uniform(random, -size, size)});
        if (f % 7 == 1) soup.points[v + 1].z = soup.points[v + 2].z = soup.points[v].z;         // flat in z
        if (f % 11 == 2) soup.points[v + 2] = soup.points[v + 1];                                // no area
        if (f % 13 == 3) soup.points[v + 2] = {soup.points[v].x + 1e-4f, soup.points[v].y, soup.points[v].z};  // sliver
        soup.faces.push_back({v, v + 1, v + 2});
        if (f % 17 == 4) soup.faces.push_back({v, v + 1, v + 2});
    }
    soup.faces.push_back({0, 1, static_cast<uint32_t>(soup.points.size()) + 5});
    return soup;
}

// A closed grid surface folded over itself, so that most rays towards it are blocked.
Soup folded_sheet(uint32_t cells) {
    Soup soup;
    for (uint32_t i = 0; i <= cells; ++i)
        for (uint32_t j = 0; j <= cells; ++j) {
            const float u = static_cast<float>(i) / static_cast<float>(cells), w = static_cast<float>(j) / cells;
            soup.points.push_back({100.0f + 600.0f * u, 100.0f + 400.0f * w, 200.0f * std::sin(9.0f * u * w)});
        }
    for (uint32_t i = 0; i < cells; ++i)
        for (uint32_t j = 0; j < cells; ++j) {
            const uint32_t a = i * (cells + 1) + j, b = a + 1, c = a + cells + 1, d = c + 1;
            soup.faces.push_back({a, c, b});
            soup.faces.push_back({b, c, d});
        }
    return soup;
}

Float3 point_on(const Soup& soup, const Face& face, float u, float v) {
    const Float3 &a = soup.points[face.a], &b = soup.points[face.b], &c = soup.points[face.c];
    return {a.x + u * (b.x - a.x) + v * (c.x - a.x), a.y + u * (b.y - a.y) + v * (c.y - a.y),
            a.z + u * (b.z - a.z) + v * (c.z - a.z)};
}

// Barycentric positions on the border, at the corners, just inside and just outside.
float barycentric(Random& random) {
    const float table[] = {0.0f, 1.0f, 0.5f, -0.0001f, 1.0001f, -0.00005f, 1e-7f};
    const uint32_t pick = random() % 10;
    return pick < 7 ? table[pick] : uniform(random, 0.0f, 1.0f);
}

Segment segment_between(Float3 from, Float3 to, float shortening) {
    const Float3 v{to.x - from.x, to.y - from.y, to.z - from.z};
    const float distance = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z), inverse = 1.0f / distance;
    return {from, {v.x * inverse, v.y * inverse, v.z * inverse}, distance - shortening};
}

// A segment from a light far off, from close by, or along an axis, towards a point of a face,
// ending before it, on it or past it.
Segment random_segment(Random& random, const Soup& soup, const Face& target) {
    const Float3 end = point_on(soup, target, barycentric(random), barycentric(random));
    const float shortenings[] = {1.0f, 0.0f, -1.0f, 1e-5f};
    const float shortening = shortenings[random() % 4];
    switch (random() % 4) {
        case 0: return segment_between({50, 50, -215}, end, shortening);
        case 1: return segment_between({1500, 1500, -215}, end, shortening);
        case 2: return segment_between({end.x + uniform(random, -90, 90), end.y + uniform(random, -90, 90), end.z - 80},
                                       end, shortening);
        default: {
            const int axis = static_cast<int>(random() % 3);
            const Float3 from{end.x - (axis == 0 ? 500.0f : 0.0f), end.y - (axis == 1 ? 500.0f : 0.0f),
                              end.z - (axis == 2 ? 500.0f : 0.0f)};
            return segment_between(from, end, shortening);
        }
    }
}

struct SoupCase {
    const char* name;
    int kind;  // 0 scattered, 1 folded sheet, 2 a single face, 3 no faces
};
void PrintTo(const SoupCase& c, std::ostream* out) { *out << c.name; }

Soup soup_for(const SoupCase& c, Random& random) {
    switch (c.kind) {
        case 0: return scattered_faces(random, 600);
        case 1: return folded_sheet(40);
        case 2: return {{{100, 100, 0}, {300, 120, 10}, {150, 400, -20}}, {{0, 1, 2}}};
        default: return {{{100, 100, 0}}, {}};
    }
}

class WideShadowRays : public ::testing::TestWithParam<SoupCase> {};

TEST_P(WideShadowRays, BlockedExactlyWhenSomeFaceInOrderBlocks) {
    Random random(11);
    const Soup soup = soup_for(GetParam(), random);
    const FaceSet set = soup.set();
    WideFaceBvh bvh;
    ASSERT_TRUE(build_wide_face_bvh(set, bvh));
    std::vector<uint32_t> targets;  // the faces whose corners exist
    for (uint32_t f = 0; f < set.face_count; ++f)
        if (std::max({soup.faces[f].a, soup.faces[f].b, soup.faces[f].c}) < soup.points.size()) targets.push_back(f);
    uint32_t blocked = 0, rays = 0;
    for (uint32_t ray = 0; ray < 20000; ++ray) {
        const uint32_t target = targets.empty() ? no_face : targets[ray % targets.size()];
        const Segment s = random_segment(random, soup, target == no_face ? Face{0, 0, 0} : soup.faces[target]);
        const uint32_t own = ray % 3 == 0 ? no_face : target;
        const uint32_t hint = ray % 5 == 0 ? static_cast<uint32_t>(random() % (set.face_count + 2)) : no_face;
        const uint32_t expected = first_blocking_face(set, s, own), found = blocking_face(bvh, set, s, own, hint);
        ASSERT_EQ(found != no_face, expected != no_face) << "ray " << ray;
        if (found != no_face) {
            const Face& face = soup.faces[found];
            EXPECT_NE(found, own);
            EXPECT_TRUE(segment_hits_triangle(s, soup.points[face.a], soup.points[face.b], soup.points[face.c]).hit);
        }
        blocked += expected != no_face;
        ++rays;
    }
    if (GetParam().kind < 2) {
        EXPECT_GT(blocked, rays / 10) << "enough blocked rays to mean something";
        EXPECT_LT(blocked, rays - rays / 10) << "enough free rays to mean something";
    }
}

INSTANTIATE_TEST_SUITE_P(Soups, WideShadowRays,
                         ::testing::Values(SoupCase{"scattered", 0}, SoupCase{"folded_sheet", 1},
                                           SoupCase{"single_face", 2}, SoupCase{"no_faces", 3}),
                         [](const auto& info) { return std::string(info.param.name); });

// Every face the hierarchy keeps sits in exactly one packet lane; the face past the last point
// sits in none.
TEST(WideFaceBvh, EveryUsableFaceIsInOnePacketLane) {
    Random random(5);
    const Soup soup = scattered_faces(random, 300);
    WideFaceBvh bvh;
    ASSERT_TRUE(build_wide_face_bvh(soup.set(), bvh));
    std::vector<uint32_t> seen(soup.faces.size(), 0);
    for (uint32_t p = 0; p < bvh.packet_count; ++p)
        for (uint32_t face : bvh.packets[p].face)
            if (face != no_face) ++seen[face];
    for (std::size_t f = 0; f + 1 < seen.size(); ++f) EXPECT_EQ(seen[f], 1u) << "face " << f;
    EXPECT_EQ(seen.back(), 0u);
}

}  // namespace
}  // namespace veltrana
