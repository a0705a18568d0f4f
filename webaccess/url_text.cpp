#include "webaccess/url_text.h"

#include <climits>

#include "platform/text/gbk_text.h"
#include "webaccess/text_tools.h"

namespace webaccess {

namespace text = platform::text;

namespace {

bool ends_with_slash(const Text& s) {
    return !s.empty() && s.back() == '/' && text::is_char_start(s, s.size() - 1);
}

// The scheme marker url_host reads the host after, and the lower-cased, completed copy of the URL.
Text scheme_marker(const Text& lower) {
    if (text::left(lower, 8) == "https://") return "https://";
    return "http://";
}

// 1-based position of the last occurrence of `sought`, or -1.
int find_last(const Text& s, const Text& sought) {
    int last = -1;
    for (int p = text::find(s, sought); p != -1; p = text::find(s, sought, p + 1)) last = p;
    return last;
}

}  // namespace

Text header_value(const Text& line) {
    const int p = text::find(line, ":");
    if (p == -1) return {};
    return text::trim_spaces(std::string_view(line).substr(static_cast<std::size_t>(p)));
}

Text url_host(const Text& url, bool main_domain_only, bool keep_port) {
    Text lower = text::ascii_lower(url);
    if (!ends_with_slash(lower)) lower += '/';
    const Text marker = scheme_marker(lower);
    if (marker == "http://" && text::find(lower, "http://") == -1) lower = "http://" + lower;

    Text host = text_between(lower, marker, "/");
    if (main_domain_only) {
        const auto pieces = text::split(host, ".");
        if (pieces.size() >= 2) host = pieces[pieces.size() - 2] + "." + pieces.back();
    }
    if (keep_port) return host;
    const int colon = text::find(host, ":");
    return colon == -1 ? host : text::left(host, colon - 1);
}

int url_port(const Text& url) {
    const Text host = url_host(url, false, true);
    const int colon = find_last(host, ":");
    if (colon != -1) {
        const long long port = text::leading_integer(std::string_view(host).substr(static_cast<std::size_t>(colon)));
        return port > INT_MAX ? INT_MAX : static_cast<int>(port);
    }
    return text::ascii_lower(text::left(url, 5)) == "https" ? 443 : 80;
}

Text url_path(const Text& url) {
    const Text host = url_host(url);
    // The host is looked for after the scheme, so that a host that also stands in the scheme
    // (such as "t" or "http") is not found there.
    int from = 1;
    const Text lower = text::ascii_lower(url);
    const Text marker = scheme_marker(lower);
    const int scheme = text::find(lower, marker);
    if (scheme != -1) from = scheme + static_cast<int>(marker.size());
    const int at = text::find(url, host, from, true);
    const int slash = text::find(url, "/", at == -1 ? 1 : at);
    if (slash == -1) return "/";
    return url.substr(static_cast<std::size_t>(slash) - 1);
}

}  // namespace webaccess
