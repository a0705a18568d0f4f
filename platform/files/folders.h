#pragma once
// Folder operations on GBK program paths (see paths.h). Errors are values.
#include <cstddef>
#include <string>
#include <string_view>

namespace platform::files {

bool folder_exists(std::string_view gbk_path);
// Creates this one folder (its parent must exist). False when it cannot be created or exists.
bool create_folder(std::string_view gbk_path);
// Creates the folder with every missing parent; true when the folder exists afterwards.
bool create_folder_path(std::string_view gbk_path);
// The longest file name, in bytes on disk, that the folder's file system takes (pathconf
// _PC_NAME_MAX), at most 255: some file systems report a limit in other units (vfat says 1530
// for 255 UTF-16 characters), and every one takes 255 bytes. 255 when the system cannot say (a
// missing folder, no fixed limit).
std::size_t file_name_limit(std::string_view gbk_folder);
// Removes the folder with everything inside it; true when nothing is left of it.
bool remove_folder_recursively(std::string_view gbk_path);
bool file_exists(std::string_view gbk_path);

// The shell's special folders. 3 is the desktop: the XDG desktop directory (xdg-user-dir,
// else $XDG_DESKTOP_DIR, else ~/Desktop), created when missing, returned with a trailing "/".
// Other numbers give the empty text.
inline constexpr int special_folder_desktop = 3;
std::string special_folder_path(int folder);

}  // namespace platform::files
