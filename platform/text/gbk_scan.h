#pragma once
// Linear-time building blocks for character-boundary-aware scans of GBK text.
#include <cstddef>
#include <string_view>

namespace platform::text {

// Byte length of the character that starts at `index`: 2 for a byte of 0x80 or above (1 when
// it is the last byte), else 1.
inline std::size_t char_length_at(std::string_view text, std::size_t index) {
    return static_cast<unsigned char>(text[index]) >= 0x80 && index + 1 < text.size() ? 2 : 1;
}

// Walks character starts from the beginning of a text, only forwards, so that a sequence of
// look-ups with growing indices costs one pass over the text in all.
class BoundaryWalker {
public:
    explicit BoundaryWalker(std::string_view text) : text_(text) {}

    // The first character start at or after `index` (text size when there is none).
    std::size_t advance_to(std::size_t index) {
        while (boundary_ < index && boundary_ < text_.size()) {
            boundary_ += char_length_at(text_, boundary_);
        }
        return boundary_;
    }

private:
    std::string_view text_;
    std::size_t boundary_ = 0;
};

// Finds `sought` in `text` at character starts only; successive calls must not go backwards.
class Searcher {
public:
    Searcher(std::string_view text, std::string_view sought, bool ignore_case);

    // 0-based index of the first occurrence starting at a character start at or after `from`,
    // or npos. An empty `sought` is never found.
    std::size_t next(std::size_t from);

private:
    std::size_t candidate(std::size_t from) const;

    std::string_view text_;
    std::string_view sought_;
    bool fold_;
    BoundaryWalker walker_;
};

}  // namespace platform::text
