#pragma once
// Form fonts on the installed faces.
#include <QFont>

#include "platform/gui/types.h"

namespace platform::gui {

// Maps "微软雅黑 Light", "微软雅黑" and "宋体" (and the usual Windows CJK faces) onto Noto CJK
// faces, and makes a Noto CJK sans face the application font. Called by Application.
void install_font_substitutions();
// The QFont of a form font: the face substituted, the size as a pixel size.
QFont make_font(const Font& font);

}  // namespace platform::gui
