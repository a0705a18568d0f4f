#pragma once
// The folder into which book files are written, and the ini file that keeps it.
#include "webaccess/types.h"

namespace app {

// Windows-style GBK names: the file lies in the program's working folder.
webaccess::Text settings_file_path();
webaccess::Text settings_section();
webaccess::Text settings_folder_key();

// The stored download folder, read anew on every call (any thread); the desktop folder, with
// its trailing separator, when none is stored. The stored value is used as it is.
webaccess::Text download_folder();

}  // namespace app
