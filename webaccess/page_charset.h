#pragma once
// Which charset a page is in, decided as browsers decide it: a byte-order mark; else the charset
// of the Content-Type header; else a <meta> declaration within the first 1024 bytes; and only
// when nothing declares one, the bytes themselves (valid UTF-8 is UTF-8, anything else GB18030).
//
// One safety net for misconfigured servers: a page declared UTF-8 whose non-ASCII bytes are
// largely not UTF-8 is a GBK page behind a default declaration, and is read as GB18030.
#include <cstddef>
#include <string>
#include <string_view>

#include "webaccess/types.h"

namespace webaccess {

enum class CharsetSource {
    byte_order_mark,
    header,           // the charset parameter of Content-Type
    meta,             // <meta charset> or <meta http-equiv="Content-Type" content="...charset=">
    bytes,            // nothing declared one
    misdeclared_utf8  // declared UTF-8, but its non-ASCII bytes are largely not
};

struct PageCharset {
    std::string name;  // iconv's name: "UTF-8", "GB18030", "BIG5-HKSCS", "CP1252", ...
    CharsetSource source = CharsetSource::bytes;
    std::size_t mark_length = 0;  // the byte-order mark to skip
};

// The charset a label names ("utf8", " GBK ", "latin1"; any letter case, surrounding spaces
// ignored), as iconv's name; empty for a label browsers do not know. All GBK labels name
// GB18030, GBK's superset.
std::string charset_for_label(std::string_view label);
// The charset parameter of a Content-Type value ("text/html; charset=\"utf-8\""), as written;
// empty when there is none.
std::string_view content_type_charset(std::string_view content_type);
// The charset a <meta> tag declares within the first 1024 bytes of the page, as iconv's name;
// empty when none does. Tags are read as HTML reads them: a "charset" in a comment, a script
// tag or the text is no declaration.
std::string meta_declared_charset(std::string_view page);
// Whether more than a quarter of the non-ASCII bytes are not part of a well-formed UTF-8
// sequence. GBK text read as UTF-8 has about two thirds of such bytes (rarely under a half,
// even in a line of ten characters); a UTF-8 page that a server damaged has a few per cut or
// stray byte. A quarter keeps both far from the line; when in doubt GB18030 keeps every byte.
bool largely_not_utf8(std::string_view bytes);

PageCharset decide_page_charset(std::string_view body, std::string_view content_type);

// The page as local-code-page text. A sequence that is malformed in the page's charset is
// dropped and costs only its own character; a GB18030 page is kept byte for byte.
Text page_to_local_text(Bytes body, std::string_view content_type);

}  // namespace webaccess
