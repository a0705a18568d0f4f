#include "platform/files/ini_profile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <thread>

#include "platform/files/paths.h"
#include "platform/text/codepage.h"
#include "temp_home.h"

namespace files = platform::files;
using platform::text::utf8_to_gbk;

namespace {

std::string slurp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

class IniProfile : public TempHome {
  protected:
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
    EXPECT_EQ(on_disk, "[" + section_ + "]\r\n" + key_ + "=" + value + "\r\n");
}

TEST_F(IniProfile, ReplacesTheKeyAndKeepsOtherLines) {
    ASSERT_TRUE(files::write_ini(file_, section_, key_, "first"));
    ASSERT_TRUE(files::write_ini(file_, section_, "Other", "x"));
    ASSERT_TRUE(files::write_ini(file_, "Second", "a", "1"));
    ASSERT_TRUE(files::write_ini(file_, section_, key_, "second"));
    EXPECT_EQ(files::read_ini(file_, section_, key_), "second");
    EXPECT_EQ(files::read_ini(file_, section_, "other"), "x");  // ASCII case ignored
    EXPECT_EQ(files::read_ini(file_, "SECOND", "A"), "1");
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
    EXPECT_EQ(files::read_ini(file_, odd_section, "k"), "v");
}

TEST_F(IniProfile, LongValuesAreCutOnACharacterBoundary) {
    std::string value(files::ini_value_limit - 1, 'a');
    value += utf8_to_gbk("书");  // would end one byte past the limit
    ASSERT_TRUE(files::write_ini(file_, section_, key_, value));
    EXPECT_EQ(files::read_ini(file_, section_, key_), std::string(files::ini_value_limit - 1, 'a'));
}

TEST_F(IniProfile, RefusesLineBreaksAndUnwritableFolders) {
    EXPECT_FALSE(files::write_ini(file_, section_, key_, "a\r\nb"));
    EXPECT_FALSE(files::write_ini(file_, section_, "a=b", "v"));
    EXPECT_FALSE(files::write_ini("C:\\missing folder\\x.ini", section_, key_, "v"));
    EXPECT_FALSE(files::write_ini(file_, section_, "", "v"));
    EXPECT_FALSE(std::filesystem::exists(files::native_path(file_)));
}

TEST_F(IniProfile, WriteIsAtomicForConcurrentReaders) {
    const std::string a(3000, 'a');
    const std::string b(3000, 'b');
    ASSERT_TRUE(files::write_ini(file_, section_, key_, a));
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int i = 0; i < 200; ++i) files::write_ini(file_, section_, key_, i % 2 ? a : b);
        done = true;
    });
    int reads = 0;
    while (!done) {
        const auto value = files::read_ini(file_, section_, key_);
        ASSERT_TRUE(value == a || value == b) << "torn read of " << value.size() << " bytes";
        ++reads;
    }
    writer.join();
    EXPECT_GT(reads, 0);
    int leftovers = 0;
    for (const auto& entry :
         std::filesystem::directory_iterator(files::native_path(file_).parent_path())) {
        if (entry.path() != files::native_path(file_)) ++leftovers;
    }
    EXPECT_EQ(leftovers, 0);  // no temporary file left behind
}

namespace {

struct NotAProfile {
    const char* name;
    void (*make)(const std::filesystem::path& path, const std::string& valid_profile);
};

void PrintTo(const NotAProfile& c, std::ostream* out) {
    *out << c.name;
}

class IniProfileNotAProfile : public IniProfile,
                              public ::testing::WithParamInterface<NotAProfile> {};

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
    const auto size_before =
        before.type() == std::filesystem::file_type::regular ? std::filesystem::file_size(path) : 0;

    EXPECT_EQ(files::read_ini(file_, section_, key_), "");
    EXPECT_FALSE(files::write_ini(file_, section_, key_, "/elsewhere"));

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
    ::testing::Values(
        NotAProfile{"fifo", [](const std::filesystem::path& path,
                               const std::string&) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }},
        NotAProfile{"symlink_to_dev_zero",
                    [](const std::filesystem::path& path, const std::string&) {
                        std::filesystem::create_symlink("/dev/zero", path);
                    }},
        NotAProfile{"directory",
                    [](const std::filesystem::path& path, const std::string&) {
                        std::filesystem::create_directory(path);
                    }},
        // The key first, then comments up to one byte past the bound.
        NotAProfile{"oversized_file",
                    [](const std::filesystem::path& path, const std::string& profile) {
                        std::string bytes = profile;
                        while (bytes.size() <= files::ini_file_limit) bytes += "; padding\r\n";
                        bytes.resize(files::ini_file_limit + 1);
                        std::ofstream(path, std::ios::binary) << bytes;
                    }}),
    [](const auto& info) { return std::string(info.param.name); });

// A symbolic link to a profile elsewhere is read through, and a profile of exactly the bound is
// read whole.
TEST_F(IniProfile, ReadsThroughSymlinksAndUpToTheBound) {
    const auto path = files::native_path(file_);
    const auto target = home() / "profile.ini";
    std::string bytes = "[" + section_ + "]\r\n" + key_ + "=/books\r\n";
    bytes += "; " + std::string(files::ini_file_limit - bytes.size() - 2, '-');
    ASSERT_EQ(bytes.size(), files::ini_file_limit);
    std::ofstream(target, std::ios::binary) << bytes;
    std::filesystem::create_symlink(target, path);
    EXPECT_EQ(files::read_ini(file_, section_, key_), "/books");
}

// A write that would make the file larger than a read takes is refused.
TEST_F(IniProfile, RefusesToGrowPastTheBound) {
    ASSERT_TRUE(
        files::write_ini(file_, section_, "a", std::string(files::ini_file_limit / 2, 'a')));
    EXPECT_FALSE(
        files::write_ini(file_, section_, "b", std::string(files::ini_file_limit / 2, 'b')));
    EXPECT_EQ(files::read_ini(file_, section_, "a").size(), files::ini_value_limit);
}
