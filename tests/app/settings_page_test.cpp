// The settings page: the stored download folder, the desktop default and the folder chooser.
#include "app/settings/settings_page.h"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "app/download/bookshelf.h"
#include "app/download/download_texts.h"
#include "app/gbk.h"
#include "app/globals.h"
#include "app/main_window.h"
#include "app/main_window_setup.h"
#include "app/search/navigation.h"
#include "app/settings/download_folder.h"
#include "app/settings/unsaved_settings.h"
#include "platform/files/ini_profile.h"
#include "platform/files/paths.h"
#include "platform/gui/dialogs.h"
#include "platform/gui/image_group.h"
#include "platform/text/codepage.h"
#include "platform/threads/workers.h"
#include "tests/app/gui_fixture.h"

namespace {

namespace fs = std::filesystem;
namespace gui = platform::gui;
using app::gbk;

class SettingsPageTest : public app_test::GuiTest {
  protected:
    // Builds the main window form plus the sidebar bars and buffers without running the creation
    // handler, so no worker starts. Then it makes the two folders that the settings file lives in.
    void SetUp() override {
        GuiTest::SetUp();
        window_ = &app::build_main_window_for_tests();
        app::build_sidebar_and_buffers();
        app::create_directory_path(gbk(u8"C:\\Novel reading"));
        app::create_directory_path(gbk(u8"C:\\Novel reading\\缓存"));
    }

