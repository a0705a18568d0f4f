// Every format's declared size is read from its header alone, so that an image can be judged
// before anything is decoded.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "demo/covers.h"
#include "platform/image/decode.h"
#include "test_images.h"

namespace image = platform::image;

namespace {

void put_le(std::string& out, std::uint32_t value, int width) {
    for (int i = 0; i < width; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// A BMP file header and a BITMAPINFOHEADER declaring the size; no pixels follow.
std::string bmp_header(std::int32_t width, std::int32_t height) {
    std::string bytes = "BM";
    put_le(bytes, 54, 4);  // file size: as declared, not as held
    put_le(bytes, 0, 4);
    put_le(bytes, 54, 4);  // where the pixels would start
    put_le(bytes, 40, 4);
    put_le(bytes, static_cast<std::uint32_t>(width), 4);
    put_le(bytes, static_cast<std::uint32_t>(height), 4);
    put_le(bytes, 1, 2);
    put_le(bytes, 24, 2);
    bytes += std::string(24, '\0');
    return bytes;
}

// The same with the 12-byte header of the oldest bitmaps (16-bit sides).
std::string core_bmp_header(std::uint16_t width, std::uint16_t height) {
    std::string bytes = "BM";
    put_le(bytes, 26, 4);
    put_le(bytes, 0, 4);
    put_le(bytes, 26, 4);
    put_le(bytes, 12, 4);
    put_le(bytes, width, 2);
    put_le(bytes, height, 2);
    put_le(bytes, 1, 2);
    put_le(bytes, 24, 2);
    return bytes;
}

// An icon of one entry whose directory says `entry_side` (0 for 256) and whose embedded image is
// `embedded` (a BITMAPINFOHEADER counts the mask's rows in its height).
std::string ico(int entry_side, const std::string& embedded) {
    std::string bytes;
    put_le(bytes, 0, 2);
    put_le(bytes, 1, 2);
    put_le(bytes, 1, 2);  // one entry
    bytes += static_cast<char>(entry_side);
    bytes += static_cast<char>(entry_side);
    bytes += std::string(2, '\0');
    put_le(bytes, 1, 2);
    put_le(bytes, 32, 2);
    put_le(bytes, static_cast<std::uint32_t>(embedded.size()), 4);
    put_le(bytes, 22, 4);  // right after the directory
    return bytes + embedded;
}

// A PNG signature and the start of its IHDR chunk.
std::string png_header(std::uint32_t width, std::uint32_t height) {
    std::string bytes("\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR", 16);
    for (const std::uint32_t side : {width, height}) {
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes += static_cast<char>((side >> shift) & 0xFF);
    }
    return bytes;
}

std::string bitmap_info(std::int32_t width, std::int32_t height_with_mask) {
    return bmp_header(width, height_with_mask).substr(14);
}

// A GIF whose screen is small and whose second frame reaches far beyond it.
std::string gif_with_large_later_frame() {
    std::string bytes = demo::cover_gif(3, 4, 20, 30);
    bytes.pop_back();  // the trailer
    bytes += ',';
    put_le(bytes, 100, 2);  // left
    put_le(bytes, 200, 2);  // top
    put_le(bytes, 3000, 2);
    put_le(bytes, 2000, 2);
    bytes += '\0';
    bytes += static_cast<char>(2);
    bytes += std::string("\x02\x4C\x0A\0", 4);
    return bytes + ";";
}

}  // namespace

TEST(DeclaredSize, IsReadFromTheHeaderOfEveryFormat) {
    const struct {
        const char* name;
        std::string bytes;
        std::optional<image::Size> size;
    } cases[] = {
        {"jpeg", test_images::solid_jpeg(37, 21, 1, 2, 3), image::Size{37, 21}},
        {"png", test_images::half_transparent_png(12, 345, 1, 2, 3), image::Size{12, 345}},
        {"gif", demo::cover_gif(3, 4), image::Size{110, 150}},
        {"gif declaring 5600 x 5600 in 38 bytes", demo::oversized_gif(5600, 5600),
         image::Size{5600, 5600}},
        {"gif frame beyond its screen", gif_with_large_later_frame(), image::Size{3100, 2200}},
        {"bmp", bmp_header(640, 480), image::Size{640, 480}},
        {"bmp stored top-down", bmp_header(640, -480), image::Size{640, 480}},
        {"bmp of negative width", bmp_header(-640, 480), std::nullopt},
        {"ico by its bitmap", ico(32, bitmap_info(5000, 10000)), image::Size{5000, 5000}},
        {"ico by its directory", ico(0, bitmap_info(16, 32)), image::Size{256, 256}},
        {"ico holding a png", ico(16, png_header(4000, 3000)), image::Size{4000, 3000}},
        {"png header alone", png_header(70'000, 1), image::Size{70'000, 1}},
        {"truncated png", std::string("\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR", 16), std::nullopt},
        {"bmp with a core header", core_bmp_header(300, 200), image::Size{300, 200}},
        {"truncated gif", demo::oversized_gif(5600, 5600).substr(0, 9), std::nullopt},
        {"no image", "<html>", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto size = image::declared_size(c.bytes);
        ASSERT_EQ(size.has_value(), c.size.has_value());
        if (size) {
            EXPECT_EQ(size->width, c.size->width);
            EXPECT_EQ(size->height, c.size->height);
        }
    }
}
