/*
 * Converts text between charsets and UTF-16, percent-encodes URLs and validates UTF-8. Charset
 * names and code page numbers are mapped to converter names, then text is decoded into Unicode
 * characters and re-encoded with the lossy platform routines. convert_charset brackets its work
 * with init_com and uninit_com, while multibyte_to_wide and wide_to_multibyte size their results
 * from a decoding in the local code page and stop at the first NUL or zero unit.
 */
#include "webaccess/charset.h"

#include <algorithm>
#include <string>

#include "platform/text/codepage.h"
#include "platform/text/gbk_text.h"
#include "webaccess/regex_object.h"

namespace webaccess {

namespace text = platform::text;

namespace {

// The iconv name for a charset name of the stream object. GBK and its relatives are read and
// written as GB18030, so that characters outside GBK are neither lost nor turned into "?".
std::string iconv_charset(const Text& name) {
    // Names are compared in lower case; an unknown name is passed on as given, case unchanged.
    const Text lower = text::ascii_lower(name);
    if (lower == "gbk" || lower == "gb2312" || lower == "cp936" || lower == "x-gbk" ||
        lower == "gb18030" || lower == "windows-936") {
        return text::local_code_page();
    }
    if (lower == "utf-8" || lower == "utf8") return "UTF-8";
    if (lower == "unicode" || lower == "utf-16" || lower == "utf-16le") return "UTF-16LE";
    if (lower == "unicodefffe" || lower == "utf-16be") return "UTF-16BE";
    return name;
}

// 0, 936 and 54936 go to the local code page; any other unlisted number becomes CP plus its
// digits, so 437 gives "CP437".
std::string code_page_charset(int code_page) {
    switch (code_page) {
        case 0:
        case 936:
        case 54936:
            return text::local_code_page();
        case 65001:
            return "UTF-8";
        case 1200:
            return "UTF-16LE";
        case 1201:
            return "UTF-16BE";
        case 20127:
            return "ASCII";
        case 28591:
            return "ISO-8859-1";
        default:
            return "CP" + std::to_string(code_page);
    }
}

// The part of t before its first NUL, or all of t.
std::string_view up_to_nul(const Text& t) {
    const std::size_t nul = t.find('\0');
    return nul == Text::npos ? std::string_view(t) : std::string_view(t).substr(0, nul);
}

// Units UTF-16 needs: one below U+10000, two above, so U+1F600 counts 2.
std::size_t utf16_units(const std::u32string& chars) {
    std::size_t units = 0;
    for (const char32_t c : chars) units += c >= 0x10000 ? 2 : 1;
    return units;
}

// Reads little-endian units up to the first zero unit, ignoring an odd last byte; D83D then DE00
// combine into 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
std::u32string utf16le_to_chars(const Bytes& wide) {
    std::u32string chars;
    for (std::size_t i = 0; i + 1 < wide.size(); i += 2) {
        const auto unit = static_cast<char32_t>(static_cast<unsigned char>(wide[i]) |
                                                static_cast<unsigned char>(wide[i + 1]) << 8);
        if (unit == 0) break;
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 3 < wide.size()) {
            const auto low = static_cast<char32_t>(static_cast<unsigned char>(wide[i + 2]) |
                                                   static_cast<unsigned char>(wide[i + 3]) << 8);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                chars.push_back(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
                i += 2;
                continue;
            }
        }
        // A lone surrogate is no character: it becomes the default character.
        chars.push_back(unit >= 0xD800 && unit <= 0xDFFF ? U'?' : unit);
    }
    return chars;
}

}  // namespace

Bytes convert_charset(const Bytes& data, std::optional<Text> from_charset,
                      std::optional<Text> to_charset, std::optional<int> skip) {
    // Absent or empty names fall back to UTF-8 in and GBK out.
    const Text from = from_charset && !from_charset->empty() ? *from_charset : Text("UTF-8");
    const Text to = to_charset && !to_charset->empty() ? *to_charset : Text("GBK");
    // Each init_com is matched by the uninit_com below, so a normal return leaves the thread's
    // apartment count as it was.
    init_com();
    // skip_given lets the stream routine tell an absent skip from 0.
    Bytes result = convert_charset_with_stream(data, from, to, skip.value_or(0), skip.has_value());
    uninit_com();
    return result;
}

