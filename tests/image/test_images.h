#pragma once
// Images made in memory with libjpeg and libpng, for decoder tests.
#include <string>

namespace test_images {

// A width x height JPEG of one RGB colour (quality 95).
std::string solid_jpeg(int width, int height, unsigned char r, unsigned char g, unsigned char b);
// A width x height RGBA PNG: left half opaque (r, g, b), right half fully transparent.
std::string half_transparent_png(int width, int height, unsigned char r, unsigned char g,
                                 unsigned char b);

// How a patterned PNG is stored: libpng's colour type and bit depth, Adam7 or not, and whether a
// tRNS chunk makes some colours transparent.
struct PngLayout {
    int width = 0;
    int height = 0;
    int colour_type = 6;  // PNG_COLOR_TYPE_RGB_ALPHA
    int bit_depth = 8;
    bool interlaced = false;
    bool transparent_colour = false;
};
// Rows of a pattern that changes from pixel to pixel in every channel (some pixels transparent
// where the layout has alpha), written a row at a time: large images stay cheap to make.
std::string patterned_png(const PngLayout& layout);
// The same kind of pattern, smoother, as an RGB JPEG (quality 90), written a row at a time.
std::string patterned_jpeg(int width, int height);

}  // namespace test_images
