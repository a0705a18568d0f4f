#pragma once
// GBK byte literals the text tests share. The two-byte characters below were picked for their
// trail bytes, which are ASCII punctuation or letters.
namespace gbk {

inline constexpr char kZhong[] = "\xD6\xD0";        // 中
inline constexpr char kWen[] = "\xCE\xC4";          // 文
inline constexpr char kQuoteMarker[] = "#\xD2\xFD\xBA\xC5";  // #引号
inline constexpr char kFullSpace[] = "\xA1\xA1";    // full-width space
inline constexpr char kTrailOpenBracket[] = "\x81\x5B";   // 乕: trail "["
inline constexpr char kTrailBackslash[] = "\x81\x5C";     // 乗: trail "\"
inline constexpr char kTrailCloseBracket[] = "\x81\x5D";  // 乚: trail "]"
inline constexpr char kTrailOpenBrace[] = "\x81\x7B";     // 亄: trail "{"
inline constexpr char kTrailBar[] = "\x81\x7C";           // 亅: trail "|"
inline constexpr char kTrailUpperA[] = "\x81\x41";        // 丄: trail "A"
inline constexpr char kTrailLowerA[] = "\x81\x61";        // 乤: trail "a"
inline constexpr char kEmoji[] = "\x94\x39\xFC\x36";      // U+1F600 as GB18030

}  // namespace gbk
