#include "app/settings/download_folder.h"

#include <mutex>

#include "app/gbk.h"
#include "platform/files/folders.h"
#include "platform/files/ini_profile.h"

namespace app {

namespace {

// The folder chosen on the settings page in this run, empty before the first choice. It wins
// over the file, which may not have taken it (a read-only or full disk) or may change under us.
std::mutex chosen_folder_lock;  // guards chosen_folder
webaccess::Text chosen_folder;

}  // namespace

webaccess::Text settings_file_path() {
    static const webaccess::Text path = gbk(u8"C:\\Novel reading\\缓存\\小说下载器.ini");
    return path;
}

webaccess::Text settings_section() {
    static const webaccess::Text section = gbk(u8"下载器");
    return section;
}

webaccess::Text settings_folder_key() {
    static const webaccess::Text key = gbk(u8"储存目录");
    return key;
}

webaccess::Text download_folder() {
    {
        std::lock_guard lock(chosen_folder_lock);
        if (!chosen_folder.empty()) return chosen_folder;
    }
    webaccess::Text folder =
        platform::files::read_ini(settings_file_path(), settings_section(), settings_folder_key());
    if (folder.empty()) {
        folder = platform::files::special_folder_path(platform::files::special_folder_desktop);
    }
    return folder;
}

platform::files::IniWriteResult choose_download_folder(const webaccess::Text& folder) {
    {
        std::lock_guard lock(chosen_folder_lock);
        chosen_folder = folder;
    }
    return platform::files::write_ini(settings_file_path(), settings_section(),
                                      settings_folder_key(), folder);
}

void forget_chosen_download_folder() {
    std::lock_guard lock(chosen_folder_lock);
    chosen_folder.clear();
}

}  // namespace app
