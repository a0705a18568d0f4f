// PNG through libpng's simplified reading interface.
#include <png.h>

#include "platform/image/decode.h"

namespace platform::image {

std::optional<DecodedImage> decode_png(std::string_view bytes) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_memory(&png, bytes.data(), bytes.size()) == 0) {
        png_image_free(&png);
        return std::nullopt;
    }
    const long long pixels = static_cast<long long>(png.width) * static_cast<long long>(png.height);
    if (pixels <= 0 || pixels > max_pixels) {
        png_image_free(&png);
        return std::nullopt;
    }
    png.format = PNG_FORMAT_BGRA;
    DecodedImage image;
    image.width = static_cast<int>(png.width);
    image.height = static_cast<int>(png.height);
    image.format = PixelFormat::bgra32;
    image.pixels.resize(PNG_IMAGE_SIZE(png));
    if (png_image_finish_read(&png, nullptr, image.pixels.data(), 0, nullptr) == 0) {
        png_image_free(&png);
        return std::nullopt;
    }
    return image;
}

}  // namespace platform::image
