// Covers built to cost CPU: a JPEG of far too many scans is refused while the page's other covers
// load, and a cover still decoding when its page is superseded stops costing anything.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <optional>

#include "app/search/category_browse.h"
#include "app/search/results.h"
#include "app/search/search_addresses.h"
#include "demo/catalogue.h"
#include "platform/gui/image_bytes.h"
#include "platform/gui/image_group.h"
#include "platform/gui/image_handles.h"
#include "platform/gui/label.h"
#include "platform/image/decode.h"
#include "platform/threads/workers.h"
#include "test_images.h"
#include "tests/search/search_fixture.h"

namespace search_test {
namespace {

using app::PageState;

class HostileCoversTest : public SearchPageTest {
  protected:
    std::vector<std::string> history_covers(int page_index) {
        std::vector<std::string> covers;
        for (const demo::Book* book :
             sites().catalogue().genre_page(app::genre_history, page_index)) {
            covers.push_back(book->cover_url());
        }
        return covers;
    }
    QImage shown_cover(int item) {
        return platform::gui::image_for_handle(w().results->partValue(item, 1));
    }
};

// A 2000 x 2000 progressive JPEG whose last scan is repeated 200,000 times (Huffman coded) or
// 20,000 times (arithmetic coded) leaves its item without a picture; the page's other covers,
// decoded by the same workers, show.
TEST_F(HostileCoversTest, JpegsOfTooManyScansAreRefusedWhileTheOtherCoversLoad) {
    using test_images::JpegCoding;
    const std::vector<std::string> covers = history_covers(0);
    ASSERT_GE(covers.size(), 4u);
    sites().script(covers[0], Script::serving(test_images::jpeg_of_scans(2000, 2000, 200'000,
                                                                         JpegCoding::huffman)));
    sites().script(covers[1], Script::serving(test_images::jpeg_of_scans(2000, 2000, 20'000,
                                                                         JpegCoding::arithmetic)));
    const std::string normal = test_images::progressive_jpeg(600, 800);
    sites().script(covers[2], Script::serving(normal));

    app::handle_category_history_click();
    ASSERT_TRUE(
        wait_until([] { return app::current_page_state() == PageState::category_results_shown; }));
    const int items = static_cast<int>(covers.size());
    ASSERT_TRUE(wait_for_items(items));
    ASSERT_TRUE(all_workers_ended(60000));
    EXPECT_FALSE(w().results->partHasImage(1, 1));
    EXPECT_FALSE(w().results->partHasImage(2, 1));
    for (int item = 3; item <= items; ++item)
        EXPECT_TRUE(w().results->partHasImage(item, 1)) << item;
    EXPECT_EQ(shown_cover(3), platform::gui::ImageGroup::scale(normal, 110, 150));
}

// Holds the decode of one cover until opened, then decodes it once more on the same worker and
// records whether that gave an image: what any decode on that worker still costs.
class HeldDecode {
  public:
    explicit HeldDecode(std::string held) : held_(std::move(held)) {
        platform::gui::set_decode_observer([this](std::string_view bytes) {
            if (bytes != held_) return;
            std::unique_lock lock(lock_);
            worker_ = platform::threads::current_handle();
            changed_.wait(lock, [this] { return open_; });
            lock.unlock();
            const bool decoded = platform::image::decode_scaled(bytes, {110, 150}).has_value();
            lock.lock();
            decoded_ = decoded;
        });
    }
    ~HeldDecode() {
        open();
        platform::gui::set_decode_observer({});
    }
    platform::threads::Handle worker() {
        std::lock_guard lock(lock_);
        return worker_;
    }
    std::optional<bool> decoded() {
        std::lock_guard lock(lock_);
        return decoded_;
    }
    void open() {
        {
            std::lock_guard lock(lock_);
            open_ = true;
        }
        changed_.notify_all();
    }

  private:
    const std::string held_;
    std::mutex lock_;  // guards worker_, open_ and decoded_
    std::condition_variable changed_;
    platform::threads::Handle worker_ = 0;
    bool open_ = false;
    std::optional<bool> decoded_;
};

// 下一页 asks the old page's cover workers to stop; a decode such a worker is still running (or
// starts) ends at once without an image instead of running to its end.
TEST_F(HostileCoversTest, ASupersededPagesCoverDecodesEnd) {
    const std::vector<std::string> covers = history_covers(0);
    ASSERT_FALSE(covers.empty());
    const std::string slow = test_images::progressive_jpeg(1600, 2000);
    sites().script(covers[0], Script::serving(slow));
    HeldDecode held(slow);

    app::handle_category_history_click();
    ASSERT_TRUE(wait_until([&] { return held.worker() != 0; }));
    ASSERT_TRUE(wait_for_items(static_cast<int>(covers.size())));
    app::handle_next_page_press();
    ASSERT_TRUE(wait_until([&] { return platform::threads::stop_requested(held.worker()); }));
    held.open();
    ASSERT_TRUE(wait_until([&] { return held.decoded().has_value(); }));
    EXPECT_FALSE(*held.decoded());
    ASSERT_TRUE(all_workers_ended());
    EXPECT_EQ(w().page_number->text(), "2");
}

}  // namespace
}  // namespace search_test
