// Image sizes as their headers declare them, read without decoding anything.
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "platform/image/decode.h"

namespace platform::image {
namespace {

// Little- and big-endian reads that fail (nullopt) past the end of the bytes.
class Reader {
  public:
    explicit Reader(std::string_view bytes) : bytes_(bytes) {}
    std::size_t size() const { return bytes_.size(); }
    std::optional<std::uint32_t> le(std::size_t at, int width) const {
        return read(at, width, false);
    }
    std::optional<std::uint32_t> be(std::size_t at, int width) const {
        return read(at, width, true);
    }

  private:
    std::optional<std::uint32_t> read(std::size_t at, int width, bool big_endian) const {
        const auto w = static_cast<std::size_t>(width);
        if (at > bytes_.size() || bytes_.size() - at < w) return std::nullopt;
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < w; ++i) {
            const auto byte = static_cast<unsigned char>(bytes_[at + (big_endian ? i : w - 1 - i)]);
            value = (value << 8) | byte;
        }
        return value;
    }
    std::string_view bytes_;
};

// Sides beyond int are as good as infinite; clamping keeps the product meaningful.
Size clamped(long long width, long long height) {
    constexpr long long most = 1'000'000'000;
    return {static_cast<int>(std::clamp(width, 0LL, most)),
            static_cast<int>(std::clamp(height, 0LL, most))};
}

Size larger(Size a, Size b) {
    return {std::max(a.width, b.width), std::max(a.height, b.height)};
}

std::optional<Size> png_size(const Reader& r, std::size_t at) {
    const auto chunk = r.be(at + 12, 4);
    const auto width = r.be(at + 16, 4), height = r.be(at + 20, 4);
    if (!chunk || *chunk != 0x49484452u || !width || !height) return std::nullopt;  // "IHDR"
    return clamped(*width, *height);
}

std::optional<Size> jpeg_size(const Reader& r) {
    std::size_t at = 2;
    while (true) {
        const auto marker = r.be(at, 2);
        if (!marker || (*marker >> 8) != 0xFF) return std::nullopt;
        const std::uint32_t code = *marker & 0xFF;
        if (code == 0xFF) {  // fill byte
            ++at;
            continue;
        }
        const bool frame =
            code >= 0xC0 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC;
        if (frame) {
            const auto height = r.be(at + 5, 2), width = r.be(at + 7, 2);
            if (!height || !width) return std::nullopt;
            return clamped(*width, *height);
        }
        if (code == 0xD9 || code == 0xDA) return std::nullopt;  // no frame header before data
        const auto length = r.be(at + 2, 2);
        if (!length || *length < 2) return std::nullopt;
        at += 2 + *length;
    }
}

// The logical screen and every frame's extent on it: a reader may size its canvas by either.
std::optional<Size> gif_size(const Reader& r) {
    const auto width = r.le(6, 2), height = r.le(8, 2), flags = r.le(10, 1);
    if (!width || !height || !flags) return std::nullopt;
    Size size = clamped(*width, *height);
    auto colour_table = [](std::uint32_t f) {
        return (f & 0x80) ? std::size_t{3} << ((f & 7) + 1) : std::size_t{0};
    };
    std::size_t at = 13 + colour_table(*flags);
    // Skips a run of sub-blocks; false when the bytes end first.
    auto skip_blocks = [&] {
        while (const auto length = r.le(at, 1)) {
            at += 1 + *length;
            if (*length == 0) return true;
        }
        return false;
    };
    while (const auto introducer = r.le(at, 1)) {
        if (*introducer == 0x2C) {  // image descriptor
            const auto left = r.le(at + 1, 2), top = r.le(at + 3, 2);
            const auto w = r.le(at + 5, 2), h = r.le(at + 7, 2), f = r.le(at + 9, 1);
            if (!left || !top || !w || !h || !f) break;
            size = larger(size, clamped(*left + *w, *top + *h));
            at += 10 + colour_table(*f) + 1;  // and the LZW code size
            if (!skip_blocks()) break;
        } else if (*introducer == 0x21) {  // extension: label, then sub-blocks
            at += 2;
            if (!skip_blocks()) break;
        } else {
            break;  // the trailer, or bytes no reader goes past
        }
    }
    return size;
}

std::optional<Size> bmp_info_size(const Reader& r, std::size_t at, bool in_icon) {
    const auto header = r.le(at, 4);
    if (!header) return std::nullopt;
    if (*header == 12) {  // OS/2 core header: unsigned 16-bit sides
        const auto width = r.le(at + 4, 2), height = r.le(at + 6, 2);
        if (!width || !height) return std::nullopt;
        return clamped(*width, in_icon ? *height / 2 : *height);
    }
    const auto width = r.le(at + 4, 4), height = r.le(at + 8, 4);
    if (!width || !height) return std::nullopt;
    // Signed: a negative height is a top-down image.
    const long long w = static_cast<std::int32_t>(*width);
    long long h = std::llabs(static_cast<long long>(static_cast<std::int32_t>(*height)));
    if (in_icon) h /= 2;  // an icon's bitmap counts its mask's rows too
    if (w < 0) return std::nullopt;
    return clamped(w, h);
}

// The largest entry of the directory, by the directory and by the embedded image's own header.
std::optional<Size> ico_size(const Reader& r) {
    const auto count = r.le(4, 2);
    if (!count || *count == 0) return std::nullopt;
    Size size;
    for (std::uint32_t i = 0; i < *count; ++i) {
        const std::size_t entry = 6 + 16 * static_cast<std::size_t>(i);
        const auto width = r.le(entry, 1), height = r.le(entry + 1, 1);
        const auto offset = r.le(entry + 12, 4);
        if (!width || !height || !offset) return std::nullopt;
        size = larger(size, {*width == 0 ? 256 : static_cast<int>(*width),
                             *height == 0 ? 256 : static_cast<int>(*height)});
        const auto png_magic = r.be(*offset, 4);
        const auto embedded = png_magic && *png_magic == 0x89504E47u
                                  ? png_size(r, *offset)
                                  : bmp_info_size(r, *offset, true);
        if (embedded) size = larger(size, *embedded);
    }
    return size;
}

}  // namespace

std::optional<Size> declared_size(std::string_view bytes) {
    const Reader r(bytes);
    switch (sniff(bytes)) {
        case ImageKind::jpeg:
            return jpeg_size(r);
        case ImageKind::png:
            return png_size(r, 0);
        case ImageKind::gif:
            return gif_size(r);
        case ImageKind::bmp:
            return bmp_info_size(r, 14, false);
        case ImageKind::ico:
            return ico_size(r);
        case ImageKind::unknown:
            break;
    }
    return std::nullopt;
}

long long pixel_count(Size size) {
    return static_cast<long long>(size.width) * static_cast<long long>(size.height);
}

}  // namespace platform::image
