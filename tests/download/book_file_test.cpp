#include "app/download/book_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/download/book_file_owner.h"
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

const Text moon_title = gbk("月下苏明");

// The names a book may take, in order: the title, then with its author, then with a number too;
// a book with chapters missing may be marked so. Too long, the author gives way first, then the
// title; the number and the mark stay.
TEST(BookFileCandidate, Table) {
    const fs::path folder = "/tmp/book-file-candidate-test";  // only names are made
    std::string long_author_gbk;
    std::string zhong_77;
    std::string zhong_75;
    for (int i = 0; i < 90; ++i) long_author_gbk += "\xD6\xD0";  // 中
    for (int i = 0; i < 77; ++i) zhong_77 += "中";
    for (int i = 0; i < 75; ++i) zhong_75 += "中";
    struct Case {
        int k;
        Text author_caption;
        int missing;
        std::size_t limit;
        std::string name;
    };
    const Case cases[] = {
        {0, gbk("作者：何远"), 0, 255, "月下苏明.txt"},
        {1, gbk("作者：何远"), 0, 255, "月下苏明（何远）.txt"},
        {2, gbk("作者：何远"), 0, 255, "月下苏明（何远）（2）.txt"},
        {3, gbk("作者：何远"), 0, 255, "月下苏明（何远）（3）.txt"},
        {1, gbk("作者： 何远 "), 0, 255, "月下苏明（何远）.txt"},
        {1, gbk("作者："), 0, 255, "月下苏明（2）.txt"},
        {2, gbk("作者："), 0, 255, "月下苏明（3）.txt"},
        {1, gbk("作者：a/b"), 0, 255, "月下苏明（a_b）.txt"},
        {0, gbk("作者：何远"), 3, 255, "月下苏明（缺3章）.txt"},
        {2, gbk("作者：何远"), 12, 255, "月下苏明（何远）（2）（缺12章）.txt"},
        // Shortened: the author first, to one character, then the title, then no author.
        {1, gbk("作者：何远"), 0, 28, "月下苏明（何远）.txt"},
        {1, gbk("作者：何远"), 0, 25, "月下苏明（何）.txt"},
        {1, gbk("作者：何远"), 0, 22, "月下苏（何）.txt"},
        {2, gbk("作者：何远"), 0, 16, "月（2）.txt"},
        {0, gbk("作者：何远"), 1, 17, "（缺1章）.txt"},
        {0, gbk("作者：何远"), 1, 16, "(none)"},
        // An author that alone fills the name: it is shortened, the number kept.
        {1, gbk("作者：") + long_author_gbk, 0, 255, "月下苏明（" + zhong_77 + "）.txt"},
        {2, gbk("作者：") + long_author_gbk, 0, 255, "月下苏明（" + zhong_75 + "）（2）.txt"},
    };
    for (const Case& c : cases) {
        const std::optional<fs::path> path =
            book_file_candidate(folder, moon_title, c.author_caption, c.k, c.missing, c.limit);
        EXPECT_EQ(path ? path->filename().string() : std::string("(none)"), c.name)
            << c.k << " " << c.limit;
        if (path) {
            EXPECT_EQ(path->parent_path(), folder);
        }
    }
}

