// The visibility surveys against a plain transcription: every view on one thread in table
// order, whole 1000 x 1000 buffers cleared, drawn and read in full, scalar fills.
#include "meshops/visibility_survey.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <utility>

#include "meshops/inside_surfaces.h"
#include "geometry/vector_math.h"
#include "scene/object_model.h"

namespace veltrana {
namespace {

namespace plain {

// Side of the square window in cells. The buffers hold size * size entries in row order, so the
// cell at row 2, column 5 is entry 2005.
constexpr int size = 1000;

// A point in window cells: column and row are rounded, the depth is not. Smaller z is nearer, as
// both fills keep the lower value.
struct Corner {
    int32_t x, y;
    float z;
};

// Orders the corners by row with swaps of neighbours. Rows 5, 9, 2 become 5, 2, 9 and then 2, 5,
// 9. Corners on equal rows are not swapped, so the order given decides which one an edge starts
// from.
void sort_rows(Corner (&v)[3]) {
    for (;;) {
        if (v[0].y > v[1].y) std::swap(v[0], v[1]);
        if (v[1].y <= v[2].y) return;
        std::swap(v[1], v[2]);
    }
}

// One edge as it stands on the current row. x is fixed point with the caller's number of fraction
// bits, z is a float, and the steps are added once per row.
struct EdgeWalk {
    int32_t x, x_step;
    float z, z_step;
};

// Multiplying by 1 << bits, not shifting, keeps a negative x well defined. From (10, 0) to (13, 2)
// with 8 bits, x starts at 2560 and steps by 3 * 256 / 2 = 384, or 1.5 cells a row.
EdgeWalk edge(const Corner& from, const Corner& to, int bits) {
    EdgeWalk e{from.x * (1 << bits), 0, from.z, 0.0f};
    int32_t dy = to.y - from.y;
    // An edge within one row keeps zero steps, which avoids a division by zero; walk() gives it no
    // rows. The integer division truncates toward zero, so -256 / 3 is -85, and that rounding is
    // part of the expected cells.
    if (dy != 0) e.x_step = (to.x - from.x) * (1 << bits) / dy, e.z_step = (to.z - from.z) / static_cast<float>(dy);
    return e;
}

// The edge walk of both fills; `span(y, x_a, z_a, x_b, z_b)` for every row y0 .. y2 - 1.
template <typename Span>
void walk(Corner (&v)[3], int bits, Span span) {
    // Only triangles wholly left of or wholly above the window leave here. Those past the right or
    // bottom side are still walked, and the fills drop their rows or spans.
    if (v[0].x < 0 && v[1].x < 0 && v[2].x < 0) return;
    if (v[0].y < 0 && v[1].y < 0 && v[2].y < 0) return;
    sort_rows(v);
    // The long edge l runs from top to bottom corner through both loops, while s follows the two
    // short edges in turn. A flat top gives the first loop no rows, a flat bottom the second.
    EdgeWalk l = edge(v[0], v[2], bits), s = edge(v[0], v[1], bits);
    for (int32_t y = v[0].y; y < v[1].y; ++y) {
        span(y, l.x >> bits, l.z, s.x >> bits, s.z);
        l.x += l.x_step, l.z += l.z_step, s.x += s.x_step, s.z += s.z_step;
    }
    // The lower short edge starts afresh from the middle corner, so rounding gathered along the
    // upper one is not carried on.
    s = edge(v[1], v[2], bits);
    for (int32_t y = v[1].y; y < v[2].y; ++y) {
        span(y, l.x >> bits, l.z, s.x >> bits, s.z);
        l.x += l.x_step, l.z += l.z_step, s.x += s.x_step, s.z += s.z_step;
    }
}

// Flat fill with float depth: lanes z + k * step, each group of four adding 4 * step.
void face_id_fill(Corner (&v)[3], uint32_t value, std::vector<uint32_t>& ids, std::vector<float>& depth) {
    walk(v, 8, [&](int32_t y, int32_t xl, float zl, int32_t xr, float zr) {
        // Rows outside the window are skipped here and not in walk(), so the edges still take
        // their steps on the way in.
        if (y < 0 || y > size - 1) return;
        if (xl > xr) std::swap(xl, xr), std::swap(zl, zr);
        // The right end is exclusive. Equal ends cover no cell and would divide by zero below. A
        // span starting exactly at size passes this test but is cut to no cells by the clamp.
        if (xl == xr || xl > size || xr <= 0) return;
        float step = (zr - zl) / static_cast<float>(xr - xl);
        // Moves the depth to column 0 before xl is reset: with xl = -3 and a step of 0.5, zl grows
        // by 1.5.
        if (xl < 0) zl += step * static_cast<float>(-xl), xl = 0;
        xr = std::min(xr, size);
        // Stepping four lanes by 4 * step rounds differently from adding step cell by cell, and a
        // last-bit difference can change which face wins a cell.
        float lanes[4] = {zl + 0.0f * step, zl + 1.0f * step, zl + 2.0f * step, zl + 3.0f * step};
        for (int32_t i = 0; i < xr - xl; ++i) {
            float z = lanes[i % 4];
            std::size_t at = static_cast<std::size_t>(y) * size + xl + i;
            // The strict comparison leaves a cell with the earlier face when depths are equal, so
            // the order in which faces are drawn matters.
            if (z < depth[at]) depth[at] = z, ids[at] = value;
            if (i % 4 == 3)
                for (float& lane : lanes) lane += 4.0f * step;
        }
    });
}

// Depth-only fill: rows 1 .. H - 1; a span from left of column 1 stops before column W - 1.
void depth_fill(Corner (&v)[3], std::vector<float>& depth) {
    // Ten fraction bits here against eight in face_id_fill, so the two fills can cover different
    // cells for the same triangle.
    walk(v, 10, [&](int32_t y, int32_t xl, float zl, int32_t xr, float zr) {
        if (y < 1 || y > size - 1) return;
        if (xl > xr) std::swap(xl, xr), std::swap(zl, zr);
        if (xl == xr || xl >= size || xr <= 0) return;
        float step = (zr - zl) / static_cast<float>(xr - xl);
        int32_t limit = size;
        // This also takes spans starting at column 0, where the depth moves by nothing but the
        // limit still drops to 999. Such a span leaves column 999 unwritten, while one starting at
        // column 1 can fill it.
        if (xl < 1) zl += static_cast<float>(-xl) * step, xl = 0, limit = size - 1;
        xr = std::min(xr, limit);
        // The depth gathers one step per cell, unlike the lanes of face_id_fill.
        for (int32_t x = xl; x < xr; ++x, zl += step) {
            float& d = depth[static_cast<std::size_t>(y) * size + x];
            if (zl < d) d = zl;
        }
    });
}

// Turns the points by the view's matrix and moves the origin to the middle of the window. The
// result keeps the order of the points, so face indices apply to it directly.
std::vector<Corner> corners(const std::vector<Float3>& points, SurveyView view) {
    Matrix3 m = survey_matrix(view);
    std::vector<Corner> out;
    for (const Float3& p : points) {
        Float3 t = transform_point3(m, p);
        float x = t.x + 500.0f, y = t.y + 500.0f, z = t.z + 500.0f;
        // With the default rounding mode, nearbyint takes halves to the even neighbour: 500.5
        // gives 500 and 501.5 gives 502.
        out.push_back({static_cast<int32_t>(std::nearbyint(x)), static_cast<int32_t>(std::nearbyint(y)), z});
    }
    return out;
}

std::vector<uint8_t> seen_faces(const std::vector<Float3>& points, const std::vector<Face>& faces,
                                const std::vector<SurveyView>& views) {
    // One flag per face, gathered over the views: a face that owns a cell at the end of one view
    // stays seen.
    std::vector<uint8_t> seen(faces.size(), 0);
    std::vector<uint32_t> ids(size * size);
    std::vector<float> depth(size * size);
    for (SurveyView view : views) {
        std::vector<Corner> c = corners(points, view);
        std::fill(depth.begin(), depth.end(), 6000.1f);
        // The cleared id is above any face index, so the range check after drawing skips cells
        // that no face reached.
        std::fill(ids.begin(), ids.end(), 0xFFFFFFFFu);
        for (uint32_t f = 0; f < faces.size(); ++f) {
            // A fresh copy for each face, because walk() sorts the corners in place and
            // neighbouring faces share them.
            Corner v[3] = {c[faces[f].a], c[faces[f].b], c[faces[f].c]};
            face_id_fill(v, f, ids, depth);
        }
        for (uint32_t id : ids)
            if (id < faces.size()) seen[id] = 1;
    }
    return seen;
}

// A vertex outside the window is not confirmed, and cells outside it are not read.
std::vector<uint8_t> seen_vertices(const std::vector<Float3>& points, const std::vector<Face>& faces,
                                   const std::vector<SurveyView>& views) {
    // One bit per vertex, rounded up to whole bytes: 9 points need 2 bytes.
    std::vector<uint8_t> seen((points.size() + 7) / 8, 0);
    std::vector<float> depth(size * size);
    for (SurveyView view : views) {
        std::vector<Corner> c = corners(points, view);
        std::fill(depth.begin(), depth.end(), 6000.1f);
        // The depths of all faces must be in place before a vertex is tested, since a later face
        // may still cover it.
        for (const Face& face : faces) {
            Corner v[3] = {c[face.a], c[face.b], c[face.c]};
            depth_fill(v, depth);
        }
        for (std::size_t i = 0; i < points.size(); ++i) {
            bool matched = false;
            // The fill leaves out a triangle's last row and right end, so a vertex's own cell may
            // lack its surface. A match in one of the eight cells around it counts too.
            for (int32_t y = c[i].y - 1; y <= c[i].y + 1; ++y)
                for (int32_t x = c[i].x - 1; x <= c[i].x + 1; ++x) {
                    bool inside = c[i].x >= 0 && c[i].x < size && c[i].y >= 0 && c[i].y < size && x >= 0 &&
                                  x < size && y >= 0 && y < size;
                    if (!inside) continue;
                    float d = depth[static_cast<std::size_t>(y) * size + x];
                    // The depth must agree within 0.0001, with the lower bound exclusive and the
                    // upper inclusive. Floats near 500 lie about 0.00003 apart, so this allows
                    // only a few steps of rounding.
                    matched = matched || (d - 0.0001f < c[i].z && c[i].z <= d + 0.0001f);
                }
            // Vertex 10 sets bit 2 of byte 1. The OR keeps what earlier views found.
            if (matched) seen[i / 8] = static_cast<uint8_t>(seen[i / 8] | (1u << (i % 8)));
        }
    }
    return seen;
}

}  // namespace plain

struct Shape {
    std::vector<Float3> points;
    std::vector<Face> faces;
};

// Appends 8 vertices and 12 faces, with indices offset by the points already there, so one shape
// can hold several boxes.
void add_box(Shape& shape, Float3 low, Float3 high) {
    auto first = static_cast<uint32_t>(shape.points.size());
    // The bits of i choose the side on x, y and z: corner 5 is high x, low y, high z.
    for (int i = 0; i < 8; ++i)
        shape.points.push_back({i & 1 ? high.x : low.x, i & 2 ? high.y : low.y, i & 4 ? high.z : low.z});
    // Corners run round each side so that the right-hand normal points into the box. Keep the
    // order alike on all six if one is changed.
    const uint32_t quads[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
    for (const auto& q : quads) {
        shape.faces.push_back({first + q[0], first + q[1], first + q[2]});
        shape.faces.push_back({first + q[0], first + q[2], first + q[3]});
    }
}

// A closed convex ball: the octahedron split `levels` times, pushed onto the sphere.
Shape ball(int levels) {
    Shape s{{{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}},
            {{0, 2, 4}, {2, 1, 4}, {1, 3, 4}, {3, 0, 4}, {2, 0, 5}, {1, 2, 5}, {3, 1, 5}, {0, 3, 5}}};
    // Each level turns a face into four, so the 8 faces become 32, 128 and 512.
    for (int level = 0; level < levels; ++level) {
        std::vector<Face> finer;
        auto middle = [&](uint32_t a, uint32_t b) {
            Float3 p = s.points[a], q = s.points[b];
            Float3 m{(p.x + q.x) / 2, (p.y + q.y) / 2, (p.z + q.z) / 2};
            // Reuses a midpoint already made by the neighbouring face, which keeps the ball
            // closed. Exact comparison works because the sum is the same whichever end comes
            // first.
            for (uint32_t i = 0; i < s.points.size(); ++i)
                if (s.points[i].x == m.x && s.points[i].y == m.y && s.points[i].z == m.z) return i;
            s.points.push_back(m);
            return static_cast<uint32_t>(s.points.size() - 1);
        };
        for (const Face& f : s.faces) {
            uint32_t ab = middle(f.a, f.b), bc = middle(f.b, f.c), ca = middle(f.c, f.a);
            finer.insert(finer.end(), {{f.a, ab, ca}, {ab, f.b, bc}, {ca, bc, f.c}, {ab, bc, ca}});
        }
        s.faces = std::move(finer);
    }
    // Pushing out waits until all splits are done, so the midpoints above are those of the flat
    // octahedron faces. No point lies at the origin, so r is not zero.
    for (Float3& p : s.points) {
        float r = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
        p = {p.x / r, p.y / r, p.z / r};
    }
    return s;
}

// One to three boxes that may cross each other, then 12 loose triangles with 36 vertices of their
// own. The same seed repeats the shape with the same standard library.
Shape random_shape(uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> coordinate(-1.0f, 1.0f);
    Shape s;
    int boxes = 1 + static_cast<int>(random() % 3);
    for (int b = 0; b < boxes; ++b) {
        Float3 p{coordinate(random), coordinate(random), coordinate(random)};
        Float3 q{coordinate(random), coordinate(random), coordinate(random)};
        add_box(s, {std::min(p.x, q.x), std::min(p.y, q.y), std::min(p.z, q.z)},
                {std::max(p.x, q.x), std::max(p.y, q.y), std::max(p.z, q.z)});
    }
    auto base = static_cast<uint32_t>(s.points.size());
    for (int t = 0; t < 12; ++t) {
        for (int k = 0; k < 3; ++k) s.points.push_back({coordinate(random), coordinate(random), coordinate(random)});
        s.faces.push_back({base + 3 * t, base + 3 * t + 1, base + 3 * t + 2});
    }
    return s;
}

// Holds pointers into the shape, which must outlive the object and keep its vectors unchanged.
SurveyObject object_of(const Shape& s) {
    return {s.points.data(), static_cast<uint32_t>(s.points.size()), s.faces.data(),
            static_cast<uint32_t>(s.faces.size())};
}

// Every `stride`-th view of the table, so the transcription stays quick.
std::vector<SurveyView> sampled(const std::vector<SurveyView>& views, std::size_t stride) {
    std::vector<SurveyView> out;
    for (std::size_t i = 0; i < views.size(); i += stride) out.push_back(views[i]);
    return out;
}

// GoogleTest builds a new fixture for each test, so each starts its own pool of three threads.
class Survey : public ::testing::Test {
protected:
    WorkerPool pool;
    Feedback quiet{};
    void SetUp() override { start_worker_pool(pool, 3); }
    std::vector<uint8_t> faces_seen(const Shape& s, const std::vector<SurveyView>& views) {
        std::vector<uint8_t> seen;
        // EXPECT is needed because ASSERT cannot be used in a function that returns a value; a
        // failed survey still hands back what it left in seen.
        EXPECT_TRUE(survey_seen_faces(object_of(s), views, pool, {quiet, "faces"}, seen));
        return seen;
    }
    std::vector<uint8_t> vertices_seen(const Shape& s, const std::vector<SurveyView>& views) {
        std::vector<uint8_t> seen;
        EXPECT_TRUE(survey_seen_vertices(object_of(s), views, pool, {quiet, "vertices"}, seen));
        return seen;
    }
};

TEST(SurveyViews, TablesHoldTheirCountsWithTheBoundaryViewsRepeated) {
    std::vector<SurveyView> faces = inside_face_views(), vertices = inside_vertex_views(), crop = crop_front_views();
    EXPECT_EQ(faces.size(), 972u);
    EXPECT_EQ(vertices.size(), 5780u);
    EXPECT_EQ(crop.size(), 27u);
    EXPECT_EQ(faces[242].a, 64);  // the first worker's last a is the second worker's first
    EXPECT_EQ(faces[243].a, 64);
    EXPECT_EQ(faces[8].c, 256);
    EXPECT_EQ(vertices.back().a, 256);
    EXPECT_EQ(vertices.back().b, 256);
    EXPECT_EQ(crop.front().a, -17);
    EXPECT_EQ(crop.back().c, 15);
}

TEST_F(Survey, EqualsThePlainTranscription) {
    struct Case {
        std::string name;
        Shape shape;
    };
    std::vector<Case> cases;
    Shape nested;
    add_box(nested, {-1, -1, -1}, {1, 1, 1});
    add_box(nested, {-0.3f, -0.2f, -0.25f}, {0.35f, 0.3f, 0.2f});
    cases.push_back({"cube in cube", nested});
    cases.push_back({"ball", ball(2)});
    for (uint32_t seed = 1; seed <= 6; ++seed) cases.push_back({"random " + std::to_string(seed), random_shape(seed)});
    // A stride of 41 takes 24 of the 972 views, and 241 takes 24 of the 5,780.
    std::vector<SurveyView> face_views = sampled(inside_face_views(), 41);
    face_views.insert(face_views.end(), face_views.begin(), face_views.begin() + 4);  // repeats, as the tables have
    const std::vector<SurveyView> vertex_views = sampled(inside_vertex_views(), 241);
    std::vector<SurveyView> crop = crop_front_views();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(faces_seen(c.shape, face_views), plain::seen_faces(c.shape.points, c.shape.faces, face_views));
        EXPECT_EQ(faces_seen(c.shape, crop), plain::seen_faces(c.shape.points, c.shape.faces, crop));
        EXPECT_EQ(vertices_seen(c.shape, vertex_views),
                  plain::seen_vertices(c.shape.points, c.shape.faces, vertex_views));
    }
}

TEST_F(Survey, PointsFarOutsideTheWindowAreClippedAndNeverConfirmed) {
    Shape s;
    add_box(s, {-1, -1, -1}, {1, 1, 1});
    for (Float3& p : s.points) p = {p.x * 1.7f, p.y * 1.7f, p.z};  // corners up to 1,500 cells out
    // Views 0, 97 and so on up to 5723, 60 in all.
    const std::vector<SurveyView> views = sampled(inside_vertex_views(), 97);
    EXPECT_EQ(faces_seen(s, views), plain::seen_faces(s.points, s.faces, views));
    EXPECT_EQ(vertices_seen(s, views), plain::seen_vertices(s.points, s.faces, views));
}

}  // namespace
}  // namespace veltrana

