#include "platform/image/decode.h"

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>

#include "test_images.h"

namespace image = platform::image;

TEST(Decode, SniffsKindsByTheirFirstBytes) {
    using namespace std::string_literals;
    const struct {
        std::string bytes;
        image::ImageKind kind;
    } cases[] = {
        {"\xFF\xD8\xFF\xE0"s, image::ImageKind::jpeg},
        {"\x89PNG\r\n\x1A\n...."s, image::ImageKind::png},
        {"GIF89a......"s, image::ImageKind::gif},
        {"GIF87a......"s, image::ImageKind::gif},
        {"BM" + std::string(40, '\0'), image::ImageKind::bmp},
        {"\x00\x00\x01\x00\x01\x00"s, image::ImageKind::ico},
        {"<html>"s, image::ImageKind::unknown},
        {""s, image::ImageKind::unknown},
    };
    for (const auto& c : cases) EXPECT_EQ(image::sniff(c.bytes), c.kind) << c.bytes;
}

TEST(Decode, JpegGivesRgbPixels) {
    const auto bytes = test_images::solid_jpeg(33, 17, 200, 30, 90);
    const auto decoded = image::decode(bytes);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->width, 33);
    EXPECT_EQ(decoded->height, 17);
    EXPECT_EQ(decoded->format, image::PixelFormat::rgb24);
    ASSERT_EQ(decoded->pixels.size(), 33u * 17u * 3u);
    const auto* middle = &decoded->pixels[(8 * 33 + 16) * 3];
    EXPECT_NEAR(middle[0], 200, 6);
    EXPECT_NEAR(middle[1], 30, 6);
    EXPECT_NEAR(middle[2], 90, 6);
}

TEST(Decode, PngGivesBgraPixelsWithAlpha) {
    const auto bytes = test_images::half_transparent_png(10, 4, 10, 120, 250);
    const auto decoded = image::decode(bytes);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->width, 10);
    EXPECT_EQ(decoded->height, 4);
    EXPECT_EQ(decoded->format, image::PixelFormat::bgra32);
    ASSERT_EQ(decoded->pixels.size(), 10u * 4u * 4u);
    const auto* left = &decoded->pixels[0];
    EXPECT_EQ(left[0], 250);  // B
    EXPECT_EQ(left[1], 120);  // G
    EXPECT_EQ(left[2], 10);   // R
    EXPECT_EQ(left[3], 255);  // A
    EXPECT_EQ(decoded->pixels[9 * 4 + 3], 0);
}

TEST(Decode, BrokenBytesGiveNoImage) {
    const auto jpeg = test_images::solid_jpeg(16, 16, 1, 2, 3);
    const auto png = test_images::half_transparent_png(16, 16, 1, 2, 3);
    const std::string cases[] = {
        "",
        "\xFF\xD8\xFF",
        "\xFF\xD8\xFF" + std::string(100, 'x'),
        jpeg.substr(0, 20),
        "\x89PNG\r\n\x1A\n" + std::string(50, '\0'),
        png.substr(0, png.size() / 2),
        "GIF89a not decoded here",
        "<html>not an image</html>",
    };
    for (const auto& bytes : cases) EXPECT_FALSE(image::decode(bytes)) << bytes.size() << " bytes";
}

TEST(Decode, RandomBytesAfterTheMagicNeverCrash) {
    std::srand(7);
    for (int round = 0; round < 200; ++round) {
        std::string bytes = round % 2 ? "\xFF\xD8\xFF" : "\x89PNG\r\n\x1A\n";
        for (int i = 0; i < 300; ++i) bytes.push_back(static_cast<char>(std::rand() & 0xFF));
        (void)image::decode(bytes);
        (void)image::decode_scaled(bytes, {110, 150});
    }
    SUCCEED();
}

// Damaged images, one to three bytes changed anywhere past the magic: a picture or none, never a
// crash, whole or scaled (rows of an interlaced PNG land in place however the passes break off).
TEST(Decode, DamagedImagesNeverCrash) {
    const std::string sources[] = {
        test_images::patterned_png({61, 47, 6 /* RGBA */, 8}),
        test_images::patterned_png({61, 47, 6, 8, true}),
        test_images::patterned_png({61, 47, 3 /* palette */, 4, false, true}),
        test_images::patterned_jpeg(61, 47),
    };
    std::srand(11);
    for (const std::string& source : sources) {
        for (int round = 0; round < 300; ++round) {
            std::string bytes = source;
            for (int change = 0; change <= round % 3; ++change) {
                const auto at = 8 + static_cast<std::size_t>(std::rand()) % (bytes.size() - 8);
                bytes[at] = static_cast<char>(std::rand() & 0xFF);
            }
            if (round % 7 == 0)
                bytes.resize(bytes.size() * static_cast<std::size_t>(round % 5) / 5);
            (void)image::decode(bytes);
            (void)image::decode_scaled(bytes, {110, 150});
            (void)image::decode_scaled(bytes, {20, 20}, image::Fit::shrink_only);
        }
    }
    SUCCEED();
}

