#include "platform/text/codepage.h"

#include <iconv.h>

#include <bit>
#include <cerrno>
#include <cstdint>
#include <utility>
#include <vector>

namespace platform::text {

namespace {

constexpr const char* kLocalCodePage = "GB18030";
constexpr const char* kUtf32 = std::endian::native == std::endian::little ? "UTF-32LE" : "UTF-32BE";

class Converter {
  public:
    Converter(const char* from, const char* to) : cd_(iconv_open(to, from)) {}
    ~Converter() {
        if (ok()) iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    enum class Stop { done, invalid, incomplete };

    // Converts as much of `in` as it can, appending to `out`; `in` is advanced past what was
    // consumed.
    Stop run(std::string_view& in, std::string& out) {
        char buffer[4096];
        while (!in.empty()) {
            char* in_ptr = const_cast<char*>(in.data());
            std::size_t in_left = in.size();
            char* out_ptr = buffer;
            std::size_t out_left = sizeof buffer;
            const std::size_t rc = iconv(cd_, &in_ptr, &in_left, &out_ptr, &out_left);
            const int error = errno;
            out.append(buffer, static_cast<std::size_t>(out_ptr - buffer));
            in.remove_prefix(in.size() - in_left);
            if (rc != static_cast<std::size_t>(-1)) continue;
            if (error == E2BIG) continue;
            return error == EINVAL ? Stop::incomplete : Stop::invalid;
        }
        return Stop::done;
    }

  private:
    iconv_t cd_;
};

// The local code page's bytes of every character of the Basic Multilingual Plane, packed into
// one number: below 0x100 one byte, below 0x10000 two, else four. Built once with one
// conversion (256 KiB); a surrogate, which is no character, holds "?".
const std::vector<std::uint32_t>& bmp_codes() {
    static const std::vector<std::uint32_t> codes = [] {
        std::u32string chars(0x10000, U'?');
        for (char32_t c = 0; c < 0x10000; ++c) {
            if (c < 0xD800 || c > 0xDFFF) chars[c] = c;
        }
        const std::string bytes = encode_lossy(chars, kLocalCodePage);
        std::vector<std::uint32_t> table(0x10000, '?');
        // Every character gives one, two or four bytes ("?" where it had none), so the
        // output splits back into characters by its lead bytes.
        std::size_t at = 0;
        for (std::size_t c = 0; c < table.size() && at < bytes.size(); ++c) {
            const auto byte = [&](std::size_t k) {
                return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + k]));
            };
            std::size_t length = 1;
            if (byte(0) >= 0x80 && at + 1 < bytes.size()) {
                length = byte(1) >= 0x30 && byte(1) <= 0x39 ? 4 : 2;
            }
            if (at + length > bytes.size()) break;
            std::uint32_t packed = 0;
            for (std::size_t k = 0; k < length; ++k) packed = packed << 8 | byte(k);
            table[c] = packed;
            at += length;
        }
        return table;
    }();
    return codes;
}

// The few characters beyond the Basic Multilingual Plane that GB18030 gives a two-byte code
// (glibc's FE51 is U+20087), as pairs of character and code; found once by decoding every
// two-byte code with one converter. Every other one has its four-byte code by arithmetic.
const std::vector<std::pair<char32_t, std::uint16_t>>& two_byte_supplementary() {
    static const std::vector<std::pair<char32_t, std::uint16_t>> found = [] {
        std::vector<std::pair<char32_t, std::uint16_t>> pairs;
        Converter converter(kLocalCodePage, kUtf32);
        if (!converter.ok()) return pairs;
        for (unsigned lead = 0x81; lead <= 0xFE; ++lead) {
            for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
                const char code[2] = {static_cast<char>(lead), static_cast<char>(trail)};
                std::string_view in(code, 2);
                std::string raw;
                if (converter.run(in, raw) != Converter::Stop::done || raw.size() != 4) continue;
                char32_t c = 0;
                raw.copy(reinterpret_cast<char*>(&c), 4);
                if (c >= 0x10000)
                    pairs.emplace_back(c, static_cast<std::uint16_t>(lead << 8 | trail));
            }
        }
        return pairs;
    }();
    return found;
}

}  // namespace

