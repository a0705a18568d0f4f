// The main window: its form, what its creation handler leaves behind, the working folders.
#include <QWidget>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/gbk.h"
#include "app/globals.h"
#include "app/main_window.h"
#include "app/main_window_setup.h"
#include "platform/gui/dialogs.h"
#include "platform/gui/image_group.h"
#include "platform/threads/workers.h"
#include "tests/app/gui_fixture.h"

namespace {

namespace fs = std::filesystem;
namespace gui = platform::gui;
using app::gbk;

// Builds a path from UTF-8 text, so Chinese names come out the same whatever the narrow locale is.
fs::path utf8_path(std::u8string_view text) { return fs::path(text); }

// ---------------------------------------------------------------------------------------------
// The form, one row per control.

enum class Kind { frame, label, button, edit_box, picture, tab_control, timer, icon_list, data_list };

// One expected control of the main window form; each row is matched to its control by name, looked
// up in its gbk form.
struct InventoryRow {
    const char8_t* name;
    Kind kind;
    int page;  // 0: on the window itself; -1: no widget at all
    // Expected geometry; it is not compared for the frame or the timer.
    gui::Rect place;
    const char8_t* text;  // nullptr: not checked (pictures, lists)
    int font_size;        // labels only; 0: not checked
};

// Maps the table's short kind names onto the GUI layer's control kinds.
gui::ControlKind control_kind(Kind kind) {
    switch (kind) {
        case Kind::frame: return gui::ControlKind::window_frame;
        case Kind::label: return gui::ControlKind::label;
        case Kind::button: return gui::ControlKind::button;
        case Kind::edit_box: return gui::ControlKind::edit_box;
        case Kind::picture: return gui::ControlKind::picture;
        case Kind::tab_control: return gui::ControlKind::tab_control;
        case Kind::timer: return gui::ControlKind::timer;
        case Kind::icon_list: return gui::ControlKind::icon_list;
        case Kind::data_list: return gui::ControlKind::data_list;
    }
    // Reached only by a value outside the enumerators; every listed kind returns inside the
    // switch.
    return gui::ControlKind::label;
}

// 36 rows, one per control the form holds, so the control count checked below equals
// std::size(inventory). Negative tops, such as the copy bar at -760 and the content list at -500,
// place those controls above the window's visible area.
const InventoryRow inventory[] = {
    {u8"窗口EX1", Kind::frame, 0, {0, 0, 48, 48}, nullptr, 0},
    {u8"侧边按钮_书架", Kind::label, 0, {0, 29, 120, 52}, u8"我的下载", 18},
    {u8"侧边按钮_搜索", Kind::label, 0, {0, 81, 120, 52}, u8"搜索", 18},
    {u8"侧边按钮_分类", Kind::label, 0, {0, 133, 120, 52}, u8"分类", 18},
    {u8"侧边按钮_设置", Kind::label, 0, {0, 185, 120, 52}, u8"设置", 18},
    {u8"侧边按钮_关于", Kind::label, 0, {0, 237, 120, 52}, u8"关于", 18},
    {u8"图片框_复制黑条", Kind::picture, 0, {1, -760, 119, 5}, nullptr, 0},
    {u8"选择夹EX1", Kind::tab_control, 0, {121, 29, 664, 475}, nullptr, 0},
    {u8"检测下载进度", Kind::timer, -1, {0, 0, 0, 0}, nullptr, 0},
    {u8"列表框1", Kind::data_list, -1, {352, -152, 144, 128}, nullptr, 0},
    {u8"图标列表框EX2", Kind::icon_list, 1, {-1, 0, 665, 469}, nullptr, 0},
    {u8"标签_提示", Kind::label, 1, {2, 56, 658, 56}, u8"目前暂无下载任务，快去添加吧", 22},
    {u8"编辑框1", Kind::edit_box, 2, {112, 40, 379, 30}, u8"", 0},
    {u8"搜索", Kind::button, 2, {491, 40, 57, 30}, u8"搜索", 0},
    {u8"标签EX1", Kind::label, 3, {47, 43, 144, 48}, u8"小说下载路径：", 16},
    {u8"编辑框2", Kind::edit_box, 3, {181, 52, 314, 29}, u8"", 0},
    {u8"打开浏览框", Kind::picture, 3, {500, 52, 30, 29}, nullptr, 0},
    {u8"分类_玄幻魔法", Kind::button, 4, {112, 48, 88, 48}, u8"玄幻魔法", 0},
    {u8"分类_武侠仙侠", Kind::button, 4, {288, 48, 88, 48}, u8"武侠仙侠", 0},
    {u8"分类_都市言情", Kind::button, 4, {456, 48, 88, 48}, u8"都市言情", 0},
    {u8"分类_历史军事", Kind::button, 4, {112, 152, 88, 48}, u8"历史军事", 0},
    {u8"分类_网游动漫", Kind::button, 4, {288, 152, 88, 48}, u8"网游动漫", 0},
    {u8"分类_科幻末日", Kind::button, 4, {456, 152, 88, 48}, u8"科幻末日", 0},
    {u8"标签EX2", Kind::label, 5, {-1, 19, 664, 48}, u8"墨舟小说下载器", 20},
    {u8"标签3", Kind::label, 5, {75, 75, 224, 28}, u8"版本：1.3", 16},
    {u8"标签1", Kind::label, 5, {40, 115, 287, 28}, u8"电子邮箱：mz@mozhou.test", 16},
    {u8"标签5", Kind::label, 5, {13, 156, 330, 28}, u8"最新更新时间：2016.11.13", 16},
    {u8"标签2", Kind::label, 5, {22, 197, 647, 94},
     u8"     作者留言：本软件还有很多的不足的地方，欢迎大家发送邮箱提交宝贵的意见和建议。", 16},
    {u8"图标列表框EX1", Kind::icon_list, 6, {0, 27, 664, 448}, nullptr, 0},
    {u8"按钮EX1", Kind::button, 6, {7, 2, 15, 25}, u8"", 0},
    {u8"上一页", Kind::label, 6, {509, 1, 48, 27}, u8"上一页", 14},
    {u8"当前的页数", Kind::label, 6, {560, 1, 44, 27}, u8"1", 14},
    {u8"下一页", Kind::label, 6, {607, 1, 48, 27}, u8"下一页", 14},
    {u8"标题_加载", Kind::label, 7, {215, 211, 192, 40}, u8"正在搜寻中", 20},
    {u8"图片框EX1", Kind::picture, 7, {271, 123, 72, 72}, nullptr, 0},
    {u8"小说内容", Kind::data_list, -1, {-1, -500, 736, 376}, nullptr, 0},
};

// Only labels, buttons and edit boxes have text to compare; any other kind yields an empty Text,
// which is why rows of those kinds carry nullptr.
gui::Text text_of(const gui::Control& control) {
    switch (control.kind()) {
        case gui::ControlKind::label: return static_cast<const gui::Label&>(control).text();
        case gui::ControlKind::button: return static_cast<const gui::Button&>(control).text();
        case gui::ControlKind::edit_box: return static_cast<const gui::EditBox&>(control).text();
        default: return {};
    }
}

// The page that holds the control's widget; 0 for the window itself, -1 without a widget.
int page_of(const app::MainWindow& w, const gui::Control& control) {
    // A control without a widget, such as the timer or the data lists, gives -1.
    QWidget* widget = control.widget();
    if (widget == nullptr) return -1;
    // Pages count from 1 and are searched before the window itself, so a widget on a page reports
    // that page; only a widget under no page is checked against the window. -2 matches no row,
    // because rows hold -1 to 7.
    for (int page = 1; page <= w.tabs->pageCount(); ++page) {
        QWidget* page_widget = w.tabs->pageWidget(page);
        if (page_widget != nullptr && page_widget->isAncestorOf(widget)) return page;
    }
    return w.window->widget()->isAncestorOf(widget) ? 0 : -2;
}

class MainWindowFormTest : public app_test::GuiTest {};

// Checks the form built without its creation handler, row by row against the inventory.
TEST_F(MainWindowFormTest, EveryControlHasItsKindPagePlaceTextAndFont) {
    const app::MainWindow& w = app::build_main_window_for_tests();
    EXPECT_EQ(w.window->title(), gbk(u8"墨舟小说下载器"));
    EXPECT_EQ(w.window->frameGeometry(), (gui::Rect{50, 50, 785, 502}));
    EXPECT_EQ(w.tabs->pageCount(), 7);
    // The form opens on page 1, the bookshelf page that holds the download list and its hint.
    EXPECT_EQ(w.tabs->currentPage(), 1);
    EXPECT_EQ(w.window->controlCount(), static_cast<int>(std::size(inventory)));

    for (const InventoryRow& row : inventory) {
        // The trace shows the readable UTF-8 name, while the lookup uses its gbk form.
        const std::string utf8_name(reinterpret_cast<const char*>(row.name));
        SCOPED_TRACE(utf8_name);
        const auto control = w.window->findControl(gbk(row.name));
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(control->kind(), control_kind(row.kind));
        EXPECT_EQ(page_of(w, *control), row.page);
        // The frame's row place is not compared, because its geometry follows the window's width
        // of 785 and the title bar height. Timers have no geometry to check.
        if (row.kind == Kind::frame) {
            // The frame draws its title bar across the whole top of its window.
            EXPECT_EQ(control->geometry(),
                      (gui::Rect{0, 0, 785, gui::WindowFrame::title_bar_height}));
        } else if (row.kind != Kind::timer) {
            EXPECT_EQ(control->geometry(), row.place);
        }
        if (row.text != nullptr) {
            EXPECT_EQ(text_of(*control), gbk(row.text));
        }
        if (row.font_size != 0) {
            // font_size is nonzero only on label rows, so the cast to Label holds for every row
            // that reaches this line.
            const gui::Font font = static_cast<const gui::Label&>(*control).font();
            EXPECT_EQ(font.face, gbk(u8"微软雅黑 Light"));
            EXPECT_EQ(font.size, row.font_size);
        }
    }
    // Out of sight: the bar template above the window, the bookshelf list until a book comes.
    EXPECT_FALSE(w.bar_template->isVisible());
    EXPECT_FALSE(w.bookshelf->isVisible());
    EXPECT_TRUE(w.hint->isVisible());
    // The browse button shows a picture of its own: without one it could not be found.
    EXPECT_TRUE(w.browse_folder->hasPicture());
}

// ---------------------------------------------------------------------------------------------
// The loaded window: creation handler with the demo sites answering the two checks.

class MainWindowLoadTest : public app_test::GuiTest {
protected:
    // The demo must run before the tests call load, so the creation handler's update page and
    // connectivity probe requests are answered locally.
    void SetUp() override {
        GuiTest::SetUp();
        start_demo();  // the update page names 1.3, the probe answers
    }
};

TEST_F(MainWindowLoadTest, CreationHandlerSetsTitleBarsBuffersFoldersAndCoverSize) {
    app::MainWindow& w = app::MainWindow::load();
    // load returns while the checks still run on workers; waiting for them with events flowing
    // lets what they hand to the GUI thread land before the title and the message boxes are
    // checked.
    ASSERT_TRUE(wait_for_workers());

    EXPECT_EQ(app::program_version.get(), "1.3");
    EXPECT_EQ(w.frame->title(), gbk(u8"墨舟小说下载器1.3"));
    EXPECT_EQ(w.window->title(), gbk(u8"墨舟小说下载器1.3"));
    EXPECT_FALSE(w.frame->isTitleButtonShown(gui::WindowFrame::maximize_button));
    EXPECT_TRUE(w.frame->isTitleButtonShown(gui::WindowFrame::minimize_button));
    EXPECT_TRUE(w.frame->isTitleButtonShown(gui::WindowFrame::close_button));
    EXPECT_TRUE(w.window->isShown());
    EXPECT_EQ(w.tabs->currentPage(), 1);

    // Five bars along the bottoms of the side buttons, only the bookshelf's shown.
    for (int k = 0; k < app::sidebar_bar_count; ++k) {
        SCOPED_TRACE(k);
        const auto bar = gui::control<gui::Picture>(app::sidebar_bars[k]);
        ASSERT_NE(bar, nullptr);
        // Side button k spans 29 + 52k to 81 + 52k, and its 5-high bar sits on that bottom at top
        // 76 + 52k. That gives 76 for the bookshelf (k = 0) and 284 for k = 4, as checked below.
        EXPECT_EQ(bar->geometry(), (gui::Rect{1, 76 + 52 * k, 119, 5}));
        EXPECT_EQ(bar->isVisible(), k == 0);
    }
    EXPECT_EQ(app::sidebar_bars[4].empty(), false);
    EXPECT_EQ(gui::control<gui::Picture>(app::sidebar_bars[4])->top(), 284);

    // 300 chapter buffers, all distinct data lists; slot 0 unused, 301 to 500 empty.
    EXPECT_TRUE(app::chapter_buffers[0].empty());
    for (int slot = 1; slot <= 300; ++slot) {
        const auto buffer = gui::control<gui::DataList>(app::chapter_buffers[slot]);
        ASSERT_NE(buffer, nullptr) << slot;
        EXPECT_EQ(buffer->count(), 0);
        EXPECT_NE(app::chapter_buffers[slot], w.remainder_buffer->ref());
    }
    for (int slot = 301; slot <= app::chapter_buffer_slots; ++slot) {
        EXPECT_TRUE(app::chapter_buffers[slot].empty()) << slot;
    }
    // The 36 form controls plus the 5 bars and 300 buffers that the handler adds.
    EXPECT_EQ(w.window->controlCount(), 36 + 5 + 300);

    // The handler makes the download root and its 缓存 subfolder under HOME, which stands for C:.
    EXPECT_TRUE(fs::is_directory(home().path() / utf8_path(u8"Novel reading")));
    EXPECT_TRUE(fs::is_directory(home().path() / utf8_path(u8"Novel reading/缓存")));
    EXPECT_TRUE(app::shelf_cover_images->created());
    // Covers in the shelf image group are 55 by 74.
    EXPECT_EQ(app::shelf_cover_images->width(), 55);
    EXPECT_EQ(app::shelf_cover_images->height(), 74);

    // Same version on the update page, probe answered: nothing shown, nothing ended.
    EXPECT_TRUE(gui::recorded_message_boxes().empty());
    EXPECT_TRUE(exits().records().empty());
}

// ---------------------------------------------------------------------------------------------
// create_directory_path on Windows-style paths under the temporary HOME ("C:" is HOME).

class CreateDirectoryPathTest : public app_test::GuiTest {
protected:
    fs::path on_disk(std::u8string_view relative) { return home().path() / utf8_path(relative); }
};

// 0 means nothing had to be made. A trailing backslash names the same folder, and neither call
// creates anything below it.
TEST_F(CreateDirectoryPathTest, ExistingFolderGivesZeroWithOrWithoutTrailingBackslash) {
    fs::create_directories(on_disk(u8"Novel reading"));
    EXPECT_EQ(app::create_directory_path(gbk(u8"C:\\Novel reading")), 0);
    EXPECT_EQ(app::create_directory_path(gbk(u8"C:\\Novel reading\\")), 0);
    EXPECT_FALSE(fs::exists(on_disk(u8"Novel reading/缓存")));
}

// 1 means at least one level was made: a single missing level below an existing folder, or three
// levels (新建, 一, 二) in one call.
TEST_F(CreateDirectoryPathTest, CreatesOneMissingLevelOrSeveral) {
    fs::create_directories(on_disk(u8"Novel reading"));
    EXPECT_EQ(app::create_directory_path(gbk(u8"C:\\Novel reading\\缓存")), 1);
    EXPECT_TRUE(fs::is_directory(on_disk(u8"Novel reading/缓存")));

    EXPECT_EQ(app::create_directory_path(gbk(u8"C:\\新建\\一\\二\\")), 1);
    EXPECT_TRUE(fs::is_directory(on_disk(u8"新建/一/二")));
}

// The empty text, ASCII spaces, and full-width spaces mixed with ASCII all count as blank.
// Counting the entries under HOME before and after shows that no folder was made.
TEST_F(CreateDirectoryPathTest, SpacesOnlyGiveMinusOneWithoutTouchingTheDisk) {
    const auto before = std::distance(fs::directory_iterator(home().path()), {});
    for (const char8_t* spaces : {u8"", u8"   ", u8"　 　"}) {
        EXPECT_EQ(app::create_directory_path(gbk(spaces)), -1);
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(home().path()), {}), before);
}

