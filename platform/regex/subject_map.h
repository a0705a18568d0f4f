#pragma once
// GBK text as UTF-8 for the engine, and the way back for offsets.
//
// Each character of the text model becomes one code point. Bytes that are no GBK character
// become private-use code points (a lead byte with its trail byte: U+108000 to U+10FFFF; a lone
// lead byte at the end: U+F0080 to U+F00FF), so nothing is lost; texts are then cut from the
// original bytes by mapped offsets.
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace platform::regex {

struct Utf8Text {
    std::unique_ptr<char[]> bytes;
    std::size_t size = 0;
};

// Fails (returns false) for texts of 2 GiB or more, whose offsets would not fit.
bool gbk_to_engine_utf8(std::string_view gbk, Utf8Text& out);

// Replaces UTF-8 offsets into the converted form of `gbk` (character starts, or its end) by the
// GBK offsets they stand for, in one pass over the text whatever their order. Entries equal to
// `unset` are left alone.
void engine_to_gbk_offsets(std::string_view gbk, std::vector<std::uint32_t>& offsets,
                           std::uint32_t unset);

}  // namespace platform::regex
