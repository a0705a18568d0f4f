#pragma once
// What the user is told when the settings file could not take a chosen folder.
#include "platform/files/ini_profile.h"
#include "webaccess/types.h"

namespace app {

// Why the write failed, as a short Chinese phrase (GBK): not a regular file, too large, no
// rights, disk full, a read-only file system, ...
webaccess::Text unsaved_settings_reason(const platform::files::IniWriteResult& result);
// The message box text: the choice lasts for this run only, the settings file's path on disk
// and the reason.
webaccess::Text unsaved_settings_message(const webaccess::Text& settings_file,
                                         const platform::files::IniWriteResult& result);

}  // namespace app
