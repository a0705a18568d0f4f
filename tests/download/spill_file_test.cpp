/*
 * Exercises SpillFile, which appends texts to storage in the first usable folder of a list and
 * reads them back through the Extent each append returns. Each test gets a fresh folder from
 * mkdtemp, removed in TearDown, and counts the folder's entries to check that the storage never
 * appears there by name.
 */
#include "app/download/spill_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace app::download {
namespace {

namespace fs = std::filesystem;

class SpillFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp replaces the six X's in place, so pattern then holds the created folder's path.
        char pattern[] = "/tmp/spill-file-test-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder_ = pattern;
    }
    void TearDown() override { fs::remove_all(folder_); }
    int entries() const {
        return static_cast<int>(std::distance(fs::directory_iterator(folder_), {}));
    }
    fs::path folder_;
};

// Workers append at once; every text comes back as written, and the folder never shows a name.
TEST_F(SpillFileTest, TextsFromManyThreadsComeBackWhole) {
    SpillFile spill({folder_});
    ASSERT_TRUE(spill.ok());
    EXPECT_EQ(entries(), 0);
    constexpr int threads = 8, per_thread = 40;
    std::vector<std::vector<std::optional<SpillFile::Extent>>> extents(threads);
    // Each text has a length and letter unique to its thread and index, e.g. t=2, i=3 gives 293
    // 'c' bytes then "3", so a read that returned another append's bytes would differ.
    const auto text = [](int t, int i) {
        return std::string(static_cast<std::size_t>(i * 97 + t), static_cast<char>('a' + t)) +
               std::to_string(i);
    };
    {
        std::vector<std::thread> running;
        for (int t = 0; t < threads; ++t) {
            running.emplace_back([&, t] {
                for (int i = 0; i < per_thread; ++i) extents[t].push_back(spill.append(text(t, i)));
            });
        }
        for (std::thread& thread : running) thread.join();
    }
    for (int t = 0; t < threads; ++t) {
        for (int i = 0; i < per_thread; ++i) {
            ASSERT_TRUE(extents[t][i]);
            EXPECT_EQ(spill.read(*extents[t][i]), text(t, i)) << t << " " << i;
        }
    }
    EXPECT_EQ(entries(), 0);
}

TEST_F(SpillFileTest, FirstFolderThatCanHoldItIsUsed) {
    // The missing folder comes first; the spill must pass over it without creating it.
    const fs::path missing = folder_ / "missing";
    SpillFile spill({missing, folder_});
    ASSERT_TRUE(spill.ok());
    const auto extent = spill.append("text");
    ASSERT_TRUE(extent);
    EXPECT_EQ(spill.read(*extent), "text");
    EXPECT_FALSE(fs::exists(missing));
    EXPECT_EQ(entries(), 0);
}

TEST_F(SpillFileTest, NoUsableFolderKeepsNothing) {
    SpillFile spill({folder_ / "missing", fs::path()});
    EXPECT_FALSE(spill.ok());
    EXPECT_FALSE(spill.append("text"));
    EXPECT_FALSE(spill.read({0, 4}));
}

TEST_F(SpillFileTest, ExtentBeyondTheEndIsNotRead) {
    SpillFile spill({folder_});
    const auto extent = spill.append("0123456789");
    ASSERT_TRUE(extent);
    // Only five bytes follow offset+5, so asking for ten fails while asking for five succeeds.
    EXPECT_FALSE(spill.read({extent->offset + 5, 10}));
    EXPECT_EQ(spill.read({extent->offset + 5, 5}), "56789");
    const auto empty = spill.append("");
    ASSERT_TRUE(empty);
    EXPECT_EQ(spill.read(*empty), "");
}

}  // namespace
}  // namespace app::download
