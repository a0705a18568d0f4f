#pragma once
// HTML character references in GBK texts taken from web pages.
#include <string>
#include <string_view>

namespace platform::text {

// The text with every complete character reference replaced by its character: the named ones of
// HTML5 ("&amp;", "&middot;", "&nbsp;" ...; all 2125 names that end in ";") and the numeric
// "&#N;" and "&#xH;". A character GBK lacks is written in GB18030, as the local code page does.
// Numbers 128 to 159 mean the windows-1252 characters, as browsers read them. Anything that is
// not a complete, valid reference stays as it is: unknown names, a missing ";", "&#0;", UTF-16
// surrogates, numbers beyond U+10FFFF. Decoding is done once: "&amp;lt;" gives "&lt;".
// With no_break_space_as_space, a reference to U+00A0 ("&nbsp;", "&#160;") gives a plain space.
std::string decode_html_entities(std::string_view gbk, bool no_break_space_as_space = false);

}  // namespace platform::text
