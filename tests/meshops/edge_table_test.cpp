/*
 * Checks the table of distinct edges built from a mesh's faces: each pair has its smaller index
 * first, and the pairs are sorted by first and then second index. Listed examples check both the
 * builder and a slow reference made of insertion sorts, and the reference then supplies the
 * expected table for larger meshes. Other checks cover rebuilding over an old table, the size of
 * the edge block and the progress message.
 */
#include "meshops/edge_table.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace veltrana {
namespace {

using EdgePair = std::pair<uint32_t, uint32_t>;
using EdgeList = std::vector<EdgePair>;

// Fills in only the faces and leaves the edge block unallocated, so the builder has to provide it.
Mesh make_mesh(const std::vector<Face>& faces) {
    Mesh mesh;
    mesh.face_count = static_cast<uint32_t>(faces.size());
    EXPECT_TRUE(allocate_block(mesh.faces, faces.size(), wide_spare_bytes));
    for (std::size_t i = 0; i < faces.size(); ++i) mesh.faces[i] = faces[i];
    return mesh;
}

// Reads edge_count entries, because the block itself has room for more records than the table
// uses.
EdgeList table_of(const Mesh& mesh) {
    EdgeList table;
    for (uint32_t i = 0; i < mesh.edge_count; ++i) table.emplace_back(mesh.edges[i].first, mesh.edges[i].second);
    return table;
}

// Expand, orient, insertion sort by first index, insertion sort of each run by second, collapse.
EdgeList reference_edge_table(const std::vector<Face>& faces) {
    EdgeList records;
    for (const Face& f : faces) records.insert(records.end(), {{f.a, f.b}, {f.b, f.c}, {f.c, f.a}});
    for (EdgePair& e : records) {
        if (e.first >= e.second) std::swap(e.first, e.second);
    }
    for (std::size_t i = 1; i < records.size(); ++i) {
        // Only a strictly greater neighbour is swapped, so records with equal first index keep
        // their order.
        for (std::size_t j = i; j > 0 && records[j - 1].first > records[j].first; --j) {
            std::swap(records[j - 1], records[j]);
        }
    }
    for (std::size_t run = 0; run < records.size();) {
        std::size_t end = run + 1;
        while (end < records.size() && records[end].first == records[run].first) ++end;
        for (std::size_t i = run + 1; i < end; ++i) {
            for (std::size_t j = i; j > run && records[j - 1].second > records[j].second; --j) {
                std::swap(records[j - 1], records[j]);
            }
        }
        run = end;
    }
    EdgeList table;
    for (const EdgePair& e : records) {
        // Sorting has put equal pairs next to each other, so comparing with the last one kept is
        // enough. The shared_edge example has six records with (1, 2) twice, and five remain.
        if (table.empty() || table.back() != e) table.push_back(e);
    }
    return table;
}

struct EdgeCase {
    std::string name;
    std::vector<Face> faces;
    EdgeList edges;
};
// GoogleTest finds this by argument lookup and prints the name instead of the raw bytes of the
// case.
void PrintTo(const EdgeCase& c, std::ostream* out) { *out << c.name; }

class EdgeTableExamples : public ::testing::TestWithParam<EdgeCase> {};

TEST_P(EdgeTableExamples, YieldsTheListedTable) {
    const EdgeCase& c = GetParam();
    Mesh mesh = make_mesh(c.faces);
    // Starts as false, so the check below shows that the builder sets it.
    bool ok = false;
    uint32_t count = build_edge_table(mesh, {}, &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(count, c.edges.size());
    EXPECT_EQ(mesh.edge_count, count);
    EXPECT_EQ(table_of(mesh), c.edges);
    EXPECT_EQ(reference_edge_table(c.faces), c.edges);
}

// Edges from a vertex to itself are kept: (4, 4, 7) gives the records (4, 4), (4, 7) and (4, 7),
// so two edges. The widest indices need unsigned comparison, as a signed one would sort 0xFFFFFFFF
// before 0.
const EdgeCase edge_cases[] = {
    {"single_triangle", {{0, 1, 2}}, {{0, 1}, {0, 2}, {1, 2}}},
    {"shared_edge", {{0, 1, 2}, {2, 1, 3}}, {{0, 1}, {0, 2}, {1, 2}, {1, 3}, {2, 3}}},
    {"tetrahedron", {{0, 1, 2}, {0, 3, 1}, {0, 2, 3}, {1, 3, 2}}, {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}}},
    {"repeated_vertex", {{4, 4, 7}}, {{4, 4}, {4, 7}}},
    {"unordered_faces", {{2, 4, 0}, {2, 3, 0}, {4, 2, 1}}, {{0, 2}, {0, 3}, {0, 4}, {1, 2}, {1, 4}, {2, 3}, {2, 4}}},
    {"runs_of_one",
     {{0, 9, 8}, {1, 5, 6}, {1, 6, 7}},
     {{0, 8}, {0, 9}, {1, 5}, {1, 6}, {1, 7}, {5, 6}, {6, 7}, {8, 9}}},
    {"no_faces", {}, {}},
    {"one_vertex_thrice", {{3, 3, 3}, {3, 3, 3}}, {{3, 3}}},
    {"widest_indices",
     {{0xFFFFFFFFu, 0, 0x10000u}, {0xFFFF0000u, 0xFFFFFFFFu, 0x10000u}},
     {{0, 0x10000u}, {0, 0xFFFFFFFFu}, {0x10000u, 0xFFFF0000u}, {0x10000u, 0xFFFFFFFFu}, {0xFFFF0000u, 0xFFFFFFFFu}}},
};

INSTANTIATE_TEST_SUITE_P(Faces, EdgeTableExamples, ::testing::ValuesIn(edge_cases),
                         [](const auto& info) { return info.param.name; });

std::vector<Face> random_faces(uint32_t face_count, uint32_t vertex_range, unsigned seed) {
    std::mt19937 random(seed);
    // The range must not be zero, or the upper bound wraps. Vertices may repeat within a face, so
    // edges from a vertex to itself occur here too.
    std::uniform_int_distribution<uint32_t> vertex(0, vertex_range - 1);
    std::vector<Face> faces;
    for (uint32_t f = 0; f < face_count; ++f) faces.push_back({vertex(random), vertex(random), vertex(random)});
    return faces;
}

std::vector<Face> strip_faces(uint32_t columns, uint32_t rows) {
    std::vector<Face> faces;
    for (uint32_t y = 0; y < rows; ++y) {
        for (uint32_t x = 0; x < columns; ++x) {
            // The lower left corner of the cell, in rows of columns + 1 vertices. With four
            // columns the first cell gives (0, 1, 6) and (0, 6, 5), which share the diagonal 0-6.
            uint32_t i = y * (columns + 1) + x;
            faces.push_back({i, i + 1, i + columns + 2});
            faces.push_back({i, i + columns + 2, i + columns + 1});
        }
    }
    return faces;
}

TEST(EdgeTable, MatchesTheInsertionSortTable) {
    struct Case {
        const char* name;
        std::vector<Face> faces;
    };
    std::vector<Case> cases = {
        {"long_runs", random_faces(300, 9, 1)},
        {"short_runs", random_faces(500, 2000, 2)},
        {"indices_far_beyond_the_face_count", random_faces(400, 300000, 3)},
        {"full_index_range", random_faces(400, 0xFFFFFFFFu, 4)},
        {"strip", strip_faces(30, 12)},
    };
    for (const Case& c : cases) {
        Mesh mesh = make_mesh(c.faces);
        EdgeList expected = reference_edge_table(c.faces);
        build_edge_table(mesh, {});
        EXPECT_EQ(table_of(mesh), expected) << c.name;
        build_edge_table(mesh, {});  // now over an old table with room for every record
        EXPECT_EQ(table_of(mesh), expected) << c.name << ", rebuilt";
    }
}

TEST(EdgeTable, ReplacesTheBlockWithRoomForEveryRecordAndReportsProgress) {
    Mesh mesh = make_mesh(strip_faces(4, 3));
    ASSERT_TRUE(allocate_block(mesh.edges, 2));  // too small for the faces: must not be written into
    mesh.edge_count = 2;
    std::vector<std::string> progress;
    // The lambda captures nothing, so that it converts to a function pointer; the list reaches it
    // through the context pointer.
    Feedback feedback{
        &progress,
        [](void* context, const char* text) { static_cast<std::vector<std::string>*>(context)->push_back(text); },
        nullptr};
    uint32_t count = build_edge_table(mesh, feedback);
    // 16 + 15 + 12 = 43 edges, from 24 faces with 72 records.
    EXPECT_EQ(count, 4u * 4 + 3 * 5 + 4 * 3);  // horizontal, vertical and diagonal edges of the strip
    // The block keeps its full size of 72 records after the duplicates are gone.
    EXPECT_EQ(mesh.edges.records, 3u * mesh.face_count);
    EXPECT_GE(mesh.edges.bytes, 3u * mesh.face_count * sizeof(Edge) + wide_spare_bytes);
    EXPECT_EQ(progress, std::vector<std::string>{"Calculating edges .."});
}

}  // namespace
}  // namespace veltrana
