/*
 * Parses the update page's "|"-separated text into an UpdateInfo, builds the message shown to the
 * user from it, and checks that an address is a usable http or https web address. Each function
 * stands alone, with no shared state and no required call order.
 */
#include "app/settings/update_text.h"

#include <vector>

#include "app/gbk.h"
#include "platform/text/gbk_text.h"

namespace app {

namespace text = platform::text;

std::optional<UpdateInfo> parse_update_text(const webaccess::Text& update_text) {
    const std::vector<std::string> fields = text::split(update_text, "|");
    if (fields.size() < 4) return std::nullopt;
    return UpdateInfo{fields[0], fields[1], fields[2], fields[3]};
}

webaccess::Text update_message(const UpdateInfo& info) {
    constexpr int max_line_breaks = 10;
    const webaccess::Text notes = text::replace(info.release_notes, gbk(u8"#换行符"), "\r\n", 1,
                                                max_line_breaks, /*case_sensitive=*/true);
    return notes + std::string(24, '-') + "\r\n" + gbk(u8"发布时间：") + info.release_date;
}

bool is_web_address(const webaccess::Text& address) {
    const std::string lower = text::ascii_lower(address);
    std::size_t scheme_end = 0;
    if (lower.starts_with("http://")) {
        scheme_end = 7;
    } else if (lower.starts_with("https://")) {
        scheme_end = 8;
    } else {
        return false;
    }
    if (address.size() == scheme_end || address[scheme_end] == '/') return false;
    for (const char c : address) {
        const auto byte = static_cast<unsigned char>(c);
        // Spaces, control bytes and DEL anywhere in the address reject it, while bytes of 0x80 and
        // above, such as GBK text, pass.
        if (byte <= 0x20 || byte == 0x7F) return false;
    }
    return true;
}

}  // namespace app
