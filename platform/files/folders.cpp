/*
 * Wraps std::filesystem calls on paths converted through native_path, using error_code overloads
 * so that failures come back as false or a fallback instead of exceptions. An empty path gives
 * false, or 255 for the name limit. The desktop is looked up in order: XDG_DESKTOP_DIR, then the
 * user-dirs.dirs file under the config folder, then Desktop under the home folder;
 * special_folder_path creates it and converts it back with program_path.
 */
#include "platform/files/folders.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <system_error>

#include "platform/files/paths.h"

namespace platform::files {
namespace fs = std::filesystem;

bool folder_exists(std::string_view gbk_path) {
    std::error_code error;
    return !gbk_path.empty() && fs::is_directory(native_path(gbk_path), error);
}

bool file_exists(std::string_view gbk_path) {
    std::error_code error;
    return !gbk_path.empty() && fs::is_regular_file(native_path(gbk_path), error);
}

bool create_folder(std::string_view gbk_path) {
    if (gbk_path.empty()) return false;
    std::error_code error;
    // create_directory reports false for a folder that already exists, so this is true only when
    // this call made it.
    return fs::create_directory(native_path(gbk_path), error) && !error;
}

bool create_folder_path(std::string_view gbk_path) {
    if (gbk_path.empty()) return false;
    const auto path = native_path(gbk_path);
    std::error_code error;
    fs::create_directories(path, error);
    // is_directory decides the result, so a folder that already existed counts as success.
    return fs::is_directory(path, error);
}

std::size_t file_name_limit(std::string_view gbk_folder) {
    constexpr std::size_t usual_limit = 255;
    if (gbk_folder.empty()) return usual_limit;
    const long limit = ::pathconf(native_path(gbk_folder).c_str(), _PC_NAME_MAX);
    // pathconf gives -1 when there is no fixed limit or the call fails; a reported 1530 also ends
    // as 255.
    return limit > 0 ? std::min(static_cast<std::size_t>(limit), usual_limit) : usual_limit;
}

bool remove_folder_recursively(std::string_view gbk_path) {
    if (gbk_path.empty()) return false;
    const auto path = native_path(gbk_path);
    std::error_code error;
    fs::remove_all(path, error);
    // Success needs both no error and nothing left at the path afterwards.
    return !error && !fs::exists(path, error);
}

namespace {

// "$HOME/Desktop" or "/abs/path" from a user-dirs.dirs value; empty when unusable.
fs::path expand_user_dir(std::string value, const fs::path& home) {
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
        // Surrounding double quotes are stripped, so "\"$HOME/Desktop\"" becomes $HOME/Desktop.
        value = value.substr(1, value.size() - 2);
    }
    if (value.rfind("$HOME", 0) == 0) {
        // With home /home/u, "$HOME/Desktop" becomes /home/u/Desktop and a bare "$HOME" becomes
        // /home/u.
        std::string rest = value.substr(5);
        while (!rest.empty() && rest.front() == '/') rest.erase(0, 1);
        return rest.empty() ? home : home / rest;
    }
    // Absolute values are taken as they are; any other value gives the empty path, which callers
    // treat as unusable.
    if (!value.empty() && value.front() == '/') return value;
    return {};
}

// The desktop as xdg-user-dir finds it: the environment, then user-dirs.dirs, then ~/Desktop.
fs::path desktop_directory() {
    const fs::path home = home_directory();
    if (const char* env = std::getenv("XDG_DESKTOP_DIR"); env != nullptr && *env != '\0') {
        if (auto path = expand_user_dir(env, home); !path.empty()) return path;
    }
    fs::path config = home / ".config";
    // A config home that is not absolute is ignored.
    if (const char* env = std::getenv("XDG_CONFIG_HOME"); env != nullptr && *env == '/')
        config = env;
    // A missing file leaves the stream failed, so the loop does not run and the fallback below
    // applies.
    std::ifstream dirs(config / "user-dirs.dirs");
    std::string line;
    const std::string key = "XDG_DESKTOP_DIR=";
    while (std::getline(dirs, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const auto start = line.find_first_not_of(" \t");
        // Leading spaces and tabs are skipped, and the first line whose value expands wins.
        if (start == std::string::npos || line.compare(start, key.size(), key) != 0) continue;
        if (auto path = expand_user_dir(line.substr(start + key.size()), home); !path.empty()) {
            return path;
        }
    }
    return home / "Desktop";
}

}  // namespace

std::string special_folder_path(int folder) {
    if (folder != special_folder_desktop) return {};
    const fs::path desktop = desktop_directory();
    std::error_code error;
    // Errors from creating the folder are ignored, and the path is returned either way.
    fs::create_directories(desktop, error);
    std::string path = program_path(desktop);
    if (path.empty() || path.back() != '/') path.push_back('/');
    return path;
}

}  // namespace platform::files
