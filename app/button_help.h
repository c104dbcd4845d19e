#pragma once
// What each panel button is for, in words a tooltip shows, and the help overlay's text.
#include <string>
#include <vector>

namespace veltrana {

struct ControlPanel;
struct ControlButton;

// The full name of what the button does.
const char* button_full_name(const ControlButton& record);
// The key that steps the button ("F3", "Space", "keypad +"), or "" when only the mouse does.
std::string button_key_name(const ControlPanel& panel, const ControlButton& record);
// The tooltip's lines: the full name, the key, the current choice and what the next click does.
std::vector<std::string> tooltip_lines(const ControlPanel& panel, const ControlButton& record);
// The help overlay's lines: the keys, the mouse actions and the replay verbs.
const std::vector<std::string>& help_lines();

}  // namespace veltrana
