#pragma once
// Windows-style paths on Linux.
//
// The program names files the Windows way ("C:\Novel reading\缓存\小说下载器.ini") in GBK. A path
// beginning with a drive ("C:") maps into the user's home directory, "\" and "/" both separate,
// and names become UTF-8 on disk: "C:\Novel reading\缓存" -> ~/Novel reading/缓存. A path that
// already starts with "/" is a Linux path and stays as it is (after the UTF-8 conversion).
#include <filesystem>
#include <string>
#include <string_view>

namespace platform::files {

// The on-disk path of a GBK program path. Every drive letter maps to the home directory.
std::filesystem::path native_path(std::string_view gbk_path);
// A path on disk as the program's GBK text (UTF-8 names converted back to GBK/GB18030).
std::string program_path(const std::filesystem::path& path);
// $HOME, or the password database's home when HOME is unset.
std::filesystem::path home_directory();

}  // namespace platform::files
