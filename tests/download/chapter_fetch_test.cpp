#include "app/download/chapter_fetch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <vector>

#include "platform/threads/workers.h"

namespace app::download {
namespace {

const Text good_page = "<!--go-->text<!--over-->";
const Text empty_body_page = "<!--go--><p></p><!--over-->";

// Answers the listed pages in turn, then the last one again.
struct ScriptedSite {
    std::vector<Text> answers;
    int calls = 0;
    Text operator()(const Text&) {
        const Text& answer = answers[std::min<std::size_t>(calls, answers.size() - 1)];
        ++calls;
        return answer;
    }
};

TEST(FetchChapter, RetriesFailedAndEmptyPages) {
    struct Case {
        std::vector<Text> answers;
        std::optional<Text> result;
        int calls;
    };
    const Case cases[] = {
        {{good_page}, Text("text"), 1},
        {{"", good_page}, Text("text"), 2},
        {{"", empty_body_page, good_page}, Text("text"), 3},
        {{"", "", "", good_page}, std::nullopt, 3},
        {{empty_body_page}, std::nullopt, 3},
    };
    for (const Case& c : cases) {
        ScriptedSite site{c.answers};
        const auto result = fetch_chapter(SiteFamily::site_family_a, "u",
                                          [&site](const Text& url) { return site(url); });
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(site.calls, c.calls);
    }
}

TEST(FetchChapter, PausesGrowBetweenAttempts) {
    ScriptedSite site{{""}};
    const auto start = std::chrono::steady_clock::now();
    fetch_chapter(SiteFamily::site_family_b, "u", [&site](const Text& url) { return site(url); });
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(3 * retry_pause_ms));
}

TEST(FetchChapter, StopRequestEndsTheRetries) {
    std::atomic<int> calls{0};
    std::optional<Text> result = Text("unset");
    // The stop arrives while the first attempt is in flight, as when the program ends.
    const auto handle = platform::threads::start_worker_thread([&] {
        result = fetch_chapter(SiteFamily::site_family_a, "u", [&](const Text&) {
            ++calls;
            platform::threads::request_stop(platform::threads::current_handle());
            return Text();
        });
    });
    ASSERT_NE(handle, 0);
    EXPECT_TRUE(platform::threads::join(handle));
    EXPECT_EQ(result, std::nullopt);
    EXPECT_EQ(calls, 1);
}

TEST(FetchBookPage, RetriesOnlyEmptyPages) {
    ScriptedSite site{{"", "page"}};
    EXPECT_EQ(fetch_book_page("u", [&site](const Text& url) { return site(url); }), "page");
    ScriptedSite dead{{""}};
    EXPECT_EQ(fetch_book_page("u", [&dead](const Text& url) { return dead(url); }),
              std::nullopt);
    EXPECT_EQ(dead.calls, fetch_attempts);
}

}  // namespace
}  // namespace app::download