// Whatever the title, author and limit, every numbered name holds its number, fits the limit
// and differs from every other: a second book always has a name of its own.
TEST(BookFileCandidate, NumberedNamesFitAndDiffer) {
    const fs::path folder = "/tmp/book-file-candidate-test";
    const auto repeat = [](const std::string& piece, int times) {
        std::string text;
        for (int i = 0; i < times; ++i) text += piece;
        return text;
    };
    const Text titles[] = {"a", moon_title, repeat("\xD6\xD0", 200), repeat("x", 300)};
    const Text authors[] = {gbk("作者："), gbk("作者：何远"),
                            gbk("作者：") + repeat("\xD6\xD0", 90)};
    for (const std::size_t limit : {16u, 20u, 32u, 64u, 143u, 255u}) {
        for (const Text& title : titles) {
            for (const Text& author : authors) {
                std::set<std::string> numbered;
                for (int k = 0; k <= 12; ++k) {
                    const std::optional<fs::path> path =
                        book_file_candidate(folder, title, author, k, 0, limit);
                    ASSERT_TRUE(path) << limit << " " << k;
                    const std::string name = path->filename().string();
                    EXPECT_LE(name.size(), limit);
                    EXPECT_EQ(path->parent_path(), folder);
                    const bool has_author = author.size() > gbk("作者：").size();
                    if (k >= 2 || (k == 1 && !has_author)) {
                        const int number = has_author ? k : k + 1;
                        EXPECT_NE(name.find("（" + std::to_string(number) + "）.txt"),
                                  std::string::npos)
                            << name;
                        EXPECT_TRUE(numbered.insert(name).second) << name;
                    }
                }
            }
        }
    }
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

// Writes `bytes` as a book of the title 月下苏明, named as the program names it.
std::optional<WrittenBookFile> write_book(const fs::path& folder, const std::string& bytes,
                                          const Text& url, const Text& author_caption,
                                          int missing = 0) {
    BookFileWriter file(folder / "unused.txt");
    file.write(bytes);
    BookToName book;
    book.file_title = moon_title;
    book.author_caption = author_caption;
    book.book_url = url;
    book.missing_chapters = missing;
    return commit_book_file(file, folder, book);
}

std::string name_of(const std::optional<WrittenBookFile>& written) {
    return written ? written->path.filename().string() : std::string("(none)");
}

// Where the writer of a book is kept: on the file itself, or in the folder's record where the
// file system refuses extended attributes.
enum class WriterKept { on_the_file, in_the_folder };

void PrintTo(WriterKept kept, std::ostream* out) {
    *out << (kept == WriterKept::on_the_file ? "on the file" : "in the folder");
}

class BookFileNaming : public BookFileWriterTest, public ::testing::WithParamInterface<WriterKept> {
protected:
    void SetUp() override {
        BookFileWriterTest::SetUp();
        set_book_file_attributes_refused_for_tests(GetParam() == WriterKept::in_the_folder);
    }
    void TearDown() override {
        set_book_file_attributes_refused_for_tests(false);
        forget_book_file_writers_for_tests();
        BookFileWriterTest::TearDown();
    }
    // The books and other files of the folder, without the record of writers.
    std::set<std::string> names(const fs::path& folder) const {
        std::set<std::string> found;
        for (const auto& entry : fs::directory_iterator(folder)) {
            const std::string name = entry.path().filename().string();
            if (name != writer_record_name) found.insert(name);
        }
        return found;
    }
};

std::string writer_kept_name(const ::testing::TestParamInfo<WriterKept>& info) {
    return info.param == WriterKept::on_the_file ? "OnTheFile" : "InTheFolder";
}

INSTANTIATE_TEST_SUITE_P(Writers, BookFileNaming,
                         ::testing::Values(WriterKept::on_the_file, WriterKept::in_the_folder),
                         writer_kept_name);

// What a book does with the file of its title found in the folder, written by an earlier run:
// a whole book replaces its own file and one of no known writer; another book's file (or a
// folder) is never replaced; a book with chapters missing replaces nothing and goes beside it,
// marked incomplete.
TEST_P(BookFileNaming, WhereABookGoes) {
    enum class Earlier { none, by_hand, same_book, other_book, folder, symlink };
    struct Case {
        Earlier earlier;
        int missing;
        std::string name;
        bool beside;
    };
    const Case cases[] = {
        {Earlier::none, 0, "月下苏明.txt", false},
        {Earlier::by_hand, 0, "月下苏明.txt", false},
        {Earlier::same_book, 0, "月下苏明.txt", false},
        {Earlier::other_book, 0, "月下苏明（何远）.txt", false},
        {Earlier::folder, 0, "月下苏明（何远）.txt", false},
        {Earlier::symlink, 0, "月下苏明（何远）.txt", false},
        {Earlier::none, 1, "月下苏明.txt", false},
        {Earlier::by_hand, 1, "月下苏明（缺1章）.txt", true},
        {Earlier::same_book, 2, "月下苏明（缺2章）.txt", true},
        {Earlier::other_book, 1, "月下苏明（何远）.txt", false},
    };
    const Text url = "http://a.test/1/";
    const Text author = gbk("作者：何远");
    int n = 0;
    for (const Case& c : cases) {
        const fs::path folder = folder_ / std::to_string(n++);
        fs::create_directory(folder);
        const fs::path title_file = folder / "月下苏明.txt";
        switch (c.earlier) {
            case Earlier::none:
                break;
            case Earlier::by_hand:
                put(title_file, "earlier");
                break;
            case Earlier::same_book:
                ASSERT_TRUE(write_book(folder, "earlier", url, author));
                break;
            case Earlier::other_book:
                ASSERT_TRUE(write_book(folder, "earlier", "http://b.test/2/", gbk("作者：林川")));
                break;
            case Earlier::folder:
                fs::create_directory(title_file);
                break;
            case Earlier::symlink:
                put(folder / "elsewhere", "earlier");
                fs::create_symlink(folder / "elsewhere", title_file);
                break;
        }
        forget_book_file_writers_for_tests();  // what follows is another run
        const std::optional<WrittenBookFile> written =
            write_book(folder, "new", url, author, c.missing);
        ASSERT_EQ(name_of(written), c.name) << n;
        EXPECT_EQ(written->beside_earlier_file, c.beside) << n;
        EXPECT_EQ(read(written->path), "new") << n;
        const bool earlier_kept = c.earlier != Earlier::none && written->path != title_file;
        if (earlier_kept && c.earlier != Earlier::folder) {
            EXPECT_EQ(read(title_file), "earlier") << n;
        }
        const std::size_t others = c.earlier == Earlier::symlink ? 1 : 0;  // its target
        EXPECT_EQ(names(folder).size(), (earlier_kept ? 2u : 1u) + others) << n;
    }
}

// The writer kept with the file holds across programs: a book written by another process is
// another book's file here, and the same book replaces it.
TEST_P(BookFileNaming, AnotherProgramsBookIsNotReplaced) {
    const pid_t other = ::fork();
    ASSERT_GE(other, 0);
    if (other == 0) {
        ::_exit(write_book(folder_, "first", "http://b.test/2/", gbk("作者：林川")) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(other, &status, 0), other);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    EXPECT_EQ(name_of(write_book(folder_, "second", "http://a.test/1/", gbk("作者：何远"))),
              "月下苏明（何远）.txt");
    EXPECT_EQ(read(folder_ / "月下苏明.txt"), "first");
    forget_book_file_writers_for_tests();
    EXPECT_EQ(name_of(write_book(folder_, "first again", "http://b.test/2/", gbk("作者：林川"))),
              "月下苏明.txt");
    EXPECT_EQ(read(folder_ / "月下苏明.txt"), "first again");
    EXPECT_EQ(names(folder_).size(), 2u);
}

// Two programs finishing two books of one title at the same moment, over a file of no known
// writer: one takes the title's file, the other its author's, never both the same. Threads stand
// in for the programs: the naming lock is an flock taken through an open file description of
// each writer's own, which excludes threads of one program exactly as it excludes programs.
TEST_P(BookFileNaming, TwoBooksOfOneTitleAtOnceTakeTwoNames) {
    for (int round = 0; round < 20; ++round) {
        const fs::path folder = folder_ / std::to_string(round);
        fs::create_directory(folder);
        put(folder / "月下苏明.txt", "by hand");
        struct Book {
            Text url;
            Text author;
            std::string text;
            std::optional<WrittenBookFile> written;
        };
        Book books[] = {{"http://a.test/1/", gbk("作者：何远"), "he", {}},
                        {"http://b.test/2/", gbk("作者：林川"), "lin", {}}};
        std::atomic<int> ready{0};
        std::vector<std::thread> writers;
        for (Book& book : books) {
            writers.emplace_back([&book, &ready, &folder] {
                ready.fetch_add(1);
                while (ready.load() < 2) std::this_thread::yield();
                book.written = write_book(folder, book.text, book.url, book.author);
            });
        }
        for (std::thread& writer : writers) writer.join();
        ASSERT_TRUE(books[0].written && books[1].written);
        ASSERT_NE(books[0].written->path, books[1].written->path) << round;
        for (const Book& book : books) EXPECT_EQ(read(book.written->path), book.text);
        const int second = books[0].written->path == folder / "月下苏明.txt" ? 1 : 0;
        EXPECT_EQ(books[second].written->path.filename().string(),
                  second == 0 ? "月下苏明（何远）.txt" : "月下苏明（林川）.txt");
        EXPECT_EQ(names(folder).size(), 2u);
    }
}

// The folder's record is read defensively: one that is not a regular file, or over its bound,
// reads as none (the book's earlier file then has no known writer and is replaced, as any such
// file), lines that are not entries are skipped, and a symlink in its place is replaced, never
// written through.
TEST_F(BookFileWriterTest, WriterRecordThatIsNoRecordReadsAsNone) {
    set_book_file_attributes_refused_for_tests(true);
    const fs::path outside = folder_.parent_path() / (folder_.filename().string() + "-outside");
    enum class Record { fifo, oversized, garbage_around_the_entry, symlink_outside };
    struct Case {
        Record record;
        bool entry_honoured;
    };
    const Case cases[] = {{Record::fifo, false},
                          {Record::oversized, false},
                          {Record::garbage_around_the_entry, true},
                          {Record::symlink_outside, false}};
    int n = 0;
    for (const Case& c : cases) {
        const fs::path folder = folder_ / std::to_string(n++);
        fs::create_directory(folder);
        ASSERT_TRUE(write_book(folder, "other", "http://b.test/2/", gbk("作者：林川")));
        forget_book_file_writers_for_tests();
        const fs::path record = folder / writer_record_name;
        const std::string entry = read(record);
        ASSERT_FALSE(entry.empty());
        fs::remove(record);
        switch (c.record) {
            case Record::fifo:
                ASSERT_EQ(::mkfifo(record.c_str(), 0600), 0);
                break;
            case Record::oversized:
                put(record, entry + std::string(writer_record_limit, '#'));
                break;
            case Record::garbage_around_the_entry:
                put(record,
                    "x\ty\n\t\t\n99999999999999999999999\tu\tn\n" + entry + "12\tcut short");
                break;
            case Record::symlink_outside:
                put(outside, entry);
                fs::create_symlink(outside, record);
                break;
        }
        const auto written = write_book(folder, "new", "http://a.test/1/", gbk("作者：何远"));
        EXPECT_EQ(name_of(written), c.entry_honoured ? "月下苏明（何远）.txt" : "月下苏明.txt")
            << n;
        if (c.record == Record::symlink_outside) {
            EXPECT_EQ(read(outside), entry);
            EXPECT_FALSE(fs::is_symlink(record));
            fs::remove(outside);
        }
    }
    set_book_file_attributes_refused_for_tests(false);
    forget_book_file_writers_for_tests();
}

// The record stays within its bound: the oldest entries give way, the newest is kept.
TEST_F(BookFileWriterTest, WriterRecordStaysWithinItsBound) {
    set_book_file_attributes_refused_for_tests(true);
    std::string record;
    for (int i = 0; record.size() < writer_record_limit - 200; ++i) {
        const std::string name = "book " + std::to_string(i) + ".txt";
        put(folder_ / name, "x");
        struct stat named {};
        ASSERT_EQ(::lstat((folder_ / name).c_str(), &named), 0);
        record += std::to_string(named.st_ino) + "\thttp://old.test/" + std::to_string(i) +
                  "/\t" + name + "\n";
    }
    put(folder_ / writer_record_name, record);
    const Text long_url = "http://b.test/" + std::string(1000, 'b') + "/";
    ASSERT_TRUE(write_book(folder_, "other", long_url, gbk("作者：林川")));
    forget_book_file_writers_for_tests();
    const std::string kept = read(folder_ / writer_record_name);
    EXPECT_LE(kept.size(), writer_record_limit);
    EXPECT_EQ(kept.find("http://old.test/0/"), std::string::npos);
    EXPECT_NE(kept.find("http://old.test/1000/"), std::string::npos);
    EXPECT_EQ(name_of(write_book(folder_, "new", "http://a.test/1/", gbk("作者：何远"))),
              "月下苏明（何远）.txt");
    set_book_file_attributes_refused_for_tests(false);
    forget_book_file_writers_for_tests();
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
