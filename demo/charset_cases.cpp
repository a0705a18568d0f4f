/*
 * Rewrites an HTML answer so that it imitates a site with charset trouble, and passes any other
 * answer through unchanged. apply_charset_case picks one rewrite for each case. Two cases only
 * change the Content-Type header. cut_utf8 edits the body in place: it finds the chapter or
 * introduction div, drops the last byte of the first multi-byte character after it, and puts a
 * 0xFF byte after the character that follows.
 */
#include "demo/charset_cases.h"

#include <string>

namespace demo {
namespace {

// A prefix test: rfind starting at 0 matches only at the start, so "text/html; charset=gbk" counts
// as HTML.
bool is_html(const HttpResponse& answer) {
    return answer.content_type.rfind("text/html", 0) == 0;
}

// Both checks are exact and case-sensitive: "charset=UTF-8" or a meta tag with other spacing or
// attributes does not count, so cut_utf8 leaves such a page alone.
bool declares_utf8(const HttpResponse& answer) {
    return answer.content_type.find("charset=utf-8") != std::string::npos ||
           answer.body.find("<meta charset=\"utf-8\">") != std::string::npos;
}

// Index of the first multi-byte UTF-8 character at or after `from`; npos when none.
size_t next_multibyte(const std::string& body, size_t from) {
    // Only lead bytes 0xC2 to 0xF4 match; ASCII and continuation bytes (0x80 to 0xBF) are skipped,
    // so the index always lands on the start of a character.
    for (size_t i = from; i < body.size(); ++i) {
        const auto byte = static_cast<unsigned char>(body[i]);
        if (byte >= 0xC2 && byte <= 0xF4) return i;
    }
    return std::string::npos;
}

// The length comes from the lead byte alone, e.g. 0xE4 (a common CJK lead) gives 3 and 0xC3 gives
// 2.
size_t sequence_length(unsigned char lead) {
    return lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
}

void cut_first_character(HttpResponse& answer) {
    std::string& body = answer.body;
    // The content div is tried first, so a page that has both divs loses a character of its
    // chapter text, not of its introduction.
    size_t text = body.find("<div id=\"content\">");
    if (text == std::string::npos) text = body.find("<div id=\"intro\">");
    if (text == std::string::npos) return;
    const size_t cut = next_multibyte(body, text);
    if (cut == std::string::npos) return;
    const size_t length = sequence_length(static_cast<unsigned char>(body[cut]));
    // Erases the final byte of the sequence. For a 3-byte character at 100, byte 102 goes and the
    // next character moves down to 102.
    body.erase(cut + length - 1, 1);
    // The search resumes where the erased byte was, so it skips the two bytes left of the cut
    // character and finds the next whole character after it.
    const size_t next = next_multibyte(body, cut + length - 1);
    if (next == std::string::npos) return;
    // 0xFF is never valid anywhere in UTF-8, and it is inserted after the whole next character, so
    // that character itself survives intact.
    body.insert(next + sequence_length(static_cast<unsigned char>(body[next])), 1, '\xFF');
}

}  // namespace

std::optional<CharsetCase> charset_case_named(std::string_view name) {
    if (name == "cut-utf8") return CharsetCase::cut_utf8;
    if (name == "gbk-behind-utf8-header") return CharsetCase::gbk_behind_utf8_header;
    if (name == "meta-only") return CharsetCase::meta_only;
    return std::nullopt;
}

HttpResponse apply_charset_case(CharsetCase charset_case, HttpResponse answer) {
    if (!is_html(answer)) return answer;
    switch (charset_case) {
        case CharsetCase::cut_utf8:
            if (declares_utf8(answer)) cut_first_character(answer);
            break;
        case CharsetCase::gbk_behind_utf8_header:
            // Only the lowercase "charset=gbk" is matched; any other header is left as it was.
            if (answer.content_type.find("charset=gbk") != std::string::npos) {
                answer.content_type = "text/html; charset=utf-8";
            }
            break;
        case CharsetCase::meta_only:
            // Drops any charset parameter, whatever it said, and leaves the body and its meta
            // untouched.
            answer.content_type = "text/html";
            break;
    }
    return answer;
}

}  // namespace demo
