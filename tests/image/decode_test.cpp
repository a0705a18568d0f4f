#include "platform/image/decode.h"

#include <gtest/gtest.h>

#include <cstdlib>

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
    }
    SUCCEED();
}
