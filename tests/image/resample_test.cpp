/*
 * Checks resample() against results that can be worked out by hand: a solid colour must come back
 * unchanged at any size, a shrink must average areas in premultiplied BGRA, and empty sizes or
 * short pixel buffers must give no pixels.
 */
#include "platform/image/resample.h"

#include <gtest/gtest.h>

namespace image = platform::image;

namespace {

image::DecodedImage solid_rgb(int width, int height, std::uint8_t r, std::uint8_t g,
                              std::uint8_t b) {
    image::DecodedImage result;
    result.width = width;
    result.height = height;
    result.format = image::PixelFormat::rgb24;
    // Each pixel appends three bytes in r, g, b order, so a 37 x 53 source holds 5,883 bytes, the
    // size rgb24 needs.
    for (int i = 0; i < width * height; ++i) result.pixels.insert(result.pixels.end(), {r, g, b});
    return result;
}

}  // namespace

TEST(Resample, KeepsASolidColourAtEverySize) {
    const auto source = solid_rgb(37, 53, 200, 100, 50);
    // The sizes cover shrinking, growing, a single pixel and the source's own size.
    for (auto [w, h] : {std::pair{110, 150}, {55, 74}, {1, 1}, {37, 53}, {300, 400}}) {
        const auto out = image::resample(source, w, h);
        ASSERT_EQ(out.width, w);
        ASSERT_EQ(out.height, h);
        ASSERT_EQ(out.format, image::PixelFormat::bgra32_premultiplied);
        ASSERT_EQ(out.pixels.size(), static_cast<std::size_t>(w) * h * 4);
        // Output is BGRA, so the rgb 200, 100, 50 source reads back as 50, 100, 200, with alpha
        // 255.
        for (std::size_t i = 0; i < out.pixels.size(); i += 4) {
            ASSERT_EQ(out.pixels[i], 50);
            ASSERT_EQ(out.pixels[i + 1], 100);
            ASSERT_EQ(out.pixels[i + 2], 200);
            ASSERT_EQ(out.pixels[i + 3], 255);
        }
    }
}

TEST(Resample, AveragesAreasWhenShrinkingAndPremultipliesAlpha) {
    // 2 x 1 BGRA: opaque white, fully transparent red -> one pixel: half-covered white.
    image::DecodedImage source;
    source.width = 2;
    source.height = 1;
    source.format = image::PixelFormat::bgra32;
    source.pixels = {255, 255, 255, 255, 0, 0, 255, 0};
    const auto out = image::resample(source, 1, 1);
    ASSERT_EQ(out.pixels.size(), 4u);
    EXPECT_NEAR(out.pixels[3], 128, 1);  // alpha
    EXPECT_NEAR(out.pixels[0], 128, 1);  // premultiplied white, no red bleeding in
    EXPECT_NEAR(out.pixels[2], 128, 1);
}

TEST(Resample, RefusesEmptyInputs) {
    EXPECT_TRUE(image::resample(solid_rgb(4, 4, 1, 2, 3), 0, 5).pixels.empty());
    EXPECT_TRUE(image::resample(image::DecodedImage{}, 5, 5).pixels.empty());
    auto short_source = solid_rgb(4, 4, 1, 2, 3);
    // Ten bytes is fewer than the 48 that a 4 x 4 rgb24 image needs, so the buffer must be
    // refused.
    short_source.pixels.resize(10);
    EXPECT_TRUE(image::resample(short_source, 5, 5).pixels.empty());
}
