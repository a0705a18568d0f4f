/*
 * Draws a cover pattern that depends only on the seed, the book id and the size, and encodes it as
 * JPEG (libjpeg), PNG (libpng) or a GIF built byte by byte; it also makes two deliberately
 * malformed images. CoverPattern works out its colours and geometry once. Each encoder then asks
 * it for one row at a time into a buffer of width × 3 bytes, so memory stays at one row whatever
 * the image height. The GIF path collects a palette as pixels arrive, packs 9-bit LZW codes with
 * GifCodes, and wraps them with single_image_gif.
 */
#include "demo/covers.h"

#include <jpeglib.h>
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <vector>

#include "demo/random.h"

namespace demo {
namespace {

// The pattern of one book's cover, scaled to the size asked for (at 110 by 150 the border is
// 4 pixels and the light band spans rows 40 to 69).
class CoverPattern {
 public:
  // Every geometric value is scaled from the 110 by 150 design with integer division. At 220 by
  // 300 the border becomes 8 pixels and the band rows 80 to 139. At very small sizes the border
  // can shrink to 0, and period_ is clamped to 1 so the stripe division never divides by zero.
  CoverPattern(uint64_t seed, int book_id, int width, int height)
      : width_(width), height_(height) {
    Rng rng(hash_keys({seed, static_cast<uint64_t>(book_id), 0xC0E}));
    for (int c = 0; c < 3; ++c) bg_[c] = rng.range(40, 200);
    // The foreground is the complement of the background, channel by channel; it shows only
    // through the mixed stripe colour.
    for (int c = 0; c < 3; ++c) fg_[c] = 255 - bg_[c];
    period_ = std::max(1, rng.range(9, 23) * width / cover_width);
    border_x_ = 4 * width / cover_width;
    border_y_ = 4 * height / cover_height;
    band_top_ = 40 * height / cover_height;
    band_bottom_ = 70 * height / cover_height;
  }

  // Row y as R, G, B bytes.
  void row(int y, unsigned char* rgb) const {
    for (int x = 0; x < width_; ++x) {
      const bool border =
          x < border_x_ || y < border_y_ || x >= width_ - border_x_ || y >= height_ - border_y_;
      // Stripes run diagonally: a pixel's stripe depends on which period-wide run of x + y it
      // falls in, alternating even and odd.
      const bool stripe = ((x + y) / period_) % 2 == 0;
      const bool band = y >= band_top_ && y < band_bottom_;
      for (int c = 0; c < 3; ++c) {
        // Precedence is border (dark grey 30), then band (light grey 245), then stripes. The odd
        // stripe blends three parts background with one part foreground, e.g. bg 100 and fg 155
        // give (300 + 155) / 4 = 113. The pattern therefore has at most four colours.
        const int v = border ? 30 : band ? 245 : stripe ? bg_[c] : (bg_[c] * 3 + fg_[c]) / 4;
        rgb[static_cast<size_t>(x) * 3 + static_cast<size_t>(c)] = static_cast<unsigned char>(v);
      }
    }
  }

 private:
  int width_, height_;
  int bg_[3], fg_[3];
  int period_, border_x_, border_y_, band_top_, band_bottom_;
};

// libpng write callback: the io pointer is the std::string that cover_png registers with
// png_set_write_fn, so every encoded chunk is appended to it.
void append_png_data(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::string*>(png_get_io_ptr(png));
  out->append(reinterpret_cast<const char*>(data), length);
}

// Nothing to flush, since output goes straight into memory.
void flush_png(png_structp) {}

// GIF fields are 16-bit little-endian; bits above 16 are lost, hence the 65535 limit on GIF sizes.
void put_le16(std::string& out, int v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}

// LZW codes of 9 bits, least significant bit first, cut into sub-blocks of at most 255 bytes.
class GifCodes {
 public:
  // Appends the code at bit offset count_ and emits whole bytes. After the loop count_ is below 8,
  // so bits_ never holds more than 17 bits.
  void put(int code) {
    bits_ |= static_cast<uint32_t>(code) << count_;
    count_ += 9;
    while (count_ >= 8) {
      byte(static_cast<char>(bits_ & 0xFF));
      bits_ >>= 8;
      count_ -= 8;
    }
  }
  // Pads the last partial byte with zero high bits, writes the last sub-block, then the
  // zero-length block that ends the image data. It moves out_ away, so it is meant to be called
  // once.
  std::string finish() {
    if (count_ > 0) byte(static_cast<char>(bits_ & 0xFF));
    flush_block();
    out_ += '\0';
    return std::move(out_);
  }

