// The connectivity and update checks, run on workers as at start, against the demo sites.
#include "app/settings/startup_checks.h"

#include <algorithm>
#include <string>
#include <vector>

#include "app/gbk.h"
#include "app/globals.h"
#include "app/settings/site_settings.h"
#include "platform/gui/desktop.h"
#include "platform/gui/dialogs.h"
#include "platform/gui/program_end.h"
#include "platform/threads/workers.h"
#include "tests/app/gui_fixture.h"

namespace {

namespace gui = platform::gui;
namespace threads = platform::threads;
using app::gbk;

// Copies the bytes of a u8 literal into a std::string unchanged, so the result holds the same
// UTF-8 bytes; this is needed because u8 literals are char8_t in C++20 and do not convert to
// std::string.
std::string utf8(std::u8string_view text) {
    return std::string(reinterpret_cast<const char*>(text.data()), text.size());
}

// Runs a check on a worker, as the creation handler does, and waits for it with events flowing.
void run_on_worker(void (*check)()) {
    // A zero handle means the worker did not start. The ASSERT ends the test here, before join is
    // given a handle that names no thread.
    const threads::Handle handle = threads::start_worker_thread(check);
    ASSERT_NE(handle, 0);
    threads::join(handle);
    // join only waits for the worker to end. Pumping afterwards delivers what the check left for
    // the GUI thread, such as message boxes or the end of the program, so it is recorded before
    // the test looks.
    threads::pump_events();
}

// The separator line that the update message puts between the notes and the date line; every
// expected message below is built with it.
const std::string hyphens(24, '-');

// Sets only the version and the page mode and leaves the other UpdateSettings fields at their
// defaults; update_text sets the page's raw text instead.
demo::UpdateSettings update(std::string version, demo::UpdateMode mode = demo::UpdateMode::normal) {
    demo::UpdateSettings settings;
    settings.version = std::move(version);
    settings.mode = mode;
    return settings;
}

// The text between the page's markers, as given (UTF-8).
demo::UpdateSettings update_text(std::string text) {
    demo::UpdateSettings settings;
    settings.text = std::move(text);
    return settings;
}

// Every other SiteConfig field stays at its default; start_demo takes the result.
demo::SiteConfig with_update(demo::UpdateSettings settings) {
    demo::SiteConfig config;
    config.update = std::move(settings);
    return config;
}

// ---------------------------------------------------------------------------------------------

struct QuietCase {
    // Used as the gtest parameter name, so each name must be unique and made only of letters,
    // digits and underscores.
    const char* name;
    demo::UpdateSettings update;
};

class UpdateCheckQuietTest : public app_test::GuiTest,
                             public ::testing::WithParamInterface<QuietCase> {};

// The program version is set to 1.3 after the demo starts and before the worker runs, so each
// case's page is compared with 1.3.
TEST_P(UpdateCheckQuietTest, NothingIsShownOpenedOrEnded) {
    start_demo(with_update(GetParam().update));
    app::program_version.set("1.3");
    run_on_worker(app::check_for_update_thread);
    EXPECT_TRUE(gui::recorded_message_boxes().empty());
    EXPECT_TRUE(browser_opens().empty());
    EXPECT_TRUE(exits().records().empty());
}

// Each case is quiet for its own reason: the page gives 1.3, or its text has fewer than four
// fields (one field, or nothing after the final separator), or no left marker is found, so no text
// is taken.
INSTANTIATE_TEST_SUITE_P(
    Cases, UpdateCheckQuietTest,
    ::testing::Values(
        QuietCase{"SameVersion", update("1.3")},
        QuietCase{"SameVersionCustomText", update_text("1.3|notes|http://x.test/|2017.1.1")},
        QuietCase{"SingleField", update("1.4", demo::UpdateMode::single_field)},
        QuietCase{"NothingAfterTheFinalSeparator", update("1.4", demo::UpdateMode::three_fields)},
        QuietCase{"NoLeftMarker", update("1.4", demo::UpdateMode::no_marker)}),
    [](const auto& info) { return std::string(info.param.name); });

class UpdateCheckTest : public app_test::GuiTest {};

// A dropped connection means no update text arrives, and the check then behaves as if no update
// exists: there is no box and no end of the program.
TEST_F(UpdateCheckTest, IsQuietWhenThePageIsUnreachable) {
    start_demo(with_update(update("1.4")));
    demo().sites().set_fault(app::settings::update_page_url, demo::Fault::drop);
    app::program_version.set("1.3");
    run_on_worker(app::check_for_update_thread);
    EXPECT_TRUE(gui::recorded_message_boxes().empty());
    EXPECT_TRUE(exits().records().empty());
}

// ---------------------------------------------------------------------------------------------

struct AnnounceCase {
    const char* name;
    demo::UpdateSettings update;
    std::string caption_version;  // after "最新版本"
    std::string message;          // UTF-8, the whole text of the box
    // Every address handed to the browser, in order; an empty list when the address is refused.
    std::vector<std::string> opened;
};

class UpdateCheckAnnounceTest : public app_test::GuiTest,
                                public ::testing::WithParamInterface<AnnounceCase> {};

// For each case the program ends once, with code 0, even when the address is refused, so a refused
// address still produces the box and the exit.
TEST_P(UpdateCheckAnnounceTest, ShowsNotesOpensTheAddressAndEnds) {
    const AnnounceCase& c = GetParam();
    start_demo(with_update(c.update));
    app::program_version.set("1.3");
    run_on_worker(app::check_for_update_thread);

    const auto boxes = gui::recorded_message_boxes();
    // The ASSERT stops the test before boxes[0] is read when no box was shown.
    ASSERT_EQ(boxes.size(), 1u);
    // The caption carries the page's version exactly as given, so " 1.3" keeps its leading space.
    EXPECT_EQ(boxes[0].caption, gbk(u8"最新版本") + c.caption_version);
    // The box holds GBK text, so the UTF-8 expectation is converted the same way before the
    // comparison.
    EXPECT_EQ(boxes[0].text, platform::text::utf8_to_gbk(c.message));
    EXPECT_EQ(browser_opens(), c.opened);
    const auto ended = exits().records();
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_EQ(ended[0].code, 0);
    // The check ran on a worker, but the program's end must be carried out on the GUI thread.
    EXPECT_TRUE(ended[0].on_gui_thread);
}

// The notes expected whenever update() rather than update_text() sets up the page: three lines
// joined by CRLF.
const std::string demo_notes = utf8(u8"修复了若干问题\r\n提升了下载速度\r\n新增分类浏览");
// Starts with CRLF, so the date stands on its own line after the hyphens.
const std::string date_line = "\r\n" + utf8(u8"发布时间：") + "2017.1.1";

// Any version other than 1.3 is announced, older or padded alike. In TenLineBreaksAtMost, eleven
// marks give ten CRLFs and the eleventh mark stays as written, and the fifth field "extra" is
// dropped. For the refused addresses, the box and the exit still happen, but the browser is never
// called.
INSTANTIATE_TEST_SUITE_P(
    Cases, UpdateCheckAnnounceTest,
    ::testing::Values(
        AnnounceCase{"NewerVersion",
                     update("1.4"),
                     "1.4",
                     demo_notes + hyphens + date_line,
                     {"http://news.mozhou.test/download/novel-1.4.zip"}},
        AnnounceCase{"OlderVersionCountsAsAnother",
                     update("1.2"),
                     "1.2",
                     demo_notes + hyphens + date_line,
                     {"http://news.mozhou.test/download/novel-1.2.zip"}},
        AnnounceCase{"LeadingSpaceCountsAsAnother",
                     update_text(" 1.3|A#换行符B|https://news.mozhou.test/d|2017.1.1"),
                     " 1.3",
                     "A\r\nB" + hyphens + date_line,
                     {"https://news.mozhou.test/d"}},
        AnnounceCase{
            "TenLineBreaksAtMost",
            update_text("1.4|0#换行符1#换行符2#换行符3#换行符4#换行符5#换行符6#换行符7#换行符"
                        "8#换行符9#换行符10#换行符11|http://a.test/|2017.1.1|extra"),
            "1.4",
            "0\r\n1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n9\r\n10" + utf8(u8"#换行符") + "11" +
                hyphens + date_line,
            {"http://a.test/"}},
        // The page comes over plain HTTP: what it names must never open a file or a program.
        AnnounceCase{"NonHttpAddressIsNotOpened",
                     update("1.4", demo::UpdateMode::non_http_download),
                     "1.4",
                     demo_notes + hyphens + date_line,
                     {}},
        AnnounceCase{"LocalFileIsNotOpened",
                     update_text("1.4|n|file:///etc/passwd|2017.1.1"),
                     "1.4",
                     "n" + hyphens + date_line,
                     {}},
        AnnounceCase{"ProgramIsNotStarted",
                     update_text("1.4|n|/usr/bin/xterm|2017.1.1"),
                     "1.4",
                     "n" + hyphens + date_line,
                     {}},
        AnnounceCase{"OptionLookingAddressIsNotOpened",
                     update_text("1.4|n|--help http://a.test/|2017.1.1"),
                     "1.4",
                     "n" + hyphens + date_line,
                     {}},
        AnnounceCase{"ScriptAddressIsNotOpened",
                     update_text("1.4|n|javascript:alert(1)|2017.1.1"),
                     "1.4",
                     "n" + hyphens + date_line,
                     {}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------

int exit_routine_runs = 0;
// Written by after_free_globals and reset in the fixture's SetUp, because these values live at
// namespace scope and would otherwise carry over from one test to the next.
bool exit_routine_on_gui_thread = false;
bool globals_released_before = false;

// Registered after free_globals: sees what it left.
void after_free_globals() {
    // A count rather than a flag, so that a routine run twice is also caught.
    ++exit_routine_runs;
    exit_routine_on_gui_thread = std::this_thread::get_id() == app_test::GuiTest::gui_thread_id();
    // True only if both cover image pointers are already null at the moment this routine runs.
    globals_released_before =
        app::shelf_cover_images == nullptr && app::result_cover_images == nullptr;
}

class ConnectivityCheckTest : public app_test::GuiTest {
  protected:
    void SetUp() override {
        // The base SetUp runs first; the flags are cleared after it, just before the test body.
        GuiTest::SetUp();
        exit_routine_runs = 0;
        exit_routine_on_gui_thread = false;
        globals_released_before = false;
    }
};

TEST_F(ConnectivityCheckTest, ProbeWithAnEmptyAnswerTellsTheUserAndEndsOnTheGuiThread) {
    start_demo();
    // The probe is keyed as the host followed by "/", the form the demo logs. An empty body is
    // enough to count as no connection.
    demo().sites().set_fault(app::settings::connectivity_probe_host + std::string("/"),
                             demo::Fault::empty_body);
    // The registration order matters: globals_released_before can only become true if free_globals
    // runs before after_free_globals.
    gui::register_exit_routine(app::free_globals);
    gui::register_exit_routine(after_free_globals);
    run_on_worker(app::check_connectivity_thread);

    const auto boxes = gui::recorded_message_boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, gbk(u8"无法连接互联网"));
    EXPECT_EQ(boxes[0].caption, gbk(u8"信息："));
    const auto ended = exits().records();
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_EQ(ended[0].code, 0);
    EXPECT_TRUE(ended[0].on_gui_thread);
    // Exactly one run, on the GUI thread, after the globals were released: the exit routines run
    // as part of the program's end, not on the worker.
    EXPECT_EQ(exit_routine_runs, 1);
    EXPECT_TRUE(exit_routine_on_gui_thread);
    EXPECT_TRUE(globals_released_before);
}

TEST_F(ConnectivityCheckTest, ProbeThatIsDroppedCountsAsNoConnection) {
    start_demo();
    demo().sites().set_fault(app::settings::connectivity_probe_host + std::string("/"),
                             demo::Fault::drop);
    run_on_worker(app::check_connectivity_thread);
    // Only the counts are checked here, since the previous test checks the box and the exit in
    // detail.
    ASSERT_EQ(gui::recorded_message_boxes().size(), 1u);
    ASSERT_EQ(exits().records().size(), 1u);
}

TEST_F(ConnectivityCheckTest, ProbeThatAnswersLeavesTheProgramRunning) {
    start_demo();
    run_on_worker(app::check_connectivity_thread);
    EXPECT_TRUE(gui::recorded_message_boxes().empty());
    EXPECT_TRUE(exits().records().empty());
    // The cover image globals are still allocated, so free_globals did not run.
    EXPECT_NE(app::shelf_cover_images, nullptr);
}

// ---------------------------------------------------------------------------------------------
// A check stopped while the demo holds its answer back: the request is cut short, which says
// nothing about the network or the update page.

struct StoppedCase {
    const char* name;
    void (*check)();
    // The probe's host with "/" appended, or the update page's host and path, with no scheme.
    std::string address;  // as the demo logs it
};

class StoppedCheckTest : public app_test::GuiTest,
                         public ::testing::WithParamInterface<StoppedCase> {};

TEST_P(StoppedCheckTest, ReportsNothingAndLeavesTheProgramRunning) {
    demo::SiteConfig config = with_update(update("1.4"));
    // 600000 ms is ten minutes, far longer than the test waits, so the answer is never sent before
    // the worker is killed.
    config.latency_ms = 600000;  // held until the demo stops
    start_demo(config);
    app::program_version.set("1.3");
    // Started directly rather than through run_on_worker, because joining would block until the
    // held answer arrived.
    const threads::Handle handle = threads::start_worker_thread(GetParam().check);
    ASSERT_NE(handle, 0);
    // Reads the demo's request log, so the worker is killed only once its request is in flight;
    // killing it earlier would test a check that never asked anything.
    const auto asked = [this] {
        const std::vector<std::string> urls = demo().sites().requested_urls();
        return std::find(urls.begin(), urls.end(), GetParam().address) != urls.end();
    };
    while (!asked()) threads::wait_with_events(5);
    EXPECT_TRUE(threads::kill_thread(handle));
    // Delivers anything the killed worker had already posted, so a queued box or exit would be
    // caught by the checks below.
    threads::pump_events();

    EXPECT_TRUE(gui::recorded_message_boxes().empty());
    EXPECT_TRUE(browser_opens().empty());
    EXPECT_TRUE(exits().records().empty());
    EXPECT_NE(app::shelf_cover_images, nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StoppedCheckTest,
    ::testing::Values(StoppedCase{"Connectivity", app::check_connectivity_thread,
                                  app::settings::connectivity_probe_host + std::string("/")},
                      StoppedCase{"Update", app::check_for_update_thread,
                                  "news.mozhou.test/update.html"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
