/*
 * Inline conversions between the run time's rectangles, COLORREF colours, 0..8 alignment codes and
 * mouse presses and their Qt counterparts.
 */
#pragma once
// Conversions between the run time's values and Qt's.
#include <QColor>
#include <QMouseEvent>
#include <QRect>

#include "platform/gui/types.h"

namespace platform::gui {

inline QRect to_qrect(const Rect& rect) {
    return {rect.left, rect.top, rect.width, rect.height};
}
inline Rect from_qrect(const QRect& rect) {
    return {rect.x(), rect.y(), rect.width(), rect.height()};
}

// COLORREF 0x00BBGGRR.
inline QColor to_qcolor(Colour colour) {
    // Example: 0x00336699 gives red 0x99, green 0x66, blue 0x33. The high byte is ignored.
    return QColor(static_cast<int>(colour & 0xFF), static_cast<int>((colour >> 8) & 0xFF),
                  static_cast<int>((colour >> 16) & 0xFF));
}

// 0..8: row = value / 3 (top, middle, bottom), column = value % 3 (left, centre, right).
inline Qt::Alignment alignment_flags(int value) {
    // Out-of-range values fall back to 0, top-left.
    if (value < 0 || value > 8) value = 0;
    static const Qt::Alignment rows[] = {Qt::AlignTop, Qt::AlignVCenter, Qt::AlignBottom};
    static const Qt::Alignment columns[] = {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight};
    // Example: 5 gives row 1 (AlignVCenter) and column 2 (AlignRight).
    return rows[value / 3] | columns[value % 3];
}

inline MousePress mouse_press(const QMouseEvent& event) {
    int keys = 0;
    // buttons() is the set held during the event, so a left press reports bit 1.
    if (event.buttons() & Qt::LeftButton) keys |= 1;
    if (event.buttons() & Qt::RightButton) keys |= 2;
    if (event.buttons() & Qt::MiddleButton) keys |= 4;
    if (event.modifiers() & Qt::ShiftModifier) keys |= 8;
    if (event.modifiers() & Qt::ControlModifier) keys |= 16;
    // Position relative to the widget, rounded to whole pixels.
    const auto pos = event.position().toPoint();
    return {pos.x(), pos.y(), keys};
}

}  // namespace platform::gui
