// Charset conversion and percent-encoding over arbitrary page bytes.
#include <string>

#include "fuzz/fuzz_check.h"
#include "platform/text/codepage.h"
#include "webaccess/charset.h"
#include "webaccess/page_charset.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::string gbk = webaccess::convert_charset(bytes);
    // Valid UTF-8 (without a byte-order mark) comes back unchanged through GBK: nothing is lost.
    const bool valid = platform::text::convert(bytes, "UTF-8", "UTF-32LE").has_value();
    if (valid && bytes.compare(0, 3, "\xEF\xBB\xBF") != 0) {
        FUZZ_CHECK(webaccess::convert_charset(gbk, std::string("GBK"), std::string("UTF-8")) ==
                   bytes);
    }
    webaccess::convert_charset(bytes, std::string("GBK"), std::string("UTF-8"),
                               static_cast<int>(size % 7) - 1);
    FUZZ_CHECK(webaccess::url_encode(bytes).size() == bytes.size() * 3);
    webaccess::url_encode(bytes, true, true);
    const std::string wide = webaccess::multibyte_to_wide(bytes, 936);
    FUZZ_CHECK(wide.size() % 2 == 0);
    webaccess::wide_to_multibyte(wide, 65001);
    webaccess::wide_to_multibyte(bytes, 0);

    // The charset of a page as the request routine decides it, the first line as the header.
    const std::size_t line_end = bytes.find('\n');
    const std::string content_type = line_end == std::string::npos ? "" : bytes.substr(0, line_end);
    const webaccess::PageCharset charset = webaccess::decide_page_charset(bytes, content_type);
    FUZZ_CHECK(!charset.name.empty());
    const std::string text = webaccess::page_to_local_text(bytes, content_type);
    // A page in the local code page is kept byte for byte.
    if (charset.name == platform::text::local_code_page()) FUZZ_CHECK(text == bytes);
    return 0;
}
