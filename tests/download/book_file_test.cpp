#include "app/download/book_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "app/download/download_texts.h"
#include "platform/files/folders.h"
#include "platform/files/paths.h"
#include "platform/text/codepage.h"

namespace app::download {
namespace {

namespace fs = std::filesystem;

TEST(BookFileTitle, Table) {
    const Text label(gbk::title_label);
    struct Case {
        Text shelf_title;
        Text file_title;
    };
    const Case cases[] = {
        {label + "\xB6\xB7\xC6\xC6", "\xB6\xB7\xC6\xC6"},
        {label + "a" + label + "b", "ab"},
        {label, ""},
        {"a\\b/c:d*e?f<g>h|i\"j", "a_b_c_d_e_f_g_h_i_j"},
        {"a\tb\x01" "c\x1F" "d e", "a_b_c_d e"},
        {Text("a\0b", 3), "a_b"},
        // "\" and "|" as trail bytes stay with their character
        {"\xD5\x5C\xD5\x7C/", "\xD5\x5C\xD5\x7C_"},
        // a lead byte before a byte that cannot be a trail byte does not hide it
        {"\xD5/x", "\xD5_x"},
        {"\xB0:", "\xB0_"},
        {"..", ".."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(book_file_title(c.shelf_title), c.file_title) << c.shelf_title;
    }
}

TEST(BookFilePath, StaysInTheFolder) {
    const fs::path folder = "/tmp/books";
    EXPECT_EQ(book_file_path(folder, "\xB6\xB7\xC6\xC6"), folder / "斗破.txt");
    EXPECT_EQ(book_file_path(folder, ""), folder / ".txt");
    // whatever a title holds, the file lies directly in the folder
    EXPECT_EQ(book_file_path(folder, "\x81/..").parent_path(), folder);
    EXPECT_EQ(book_file_path(folder, book_file_title("../../x")).parent_path(), folder);
}

// A name over the file system's limit loses the end of its title on a character boundary.
TEST(BookFilePath, LongTitleIsShortenedToTheNameLimit) {
    const fs::path folder = "/tmp/books";
    const auto repeat = [](const std::string& piece, int times) {
        std::string text;
        for (int i = 0; i < times; ++i) text += piece;
        return text;
    };
    const std::string zhong_gbk = "\xD6\xD0";  // 中, three bytes in UTF-8
    struct Case {
        Text title;
        std::size_t limit;
        std::string name;
    };
    const Case cases[] = {
        {repeat(zhong_gbk, 200), 255, repeat("中", 83) + ".txt"},
        {"a" + repeat(zhong_gbk, 200), 255, "a" + repeat("中", 83) + ".txt"},
        {"abc" + repeat(zhong_gbk, 200), 255, "abc" + repeat("中", 82) + ".txt"},
        {repeat("a", 300), 255, repeat("a", 251) + ".txt"},
        {repeat(zhong_gbk, 200), 143, repeat("中", 46) + ".txt"},
        {repeat(zhong_gbk, 83), 255, repeat("中", 83) + ".txt"},  // fits as it is
        {repeat(zhong_gbk, 2), 4, ".txt"},
    };
    for (const Case& c : cases) {
        const fs::path path = book_file_path(folder, c.title, c.limit);
        EXPECT_EQ(path.parent_path(), folder);
        EXPECT_EQ(path.filename().string(), c.name) << c.limit;
        EXPECT_LE(path.filename().string().size(), c.limit);
    }
}

std::string gbk(const char* utf8) {
    return platform::text::utf8_to_gbk(utf8);
}

// A file another book wrote in this run is never the next book's: its title with the author
// comes next, then a number; the author's part survives a name shortened to the limit.
TEST(OwnBookFilePath, AnotherBooksFileOfThisRunIsNeverTaken) {
    const fs::path folder = "/tmp/own-book-file-path-test";  // only names are made
    const Text title = gbk("月下苏明");
    const Text by_he = gbk("作者：何远");
    const auto own = [&](const Text& author, const Text& url, std::size_t limit = 255) {
        const std::optional<fs::path> path = own_book_file_path(folder, title, author, url, limit);
        return path ? path->filename().string() : std::string("(none)");
    };
    // No book of this run wrote it yet: the title's file, an earlier run's file or not.
    EXPECT_EQ(own(by_he, "http://a.test/1/"), "月下苏明.txt");
    note_book_file_written(folder / "月下苏明.txt", "http://a.test/1/");
    EXPECT_EQ(own(by_he, "http://a.test/1/"), "月下苏明.txt");  // the same book again
    EXPECT_EQ(own(by_he, "http://b.test/2/"), "月下苏明（何远）.txt");
    note_book_file_written(folder / "月下苏明（何远）.txt", "http://b.test/2/");
    EXPECT_EQ(own(by_he, "http://b.test/2/"), "月下苏明（何远）.txt");
    EXPECT_EQ(own(by_he, "http://c.test/3/"), "月下苏明（何远）（2）.txt");
    EXPECT_EQ(own(gbk("作者： 何远 "), "http://c.test/3/"), "月下苏明（何远）（2）.txt");
    EXPECT_EQ(own(gbk("作者："), "http://c.test/3/"), "月下苏明（2）.txt");
    EXPECT_EQ(own(gbk("作者：a/b"), "http://c.test/3/"), "月下苏明（a_b）.txt");
    // Shortened: the title loses its end, the author's part stays.
    EXPECT_EQ(own(by_he, "http://c.test/3/", 4 + 3 * 3 + 3 * 4), "月下苏（何远）.txt");
}

TEST(ChapterPiece, TitleTextAndSeparators) {
    EXPECT_EQ(chapter_piece("t", "x"), "t\r\n\r\nx\r\n\r\n");
    EXPECT_EQ(chapter_piece("t", ""), "t\r\n\r\n\r\n\r\n");
}

class BookFileWriterTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/book-file-test-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder_ = pattern;
    }
    void TearDown() override {
        fs::permissions(folder_, fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(folder_);
    }
    static std::string read(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    static void put(const fs::path& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary) << bytes;
    }
    // Only the book files: no temporary file may be left behind.
    int entries() const {
        return static_cast<int>(std::distance(fs::directory_iterator(folder_), {}));
    }
    fs::path folder_;
};

TEST_F(BookFileWriterTest, ReplacesTheTargetOnlyOnCommit) {
    const fs::path target = folder_ / "book.txt";
    put(target, "old");
    {
        BookFileWriter writer(target);
        ASSERT_TRUE(writer.ok());
        EXPECT_TRUE(writer.write("new "));
        EXPECT_TRUE(writer.write("text"));
        EXPECT_EQ(read(target), "old");
        EXPECT_TRUE(writer.commit());
    }
    EXPECT_EQ(read(target), "new text");
    EXPECT_EQ(entries(), 1);
}

TEST_F(BookFileWriterTest, AnEmptyBookIsAnEmptyFile) {
    const fs::path target = folder_ / ".txt";
    BookFileWriter writer(target);
    EXPECT_TRUE(writer.commit());
    EXPECT_TRUE(fs::exists(target));
    EXPECT_EQ(fs::file_size(target), 0u);
}

TEST_F(BookFileWriterTest, AbandonedWriterLeavesNothing) {
    const fs::path target = folder_ / "book.txt";
    put(target, "old");
    {
        BookFileWriter writer(target);
        writer.write("partial");
    }
    EXPECT_EQ(read(target), "old");
    EXPECT_EQ(entries(), 1);
}

TEST_F(BookFileWriterTest, MissingFolderFails) {
    BookFileWriter writer(folder_ / "gone" / "book.txt");
    EXPECT_FALSE(writer.ok());
    EXPECT_FALSE(writer.write("x"));
    EXPECT_FALSE(writer.commit());
    EXPECT_FALSE(fs::exists(folder_ / "gone"));
}

TEST_F(BookFileWriterTest, RefusedNameFailsAndKeepsNothing) {
    const fs::path target = folder_ / (std::string(300, 'n') + ".txt");  // longer than NAME_MAX
    BookFileWriter writer(target);
    writer.write("x");
    EXPECT_FALSE(writer.commit());
    EXPECT_EQ(entries(), 0);
}

TEST_F(BookFileWriterTest, TargetThatIsAFolderIsKept) {
    fs::create_directory(folder_ / "book.txt");
    BookFileWriter writer(folder_ / "book.txt");
    writer.write("x");
    EXPECT_FALSE(writer.commit());
    EXPECT_TRUE(fs::is_directory(folder_ / "book.txt"));
    EXPECT_EQ(entries(), 1);
}

TEST_F(BookFileWriterTest, TitleLongerThanTheNameLimitIsWritten) {
    std::string title;
    for (int i = 0; i < 200; ++i) title += "\xD6\xD0";
    const fs::path target = book_file_path(
        folder_, title, platform::files::file_name_limit(platform::files::program_path(folder_)));
    BookFileWriter writer(target);
    EXPECT_TRUE(writer.write("text"));
    EXPECT_TRUE(writer.commit());
    EXPECT_EQ(read(target), "text");
}

// What a failing fsync or close means for the book: before the rename the earlier file stays and
// the commit fails; a close that fails after the rename (a network file system reporting late)
// leaves the new book in place, so the commit succeeded.
TEST_F(BookFileWriterTest, FailingSyncOrCloseAfterTheWrites) {
    const FileCall failing = [](int fd) {
        ::close(fd);  // the descriptor is gone even when close reports an error
        errno = EIO;
        return -1;
    };
    struct Case {
        bool sync_fails;
        bool close_fails;
        bool committed;
        std::string content;
    };
    const Case cases[] = {
        {true, false, false, "earlier"},
        {false, true, true, "new book"},
        {true, true, false, "earlier"},
    };
    for (const Case& c : cases) {
        const fs::path target = folder_ / "book.txt";
        put(target, "earlier");
        set_book_file_sync_for_tests(c.sync_fails ? failing : FileCall());
        set_book_file_close_for_tests(c.close_fails ? failing : FileCall());
        bool committed = false;
        {
            BookFileWriter writer(target);
            EXPECT_TRUE(writer.write("new book"));
            committed = writer.commit();
        }
        set_book_file_sync_for_tests({});
        set_book_file_close_for_tests({});
        EXPECT_EQ(committed, c.committed) << c.sync_fails << c.close_fails;
        EXPECT_EQ(read(target), c.content) << c.sync_fails << c.close_fails;
        EXPECT_EQ(entries(), 1);
    }
}

// Leftovers of a killed run go; a file another running instance is writing, and every file
// that is not the writer's own, stay.
TEST_F(BookFileWriterTest, StalePartsAreRemovedAndNothingElse) {
    // A run killed while writing: its part file stays behind, its lock gone with it.
    const pid_t killed = ::fork();
    ASSERT_GE(killed, 0);
    if (killed == 0) {
        BookFileWriter writer(folder_ / "killed.txt");
        writer.write("partial");
        ::raise(SIGKILL);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(killed, &status, 0), killed);
    fs::path stale;
    for (const auto& entry : fs::directory_iterator(folder_)) stale = entry.path();
    ASSERT_EQ(entries(), 1);
    ASSERT_EQ(stale.filename().string().rfind(".novel-" + std::to_string(killed) + "-", 0), 0u);
    put(folder_ / ".novel-1-22.part", "left by an older run");

    // Another instance writing now: it holds its file until told to commit.
    int ready[2];
    int go[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(go), 0);
    const pid_t running = ::fork();
    ASSERT_GE(running, 0);
    if (running == 0) {
        BookFileWriter writer(folder_ / "running.txt");
        writer.write("whole");
        char byte = 1;
        if (::write(ready[1], &byte, 1) != 1 || ::read(go[0], &byte, 1) != 1) ::_exit(2);
        ::_exit(writer.commit() ? 0 : 1);
    }
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);

