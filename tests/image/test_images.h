#pragma once
// Images made in memory with libjpeg and libpng, for decoder tests.
#include <cstdint>
#include <optional>
#include <string>

namespace test_images {

// A width x height JPEG of one RGB colour (quality 95).
std::string solid_jpeg(int width, int height, unsigned char r, unsigned char g, unsigned char b);
// A width x height RGBA PNG: left half opaque (r, g, b), right half fully transparent.
std::string half_transparent_png(int width, int height, unsigned char r, unsigned char g,
                                 unsigned char b);

// How a patterned PNG is stored: libpng's colour type and bit depth, Adam7 or not, and whether a
// tRNS chunk makes some colours transparent.
struct PngLayout {
    int width = 0;
    int height = 0;
    int colour_type = 6;  // PNG_COLOR_TYPE_RGB_ALPHA
    int bit_depth = 8;
    bool interlaced = false;
    bool transparent_colour = false;
    // Gamma 1.0 (linear samples), text in tEXt, zTXt and iTXt, pixel size, time.
    bool metadata = false;
};
// Rows of a pattern that changes from pixel to pixel in every channel (some pixels transparent
// where the layout has alpha), written a row at a time: large images stay cheap to make.
std::string patterned_png(const PngLayout& layout);
// The same kind of pattern, smoother, as an RGB JPEG (quality 90), written a row at a time.
std::string patterned_jpeg(int width, int height);
// As patterned_jpeg, progressive (libjpeg's simple progression), colour not subsampled (4:4:4).
std::string progressive_jpeg(int width, int height);

// How the entropy-coded data of a JPEG is written.
enum class JpegCoding { huffman, arithmetic };
// A width x height progressive JPEG of one grey whose last scan (a refinement of the luma's AC
// coefficients, all zero: a few bytes) is repeated until the file holds `scans` scans, at least
// the ten of libjpeg's simple progression. Each repeat costs a decoder a pass over every block
// of the luma.
std::string jpeg_of_scans(int width, int height, int scans, JpegCoding coding);
// The number of scans (SOS markers) of a JPEG, found by walking its segments.
int count_jpeg_scans(const std::string& jpeg);

// The chunk that tells how a PNG's samples map to light.
enum class ColourChunk { none, srgb, gamma_linear, gamma_of_srgb };
// A 4 x 4 grey PNG (grey and alpha where alpha is given) of 8 or 16 bits a sample, every
// sample `grey` (and `alpha`), at full scale for the depth.
std::string grey_png(int bit_depth, std::uint16_t grey, std::optional<std::uint16_t> alpha,
                     ColourChunk chunk);

// Hostile PNGs, written chunk by chunk. The pixels of each are a small grey image.
enum class TextChunk { tEXt, zTXt, iTXt };
// An 8 x 8 PNG after `count` text chunks of `text_bytes` bytes each (compressed but for tEXt).
std::string png_with_text_chunks(int count, TextChunk kind, std::size_t text_bytes);
// The signature, the IHDR of an 8 x 8 image and a tEXt chunk that declares `declared_length`
// bytes, of which the file holds a few.
std::string png_declaring_text_of(std::uint32_t declared_length);
// A 1 x 1 PNG whose image data goes on after its one row with `trailing_zeros` zero bytes
// (compressed to about a thousandth), across IDAT chunks; `ended` adds the stream's end and
// IEND, otherwise the file stops in the middle of the trailing data.
std::string png_with_trailing_data(std::uint64_t trailing_zeros, bool ended);

}  // namespace test_images
