// Marker routines over arbitrary pages and markers.
#include <fuzzer/FuzzedDataProvider.h>

#include <string>

#include "fuzz/fuzz_check.h"
#include "webaccess/regex_object.h"
#include "webaccess/text_tools.h"

namespace {

// An empty part counts as contained, so an extraction that yields nothing passes the checks below.
bool contains(const std::string& text, const std::string& part) {
    return part.empty() || text.find(part) != std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    const std::string left = input.ConsumeRandomLengthString(16);
    const std::string right = input.ConsumeRandomLengthString(16);
    // Starts run from -2 to 64, so negative starts and starts past short texts are exercised too.
    const int start = input.ConsumeIntegralInRange(-2, 64);
    const bool case_sensitive = input.ConsumeBool();
    const std::string text = input.ConsumeRemainingBytesAsString();

    // A text between two markers is a piece of the text.
    FUZZ_CHECK(contains(text, webaccess::text_between(text, left, right, start, case_sensitive)));

    webaccess::TextArray items;
    const int count = webaccess::extract_all_between(text, left, right, items);
    FUZZ_CHECK(count == static_cast<int>(items.size()));
    for (const auto& item : items) FUZZ_CHECK(contains(text, item));

    webaccess::ExtractOptions options;
    // The same start doubles as the length limit, so zero and negative limits reach the options
    // path.
    options.max_length = start;
    options.prefix = left;
    options.keep_left_marker = case_sensitive;
    options.keep_right_marker = true;
    webaccess::extract_all_between(text, left, right, items, options);

    const std::string removed = webaccess::remove_first_span(text, left, right);
    FUZZ_CHECK(removed.size() <= text.size());

    const int occurrences = webaccess::count_occurrences(text, left, case_sensitive);
    FUZZ_CHECK(occurrences >= 0);
    // The count may reach one more than the text's byte count, never more.
    FUZZ_CHECK(occurrences <= static_cast<int>(text.size()) + 1);

    // The pair list holds both directions, so each marker is also the replacement for the other.
    webaccess::replace_pairs(text, start, start, case_sensitive, {{left, right}, {right, left}});
    // Every call above must leave webaccess::com_depth at zero, whatever its input.
    FUZZ_CHECK(webaccess::com_depth() == 0);
    return 0;
}
