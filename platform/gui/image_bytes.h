#pragma once
// Image bytes to pixels: JPEG and PNG through platform/image (libjpeg, libpng), BMP, GIF and ICO
// through Qt's readers; anything else, or broken bytes, gives no image.
#include <QImage>
#include <optional>
#include <string_view>

#include "platform/image/decode.h"

namespace platform::gui {

// Safe on any thread; touches Qt only for BMP, GIF and ICO.
std::optional<image::DecodedImage> decode_pixels(std::string_view bytes);
// A QImage holding a copy of the pixels (made with our own copy loop, no Qt conversion).
QImage to_qimage(const image::DecodedImage& decoded);
// decode_pixels + to_qimage; a null image when the bytes are no image.
QImage decode_image(std::string_view bytes);

}  // namespace platform::gui
