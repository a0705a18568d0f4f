#pragma once
// Cover images of the demo books: 110 by 150 pixels, colours and stripes drawn from the seed and
// the book id, encoded with libjpeg or libpng. Same seed and id, same bytes. The same pattern can
// be drawn at any size (a high-resolution scan for the cover tests and benchmarks); it is encoded
// row by row, so even a 6300 by 6300 cover never holds its pixels whole.
#include <cstdint>
#include <string>

namespace demo {

inline constexpr int cover_width = 110;
inline constexpr int cover_height = 150;

std::string cover_jpeg(uint64_t seed, int book_id, int width = cover_width,
                       int height = cover_height);
std::string cover_png(uint64_t seed, int book_id, int width = cover_width,
                      int height = cover_height);
// An uncompressed GIF of the same pattern (any size up to 65535; a few colours).
std::string cover_gif(uint64_t seed, int book_id, int width = cover_width,
                      int height = cover_height);
// 38 bytes that declare a width x height GIF and hold a few pixels of it: a reader that sizes
// its canvas by the header alone allocates width x height pixels.
std::string oversized_gif(int width, int height);
std::string broken_cover();  // bytes that are neither JPEG nor PNG nor any other image

}  // namespace demo
