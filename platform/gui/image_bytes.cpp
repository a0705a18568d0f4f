/*
 * Turns encoded image bytes into pixel buffers and QImages. The kind is sniffed from the bytes.
 * JPEG and PNG go to image::decode or image::decode_scaled, while BMP, GIF and ICO are read whole
 * by Qt's QImageReader under a pixel cap. Any other kind gives no image. On the Qt path,
 * read_with_qt yields one QImage, and for_each_bgra_row feeds its rows either to a plain row copy
 * (to_decoded) or to an image::RowScaler. Each public decode first tells the decode observer.
 * to_qimage copies the resulting rows into a QImage of the matching format.
 */
#include "platform/gui/image_bytes.h"

#include <QBuffer>
#include <QImageReader>
#include <algorithm>
#include <cstring>
#include <mutex>

#include "platform/image/resample.h"

namespace platform::gui {
namespace {

// The format name Qt's reader is forced to use. Every other kind gets nullptr, which the callers
// turn into no image.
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

// The whole image as Qt's reader gives it, or a null image. Refused unread when either our own
// reading of the header or Qt's declares more than a whole decode may hold.
QImage read_with_qt(std::string_view bytes, const char* format) {
    // Our own header reading is checked before Qt sees the bytes. Bytes whose size cannot be read
    // are refused too.
    const auto declared = image::declared_size(bytes);
    if (!declared || image::pixel_count(*declared) > image::max_whole_decode_pixels) return {};
    // fromRawData makes no copy. That holds up because buffer and reader live only within this
    // call, while bytes stays valid.
    QByteArray data = QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    QImageReader reader(&buffer, format);
    // Qt decodes with the format chosen from the sniffed kind instead of guessing again from the
    // content.
    reader.setDecideFormatFromContent(false);
    // The size can be invalid when the plugin cannot tell it before reading. Then only the check
    // after reading applies.
    const QSize size = reader.size();
    if (size.isValid() &&
        image::pixel_count({size.width(), size.height()}) > image::max_whole_decode_pixels) {
        return {};
    }
    QImage read;
    if (!reader.read(&read) || read.isNull() ||
        image::pixel_count({read.width(), read.height()}) > image::max_whole_decode_pixels) {
        return {};
    }
    return read;
}

// Hands the rows of a Qt image to fn as B, G, R, A (not premultiplied) rows, converting a few
// rows at a time where the image is in another format, so that no second whole copy is made.
template <class Fn>
void for_each_bgra_row(const QImage& read, Fn fn) {
    const QImage::Format format = read.format();
    // These two formats already hold 4 bytes per pixel as B, G, R, A in memory on the
    // little-endian machines that to_qimage asserts. Rows are handed over directly.
    if (format == QImage::Format_ARGB32 || format == QImage::Format_RGB32) {
        for (int y = 0; y < read.height(); ++y) fn(y, read.constScanLine(y));
        return;
    }
    // The rows are converted in strips. A 100-row image gives strips at y = 0, 16, ..., 96, and
    // the last strip holds 4 rows.
    constexpr int strip_rows = 16;
    for (int y = 0; y < read.height(); y += strip_rows) {
        const int rows = std::min(strip_rows, read.height() - y);
        const QImage strip =
            read.copy(0, y, read.width(), rows).convertToFormat(QImage::Format_ARGB32);
        // If a strip cannot be made, handing stops there. Rows not yet handed stay as the callee
        // left them, which is zero in to_decoded.
        if (strip.isNull()) return;
        for (int i = 0; i < rows; ++i) fn(y + i, strip.constScanLine(i));
    }
}

image::DecodedImage to_decoded(const QImage& read) {
    image::DecodedImage decoded;
    decoded.width = read.width();
    decoded.height = read.height();
    decoded.format = image::PixelFormat::bgra32;
    // A 640-wide image gives 2560 bytes per row. The buffer is row_bytes × height, with no padding
    // between rows.
    const auto row_bytes = static_cast<std::size_t>(decoded.width) * 4;
    decoded.pixels.resize(row_bytes * static_cast<std::size_t>(decoded.height));
    for_each_bgra_row(read, [&](int y, const uchar* row) {
        std::memcpy(decoded.pixels.data() + row_bytes * static_cast<std::size_t>(y), row,
                    row_bytes);
    });
    return decoded;
}

std::optional<image::DecodedImage> decode_with_qt(std::string_view bytes, const char* format) {
    const QImage read = read_with_qt(bytes, format);
    if (read.isNull()) return std::nullopt;
    return to_decoded(read);
}

// Scaled from the rows of the whole image Qt read, without a copy of it in another format.
std::optional<image::DecodedImage> decode_scaled_with_qt(std::string_view bytes, const char* format,
                                                         image::Size box, image::Fit fit) {
    const QImage read = read_with_qt(bytes, format);
    if (read.isNull() || box.width < 1 || box.height < 1) return std::nullopt;
    // shrink_only clamps the box to the image on each axis. A 300×200 image with a 400×100 box
    // gives 300×100. A box that ends up at the image's own size skips the scaler and copies the
    // rows.
    if (fit == image::Fit::shrink_only) {
        box = {std::min(box.width, read.width()), std::min(box.height, read.height())};
        if (box == image::Size{read.width(), read.height()}) return to_decoded(read);
    }
    image::RowScaler scaler(read.width(), read.height(), image::PixelFormat::bgra32, box.width,
                            box.height);
    // Each source row is fed in order as one BGRA row of the full source width. finish() then
    // builds the scaled image.
    for_each_bgra_row(read,
                      [&](int y, const uchar* row) { scaler.add(y, 0, 1, row, read.width()); });
    return scaler.finish();
}

// The test hook. An empty function means no observer.
std::mutex observer_lock;  // guards decode_observer
std::function<void(std::string_view)> decode_observer;

void tell_observer(std::string_view bytes) {
    // The observer is copied under the lock and called outside it. That way an observer may call
    // set_decode_observer without deadlocking on the non-recursive mutex.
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
    // The observer is told even for bytes that turn out to be no image.
    tell_observer(bytes);
    return decoded_by_platform_image(bytes) ? image::decode(bytes) : decode_with_qt(bytes);
}

std::optional<image::DecodedImage> decode_scaled_pixels(std::string_view bytes, image::Size box,
                                                        image::Fit fit) {
    tell_observer(bytes);
    if (decoded_by_platform_image(bytes)) return image::decode_scaled(bytes, box, fit);
    const char* format = qt_format(image::sniff(bytes));
    return format ? decode_scaled_with_qt(bytes, format, box, fit) : std::nullopt;
}

QImage to_qimage(const image::DecodedImage& decoded) {
    // Format_ARGB32 is B, G, R, A in memory on little-endian machines, which BGRA rows match.
    static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "BGRA rows are copied as ARGB32");
    // RGB888 is the format for any pixel format other than the two BGRA ones.
    QImage::Format format = QImage::Format_RGB888;
    if (decoded.format == image::PixelFormat::bgra32) format = QImage::Format_ARGB32;
    if (decoded.format == image::PixelFormat::bgra32_premultiplied)
        format = QImage::Format_ARGB32_Premultiplied;
    QImage result(decoded.width, decoded.height, format);
    // Allocation fails for a zero or negative size or when memory runs out.
    if (result.isNull()) return {};
    const auto row_bytes = static_cast<std::size_t>(decoded.width) *
                           static_cast<std::size_t>(decoded.bytes_per_pixel());
    // A pixel buffer shorter than width × height × bytes per pixel gives a null image instead of a
    // read past its end.
    if (decoded.pixels.size() < row_bytes * static_cast<std::size_t>(decoded.height)) return {};
    for (int y = 0; y < decoded.height; ++y) {
        // The copy goes row by row because QImage rows are padded to 4 bytes. An RGB888 row 3
        // pixels wide holds 9 bytes of pixels in a 12-byte scanline.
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
