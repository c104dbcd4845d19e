#pragma once
// Whether a shadow ray is blocked: some face other than the one being lit cuts the segment.
// Which face blocks it does not matter, so the hierarchy stops at the first it finds and the
// answer is the one of testing every face in order.
#include <cstdint>

#include "meshops/face_bvh.h"

namespace veltrana {

bool segment_blocked(const FaceBvh& bvh, const FaceSet& set, const Segment& segment, uint32_t own_face);
bool segment_blocked_by_any_face(const FaceSet& set, const Segment& segment, uint32_t own_face);

}  // namespace veltrana
