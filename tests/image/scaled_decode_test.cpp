// Decoding and scaling in one pass gives the picture that decoding the whole image and then
// scaling it gave: the same pixels for PNG, the same picture within a few levels for JPEG (which
// libjpeg shrinks while it decodes).
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/image/decode.h"
#include "platform/image/resample.h"
#include "test_images.h"

namespace image = platform::image;

namespace {

// The whole-image PNG reader that the program used before: libpng's simplified interface.
image::DecodedImage whole_png(const std::string& bytes) {
    // The simplified API needs a zeroed png_image with its version set. The begin call reads the
    // header into width and height.
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png_image_begin_read_from_memory(&png, bytes.data(), bytes.size());
    // The format is set between begin and finish, so libpng converts any colour type, palette and
    // tRNS included, to BGRA with straight alpha. PNG_IMAGE_SIZE then gives width * height * 4.
    png.format = PNG_FORMAT_BGRA;
    image::DecodedImage result;
    result.width = static_cast<int>(png.width);
    result.height = static_cast<int>(png.height);
    result.format = image::PixelFormat::bgra32;
    result.pixels.resize(PNG_IMAGE_SIZE(png));
    // A failed finish gives an empty image, which the test's check on its pixels stops before any
    // comparison.
    if (png_image_finish_read(&png, nullptr, result.pixels.data(), 0, nullptr) == 0) return {};
    return result;
}

// The scaling the program used before, over the whole image at once: each row across into a
// buffer of floats, then down.
image::DecodedImage whole_resample(const image::DecodedImage& source, int width, int height) {
    struct Tap {
        int source;
        float weight;
    };
    // Builds, for each target index, the source indices and weights that make it. When shrinking,
    // output `out` covers [out * scale, out * scale + scale), and each source pixel is weighted by
    // its overlap / scale, so the weights sum to 1. For 3 to 2, scale is 1.5 and output 1 covers
    // [1.5, 3): pixel 1 gets 0.5 / 1.5 = 1/3 and pixel 2 gets 2/3.
    auto taps_for = [](int source_length, int target_length) {
        std::vector<std::vector<Tap>> taps(static_cast<std::size_t>(target_length));
        const double scale = static_cast<double>(source_length) / target_length;
        for (int out = 0; out < target_length; ++out) {
            auto& list = taps[static_cast<std::size_t>(out)];
            if (scale >= 1.0) {
                const double begin = out * scale, end = begin + scale;
                // The loop starts at the pixel holding `begin` and stops at `end` or the last
                // source pixel. The overlap check drops a pixel that only touches the range.
                for (int i = static_cast<int>(begin); i < source_length && i < end; ++i) {
                    const double overlap =
                        std::min<double>(i + 1, end) - std::max<double>(i, begin);
                    if (overlap > 0) list.push_back({i, static_cast<float>(overlap / scale)});
                }
            } else {
                // When growing, this interpolates linearly between the two source pixels around
                // the output's centre, clamped to the edges. For 40 to 110, scale is 0.3636 and
                // output 0 has centre -0.318, first -1 and fraction 0.682. Both taps clamp to
                // pixel 0, with weights 0.318 and 0.682, so the edge pixel repeats.
                const double centre = (out + 0.5) * scale - 0.5;
                const int first = static_cast<int>(std::floor(centre));
                const auto fraction = static_cast<float>(centre - first);
                list.push_back({std::clamp(first, 0, source_length - 1), 1.0f - fraction});
                list.push_back({std::clamp(first + 1, 0, source_length - 1), fraction});
            }
        }
        return taps;
    };
    const std::size_t w = static_cast<std::size_t>(width);
    const std::size_t sw = static_cast<std::size_t>(source.width);
    // All of the source becomes float BGRA, premultiplied. rgb24 pixels become opaque, and bgra32
    // colours are scaled by alpha / 255: blue 255 with alpha 128 becomes 128.
    std::vector<float> pixels(sw * static_cast<std::size_t>(source.height) * 4);
    for (std::size_t i = 0; i < pixels.size() / 4; ++i) {
        float b, g, r, a;
        if (source.format == image::PixelFormat::rgb24) {
            const auto* p = &source.pixels[i * 3];
            r = p[0], g = p[1], b = p[2], a = 255;
        } else {
            const auto* p = &source.pixels[i * 4];
            b = p[0], g = p[1], r = p[2], a = p[3];
            b = b * a / 255, g = g * a / 255, r = r * a / 255;
        }
        pixels[i * 4] = b, pixels[i * 4 + 1] = g, pixels[i * 4 + 2] = r, pixels[i * 4 + 3] = a;
    }
    const auto across = taps_for(source.width, width);
    const auto down = taps_for(source.height, height);
    // The horizontal pass writes here: the target width by the whole source height, four floats a
    // pixel. For the 1500 x 2000 PNG going to 110 wide, that is 880,000 floats.
    std::vector<float> rows(w * static_cast<std::size_t>(source.height) * 4, 0.0f);
    for (std::size_t y = 0; y < static_cast<std::size_t>(source.height); ++y) {
        for (std::size_t x = 0; x < w; ++x) {
            for (const Tap& tap : across[x]) {
                for (std::size_t c = 0; c < 4; ++c) {
                    rows[(y * w + x) * 4 + c] +=
                        pixels[(y * sw + static_cast<std::size_t>(tap.source)) * 4 + c] *
                        tap.weight;
                }
            }
        }
    }
    image::DecodedImage result{width, height, image::PixelFormat::bgra32_premultiplied, {}};
    result.pixels.resize(w * static_cast<std::size_t>(height) * 4);
    // The vertical pass sums the horizontal results of the rows in each output row's taps.
    for (std::size_t y = 0; y < static_cast<std::size_t>(height); ++y) {
        for (std::size_t x = 0; x < w; ++x) {
            float sum[4] = {0, 0, 0, 0};
            for (const Tap& tap : down[y]) {
                for (std::size_t c = 0; c < 4; ++c) {
                    sum[c] +=
                        rows[(static_cast<std::size_t>(tap.source) * w + x) * 4 + c] * tap.weight;
                }
            }
            auto* out = &result.pixels[(y * w + x) * 4];
            // Alpha is clamped to 0..255, and each colour to 0..alpha, so the output stays valid
            // premultiplied pixels where no colour exceeds its alpha. lround rounds halves away
            // from zero.
            const float alpha = std::clamp(sum[3], 0.0f, 255.0f);
            for (int c = 0; c < 3; ++c) {
                out[c] = static_cast<std::uint8_t>(std::lround(std::clamp(sum[c], 0.0f, alpha)));
            }
            out[3] = static_cast<std::uint8_t>(std::lround(alpha));
        }
    }
    return result;
}

// Holds the largest and the mean absolute difference per byte between two images.
struct Difference {
    int largest = 0;
    double mean = 0;
};

Difference difference(const image::DecodedImage& a, const image::DecodedImage& b) {
    Difference d;
    // Images of different sizes, or empty ones, report the worst gap of 255, so every bound in the
    // tests fails for them.
    if (a.pixels.size() != b.pixels.size() || a.pixels.empty()) return {255, 255};
    long long total = 0;
    for (std::size_t i = 0; i < a.pixels.size(); ++i) {
        // The bytes are promoted to int before the subtraction, so a negative difference is kept
        // for abs.
        const int step = std::abs(a.pixels[i] - b.pixels[i]);
        d.largest = std::max(d.largest, step);
        total += step;
    }
    d.mean = static_cast<double>(total) / static_cast<double>(a.pixels.size());
    return d;
}

// One comparison: the image to encode, the box to scale it into, and the largest difference
// allowed per byte.
struct ScaleCase {
    const char* name;
    test_images::PngLayout png;  // width 0: a JPEG of jpeg_size instead
    image::Size jpeg_size;
    image::Size box;
    int largest_difference;  // 0: the very same pixels
};

void PrintTo(const ScaleCase& c, std::ostream* out) {
    *out << c.name;
}

class ScaledDecode : public ::testing::TestWithParam<ScaleCase> {};

}  // namespace

