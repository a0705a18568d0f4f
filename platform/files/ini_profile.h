#pragma once
// Ini profiles ("[section]" lines and "key=value" lines) in GBK, as Windows private profiles
// behave: section and key names compare without regard to ASCII case, spaces around names and
// values are ignored.
#include <string>
#include <string_view>

namespace platform::files {

inline constexpr std::size_t ini_value_limit = 10239;  // bytes

// The value, at most ini_value_limit bytes (cut on a character boundary); the empty text when
// the file, the section or the key is missing.
std::string read_ini(std::string_view gbk_file, std::string_view section, std::string_view key);
// Writes or replaces the key, creating the file and the section when missing. The file is
// replaced atomically (temporary file, then rename), so a reader sees the old or the new file.
// False when the file cannot be written, or a name or the value holds a line break (or the key
// an "=", the section a "]").
bool write_ini(std::string_view gbk_file, std::string_view section, std::string_view key,
               std::string_view value);

}  // namespace platform::files
