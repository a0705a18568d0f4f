// Cookie merging over arbitrary cookie lists.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <set>
#include <string>

#include "fuzz/fuzz_check.h"
#include "platform/text/gbk_text.h"
#include "webaccess/cookies.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    std::string cookies = input.ConsumeRandomLengthString(size);
    std::string received = input.ConsumeRemainingBytesAsString();
    const std::string merged = webaccess::merge_cookies(cookies, received);
    FUZZ_CHECK(merged == cookies);
    FUZZ_CHECK(platform::text::remove_spaces(received) == received);
    // Every item of the merged list appears once. (An item that ends in a lone lead byte takes
    // the ";" after it as its trail byte once joined, so this holds for single-byte texts only.)
    if (std::none_of(data, data + size, [](uint8_t b) { return b >= 0x80; })) {
        std::set<std::string> seen;
        for (const auto& item : platform::text::split(merged, "; ")) FUZZ_CHECK(seen.insert(item).second);
    }
    // Merged lists are themselves valid input.
    std::string again = merged;
    std::string none;
    webaccess::merge_cookies(again, none);
    return 0;
}
