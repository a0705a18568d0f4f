// Result-list covers decode and scale side by side: a cover that is slow to decode holds up no
// other item's cover, and a high-resolution cover still shows.
#include <gtest/gtest.h>

#include <QImage>
#include <condition_variable>
#include <mutex>

#include "app/search/category_browse.h"
#include "app/search/results.h"
#include "app/search/search_addresses.h"
#include "demo/covers.h"
#include "platform/gui/image_bytes.h"
#include "platform/gui/image_group.h"
#include "platform/gui/image_handles.h"
#include "tests/search/search_fixture.h"

namespace search_test {
namespace {

using app::PageState;

// Holds every decode of one picture's bytes until opened; opens itself when it goes, so that no
// cover worker is left waiting when the results are cleared.
class DecodeGate {
  public:
    explicit DecodeGate(std::string held) : held_(std::move(held)) {
        platform::gui::set_decode_observer([this](std::string_view bytes) {
            if (bytes != held_) return;
            std::unique_lock lock(lock_);
            ++waiting_;
            opened_.wait(lock, [this] { return open_; });
        });
    }
    ~DecodeGate() {
        open();
        platform::gui::set_decode_observer({});
    }
    bool decode_waiting() {
        std::lock_guard lock(lock_);
        return waiting_ > 0;
    }
    void open() {
        {
            std::lock_guard lock(lock_);
            open_ = true;
        }
        opened_.notify_all();
    }

  private:
    const std::string held_;
    std::mutex lock_;  // guards waiting_ and open_
    std::condition_variable opened_;
    int waiting_ = 0;
    bool open_ = false;
};

class ResultCoversTest : public SearchPageTest {
  protected:
    QImage shown_cover(int item) {
        return platform::gui::image_for_handle(w().results->partValue(item, 1));
    }
};

TEST_F(ResultCoversTest, ASlowLargeCoverHoldsUpNoOtherCover) {
    std::vector<std::string> covers;
    for (const demo::Book* book : sites().catalogue().genre_page(app::genre_history, 0)) {
        covers.push_back(book->cover_url());
    }
    ASSERT_GE(covers.size(), 3u);
    // Item 1: a 3000 x 4000 PNG whose decoding waits until every other cover shows; item 2 a
    // 3000 x 4000 JPEG.
    const std::string png_cover = demo::cover_png(9, 1, 3000, 4000);
    const std::string jpeg_cover = demo::cover_jpeg(9, 2, 3000, 4000);
    sites().script(covers[0], Script::serving(png_cover));
    sites().script(covers[1], Script::serving(jpeg_cover));
    DecodeGate gate(png_cover);

    app::handle_category_history_click();
    ASSERT_TRUE(
        wait_until([] { return app::current_page_state() == PageState::category_results_shown; }));
    const int items = static_cast<int>(covers.size());
    ASSERT_TRUE(wait_for_items(items));
    ASSERT_TRUE(wait_until([&] { return gate.decode_waiting(); }));
    EXPECT_TRUE(wait_until([&] {
        for (int item = 2; item <= items; ++item) {
            if (!w().results->partHasImage(item, 1)) return false;
        }
        return true;
    })) << "other covers wait for item 1's";
    EXPECT_FALSE(w().results->partHasImage(1, 1));

    gate.open();
    ASSERT_TRUE(wait_until([&] { return w().results->partHasImage(1, 1); }));
    EXPECT_EQ(shown_cover(1), platform::gui::ImageGroup::scale(png_cover, 110, 150));
    EXPECT_EQ(shown_cover(2), platform::gui::ImageGroup::scale(jpeg_cover, 110, 150));
}

// GIF covers: one that declares far more pixels than any cover (38 bytes, 5,600 x 5,600) is
// refused and leaves its item without a picture; a normal GIF cover shows.
TEST_F(ResultCoversTest, OversizedGifCoversAreRefusedAndANormalOneShows) {
    std::vector<std::string> covers;
    for (const demo::Book* book : sites().catalogue().genre_page(app::genre_history, 0)) {
        covers.push_back(book->cover_url());
    }
    constexpr int oversized = 3;
    ASSERT_GT(covers.size(), static_cast<std::size_t>(oversized));
    for (int i = 0; i < oversized; ++i) {
        sites().script(covers[static_cast<std::size_t>(i)],
                       Script::serving(demo::oversized_gif(5600, 5600)));
    }
    const std::string gif = demo::cover_gif(9, 4);
    sites().script(covers[oversized], Script::serving(gif));

    app::handle_category_history_click();
    ASSERT_TRUE(
        wait_until([] { return app::current_page_state() == PageState::category_results_shown; }));
    ASSERT_TRUE(wait_for_items(static_cast<int>(covers.size())));
    ASSERT_TRUE(all_workers_ended(30000));
    for (int item = 1; item <= oversized; ++item) {
        EXPECT_FALSE(w().results->partHasImage(item, 1)) << item;
    }
    ASSERT_TRUE(w().results->partHasImage(oversized + 1, 1));
    EXPECT_EQ(shown_cover(oversized + 1), platform::gui::ImageGroup::scale(gif, 110, 150));
    EXPECT_EQ(shown_cover(oversized + 1),
              platform::gui::ImageGroup::scale(demo::cover_png(9, 4), 110, 150));
}

}  // namespace
}  // namespace search_test
