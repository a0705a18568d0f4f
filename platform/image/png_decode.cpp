// PNG through libpng's row interface, a row (or, for an interlaced image, a pass's row) at a
// time. libpng reports fatal errors by longjmp to the setjmp below; nothing with a destructor
// lives in that frame (the row buffer is owned outside it).
#include <png.h>

#include <csetjmp>
#include <cstring>

#include "platform/image/row_sink.h"

namespace platform::image {
namespace {

struct Source {
    const unsigned char* data;
    std::size_t size;
    std::size_t offset;
};

void read_source(png_structp png, png_bytep out, png_size_t length) {
    auto* source = static_cast<Source*>(png_get_io_ptr(png));
    if (length > source->size - source->offset) png_error(png, "truncated");
    std::memcpy(out, source->data + source->offset, length);
    source->offset += length;
}

[[noreturn]] void on_error(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}  // e.g. a bad ancillary chunk: stays silent

// Any PNG to 8-bit B, G, R, A (not premultiplied, sRGB), as the simplified interface gives it.
void request_bgra(png_structp png, png_infop info) {
    const int colour = png_get_color_type(png, info);
    const int depth = png_get_bit_depth(png, info);
    // A 16-bit image without gamma information is taken as linear, as the simplified
    // interface takes it (the first call only sets that default).
    if (depth == 16) png_set_alpha_mode(png, PNG_ALPHA_PNG, PNG_GAMMA_LINEAR);
    png_set_alpha_mode(png, PNG_ALPHA_PNG, PNG_DEFAULT_sRGB);
    if (colour == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (colour == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS) != 0) png_set_tRNS_to_alpha(png);
    if (depth == 16) png_set_scale_16(png);
    if (colour == PNG_COLOR_TYPE_GRAY || colour == PNG_COLOR_TYPE_GRAY_ALPHA) {
        png_set_gray_to_rgb(png);
    }
    png_set_bgr(png);
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);  // only where there is no alpha channel
    png_read_update_info(png, info);
}

// Feeds the sink; false on any libpng error. Kept free of objects with destructors.
bool run_read(Source& source, RowSink& sink, std::vector<std::uint8_t>& row) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, on_error, on_warning);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, &source, read_source);
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    const long long pixels = static_cast<long long>(width) * static_cast<long long>(height);
    if (pixels <= 0 || pixels > max_pixels) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    request_bgra(png, info);
    if (png_get_rowbytes(png, info) != static_cast<std::size_t>(width) * 4 ||
        !sink.begin({static_cast<int>(width), static_cast<int>(height)}, PixelFormat::bgra32)) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    row.resize(static_cast<std::size_t>(width) * 4);
    if (png_get_interlace_type(png, info) == PNG_INTERLACE_ADAM7) {
        // Without libpng's interlace handling each pass comes as a small image of its own,
        // whose pixels the sink places; no pass needs the others kept.
        for (int pass = 0; pass < 7; ++pass) {
            const png_uint_32 columns = PNG_PASS_COLS(width, pass);
            const png_uint_32 rows = PNG_PASS_ROWS(height, pass);
            if (columns == 0 || rows == 0) continue;
            for (png_uint_32 r = 0; r < rows; ++r) {
                png_read_row(png, row.data(), nullptr);
                sink.row(static_cast<int>(PNG_ROW_FROM_PASS_ROW(r, pass)),
                         static_cast<int>(PNG_PASS_START_COL(pass)), 1 << PNG_PASS_COL_SHIFT(pass),
                         row.data(), static_cast<int>(columns));
            }
        }
    } else {
        for (png_uint_32 y = 0; y < height; ++y) {
            png_read_row(png, row.data(), nullptr);
            sink.row(static_cast<int>(y), 0, 1, row.data(), static_cast<int>(width));
        }
    }
    // The chunks after the pixels are not read: a picture whose rows all decoded is shown.
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

}  // namespace

bool read_png(std::string_view bytes, RowSink& sink) {
    Source source{reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), 0};
    std::vector<std::uint8_t> row;
    return run_read(source, sink, row);
}

}  // namespace platform::image
