#pragma once
// Small images made in memory with libjpeg and libpng, for decoder tests.
#include <string>

namespace test_images {

// A width x height JPEG of one RGB colour (quality 95).
std::string solid_jpeg(int width, int height, unsigned char r, unsigned char g, unsigned char b);
// A width x height RGBA PNG: left half opaque (r, g, b), right half fully transparent.
std::string half_transparent_png(int width, int height, unsigned char r, unsigned char g,
                                 unsigned char b);

}  // namespace test_images
