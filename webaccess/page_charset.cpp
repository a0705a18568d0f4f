/*
 * Decides which charset a fetched page is in and re-encodes it to GBK. decide_page_charset tries,
 * in order, a byte-order mark, the charset parameter of the Content-Type header, and a meta
 * declaration found by an HTML-style prescan of the first 1024 bytes. Each label passes through
 * the labels table, and an unknown label counts as none. A declared UTF-8 that the bytes largely
 * contradict gives way to the local code page, and with no declaration the bytes decide between
 * UTF-8 and the local code page. The prescan functions share one position by reference with
 * AttributeReader, each leaving it where the next step resumes.
 */
#include "webaccess/page_charset.h"

#include <optional>
#include <vector>

#include "platform/text/codepage.h"
#include "platform/text/gbk_text.h"
#include "platform/text/html_chars.h"
#include "webaccess/charset.h"

namespace webaccess {

namespace {

namespace text = platform::text;

// HTML wants a page's charset declaration within its first 1024 bytes.
constexpr std::size_t declaration_limit = 1024;

struct Label {
    std::string_view label;
    const char* charset;  // iconv's name
};

// The labels browsers know for the charsets a novel site may use, with what they mean (windows-
// 1252 for Latin-1, Big5-HKSCS for Big5, as browsers read them).
constexpr Label labels[] = {
    {"unicode-1-1-utf-8", "UTF-8"},
    {"unicode11utf8", "UTF-8"},
    {"unicode20utf8", "UTF-8"},
    {"utf-8", "UTF-8"},
    {"utf8", "UTF-8"},
    {"x-unicode20utf8", "UTF-8"},

    {"chinese", "GB18030"},
    {"csgb2312", "GB18030"},
    {"csiso58gb231280", "GB18030"},
    {"gb18030", "GB18030"},
    {"gb2312", "GB18030"},
    {"gb_2312", "GB18030"},
    {"gb_2312-80", "GB18030"},
    {"gbk", "GB18030"},
    {"iso-ir-58", "GB18030"},
    {"x-gbk", "GB18030"},
    {"cp936", "GB18030"},
    {"windows-936", "GB18030"},

    {"big5", "BIG5-HKSCS"},
    {"big5-hkscs", "BIG5-HKSCS"},
    {"cn-big5", "BIG5-HKSCS"},
    {"csbig5", "BIG5-HKSCS"},
    {"x-x-big5", "BIG5-HKSCS"},

    {"ansi_x3.4-1968", "CP1252"},
    {"ascii", "CP1252"},
    {"cp1252", "CP1252"},
    {"cp819", "CP1252"},
    {"csisolatin1", "CP1252"},
    {"ibm819", "CP1252"},
    {"iso-8859-1", "CP1252"},
    {"iso-ir-100", "CP1252"},
    {"iso8859-1", "CP1252"},
    {"iso88591", "CP1252"},
    {"iso_8859-1", "CP1252"},
    {"iso_8859-1:1987", "CP1252"},
    {"l1", "CP1252"},
    {"latin1", "CP1252"},
    {"us-ascii", "CP1252"},
    {"windows-1252", "CP1252"},
    {"x-cp1252", "CP1252"},

    {"csunicode", "UTF-16LE"},
    {"iso-10646-ucs-2", "UTF-16LE"},
    {"ucs-2", "UTF-16LE"},
    {"unicode", "UTF-16LE"},
    {"unicodefeff", "UTF-16LE"},
    {"utf-16", "UTF-16LE"},
    {"utf-16le", "UTF-16LE"},
    {"unicodefffe", "UTF-16BE"},
    {"utf-16be", "UTF-16BE"},

    {"csshiftjis", "CP932"},
    {"ms932", "CP932"},
    {"ms_kanji", "CP932"},
    {"shift-jis", "CP932"},
    {"shift_jis", "CP932"},
    {"sjis", "CP932"},
    {"windows-31j", "CP932"},
    {"x-sjis", "CP932"},
    {"euc-jp", "EUC-JP"},
    {"x-euc-jp", "EUC-JP"},
    {"cseuckr", "CP949"},
    {"euc-kr", "CP949"},
    {"korean", "CP949"},
    {"ks_c_5601-1987", "CP949"},
    {"windows-949", "CP949"},

    {"koi8-r", "KOI8-R"},
    {"koi8-u", "KOI8-U"},
    {"windows-1250", "CP1250"},
    {"windows-1251", "CP1251"},
    {"windows-1253", "CP1253"},
    {"windows-1254", "CP1254"},
    {"windows-1255", "CP1255"},
    {"windows-1256", "CP1256"},
    {"windows-1257", "CP1257"},
    {"windows-1258", "CP1258"},
    {"iso-8859-2", "ISO-8859-2"},
    {"iso-8859-5", "ISO-8859-5"},
    {"iso-8859-7", "ISO-8859-7"},
    {"iso-8859-15", "ISO-8859-15"},
};

using text::is_html_space;
using text::is_ascii_letter;

// Trims HTML whitespace from both ends; an all-space view becomes empty.
std::string_view trim(std::string_view s) {
    while (!s.empty() && is_html_space(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_html_space(s.back())) s.remove_suffix(1);
    return s;
}

// Whether s, lower-cased, starts with lower_prefix at `at`. The prefix must already be lower case,
// and at must not exceed s.size().
bool starts_with_lower(std::string_view s, std::size_t at, std::string_view lower_prefix) {
    if (s.size() - at < lower_prefix.size()) return false;
    for (std::size_t k = 0; k < lower_prefix.size(); ++k) {
        if (text::ascii_lower_char(s[at + k]) != lower_prefix[k]) return false;
    }
    return true;
}

struct ByteOrderMark {
    std::string_view bytes;
    const char* charset;
};
// The first mark the body begins with wins; none is a prefix of another, so their order does not
// matter. The mark's length is removed from the body before conversion.
constexpr ByteOrderMark byte_order_marks[] = {
    {"\xEF\xBB\xBF", "UTF-8"}, {"\xFE\xFF", "UTF-16BE"}, {"\xFF\xFE", "UTF-16LE"}};

// A tag's attributes as the HTML prescan reads them: names and values in lower case. The reader
// stops at the end of the input; a tag cut there declares nothing.
class AttributeReader {
  public:
    // at is held by reference, so every read moves the caller's position. After the attributes run
    // out, the caller sits on the tag's ">" or at the end.
    AttributeReader(std::string_view page, std::size_t& at) : page_(page), at_(at) {}

    // The next attribute; nullopt at the tag's ">" or at the end of the input.
    std::optional<std::pair<std::string, std::string>> next() {
        while (at_ < page_.size() && (is_html_space(page_[at_]) || page_[at_] == '/')) ++at_;
        if (at_ >= page_.size() || page_[at_] == '>') return std::nullopt;
        std::string name, value;
        for (;; ++at_) {
            if (at_ >= page_.size()) return std::nullopt;
            const char c = page_[at_];
            // An "=" opens the value only after at least one name character; a leading "=" becomes
            // part of the name.
            if (c == '=' && !name.empty()) {
                ++at_;
                return read_value(std::move(name));
            }
            if (is_html_space(c)) break;
            // A "/" or ">" ends a valueless attribute and is left unconsumed: the next call skips
            // the "/" or stops at the ">".
            if (c == '/' || c == '>') return std::make_pair(std::move(name), std::move(value));
            name += text::ascii_lower_char(c);
        }
        while (at_ < page_.size() && is_html_space(page_[at_])) ++at_;
        if (at_ >= page_.size()) return std::nullopt;
        // Spaces then no "=": in <meta a b=c>, "a" comes back with an empty value, and at rests on
        // "b" for the next call.
        if (page_[at_] != '=') return std::make_pair(std::move(name), std::move(value));
        ++at_;
        return read_value(std::move(name));
    }

  private:
    // Reads the value after "=". A quoted value runs to the matching quote, which is consumed; an
    // unquoted one runs to a space or ">", which is not. All values are lower-cased. An unclosed
    // quote, or input ending mid-value, gives nullopt and so ends the tag.
    std::optional<std::pair<std::string, std::string>> read_value(std::string name) {
        while (at_ < page_.size() && is_html_space(page_[at_])) ++at_;
        if (at_ >= page_.size()) return std::nullopt;
        std::string value;
        const char first = page_[at_];
        if (first == '"' || first == '\'') {
            for (++at_; at_ < page_.size(); ++at_) {
                if (page_[at_] == first) {
                    ++at_;
                    return std::make_pair(std::move(name), std::move(value));
                }
                value += text::ascii_lower_char(page_[at_]);
            }
            return std::nullopt;
        }
        // "a=>" gives "a" with an empty value, leaving ">" for next to stop at.
        if (first == '>') return std::make_pair(std::move(name), std::move(value));
        for (; at_ < page_.size(); ++at_) {
            if (is_html_space(page_[at_]) || page_[at_] == '>') {
                return std::make_pair(std::move(name), std::move(value));
            }
            value += text::ascii_lower_char(page_[at_]);
        }
        return std::nullopt;
    }

    std::string_view page_;
    std::size_t& at_;
};

// The charset that a meta tag's content value names ("text/html; charset=gbk"), as written.
std::optional<std::string_view> charset_in_content(std::string_view content) {
    std::size_t at = 0;
    for (;;) {
        // The content value is already lower case, so a plain search finds "charset" in any letter
        // case. A "charset" not followed by "=" resumes the search after it: "charsetx;
        // charset=gbk" yields "gbk".
        at = content.find("charset", at);
        if (at == std::string_view::npos) return std::nullopt;
        at += 7;
        while (at < content.size() && is_html_space(content[at])) ++at;
        if (at >= content.size() || content[at] != '=') continue;
        ++at;
        while (at < content.size() && is_html_space(content[at])) ++at;
        if (at >= content.size()) return std::nullopt;
        const char first = content[at];
        // A quoted value ends at the same quote and needs it. An unquoted one ends at a space or
        // ";", so "text/html; charset=gbk; x" gives "gbk".
        if (first == '"' || first == '\'') {
            const std::size_t end = content.find(first, at + 1);
            if (end == std::string_view::npos) return std::nullopt;
            return content.substr(at + 1, end - at - 1);
        }
        std::size_t end = at;
        while (end < content.size() && !is_html_space(content[end]) && content[end] != ';') ++end;
        return content.substr(at, end - at);
    }
}

// What one <meta> tag declares, reading its attributes from `at` on; empty when nothing.
std::string read_meta(std::string_view page, std::size_t& at) {
    AttributeReader reader(page, at);
    std::vector<std::string> seen;
    bool got_pragma = false;
    std::optional<bool> need_pragma;
    std::string charset;
    while (const auto attribute = reader.next()) {
        const auto& [name, value] = *attribute;
        bool repeated = false;
        for (const std::string& s : seen) repeated = repeated || s == name;
        if (repeated) continue;  // only an attribute's first occurrence counts
        seen.push_back(name);
        if (name == "http-equiv") {
            got_pragma = got_pragma || value == "content-type";
        } else if (name == "content" && !need_pragma) {
            if (const auto named = charset_in_content(value)) {
                charset = charset_for_label(*named);
                need_pragma = true;
            }
        } else if (name == "charset") {
            charset = charset_for_label(value);
            need_pragma = false;
        }
    }
    // Nothing is declared when no charset source was seen, when content named a charset without
    // http-equiv="content-type", or when the label is unknown, since charset_for_label then gives
    // empty.
    if (!need_pragma || (*need_pragma && !got_pragma) || charset.empty()) return {};
    // A declaration readable as ASCII rules UTF-16 out.
    if (charset == "UTF-16LE" || charset == "UTF-16BE") return "UTF-8";
    return charset;
}

// Skips the attributes of any other tag, so that a "charset" inside one is never read.
void skip_tag(std::string_view page, std::size_t& at) {
    while (at < page.size() && !is_html_space(page[at]) && page[at] != '>') ++at;
    // The tag name was stepped over first, so its letters are not read as an attribute. The reader
    // then consumes attributes up to ">" or the end.
    AttributeReader reader(page, at);
    while (reader.next()) {
    }
}

}  // namespace

// Labels match after HTML-space trimming and lower-casing, so " UTF8 " gives "UTF-8". An unknown
// label gives empty text, which callers take as no declaration.
std::string charset_for_label(std::string_view label) {
    const std::string wanted = text::ascii_lower(trim(label));
    for (const Label& entry : labels) {
        if (entry.label == wanted) return entry.charset;
    }
    return {};
}

// Only parameters after the first ";" are examined, each up to the next ";". For "text/html;
// Charset = \"gb2312\"", the name trims to "Charset", which matches in any case, and the quoted
// value gives gb2312. Parameters without "=" are skipped, and no charset gives an empty view.
std::string_view content_type_charset(std::string_view content_type) {
    std::size_t at = content_type.find(';');
    while (at != std::string_view::npos) {
        const std::size_t from = at + 1;
        const std::size_t end = content_type.find(';', from);
        const std::string_view parameter = content_type.substr(from, end - from);
        const std::size_t equals = parameter.find('=');
        // at moves on before any continue, so the loop ends once no ";" remains and end is npos.
        at = end;
        if (equals == std::string_view::npos) continue;
        const std::string_view name = trim(parameter.substr(0, equals));
        if (name.size() != 7 || !starts_with_lower(name, 0, "charset")) continue;
        std::string_view value = trim(parameter.substr(equals + 1));
        if (!value.empty() && value.front() == '"') {
            // A quoted value may hold ";": it ends at its closing quote.
            const auto open = static_cast<std::size_t>(value.data() - content_type.data());
            const std::size_t close = content_type.find('"', open + 1);
            if (close == std::string_view::npos) return {};
            return content_type.substr(open + 1, close - open - 1);
        }
        return value;
    }
    return {};
}

std::string meta_declared_charset(std::string_view page) {
    // Only the first 1024 bytes are scanned, so a declaration beyond them, or a tag cut at that
    // limit, is not read.
    page = page.substr(0, declaration_limit);
    std::size_t at = 0;
    while (at < page.size()) {
        if (page.compare(at, 4, "<!--") == 0) {
            // The search for "-->" starts two past "<!--", so "<!-->" already closes the comment.
            // An unclosed comment ends the scan with nothing.
            const std::size_t end = page.find("-->", at + 2);
            if (end == std::string_view::npos) return {};
            at = end + 3;
            continue;
        }
        // "<meta" in any case must be followed by a space or "/" within the scanned bytes;
        // "<metadata" is handled as an ordinary tag.
        if (starts_with_lower(page, at, "<meta") && at + 5 < page.size() &&
            (is_html_space(page[at + 5]) || page[at + 5] == '/')) {
            at += 5;
            std::string charset = read_meta(page, at);
            if (!charset.empty()) return charset;
            // After a meta that declares nothing, at is on its ">" or at the end, and this steps
            // past it.
            ++at;
            continue;
        }
        // A tag opens with "<" and a letter, or "</" and a letter. Any other "<!", "</" or "<?" is
        // passed over to the next ">".
        const bool closing = at + 1 < page.size() && page[at + 1] == '/';
        const std::size_t letter = at + (closing ? 2 : 1);
        if (page[at] == '<' && letter < page.size() && is_ascii_letter(page[letter])) {
            at = letter;
            skip_tag(page, at);
            ++at;
            continue;
        }
        if (page[at] == '<' && at + 1 < page.size() &&
            (page[at + 1] == '!' || page[at + 1] == '/' || page[at + 1] == '?')) {
            const std::size_t end = page.find('>', at);
            if (end == std::string_view::npos) return {};
            at = end + 1;
            continue;
        }
        ++at;
    }
    return {};
}

// Counts bytes of well-formed multibyte sequences against bytes that start none; ASCII counts for
// neither. The result is true when invalid bytes exceed a third of the valid ones. Two 3-byte
// characters and 3 stray bytes give 9 > 6, which is true; with 2 stray bytes, 6 > 6 is false. Pure
// ASCII gives false.
bool largely_not_utf8(std::string_view bytes) {
    std::size_t valid = 0, invalid = 0;
    for (std::size_t i = 0; i < bytes.size();) {
        if (static_cast<unsigned char>(bytes[i]) < 0x80) {
            ++i;
            continue;
        }
        const std::size_t length = utf8_sequence_length(bytes, i);
        if (length == 0) {
            ++invalid;
            ++i;
        } else {
            valid += length;
            i += length;
        }
    }
    return invalid * 3 > valid;
}

// A mark overrides every declaration. The header's charset is taken only when its label is known;
// otherwise the meta prescan is tried. A UTF-8 declaration that largely_not_utf8 contradicts falls
// back to the local code page with its own source. Only when nothing is declared does is_utf8
// decide.
PageCharset decide_page_charset(std::string_view body, std::string_view content_type) {
    for (const ByteOrderMark& mark : byte_order_marks) {
        if (body.substr(0, mark.bytes.size()) == mark.bytes) {
            return {mark.charset, CharsetSource::byte_order_mark, mark.bytes.size()};
        }
    }
    PageCharset declared{charset_for_label(content_type_charset(content_type)),
                         CharsetSource::header};
    if (declared.name.empty()) declared = {meta_declared_charset(body), CharsetSource::meta};
    if (declared.name == "UTF-8" && largely_not_utf8(body)) {
        return {text::local_code_page(), CharsetSource::misdeclared_utf8};
    }
    if (!declared.name.empty()) return declared;
    return {is_utf8(body) ? "UTF-8" : text::local_code_page(), CharsetSource::bytes};
}

// When the decided charset equals the local code page, the body is returned unconverted and
// nothing is removed from it. Otherwise the mark is removed and the rest is converted to GBK, so a
// body holding only a mark gives empty text.
Text page_to_local_text(Bytes body, std::string_view content_type) {
    const PageCharset charset = decide_page_charset(body, content_type);
    // A page in the local code page is handed on as it is, never copied.
    if (charset.name == text::local_code_page()) return body;
    body.erase(0, charset.mark_length);
    if (body.empty()) return {};
    return convert_charset(body, charset.name, Text("GBK"));
}

}  // namespace webaccess
