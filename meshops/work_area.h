#pragma once
// The rectangle of the view, in view pixels, that limits triangulation and face clipping.
namespace veltrana {

struct WorkArea {
    float x0, y0, x1, y1;
};

// Half-open on both axes: x0 <= x < x1 and y0 <= y < y1.
inline bool in_work_area(const WorkArea& area, float x, float y) {
    return area.x0 <= x && x < area.x1 && area.y0 <= y && y < area.y1;
}

}  // namespace veltrana
