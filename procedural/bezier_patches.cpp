/*
 * Turns tables of bicubic patches into one triangle mesh and makes it ready to draw.
 * evaluate_patch_set samples each patch on its own grid and appends it to the mesh, so patches
 * that meet each bring their own copy of the shared border. finish_patch_surface then merges those
 * copies and derives normals, texture coordinates and edges, so it has to run after the
 * evaluation. make_bezier_objects fills the editable point tables the evaluation reads.
 */
#include "procedural/bezier_patches.h"

#include <cassert>

#include "meshops/edge_table.h"
#include "meshops/normals.h"
#include "meshops/vertex_cleanup.h"
#include "geometry/vector_math.h"

namespace veltrana {

namespace {

struct Weights {
    float w[4];
};

// The four weights sum to 1. At t = 0 they are {1, 0, 0, 0}, so a patch passes through its corner
// control points; at t = 0.5 they are {0.125, 0.375, 0.375, 0.125}.
Weights bernstein_weights(float t) {
    float s = 1.0f - t;
    return {{s * s * s, 3.0f * t * s * s, 3.0f * t * t * s, t * t * t}};
}

Float3 patch_point(const Float3 control[16], const Weights& bu, const Weights& bv) {
    Float3 sum{0.0f, 0.0f, 0.0f};
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            float weight = bv.w[r] * bu.w[c];
            const Float3& p = control[4 * r + c];
            sum = {sum.x + weight * p.x, sum.y + weight * p.y, sum.z + weight * p.z};
        }
    }
    return sum;
}

// On the calling thread: for a few thousand faces, starting workers costs more than the work.
bool compute_normals(Mesh& mesh, const Feedback& feedback) {
    compute_face_normals(mesh, all_slices, feedback);
    return compute_vertex_normals(mesh, all_slices, feedback);
}

}  // namespace

PatchCounts evaluate_patch(const Float3 control[16], uint32_t nu, uint32_t nv, Float3* vertices, Face* faces) {
    const float du = approximate_reciprocal(static_cast<float>(nu));
    const float dv = approximate_reciprocal(static_cast<float>(nv));
    float u = 0.0f;
    for (uint32_t iu = 0; iu <= nu; ++iu) {
        Weights bu = bernstein_weights(u);
        float v = 0.0f;
        for (uint32_t iv = 0; iv <= nv; ++iv) {
            // One run of nv + 1 vertices per step of u: with nv = 8, iu = 2 and iv = 3 land at 2 *
            // 9 + 3 = 21. The faces below rely on this numbering.
            vertices[iu * (nv + 1) + iv] = patch_point(control, bu, bernstein_weights(v));
            v += dv;
        }
        u += du;
    }
    uint32_t face = 0;
    for (uint32_t iu = 0; iu < nu; ++iu) {
        for (uint32_t iv = 0; iv < nv; ++iv) {
            uint32_t k = iu * (nv + 1) + iv;
            // The cell is cut along the diagonal from k + nv + 1 to k + 1, both halves wound the
            // same way. The first cell of an 8 x 8 grid gives {0, 9, 1} and {9, 10, 1}.
            faces[face++] = {k, k + nv + 1, k + 1};
            faces[face++] = {k + nv + 1, k + nv + 2, k + 1};
        }
    }
    return {(nu + 1) * (nv + 1), face};
}

void evaluate_patch_set(const PatchSet& set, const DraggedPoint* dragged, Mesh& mesh) {
    const TeasetTable& table = *set.table;
    // The room is for the unstitched surface: 32 patches need 2592 vertices and 4096 faces.
    assert(mesh.positions.records >= table.patch_count * vertices_per_patch &&
           mesh.faces.records >= table.patch_count * faces_per_patch);
    mesh.vertex_count = 0;
    mesh.face_count = 0;
    for (uint32_t k = 0; k < table.patch_count; ++k) {
        Float3 control[16];
        for (int i = 0; i < 16; ++i) {
            uint16_t number = table.patches[k][i];
            // Matching by number moves the point in every patch that shares it, while set.points
            // keeps the old position.
            control[i] = dragged != nullptr && dragged->number == number ? dragged->position : set.points[number];
        }
        Face* faces = mesh.faces.data() + mesh.face_count;
        PatchCounts counts = evaluate_patch(control, patch_grid_cells, patch_grid_cells,
                                            mesh.positions.data() + mesh.vertex_count, faces);
        for (uint32_t f = 0; f < counts.faces; ++f) {
            // Patch indices start at 0, so they are shifted by the vertices already in the mesh,
            // 81 for the second patch. The counts may grow only after this.
            faces[f] = {faces[f].a + mesh.vertex_count, faces[f].b + mesh.vertex_count, faces[f].c + mesh.vertex_count};
        }
        mesh.vertex_count += counts.vertices;
        mesh.face_count += counts.faces;
    }
}

bool finish_patch_surface(Mesh& mesh, TexProjection projection, bool careful, const Feedback& feedback) {
    bool edges_built = true;
    if (careful) {
        if (!compute_normals(mesh, feedback)) return false;
        build_edge_table(mesh, feedback, &edges_built);
        if (!edges_built) return false;
    }
    // The merge changes the vertices, so normals and edges are computed after it even when the
    // careful branch already made them.
    if (!remove_redundant_vertices(mesh, stitch_tolerance, careful, feedback) || !compute_normals(mesh, feedback))
        return false;
    compute_tex_coords(projection, mesh.positions.data(), mesh.vertex_count, mesh.tex_coords.data());
    build_edge_table(mesh, feedback, &edges_built);
    return edges_built;
}

BezierObjects make_bezier_objects() {
    BezierObjects objects;
    const TeasetTable* tables[3] = {&teapot_table, &teacup_table, &teaspoon_table};
    for (int i = 0; i < 3; ++i) {
        objects.sets[i].table = tables[i];
        objects.sets[i].points.assign(tables[i]->points, tables[i]->points + tables[i]->point_count);
        // Grows to the largest of the three tables, so one buffer serves whichever set is shown.
        if (objects.screen_control_points.size() < tables[i]->point_count)
            objects.screen_control_points.resize(tables[i]->point_count);
    }
    return objects;
}

PatchSet& patch_set(BezierObjects& objects, PatchObject object) {
    // none is 0 and has no set, so pot (1) maps to sets[0] and spoon (3) to sets[2].
    assert(object != PatchObject::none);
    return objects.sets[static_cast<int>(object) - 1];
}

}  // namespace veltrana
