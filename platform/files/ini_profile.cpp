#include "platform/files/ini_profile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <optional>
#include <random>
#include <system_error>
#include <vector>

#include "platform/files/bounded_read.h"
#include "platform/files/paths.h"

namespace platform::files {
namespace fs = std::filesystem;
namespace {

// Serialises read-modify-write cycles of this process, so that two writers lose no key.
std::mutex ini_write_lock;

// Bounds of a write: links followed to the file (as the system's own limit for a path), names
// tried for the temporary file before giving up.
constexpr int link_hops_limit = 40;
constexpr int temp_name_tries = 16;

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

IniWriteResult system_failure(int error_number) {
    return {IniWriteFailure::system_error, error_number};
}

struct IniLines {
    FileState state = FileState::missing;
    std::vector<std::string> lines;
    IniWriteResult why_unreadable;  // when unreadable
    mode_t mode = 0;                // the permission bits of a file that was read
};

IniLines unreadable(IniWriteResult why) {
    return {FileState::unreadable, {}, why, 0};
}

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
        if (errno == ENOENT) return {};
        return unreadable(system_failure(errno));
    }
    if (!S_ISREG(info.st_mode)) return unreadable({IniWriteFailure::not_a_regular_file});
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return {};
        return unreadable(system_failure(errno));
    }
    std::string content;
    IniWriteResult why;
    if (::fstat(fd, &info) != 0) {
        why = system_failure(errno);
    } else if (!S_ISREG(info.st_mode)) {
        why = {IniWriteFailure::not_a_regular_file};
    } else if (info.st_size > static_cast<off_t>(ini_file_limit)) {
        why = {IniWriteFailure::too_large};
    } else {
        // A file that grew past the limit since the fstat is too large all the same.
        if (std::optional<std::string> read = read_at_most(fd, ini_file_limit)) {
            content = std::move(*read);
        } else {
            why = errno == EFBIG ? IniWriteResult{IniWriteFailure::too_large}
                                 : system_failure(errno);
        }
    }
    ::close(fd);
    if (!why) return unreadable(why);
    return {FileState::read, split_lines(content), {}, info.st_mode & 07777};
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

// The file a write replaces: the path itself or, for a symbolic link, the end of its chain of
// links, so that the file written is the file read. A link that leads nowhere leads to the file
// it names, which the write creates.
struct WriteTarget {
    fs::path path;
    IniWriteResult why;  // when there is none
};

WriteTarget resolve_links(fs::path path) {
    for (int hop = 0; hop <= link_hops_limit; ++hop) {
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0) {
            if (errno == ENOENT) return {path, {}};
            return {{}, system_failure(errno)};
        }
        if (!S_ISLNK(info.st_mode)) return {path, {}};
        std::error_code error;
        const fs::path target = fs::read_symlink(path, error);
        if (error) return {{}, system_failure(error.value())};
        path = target.is_absolute() ? target : path.parent_path() / target;
    }
    return {{}, system_failure(ELOOP)};
}

// Temporaries are named "<file>.tmp.<pid>.<random>", created O_EXCL and held under an exclusive
// flock until renamed into place. A lock dies with its process, so a temporary that nobody holds
// is one a crashed writer left, whatever process id its name carries (ids repeat in containers).
std::string temp_prefix(const fs::path& file) {
    return file.filename().string() + ".tmp.";
}

