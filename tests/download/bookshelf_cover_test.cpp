// The bookshelf row's cover is decoded on a worker: queuing a book with a large cover returns
// without decoding on the GUI thread, and the row shows the cover once it is ready, also when
// the details window's cover arrives after the book was queued.
#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "app/download/bookshelf.h"
#include "app/download/download_texts.h"
#include "app/main_window.h"
#include "app/search/details_window.h"
#include "app/search/results.h"
#include "demo/covers.h"
#include "platform/gui/image_bytes.h"
#include "platform/gui/image_group.h"
#include "platform/gui/image_handles.h"
#include "platform/gui/marshal.h"
#include "platform/threads/workers.h"
#include "tests/download/pipeline_fixture.h"

namespace app::download::testing {
namespace {

struct ShelfCoverCase {
    const char* name;
    std::string (*cover)();
    bool shows;
};

void PrintTo(const ShelfCoverCase& c, std::ostream* out) {
    *out << c.name;
}

class ShelfCover : public PipelineTest, public ::testing::WithParamInterface<ShelfCoverCase> {};

TEST_P(ShelfCover, IsDecodedOffTheGuiThreadAndShownWhenReady) {
    const ShelfCoverCase& c = GetParam();
    const demo::Book& book = demo().book(demo::featured::a_10);
    ShelfBook shelf = shelf_book(book);
    shelf.cover = c.cover();
    const QImage expected = platform::gui::ImageGroup::scale(shelf.cover, 55, 74);
    std::mutex seen_lock;
    std::vector<bool> decoded_on_gui_thread;
    platform::gui::set_decode_observer([&](std::string_view bytes) {
        if (bytes != shelf.cover) return;
        std::lock_guard lock(seen_lock);
        decoded_on_gui_thread.push_back(platform::threads::on_gui_thread());
    });
    ASSERT_TRUE(platform::threads::on_gui_thread());
    add_book_to_shelf(shelf);  // as the details window's download button runs it

    MainWindow& w = *main_window();
    EXPECT_EQ(w.bookshelf->count(), 1);
    EXPECT_EQ(w.download_queue->count(), 1);  // queued at once, cover or not
    if (c.shows) {
        ASSERT_TRUE(run_until([&] { return w.bookshelf->partHasImage(1, 1); }));
        EXPECT_EQ(platform::gui::image_for_handle(w.bookshelf->partValue(1, 1)), expected);
    }
    ASSERT_TRUE(run_until_final(1));
    ASSERT_TRUE(run_until_idle());
    platform::gui::set_decode_observer({});
    EXPECT_EQ(w.bookshelf->partHasImage(1, 1), c.shows);
    EXPECT_EQ(last_status(1).rfind(Text(gbk::status_done), 0), 0u);
    std::lock_guard lock(seen_lock);
    EXPECT_EQ(decoded_on_gui_thread, std::vector<bool>(shelf.cover.empty() ? 0 : 1, false));
}

INSTANTIATE_TEST_SUITE_P(
    Covers, ShelfCover,
    ::testing::Values(
        ShelfCoverCase{"jpeg_3000x4000", [] { return demo::cover_jpeg(5, 5, 3000, 4000); }, true},
        ShelfCoverCase{"png_3000x4000", [] { return demo::cover_png(5, 5, 3000, 4000); }, true},
        ShelfCoverCase{"no_image", [] { return demo::broken_cover(); }, false},
        ShelfCoverCase{"none", [] { return std::string(); }, false}),
    [](const auto& info) { return std::string(info.param.name); });

// A cover request held by the demo until the test lets it go, with the answer it then gets.
class HeldCover {
  public:
    enum class Answer { as_served, empty, no_image };

    HeldCover(demo::DemoSites& sites, std::string address) : sites_(sites) {
        sites_.set_script(
            [state = state_, address](const demo::HttpRequest& request, demo::HttpResponse answer) {
                if (request.host + request.path != address) return answer;
                std::unique_lock lock(state->mutex);
                ++state->requests;
                state->changed.notify_all();
                state->changed.wait(lock, [&] { return state->released; });
                state->served = answer.body;
                if (state->answer == Answer::empty) answer.body.clear();  // as a failed fetch gives
                if (state->answer == Answer::no_image) answer.body = demo::broken_cover();
                return answer;
            });
    }
    ~HeldCover() {
        release(Answer::as_served);
        sites_.set_script({});
    }
    HeldCover(const HeldCover&) = delete;
    HeldCover& operator=(const HeldCover&) = delete;