namespace veltrana {
namespace {

Mesh mesh_of(const Shape& s) {
    Mesh mesh;
    mesh.vertex_count = static_cast<uint32_t>(s.points.size());
    mesh.face_count = static_cast<uint32_t>(s.faces.size());
    EXPECT_TRUE(allocate_mesh_arrays(mesh, AllocationScope::whole, {}));
    std::copy(s.points.begin(), s.points.end(), mesh.positions.data());
    std::copy(s.faces.begin(), s.faces.end(), mesh.faces.data());
    return mesh;
}

TEST_F(Survey, CubeInCubeLosesTheInnerFacesAndMarksTheInnerCorners) {
    Shape nested;
    add_box(nested, {-1, -1, -1}, {1, 1, 1});
    add_box(nested, {-0.3f, -0.2f, -0.25f}, {0.35f, 0.3f, 0.2f});
    Mesh mesh = mesh_of(nested);
    ASSERT_TRUE(mark_inside_vertices(mesh, pool, quiet));
    EXPECT_EQ(mesh.inner_vertex_count, 8u);
    // Vertices 0 to 7 belong to the outer box, added first, and it is their bits that must be set.
    // The inner corners 8 to 15 have clear bits, while the count gives the inner ones.
    for (uint32_t v = 0; v < 16; ++v) EXPECT_EQ(bit_is_set(mesh.inner_vertex_marks.data(), v), v < 8) << v;
    ASSERT_TRUE(remove_inside_faces(mesh, pool, quiet));
    // Of 24 faces the 12 of the outer box remain. ASSERT stops here on another count, as the loop
    // below reads 12 entries.
    ASSERT_EQ(mesh.face_count, 12u);
    for (uint32_t f = 0; f < 12; ++f) EXPECT_EQ(mesh.faces[f].a, nested.faces[f].a) << "the outer faces in order";
}

TEST_F(Survey, ClosedConvexObjectKeepsEveryFaceAndMarksNoVertex) {
    for (const Shape& shape : {ball(2), ball(3)}) {
        Mesh mesh = mesh_of(shape);
        ASSERT_TRUE(mark_inside_vertices(mesh, pool, quiet));
        EXPECT_EQ(mesh.inner_vertex_count, 0u);
        ASSERT_TRUE(remove_inside_faces(mesh, pool, quiet));
        EXPECT_EQ(mesh.face_count, shape.faces.size());
    }
}

}  // namespace
}  // namespace veltrana