    app::MainWindow& w() { return *window_; }
    fs::path ini_on_disk() const {
        // The settings file as it lies on disk under the temporary HOME.
        return home().path() / fs::path(u8"Novel reading/缓存/小说下载器.ini");
    }
    // Reads the raw bytes in binary mode, so the GBK text and the line endings stay as written.
    std::string ini_bytes() const {
        std::ifstream in(ini_on_disk(), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    // What the desktop folder is for this HOME: the program's text, ending in a separator.
    std::string desktop_text() const {
        return platform::files::program_path(home().desktop()) + "/";
    }

    // Queues one answer for the next folder chooser and presses the browse button; an empty answer
    // stands for cancel.
    void choose(const std::string& answer) {
        gui::answer_folder_choosers({answer});
        app::handle_browse_folder_press();
    }

  private:
    app::MainWindow* window_ = nullptr;
};

// With no settings file yet, the folder in use is the desktop with its trailing '/'.
TEST_F(SettingsPageTest, FirstStartShowsTheDesktopWithItsTrailingSeparator) {
    ASSERT_FALSE(fs::exists(ini_on_disk()));
    EXPECT_EQ(app::download_folder(), desktop_text());
    EXPECT_EQ(app::download_folder().back(), '/');

    // Hovering the settings side button fills the folder box, switches to page 3 and shows only
    // that button's bar.
    app::handle_side_settings_hover();
    EXPECT_EQ(w().folder_box->text(), desktop_text());
    EXPECT_EQ(w().tabs->currentPage(), 3);
    for (int k = 0; k < app::sidebar_bar_count; ++k) {
        EXPECT_EQ(gui::control<gui::Picture>(app::sidebar_bars[k])->isVisible(), k == 3) << k;
    }
}

// A key that is present with an empty value falls back to the desktop, just as a missing key does.
TEST_F(SettingsPageTest, AnEmptyStoredValueCountsAsNone) {
    ASSERT_TRUE(platform::files::write_ini(app::settings_file_path(), app::settings_section(),
                                           app::settings_folder_key(), ""));
    EXPECT_EQ(app::download_folder(), desktop_text());
}

TEST_F(SettingsPageTest, AChosenFolderIsStoredAsGbkAndShownOnTheNextHover) {
    const std::string chosen = gbk(u8"/srv/书库/小说");
    choose(chosen);
    EXPECT_EQ(gui::recorded_folder_chooser_titles(),
              std::vector<std::string>{gbk(u8"选择下载路径")});
    EXPECT_TRUE(gui::recorded_message_boxes().empty());
    EXPECT_EQ(w().folder_box->text(), chosen);

    // One section, one key, both names and the value in GBK bytes.
    const std::string bytes = ini_bytes();
    // The UTF-8 bytes of 书库 must be absent below, which shows the value was written in its gbk
    // form and not as UTF-8.
    EXPECT_NE(bytes.find("[" + gbk(u8"下载器") + "]"), std::string::npos) << bytes;
    EXPECT_NE(bytes.find(gbk(u8"储存目录") + "=" + chosen), std::string::npos) << bytes;
    EXPECT_EQ(bytes.find(reinterpret_cast<const char*>(u8"书库")), std::string::npos);

    EXPECT_EQ(app::download_folder(), chosen);
    // Clearing the box shows that the next hover refills it from the folder in use.
    w().folder_box->setText("");
    app::handle_side_settings_hover();
    EXPECT_EQ(w().folder_box->text(), chosen);
}

// No separator is added to a chosen folder, so / stays as it is.
TEST_F(SettingsPageTest, TheRootFolderIsStoredAsItIs) {
    choose("/");
    EXPECT_EQ(app::download_folder(), "/");
}

TEST_F(SettingsPageTest, CancelSaysThePathCannotBeEmptyAndChangesNothing) {
    // The first choice gives a stored file to compare against; the cancel then leaves its bytes,
    // and the box, unchanged.
    choose(gbk(u8"/srv/书库"));
    const std::string stored = ini_bytes();
    choose("");

    const auto boxes = gui::recorded_message_boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, gbk(u8"路径不能为空"));
    EXPECT_EQ(boxes[0].caption, gbk(u8"错误"));
    EXPECT_EQ(w().folder_box->text(), gbk(u8"/srv/书库"));
    EXPECT_EQ(ini_bytes(), stored);
}

// Cancelling with nothing stored yet writes no file and keeps the desktop default.
TEST_F(SettingsPageTest, CancelOnFirstStartWritesNoFile) {
    choose("");
    EXPECT_FALSE(fs::exists(ini_on_disk()));
    EXPECT_EQ(app::download_folder(), desktop_text());
}

// Typing in the box stores nothing, and the next hover puts the chosen folder back.
TEST_F(SettingsPageTest, AHandEditIsNeverStored) {
    choose("/srv/books");
    w().folder_box->setText("/somewhere/typed");
    app::handle_side_settings_hover();
    EXPECT_EQ(w().folder_box->text(), "/srv/books");
    EXPECT_EQ(app::download_folder(), "/srv/books");
}

TEST_F(SettingsPageTest, TheBookFileNameIsTheFolderASlashAndTheTitle) {
    // The writer joins folder, "/" and title: a desktop default already ends in "/", which a
    // Linux path takes as one separator.
    const fs::path from_default = fs::path(app::download_folder() + "/" + "book.txt");
    EXPECT_EQ(from_default.lexically_normal(), home().desktop() / "book.txt");
}

// ---------------------------------------------------------------------------------------------
// A settings file that cannot be written. The tests run as root, for whom permissions stop
// nothing: the faults are ones that hold for everybody.

// Besides those, settings files that are no small regular file: reading one would block (a FIFO)
// or never end (a device), so they are neither read nor replaced.
enum class IniFault {
    // A folder stands at the settings file's path.
    ini_path_is_a_folder,
    // The cache folder that should hold the settings file is a regular file.
    cache_folder_is_a_file,
    // A FIFO at the path, which would block a reader.
    ini_path_is_a_fifo,
    // A symlink to /dev/zero, which never ends when read.
    ini_path_links_to_dev_zero,
    // One byte more than ini_file_limit.
    ini_file_too_large
};

struct IniFaultCase {
    const char* name;
    IniFault fault;
    // In UTF-8; unsaved_message converts it with gbk before comparing.
    const char8_t* reason;  // as the message box gives it
};

class UnsavedSettingsTest : public SettingsPageTest,
                            public ::testing::WithParamInterface<IniFaultCase> {
  protected:
    // After the fault is laid, reading must still give the desktop and a direct write must fail,
    // so each case really blocks saving.
    void SetUp() override {
        SettingsPageTest::SetUp();
        const fs::path cache = ini_on_disk().parent_path();
        switch (GetParam().fault) {
            case IniFault::ini_path_is_a_folder:
                fs::create_directory(ini_on_disk());
                break;
            case IniFault::cache_folder_is_a_file:
                fs::remove_all(cache);
                // The cache folder is removed and a file takes its name, so the settings file's
                // parent is not a folder.
                std::ofstream(cache) << "the user's file";
                break;
            case IniFault::ini_path_is_a_fifo:
                // An ASSERT that fails here returns from SetUp, and the test body is not run.
                ASSERT_EQ(::mkfifo(ini_on_disk().c_str(), 0600), 0);
                break;
            case IniFault::ini_path_links_to_dev_zero:
                fs::create_symlink("/dev/zero", ini_on_disk());
                break;
            case IniFault::ini_file_too_large:
                std::ofstream(ini_on_disk(), std::ios::binary)
                    << std::string(platform::files::ini_file_limit + 1, ';');
                break;
        }
        EXPECT_EQ(app::download_folder(), desktop_text());
        ASSERT_FALSE(platform::files::write_ini(app::settings_file_path(), app::settings_section(),
                                                app::settings_folder_key(), "/probe"));
    }
    // Whatever stands in the settings file's way is left as it was.
    void expect_fault_untouched() const {
        // Checks that each fault is as it was laid, then that the cache folder holds only that one
        // entry, so nothing was left beside the settings file. The listing is skipped when the
        // cache is itself a file, which cannot be listed.
        const fs::path cache = ini_on_disk().parent_path();
        switch (GetParam().fault) {
            case IniFault::ini_path_is_a_folder:
                EXPECT_TRUE(fs::is_directory(ini_on_disk()));
                EXPECT_TRUE(fs::is_empty(ini_on_disk()));
                break;
            case IniFault::cache_folder_is_a_file:
                EXPECT_TRUE(fs::is_regular_file(cache));
                EXPECT_EQ(fs::file_size(cache), std::string("the user's file").size());
                break;
            case IniFault::ini_path_is_a_fifo:
                EXPECT_TRUE(fs::is_fifo(ini_on_disk()));
                break;
            case IniFault::ini_path_links_to_dev_zero:
                EXPECT_EQ(fs::read_symlink(ini_on_disk()), "/dev/zero");
                break;
            case IniFault::ini_file_too_large:
                EXPECT_EQ(fs::file_size(ini_on_disk()), platform::files::ini_file_limit + 1);
                break;
        }
        if (GetParam().fault != IniFault::cache_folder_is_a_file) {
            EXPECT_EQ(std::distance(fs::directory_iterator(cache), {}), 1);
        }
    }
    // The opening words, the settings file's path on disk and why it could not be written.
    std::string unsaved_message() const {
        // Built as the message box shows it: the opening line, the settings file's path in program
        // text, then the reason in its gbk form.
        return gbk(u8"下载路径保存失败，所选路径只在本次运行期间有效，关闭程序后需要重新选择。\n"
                   u8"设置文件：") +
               platform::files::program_path(ini_on_disk()) + "\n" + gbk(u8"原因：") +
               gbk(GetParam().reason);
    }
};

// The choice holds for this run despite the failed save, and the one message is not repeated on
// later hovers.
TEST_P(UnsavedSettingsTest, TheChoiceHoldsForTheRunAndTheUserIsToldOnce) {
    const std::string chosen = gbk(u8"/srv/书库");
    choose(chosen);

    const auto boxes = gui::recorded_message_boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, unsaved_message());
    EXPECT_EQ(boxes[0].caption, gbk(u8"信息："));
    EXPECT_EQ(w().folder_box->text(), chosen);
    EXPECT_EQ(app::download_folder(), chosen);

