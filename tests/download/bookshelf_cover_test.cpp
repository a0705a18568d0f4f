// The bookshelf row's cover is decoded on a worker: queuing a book with a large cover returns
// without decoding on the GUI thread, and the row shows the cover once it is ready.
#include <gtest/gtest.h>

#include <mutex>

#include "app/download/bookshelf.h"
#include "app/download/download_texts.h"
#include "app/main_window.h"
#include "demo/covers.h"
#include "platform/gui/image_bytes.h"
#include "platform/gui/image_group.h"
#include "platform/gui/image_handles.h"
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

}  // namespace
}  // namespace app::download::testing
