#pragma once
// Flat annotations drawn over the shaded object at the end of a frame.
namespace veltrana {

struct FrameState;

// Normals, the Bezier control net, collided edges, chunk colours, inner-vertex marks and the work-area rectangle,
// each when its button asks for it; ignores depth and writes marker ids and handle bits.
void draw_overlays(FrameState& frame);
// Whether draw_overlays draws anything over this frame.
bool has_overlays(const FrameState& frame);

}  // namespace veltrana
