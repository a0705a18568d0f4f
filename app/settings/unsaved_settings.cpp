/*
 * Turns a failed settings write into the user's GBK message. unsaved_settings_message joins a
 * fixed warning, the settings file's path and a reason. unsaved_settings_reason picks that reason
 * from the write's failure kind. For system errors it defers to system_reason, which maps the
 * errno value.
 */
#include "app/settings/unsaved_settings.h"

#include <cerrno>
#include <string>

#include "app/gbk.h"
#include "platform/files/paths.h"

namespace app {

namespace files = platform::files;

namespace {

// Related errno values share one text; any other value, 0 included, shows its number in the
// default text.
webaccess::Text system_reason(int error_number) {
    switch (error_number) {
        case EACCES:
        case EPERM:
            return gbk(u8"没有写入权限");
        case ENOSPC:
        case EDQUOT:
            return gbk(u8"磁盘空间不足");
        case EROFS:
            return gbk(u8"文件系统是只读的");
        case ENOENT:
            return gbk(u8"所在的文件夹不存在");
        case ENOTDIR:
            return gbk(u8"路径中有一项不是文件夹");
        case EISDIR:
            return gbk(u8"它是一个文件夹");
        case ELOOP:
            return gbk(u8"符号链接层数过多");
        case ENAMETOOLONG:
            return gbk(u8"路径过长");
        case EIO:
            return gbk(u8"读写磁盘出错");
        case EBUSY:
        case ETXTBSY:
            return gbk(u8"文件正被占用");
        case EMFILE:
        case ENFILE:
            return gbk(u8"打开的文件过多");
        case EEXIST:
            return gbk(u8"无法创建临时文件");
        default:
            return gbk(u8"系统错误（错误码 ") + std::to_string(error_number) + gbk(u8"）");
    }
}

}  // namespace

webaccess::Text unsaved_settings_reason(const files::IniWriteResult& result) {
    switch (result.failure) {
        case files::IniWriteFailure::none:
            // No failure gives an empty reason.
            return {};
        case files::IniWriteFailure::refused_entry:
            return gbk(u8"所选路径含有换行符");
        case files::IniWriteFailure::not_a_regular_file:
            return gbk(u8"它不是普通文件");
        case files::IniWriteFailure::too_large:
            // Integer division rounds down: a limit of 65536 bytes shows as 64 KB.
            return gbk(u8"文件过大（超过 ") + std::to_string(files::ini_file_limit / 1024) + " KB" +
                   gbk(u8"）");
        case files::IniWriteFailure::system_error:
            return system_reason(result.error_number);
    }
    // Reached only for a failure value outside the listed enumerators.
    return {};
}

webaccess::Text unsaved_settings_message(const webaccess::Text& settings_file,
                                         const files::IniWriteResult& result) {
    return gbk(u8"下载路径保存失败，所选路径只在本次运行期间有效，关闭程序后需要重新选择。\n") +
           gbk(u8"设置文件：") + files::program_path(files::native_path(settings_file)) + "\n" +
           gbk(u8"原因：") + unsaved_settings_reason(result);
}

}  // namespace app
