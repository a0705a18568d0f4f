#pragma once
// The main window's search pages, built without the start-up checks, over the scripted demo
// sites; each test has its own home folder and records its message boxes.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/gbk.h"
#include "app/globals.h"
#include "app/main_window.h"
#include "platform/gui/dialogs.h"
#include "tests/search/scripted_sites.h"
#include "tests/support/temp_home.h"

namespace search_test {

using app::gbk;

// Handles GUI events until pred holds or timeout_ms passes; pred's last value.
bool wait_until(const std::function<bool()>& pred, int timeout_ms = 10000);
// Handles GUI events for ms milliseconds.
void settle(int ms);
// Waits until no worker is left, then handles the GUI calls they left queued: from then on
// nothing can change what the window shows. False when a worker was still running at timeout_ms.
bool all_workers_ended(int timeout_ms = 10000);

// The text the program shows for a UTF-8 literal of the demo (GBK).
std::string gbk_of(const std::string& utf8);

constexpr int page(app::TabPage tab) { return static_cast<int>(tab); }
// A genre result page as the service is asked for it: host, path and query.
std::string genre_page_address(int page_index, int genre);

class SearchPageTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    app::MainWindow& w() { return *window_; }
    ScriptedSites& sites() { return *sites_; }
    int current_tab() const { return window_->tabs->currentPage(); }
    app::PageState state() const { return app::current_page_state(); }
    std::vector<std::string> messages() const;
    // The result arrays, read under their lock.
    std::vector<app::Text> titles() const;
    std::vector<app::Text> book_urls() const;
    // Types into "编辑框1" and clicks "搜索"; then waits for page_state to leave search_running.
    void search_for(const app::Text& keyword);
    // Waits for the result list to hold n items with their texts and the list to be refreshed.
    bool wait_for_items(int n, int timeout_ms = 10000);
    // The GBK titles of a genre page of the demo, in page order.
    std::vector<app::Text> genre_titles(int genre, int page_index);

  private:
    std::unique_ptr<test_support::TempHome> home_;
    std::unique_ptr<ScriptedSites> sites_;
    app::MainWindow* window_ = nullptr;
};

}  // namespace search_test
