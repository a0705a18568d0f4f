// A large cover is loaded into an image group (as the result list and the bookshelf load it) in
// memory near the size it is shown at, never its whole size. Counted here: every allocation made
// through operator new (the decoders' buffers and the scaler's; libpng's and libjpeg's own row
// buffers come from malloc and are a few rows at most). Its own program, since it replaces the
// global operator new.
#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <new>

#include "demo/covers.h"
#include "platform/gui/image_bytes.h"
#include "platform/gui/image_group.h"
#include "test_images.h"

namespace {

std::atomic<long long> live_bytes{0};
std::atomic<long long> peak_bytes{0};

void* counted(void* block) {
    if (block == nullptr) throw std::bad_alloc();
    const long long now = live_bytes += static_cast<long long>(malloc_usable_size(block));
    long long peak = peak_bytes.load();
    while (now > peak && !peak_bytes.compare_exchange_weak(peak, now)) {
    }
    return block;
}

void uncounted(void* block) noexcept {
    if (block == nullptr) return;
    live_bytes -= static_cast<long long>(malloc_usable_size(block));
    std::free(block);
}

// The most bytes held at once while fn ran, above what was held before.
template <class Fn>
long long peak_while(Fn&& fn) {
    const long long before = live_bytes.load();
    peak_bytes = before;
    fn();
    return peak_bytes.load() - before;
}

}  // namespace

void* operator new(std::size_t size) {
    return counted(std::malloc(size == 0 ? 1 : size));
}
void* operator new[](std::size_t size) {
    return counted(std::malloc(size == 0 ? 1 : size));
}
void* operator new(std::size_t size, std::align_val_t align) {
    const auto alignment = static_cast<std::size_t>(align);
    return counted(std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment));
}
void* operator new[](std::size_t size, std::align_val_t align) {
    return operator new(size, align);
}
void operator delete(void* block) noexcept {
    uncounted(block);
}
void operator delete[](void* block) noexcept {
    uncounted(block);
}
void operator delete(void* block, std::size_t) noexcept {
    uncounted(block);
}
void operator delete[](void* block, std::size_t) noexcept {
    uncounted(block);
}
void operator delete(void* block, std::align_val_t) noexcept {
    uncounted(block);
}
void operator delete[](void* block, std::align_val_t) noexcept {
    uncounted(block);
}
void operator delete(void* block, std::size_t, std::align_val_t) noexcept {
    uncounted(block);
}
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept {
    uncounted(block);
}

namespace {

struct LargeCover {
    const char* name;
    bool png;
    int width;
    int height;
};

void PrintTo(const LargeCover& c, std::ostream* out) {
    *out << c.name;
}

class LargeCoverMemory : public ::testing::TestWithParam<LargeCover> {};

}  // namespace

TEST_P(LargeCoverMemory, StaysNearTheShownSize) {
    const LargeCover& c = GetParam();
    const std::string bytes = c.png
                                  ? test_images::patterned_png({c.width, c.height, 2 /* RGB */, 8})
                                  : test_images::patterned_jpeg(c.width, c.height);
    const long long whole_bytes = 4LL * c.width * c.height;
    // The result list's 110 x 150: 66 KB of pixels, 264 KB of sums while they are made.
    const long long bound = 2LL << 20;
    platform::gui::ImageGroup group;
    group.create(110, 150);
    const long long peak = peak_while([&] { EXPECT_EQ(group.load(bytes), 1); });
    EXPECT_LE(peak, bound) << peak << " bytes held; the whole image is " << whole_bytes;
}

INSTANTIATE_TEST_SUITE_P(Covers, LargeCoverMemory,
                         ::testing::Values(LargeCover{"png_6300x6300", true, 6300, 6300},
                                           LargeCover{"png_3000x4000", true, 3000, 4000},
                                           LargeCover{"jpeg_3000x4000", false, 3000, 4000}),
                         [](const auto& info) { return std::string(info.param.name); });

