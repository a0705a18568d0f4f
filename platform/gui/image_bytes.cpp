#include "platform/gui/image_bytes.h"

#include <cstring>

namespace platform::gui {
namespace {

const char* qt_format(image::ImageKind kind) {
    switch (kind) {
        case image::ImageKind::bmp:
            return "BMP";
        case image::ImageKind::gif:
            return "GIF";
        case image::ImageKind::ico:
            return "ICO";
        default:
            return nullptr;
    }
}

std::optional<image::DecodedImage> decode_with_qt(std::string_view bytes, const char* format) {
    QImage read;
    read.loadFromData(QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size())),
                      format);
    if (read.isNull() || static_cast<long long>(read.width()) * read.height() > image::max_pixels) {
        return std::nullopt;
    }
    read = read.convertToFormat(QImage::Format_ARGB32);
    image::DecodedImage decoded;
    decoded.width = read.width();
    decoded.height = read.height();
    decoded.format = image::PixelFormat::bgra32;
    const auto row_bytes = static_cast<std::size_t>(decoded.width) * 4;
    decoded.pixels.resize(row_bytes * static_cast<std::size_t>(decoded.height));
    for (int y = 0; y < decoded.height; ++y) {
        std::memcpy(decoded.pixels.data() + row_bytes * static_cast<std::size_t>(y),
                    read.constScanLine(y), row_bytes);
    }
    return decoded;
}

}  // namespace

std::optional<image::DecodedImage> decode_pixels(std::string_view bytes) {
    const auto kind = image::sniff(bytes);
    if (kind == image::ImageKind::jpeg || kind == image::ImageKind::png)
        return image::decode(bytes);
    const char* format = qt_format(kind);
    return format ? decode_with_qt(bytes, format) : std::nullopt;
}

QImage to_qimage(const image::DecodedImage& decoded) {
    // Format_ARGB32 is B, G, R, A in memory on little-endian machines, which BGRA rows match.
    static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "BGRA rows are copied as ARGB32");
    QImage::Format format = QImage::Format_RGB888;
    if (decoded.format == image::PixelFormat::bgra32) format = QImage::Format_ARGB32;
    if (decoded.format == image::PixelFormat::bgra32_premultiplied)
        format = QImage::Format_ARGB32_Premultiplied;
    QImage result(decoded.width, decoded.height, format);
    if (result.isNull()) return {};
    const auto row_bytes = static_cast<std::size_t>(decoded.width) *
                           static_cast<std::size_t>(decoded.bytes_per_pixel());
    if (decoded.pixels.size() < row_bytes * static_cast<std::size_t>(decoded.height)) return {};
    for (int y = 0; y < decoded.height; ++y) {
        std::memcpy(result.scanLine(y),
                    decoded.pixels.data() + row_bytes * static_cast<std::size_t>(y), row_bytes);
    }
    return result;
}

QImage decode_image(std::string_view bytes) {
    const auto decoded = decode_pixels(bytes);
    return decoded ? to_qimage(*decoded) : QImage();
}

}  // namespace platform::gui