TEST_P(ScaledDecode, GivesThePictureOfAWholeDecodeAndScale) {
    const ScaleCase& c = GetParam();
    // A PNG layout with width 0 selects the JPEG path.
    const bool png = c.png.width > 0;
    const std::string bytes =
        png ? test_images::patterned_png(c.png)
            : test_images::patterned_jpeg(c.jpeg_size.width, c.jpeg_size.height);
    // The reference decodes PNGs through libpng's whole-image reader and JPEGs through
    // image::decode. whole_resample then scales that reference.
    const auto whole = png ? whole_png(bytes) : *image::decode(bytes);
    ASSERT_FALSE(whole.pixels.empty());
    const auto before = whole_resample(whole, c.box.width, c.box.height);
    const auto scaled = image::decode_scaled(bytes, c.box);
    ASSERT_TRUE(scaled);
    EXPECT_EQ(scaled->width, c.box.width);
    EXPECT_EQ(scaled->height, c.box.height);
    EXPECT_EQ(scaled->format, image::PixelFormat::bgra32_premultiplied);
    const Difference d = difference(*scaled, before);
    // Each case has its own bound on the largest difference, and every case must keep the mean
    // under half a level.
    EXPECT_LE(d.largest, c.largest_difference);
    EXPECT_LT(d.mean, 0.5);
    // resample() over a whole image is the same scaler fed every row.
    EXPECT_EQ(difference(image::resample(whole, c.box.width, c.box.height), before).largest, 0);
}