namespace {

// BGRA as libpng's simplified interface reads it: what PNGs decoded to before they were read row
// by row.
std::vector<std::uint8_t> simplified_bgra(const std::string& bytes) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_memory(&png, bytes.data(), bytes.size()) == 0) return {};
    png.format = PNG_FORMAT_BGRA;
    std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(png));
    if (png_image_finish_read(&png, nullptr, pixels.data(), 0, nullptr) == 0) return {};
    return pixels;
}

struct PngCase {
    const char* name;
    test_images::PngLayout layout;
};

void PrintTo(const PngCase& c, std::ostream* out) {
    *out << c.name;
}

class PngRows : public ::testing::TestWithParam<PngCase> {};

}  // namespace

// A 16-bit pattern's samples are its bytes twice (b * 257); read as sRGB, as an untagged PNG is at
// any depth, they give the pixels of the 8-bit pattern. (libpng's simplified interface would take
// them as linear light.)
TEST_P(PngRows, GiveThePixelsOfAWholeImageRead) {
    const auto& layout = GetParam().layout;
    const std::string bytes = test_images::patterned_png(layout);
    test_images::PngLayout eight_bit = layout;
    eight_bit.bit_depth = 8;
    const auto expected =
        simplified_bgra(layout.bit_depth == 16 ? test_images::patterned_png(eight_bit) : bytes);
    ASSERT_FALSE(expected.empty());
    const auto decoded = image::decode(bytes);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->width, layout.width);
    EXPECT_EQ(decoded->height, layout.height);
    EXPECT_EQ(decoded->format, image::PixelFormat::bgra32);
    EXPECT_EQ(decoded->pixels, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, PngRows,
    ::testing::Values(
        PngCase{"rgba", {37, 23, PNG_COLOR_TYPE_RGB_ALPHA, 8}},
        PngCase{"rgb", {37, 23, PNG_COLOR_TYPE_RGB, 8}},
        PngCase{"rgb_black_transparent", {37, 23, PNG_COLOR_TYPE_RGB, 8, false, true}},
        PngCase{"rgba_16_bit", {37, 23, PNG_COLOR_TYPE_RGB_ALPHA, 16}},
        PngCase{"rgb_16_bit_black_transparent", {37, 23, PNG_COLOR_TYPE_RGB, 16, false, true}},
        PngCase{"grey_16_bit", {37, 23, PNG_COLOR_TYPE_GRAY, 16}},
        PngCase{"grey_alpha_16_bit_interlaced", {37, 23, PNG_COLOR_TYPE_GRAY_ALPHA, 16, true}},
        PngCase{"grey", {37, 23, PNG_COLOR_TYPE_GRAY, 8}},
        PngCase{"grey_2_bit", {37, 23, PNG_COLOR_TYPE_GRAY, 2}},
        PngCase{"grey_alpha", {37, 23, PNG_COLOR_TYPE_GRAY_ALPHA, 8}},
        PngCase{"palette", {37, 23, PNG_COLOR_TYPE_PALETTE, 8}},
        PngCase{"palette_4_bit_transparent", {37, 23, PNG_COLOR_TYPE_PALETTE, 4, false, true}},
        PngCase{"rgba_interlaced", {37, 23, PNG_COLOR_TYPE_RGB_ALPHA, 8, true}},
        PngCase{"rgb_linear_with_text", {37, 23, PNG_COLOR_TYPE_RGB, 8, false, false, true}},
        PngCase{"rgba_interlaced_linear_with_text",
                {37, 23, PNG_COLOR_TYPE_RGB_ALPHA, 8, true, false, true}},
        PngCase{"interlaced_smaller_than_a_pass", {3, 2, PNG_COLOR_TYPE_RGB, 8, true}}),
    [](const auto& info) { return std::string(info.param.name); });

