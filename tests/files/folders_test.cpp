/*
 * Checks the folder helpers against a throwaway home directory, confirming each result through
 * std::filesystem under home(). GBK program paths such as "C:\..." are created, tested and
 * removed. The per-folder file name limit and the desktop lookup are checked with and without the
 * user-dirs file and the environment variable. OutputFile is checked as a sequence of open, write
 * and close, where writes succeed only between a successful open and the close.
 */
#include "platform/files/folders.h"

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "platform/files/output_file.h"
#include "platform/files/paths.h"
#include "platform/text/codepage.h"
#include "temp_home.h"

namespace files = platform::files;
using platform::text::utf8_to_gbk;

// Adds nothing to TempHome, so every test starts in an empty HOME, where "C:\" paths land.
class Folders : public TempHome {};

TEST_F(Folders, CreateOneLevelAndRemoveRecursively) {
    const std::string top = utf8_to_gbk("C:\\Novel reading");
    const std::string cache = utf8_to_gbk("C:\\Novel reading\\缓存");
    EXPECT_FALSE(files::folder_exists(top));
    EXPECT_FALSE(files::create_folder(cache));  // parent missing
    EXPECT_TRUE(files::create_folder(top));
    EXPECT_FALSE(files::create_folder(top));  // exists already
    EXPECT_TRUE(files::create_folder(cache));
    EXPECT_TRUE(std::filesystem::is_directory(home() / "Novel reading/缓存"));
    // A trailing backslash still finds the folder.
    EXPECT_TRUE(files::folder_exists(cache + "\\"));
    EXPECT_TRUE(files::remove_folder_recursively(top));
    EXPECT_FALSE(files::folder_exists(top));
    EXPECT_FALSE(files::folder_exists(""));
}

TEST_F(Folders, CreateAPathWithItsParents) {
    namespace fs = std::filesystem;
    struct Case {
        std::string gbk_path;
        fs::path made;  // under home(); empty when nothing can be made
    };
    // Puts a regular file where the fourth case needs a folder, so creating below it must fail and
    // the file must survive, as checked after the loop.
    std::ofstream(home() / "a file") << "x";
    const Case cases[] = {
        {utf8_to_gbk("C:\\书\\甲\\乙"), "书/甲/乙"},
        {utf8_to_gbk("C:\\书\\甲\\乙\\"), "书/甲/乙"},  // there already
        {(home() / "x/y/z/").string(), "x/y/z"},
        {(home() / "a file/below").string(), {}},  // a file stands where a folder should go
        {"", {}},
    };
    for (const Case& c : cases) {
        // create_folder_path succeeds exactly when a folder is expected; unlike create_folder, a
        // path that is already there counts as success.
        EXPECT_EQ(files::create_folder_path(c.gbk_path), !c.made.empty()) << c.gbk_path;
        if (!c.made.empty()) {
            EXPECT_TRUE(fs::is_directory(home() / c.made)) << c.gbk_path;
        }
    }
    EXPECT_TRUE(fs::is_regular_file(home() / "a file"));
}

TEST_F(Folders, FileNameLimitOfTheFolder) {
    const std::string folder = files::program_path(home());
    // The expected limit is what the system reports for this folder, capped at 255; a missing
    // folder or an empty path falls back to 255.
    const long reported = ::pathconf(home().c_str(), _PC_NAME_MAX);
    EXPECT_EQ(files::file_name_limit(folder), std::min<std::size_t>(reported, 255));
    EXPECT_EQ(files::file_name_limit(folder + "/no such folder"), 255u);
    EXPECT_EQ(files::file_name_limit(""), 255u);
}

TEST_F(Folders, DesktopFolderHasATrailingSeparatorAndIsCreated) {
    const auto desktop = files::special_folder_path(files::special_folder_desktop);
    // With no user-dirs file and no XDG_DESKTOP_DIR, the desktop is home/Desktop, given in program
    // form with a single trailing slash and made if absent.
    EXPECT_EQ(desktop, files::program_path(home() / "Desktop") + "/");
    EXPECT_TRUE(std::filesystem::is_directory(home() / "Desktop"));
    // A folder number that special_folder_path does not handle gives an empty string.
    EXPECT_EQ(files::special_folder_path(5), "");
}

TEST_F(Folders, DesktopFolderFollowsTheUserDirsFile) {
    std::filesystem::create_directories(home() / ".config");
    // The file names the desktop relative to $HOME with a non-ASCII folder name, which must come
    // back converted to GBK.
    std::ofstream(home() / ".config/user-dirs.dirs")
        << "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/"
        << "桌面"
        << "\"\n";
    EXPECT_EQ(files::special_folder_path(3), utf8_to_gbk((home() / "桌面").string() + "/"));
    EXPECT_TRUE(std::filesystem::is_directory(home() / "桌面"));

    // The environment variable wins over the user-dirs file written above.
    setenv("XDG_DESKTOP_DIR", (home() / "Schreibtisch").c_str(), 1);
    EXPECT_EQ(files::special_folder_path(3), (home() / "Schreibtisch").string() + "/");
}

TEST_F(Folders, OutputFileCreatesTruncatesAndWritesBytes) {
    // Here special_folder_path(3) resolves to home/Desktop, which is where the file is read back
    // from below.
    const std::string path = files::special_folder_path(3) + "/" + utf8_to_gbk("书名.txt");
    {
        files::OutputFile file;
        ASSERT_TRUE(file.open(path));
        EXPECT_TRUE(file.write(std::string("old content that is long")));
    }
    files::OutputFile file;
    ASSERT_TRUE(file.open(path));
    // Seven bytes, with CRLF pairs and an embedded NUL, must reach the file unchanged.
    EXPECT_TRUE(file.write(std::string("a\r\n\r\n\0b", 7)));
    EXPECT_TRUE(file.close());
    // After close, write fails instead of reopening the file.
    EXPECT_FALSE(file.write("x"));
    std::ifstream in(home() / "Desktop" / "书名.txt", std::ios::binary);
    const std::string content{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_EQ(content, std::string("a\r\n\r\n\0b", 7));
    EXPECT_TRUE(files::file_exists(path));

    files::OutputFile missing;
    // A parent folder that does not exist makes open fail, and the unopened object then refuses
    // both write and close.
    EXPECT_FALSE(missing.open("C:\\no such folder\\x.txt"));
    EXPECT_FALSE(missing.write("x"));
    EXPECT_FALSE(missing.close());
}
