#include "platform/text/codepage.h"

#include <iconv.h>

#include <bit>
#include <cerrno>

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
    std::string_view in(reinterpret_cast<const char*>(chars.data()), chars.size() * sizeof(char32_t));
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
            chars += static_cast<char32_t>(0x10000 + ((unit - 0xD800) << 10) + (utf16[i + 1] - 0xDC00));
            ++i;
        } else if (unit < 0xD800 || unit > 0xDFFF) {
            chars += static_cast<char32_t>(unit);
        }  // a lone surrogate is invalid input: dropped
    }
    return encode_lossy(chars, kLocalCodePage);
}

const char* local_code_page() { return kLocalCodePage; }

}  // namespace platform::text
