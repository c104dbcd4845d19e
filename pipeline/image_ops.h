#pragma once
// Whole-image operations: the motion-blur fade of the frame and the texture scroll.
#include <cstdint>
#include <vector>

namespace veltrana {

// Smears and fades the previous picture in place, `passes` times. Per pass: row 0 is
// cleared, rows 1 .. H - 4 are filtered in order, row H - 3 is cleared, rows H - 2 and
// H - 1 are left as they are. `frame` starts on a 16-byte boundary and `width` is a
// multiple of 4. Frames lower than 3 rows are left unchanged.
void motion_blur(uint32_t* frame, int width, int height, unsigned passes);

// Moves the 512 x 512 texture's content by (-dx, -dy): texel (r, c) takes the former
// texel (r + dy, c + dx) where that lies inside; the other texels keep their values.
void scroll_texture(std::vector<uint32_t>& texture, int dx, int dy);

}  // namespace veltrana
