#pragma once
// The folder into which book files are written, and the ini file that keeps it.
#include "platform/files/ini_profile.h"
#include "webaccess/types.h"

namespace app {

// Windows-style GBK names: the file lies in the program's working folder.
webaccess::Text settings_file_path();
webaccess::Text settings_section();
webaccess::Text settings_folder_key();

// The download folder (any thread): the one chosen in this run, else the stored one, read anew
// on every call, else the desktop folder with its trailing separator. Used as it is.
webaccess::Text download_folder();
// The folder chosen on the settings page: the download folder for the rest of the run, whatever
// becomes of the settings file, and stored in that file. A failure says why it could not be
// stored: the choice then lasts only until the program ends.
platform::files::IniWriteResult choose_download_folder(const webaccess::Text& folder);
// Back to what the settings file says, as at start (tests run many starts in one process).
void forget_chosen_download_folder();

}  // namespace app
