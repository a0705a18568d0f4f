// Chapter pages read as a browser reads them, over arbitrary bytes: the text container and its
// end, the text a title shows, and the notice check.
#include <string>
#include <string_view>

#include "app/download/html_markup.h"
#include "app/download/site_notice.h"
#include "fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string page(reinterpret_cast<const char*>(data), size);

    // The container lies inside the page, after a start tag that holds "content".
    if (const auto container = app::download::find_div_by_id(page, "content")) {
        FUZZ_CHECK(container->from <= container->to);
        FUZZ_CHECK(container->to <= page.size());
        FUZZ_CHECK(container->closed == (container->to < page.size()));
        FUZZ_CHECK(container->from > 0 && page[container->from - 1] == '>');
        FUZZ_CHECK(page.rfind("content", container->from) != std::string::npos);
    }

    // What a fragment shows is never more than it holds; text without "<" shows itself, stray
    // bytes aside.
    const std::string shown = app::download::visible_text(page);
    FUZZ_CHECK(shown.size() <= page.size());
    if (page.find('<') == std::string::npos) {
        FUZZ_CHECK(app::download::visible_text(shown) == shown);
    }

    app::download::is_site_notice(page);
    return 0;
}
