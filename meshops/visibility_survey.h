#pragma once
// Looking at the object from many directions with an off-screen depth test: which faces
// show in some view, and which vertices lie on the surface seen in some view.
#include <cstdint>
#include <span>
#include <vector>

#include "geometry/vector_math.h"
#include "pipeline/worker_pool.h"
#include "scene/feedback.h"
#include "scene/mesh.h"

namespace veltrana {

// The survey window: 1000 x 1000 cells, the unit cube scaled by 490 about (500, 500, 500).
inline constexpr int survey_size = 1000;
inline constexpr float survey_scale = 490.0f;
inline constexpr float survey_offset = 500.0f;
inline constexpr float survey_far = 6000.1f;
inline constexpr float survey_depth_tolerance = 0.0001f;

// A view direction: angle counters in 1/256 turns about z, y and x.
struct SurveyView {
    int32_t a, b, c;
};

// The 972 views of the inside-face survey, the 5,780 of the vertex survey (both as four runs
// of counters whose boundary values repeat) and the 27 about the current view of the crop.
std::vector<SurveyView> inside_face_views();
std::vector<SurveyView> inside_vertex_views();
std::vector<SurveyView> crop_front_views();

// The view's rotation times 490.
Matrix3 survey_matrix(SurveyView view);
// Survey coordinates: the point transformed, plus 500 on every axis.
void survey_points(const Matrix3& matrix, const Float3* points, uint32_t count, Float3* out);

struct SurveyObject {
    const Float3* points;
    uint32_t vertex_count;
    const Face* faces;
    uint32_t face_count;
};

// What a survey tells the user while it runs: `text`, then the views done out of all the
// distinct ones.
struct SurveyProgress {
    const Feedback& feedback;
    const char* text;
};

// One flag per face, set when the face is the nearest at some cell of some view. Views run
// on the pool, a view the table repeats only once; false after "Memory fail." (then `seen`
// is left empty).
bool survey_seen_faces(const SurveyObject& object, std::span<const SurveyView> views, WorkerPool& pool,
                       const SurveyProgress& progress, std::vector<uint8_t>& seen);

// One bit per vertex (bit v of byte v / 8), set when some cell of the 3 x 3 around the vertex
// holds the vertex's own depth within the tolerance in some view.
bool survey_seen_vertices(const SurveyObject& object, std::span<const SurveyView> views, WorkerPool& pool,
                          const SurveyProgress& progress, std::vector<uint8_t>& seen_bits);

}  // namespace veltrana
