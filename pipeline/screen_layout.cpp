/*
 * Derives the view's size and centre from the screen's, keeping 430 columns and 100 rows outside
 * it: 1367 x 768 gives a 936 x 668 view centred on (468, 334).
 */
#include "pipeline/screen_layout.h"

namespace veltrana {

ScreenLayout make_screen_layout(int screen_width, int screen_height) {
    ScreenLayout layout;
    layout.screen_width = screen_width & ~1;
    layout.screen_height = screen_height & ~1;
    layout.view_width = static_cast<uint16_t>((layout.screen_width - 430) & ~3);
    layout.view_height = static_cast<uint16_t>(layout.screen_height - 100);
    layout.view_centre[0] = layout.view_width / 2;
    layout.view_centre[1] = layout.view_height / 2;
    return layout;
}

}  // namespace veltrana
