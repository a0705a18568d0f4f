#pragma once
// Ini profiles ("[section]" lines and "key=value" lines) in GBK, as Windows private profiles
// behave: section and key names compare without regard to ASCII case, spaces around names and
// values are ignored.
#include <string>
#include <string_view>

namespace platform::files {

inline constexpr std::size_t ini_value_limit = 10239;  // bytes

// The largest profile read: settings files hold a few lines. A path that is not a regular file
// (directly or through a symbolic link), or one larger than this, is unreadable: it reads as a
// missing file and is never written.
inline constexpr std::size_t ini_file_limit = 64 * 1024;  // bytes

// The value, at most ini_value_limit bytes (cut on a character boundary); the empty text when
// the file, the section or the key is missing, or the file is unreadable. Never blocks: a FIFO
// or a device is not opened.
std::string read_ini(std::string_view gbk_file, std::string_view section, std::string_view key);

// Why a write did not happen.
enum class IniWriteFailure {
    none,
    refused_entry,       // a name or the value that a line cannot hold
    not_a_regular_file,  // a folder, a FIFO or a device (directly or through a link)
    too_large,           // past ini_file_limit, as it is or once changed
    system_error,        // the system refused: error_number says why (no rights, disk full, ...)
};

struct IniWriteResult {
    IniWriteFailure failure = IniWriteFailure::none;
    int error_number = 0;  // the errno of a system_error
    explicit operator bool() const { return failure == IniWriteFailure::none; }
};

// Writes or replaces the key, creating the file and the section when missing. The file is
// replaced atomically (temporary file in its folder, then rename), so a reader sees the old or
// the new file. A symbolic link is written through, as it is read: its final target is replaced
// (and created when the link dangles), the link stays. Temporaries that a crashed writer left
// are removed; one that a running writer holds is not.
// Fails when the file cannot be written, is unreadable (it is then left as it is) or would grow
// past ini_file_limit, or a name or the value holds a line break (or the key an "=", the
// section a "]").
IniWriteResult write_ini(std::string_view gbk_file, std::string_view section, std::string_view key,
                         std::string_view value);

}  // namespace platform::files
