#include "platform/files/ini_profile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <optional>
#include <system_error>
#include <vector>

#include "platform/files/paths.h"

namespace platform::files {
namespace fs = std::filesystem;
namespace {

// Serialises read-modify-write cycles of this process, so that two writers lose no key.
std::mutex ini_write_lock;
std::atomic<unsigned> temp_counter{0};

std::string_view trim(std::string_view text) {
    // GBK trail bytes are 0x40 and above, so trimming spaces and tabs never cuts a character.
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

char fold(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Equal ignoring ASCII case; the two bytes of a double-byte character compare exactly.
bool same_name(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (static_cast<unsigned char>(a[i]) >= 0x80) {
            if (a[i] != b[i]) return false;
            if (i + 1 < a.size()) {
                ++i;
                if (a[i] != b[i]) return false;
            }
            continue;
        }
        if (fold(a[i]) != fold(b[i])) return false;
    }
    return true;
}

// Position of c at a character start (GBK-aware), npos when absent.
std::size_t find_char(std::string_view text, char c) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == c) return i;
        if (static_cast<unsigned char>(text[i]) >= 0x80) ++i;
    }
    return std::string_view::npos;
}

// The section name of a "[name]" line, nullopt for other lines.
std::optional<std::string_view> section_of(std::string_view line) {
    line = trim(line);
    if (line.empty() || line.front() != '[') return std::nullopt;
    auto inner = line.substr(1);
    const auto close = find_char(inner, ']');
    return trim(close == std::string_view::npos ? inner : inner.substr(0, close));
}

struct KeyLine {
    std::string_view key;
    std::string_view value;
};

std::optional<KeyLine> key_of(std::string_view line) {
    const auto trimmed = trim(line);
    if (trimmed.empty() || trimmed.front() == ';' || trimmed.front() == '[') return std::nullopt;
    const auto equals = find_char(trimmed, '=');
    if (equals == std::string_view::npos) return std::nullopt;
    return KeyLine{trim(trimmed.substr(0, equals)), trim(trimmed.substr(equals + 1))};
}

enum class FileState { missing, read, unreadable };

struct IniLines {
    FileState state = FileState::missing;
    std::vector<std::string> lines;
};

std::vector<std::string> split_lines(std::string_view text) {
    std::vector<std::string> lines;
    while (!text.empty()) {
        const auto end = text.find('\n');
        auto line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.emplace_back(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

// At most ini_file_limit bytes of a regular file. The path is looked at before it is opened, so
// that a FIFO or a device is never opened (opening a FIFO waits for a writer); what was opened
// (O_NONBLOCK, should the entry have changed meanwhile) decides.
IniLines read_lines(const fs::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return {errno == ENOENT ? FileState::missing : FileState::unreadable, {}};
    }
    if (!S_ISREG(info.st_mode)) return {FileState::unreadable, {}};
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return {errno == ENOENT ? FileState::missing : FileState::unreadable, {}};
    std::string content;
    bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
              info.st_size <= static_cast<off_t>(ini_file_limit);
    if (ok) {
        // One byte past the limit tells a file that grew since the fstat.
        content.resize(ini_file_limit + 1);
        std::size_t got = 0;
        while (got < content.size()) {
            const auto n = ::read(fd, content.data() + got, content.size() - got);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                ok = n == 0;
                break;
            }
            got += static_cast<std::size_t>(n);
        }
        ok = ok && got <= ini_file_limit;
        content.resize(got);
    }
    ::close(fd);
    if (!ok) return {FileState::unreadable, {}};
    return {FileState::read, split_lines(content)};
}

std::string cut_to_limit(std::string_view value) {
    if (value.size() <= ini_value_limit) return std::string(value);
    std::size_t end = 0;
    while (end < value.size()) {
        const std::size_t step = static_cast<unsigned char>(value[end]) >= 0x80 ? 2 : 1;
        if (end + step > ini_value_limit) break;
        end += step;
    }
    return std::string(value.substr(0, end));
}

bool has_line_break(std::string_view text) {
    return text.find_first_of("\r\n") != std::string_view::npos;
}

bool write_atomically(const fs::path& path, const std::string& content) {
    const auto temp =
        path.parent_path() / (path.filename().string() + ".tmp." + std::to_string(getpid()) + "." +
                              std::to_string(++temp_counter));
    // O_EXCL: whatever already has the temporary name (a FIFO would block the open) is left.
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    std::size_t written = 0;
    bool ok = true;
    while (written < content.size()) {
        const auto n = ::write(fd, content.data() + written, content.size() - written);
        if (n <= 0) {
            ok = false;
            break;
        }
        written += static_cast<std::size_t>(n);
    }
    ok = ::fsync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    std::error_code error;
    if (ok) fs::rename(temp, path, error);
    if (!ok || error) {
        fs::remove(temp, error);
        return false;
    }
    return true;
}

}  // namespace

std::string read_ini(std::string_view gbk_file, std::string_view section, std::string_view key) {
    if (gbk_file.empty()) return {};
    bool in_section = false;
    for (const auto& line : read_lines(native_path(gbk_file)).lines) {
        if (auto name = section_of(line)) {
            in_section = same_name(*name, trim(section));
            continue;
        }
        if (!in_section) continue;
        if (auto entry = key_of(line); entry && same_name(entry->key, trim(key))) {
            auto value = entry->value;
            if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
                value.back() == value.front()) {
                value = value.substr(1, value.size() - 2);
            }
            return cut_to_limit(value);
        }
    }
    return {};
}

bool write_ini(std::string_view gbk_file, std::string_view section, std::string_view key,
               std::string_view value) {
    const auto section_name = trim(section);
    const auto key_name = trim(key);
    if (gbk_file.empty() || key_name.empty() || has_line_break(section) || has_line_break(key) ||
        has_line_break(value) || find_char(key_name, '=') != std::string_view::npos ||
        find_char(section_name, ']') != std::string_view::npos) {
        return false;
    }
    const auto path = native_path(gbk_file);
    const std::string entry = std::string(key_name) + "=" + std::string(value);

    std::lock_guard lock(ini_write_lock);
    auto [state, lines] = read_lines(path);
    // Replaced only when it is a profile: the rename would not write into a device or a FIFO,
    // but it would put a file in the place of what the user put there.
    if (state == FileState::unreadable) return false;
    bool in_section = false;
    bool section_found = false;
    bool done = false;
    std::size_t insert_at = 0;  // after the section's last non-empty line
    for (std::size_t i = 0; i < lines.size() && !done; ++i) {
        if (auto name = section_of(lines[i])) {
            if (in_section) break;
            in_section = same_name(*name, section_name);
            if (in_section) {
                section_found = true;
                insert_at = i + 1;
            }
            continue;
        }
        if (!in_section) continue;
        if (!trim(lines[i]).empty()) insert_at = i + 1;
        if (auto found = key_of(lines[i]); found && same_name(found->key, key_name)) {
            lines[i] = entry;
            done = true;
        }
    }
    if (!done && section_found) {
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(insert_at), entry);
    } else if (!done) {
        if (!lines.empty() && !trim(lines.back()).empty()) lines.emplace_back();
        lines.push_back("[" + std::string(section_name) + "]");
        lines.push_back(entry);
    }
    std::string content;
    for (const auto& line : lines) content += line + "\r\n";
    if (content.size() > ini_file_limit) return false;  // it could not be read back
    return write_atomically(path, content);
}

}  // namespace platform::files