std::optional<std::string> convert(std::string_view bytes, const char* from, const char* to) {
    Converter converter(from, to);
    if (!converter.ok()) return std::nullopt;
    std::string out;
    if (converter.run(bytes, out) != Converter::Stop::done) return std::nullopt;
    return out;
}

std::u32string decode_lossy(std::string_view bytes, const char* charset) {
    Converter converter(charset, kUtf32);
    std::u32string out;
    if (!converter.ok()) return out;
    std::string raw;
    for (;;) {
        const auto stop = converter.run(bytes, raw);
        if (stop == Converter::Stop::done || stop == Converter::Stop::incomplete) break;
        bytes.remove_prefix(1);  // an invalid byte: drop it and resynchronise on the next one
    }
    out.resize(raw.size() / sizeof(char32_t));
    raw.copy(reinterpret_cast<char*>(out.data()), out.size() * sizeof(char32_t));
    return out;
}

std::string encode_lossy(std::u32string_view chars, const char* charset, bool* complete) {
    if (complete) *complete = true;
    Converter converter(kUtf32, charset);
    std::string out;
    if (!converter.ok()) {
        if (complete) *complete = false;
        return out;
    }
    std::string_view in(reinterpret_cast<const char*>(chars.data()),
                        chars.size() * sizeof(char32_t));
    for (;;) {
        const auto stop = converter.run(in, out);
        if (stop == Converter::Stop::done || in.size() < sizeof(char32_t)) break;
        // A character the charset cannot hold becomes its default character.
        out.push_back('?');
        in.remove_prefix(sizeof(char32_t));
        if (complete) *complete = false;
    }
    return out;
}

std::string gbk_to_utf8(std::string_view gbk) {
    return encode_lossy(decode_lossy(gbk, kLocalCodePage), "UTF-8");
}

std::string utf8_to_gbk(std::string_view utf8) {
    return encode_lossy(decode_lossy(utf8, "UTF-8"), kLocalCodePage);
}

std::u16string gbk_to_utf16(std::string_view gbk) {
    std::u16string out;
    for (const char32_t c : decode_lossy(gbk, kLocalCodePage)) {
        if (c >= 0x10000) {
            out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
    }
    return out;
}

std::string utf16_to_gbk(std::u16string_view utf16) {
    // Decoded here rather than by iconv, which pairs a lone high surrogate with whatever unit
    // follows it.
    std::u32string chars;
    chars.reserve(utf16.size());
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        const char16_t unit = utf16[i];
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
            utf16[i + 1] <= 0xDFFF) {
            chars +=
                static_cast<char32_t>(0x10000 + ((unit - 0xD800) << 10) + (utf16[i + 1] - 0xDC00));
            ++i;
        } else if (unit < 0xD800 || unit > 0xDFFF) {
            chars += static_cast<char32_t>(unit);
        }  // a lone surrogate is invalid input: dropped
    }
    return encode_lossy(chars, kLocalCodePage);
}

std::size_t encode_local_char(char32_t c, char (&bytes)[4]) {
    if (c < 0x80 || c >= 0x110000) {
        bytes[0] = c < 0x80 ? static_cast<char>(c) : '?';
        return 1;
    }
    if (c >= 0x10000) {
        for (const auto& [character, code] : two_byte_supplementary()) {
            if (character != c) continue;
            bytes[0] = static_cast<char>(code >> 8);
            bytes[1] = static_cast<char>(code & 0xFF);
            return 2;
        }
        // Beyond the Basic Multilingual Plane GB18030 counts four-byte codes in order from
        // 0x90308130: the bytes are the digits of the offset in the bases 10, 126, 10.
        std::uint32_t offset = c - 0x10000;
        bytes[3] = static_cast<char>(0x30 + offset % 10);
        offset /= 10;
        bytes[2] = static_cast<char>(0x81 + offset % 126);
        offset /= 126;
        bytes[1] = static_cast<char>(0x30 + offset % 10);
        bytes[0] = static_cast<char>(0x90 + offset / 10);
        return 4;
    }
    const std::uint32_t packed = bmp_codes()[c];
    const std::size_t length = packed >= 0x10000 ? 4 : packed >= 0x100 ? 2 : 1;
    for (std::size_t k = 0; k < length; ++k) {
        bytes[k] = static_cast<char>(packed >> (8 * (length - 1 - k)));
    }
    return length;
}

const char* local_code_page() {
    return kLocalCodePage;
}

}  // namespace platform::text