// Grey samples come out as their chunks say: with none, or sRGB, as sRGB at every depth (0x8080
// of 16 bits is 128, not the 186 of linear light); a gAMA chunk is converted from, 1.0 (linear)
// making a mid grey light, as browsers show it. Alpha is kept, not multiplied in.
TEST(Decode, PngGreysComeOutAsTheirColourChunksSay) {
    using test_images::ColourChunk;
    const struct {
        const char* name;
        int depth;
        std::uint16_t grey;
        std::optional<std::uint16_t> alpha;
        ColourChunk chunk;
        int expected_grey;
    } cases[] = {
        {"16-bit untagged", 16, 0x8080, std::nullopt, ColourChunk::none, 128},
        {"16-bit grey and alpha untagged", 16, 0x8080, 0x8080, ColourChunk::none, 128},
        {"16-bit sRGB", 16, 0x8080, std::nullopt, ColourChunk::srgb, 128},
        {"16-bit gamma 1/2.2", 16, 0x8080, std::nullopt, ColourChunk::gamma_of_srgb, 128},
        {"16-bit gamma 1.0", 16, 0x8080, std::nullopt, ColourChunk::gamma_linear, 186},
        {"16-bit black", 16, 0x0000, std::nullopt, ColourChunk::none, 0},
        {"16-bit white", 16, 0xFFFF, 0xFFFF, ColourChunk::none, 255},
        {"8-bit untagged", 8, 0x80, std::nullopt, ColourChunk::none, 128},
        {"8-bit grey and alpha untagged", 8, 0x80, 0x80, ColourChunk::none, 128},
        {"8-bit sRGB", 8, 0x80, std::nullopt, ColourChunk::srgb, 128},
        {"8-bit gamma 1.0", 8, 0x80, std::nullopt, ColourChunk::gamma_linear, 186},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string bytes = test_images::grey_png(c.depth, c.grey, c.alpha, c.chunk);
        const int full = c.depth == 16 ? 0xFFFF : 0xFF;
        const int expected_alpha = c.alpha ? (*c.alpha * 255 + full / 2) / full : 255;
        for (const auto& decoded : {image::decode(bytes), image::decode_scaled(bytes, {2, 2})}) {
            ASSERT_TRUE(decoded);
            const std::uint8_t* pixel = decoded->pixels.data();
            if (decoded->format == image::PixelFormat::bgra32_premultiplied) {
                EXPECT_NEAR(pixel[0] * 255 / std::max<int>(pixel[3], 1), c.expected_grey, 2);
            } else {
                EXPECT_NEAR(pixel[0], c.expected_grey, 1);
                EXPECT_EQ(pixel[0], pixel[1]);
                EXPECT_EQ(pixel[0], pixel[2]);
            }
            EXPECT_EQ(pixel[3], expected_alpha);
        }
    }
}

namespace {

// A JPEG or PNG whose header claims width x height (the pixels after it do not matter: the size
// is refused first).
std::string with_claimed_size(std::string bytes, std::uint32_t width, std::uint32_t height) {
    auto put16 = [&](std::size_t at, std::uint32_t v) {
        bytes[at] = static_cast<char>(v >> 8), bytes[at + 1] = static_cast<char>(v);
    };
    if (image::sniff(bytes) == image::ImageKind::png) {
        // IHDR's width and height at 16 and 20, its CRC after the 13 bytes of data.
        put16(16, width >> 16), put16(18, width), put16(20, height >> 16), put16(22, height);
        const auto crc = crc32(0, reinterpret_cast<const Bytef*>(bytes.data() + 12), 17);
        put16(29, static_cast<std::uint32_t>(crc >> 16)),
            put16(31, static_cast<std::uint32_t>(crc));
        return bytes;
    }
    const std::size_t frame = bytes.find("\xFF\xC0");  // baseline frame: length, precision, h, w
    put16(frame + 5, height), put16(frame + 7, width);
    return bytes;
}

}  // namespace