// Shortens the colour type in the case list below.
constexpr int rgba = PNG_COLOR_TYPE_RGB_ALPHA;
// The cases shrink to both 110 x 150 and 55 x 74, and cover a palette with per-entry transparency,
// growing a small image, Adam7 interlacing, and JPEGs of even and odd sizes. The last field of
// each case is the largest difference per byte that it allows.
INSTANTIATE_TEST_SUITE_P(
    Covers, ScaledDecode,
    ::testing::Values(ScaleCase{"png_large_to_list", {1500, 2000, rgba}, {}, {110, 150}, 0},
                      ScaleCase{"png_large_to_shelf", {1500, 2000, rgba}, {}, {55, 74}, 0},
                      ScaleCase{"png_palette_transparent",
                                {300, 400, PNG_COLOR_TYPE_PALETTE, 8, false, true},
                                {},
                                {110, 150},
                                0},
                      ScaleCase{"png_grown", {40, 30, rgba}, {}, {110, 150}, 0},
                      // Adam7's passes are summed one by one: rounding may differ by a level.
                      ScaleCase{"png_interlaced", {701, 433, rgba, 8, true}, {}, {110, 150}, 1},
                      ScaleCase{
                          "png_interlaced_wide_to_tall", {900, 20, rgba, 8, true}, {}, {55, 74}, 1},
                      // libjpeg shrinks while decoding: a few levels at sharp edges.
                      ScaleCase{"jpeg_large_to_list", {}, {3000, 4000}, {110, 150}, 8},
                      ScaleCase{"jpeg_odd_size", {}, {1001, 777}, {110, 150}, 8},
                      ScaleCase{"jpeg_grown", {}, {40, 30}, {110, 150}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Shrinking only: an image within the box comes as it is decoded; a larger side is shrunk to
// the box's.
TEST(ScaledDecodeShrinkOnly, KeepsSmallImagesAndShrinksLargeSides) {
    // 100 x 120 fits inside 110 x 150, so shrink_only must return the full decode: straight
    // bgra32, with the same bytes as decode().
    const std::string small = test_images::half_transparent_png(100, 120, 1, 2, 3);
    const auto kept = image::decode_scaled(small, {110, 150}, image::Fit::shrink_only);
    ASSERT_TRUE(kept);
    const auto whole = image::decode(small);
    EXPECT_EQ(kept->format, image::PixelFormat::bgra32);
    EXPECT_EQ(kept->pixels, whole->pixels);

    // 900 x 120 is wider than the box but not taller. The test expects the width cut to the box's
    // 110 while the height stays 120, each side handled on its own.
    const std::string wide = test_images::patterned_jpeg(900, 120);
    const auto shrunk = image::decode_scaled(wide, {110, 150}, image::Fit::shrink_only);
    ASSERT_TRUE(shrunk);
    EXPECT_EQ(shrunk->width, 110);
    EXPECT_EQ(shrunk->height, 120);
}

TEST(ScaledDecodeRefuses, BrokenBytesAndEmptyBoxes) {
    const std::string jpeg = test_images::solid_jpeg(16, 16, 1, 2, 3);
    const std::string png = test_images::half_transparent_png(16, 16, 1, 2, 3);
    // A box with a side of zero or below is refused even when the bytes are a good image.
    EXPECT_FALSE(image::decode_scaled(jpeg, {0, 10}));
    EXPECT_FALSE(image::decode_scaled(png, {10, -1}));
    // The broken inputs are empty bytes, a GIF header with nothing decodable after it, a JPEG cut
    // to 20 bytes and a PNG cut in half.
    for (const std::string& broken : {std::string(), std::string("GIF89a......"),
                                      jpeg.substr(0, 20), png.substr(0, png.size() / 2)}) {
        EXPECT_FALSE(image::decode_scaled(broken, {110, 150})) << broken.size() << " bytes";
    }
}