namespace {

// The process's resident memory now and at its highest so far, in bytes: what Qt's readers
// allocate (with malloc, not counted above) shows here once it is touched.
long long resident_bytes() {
    std::ifstream statm("/proc/self/statm");
    long long total = 0, resident = 0;
    statm >> total >> resident;
    return resident * sysconf(_SC_PAGESIZE);
}
long long peak_resident_bytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<long long>(usage.ru_maxrss) * 1024;
}

}  // namespace

// A 38-byte GIF declaring 5,600 x 5,600 pixels (125 MB decoded) is refused from its header: its
// pixels are never allocated, neither through operator new nor by Qt's reader.
TEST(OversizedCover, IsRefusedWithoutAllocatingItsPixels) {
    const std::string gif = demo::oversized_gif(5600, 5600);
    ASSERT_EQ(gif.size(), 38u);
    const long long resident_before = std::max(resident_bytes(), peak_resident_bytes());
    platform::gui::ImageGroup group;
    group.create(110, 150);
    const long long peak = peak_while([&] {
        EXPECT_EQ(group.load(gif), -1);
        EXPECT_TRUE(platform::gui::decode_image(gif).isNull());
    });
    EXPECT_LE(peak, 1LL << 20) << peak << " bytes held";
    // Measured against the highest mark so far, so only a growth beyond it can show; each test
    // runs in a process of its own, where that mark is the start-up's.
    const long long grown = peak_resident_bytes() - resident_before;
    EXPECT_LE(grown, 32LL << 20) << grown << " bytes more resident at the peak";
}

namespace {

struct CostlyPng {
    const char* name;
    std::string (*make)();
    bool decodes;
};

void PrintTo(const CostlyPng& c, std::ostream* out) {
    *out << c.name;
}

class CostlyPngMemory : public ::testing::TestWithParam<CostlyPng> {};

}  // namespace

// PNGs whose chunks besides the pixels would cost hundreds of MB: 40 compressed text chunks that
// each inflate to 7.9 MB (316 MB in all, from a 320 KB file), and a text chunk that declares
// 620 MB in a file of under 200 bytes. Their text is never inflated or kept, and no chunk is
// allocated before its bytes are there: the cover costs about what its pixels cost.
TEST_P(CostlyPngMemory, CostsAboutItsPixels) {
    const CostlyPng& c = GetParam();
    const std::string bytes = c.make();
    const long long resident_before = std::max(resident_bytes(), peak_resident_bytes());
    const auto decoded = platform::image::decode(bytes);
    EXPECT_EQ(decoded.has_value(), c.decodes);
    if (decoded) {
        EXPECT_EQ(decoded->width, 8);
    }
    const long long grown = peak_resident_bytes() - resident_before;
    EXPECT_LE(grown, 32LL << 20) << grown << " bytes more resident at the peak";
}

INSTANTIATE_TEST_SUITE_P(
    Covers, CostlyPngMemory,
    ::testing::Values(
        CostlyPng{"itxt_40_of_7_9MB",
                  [] {
                      return test_images::png_with_text_chunks(40, test_images::TextChunk::iTXt,
                                                               7'900'000);
                  },
                  true},
        CostlyPng{"ztxt_40_of_7_9MB",
                  [] {
                      return test_images::png_with_text_chunks(40, test_images::TextChunk::zTXt,
                                                               7'900'000);
                  },
                  true},
        // Not costly, but a chunk longer than any text libpng would keep: still decoded.
        CostlyPng{"text_of_3MB",
                  [] {
                      return test_images::png_with_text_chunks(1, test_images::TextChunk::tEXt,
                                                               3'000'000);
                  },
                  true},
        CostlyPng{"text_declaring_620MB",
                  [] { return test_images::png_declaring_text_of(620'000'000); }, false}),
    [](const auto& info) { return std::string(info.param.name); });
