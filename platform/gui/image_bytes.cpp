#include "platform/gui/image_bytes.h"

#include <cstring>

#include "platform/image/decode.h"

namespace platform::gui {
namespace {

QImage to_qimage(const image::DecodedImage& decoded) {
    const bool rgb = decoded.format == image::PixelFormat::rgb24;
    // Format_ARGB32 is B, G, R, A in memory on little-endian machines, which PNG's BGRA matches.
    static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "BGRA rows are copied as ARGB32");
    QImage result(decoded.width, decoded.height, rgb ? QImage::Format_RGB888 : QImage::Format_ARGB32);
    if (result.isNull()) return {};
    const auto row_bytes = static_cast<std::size_t>(decoded.width) *
                           static_cast<std::size_t>(decoded.bytes_per_pixel());
    for (int y = 0; y < decoded.height; ++y) {
        std::memcpy(result.scanLine(y), decoded.pixels.data() + row_bytes * static_cast<std::size_t>(y),
                    row_bytes);
    }
    return result;
}

const char* qt_format(image::ImageKind kind) {
    switch (kind) {
        case image::ImageKind::bmp: return "BMP";
        case image::ImageKind::gif: return "GIF";
        case image::ImageKind::ico: return "ICO";
        default: return nullptr;
    }
}

}  // namespace

QImage decode_image(std::string_view bytes) {
    const auto kind = image::sniff(bytes);
    if (kind == image::ImageKind::jpeg || kind == image::ImageKind::png) {
        const auto decoded = image::decode(bytes);
        return decoded ? to_qimage(*decoded) : QImage();
    }
    const char* format = qt_format(kind);
    if (format == nullptr) return {};
    QImage result;
    result.loadFromData(QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size())),
                        format);
    if (result.isNull() ||
        static_cast<long long>(result.width()) * result.height() > image::max_pixels) {
        return {};
    }
    return result.copy();  // detach from the caller's bytes
}

}  // namespace platform::gui