    // This process writing too.
    BookFileWriter own(folder_ / "own.txt");
    own.write("own");

    const std::string unrelated[] = {"book.txt",        "novel-1-2.part",  ".novel-1-2.part.bak",
                                     ".novel-x-2.part", ".novel-12-.part", ".novel-3.part"};
    for (const std::string& name : unrelated) put(folder_ / name, name);
    fs::create_directory(folder_ / ".novel-5-5.part");
    put(folder_.parent_path() / (folder_.filename().string() + "-target"), "kept");
    fs::create_symlink(folder_.parent_path() / (folder_.filename().string() + "-target"),
                       folder_ / ".novel-6-6.part");
    const int before = entries();

    remove_stale_book_parts(folder_);

    EXPECT_FALSE(fs::exists(stale));
    EXPECT_FALSE(fs::exists(folder_ / ".novel-1-22.part"));
    EXPECT_EQ(entries(), before - 2);
    for (const std::string& name : unrelated) EXPECT_EQ(read(folder_ / name), name);
    EXPECT_TRUE(fs::is_directory(folder_ / ".novel-5-5.part"));
    EXPECT_TRUE(fs::is_symlink(folder_ / ".novel-6-6.part"));
    EXPECT_EQ(read(folder_ / ".novel-6-6.part"), "kept");
    fs::remove(folder_.parent_path() / (folder_.filename().string() + "-target"));