    int requests() const {
        std::lock_guard lock(state_->mutex);
        return state_->requests;
    }
    void release(Answer answer) {
        std::lock_guard lock(state_->mutex);
        if (state_->released) return;
        state_->released = true;
        state_->answer = answer;
        state_->changed.notify_all();
    }
    std::string served() const {
        std::lock_guard lock(state_->mutex);
        return state_->served;
    }

  private:
    struct State {
        mutable std::mutex mutex;  // guards everything below
        std::condition_variable changed;
        int requests = 0;
        bool released = false;
        Answer answer = Answer::as_served;
        std::string served;
    };
    demo::DemoSites& sites_;
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

struct LateCoverCase {
    const char* name;
    bool close_before_it_arrives;
    HeldCover::Answer answer;
    bool shows;
};

void PrintTo(const LateCoverCase& c, std::ostream* out) {
    *out << c.name;
}

class LateCover : public PipelineTest, public ::testing::WithParamInterface<LateCoverCase> {};

// 下载 pressed while the details window's cover is still on its way: the row gets the cover
// when the window's loader has it, also when the window was closed meanwhile; a cover that
// fails leaves the row without one. The cover is fetched once.
TEST_P(LateCover, ReachesTheRowQueuedBeforeIt) {
    const LateCoverCase& c = GetParam();
    const demo::Book& book = demo().book(demo::featured::a_10);
    const std::string cover_address = book.cover_url().substr(std::string("http://").size());
    HeldCover held(demo().sites(), cover_address);
    ASSERT_TRUE(append_result({book.cover_url(), book.book_url(), book.title_gbk, "intro",
                               shelf_book(book).author_caption, "latest"}));
    MainWindow& w = *main_window();

    bool pressed = false;
    std::function<void()> press_before_the_cover = [&] {
        const std::shared_ptr<DetailsWindow> d = details_window();
        if (!d || !d->window->isShown() || held.requests() == 0) {
            platform::gui::post_to_gui(press_before_the_cover);
            return;
        }
        d->download_button->click();
        pressed = true;
        EXPECT_EQ(w.bookshelf->count(), 1);
        EXPECT_FALSE(w.bookshelf->partHasImage(1, 1));
        if (c.close_before_it_arrives) handle_details_close_click();
        held.release(c.answer);
        if (!c.close_before_it_arrives) {
            EXPECT_TRUE(run_until([&] { return w.bookshelf->partHasImage(1, 1); }));
            handle_details_close_click();
        }
    };
    platform::gui::post_to_gui(press_before_the_cover);
    handle_result_item_click(1, 1);  // returns once the window is closed
    ASSERT_TRUE(pressed);

    ASSERT_TRUE(run_until_final(1));
    ASSERT_TRUE(run_until_idle());  // the cover loader and the row's decoding included
    EXPECT_EQ(last_status(1).rfind(Text(gbk::status_done), 0), 0u);
    EXPECT_EQ(w.bookshelf->partHasImage(1, 1), c.shows);
    if (c.shows) {
        EXPECT_EQ(platform::gui::image_for_handle(w.bookshelf->partValue(1, 1)),
                  platform::gui::ImageGroup::scale(held.served(), 55, 74));
    }
    EXPECT_EQ(held.requests(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Covers, LateCover,
    ::testing::Values(
        LateCoverCase{"arrives_while_open", false, HeldCover::Answer::as_served, true},
        LateCoverCase{"arrives_after_close", true, HeldCover::Answer::as_served, true},
        LateCoverCase{"empty_after_close", true, HeldCover::Answer::empty, false},
        LateCoverCase{"no_image_after_close", true, HeldCover::Answer::no_image, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace app::download::testing
