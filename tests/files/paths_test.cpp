/*
 * Checks how native_path maps GBK program paths onto the local file system and how program_path
 * maps them back. A drive path, with any drive letter, either letter case and either kind of
 * slash, loses its drive and lands under home(). Doubled separators collapse into one. Any other
 * path keeps its place, with its backslashes turned into slashes.
 */
#include "platform/files/paths.h"

#include "platform/text/codepage.h"
#include "temp_home.h"

namespace files = platform::files;
using platform::text::utf8_to_gbk;

class Paths : public TempHome {};

TEST_F(Paths, WindowsPathsMapIntoTheHomeDirectory) {
    struct Case {
        const char* program_path;  // UTF-8 here, GBK when passed
        const char* under_home;    // nullptr: not under home, expect `absolute`
        const char* absolute;
    };
    const Case cases[] = {
        {"C:\\Novel reading", "Novel reading", nullptr},
        {"C:\\Novel reading\\缓存", "Novel reading/缓存", nullptr},
        {"C:\\Novel reading\\缓存\\小说下载器.ini", "Novel reading/缓存/小说下载器.ini", nullptr},
        {"C:/Novel reading/缓存", "Novel reading/缓存", nullptr},
        {"c:\\Novel reading\\", "Novel reading/", nullptr},
        {"D:\\Books\\/书名.txt", "Books/书名.txt", nullptr},
        {"C:", "", nullptr},
        {"C:\\", "", nullptr},
        {"/tmp/下载/a.txt", nullptr, "/tmp/下载/a.txt"},
        {"/tmp/书\\/b.txt", nullptr, "/tmp/书/b.txt"},
        {"relative\\name.txt", nullptr, "relative/name.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program_path);
        const auto mapped = files::native_path(utf8_to_gbk(c.program_path));
        if (c.under_home != nullptr) {
            const std::string rest = c.under_home;
            // A bare drive, with or without its backslash, is home itself; home() / "" would add a
            // trailing separator, hence the separate branch.
            EXPECT_EQ(mapped, rest.empty() ? home() : home() / rest);
        } else {
            EXPECT_EQ(mapped, std::filesystem::path(c.absolute));
        }
    }
}

TEST_F(Paths, TrailByteBackslashIsNotASeparator) {
    // 0x81 0x5C is one GBK character whose second byte is "\"; it must stay in the name.
    const std::string gbk = std::string("C:\\a") + "\x81\x5C" + "b";
    const auto mapped = files::native_path(gbk);
    EXPECT_EQ(mapped.parent_path(), home());
    // Expected 5 bytes: "a", then the character re-encoded as three UTF-8 bytes, then "b";
    // splitting at the backslash byte would have left only "b".
    EXPECT_EQ(mapped.filename().string().size(), std::string("a").size() + 3 + 1);
}

TEST_F(Paths, ProgramPathGivesGbkBack) {
    const std::string gbk = utf8_to_gbk("/tmp/缓存");
    // Going out to the native form and back must return the same GBK bytes.
    EXPECT_EQ(files::program_path(files::native_path(gbk)), gbk);
}
