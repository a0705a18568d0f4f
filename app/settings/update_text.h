#pragma once
// The update page's text: "version|notes|address|date" and what the user is shown of it.
#include <optional>

#include "webaccess/types.h"

namespace app {

struct UpdateInfo {
    webaccess::Text latest_version;
    webaccess::Text release_notes;  // "#换行符" stands for a line break
    webaccess::Text download_url;
    webaccess::Text release_date;
};

// The first four "|"-separated fields; nullopt when there are fewer than four.
std::optional<UpdateInfo> parse_update_text(const webaccess::Text& update_text);
// The notes with their first ten line-break marks as CR LF, a line of hyphens and the date.
webaccess::Text update_message(const UpdateInfo& info);
// True for an http:// or https:// address with a host and without spaces or control bytes.
bool is_web_address(const webaccess::Text& address);

}  // namespace app
