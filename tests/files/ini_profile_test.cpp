/*
 * Exercises read_ini and write_ini on a GBK settings file inside the temporary home. It covers
 * round trips, key replacement, hand-edited files, the value and file size limits, and refusals
 * reported as an IniWriteFailure with an error number. Further groups check three things: that a
 * write reaches readers whole, that paths which are not small regular files are neither read nor
 * written, and that symbolic links are followed for reading and writing alike. Another group
 * checks which leftover temporaries a save removes and which it keeps. Each case starts from the
 * fixture's empty cache folder, so every file found there was made either by the test or by
 * write_ini.
 */
#include "platform/files/ini_profile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "platform/files/paths.h"
#include "platform/text/codepage.h"
#include "temp_home.h"

namespace files = platform::files;
using platform::text::utf8_to_gbk;

namespace {

// Binary mode keeps CR and GBK bytes as they are on disk; a missing file gives an empty string.
std::string slurp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

class IniProfile : public TempHome {
  protected:
    // Only the folder is made; the settings file does not exist until a test writes it.
    void SetUp() override {
        TempHome::SetUp();
        std::filesystem::create_directories(home() / "Novel reading/缓存");
        file_ = utf8_to_gbk("C:\\Novel reading\\缓存\\小说下载器.ini");
        section_ = utf8_to_gbk("下载器");
        key_ = utf8_to_gbk("储存目录");
    }
    std::string file_, section_, key_;
};

TEST_F(IniProfile, MissingFileSectionOrKeyReadsEmpty) {
    // A missing file, a missing section and a section that lacks the key all read as the empty
    // string.
    EXPECT_EQ(files::read_ini(file_, section_, key_), "");
    ASSERT_TRUE(files::write_ini(file_, "other", "k", "v"));
    EXPECT_EQ(files::read_ini(file_, section_, key_), "");
    ASSERT_TRUE(files::write_ini(file_, section_, "k", "v"));
    EXPECT_EQ(files::read_ini(file_, section_, key_), "");
}

TEST_F(IniProfile, RoundTripKeepsGbkBytesOnDisk) {
    const std::string value = utf8_to_gbk("/home/读者/我的书");
    ASSERT_TRUE(files::write_ini(file_, section_, key_, value));
    EXPECT_EQ(files::read_ini(file_, section_, key_), value);
    const std::string on_disk = slurp(files::native_path(file_));
    // Expects the exact layout on disk: a bracketed section line, then key=value, each ended by
    // CRLF, with the GBK bytes written as given.
    EXPECT_EQ(on_disk, "[" + section_ + "]\r\n" + key_ + "=" + value + "\r\n");
}

TEST_F(IniProfile, ReplacesTheKeyAndKeepsOtherLines) {
    ASSERT_TRUE(files::write_ini(file_, section_, key_, "first"));
    ASSERT_TRUE(files::write_ini(file_, section_, "Other", "x"));
    ASSERT_TRUE(files::write_ini(file_, "Second", "a", "1"));
    // Rewriting the first key replaces its value; the reads below show the other key and the other
    // section survived.
    ASSERT_TRUE(files::write_ini(file_, section_, key_, "second"));
    EXPECT_EQ(files::read_ini(file_, section_, key_), "second");
    EXPECT_EQ(files::read_ini(file_, section_, "other"), "x");  // ASCII case ignored
    EXPECT_EQ(files::read_ini(file_, "SECOND", "A"), "1");
    // An empty value is stored and reads back empty, the same as a missing key.
    ASSERT_TRUE(files::write_ini(file_, section_, key_, ""));
    EXPECT_EQ(files::read_ini(file_, section_, key_), "");
}

TEST_F(IniProfile, ReadsHandWrittenFiles) {
    // Spaces around names and values, quotes, comments, LF line ends, a "]" trail byte in a name.
    const std::string odd_section = std::string("\x81\x5D") + "s";  // second byte is "]"
    std::ofstream(files::native_path(file_), std::ios::binary)
        << "; comment\n[ " << section_ << " ]\n  " << key_ << "  =  \"D:\\Books\"  \n"
        << "[" << odd_section << "]\nk=v\n";
    EXPECT_EQ(files::read_ini(file_, section_, key_), "D:\\Books");
    // The odd name's trail byte must be read as part of its character, not as the closing bracket,
    // or the section would not be found.
    EXPECT_EQ(files::read_ini(file_, odd_section, "k"), "v");
}

TEST_F(IniProfile, LongValuesAreCutOnACharacterBoundary) {
    // Worked case: limit-1 bytes of 'a' plus a two-byte GBK character make limit+1 bytes; cutting
    // at the limit would split the character, so the stored value keeps only the limit-1 'a'
    // bytes.
    std::string value(files::ini_value_limit - 1, 'a');
    value += utf8_to_gbk("书");  // would end one byte past the limit
    ASSERT_TRUE(files::write_ini(file_, section_, key_, value));
    EXPECT_EQ(files::read_ini(file_, section_, key_), std::string(files::ini_value_limit - 1, 'a'));
}

TEST_F(IniProfile, RefusesLineBreaksAndUnwritableFolders) {
    const auto refused = files::IniWriteFailure::refused_entry;
    // A line break in a value, an "=" in a key and an empty key are each refused before any file
    // is touched, as the last check shows.
    EXPECT_EQ(files::write_ini(file_, section_, key_, "a\r\nb").failure, refused);
    EXPECT_EQ(files::write_ini(file_, section_, "a=b", "v").failure, refused);
    EXPECT_EQ(files::write_ini(file_, section_, "", "v").failure, refused);
    // A missing parent folder is a system error carrying ENOENT.
    const auto missing_folder = files::write_ini("C:\\missing folder\\x.ini", section_, key_, "v");
    EXPECT_EQ(missing_folder.failure, files::IniWriteFailure::system_error);
    EXPECT_EQ(missing_folder.error_number, ENOENT);
    EXPECT_FALSE(std::filesystem::exists(files::native_path(file_)));
}

TEST_F(IniProfile, WriteIsAtomicForConcurrentReaders) {
    const std::string a(3000, 'a');
    const std::string b(3000, 'b');
    // The file starts out holding a whole value, so no read can find the key missing.
    ASSERT_TRUE(files::write_ini(file_, section_, key_, a));
    std::atomic<bool> done{false};
    std::thread writer([&] {
        // The writer alternates values 200 times: b when i is even, a when i is odd.
        for (int i = 0; i < 200; ++i) files::write_ini(file_, section_, key_, i % 2 ? a : b);
        done = true;
    });
    int reads = 0;
    while (!done) {
        const auto value = files::read_ini(file_, section_, key_);
        // A mix of both values, or a short one, would mean a reader saw a half-written file.
        ASSERT_TRUE(value == a || value == b) << "torn read of " << value.size() << " bytes";
        ++reads;
    }
    writer.join();
    EXPECT_GT(reads, 0);
    int leftovers = 0;
    // Once the writer is done, only the settings file may remain in its folder.
    for (const auto& entry :
         std::filesystem::directory_iterator(files::native_path(file_).parent_path())) {
        if (entry.path() != files::native_path(file_)) ++leftovers;
    }
    EXPECT_EQ(leftovers, 0);  // no temporary file left behind
}

namespace {

// One kind of path that is not a small regular file: make builds it at the settings path, and why
// is the failure write_ini must report for it.
struct NotAProfile {
    const char* name;
    void (*make)(const std::filesystem::path& path, const std::string& valid_profile);
    files::IniWriteFailure why;
};

// Lets GoogleTest print a case by its name instead of its raw bytes.
void PrintTo(const NotAProfile& c, std::ostream* out) {
    *out << c.name;
}

class IniProfileNotAProfile : public IniProfile,
                              public ::testing::WithParamInterface<NotAProfile> {};

// symlink_status describes a link itself rather than its target, so a link replaced by a file
// would show as a change of type.
std::filesystem::file_status status_of(const std::filesystem::path& path) {
    return std::filesystem::symlink_status(path);
}

}  // namespace

// A settings path that holds no small regular file reads as no file, at once (a FIFO is not
// opened, a device not read), and is not written: it is still there as it was.
TEST_P(IniProfileNotAProfile, ReadsAsMissingAndIsLeftAlone) {
    const auto path = files::native_path(file_);
    const std::string profile = "[" + section_ + "]\r\n" + key_ + "=/books\r\n";
    GetParam().make(path, profile);
    const auto before = status_of(path);
    // Sizes are compared only for regular files; other kinds are compared by type alone.
    const auto size_before =
        before.type() == std::filesystem::file_type::regular ? std::filesystem::file_size(path) : 0;

    EXPECT_EQ(files::read_ini(file_, section_, key_), "");
    EXPECT_EQ(files::write_ini(file_, section_, key_, "/elsewhere").failure, GetParam().why);

    const auto after = status_of(path);
    EXPECT_EQ(after.type(), before.type());
    if (after.type() == std::filesystem::file_type::regular) {
        EXPECT_EQ(std::filesystem::file_size(path), size_before);
    }
    int leftovers = 0;
    for (const auto& entry : std::filesystem::directory_iterator(path.parent_path())) {
        if (entry.path() != path) ++leftovers;
    }
    EXPECT_EQ(leftovers, 0);  // no temporary file left behind
}

INSTANTIATE_TEST_SUITE_P(
    Paths, IniProfileNotAProfile,
    ::testing::Values(NotAProfile{"fifo",
                                  [](const std::filesystem::path& path, const std::string&) {
                                      // Opening a FIFO for reading blocks until a writer appears,
                                      // so the test would hang unless the type is checked before
                                      // any open.
                                      ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
                                  },
                                  files::IniWriteFailure::not_a_regular_file},
                      NotAProfile{"symlink_to_dev_zero",
                                  [](const std::filesystem::path& path, const std::string&) {
                                      // Reading /dev/zero never reaches an end, so the path must
                                      // be turned away by its type rather than read.
                                      std::filesystem::create_symlink("/dev/zero", path);
                                  },
                                  files::IniWriteFailure::not_a_regular_file},
                      NotAProfile{"symlink_to_a_folder",
                                  [](const std::filesystem::path& path, const std::string&) {
                                      std::filesystem::create_symlink("/", path);
                                  },
                                  files::IniWriteFailure::not_a_regular_file},
                      NotAProfile{"directory",
                                  [](const std::filesystem::path& path, const std::string&) {
                                      std::filesystem::create_directory(path);
                                  },
                                  files::IniWriteFailure::not_a_regular_file},
                      // The key first, then comments up to one byte past the bound.
                      NotAProfile{
                          "oversized_file",
                          [](const std::filesystem::path& path, const std::string& profile) {
                              // Worked case: the valid entry comes first, then padding until the
                              // text passes the limit, then a cut to exactly limit+1 bytes, so
                              // only the size disqualifies the file.
                              std::string bytes = profile;
                              while (bytes.size() <= files::ini_file_limit)
                                  bytes += "; padding\r\n";
                              bytes.resize(files::ini_file_limit + 1);
                              std::ofstream(path, std::ios::binary) << bytes;
                          },
                          files::IniWriteFailure::too_large}),
    [](const auto& info) { return std::string(info.param.name); });

// A symbolic link to a profile elsewhere is read through, and a profile of exactly the bound is
// read whole.
TEST_F(IniProfile, ReadsThroughSymlinksAndUpToTheBound) {
    const auto path = files::native_path(file_);
    const auto target = home() / "profile.ini";
    std::string bytes = "[" + section_ + "]\r\n" + key_ + "=/books\r\n";
    // Worked case: with an entry of N bytes, the comment adds 2 + (limit - N - 2) bytes, which
    // brings the total to exactly ini_file_limit.
    bytes += "; " + std::string(files::ini_file_limit - bytes.size() - 2, '-');
    ASSERT_EQ(bytes.size(), files::ini_file_limit);
    std::ofstream(target, std::ios::binary) << bytes;
    // The settings path becomes a link to the real file, which lives elsewhere in home.
    std::filesystem::create_symlink(target, path);
    EXPECT_EQ(files::read_ini(file_, section_, key_), "/books");
}

// A write that would make the file larger than a read takes is refused.
TEST_F(IniProfile, RefusesToGrowPastTheBound) {
    ASSERT_TRUE(
        files::write_ini(file_, section_, "a", std::string(files::ini_file_limit / 2, 'a')));
    // Adding a second half-limit value would push the file past what a read accepts, so this write
    // is refused and the first key keeps its stored length.
    EXPECT_EQ(
        files::write_ini(file_, section_, "b", std::string(files::ini_file_limit / 2, 'b')).failure,
        files::IniWriteFailure::too_large);
    EXPECT_EQ(files::read_ini(file_, section_, "a").size(), files::ini_value_limit);
}

// ---------------------------------------------------------------------------------------------
// Temporaries. A writer holds an flock on its temporary until the rename; one nobody holds was
// left by a writer that died, whatever process id its name carries.

namespace {

// The names are sorted so the comparisons do not depend on directory order.
std::vector<std::string> names_in(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

// Leftovers under the names this process would take (a crashed program with the same id, as
// in a container) cost no save and are removed by it; what is not an abandoned regular file,
// or is held by a running writer, stays.
TEST_F(IniProfile, ASaveRemovesAbandonedTemporariesOnly) {
    const auto path = files::native_path(file_);
    const auto folder = path.parent_path();
    const std::string prefix = path.filename().string() + ".tmp.";
    const std::string pid = std::to_string(::getpid());
    // 512 unlocked leftovers under this process's own id and counters; the save must still succeed
    // and remove them all.
    for (int n = 1; n <= 512; ++n) {
        std::ofstream(folder / (prefix + pid + "." + std::to_string(n))) << "[half written";
    }
    std::ofstream(folder / (prefix + "77.0123456789abcdef")) << "abandoned";
    // A name in the same form, left unlocked, is abandoned and removed like the rest.
    std::ofstream(folder / (prefix + pid + ".0000000000000000")) << "abandoned, empty suffix";

    // Held by a running writer: locked through its own open file description.
    const auto held = folder / (prefix + "99.held");
    std::ofstream(held) << "being written";
    // The lock is taken through a separate open file description, so any other open of the file,
    // even in this process, finds it held.
    const int held_fd = ::open(held.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held_fd, 0);
    ASSERT_EQ(::flock(held_fd, LOCK_EX | LOCK_NB), 0);
    // Not regular files: never opened, never removed.
    ASSERT_EQ(::mkfifo((folder / (prefix + "fifo")).c_str(), 0600), 0);
    std::filesystem::create_directory(folder / (prefix + "folder"));
    const auto elsewhere = home() / "elsewhere.txt";
    std::ofstream(elsewhere) << "the user's";
    // The link points outside the folder, so removing it or writing through it would reach the
    // user's file, which is checked unchanged below.
    std::filesystem::create_symlink(elsewhere, folder / (prefix + "link"));
    // Another file's temporaries are not this file's.
    std::ofstream(folder / ("other.ini.tmp." + pid + ".1")) << "x";

    ASSERT_TRUE(files::write_ini(file_, section_, key_, "/books"));
    EXPECT_EQ(files::read_ini(file_, section_, key_), "/books");
    // Listed in the byte order that names_in sorts by: the ASCII "other" name sorts below the
    // UTF-8 bytes of the settings name, and that name sorts before its own longer temporaries.
    const std::vector<std::string> left = {"other.ini.tmp." + pid + ".1",
                                           path.filename().string(),
                                           prefix + "99.held",
                                           prefix + "fifo",
                                           prefix + "folder",
                                           prefix + "link"};
    EXPECT_EQ(names_in(folder), left);
    EXPECT_EQ(slurp(held), "being written");
    EXPECT_EQ(slurp(elsewhere), "the user's");

    // Once its writer is gone, the next save removes it.
    ::close(held_fd);
    ASSERT_TRUE(files::write_ini(file_, section_, key_, "/books2"));
    EXPECT_FALSE(std::filesystem::exists(held));
}

// ---------------------------------------------------------------------------------------------
// A settings file that is a symbolic link is written through, as it is read: the final target
// is replaced in its own folder, the links stay.

namespace {

// One way to make the settings path a link; target_exists says whether the final file exists and
// holds user content before the write.
struct LinkedProfile {
    const char* name;
    // Makes the settings path a link; returns the file that reading and writing reach.
    std::filesystem::path (*make)(const std::filesystem::path& path,
                                  const std::filesystem::path& home);
    bool target_exists;
};

void PrintTo(const LinkedProfile& c, std::ostream* out) {
    *out << c.name;
}

class IniProfileThroughLinks : public IniProfile,
                               public ::testing::WithParamInterface<LinkedProfile> {};

}  // namespace

TEST_P(IniProfileThroughLinks, WritesTheTargetAndKeepsTheLink) {
    const auto path = files::native_path(file_);
    const auto target = GetParam().make(path, home());
    // The link text is recorded so the test can tell whether write_ini replaced the link with a
    // regular file.
    const auto link_before = std::filesystem::read_symlink(path);
    if (GetParam().target_exists) {
        // The existing target gets user lines and mode 0600, and both must survive the rewrite.
        std::ofstream(target, std::ios::binary) << "; the user's\r\n[other]\r\nk=v\r\n";
        std::filesystem::permissions(
            target, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    }

    ASSERT_TRUE(files::write_ini(file_, section_, key_, "/books"));
    // A second write starts from the file the first one produced, so rewriting through the link is
    // covered too.
    ASSERT_TRUE(files::write_ini(file_, section_, "second", "2"));

    std::error_code error;
    // If the path is no longer a link, this overload gives an empty path instead of throwing, so
    // the comparison fails.
    EXPECT_EQ(std::filesystem::read_symlink(path, error), link_before) << "the link was replaced";
    EXPECT_EQ(files::read_ini(file_, section_, key_), "/books");
    const std::string written = slurp(target);
    EXPECT_NE(written.find(key_ + "=/books\r\n"), std::string::npos) << written;
    if (GetParam().target_exists) {
        // rfind from position 0 checks for a prefix, so the user's lines must still open the file.
        EXPECT_EQ(written.rfind("; the user's\r\n[other]\r\nk=v\r\n", 0), 0u) << written;
        EXPECT_EQ(std::filesystem::status(target).permissions() & std::filesystem::perms::all,
                  std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    }
    // A temporary could be made beside the link or beside the target, so neither folder may keep
    // one.
    for (const auto& folder : {path.parent_path(), target.parent_path()}) {
        for (const auto& name : names_in(folder)) {
            EXPECT_EQ(name.find(".tmp."), std::string::npos) << name << " left in " << folder;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Links, IniProfileThroughLinks,
    ::testing::Values(
        LinkedProfile{"absolute",
                      [](const std::filesystem::path& path, const std::filesystem::path& home) {
                          std::filesystem::create_directory(home / "profiles");
                          std::filesystem::create_symlink(home / "profiles/settings.ini", path);
                          return home / "profiles/settings.ini";
                      },
                      true},
        LinkedProfile{"relative",
                      [](const std::filesystem::path& path, const std::filesystem::path& home) {
                          // Worked case: the link is in home/Novel reading/缓存, so
                          // "../../profile.ini" resolves to home/profile.ini.
                          std::filesystem::create_symlink("../../profile.ini", path);
                          return home / "profile.ini";
                      },
                      true},
        LinkedProfile{"chain_of_two",
                      [](const std::filesystem::path& path, const std::filesystem::path& home) {
                          std::filesystem::create_symlink(home / "middle.ini", path);
                          // This link's text is relative to its own folder, home, so the chain
                          // ends at home/last.ini.
                          std::filesystem::create_symlink("last.ini", home / "middle.ini");
                          return home / "last.ini";
                      },
                      true},
        // A link to a file not yet there: the file is created where it points.
        LinkedProfile{"dangling",
                      [](const std::filesystem::path& path, const std::filesystem::path& home) {
                          std::filesystem::create_symlink(home / "new.ini", path);
                          return home / "new.ini";
                      },
                      false}),
    [](const auto& info) { return std::string(info.param.name); });

// Links that lead round in a circle end the write with the system's reason; nothing is created.
TEST_F(IniProfile, ALinkLoopIsRefused) {
    const auto path = files::native_path(file_);
    std::filesystem::create_symlink(home() / "b.ini", path);
    // The settings path points to b.ini and b.ini points back, so resolving either path never
    // ends.
    std::filesystem::create_symlink(path, home() / "b.ini");
    const auto result = files::write_ini(file_, section_, key_, "/books");
    EXPECT_EQ(result.failure, files::IniWriteFailure::system_error);
    EXPECT_EQ(result.error_number, ELOOP);
    EXPECT_EQ(files::read_ini(file_, section_, key_), "");
    // Only the looping link itself stays in the folder: no temporary and no new file.
    EXPECT_EQ(names_in(path.parent_path()), std::vector<std::string>{path.filename().string()});
    EXPECT_TRUE(std::filesystem::is_symlink(home() / "b.ini"));
}
