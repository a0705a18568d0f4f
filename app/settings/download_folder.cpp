#include "app/settings/download_folder.h"

#include "app/gbk.h"
#include "platform/files/folders.h"
#include "platform/files/ini_profile.h"

namespace app {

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
    webaccess::Text folder =
        platform::files::read_ini(settings_file_path(), settings_section(), settings_folder_key());
    if (folder.empty()) {
        folder = platform::files::special_folder_path(platform::files::special_folder_desktop);
    }
    return folder;
}

}  // namespace app
