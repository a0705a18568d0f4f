// URL and header parsing over arbitrary URLs and header lines.
#include <string>

#include "fuzz/fuzz_check.h"
#include "webaccess/url_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string url(reinterpret_cast<const char*>(data), size);
    for (const bool main_domain : {false, true}) {
        for (const bool keep_port : {false, true}) {
            const std::string host = webaccess::url_host(url, main_domain, keep_port);
            // For all four flag combinations, a host is at most eight bytes longer than the URL.
            FUZZ_CHECK(host.size() <= url.size() + 8);
        }
    }
    FUZZ_CHECK(webaccess::url_port(url) >= 0);
    const std::string path = webaccess::url_path(url);
    // A path always starts with "/", and anything other than the bare "/" must occur in the URL.
    FUZZ_CHECK(!path.empty() && path[0] == '/');
    FUZZ_CHECK(path == "/" || url.find(path) != std::string::npos);
    const std::string value = webaccess::header_value(url);
    // A header value is strictly shorter than its line unless it is empty.
    FUZZ_CHECK(value.size() < url.size() || value.empty());
    return 0;
}
