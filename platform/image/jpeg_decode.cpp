// JPEG through libjpeg's decompress interface, a scanline at a time. libjpeg reports fatal
// errors through error_exit, which must not return: it longjmps back here (so does the progress
// monitor that ends a decode). Nothing with a destructor lives in the frame between the setjmp
// and the longjmp (the row buffer is owned outside it).
// jpeglib.h needs size_t and FILE declared before it.
// clang-format off
#include <csetjmp>
#include <cstdio>
#include <jpeglib.h>
// clang-format on

#include "platform/image/row_sink.h"
#include "platform/threads/workers.h"

namespace platform::image {
namespace {

struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

void on_error(j_common_ptr info) {
    auto* manager = reinterpret_cast<ErrorManager*>(info->err);
    std::longjmp(manager->jump, 1);
}

void on_message(j_common_ptr, int) {}  // warnings (e.g. a truncated body) stay silent

// libjpeg calls this before each row of coefficients it reads (every scan of a multi-scan JPEG
// is read in jpeg_start_decompress) and before each output row: the place to refuse a JPEG past
// its scan bound, and to end the decode of a worker asked to stop, by the error path.
void on_progress(j_common_ptr info) {
    const auto* decompress = reinterpret_cast<j_decompress_ptr>(info);
    if (decompress->input_scan_number > max_jpeg_scans || platform::threads::stop_requested()) {
        on_error(info);
    }
}

void cmyk_to_rgb(const JSAMPLE* cmyk, std::uint8_t* rgb, JDIMENSION width, bool inverted) {
    for (JDIMENSION x = 0; x < width; ++x, cmyk += 4, rgb += 3) {
        // Adobe writes CMYK inverted; k scales each channel.
        const int c = inverted ? cmyk[0] : 255 - cmyk[0];
        const int m = inverted ? cmyk[1] : 255 - cmyk[1];
        const int y = inverted ? cmyk[2] : 255 - cmyk[2];
        const int k = inverted ? cmyk[3] : 255 - cmyk[3];
        rgb[0] = static_cast<std::uint8_t>(c * k / 255);
        rgb[1] = static_cast<std::uint8_t>(m * k / 255);
        rgb[2] = static_cast<std::uint8_t>(y * k / 255);
    }
}

// libjpeg shrinks while it decodes (the IDCT itself scales): by 1/8, 1/4 or 1/2, the most that
// still leaves twice the size the sink wants, so that the area average after it mixes at least
// two decoded pixels per side. (The smallest size at least the wanted one, or the other n/8
// factors, put colour edges up to half their contrast off.) Called after the header.
void choose_scale(jpeg_decompress_struct& info, Size least) {
    for (unsigned denominator : {8u, 4u, 2u, 1u}) {
        info.scale_num = 1;
        info.scale_denom = denominator;
        jpeg_calc_output_dimensions(&info);
        if (static_cast<long long>(info.output_width) >= 2LL * least.width &&
            static_cast<long long>(info.output_height) >= 2LL * least.height) {
            return;
        }
    }
}

// Feeds the sink; false on any libjpeg error. Kept free of objects with destructors.
bool run_decompress(const unsigned char* data, unsigned long size, RowSink& sink,
                    std::vector<JSAMPLE>& samples, std::vector<std::uint8_t>& rgb) {
    jpeg_decompress_struct info{};
    ErrorManager errors{};
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = on_error;
    errors.base.emit_message = on_message;
    jpeg_progress_mgr progress{};
    progress.progress_monitor = on_progress;
    if (setjmp(errors.jump) != 0) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    info.progress = &progress;
    jpeg_mem_src(&info, data, size);
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    info.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
    const long long pixels =
        static_cast<long long>(info.image_width) * static_cast<long long>(info.image_height);
    // A progressive (or otherwise multi-scan) JPEG keeps the coefficients of its whole picture,
    // 2 bytes a sample whatever the output scale, so it is held to the whole-decode bound.
    const long long most = jpeg_has_multiple_scans(&info) ? max_whole_decode_pixels : max_pixels;
    if (pixels <= 0 || pixels > most) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    choose_scale(info, sink.least_size({static_cast<int>(info.image_width),
                                        static_cast<int>(info.image_height)}));
    jpeg_start_decompress(&info);
    const bool inverted = cmyk && info.saw_Adobe_marker;
    const auto width = info.output_width;
    if (!sink.begin({static_cast<int>(width), static_cast<int>(info.output_height)},
                    PixelFormat::rgb24)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    samples.resize(static_cast<std::size_t>(width) *
                   static_cast<std::size_t>(info.output_components));
    if (cmyk) rgb.resize(static_cast<std::size_t>(width) * 3);
    while (info.output_scanline < info.output_height) {
        const auto y = static_cast<int>(info.output_scanline);
        JSAMPROW rows[1] = {samples.data()};
        if (jpeg_read_scanlines(&info, rows, 1) != 1) break;
        if (cmyk) cmyk_to_rgb(samples.data(), rgb.data(), width, inverted);
        sink.row(y, 0, 1, cmyk ? rgb.data() : samples.data(), static_cast<int>(width));
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

}  // namespace

bool read_jpeg(std::string_view bytes, RowSink& sink) {
    if (bytes.size() < 4) return false;
    std::vector<JSAMPLE> samples;
    std::vector<std::uint8_t> rgb;
    return run_decompress(reinterpret_cast<const unsigned char*>(bytes.data()),
                          static_cast<unsigned long>(bytes.size()), sink, samples, rgb);
}

}  // namespace platform::image