bool same_file(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

std::uint64_t random_seed() {
    std::uint64_t seed = 0;
    if (::getrandom(&seed, sizeof seed, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof seed)) {
        seed =
            static_cast<std::uint64_t>(::getpid()) ^
            static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    }
    return seed;
}

void remove_abandoned_temporaries(const fs::path& file) {
    const fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return;
    const std::string prefix = temp_prefix(file);
    const int dir_fd = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name.size() <= prefix.size() || name.substr(0, prefix.size()) != prefix) continue;
        // A regular file only: a FIFO or a folder under such a name is not a temporary of ours.
        struct stat seen {};
        if (::fstatat(dir_fd, entry->d_name, &seen, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(seen.st_mode)) {
            continue;
        }
        const int fd = ::openat(dir_fd, entry->d_name,
                                O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) continue;
        // Removed only while locked here and still under that name: a writer that has just created
        // it finds it gone once it holds its lock, and takes another name.
        struct stat opened {};
        struct stat named {};
        if (::fstat(fd, &opened) == 0 && same_file(seen, opened) &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            ::fstatat(dir_fd, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            same_file(opened, named)) {
            ::unlinkat(dir_fd, entry->d_name, 0);
        }
        ::close(fd);
    }
    ::closedir(dir);
}

struct Temporary {
    int fd = -1;
    fs::path path;
    IniWriteResult why;  // when fd < 0
};

// Called under ini_write_lock, which also guards the name generator.
Temporary create_temporary(const fs::path& file) {
    static std::mt19937_64 names{random_seed()};
    const std::string stem = temp_prefix(file) + std::to_string(::getpid()) + ".";
    for (int attempt = 0; attempt < temp_name_tries; ++attempt) {
        char suffix[17];
        std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(names()));
        const fs::path path = file.parent_path() / (stem + suffix);
        // O_EXCL: whatever already has the name (a FIFO would block the open) is left; a leftover
        // only costs another name.
        const int fd =
            ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return {-1, {}, system_failure(errno)};
        }
        // A file system without flock leaves the temporary unlocked, and no cleaner removes it.
        const bool taken = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
        struct stat opened {};
        struct stat named {};
        if (taken || ::fstat(fd, &opened) != 0 || ::lstat(path.c_str(), &named) != 0 ||
            !same_file(opened, named)) {
            ::close(fd);
            continue;
        }
        return {fd, path, {}};
    }
    return {-1, {}, system_failure(EEXIST)};
}

IniWriteResult write_atomically(const fs::path& path, const std::string& content,
                                std::optional<mode_t> mode) {
    remove_abandoned_temporaries(path);
    const Temporary temp = create_temporary(path);
    if (temp.fd < 0) return temp.why;
    IniWriteResult result;
    std::size_t written = 0;
    while (result && written < content.size()) {
        const auto n = ::write(temp.fd, content.data() + written, content.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            result = system_failure(n < 0 ? errno : EIO);
            break;
        }
        written += static_cast<std::size_t>(n);
    }
    // A replaced file keeps its permissions.
    if (result && mode && ::fchmod(temp.fd, *mode) != 0) result = system_failure(errno);
    if (result && ::fsync(temp.fd) != 0) result = system_failure(errno);
    // Renamed while still locked, so that no cleaner removes the temporary first.
    if (result && ::rename(temp.path.c_str(), path.c_str()) != 0) result = system_failure(errno);
    if (!result) ::unlink(temp.path.c_str());
    ::close(temp.fd);  // after fsync, which has reported any write error
    return result;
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

IniWriteResult write_ini(std::string_view gbk_file, std::string_view section, std::string_view key,
                         std::string_view value) {
    const auto section_name = trim(section);
    const auto key_name = trim(key);
    if (gbk_file.empty() || key_name.empty() || has_line_break(section) || has_line_break(key) ||
        has_line_break(value) || find_char(key_name, '=') != std::string_view::npos ||
        find_char(section_name, ']') != std::string_view::npos) {
        return {IniWriteFailure::refused_entry};
    }
    const std::string entry = std::string(key_name) + "=" + std::string(value);

    std::lock_guard lock(ini_write_lock);
    const WriteTarget target = resolve_links(native_path(gbk_file));
    if (!target.why) return target.why;
    auto [state, lines, why_unreadable, mode] = read_lines(target.path);
    // Replaced only when it is a profile: the rename would not write into a device or a FIFO,
    // but it would put a file in the place of what the user put there.
    if (state == FileState::unreadable) return why_unreadable;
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
    // A larger file could not be read back.
    if (content.size() > ini_file_limit) return {IniWriteFailure::too_large};
    return write_atomically(target.path, content,
                            state == FileState::read ? std::optional<mode_t>(mode) : std::nullopt);
}

}  // namespace platform::files
