#include "app/download/html_markup.h"

#include <string>

#include "platform/text/html_chars.h"

namespace app::download {

namespace {

constexpr std::size_t npos = std::string_view::npos;

using platform::text::ascii_lower_char;
using platform::text::is_ascii_letter;
using platform::text::is_html_space;

enum class TagKind { none, start, end, comment };

struct Tag {
    TagKind kind = TagKind::none;
    std::string name;               // start and end tags, in lower case
    std::optional<std::string> id;  // start tags: the value of the first id attribute
    std::size_t end = npos;         // just past the tag; npos when the page ends inside it
};

// From `i` (just past the tag's name) to just past the tag's ">", the attributes read as the
// tokenizer reads them: a quoted value may hold ">"; a value follows "=" after optional spaces.
std::size_t read_attributes(std::string_view s, std::size_t i, Tag& tag) {
    const std::size_t n = s.size();
    for (;;) {
        while (i < n && (is_html_space(s[i]) || s[i] == '/')) ++i;
        if (i >= n) return npos;
        if (s[i] == '>') return i + 1;
        // A name runs to a space, "/", ">" or "="; an "=" as its first character is part of it.
        std::string name(1, ascii_lower_char(s[i++]));
        while (i < n && !is_html_space(s[i]) && s[i] != '/' && s[i] != '>' && s[i] != '=') {
            name += ascii_lower_char(s[i++]);
        }
        while (i < n && is_html_space(s[i])) ++i;
        if (i >= n) return npos;
        std::string value;
        if (s[i] == '=') {
            ++i;
            while (i < n && is_html_space(s[i])) ++i;
            if (i >= n) return npos;
            if (s[i] == '"' || s[i] == '\'') {
                const std::size_t close = s.find(s[i], i + 1);
                if (close == npos) return npos;
                value.assign(s, i + 1, close - i - 1);
                i = close + 1;
            } else {
                const std::size_t from = i;
                while (i < n && !is_html_space(s[i]) && s[i] != '>') ++i;
                value.assign(s, from, i - from);
            }
        }
        if (name == "id" && !tag.id) tag.id = std::move(value);
    }
}

std::size_t after_bogus_comment(std::string_view s, std::size_t i) {
    const std::size_t close = s.find('>', i);
    return close == npos ? npos : close + 1;
}

// What the markup that starts at s[at] == '<' is, and where it ends.
Tag read_tag(std::string_view s, std::size_t at) {
    const std::size_t n = s.size();
    const std::size_t i = at + 1;
    Tag tag;
    if (i >= n) return tag;
    const char c = s[i];
    if (c == '!' || c == '?' || c == '/') {
        tag.kind = TagKind::comment;
        if (s.substr(i, 3) == "!--") {
            // "<!-->" and "<!--->" end where they stand.
            const std::size_t close = s.find("-->", i + 1);
            tag.end = close == npos ? npos : close + 3;
            return tag;
        }
        if (c != '/' || i + 1 >= n || !is_ascii_letter(s[i + 1])) {
            // "</>" is dropped; "<!DOCTYPE", "<?xml" or "</ x>" reads as a comment up to ">".
            tag.end = after_bogus_comment(s, i);
            return tag;
        }
        tag.kind = TagKind::end;
    } else if (is_ascii_letter(c)) {
        tag.kind = TagKind::start;
    } else {
        return tag;  // text
    }
    std::size_t j = tag.kind == TagKind::end ? i + 1 : i;
    while (j < n && !is_html_space(s[j]) && s[j] != '/' && s[j] != '>') tag.name += ascii_lower_char(s[j++]);
    tag.end = read_attributes(s, j, tag);
    return tag;
}

// Elements whose content is text to the tokenizer, never tags.
bool holds_raw_text(const std::string& name) {
    for (const char* raw :
         {"script", "style", "textarea", "title", "xmp", "iframe", "noembed", "noframes"}) {
        if (name == raw) return true;
    }
    return false;
}

// Where the end tag of a raw-text element named `name` begins, from `i` on; npos when none.
std::size_t raw_text_end(std::string_view s, std::size_t i, const std::string& name) {
    for (; (i = s.find("</", i)) != npos; ++i) {
        std::size_t k = 0;
        while (k < name.size() && i + 2 + k < s.size() && ascii_lower_char(s[i + 2 + k]) == name[k]) ++k;
        const std::size_t after = i + 2 + k;
        if (k == name.size() &&
            (after >= s.size() || is_html_space(s[after]) || s[after] == '/' || s[after] == '>')) {
            return i;
        }
    }
    return npos;
}

// The next position to read after a tag: past a raw-text element's content for its start tag.
std::size_t after_tag(std::string_view s, const Tag& tag) {
    if (tag.kind == TagKind::start && holds_raw_text(tag.name)) {
        return raw_text_end(s, tag.end, tag.name);
    }
    return tag.end;
}

// Bytes the character at `i` (a byte of 0x80 or above) takes: 2 for a GBK character, 4 for a
// GB18030 four-byte one, 0 for a stray byte.
std::size_t wide_char_length(std::string_view s, std::size_t i) {
    const auto at = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const auto is_lead = [](unsigned char b) { return b >= 0x81 && b <= 0xFE; };
    const auto is_digit = [](unsigned char b) { return b >= '0' && b <= '9'; };
    if (!is_lead(at(i)) || i + 1 >= s.size()) return 0;
    if (is_digit(at(i + 1))) {
        return i + 3 < s.size() && is_lead(at(i + 2)) && is_digit(at(i + 3)) ? 4 : 0;
    }
    return at(i + 1) >= 0x40 && at(i + 1) != 0x7F && at(i + 1) != 0xFF ? 2 : 0;
}

}  // namespace

std::optional<ElementContent> find_div_by_id(std::string_view page, std::string_view id) {
    std::optional<std::size_t> inside;
    int depth = 0;
    for (std::size_t i = 0; (i = page.find('<', i)) != npos;) {
        const Tag tag = read_tag(page, i);
        if (tag.kind == TagKind::none) {
            ++i;
            continue;
        }
        if (tag.end == npos) break;
        if (tag.kind == TagKind::start && tag.name == "div") {
            if (inside) {
                ++depth;
            } else if (tag.id == id) {
                inside = tag.end;
                depth = 1;
            }
        } else if (tag.kind == TagKind::end && tag.name == "div" && inside && --depth == 0) {
            return ElementContent{*inside, i, true};
        }
        i = after_tag(page, tag);
    }
    if (!inside) return std::nullopt;
    return ElementContent{*inside, page.size(), false};
}

Text visible_text(std::string_view markup) {
    Text out;
    out.reserve(markup.size());
    std::size_t i = 0;
    while (i < markup.size()) {
        const auto byte = static_cast<unsigned char>(markup[i]);
        if (byte == '<') {
            const Tag tag = read_tag(markup, i);
            if (tag.kind != TagKind::none) {
                // A tag that runs to the end leaves the rest as written: no later tag can end
                // outside it, and reading each "<" of it again would cost time squared.
                if (tag.end == npos) {
                    out.append(markup, i, npos);
                    break;
                }
                i = after_tag(markup, tag);
                if (i == npos) break;  // a script to the end shows nothing
                continue;
            }
        }
        if (byte < 0x80 || byte == '<') {
            out += markup[i++];
            continue;
        }
        const std::size_t length = wide_char_length(markup, i);
        if (length == 0) {
            ++i;
            continue;
        }
        out.append(markup, i, length);
        i += length;
    }
    return out;
}

}  // namespace app::download
