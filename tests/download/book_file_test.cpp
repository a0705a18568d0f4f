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
#include <string>

#include "app/download/download_texts.h"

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
