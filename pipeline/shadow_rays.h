#pragma once
// Whether a shadow ray is blocked: some face other than the one being lit cuts the segment.
// Which face blocks it does not matter, so the hierarchy stops at the first it finds and the
// answer is the one of testing every face in order.
#include <cstdint>

#include "geometry/wide_face_bvh.h"

namespace veltrana {

// A face other than `own_face` that cuts the segment, `hint` tried first; no_face for none.
uint32_t blocking_face(const WideFaceBvh& bvh, const FaceSet& set, const Segment& segment, uint32_t own_face,
                       uint32_t hint);
// The lowest numbered such face, every face tested in order.
uint32_t first_blocking_face(const FaceSet& set, const Segment& segment, uint32_t own_face);

}  // namespace veltrana
