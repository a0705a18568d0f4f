/*
 * Picks one proxy server out of a platform proxy list. proxy_for_scheme walks the entries, returns
 * the first whose name matches the scheme, and otherwise returns the first bare entry it met.
 */
#include "platform/net/proxy_list.h"

namespace platform::net {
namespace {

bool same_ascii_lower(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Only ASCII letters are folded, so "HTTPS" matches "https"; other bytes must be equal.
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

}  // namespace

std::string proxy_for_scheme(std::string_view list, std::string_view scheme) {
    std::string bare;
    std::size_t at = 0;
    while (at < list.size()) {
        const std::size_t end = list.find_first_of(" ;", at);
        const std::string_view entry =
            list.substr(at, end == std::string_view::npos ? end : end - at);
        at = end == std::string_view::npos ? list.size() : end + 1;
        // Separators in a row, as in "a ; b", leave empty entries, which are skipped.
        if (entry.empty()) continue;
        const std::size_t eq = entry.find('=');
        if (eq == std::string_view::npos) {
            // Only the first bare entry counts, and a later named match still wins: "p1 https=p2"
            // gives "p2" for "https" and "p1" for "http".
            if (bare.empty()) bare = entry;
        } else if (same_ascii_lower(entry.substr(0, eq), scheme)) {
            return std::string(entry.substr(eq + 1));
        }
    }
    return bare;
}

}  // namespace platform::net
