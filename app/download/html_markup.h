#pragma once
// Pages read as a browser reads them: where a tag starts and ends, what its attributes are, and
// what of a fragment of markup is shown as text. Works on GBK and ASCII-compatible bytes alike:
// every byte that shapes markup ("<", ">", quotes, "=", "/", spaces) is below 0x40 and so never
// the second byte of a GBK character.
#include <cstddef>
#include <optional>
#include <string_view>

#include "webaccess/types.h"

namespace app::download {

using webaccess::Text;

// The content of an element: the bytes between its start tag's ">" and its end tag's "<".
struct ElementContent {
    std::size_t from = 0;
    std::size_t to = 0;
    // False when the page ends before the element does; `to` is then the page's end.
    bool closed = true;
};

// The first <div> whose id is exactly `id`, its attributes read as an HTML tokenizer reads them
// (any letter case in names, spaces around "=", double, single or no quotes, other attributes
// first; of two id attributes the first counts). Its content ends at the </div> that closes it,
// nested divs counted. Comments and the contents of scripts and styles hold no tags.
std::optional<ElementContent> find_div_by_id(std::string_view page, std::string_view id);

// A fragment of markup as a browser shows it, before references are decoded: tags and comments
// removed. A "<" that starts no tag (not followed by an ASCII letter, "/", "!" or "?") is text;
// a tag that never ends is kept with all that follows it, as written. A stray byte (a GBK lead byte without its second byte) is
// dropped, so that it cannot join what follows it into another character.
Text visible_text(std::string_view markup);

}  // namespace app::download
