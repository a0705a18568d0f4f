/*
 * Converts text between UTF-8 and GBK with iconv, and percent-encodes and decodes byte strings.
 * Each direction keeps one thread_local Converter that owns an iconv descriptor. convert resets
 * that descriptor before each use and grows its output buffer until all input is consumed; any
 * other failure gives the empty string.
 */
#include "demo/gbk.h"

#include <iconv.h>

#include <cerrno>

namespace demo {
namespace {

// One descriptor per direction and thread: opening one costs far more than a short conversion.
class Converter {
 public:
  Converter(const char* from, const char* to) : cd_(iconv_open(to, from)) {}
  ~Converter() {
    if (ok()) iconv_close(cd_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  // iconv_open signals failure with (iconv_t)-1, and a Converter in that state makes every convert
  // call return the empty string.
  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
  iconv_t get() {
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);  // back to the initial state
    return cd_;
  }

 private:
  iconv_t cd_;
};

std::string convert(std::string_view in, Converter& converter) {
  if (!converter.ok()) return {};
  iconv_t cd = converter.get();
  // The first guess is two output bytes per input byte plus 16; on E2BIG the buffer doubles and
  // the loop resumes.
  std::string out(in.size() * 2 + 16, '\0');
  char* src = const_cast<char*>(in.data());
  size_t src_left = in.size();
  size_t done = 0;
  bool ok = true;
  while (src_left > 0) {
    char* dst = out.data() + done;
    size_t dst_left = out.size() - done;
    size_t r = iconv(cd, &src, &src_left, &dst, &dst_left);
    // Recomputed from dst_left after every call, so a resize keeps the converted prefix and the
    // next pass writes after it.
    done = out.size() - dst_left;
    if (r == static_cast<size_t>(-1)) {
      if (errno == E2BIG) {
        out.resize(out.size() * 2);
        continue;
      }
      // Any error other than E2BIG, such as an invalid or truncated input sequence, discards the
      // partial output.
      ok = false;
      break;
    }
  }
  if (!ok) return {};
  out.resize(done);
  return out;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string utf8_to_gbk(std::string_view utf8) {
  thread_local Converter converter("UTF-8", "GBK");
  return convert(utf8, converter);
}

std::string gbk_to_utf8(std::string_view gbk) {
  thread_local Converter converter("GBK", "UTF-8");
  return convert(gbk, converter);
}

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // A '%' counts only when two hex digits follow it, so "%4" at the end or "%zz" is copied
    // unchanged.
    if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 &&
        hex_value(text[i + 2]) >= 0) {
      out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string percent_encode_all(std::string_view bytes) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size() * 3);
  for (unsigned char c : bytes) {
    out += '%';
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

}  // namespace demo