    ASSERT_EQ(::write(go[1], &byte, 1), 1);
    ASSERT_EQ(::waitpid(running, &status, 0), running);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(read(folder_ / "running.txt"), "whole");
    EXPECT_TRUE(own.commit());
    EXPECT_EQ(read(folder_ / "own.txt"), "own");
    for (int fd : {ready[0], ready[1], go[0], go[1]}) ::close(fd);
}

TEST_F(BookFileWriterTest, MissingFolderLeavesNothingToClean) {
    remove_stale_book_parts(folder_ / "gone");
    EXPECT_FALSE(fs::exists(folder_ / "gone"));
}

// Runs the writer in a child process, which may lack rights or room that this one has.
// The child exits 0 when commit() failed as it should.
void expect_commit_fails_in_child(const fs::path& target, bool drop_rights, rlim_t max_file) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (drop_rights && ::geteuid() == 0) {
            if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
        }
        if (max_file > 0) {
            std::signal(SIGXFSZ, SIG_IGN);  // a write past the limit then fails with EFBIG
            const rlimit limit{max_file, max_file};
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(4);
        }
        BookFileWriter writer(target);
        writer.write(std::string(64 * 1024, 'x'));
        ::_exit(writer.commit() ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(BookFileWriterTest, ReadOnlyFolderFailsAndKeepsTheEarlierFile) {
    const fs::path target = folder_ / "book.txt";
    put(target, "earlier");
    fs::permissions(folder_, fs::perms::owner_read | fs::perms::owner_exec |
                                 fs::perms::group_read | fs::perms::group_exec |
                                 fs::perms::others_read | fs::perms::others_exec);
    expect_commit_fails_in_child(target, true, 0);
    EXPECT_EQ(read(target), "earlier");
    EXPECT_EQ(entries(), 1);
}

TEST_F(BookFileWriterTest, FullDiskFailsAndKeepsTheEarlierFile) {
    const fs::path target = folder_ / "book.txt";
    put(target, "earlier");
    expect_commit_fails_in_child(target, false, 4096);
    EXPECT_EQ(read(target), "earlier");
    EXPECT_EQ(entries(), 1);
}

}  // namespace
}  // namespace app::download