// Decompression bombs: an image over 40 million pixels is refused from its header, whole or
// scaled; one just under the limit is not refused for its size.
TEST(Decode, RefusesImagesOverTheirPixelLimit) {
    const std::string sources[] = {test_images::solid_jpeg(16, 16, 1, 2, 3),
                                   test_images::half_transparent_png(16, 16, 1, 2, 3)};
    for (const std::string& source : sources) {
        SCOPED_TRACE(source.substr(1, 3));
        for (auto [width, height] :
             {std::pair{6400u, 6400u}, {40'001u, 1'000u}, {1u, 40'000'001u}}) {
            if (height > 65'500 && image::sniff(source) == image::ImageKind::jpeg) continue;
            const std::string bomb = with_claimed_size(source, width, height);
            EXPECT_FALSE(image::decode(bomb)) << width << " x " << height;
            EXPECT_FALSE(image::decode_scaled(bomb, {110, 150})) << width << " x " << height;
        }
        // Just under: past the size check (it then fails on the missing pixels, or shows them).
        const std::string fits = with_claimed_size(source, 16, 16);
        EXPECT_TRUE(image::decode_scaled(fits, {110, 150}));
    }
}

// Image data that runs on after the last row is not inflated: a 1 x 1 PNG whose data goes on
// for 64 MB of zeros decodes, whether its file ends properly or breaks off in that data.
TEST(Decode, PngReadingEndsWithTheLastRow) {
    for (const bool ended : {true, false}) {
        SCOPED_TRACE(ended ? "ended" : "broken off");
        const std::string bytes = test_images::png_with_trailing_data(64 << 20, ended);
        ASSERT_LT(bytes.size(), 128u << 10);
        const auto whole = image::decode(bytes);
        ASSERT_TRUE(whole);
        EXPECT_EQ(whole->width, 1);
        EXPECT_EQ(whole->pixels, (std::vector<std::uint8_t>{0, 0, 0, 255}));  // opaque black
        const auto scaled = image::decode_scaled(bytes, {2, 2});
        ASSERT_TRUE(scaled);
        EXPECT_EQ(scaled->pixels.size(), 2u * 2u * 4u);
    }
}

// libjpeg holds a progressive JPEG whole, as coefficients, however small it is decoded: one is
// refused above the whole-decode bound (2,000 x 2,000), a baseline one of the same size is not,
// and one within the bound decodes as any JPEG does.
TEST(Decode, ProgressiveJpegsAreHeldToTheWholeDecodeBound) {
    const struct {
        const char* name;
        std::string bytes;
        bool decodes;
    } cases[] = {
        {"progressive 2100 x 2100", test_images::progressive_jpeg(2100, 2100), false},
        {"progressive 2000 x 2000", test_images::progressive_jpeg(2000, 2000), true},
        {"baseline 2100 x 2100", test_images::patterned_jpeg(2100, 2100), true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(image::decode_scaled(c.bytes, {110, 150}).has_value(), c.decodes) << c.name;
    }
    const auto small = image::decode(test_images::progressive_jpeg(40, 24));
    ASSERT_TRUE(small);
    const auto baseline = image::decode(test_images::patterned_jpeg(40, 24));
    ASSERT_TRUE(baseline);
    ASSERT_EQ(small->pixels.size(), baseline->pixels.size());
    for (std::size_t i = 0; i < small->pixels.size(); ++i) {
        ASSERT_NEAR(small->pixels[i], baseline->pixels[i], 12) << i;
    }
}

// Every scan of a progressive JPEG is a pass over the whole picture, so the scans are bounded: a
// JPEG that repeats a small scan decodes up to max_jpeg_scans scans and is refused past them,
// Huffman or arithmetic coded, before its repeats cost more than the bound's worth, however many
// there are (200,000 scans in 2.8 MB of a 2000 x 2000 cover, 20,000 in 0.24 MB).
TEST(Decode, JpegsOfMoreScansThanTheBoundAreRefused) {
    using test_images::JpegCoding;
    const struct {
        int side;
        int scans;
        JpegCoding coding;
        bool decodes;
    } cases[] = {
        {64, 10, JpegCoding::huffman, true},
        {64, image::max_jpeg_scans, JpegCoding::huffman, true},
        {64, image::max_jpeg_scans + 1, JpegCoding::huffman, false},
        {64, 10, JpegCoding::arithmetic, true},
        {64, image::max_jpeg_scans, JpegCoding::arithmetic, true},
        {64, image::max_jpeg_scans + 1, JpegCoding::arithmetic, false},
        {2000, 200'000, JpegCoding::huffman, false},
        {2000, 20'000, JpegCoding::arithmetic, false},
    };
    for (const auto& c : cases) {
        const bool arithmetic = c.coding == JpegCoding::arithmetic;
        SCOPED_TRACE(std::to_string(c.side) + " px, " + std::to_string(c.scans) +
                     (arithmetic ? " arithmetic" : " Huffman") + " scans");
        const std::string bytes = test_images::jpeg_of_scans(c.side, c.side, c.scans, c.coding);
        ASSERT_EQ(test_images::count_jpeg_scans(bytes), c.scans);
        const auto whole = image::decode(bytes);
        ASSERT_EQ(whole.has_value(), c.decodes);
        EXPECT_EQ(image::decode_scaled(bytes, {110, 150}).has_value(), c.decodes);
        if (!whole) continue;
        EXPECT_EQ(whole->width, c.side);
        for (const std::uint8_t value : whole->pixels) ASSERT_NEAR(value, 128, 2);
    }
}