Bytes convert_charset_with_stream(const Bytes& data, const Text& from_charset,
                                  const Text& to_charset, int skip, bool skip_given) {
    // Empty input gives empty output without decoding.
    if (data.empty()) return {};
    std::u32string chars = text::decode_lossy(data, iconv_charset(from_charset).c_str());
    // A byte-order mark is read, not kept; none is written.
    if (!chars.empty() && chars.front() == 0xFEFF) chars.erase(0, 1);
    Bytes out = text::encode_lossy(chars, iconv_charset(to_charset).c_str());
    // Drops that many leading output bytes; a skip reaching the end gives empty bytes, and 0 or a
    // negative value drops none.
    if (skip_given && skip > 0) {
        if (static_cast<std::size_t>(skip) >= out.size()) return {};
        out.erase(0, static_cast<std::size_t>(skip));
    }
    return out;
}

// Each byte becomes % and two upper-case hex digits, except, with keep_unreserved, letters,
// digits, "-" and "."; "a b" gives "a%20b", and without keep_unreserved "a" gives "%61".
// utf8_first converts from code page 936 to UTF-8 first.
Text url_encode(const Text& text, bool keep_unreserved, bool utf8_first) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    const Text bytes = utf8_first ? gbk_to_utf8(text) : text;
    Text out;
    out.reserve(bytes.size() * 3);
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        const bool unreserved = b == '-' || b == '.' || (b >= '0' && b <= '9') ||
                                (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z');
        if (keep_unreserved && unreserved) {
            out += c;
        } else {
            out += '%';
            out += kHex[b >> 4];
            out += kHex[b & 0x0F];
        }
    }
    return out;
}

// Length of the valid UTF-8 sequence at at, or 0; at must lie inside bytes. E4 B8 AD gives 3,
// while C0, C1, F5 and up, or a continuation byte as lead, give 0.
std::size_t utf8_sequence_length(std::string_view bytes, std::size_t at) {
    const auto lead = static_cast<unsigned char>(bytes[at]);
    if (lead < 0x80) return 1;
    // The range of the first continuation byte rules out overlong forms, surrogates and code
    // points beyond U+10FFFF.
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // E0 needs A0–BF next and ED needs 80–9F; F0 needs 90–BF and F4 needs 80–8F.
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the input counts as invalid.
    if (bytes.size() - at < length) return 0;
    for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(bytes[at + k]);
        if (next < (k == 1 ? low : 0x80) || next > (k == 1 ? high : 0xBF)) return 0;
    }
    return length;
}

// Empty input and plain ASCII count as UTF-8.
bool is_utf8(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        if (static_cast<unsigned char>(bytes[i]) < 0x80) {
            ++i;
            continue;
        }
        const std::size_t length = utf8_sequence_length(bytes, i);
        if (length == 0) return false;
        i += length;
    }
    return true;
}

Text gbk_to_utf8(const Text& text) {
    // From code page 936 through UTF-16 to code page 65001.
    return wide_to_multibyte(multibyte_to_wide(text, 936), 65001);
}

Bytes multibyte_to_wide(const Text& text, std::optional<int> code_page) {
    const std::string_view input = up_to_nul(text);
    if (input.empty()) return {};
    // The buffer holds as many units as a decoding in the local code page needs, and its NUL.
    const std::size_t n = utf16_units(text::decode_lossy(input, text::local_code_page())) + 1;
    Bytes buffer(n * 2, '\0');

    const std::u32string chars =
        text::decode_lossy(input, code_page_charset(code_page.value_or(65001)).c_str());
    // Sizing used the local code page but decoding the requested one, 65001 by default; when that
    // needs more units, the zero-filled buffer is returned.
    if (utf16_units(chars) + 1 > n) return buffer;  // does not fit: the conversion fails
    std::size_t at = 0;
    const auto put = [&](char32_t unit) {
        buffer[at++] = static_cast<char>(unit & 0xFF);
        buffer[at++] = static_cast<char>(unit >> 8);
    };
    // Characters above U+FFFF become a surrogate pair; units left unwritten stay zero, so the
    // result ends in at least one zero unit.
    for (const char32_t c : chars) {
        if (c >= 0x10000) {
            put(0xD800 + ((c - 0x10000) >> 10));
            put(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            put(c);
        }
    }
    return buffer;
}

Text wide_to_multibyte(const Bytes& wide, std::optional<int> code_page) {
    const std::u32string chars = utf16le_to_chars(wide);
    if (chars.empty()) return {};
    // Room for twice the bytes that the local code page needs, its terminating zero included.
    const std::size_t room = 2 * (text::encode_lossy(chars, text::local_code_page()).size() + 1);
    // The code page defaults to 0, the local code page.
    const Text out = text::encode_lossy(chars, code_page_charset(code_page.value_or(0)).c_str());
    // A conversion that fails gives empty text (an unknown code page, or no room).
    if (out.empty() || out.size() + 1 > room) return {};
    // The result stops before any NUL the encoding produced.
    return Text(up_to_nul(out));
}

}  // namespace webaccess
