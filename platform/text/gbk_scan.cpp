#include "platform/text/gbk_scan.h"

namespace platform::text {

namespace {

unsigned char fold(unsigned char b) {
    return b >= 'A' && b <= 'Z' ? static_cast<unsigned char>(b - 'A' + 'a') : b;
}

bool has_ascii_letter(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const std::size_t length = char_length_at(s, i);
        const unsigned char b = fold(static_cast<unsigned char>(s[i]));
        if (length == 1 && b >= 'a' && b <= 'z') return true;
        i += length;
    }
    return false;
}

// Compares `text` with `sought` (same length), folding only the bytes that are characters of
// their own: the trail byte of a two-byte character compares exactly, even when it looks like a
// letter. Lead bytes compare exactly, so both sides split into characters alike.
bool equal_folded(std::string_view text, std::string_view sought) {
    std::size_t i = 0;
    while (i < sought.size()) {
        const auto s = static_cast<unsigned char>(sought[i]);
        const auto t = static_cast<unsigned char>(text[i]);
        if (s >= 0x80) {
            const std::size_t n = i + 1 < sought.size() ? 2 : 1;
            if (text.substr(i, n) != sought.substr(i, n)) return false;
            i += n;
            continue;
        }
        if (fold(s) != fold(t)) return false;
        ++i;
    }
    return true;
}

}  // namespace

Searcher::Searcher(std::string_view text, std::string_view sought, bool ignore_case)
    : text_(text), sought_(sought), fold_(ignore_case && has_ascii_letter(sought)), walker_(text) {}

std::size_t Searcher::candidate(std::size_t from) const {
    if (!fold_) return text_.find(sought_, from);
    const std::size_t last = text_.size() - sought_.size();
    const unsigned char first = fold(static_cast<unsigned char>(sought_[0]));
    for (std::size_t i = from; i <= last; ++i) {
        if (fold(static_cast<unsigned char>(text_[i])) == first &&
            equal_folded(text_.substr(i, sought_.size()), sought_)) {
            return i;
        }
    }
    return std::string_view::npos;
}

std::size_t Searcher::next(std::size_t from) {
    if (sought_.empty() || sought_.size() > text_.size()) return std::string_view::npos;
    std::size_t pos = from;
    while (pos + sought_.size() <= text_.size()) {
        const std::size_t at = candidate(pos);
        if (at == std::string_view::npos) return at;
        const std::size_t boundary = walker_.advance_to(at);
        if (boundary == at) return at;
        pos = boundary;  // `at` sits on a trail byte; the next try starts at the next character
    }
    return std::string_view::npos;
}

}  // namespace platform::text