TEST_F(CreateDirectoryPathTest, FailureRemovesWhatTheCallMadeBelowTheDeepestExistingLevel) {
    fs::create_directories(on_disk(u8"Novel reading"));
    // Common file systems cap a name at 255 bytes, so the last level fails after 甲 and 乙 have been
    // made.
    const std::string too_long(300, 'x');  // no file system takes a name this long
    EXPECT_EQ(app::create_directory_path(gbk(u8"C:\\Novel reading\\甲\\乙\\") + too_long), -1);
    // The call removes 甲 and 乙, which it created, but keeps Novel reading, which existed before.
    EXPECT_FALSE(fs::exists(on_disk(u8"Novel reading/甲")));
    EXPECT_TRUE(fs::is_directory(on_disk(u8"Novel reading")));
}

TEST_F(CreateDirectoryPathTest, FailureBelowAMissingFirstLevelLeavesTheLevelsMade) {
    const std::string too_long(300, 'x');
    // Here the deepest existing level is HOME itself, and 新层, made by the call, is left in place
    // after the failure.
    EXPECT_EQ(app::create_directory_path(gbk(u8"C:\\新层\\") + too_long), -1);
    EXPECT_TRUE(fs::is_directory(on_disk(u8"新层")));
}

// A regular file where a folder belongs fails the call whether it is the last level or one above
// it, and the file stays a regular file.
TEST_F(CreateDirectoryPathTest, AFileInTheWayIsNeverRemoved) {
    fs::create_directories(on_disk(u8"Novel reading"));
    std::ofstream(on_disk(u8"Novel reading/缓存")) << "the user's file";
    EXPECT_EQ(app::create_directory_path(gbk(u8"C:\\Novel reading\\缓存")), -1);
    EXPECT_EQ(app::create_directory_path(gbk(u8"C:\\Novel reading\\缓存\\更深")), -1);
    EXPECT_TRUE(fs::is_regular_file(on_disk(u8"Novel reading/缓存")));
}

}  // namespace
