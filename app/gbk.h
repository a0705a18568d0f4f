#pragma once
// GBK texts from the UTF-8 literals of the sources. Every text the program handles is GBK, so
// a Chinese literal is converted once before it meets a page, a control or a file.
#include <string>
#include <string_view>

#include "platform/text/codepage.h"

namespace app {

inline std::string gbk(std::u8string_view utf8) {
    return platform::text::utf8_to_gbk(
        std::string_view(reinterpret_cast<const char*>(utf8.data()), utf8.size()));
}

}  // namespace app
