// PNG through libpng's progressive reader, given the whole file at once: it hands over a row (or,
// for an interlaced image, a pass's row) at a time, and allocates no chunk before the chunk's
// bytes are there, so a length that the file does not hold costs nothing. Reading ends at the
// last row: image data after it is never inflated. libpng reports fatal errors by longjmp to the
// setjmp below; nothing with a destructor lives in that frame.
#include <png.h>

#include <csetjmp>

#include "platform/image/row_sink.h"
#include "platform/threads/workers.h"

namespace platform::image {
namespace {

// What one kept ancillary chunk (an ICC profile) may inflate to. Text, Exif and the other chunks
// that do not change the pixels are skipped unread (their CRC checked), whatever their number.
constexpr png_alloc_size_t max_kept_chunk_bytes = 1 << 20;

// The chunks that change how the pixels come out; besides the critical ones, only these are read.
constexpr png_byte pixel_chunks[] = {'g', 'A', 'M', 'A', '\0', 'c', 'H', 'R', 'M', '\0',
                                     's', 'R', 'G', 'B', '\0', 'i', 'C', 'C', 'P', '\0'};

struct Reading {
    RowSink* sink;
    png_uint_32 width;
    bool interlaced;
    png_uint_32 rows_left;  // rows of all passes still to come
    bool complete;          // every row handed over
};

[[noreturn]] void on_error(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}  // e.g. a bad ancillary chunk: stays silent

// Any PNG to 8-bit B, G, R, A (not premultiplied, sRGB). An image whose chunks say nothing of
// its gamma takes the output's, sRGB, at every depth: browsers read an untagged 16-bit PNG so,
// where libpng's simplified interface would take its samples as linear light and show them far
// too light. A gAMA (or sRGB) chunk is converted from, as browsers do.
void request_bgra(png_structp png, png_infop info) {
    const int colour = png_get_color_type(png, info);
    const int depth = png_get_bit_depth(png, info);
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

// Rows of all passes: without libpng's interlace handling each pass comes as a small image of
// its own, whose pixels the sink places; no pass needs the others kept.
png_uint_32 rows_to_come(png_uint_32 width, png_uint_32 height, bool interlaced) {
    if (!interlaced) return height;
    png_uint_32 rows = 0;
    for (int pass = 0; pass < 7; ++pass) {
        if (PNG_PASS_COLS(width, pass) != 0) rows += PNG_PASS_ROWS(height, pass);
    }
    return rows;
}

// After the header chunks: the size is checked and the sink told; an error refuses the image.
void on_info(png_structp png, png_infop info) {
    auto* reading = static_cast<Reading*>(png_get_progressive_ptr(png));
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    const long long pixels = static_cast<long long>(width) * static_cast<long long>(height);
    if (pixels <= 0 || pixels > max_pixels) png_error(png, "too large");
    request_bgra(png, info);
    if (png_get_rowbytes(png, info) != static_cast<std::size_t>(width) * 4 ||
        !reading->sink->begin({static_cast<int>(width), static_cast<int>(height)},
                              PixelFormat::bgra32)) {
        png_error(png, "refused");
    }
    reading->width = width;
    reading->interlaced = png_get_interlace_type(png, info) == PNG_INTERLACE_ADAM7;
    reading->rows_left = rows_to_come(width, height, reading->interlaced);
}

void on_row(png_structp png, png_bytep row, png_uint_32 row_number, int pass) {
    auto* reading = static_cast<Reading*>(png_get_progressive_ptr(png));
    if (platform::threads::stop_requested()) png_error(png, "stopped");
    if (row == nullptr || reading->rows_left == 0) return;
    if (reading->interlaced) {
        reading->sink->row(static_cast<int>(PNG_ROW_FROM_PASS_ROW(row_number, pass)),
                           static_cast<int>(PNG_PASS_START_COL(pass)),
                           1 << PNG_PASS_COL_SHIFT(pass), row,
                           static_cast<int>(PNG_PASS_COLS(reading->width, pass)));
    } else {
        reading->sink->row(static_cast<int>(row_number), 0, 1, row,
                           static_cast<int>(reading->width));
    }
    if (--reading->rows_left == 0) {
        // Whatever follows the last row (image data or chunks) is not read.
        reading->complete = true;
        png_error(png, "done");
    }
}

// Feeds the sink; false on any libpng error before the last row. Kept free of objects with
// destructors.
bool run_read(std::string_view bytes, Reading& reading) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, on_error, on_warning);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_read_struct(&png, &info, nullptr);
        return reading.complete;
    }
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_AS_DEFAULT, pixel_chunks,
                                sizeof pixel_chunks / 5);
    png_set_chunk_malloc_max(png, max_kept_chunk_bytes);
    png_set_progressive_read_fn(png, &reading, on_info, on_row, nullptr);
    // libpng never writes to the bytes it is given.
    png_process_data(png, info,
                     const_cast<png_bytep>(reinterpret_cast<const png_byte*>(bytes.data())),
                     bytes.size());
    png_destroy_read_struct(&png, &info, nullptr);
    return reading.complete;
}

}  // namespace

bool read_png(std::string_view bytes, RowSink& sink) {
    Reading reading{&sink, 0, false, 0, false};
    return run_read(bytes, reading);
}

}  // namespace platform::image
