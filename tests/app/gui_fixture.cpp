/*
 * Gives each GUI test its own surroundings: a fresh temporary HOME with a private runtime folder,
 * the offscreen platform, reset program-end state, and message boxes and browser opens recorded
 * instead of shown. The process exit is replaced by a recorder that also leaves a running Qt event
 * loop. The recorder and the GUI thread id are file-scope statics shared by every test, so SetUp
 * must run on the thread that counts as the GUI thread. TearDown stops the workers before dropping
 * the demo proxy and the Application.
 */
#include "tests/app/gui_fixture.h"

#include <QCoreApplication>
#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "app/globals.h"
#include "app/settings/download_folder.h"
#include "platform/gui/desktop.h"
#include "platform/gui/dialogs.h"
#include "platform/gui/program_end.h"
#include "platform/threads/workers.h"

namespace app_test {

namespace gui = platform::gui;
namespace threads = platform::threads;

namespace {
std::thread::id the_gui_thread;
ExitRecorder the_exit_recorder;
}  // namespace

void ExitRecorder::record(int code) {
    std::lock_guard lock(lock_);
    // on_gui_thread compares with the id that SetUp stored, so a record made by a worker reads
    // false; the lock lets workers and the GUI thread record at the same time.
    records_.push_back({code, std::this_thread::get_id() == the_gui_thread});
}

std::vector<ExitRecord> ExitRecorder::records() const {
    std::lock_guard lock(lock_);
    return records_;
}

void ExitRecorder::clear() {
    std::lock_guard lock(lock_);
    records_.clear();
}

std::thread::id GuiTest::gui_thread_id() { return the_gui_thread; }
ExitRecorder* GuiTest::exit_recorder() { return &the_exit_recorder; }

void GuiTest::SetUp() {
    env_.set("QT_QPA_PLATFORM", "offscreen");
    the_gui_thread = std::this_thread::get_id();
    the_exit_recorder.clear();
    home_ = std::make_unique<test_support::TempHome>();
    const std::filesystem::path runtime_dir = home_->path() / ".runtime";
    std::filesystem::create_directories(runtime_dir);
    // XDG runtime directories are expected to be owner-only (0700), and Qt warns about one that is
    // not.
    std::filesystem::permissions(runtime_dir, std::filesystem::perms::owner_all);
    env_.set("XDG_RUNTIME_DIR", runtime_dir.string());
    gui::reset_program_end_for_tests();
    gui::set_exit_function([](int code) {
        the_exit_recorder.record(code);
        // Leaves a running message loop, as the end of the process would.
        if (QCoreApplication::instance() != nullptr) QCoreApplication::exit(code);
    });
    gui::reset_dialog_hooks();
    gui::record_message_boxes(true);
    gui::record_browser_opens(true);
    // Recorded browser opens are not cleared between tests, so this count marks where this test's
    // own opens start in browser_opens().
    browser_opens_before_ = gui::recorded_browser_opens().size();
    if (with_application_) {
        application_ = std::make_unique<gui::Application>();
        app::init_globals();
    }
    app::forget_chosen_download_folder();
}

void GuiTest::TearDown() {
    // Workers are stopped first, so none of them still talks to the demo proxy or touches the
    // Application when those are destroyed below.
    threads::stop_all_workers(5000);
    demo_.reset();
    // Window-system events still queued would reach the next Application of this process.
    if (application_) threads::pump_events();
    application_.reset();
    home_.reset();
}

void GuiTest::start_demo(demo::SiteConfig config) {
    demo_ = std::make_unique<test_support::DemoProxy>(std::move(config));
}

std::vector<std::string> GuiTest::browser_opens() const {
    const std::vector<std::string> all = gui::recorded_browser_opens();
    return {all.begin() + static_cast<std::ptrdiff_t>(browser_opens_before_), all.end()};
}

bool GuiTest::wait_for_workers(int max_ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(max_ms);
    // Polls every 10 ms with events handled, so what workers post to the GUI thread is taken in;
    // the last pump_events takes in whatever is still queued after the last worker ended.
    while (threads::running_worker_count() > 0) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        threads::wait_with_events(10);
    }
    threads::pump_events();
    return true;
}

}  // namespace app_test
