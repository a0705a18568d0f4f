/*
 * Checks merge_cookies, which folds a received cookie string into the stored one, and the helpers
 * for cookie names and list lookups. merge_cookies returns the merged list and also writes that
 * list back into its first argument. It rewrites its second argument as well, so each case checks
 * all three results.
 */
#include "webaccess/cookies.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/text/gbk_literals.h"

using namespace webaccess;
using std::string;

TEST(MergeCookies, MergesReceivedItemsOverTheOldList) {
    struct Case {
        string cookies, received, expected, received_after;
    };
    // Received items come first and replace old ones of the same name. A value of exactly
    // "deleted" removes the name, and names are case-sensitive. The first of repeated old names
    // wins, and spaces inside values are removed.
    const Case cases[] = {
        {"a=1; b=2", "b=3; c=4", "b=3; c=4; a=1", "b=3;c=4"},
        {"a=1; b=2", "a=deleted", "b=2", "a=deleted"},
        {"", "", "", ""},
        {"a=1;a=2; b=3", "", "a=1; b=3", ""},
        {"", "x=1; x=2", "x=1; x=2", "x=1;x=2"},
        {"", "x=1; x=1", "x=1", "x=1;x=1"},
        {"A=1", "a=2", "a=2; A=1", "a=2"},
        {"", "a=Deleted; x=undeleted", "a=Deleted; x=undeleted", "a=Deleted;x=undeleted"},
        {"deleted=deleted; k=v", "=deleted", "k=v", "=deleted"},
        {"a=hello world", "", "a=helloworld", ""},
        {"a=1;", "b=2;", "b=2; a=1", "b=2;"},
        {"a=1;;b=2", "", "a=1; ; b=2", ""},
        {"a=1;;b=2;;c=3", "", "a=1; ; b=2; c=3", ""},
        {"flag; =v", "", "flag; =v", ""},
        {string("n=") + gbk::kFullSpace + gbk::kZhong, "", string("n=") + gbk::kZhong, ""},
    };
    for (const auto& c : cases) {
        string cookies = c.cookies;
        string received = c.received;
        const string merged = merge_cookies(cookies, received);
        EXPECT_EQ(merged, c.expected) << c.cookies << " + " << c.received;
        EXPECT_EQ(cookies, c.expected);
        EXPECT_EQ(received, c.received_after);
    }
}

TEST(CookieHelpers, NamesAndLookups) {
    EXPECT_EQ(cookie_name("flag"), "flag");
    EXPECT_EQ(cookie_name("=v"), "");
    EXPECT_EQ(cookie_name(" a =1=2"), "a");
    // cookies_contain_name answers 1 or 0 and compares names case-sensitively.
    EXPECT_EQ(cookies_contain_name({"a=1", "b=2"}, "b"), 1);
    EXPECT_EQ(cookies_contain_name({"a=1", "b=2"}, "B"), 0);
    EXPECT_EQ(cookies_contain_name({}, ""), 0);
    // find_in_text_array gives the 1-based index of the first equal item, or -1 when none matches
    // or the needle is empty.
    EXPECT_EQ(find_in_text_array({}, "a"), -1);
    EXPECT_EQ(find_in_text_array({"a", "b", "a"}, "a"), 1);
    EXPECT_EQ(find_in_text_array({"a", "b", "a"}, "b"), 2);
    EXPECT_EQ(find_in_text_array({"a"}, ""), -1);
    // dedupe_joined_list keeps first occurrences and joins them with the same separator.
    EXPECT_EQ(dedupe_joined_list("a, b, a, c, b", ", "), "a, b, c");
    EXPECT_EQ(dedupe_joined_list("", "; "), "");
    EXPECT_EQ(dedupe_joined_list("x", "--"), "x");
}
