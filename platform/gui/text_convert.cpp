/*
 * Converts GBK byte strings to QString and back through UTF-16, using the text codepage functions.
 */
#include "platform/gui/text_convert.h"

#include "platform/text/codepage.h"

namespace platform::gui {

QString to_qstring(std::string_view gbk) {
    const std::u16string utf16 = text::gbk_to_utf16(gbk);
    return QString::fromUtf16(utf16.data(), static_cast<qsizetype>(utf16.size()));
}

Text from_qstring(const QString& text) {
    // QString::size() counts UTF-16 code units, the length the view needs.
    return text::utf16_to_gbk(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()),
                                                  static_cast<std::size_t>(text.size())));
}

}  // namespace platform::gui
