// A large cover is loaded into an image group (as the result list and the bookshelf load it) in
// memory near the size it is shown at, never its whole size. Counted here: every allocation made
// through operator new (the decoders' buffers and the scaler's; libpng's and libjpeg's own row
// buffers come from malloc and are a few rows at most). Its own program, since it replaces the
// global operator new.
#include <gtest/gtest.h>
#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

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
