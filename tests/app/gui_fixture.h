#pragma once
// A GUI test: its own temporary HOME, the offscreen platform, the form run time, fresh globals,
// message boxes / folder choosers / browser opens recorded instead of shown, and the process
// exit replaced by a recorder. Tests that reach the network start the demo sites first
// (start_demo), so that nothing leaves 127.0.0.1.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "demo/demo_sites.h"
#include "platform/gui/application.h"
#include "tests/support/demo_proxy.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_home.h"

namespace app_test {

struct ExitRecord {
    int code = -1;
    bool on_gui_thread = false;
};

// What the replaced process exit saw; filled on whichever thread ended the program.
class ExitRecorder {
public:
    void record(int code);
    std::vector<ExitRecord> records() const;
    void clear();

private:
    mutable std::mutex lock_;  // guards records_
    std::vector<ExitRecord> records_;
};

// Sets up what every app test needs; `with_application` false leaves the Application to the
// code under test (program_entry makes its own).
class GuiTest : public ::testing::Test {
protected:
    explicit GuiTest(bool with_application = true) : with_application_(with_application) {}
    void SetUp() override;
    void TearDown() override;

    void start_demo(demo::SiteConfig config = {});
    test_support::DemoProxy& demo() { return *demo_; }
    const test_support::TempHome& home() const { return *home_; }
    const ExitRecorder& exits() const { return *exit_recorder(); }
    // Addresses handed to the browser during this test.
    std::vector<std::string> browser_opens() const;

    // Handles GUI events until no worker is left running (at most max_ms); true when none is.
    static bool wait_for_workers(int max_ms = 10000);

public:
    static std::thread::id gui_thread_id();
    static ExitRecorder* exit_recorder();

private:
    bool with_application_;
    std::size_t browser_opens_before_ = 0;
    std::unique_ptr<test_support::TempHome> home_;
    test_support::ScopedEnv env_;
    std::unique_ptr<platform::gui::Application> application_;
    std::unique_ptr<test_support::DemoProxy> demo_;
};

}  // namespace app_test
