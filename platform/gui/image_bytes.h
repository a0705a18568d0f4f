#pragma once
// Image bytes to pixels: JPEG and PNG through platform/image (libjpeg, libpng), BMP, GIF and ICO
// through Qt's readers; anything else, or broken bytes, gives no image.
#include <QImage>
#include <functional>
#include <optional>
#include <string_view>

#include "platform/image/decode.h"

namespace platform::gui {

// Safe on any thread; touches Qt only for BMP, GIF and ICO, which are bounded as below.
std::optional<image::DecodedImage> decode_pixels(std::string_view bytes);
// Decoded and scaled to the box in one pass (image::decode_scaled): a large JPEG or PNG is never
// held whole. BMP, GIF and ICO are read whole by Qt, then scaled from its rows; above
// image::max_whole_decode_pixels (by their header) they are refused unread. Any thread.
std::optional<image::DecodedImage> decode_scaled_pixels(std::string_view bytes, image::Size box,
                                                        image::Fit fit);
// A QImage holding a copy of the pixels (made with our own copy loop, no Qt conversion).
QImage to_qimage(const image::DecodedImage& decoded);
// decode_pixels + to_qimage; a null image when the bytes are no image.
QImage decode_image(std::string_view bytes);
// decode_scaled_pixels + to_qimage; a null image when the bytes are no image.
QImage decode_scaled_image(std::string_view bytes, image::Size box, image::Fit fit);

// Tests: called on the decoding thread each time bytes are decoded here; empty: none.
void set_decode_observer(std::function<void(std::string_view bytes)> observer);

}  // namespace platform::gui
