#pragma once
// JPEG and PNG decoding into plain pixel buffers (no Qt).
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace platform::image {

// What the first bytes say an image is.
enum class ImageKind { unknown, jpeg, png, bmp, gif, ico };
ImageKind sniff(std::string_view bytes);

enum class PixelFormat {
    rgb24,                // 3 bytes per pixel: R, G, B (JPEG)
    bgra32,               // 4 bytes per pixel: B, G, R, A, not premultiplied (PNG)
    bgra32_premultiplied  // as bgra32 with colours multiplied by alpha (resampled images)
};

struct DecodedImage {
    int width = 0;
    int height = 0;
    PixelFormat format = PixelFormat::rgb24;
    std::vector<std::uint8_t> pixels;  // rows top to bottom, no padding
    int bytes_per_pixel() const { return format == PixelFormat::rgb24 ? 3 : 4; }
};

struct Size {
    int width = 0;
    int height = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

// Images larger than this many pixels are refused (decompression bombs).
inline constexpr long long max_pixels = 40'000'000;

// BMP, GIF and ICO have no streamed decoder here: they are decoded whole, so above this many
// declared pixels they are refused unread. So are progressive JPEGs, which libjpeg holds whole
// (as coefficients) however small they are decoded. Real covers stay under 1,000 x 1,500; this is
// 2,000 x 2,000, room for a cover scanned at twice that, while one whole decode holds at most
// 16 MB (4 bytes a pixel), and the few covers decoded at once stay within tens of MB.
inline constexpr long long max_whole_decode_pixels = 4'000'000;

// A JPEG of more scans than this is refused. Each scan of a progressive JPEG is a pass over the
// coefficients of the whole picture, however few bytes it takes: a cover of a few MB that
// repeats a small scan 200,000 times costs half a minute of CPU. Real progressive covers have
// about ten scans (libjpeg's own progression has ten, tuned encoders a few more); 100 leaves ten
// times that, and bounds a cover's decode to 100 passes.
inline constexpr int max_jpeg_scans = 100;

// The size the header declares (for GIF the larger of its screen and every frame's extent, for
// ICO the largest entry), read without decoding; nullopt for unknown or truncated headers.
std::optional<Size> declared_size(std::string_view bytes);
long long pixel_count(Size size);

// The decoders below, run on a worker of platform::threads, end without an image once the
// worker is asked to stop: a superseded job's covers cost nothing more.

// Through libjpeg's decompress interface, to 24-bit RGB (CMYK/YCCK JPEGs converted too).
std::optional<DecodedImage> decode_jpeg(std::string_view bytes);
// Through libpng's row interface, to BGRA in sRGB. A PNG whose chunks say nothing of its gamma
// is sRGB at every bit depth (16-bit ones too), as browsers read it; a gAMA chunk is honoured.
std::optional<DecodedImage> decode_png(std::string_view bytes);
// JPEG or PNG by their first bytes; nullopt for anything else or broken bytes.
std::optional<DecodedImage> decode(std::string_view bytes);

// What decode_scaled makes of the box it is given.
enum class Fit {
    exact,       // scaled to the box, premultiplied BGRA
    shrink_only  // each side shrunk to at most the box's; an image within the box as decoded
};
// JPEG or PNG decoded and scaled in one pass (see RowScaler): the memory used is that of the
// result and a few source rows, never the whole image. A JPEG is first shrunk by libjpeg while
// it decodes (by 1/2, 1/4 or 1/8), as far as still leaves twice the box. nullopt for anything
// else or broken bytes.
std::optional<DecodedImage> decode_scaled(std::string_view bytes, Size box, Fit fit = Fit::exact);

}  // namespace platform::image
