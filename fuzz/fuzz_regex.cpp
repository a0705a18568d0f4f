// The regular-expression object over arbitrary pages, with the program's own patterns and,
// for some inputs, a pattern taken from the input itself.
#include <fuzzer/FuzzedDataProvider.h>

#include <string>

#include "fuzz/fuzz_check.h"
#include "webaccess/regex_object.h"

namespace {

// The search-result pattern with six capture groups; the short form below drops the last group and
// ends on a single any-character class.
constexpr char kResultPattern[] =
    "150px;\">[\\s]+<img src=\"([\\s\\S]*?)\"[\\S\\s]+?href=\"([\\s\\S]*?)\"[\\s]+title=\"([\\s\\S]*?)\"[\\S\\s]+?"
    "<p class=\"result-game-item-desc\">([\\s\\S]*?)</p>[\\S\\s]+?<span>[\\s]+([\\s\\S]*?)[\\s]+</span>"
    "[\\S\\s]+?target=\"_blank\">([\\s\\S]*?)</a>";
constexpr char kResultPatternShort[] =
    "150px;\">[\\s]+<img src=\"([\\s\\S]*?)\"[\\S\\s]+?href=\"([\\s\\S]*?)\"[\\s]+title=\"([\\s\\S]*?)\"[\\S\\s]+?"
    "<p class=\"result-game-item-desc\">([\\s\\S]*?)</p>[\\S\\s]+?<span>[\\s]+([\\s\\S]*?)[\\s]+</span>[\\S\\s]";

// Besides page patterns, a plain literal with no groups and an alternation that can match empty
// text with an unmatched group exercise the edge cases of the readers.
const char* const kPatterns[] = {
    kResultPattern,
    kResultPatternShort,
    "href=\"([\\s\\S]*?)\".+?\">([\\s\\S]*?)</a>",
    "<dd> <a style=\"\" href=\"([\\s\\S]*?)\">([\\s\\S]*?)</a>",
    "<([\\s\\S]*?)>",
    "<li><a href=\"",
    "(a)?(b*)|^$",
};

// Every match and group text is the subject's own bytes at the position reported for it.
void check_reads(const webaccess::RegexObject& regex, const std::string& subject) {
    const int count = regex.match_count();
    const int groups = regex.submatch_count();
    for (int i = 1; i <= count; ++i) {
        // The sentinel -5 is outside every value a read may report, so a position left unwritten
        // fails the check.
        int position = -5;
        const std::string text = regex.match_text(i, &position);
        FUZZ_CHECK(position >= 0 && subject.compare(static_cast<std::size_t>(position), text.size(), text) == 0);
        for (int g = 1; g <= groups; ++g) {
            int group_position = -5;
            const std::string group = regex.submatch_text(i, g, &group_position);
            // -1 marks a group that took no part in the match, and such a group must read as
            // empty.
            FUZZ_CHECK(group_position >= -1);
            if (group_position >= 0) {
                FUZZ_CHECK(subject.compare(static_cast<std::size_t>(group_position), group.size(), group) == 0);
            } else {
                FUZZ_CHECK(group.empty());
            }
        }
    }
    // An index one past the last match must read as empty.
    FUZZ_CHECK(regex.match_text(count + 1).empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    // The range includes the table size itself, one past the last index, which selects a pattern
    // read from the input instead.
    const std::size_t choice = input.ConsumeIntegralInRange<std::size_t>(0, std::size(kPatterns));
    const std::string pattern = choice < std::size(kPatterns) ? std::string(kPatterns[choice])
                                                              : input.ConsumeRandomLengthString(64);
    const bool case_sensitive = input.ConsumeBool();
    const bool multiline = input.ConsumeBool();
    const bool global = input.ConsumeBool();
    const bool quote_marker = input.ConsumeBool();
    const std::string subject = input.ConsumeRemainingBytesAsString();

    webaccess::RegexObject regex;
    const bool ok = regex.execute(pattern, subject, case_sensitive, multiline, global, quote_marker);
    // A failed execute must leave no matches behind.
    FUZZ_CHECK(ok || regex.match_count() == 0);
    check_reads(regex, subject);
    // The copy is read against the same subject, so it must carry every match and position of the
    // original.
    auto twin = regex.copy();
    check_reads(*twin, subject);
    // The template uses every dollar token, including $9, beyond the groups most patterns have.
    regex.replace("[$1|$&|$`|$'|$$|$9]");
    // Both objects are destroyed before com_depth is checked, so the check covers their teardown
    // as well.
    regex.destroy();
    twin->destroy();
    FUZZ_CHECK(webaccess::com_depth() == 0);
    return 0;
}
