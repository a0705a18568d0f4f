#include "demo/covers.h"

#include <jpeglib.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "demo/random.h"

namespace demo {
namespace {

std::vector<unsigned char> cover_pixels(uint64_t seed, int book_id) {
  Rng rng(hash_keys({seed, static_cast<uint64_t>(book_id), 0xC0E}));
  const int bg[3] = {rng.range(40, 200), rng.range(40, 200), rng.range(40, 200)};
  const int fg[3] = {255 - bg[0], 255 - bg[1], 255 - bg[2]};
  const int period = rng.range(9, 23);
  std::vector<unsigned char> rgb(static_cast<size_t>(cover_width * cover_height * 3));
  for (int y = 0; y < cover_height; ++y) {
    for (int x = 0; x < cover_width; ++x) {
      const bool border = x < 4 || y < 4 || x >= cover_width - 4 || y >= cover_height - 4;
      const bool stripe = ((x + y) / period) % 2 == 0;
      const bool band = y >= 40 && y < 70;
      for (int c = 0; c < 3; ++c) {
        int v = border ? 30 : band ? 245 : stripe ? bg[c] : (bg[c] * 3 + fg[c]) / 4;
        rgb[static_cast<size_t>((y * cover_width + x) * 3 + c)] = static_cast<unsigned char>(v);
      }
    }
  }
  return rgb;
}

void append_png_data(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::string*>(png_get_io_ptr(png));
  out->append(reinterpret_cast<const char*>(data), length);
}

void flush_png(png_structp) {}

}  // namespace

std::string cover_jpeg(uint64_t seed, int book_id) {
  std::vector<unsigned char> rgb = cover_pixels(seed, book_id);
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr jerr{};
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_compress(&cinfo);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = cover_width;
  cinfo.image_height = cover_height;
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 85, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = &rgb[static_cast<size_t>(cinfo.next_scanline) * cover_width * 3];
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  std::string out(reinterpret_cast<const char*>(buffer), size);
  std::free(buffer);
  return out;
}

std::string cover_png(uint64_t seed, int book_id) {
  std::vector<unsigned char> rgb = cover_pixels(seed, book_id);
  std::string out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return {};
  png_infop info = png_create_info_struct(png);
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  png_set_write_fn(png, &out, append_png_data, flush_png);
  png_set_IHDR(png, info, cover_width, cover_height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < cover_height; ++y)
    png_write_row(png, &rgb[static_cast<size_t>(y * cover_width * 3)]);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

std::string broken_cover() { return "this is not an image, only some text that claims to be one\n"; }

}  // namespace demo