#include "support/test_support.h"

namespace veltrana {
namespace {

// The directions of each survey and the distinct views it draws, as the progress strip ends
// and the README and the manual give them: directions that repeat a view are drawn once.
TEST_F(Survey, ProgressEndsWithTheDistinctViewsOfEachSurvey) {
    struct Case {
        const char* name;
        bool (*run)(Mesh&, WorkerPool&, const Feedback&);
        std::vector<SurveyView> directions;
        std::size_t direction_count;
        const char* last_progress;
    };
    for (const Case& c : {Case{"Rm ins fac", remove_inside_faces, inside_face_views(), 972,
                               "Remove inside faces .. 729 / 729"},
                          Case{"Crop front", crop_front, crop_front_views(), 27, "Remove inside faces .. 27 / 27"},
                          Case{"Mark in vr", mark_inside_vertices, inside_vertex_views(), 5780,
                               "Mark inside vertices .. 4913 / 4913"}}) {
        EXPECT_EQ(c.directions.size(), c.direction_count) << c.name;
        // The log and mesh are new for each case, since a run may remove faces and its last
        // message must be its own.
        testing::FeedbackLog log;
        Mesh mesh = mesh_of(ball(1));
        ASSERT_TRUE(c.run(mesh, pool, testing::logging_feedback(log))) << c.name;
        ASSERT_FALSE(log.progress.empty()) << c.name;
        EXPECT_EQ(log.progress.back(), c.last_progress) << c.name;
    }
}

// The strip names the survey, then counts the views done out of all, up to all of them.
TEST_F(Survey, ProgressCountsTheViewsDone) {
    testing::FeedbackLog log;
    Feedback feedback = testing::logging_feedback(log);
    Mesh mesh = mesh_of(ball(1));
    ASSERT_TRUE(mark_inside_vertices(mesh, pool, feedback));
    ASSERT_GE(log.progress.size(), 3u);
    EXPECT_EQ(log.progress.front(), "Mark inside vertices ..");
    // 5,780 views, of which the four runs' shared boundary planes (3 x 17 x 17) repeat others.
    EXPECT_EQ(log.progress.back(), "Mark inside vertices .. 4913 / 4913");
    long previous = 0;
    // Entry 0 is the bare title, one character shorter than the prefix cut off below, so substr
    // would throw on it.
    for (std::size_t i = 1; i < log.progress.size(); ++i) {
        const std::string& text = log.progress[i];
        // stol stops at the first character that is no digit, so "12 / 4913" reads as 12.
        long done = std::stol(text.substr(std::string("Mark inside vertices .. ").size()));
        // Counts must rise strictly from above 0, so a repeated or late message fails even if the
        // last one is right.
        EXPECT_GT(done, previous) << text;
        previous = done;
    }
    EXPECT_TRUE(log.failures.empty());
}

}  // namespace
}  // namespace veltrana