    // Back on the page later: the folder in use, not the desktop; no further message.
    app::handle_side_bookshelf_hover();
    w().folder_box->setText("");
    app::handle_side_settings_hover();
    EXPECT_EQ(w().folder_box->text(), chosen);
    EXPECT_EQ(gui::recorded_message_boxes().size(), 1u);
    expect_fault_untouched();
}

// The next book goes into the chosen folder: read by the writer on its worker thread.
TEST_P(UnsavedSettingsTest, AChosenFolderReceivesTheNextBook) {
    start_demo();
    // The creation handler, which sizes the cover image group, does not run under this fixture, so
    // the group is made here for the shelf's covers.
    app::shelf_cover_images->create(55, 74);
    const fs::path folder = home().path() / fs::path(u8"书库");
    fs::create_directory(folder);
    choose(platform::files::program_path(folder));

    const demo::Book& book = demo().book(demo::featured::a_11);
    app::ShelfBook shelf;
    shelf.title_caption = gbk(u8"书名：") + book.title_gbk;
    shelf.author_caption = gbk(u8"作者：") + platform::text::utf8_to_gbk(book.author);
    shelf.book_url = book.book_url();
    app::add_book_to_shelf(shelf);

    // The bookshelf text at (1, 5) carries the book's status.
    const auto status = [&] { return w().bookshelf->partText(1, 5); };
    // Polls every 5 ms for up to 60 s and fails at once on either failure status.
    for (int waited = 0; status() != app::download::gbk::status_done; waited += 5) {
        ASSERT_LT(waited, 60000) << "the book did not finish";
        ASSERT_NE(status(), app::download::gbk::status_write_failed);
        ASSERT_NE(status(), app::download::gbk::status_failed);
        platform::threads::wait_with_events(5);
        // Ticks the progress timer by hand whenever its period is positive, so its handler runs on
        // each poll instead of waiting for its period.
        if (w().progress_timer->period() > 0) w().progress_timer->tickNow();
    }
    const fs::path written = folder / (book.title + ".txt");
    ASSERT_TRUE(fs::is_regular_file(written));
    EXPECT_GT(fs::file_size(written), 0u);
    // Nothing fell back to the desktop, and the only message box is the one from choose.
    EXPECT_TRUE(fs::is_empty(home().desktop()));
    EXPECT_EQ(gui::recorded_message_boxes().size(), 1u);
    expect_fault_untouched();
}

// Each case's name becomes the test's suffix in gtest output.
INSTANTIATE_TEST_SUITE_P(
    Faults, UnsavedSettingsTest,
    ::testing::Values(
        IniFaultCase{"IniPathIsAFolder", IniFault::ini_path_is_a_folder, u8"它不是普通文件"},
        IniFaultCase{"CacheFolderIsAFile", IniFault::cache_folder_is_a_file,
                     u8"路径中有一项不是文件夹"},
        IniFaultCase{"IniPathIsAFifo", IniFault::ini_path_is_a_fifo, u8"它不是普通文件"},
        IniFaultCase{"IniPathLinksToDevZero", IniFault::ini_path_links_to_dev_zero,
                     u8"它不是普通文件"},
        IniFaultCase{"IniFileTooLarge", IniFault::ini_file_too_large, u8"文件过大（超过 64 KB）"}),
    [](const auto& info) { return std::string(info.param.name); });

// The reasons that the tests cannot bring about as root on a healthy disk.
TEST(UnsavedSettingsReason, NamesWhatTheSystemSaid) {
    struct Case {
        int error_number;
        const char8_t* reason;
    };
    // An error number with no text of its own gives the generic reason with the number in it, here
    // 12345.
    const Case cases[] = {{EACCES, u8"没有写入权限"},           {EPERM, u8"没有写入权限"},
                          {ENOSPC, u8"磁盘空间不足"},           {EDQUOT, u8"磁盘空间不足"},
                          {EROFS, u8"文件系统是只读的"},        {EIO, u8"读写磁盘出错"},
                          {12345, u8"系统错误（错误码 12345）"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error_number);
        EXPECT_EQ(app::unsaved_settings_reason(
                      {platform::files::IniWriteFailure::system_error, c.error_number}),
                  gbk(c.reason));
    }
}

// A settings file that links to a profile elsewhere takes the choice in that profile.
TEST_F(SettingsPageTest, AChoiceIsSavedThroughALinkedSettingsFile) {
    // The target profile holds only the section header, with a CRLF line ending.
    const fs::path target = home().path() / "profiles" / "downloader.ini";
    fs::create_directory(target.parent_path());
    std::ofstream(target, std::ios::binary) << "[" << gbk(u8"下载器") << "]\r\n";
    fs::create_symlink(target, ini_on_disk());

    choose("/srv/books");
    EXPECT_TRUE(gui::recorded_message_boxes().empty());
    // The link survives: the value went into the target, and no regular file replaced the link.
    EXPECT_TRUE(fs::is_symlink(ini_on_disk()));
    app::forget_chosen_download_folder();  // as at the next start
    EXPECT_EQ(app::download_folder(), "/srv/books");
    std::ifstream in(target, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), {}};
    EXPECT_NE(bytes.find(gbk(u8"储存目录") + "=/srv/books"), std::string::npos) << bytes;
}

// Saved or not, a choice made in this run is the folder in use until the program ends.
TEST_F(SettingsPageTest, AChoiceOutlastsWhatLaterBecomesOfTheFile) {
    // After a successful save, a different value written into the file later, and then the file's
    // removal, both leave the chosen folder in use.
    choose("/srv/books");
    EXPECT_TRUE(gui::recorded_message_boxes().empty());
    ASSERT_TRUE(platform::files::write_ini(app::settings_file_path(), app::settings_section(),
                                           app::settings_folder_key(), "/elsewhere"));
    EXPECT_EQ(app::download_folder(), "/srv/books");
    fs::remove(ini_on_disk());
    EXPECT_EQ(app::download_folder(), "/srv/books");
    app::handle_side_settings_hover();
    EXPECT_EQ(w().folder_box->text(), "/srv/books");
}

}  // namespace
