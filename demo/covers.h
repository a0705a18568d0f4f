#pragma once
// Cover images of the demo books: 110 by 150 pixels, colours and stripes drawn from the seed and
// the book id, encoded with libjpeg or libpng. Same seed and id, same bytes.
#include <cstdint>
#include <string>

namespace demo {

inline constexpr int cover_width = 110;
inline constexpr int cover_height = 150;

std::string cover_jpeg(uint64_t seed, int book_id);
std::string cover_png(uint64_t seed, int book_id);
std::string broken_cover();  // bytes that are neither JPEG nor PNG nor any other image

}  // namespace demo