 private:
  // A sub-block is capped at 255 bytes because its length prefix is a single byte.
  void byte(char c) {
    block_ += c;
    if (block_.size() == 255) flush_block();
  }
  void flush_block() {
    // An empty block is skipped, because a zero length byte would end the image data early.
    if (block_.empty()) return;
    out_ += static_cast<char>(block_.size());
    out_ += block_;
    block_.clear();
  }
  uint32_t bits_ = 0;
  int count_ = 0;
  std::string block_, out_;
};


// A GIF whose one image fills its screen: the global colour table as given (`table_flags` says
// its size), then the image's LZW code size and its data sub-blocks as given.
std::string single_image_gif(int width, int height, unsigned char table_flags,
                             const std::string& table, int lzw_code_size,
                             const std::string& data_blocks) {
  std::string out = "GIF89a";
  put_le16(out, width);
  put_le16(out, height);
  // The flags byte must match the size of the table appended below; the next two bytes set the
  // background index and the aspect ratio to 0.
  out += static_cast<char>(table_flags);
  out += '\0';
  out += '\0';
  out += table;
  // The image descriptor starts at 0,0 with the screen's own size; the following 0 flags mean no
  // local colour table and no interlacing.
  out += ',';
  put_le16(out, 0);
  put_le16(out, 0);
  put_le16(out, width);
  put_le16(out, height);
  out += '\0';
  out += static_cast<char>(lzw_code_size);
  out += data_blocks;
  // The trailer byte that ends the GIF stream.
  out += ';';
  return out;
}

}  // namespace

std::string cover_jpeg(uint64_t seed, int book_id, int width, int height) {
  const CoverPattern pattern(seed, book_id, width, height);
  std::vector<unsigned char> rgb(static_cast<size_t>(width) * 3);
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr jerr{};
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_compress(&cinfo);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // libjpeg allocates the output buffer and sets buffer and size when compression finishes. It is
  // copied into a string and released with free.
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = static_cast<JDIMENSION>(width);
  cinfo.image_height = static_cast<JDIMENSION>(height);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 85, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  // next_scanline advances by one with each jpeg_write_scanlines call, which drives the row index
  // passed to the pattern.
  while (cinfo.next_scanline < cinfo.image_height) {
    pattern.row(static_cast<int>(cinfo.next_scanline), rgb.data());
    JSAMPROW row = rgb.data();
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  std::string out(reinterpret_cast<const char*>(buffer), size);
  std::free(buffer);
  return out;
}

std::string cover_png(uint64_t seed, int book_id, int width, int height) {
  const CoverPattern pattern(seed, book_id, width, height);
  std::vector<unsigned char> rgb(static_cast<size_t>(width) * 3);
  std::string out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return {};
  png_infop info = png_create_info_struct(png);
  // libpng reports errors by longjmp back to this setjmp; any encoding failure frees the
  // structures and returns an empty string.
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  png_set_write_fn(png, &out, append_png_data, flush_png);
  // 8 bits per channel, RGB, no interlace, which matches the three-byte rows that CoverPattern
  // writes.
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) {
    pattern.row(y, rgb.data());
    png_write_row(png, rgb.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

std::string cover_gif(uint64_t seed, int book_id, int width, int height) {
  const CoverPattern pattern(seed, book_id, width, height);
  std::vector<unsigned char> rgb(static_cast<size_t>(width) * 3);
  std::map<uint32_t, int> palette;  // colour -> index; the pattern has a handful of colours
  std::vector<uint32_t> colours;
  // Every pixel a literal code, with a clear code often enough that the decoder's table never
  // outgrows 9-bit codes: no compression, but no LZW dictionary to get wrong either.
  constexpr int clear = 256, end = 257, literals_per_clear = 250;
  GifCodes codes;
  // Starting at the limit makes the very first code a clear, as decoders expect.
  int since_clear = literals_per_clear;
  for (int y = 0; y < height; ++y) {
    pattern.row(y, rgb.data());
    for (int x = 0; x < width; ++x) {
      const unsigned char* p = &rgb[static_cast<size_t>(x) * 3];
      const uint32_t colour = (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
      auto found = palette.find(colour);
      if (found == palette.end()) {
        // A 257th distinct colour cannot be indexed in a 256-entry table, so the whole GIF is
        // given up and an empty string returned.
        if (colours.size() == 256) return {};
        found = palette.emplace(colour, static_cast<int>(colours.size())).first;
        colours.push_back(colour);
      }
      if (since_clear == literals_per_clear) {
        codes.put(clear);
        since_clear = 0;
      }
      codes.put(found->second);
      ++since_clear;
    }
  }
  codes.put(end);
  std::string table;
  // Always 256 entries, with unused slots black, so the table's size matches the 0xF7 flags given
  // below.
  for (int i = 0; i < 256; ++i) {
    const uint32_t c = i < static_cast<int>(colours.size()) ? colours[static_cast<size_t>(i)] : 0;
    table += static_cast<char>((c >> 16) & 0xFF);
    table += static_cast<char>((c >> 8) & 0xFF);
    table += static_cast<char>(c & 0xFF);
  }
  return single_image_gif(width, height, 0xF7, table, 8, codes.finish());
}

// The output is the same 38 bytes for any size; only the width and height fields in the header and
// the descriptor change.
std::string oversized_gif(int width, int height) {
  // Two colours; clear, two pixels, end and padding in one data block, then the terminator.
  return single_image_gif(width, height, 0x80, std::string("\0\0\0\xFF\xFF\xFF", 6), 2,
                          std::string("\x05\x4C\x0A\0\0\0\0", 7));
}

std::string broken_cover() { return "this is not an image, only some text that claims to be one\n"; }

}  // namespace demo
