#pragma once
// GBK texts to and from QString (every text crossing into Qt goes through here).
#include <QString>
#include <string_view>

#include "platform/gui/types.h"

namespace platform::gui {

QString to_qstring(std::string_view gbk);
Text from_qstring(const QString& text);

}  // namespace platform::gui
