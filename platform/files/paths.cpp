/*
 * Turns GBK program paths into paths on disk. The text is converted to UTF-8, backslashes become
 * slashes, runs of slashes collapse into one, and a leading drive prefix is replaced by the home
 * directory. The home directory comes from HOME, else from the password database, else "/".
 */
#include "platform/files/paths.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "platform/text/codepage.h"

namespace platform::files {
namespace {

// True only for a letter, a colon, then either the end or a slash; "C:x" is no drive prefix and
// stays a relative path.
bool is_drive_prefix(const std::string& path) {
    const auto letter = static_cast<unsigned char>(path.empty() ? 0 : path[0]);
    return path.size() >= 2 &&
           ((letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z')) &&
           path[1] == ':' && (path.size() == 2 || path[2] == '/');
}

std::string collapse_separators(const std::string& path) {
    std::string out;
    out.reserve(path.size());
    for (char c : path) {
        if (c == '/' && !out.empty() && out.back() == '/') continue;
        out.push_back(c);
    }
    return out;
}

}  // namespace

std::filesystem::path home_directory() {
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return home;
    // getpwuid_r writes the entry's strings into this buffer; when it fails or finds no entry, "/"
    // is returned.
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 &&
        found != nullptr && found->pw_dir != nullptr) {
        return found->pw_dir;
    }
    return "/";
}

std::filesystem::path native_path(std::string_view gbk_path) {
    // Convert first: a GBK trail byte can be 0x5C, which is not a separator.
    std::string path = text::gbk_to_utf8(gbk_path);
    for (char& c : path) {
        if (c == '\\') c = '/';
    }
    path = collapse_separators(path);
    if (!is_drive_prefix(path)) return path;
    std::string rest = path.substr(2);
    while (!rest.empty() && rest.front() == '/') rest.erase(0, 1);
    const auto home = home_directory();
    return rest.empty() ? home : home / rest;
}

std::string program_path(const std::filesystem::path& path) {
    return text::utf8_to_gbk(path.string());
}

}  // namespace platform::files
