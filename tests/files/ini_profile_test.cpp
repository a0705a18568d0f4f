#include "platform/files/ini_profile.h"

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
