#pragma once
// Answers as sites with charset trouble give them, for trying how the program reads them: a
// script stage over the sites' own answers (DemoSites::set_script, demo_sites_server
// --charset-case).
#include <optional>
#include <string_view>

#include "demo/http_server.h"

namespace demo {

enum class CharsetCase {
    // UTF-8 pages: the first character of the chapter text (or of a book's introduction) cut
    // short by its last byte, as a server that shortens texts by bytes does, and a stray 0xFF
    // after the character that follows it. Each costs the book that one character.
    cut_utf8,
    // GBK pages with "charset=utf-8" in the Content-Type header, as a server's default setting
    // gives them; their own meta still says gbk.
    gbk_behind_utf8_header,
    // No charset in any header: the page's meta alone declares it (or nothing, for the UTF-8
    // pages that carried none).
    meta_only,
};

// "cut-utf8", "gbk-behind-utf8-header", "meta-only".
std::optional<CharsetCase> charset_case_named(std::string_view name);

HttpResponse apply_charset_case(CharsetCase charset_case, HttpResponse answer);

}  // namespace demo
