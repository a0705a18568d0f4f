#include "test_images.h"

#include <png.h>

#include <cstdlib>
#include <vector>

// jpeglib.h needs size_t and FILE declared before it.
// clang-format off
#include <cstdio>
#include <jpeglib.h>
// clang-format on

namespace test_images {

namespace {

// A baseline RGB JPEG whose row y the callback fills (width * 3 bytes).
template <typename FillRow>
std::string encode_jpeg(int width, int height, int quality, FillRow fill_row) {
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    std::vector<unsigned char> row(static_cast<std::size_t>(width) * 3);
    while (info.next_scanline < info.image_height) {
        fill_row(static_cast<int>(info.next_scanline), row);
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::string bytes(reinterpret_cast<const char*>(buffer), size);
    std::free(buffer);
    return bytes;
}

}  // namespace

std::string solid_jpeg(int width, int height, unsigned char r, unsigned char g, unsigned char b) {
    return encode_jpeg(width, height, 95, [&](int, std::vector<unsigned char>& row) {
        for (std::size_t x = 0; x < row.size(); x += 3) {
            row[x] = r;
            row[x + 1] = g;
            row[x + 2] = b;
        }
    });
}

std::string half_transparent_png(int width, int height, unsigned char r, unsigned char g,
                                 unsigned char b) {
    std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            auto* p = &pixels[(static_cast<std::size_t>(y) * width + x) * 4];
            const bool opaque = x < width / 2;
            p[0] = r;
            p[1] = g;
            p[2] = b;
            p[3] = opaque ? 255 : 0;
        }
    }
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(width);
    png.height = static_cast<png_uint_32>(height);
    png.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    png_image_write_to_memory(&png, nullptr, &size, 0, pixels.data(), 0, nullptr);
    std::string bytes(size, '\0');
    png_image_write_to_memory(&png, bytes.data(), &size, 0, pixels.data(), 0, nullptr);
    bytes.resize(size);
    return bytes;
}

namespace {

void append_png_data(png_structp png, png_bytep data, png_size_t length) {
    static_cast<std::string*>(png_get_io_ptr(png))
        ->append(reinterpret_cast<const char*>(data), length);
}

void flush_png(png_structp) {}

// A byte of the pattern: smooth in x and y, different per channel, with stripes of alpha.
unsigned char pattern_byte(int x, int y, int channel) {
    return static_cast<unsigned char>((x * (channel + 3) + y * (7 - channel) + channel * 61) / 5);
}

}  // namespace

std::string patterned_png(const PngLayout& layout) {
    const int entries = layout.bit_depth >= 8 ? 256 : 1 << layout.bit_depth;
    std::vector<png_color> palette(static_cast<std::size_t>(entries));
    std::vector<png_byte> palette_alpha(static_cast<std::size_t>(entries));
    for (int i = 0; i < entries; ++i) {
        palette[static_cast<std::size_t>(i)] = {pattern_byte(i, 0, 0), pattern_byte(i, 1, 1),
                                                pattern_byte(i, 2, 2)};
        palette_alpha[static_cast<std::size_t>(i)] = static_cast<png_byte>(i * 37);
    }
    std::vector<unsigned char> row;
    std::string out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, append_png_data, flush_png);
    png_set_compression_level(png, 1);
    png_set_IHDR(png, info, static_cast<png_uint_32>(layout.width),
                 static_cast<png_uint_32>(layout.height), layout.bit_depth, layout.colour_type,
                 layout.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (layout.colour_type == PNG_COLOR_TYPE_PALETTE) {
        png_set_PLTE(png, info, palette.data(), entries);
    }
    if (layout.transparent_colour) {
        png_color_16 colour{};  // black (grey 0) is the transparent colour
        png_set_tRNS(png, info, palette_alpha.data(),
                     layout.colour_type == PNG_COLOR_TYPE_PALETTE ? entries : 0, &colour);
    }
    png_write_info(png, info);
    const int passes = png_set_interlace_handling(png);
    row.resize(png_get_rowbytes(png, info));
    const int channels = png_get_channels(png, info);
    const int sample_bytes = layout.bit_depth == 16 ? 2 : 1;
    for (int pass = 0; pass < passes; ++pass) {
        for (int y = 0; y < layout.height; ++y) {
            for (std::size_t i = 0; i < row.size(); ++i) {
                const int sample = static_cast<int>(i) / sample_bytes;
                const int x = sample / channels;
                // Every fifth pixel black: the transparent colour where there is one.
                const bool black = (x + y) % 5 == 0 && layout.bit_depth >= 8;
                row[i] = black ? 0 : pattern_byte(x, y, sample % channels);
            }
            png_write_row(png, row.data());
        }
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

std::string patterned_jpeg(int width, int height) {
    return encode_jpeg(width, height, 90, [&](int y, std::vector<unsigned char>& row) {
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < 3; ++c) {
                row[static_cast<std::size_t>(x) * 3 + static_cast<std::size_t>(c)] =
                    pattern_byte(x / 8, y / 8, c);
            }
        }
    });
}

}  // namespace test_images
