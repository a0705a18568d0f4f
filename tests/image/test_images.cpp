/*
 * Builds the image bytes that the decoder tests feed in: JPEGs through libjpeg's compressor, PNGs
 * through libpng's writer, and PNGs assembled chunk by chunk whose declared lengths and compressed
 * contents are set directly. Patterned images share pattern_byte, so each pixel and channel gets a
 * value that changes smoothly. jpeg_of_scans finds the scans of a progressive JPEG with
 * scan_layout and repeats its last one. png_start, put_chunk and deflated compose the hand-made
 * PNGs. The libpng writers return an empty string when libpng jumps back with an error.
 */
#include "test_images.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

// jpeglib.h needs size_t and FILE declared before it.
// clang-format off
#include <cstdio>
#include <jpeglib.h>
// clang-format on

namespace test_images {

namespace {

// Baseline keeps libjpeg's defaults. The progressive modes set full-resolution chroma and a
// progressive scan script, and the arithmetic mode also switches to arithmetic coding.
enum class JpegMode { baseline, progressive_444, progressive_444_arithmetic };

// An RGB JPEG whose row y the callback fills (width * 3 bytes).
template <typename FillRow>
std::string encode_jpeg(int width, int height, int quality, FillRow fill_row,
                        JpegMode mode = JpegMode::baseline) {
    // With libjpeg's standard error manager, an encoding failure ends the process instead of
    // returning here.
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // libjpeg allocates and grows `buffer` itself and sets `size` when compression finishes. It is
    // copied into the string and then released with std::free.
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // jpeg_set_defaults depends on in_color_space, so that must be set first.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    if (mode != JpegMode::baseline) {
        // The defaults give the first component 2 x 2 sampling against 1 x 1 for the others.
        // Setting it to 1 x 1 removes chroma subsampling, which gives 4:4:4.
        info.comp_info[0].h_samp_factor = 1;
        info.comp_info[0].v_samp_factor = 1;
        jpeg_simple_progression(&info);
    }
    if (mode == JpegMode::progressive_444_arithmetic) info.arith_code = TRUE;
    jpeg_start_compress(&info, TRUE);
    std::vector<unsigned char> row(static_cast<std::size_t>(width) * 3);
    // next_scanline moves on by one with each write, and the one row buffer is refilled for every
    // row.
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
    // RGBA with straight alpha: columns left of width / 2 are opaque and the rest have alpha 0.
    // For width 5, columns 0 and 1 are opaque.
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
    // The first call, with no buffer, only reports the size needed. The second call writes, and
    // leaves `size` at the bytes written, which the resize keeps.
    png_image_write_to_memory(&png, nullptr, &size, 0, pixels.data(), 0, nullptr);
    std::string bytes(size, '\0');
    png_image_write_to_memory(&png, bytes.data(), &size, 0, pixels.data(), 0, nullptr);
    bytes.resize(size);
    return bytes;
}

namespace {

// libpng's write callback: each block is appended to the string registered as the io pointer.
void append_png_data(png_structp png, png_bytep data, png_size_t length) {
    static_cast<std::string*>(png_get_io_ptr(png))
        ->append(reinterpret_cast<const char*>(data), length);
}

// Nothing to flush, since the output is a string in memory.
void flush_png(png_structp) {}

// A byte of the pattern: smooth in x and y, different per channel, with stripes of alpha.
unsigned char pattern_byte(int x, int y, int channel) {
    // For x 10, y 2: channel 0 gives (30 + 14) / 5 = 8 and channel 1 gives (40 + 12 + 61) / 5 =
    // 22. The cast keeps the low eight bits, so on large images the gradient wraps into stripes.
    return static_cast<unsigned char>((x * (channel + 3) + y * (7 - channel) + channel * 61) / 5);
}

}  // namespace

std::string patterned_png(const PngLayout& layout) {
    // One palette entry for each index value: 256 at 8 bits or more, and 1 << depth below that, so
    // 16 at depth 4.
    const int entries = layout.bit_depth >= 8 ? 256 : 1 << layout.bit_depth;
    std::vector<png_color> palette(static_cast<std::size_t>(entries));
    std::vector<png_byte> palette_alpha(static_cast<std::size_t>(entries));
    for (int i = 0; i < entries; ++i) {
        palette[static_cast<std::size_t>(i)] = {pattern_byte(i, 0, 0), pattern_byte(i, 1, 1),
                                                pattern_byte(i, 2, 2)};
        // Palette alphas step by 37 and wrap in the byte: entry 7 gets 259, stored as 3.
        palette_alpha[static_cast<std::size_t>(i)] = static_cast<png_byte>(i * 37);
    }
    std::vector<unsigned char> row;
    std::string out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng jumps back here on a write error. The structs are freed and an empty string stands
    // for failure.
    if (setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, append_png_data, flush_png);
    // Level 1 trades file size for encoding speed on the large patterned images.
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
        // Palette images get one alpha per entry. For other types the count is 0 and only the
        // colour is used, as the one transparent value.
        png_set_tRNS(png, info, palette_alpha.data(),
                     layout.colour_type == PNG_COLOR_TYPE_PALETTE ? entries : 0, &colour);
    }
    png_text texts[3] = {};
    char key[] = "Comment", tagged[] = "made by the decoder tests";
    const int kinds[3] = {PNG_TEXT_COMPRESSION_NONE, PNG_TEXT_COMPRESSION_zTXt,
                          PNG_ITXT_COMPRESSION_zTXt};
    // Adds gAMA, a text chunk of each of the three kinds, pHYs and tIME, so decoders meet chunks
    // besides the pixels.
    if (layout.metadata) {
        png_set_gAMA(png, info, 1.0);
        for (int i = 0; i < 3; ++i) {
            texts[i].compression = kinds[i];
            texts[i].key = key;
            texts[i].text = tagged;
        }
        png_set_text(png, info, texts, 3);
        png_set_pHYs(png, info, 2835, 2835, PNG_RESOLUTION_METER);
        png_time time{2024, 5, 6, 7, 8, 9};
        png_set_tIME(png, info, &time);
    }
    png_write_info(png, info);
    // Returns 7 for Adam7 and 1 otherwise. Each pass is given every full row and libpng takes that
    // pass's pixels from it, so the same loop serves both layouts.
    const int passes = png_set_interlace_handling(png);
    row.resize(png_get_rowbytes(png, info));
    const int channels = png_get_channels(png, info);
    const int sample_bytes = layout.bit_depth == 16 ? 2 : 1;
    for (int pass = 0; pass < passes; ++pass) {
        for (int y = 0; y < layout.height; ++y) {
            for (std::size_t i = 0; i < row.size(); ++i) {
                // At 16 bits, both bytes of a sample get the same value. Below 8 bits, a byte
                // packs several samples, so each byte is filled whole from the pattern and no
                // pixel is forced black.
                const int sample = static_cast<int>(i) / sample_bytes;
                const int x = sample / channels;
                // Every fifth pixel black: the transparent colour where there is one.
                const bool black = (x + y) % 5 == 0 && layout.bit_depth >= 8;
                // For palette images, this byte is an index into the palette built above.
                row[i] = black ? 0 : pattern_byte(x, y, sample % channels);
            }
            png_write_row(png, row.data());
        }
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

namespace {

// Pixel x and row y are divided by 8, so each 8 x 8 block gets one flat colour and the edges fall
// on block bounds. Byte 30 is pixel 10, which lies in block 1.
void fill_jpeg_pattern(int y, std::vector<unsigned char>& row) {
    for (std::size_t i = 0; i < row.size(); ++i) {
        row[i] = pattern_byte(static_cast<int>(i / 3) / 8, y / 8, static_cast<int>(i % 3));
    }
}

}  // namespace

std::string patterned_jpeg(int width, int height) {
    return encode_jpeg(width, height, 90, fill_jpeg_pattern);
}

std::string progressive_jpeg(int width, int height) {
    return encode_jpeg(width, height, 90, fill_jpeg_pattern, JpegMode::progressive_444);
}

namespace {

// The byte goes through unsigned char, so 0xFF compares as 255 and not as a negative char.
unsigned byte_at(const std::string& bytes, std::size_t at) {
    return static_cast<unsigned char>(bytes[at]);
}

// Where each scan of a JPEG starts (its SOS marker), and where the EOI that ends the last one
// is (the size when there is none).
struct ScanLayout {
    std::vector<std::size_t> starts;
    std::size_t end = 0;
};

// Walks the marker segments. Each is FF, a code, and a big-endian length that counts its own two
// bytes, so a segment at 100 with length 12 is followed by one at 114. The walk stops at EOI, at a
// byte that is not FF, or when fewer than 4 bytes are left. After an SOS header it skips ahead
// through the entropy-coded data.
ScanLayout scan_layout(const std::string& jpeg) {
    ScanLayout layout;
    std::size_t at = 2;  // past SOI
    while (at + 4 <= jpeg.size() && byte_at(jpeg, at) == 0xFF && byte_at(jpeg, at + 1) != 0xD9) {
        const unsigned marker = byte_at(jpeg, at + 1);
        std::size_t next = at + 2 + (byte_at(jpeg, at + 2) << 8 | byte_at(jpeg, at + 3));
        if (marker == 0xDA) {
            layout.starts.push_back(at);
            // The entropy-coded data runs to the next marker that is neither a stuffed 0xFF
            // (FF 00) nor a restart marker (FF D0 to FF D7).
            while (next + 1 < jpeg.size() &&
                   !(byte_at(jpeg, next) == 0xFF && byte_at(jpeg, next + 1) != 0 &&
                     (byte_at(jpeg, next + 1) & 0xF8) != 0xD0)) {
                ++next;
            }
        }
        at = next;
    }
    // A length that runs past the end leaves `at` beyond the bytes, so it is clamped to the size.
    layout.end = std::min(at, jpeg.size());
    return layout;
}

}  // namespace

// Encodes flat grey 128 progressively and keeps everything up to the EOI. It then appends copies
// of the last scan, header and data, until there are `scans` in all, and closes with EOI. When
// `scans` is no more than the encoded count, the JPEG keeps its own scans.
std::string jpeg_of_scans(int width, int height, int scans, JpegCoding coding) {
    const std::string plain = encode_jpeg(
        width, height, 90,
        [](int, std::vector<unsigned char>& row) { std::fill(row.begin(), row.end(), 128); },
        coding == JpegCoding::huffman ? JpegMode::progressive_444
                                      : JpegMode::progressive_444_arithmetic);
    const ScanLayout layout = scan_layout(plain);
    const std::size_t last = layout.starts.back();
    const std::string last_scan = plain.substr(last, layout.end - last);
    std::string out = plain.substr(0, layout.end);
    const int repeats = scans - static_cast<int>(layout.starts.size());
    // The extra 2 bytes make room for the closing EOI.
    out.reserve(out.size() + static_cast<std::size_t>(std::max(repeats, 0)) * last_scan.size() + 2);
    for (int i = 0; i < repeats; ++i) out += last_scan;
    out += "\xFF\xD9";
    return out;
}

// Counts the SOS markers that scan_layout finds.
int count_jpeg_scans(const std::string& jpeg) {
    return static_cast<int>(scan_layout(jpeg).starts.size());
}

std::string grey_png(int bit_depth, std::uint16_t grey, std::optional<std::uint16_t> alpha,
                     ColourChunk chunk) {
    // A 4 x 4 grey image, with alpha when one is given, and at most one colour chunk chosen by
    // `chunk`.
    constexpr int side = 4;
    std::string out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, append_png_data, flush_png);
    png_set_IHDR(png, info, side, side, bit_depth,
                 alpha ? PNG_COLOR_TYPE_GRAY_ALPHA : PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (chunk == ColourChunk::srgb) png_set_sRGB(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
    if (chunk == ColourChunk::gamma_linear) png_set_gAMA(png, info, 1.0);
    if (chunk == ColourChunk::gamma_of_srgb) png_set_gAMA(png, info, 1 / 2.2);
    png_write_info(png, info);
    std::vector<std::uint16_t> samples;
    for (int x = 0; x < side; ++x) {
        samples.push_back(grey);
        if (alpha) samples.push_back(*alpha);
    }
    std::vector<unsigned char> row;
    // 16-bit samples are written high byte first, so 0x1234 becomes 0x12, 0x34. Other depths write
    // only the low byte.
    for (const std::uint16_t sample : samples) {
        if (bit_depth == 16) row.push_back(static_cast<unsigned char>(sample >> 8));
        row.push_back(static_cast<unsigned char>(sample));
    }
    for (int y = 0; y < side; ++y) png_write_row(png, row.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

namespace {

// Writes the value big-endian, most significant byte first, as PNG lengths and CRCs are stored.
void put_be32(std::string& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>(value >> shift));
}

// A chunk with its length, type and CRC.
void put_chunk(std::string& out, const char* type, const std::string& data) {
    // The length counts only the data. The CRC, zlib's CRC-32 as PNG uses, covers the type and the
    // data but not the length.
    put_be32(out, static_cast<std::uint32_t>(data.size()));
    const std::string typed = type + data;
    out += typed;
    put_be32(out, static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(typed.data()),
                                                   static_cast<uInt>(typed.size()))));
}

// The signature and the IHDR of an 8-bit grey image.
std::string png_start(std::uint32_t width, std::uint32_t height) {
    // The PNG signature, followed by a 13-byte IHDR.
    std::string out = "\x89PNG\r\n\x1A\n";
    std::string header;
    put_be32(header, width);
    put_be32(header, height);
    header += std::string("\x08\x00\x00\x00\x00", 5);  // depth 8, grey, no interlace
    put_chunk(out, "IHDR", header);
    return out;
}

// A zlib stream of `count` copies of `byte` after `prefix`, made a block at a time; unfinished
// (no stream end, no checksum) when `finish` is false.
std::string deflated(const std::string& prefix, unsigned char byte, std::uint64_t count,
                     bool finish = true) {
    // The highest compression level makes long runs of one byte very small, which lets a small
    // file inflate to megabytes. Input goes in from a reused 1 MiB block, and output is drained
    // through a 64 KiB buffer.
    z_stream stream{};
    deflateInit(&stream, Z_BEST_COMPRESSION);
    std::string out;
    std::vector<unsigned char> block(1 << 20, byte);
    std::vector<unsigned char> buffer(1 << 16);
    auto run = [&](const unsigned char* data, std::size_t size, int flush) {
        stream.next_in = const_cast<unsigned char*>(data);
        stream.avail_in = static_cast<uInt>(size);
        // deflate is called again while it fills the whole output buffer, since more output may be
        // pending.
        do {
            stream.next_out = buffer.data();
            stream.avail_out = static_cast<uInt>(buffer.size());
            deflate(&stream, flush);
            out.append(reinterpret_cast<const char*>(buffer.data()),
                       buffer.size() - stream.avail_out);
        } while (stream.avail_out == 0);
    };
    run(reinterpret_cast<const unsigned char*>(prefix.data()), prefix.size(), Z_NO_FLUSH);
    // The count is fed in pieces of at most 1 MiB. 7,900,000 bytes takes seven full blocks and a
    // last one of 559,968.
    for (std::uint64_t left = count; left > 0;) {
        const auto size = static_cast<std::size_t>(std::min<std::uint64_t>(left, block.size()));
        run(block.data(), size, Z_NO_FLUSH);
        left -= size;
    }
    // Z_FINISH writes the final block and the checksum. Z_SYNC_FLUSH only aligns the output to a
    // byte, so an inflater sees a stream that never ends.
    run(nullptr, 0, finish ? Z_FINISH : Z_SYNC_FLUSH);
    deflateEnd(&stream);
    return out;
}

// 8 x 8 grey pixels: each row a filter byte (none) and eight samples.
std::string small_image_data() {
    std::string rows;
    for (int y = 0; y < 8; ++y) {
        rows.push_back('\0');
        for (int x = 0; x < 8; ++x) rows.push_back(static_cast<char>(x * 30 + y));
    }
    return deflated(rows, 0, 0);
}

}  // namespace

std::string png_with_text_chunks(int count, TextChunk kind, std::size_t text_bytes) {
    // The keyword, then for iTXt: compressed, method 0, no language, no translated keyword; for
    // zTXt: method 0.
    std::string chunk;
    const char* type = "tEXt";
    if (kind == TextChunk::tEXt) {
        // The length is given so that the null after the keyword is kept. The char pointer alone
        // would stop at it.
        chunk = std::string("Comment\0", 8) + std::string(text_bytes, 'a');
    } else if (kind == TextChunk::zTXt) {
        type = "zTXt";
        chunk = std::string("Comment\0\x00", 9) + deflated({}, 'a', text_bytes);
    } else {
        type = "iTXt";
        chunk = std::string("Comment\0\x01\x00\0\0", 12) + deflated({}, 'a', text_bytes);
    }
    // Every text chunk comes before the IDAT, so a reader meets all of them before any pixels.
    std::string out = png_start(8, 8);
    for (int i = 0; i < count; ++i) put_chunk(out, type, chunk);
    put_chunk(out, "IDAT", small_image_data());
    put_chunk(out, "IEND", {});
    return out;
}

// The length field claims `declared_length`, but only the type, the keyword, its null and 128
// bytes follow, with no CRC, IDAT or IEND. The file is 8 + 25 + 144 = 177 bytes.
std::string png_declaring_text_of(std::uint32_t declared_length) {
    std::string out = png_start(8, 8);
    put_be32(out, declared_length);
    out += "tEXtComment";
    out += '\0';
    out += std::string(128, 'x');
    return out;
}

std::string png_with_trailing_data(std::uint64_t trailing_zeros, bool ended) {
    // The one row: filter byte and one sample, both zero, then the trailing zeros.
    const std::string data = deflated({}, 0, 2 + trailing_zeros, ended);
    std::string out = png_start(1, 1);
    constexpr std::size_t chunk_size = 1 << 16;
    std::size_t last_chunk = 0;
    // The stream is split into IDAT chunks of 64 KiB, and `last_chunk` keeps the data length of
    // the final one.
    for (std::size_t at = 0; at < data.size(); at += chunk_size) {
        last_chunk = std::min(chunk_size, data.size() - at);
        put_chunk(out, "IDAT", data.substr(at, chunk_size));
    }
    if (ended) {
        put_chunk(out, "IEND", {});
    } else {
        // Cutting the CRC and half the data leaves a last chunk shorter than it declares. With
        // 1,000 bytes of data, 504 bytes are cut.
        out.resize(out.size() - 4 - last_chunk / 2);  // half the last chunk's data and its CRC
    }
    return out;
}

}  // namespace test_images
