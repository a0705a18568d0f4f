// JPEG through libjpeg's decompress interface. libjpeg reports fatal errors through error_exit,
// which must not return: it longjmps back here. Nothing with a destructor lives between the
// setjmp and the longjmp (the pixel buffer is owned outside that frame).
// jpeglib.h needs size_t and FILE declared before it.
// clang-format off
#include <csetjmp>
#include <cstdio>
#include <jpeglib.h>
// clang-format on

#include "platform/image/decode.h"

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

// Decodes into out; false on any libjpeg error. Kept free of objects with destructors.
bool run_decompress(const unsigned char* data, unsigned long size, DecodedImage& out,
                    std::vector<JSAMPLE>& row) {
    jpeg_decompress_struct info{};
    ErrorManager errors{};
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = on_error;
    errors.base.emit_message = on_message;
    if (setjmp(errors.jump) != 0) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, data, size);
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    info.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
    const long long pixels =
        static_cast<long long>(info.image_width) * static_cast<long long>(info.image_height);
    if (pixels <= 0 || pixels > max_pixels) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_start_decompress(&info);
    const bool inverted = cmyk && info.saw_Adobe_marker;
    const auto width = info.output_width;
    out.width = static_cast<int>(info.output_width);
    out.height = static_cast<int>(info.output_height);
    out.format = PixelFormat::rgb24;
    out.pixels.resize(static_cast<std::size_t>(width) * info.output_height * 3);
    row.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(info.output_components));
    while (info.output_scanline < info.output_height) {
        auto* target =
            out.pixels.data() + static_cast<std::size_t>(info.output_scanline) * width * 3;
        JSAMPROW rows[1] = {cmyk ? row.data() : target};
        if (jpeg_read_scanlines(&info, rows, 1) != 1) break;
        if (cmyk) cmyk_to_rgb(row.data(), target, width, inverted);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

}  // namespace

std::optional<DecodedImage> decode_jpeg(std::string_view bytes) {
    if (bytes.size() < 4) return std::nullopt;
    DecodedImage image;
    std::vector<JSAMPLE> row;
    if (!run_decompress(reinterpret_cast<const unsigned char*>(bytes.data()),
                        static_cast<unsigned long>(bytes.size()), image, row)) {
        return std::nullopt;
    }
    return image;
}

}  // namespace platform::image
