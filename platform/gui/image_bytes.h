#pragma once
// Image bytes to QImage: JPEG and PNG through platform/image (libjpeg, libpng), BMP, GIF and ICO
// through Qt's readers; anything else, or broken bytes, gives a null image. Safe on any thread.
#include <QImage>
#include <string_view>

namespace platform::gui {

QImage decode_image(std::string_view bytes);

}  // namespace platform::gui
