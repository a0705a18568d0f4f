#pragma once
// Small value types of the form run time. Texts are GBK byte strings throughout.
#include <cstdint>
#include <string>

namespace platform::gui {

using Text = std::string;   // GBK
using Bytes = std::string;  // raw bytes (images)

// A window number and a control number naming one control; zeroed names nothing.
struct ControlRef {
    int window_number = 0;
    int control_number = 0;
    bool empty() const { return window_number == 0 && control_number == 0; }
    friend bool operator==(const ControlRef&, const ControlRef&) = default;
};

// Left, top, width, height in pixels; relative to the parent (screen for windows).
struct Rect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    friend bool operator==(const Rect&, const Rect&) = default;
};

// A font as the forms give it: face name (GBK) and size in pixels (the forms' layouts space
// their lines by these sizes, so they are not scaled by the screen's dpi). "微软雅黑 Light" and
// "宋体" are drawn with installed Noto CJK faces.
struct Font {
    Text face;
    int size = 9;
    bool bold = false;
    friend bool operator==(const Font&, const Font&) = default;
};

// Windows COLORREF: 0x00BBGGRR.
using Colour = std::uint32_t;

// Mouse key state passed with button events (bit 1 left, 2 right, 4 middle; 8 shift, 16 ctrl).
struct MousePress {
    int x = 0;  // relative to the control
    int y = 0;
    int keys = 0;
};

}  // namespace platform::gui
