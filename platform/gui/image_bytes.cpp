#include "platform/gui/image_bytes.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "platform/image/resample.h"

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

std::mutex observer_lock;  // guards decode_observer
std::function<void(std::string_view)> decode_observer;

void tell_observer(std::string_view bytes) {
    std::function<void(std::string_view)> observer;
    {
        std::lock_guard lock(observer_lock);
        observer = decode_observer;
    }
    if (observer) observer(bytes);
}

bool decoded_by_platform_image(std::string_view bytes) {
    const auto kind = image::sniff(bytes);
    return kind == image::ImageKind::jpeg || kind == image::ImageKind::png;
}

std::optional<image::DecodedImage> decode_with_qt(std::string_view bytes) {
    const char* format = qt_format(image::sniff(bytes));
    return format ? decode_with_qt(bytes, format) : std::nullopt;
}

}  // namespace

std::optional<image::DecodedImage> decode_pixels(std::string_view bytes) {
    tell_observer(bytes);
    return decoded_by_platform_image(bytes) ? image::decode(bytes) : decode_with_qt(bytes);
}

std::optional<image::DecodedImage> decode_scaled_pixels(std::string_view bytes, image::Size box,
                                                        image::Fit fit) {
    tell_observer(bytes);
    if (decoded_by_platform_image(bytes)) return image::decode_scaled(bytes, box, fit);
    auto whole = decode_with_qt(bytes);
    if (!whole || box.width < 1 || box.height < 1) return std::nullopt;
    if (fit == image::Fit::shrink_only) {
        box = {std::min(box.width, whole->width), std::min(box.height, whole->height)};
        if (box == image::Size{whole->width, whole->height}) return whole;
    }
    return image::resample(*whole, box.width, box.height);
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

QImage decode_scaled_image(std::string_view bytes, image::Size box, image::Fit fit) {
    const auto decoded = decode_scaled_pixels(bytes, box, fit);
    return decoded ? to_qimage(*decoded) : QImage();
}

void set_decode_observer(std::function<void(std::string_view bytes)> observer) {
    std::lock_guard lock(observer_lock);
    decode_observer = std::move(observer);
}

}  // namespace platform::gui
