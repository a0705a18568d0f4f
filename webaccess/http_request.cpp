/*
 * Performs one HTTP request through platform::net. perform picks the user agent and proxy, then
 * opens a request from the URL's host, port and path with flags derived from the options. It
 * completes the header block, sends it with any body, and takes back the body and the raw header
 * block. Afterwards the raw headers yield the redirect target and received cookies, which are
 * merged into the caller's own list when one was given. The text entry points also re-encode the
 * body to GBK by the page's charset, while the byte entry points return it untouched, and the
 * options carry the out members back to the caller.
 */
#include "webaccess/http_request.h"

#include <cstdint>
#include <utility>

#include "platform/net/request_flags.h"
#include "platform/net/session.h"
#include "platform/text/gbk_text.h"
#include "webaccess/cookies.h"
#include "webaccess/page_charset.h"
#include "webaccess/text_tools.h"
#include "webaccess/url_text.h"

namespace webaccess {

const char* const default_user_agent =
    "Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1; QZ7RK; .NET CLR 2.0.50727; "
    ".NET CLR 3.0.04506.648; .NET CLR 3.5.21022)";

namespace {

namespace text = platform::text;
namespace flags = platform::net::request_flags;

const Text crlf = "\r\n";
// What the header query leaves when no answer arrived; callers have seen it that way.
constexpr std::size_t raw_headers_placeholder = 5000;

bool contains(const Text& text, const char* sought, bool ignore_case = false) {
    return text::find(text, sought, 1, ignore_case) != -1;
}

// Takes the agent from a "User-Agent:" line of the extra headers (any letter case), else the
// default. For "Accept: x\r\nUser-Agent: Foo" no CRLF follows the marker, so the text between is
// empty. The block does hold a CRLF, so the rest after the marker, " Foo", is cut at the next CRLF
// (none here) and trimmed to "Foo".
Text choose_agent(const Text& extra_headers) {
    static const Text marker = "User-Agent:";
    const int at = text::find(extra_headers, marker, 1, true);
    if (at == -1) return default_user_agent;
    Text agent = text::trim_spaces(text_between(extra_headers, marker, crlf));
    if (!agent.empty()) return agent;
    // A block of a single line goes to header_value whole.
    if (!contains(extra_headers, "\r\n")) return header_value(extra_headers);
    // Several lines, the agent's last or blank: the value of that line, empty when blank.
    Text rest = extra_headers.substr(static_cast<std::size_t>(at - 1) + marker.size());
    const int end = text::find(rest, crlf);
    if (end != -1) rest.resize(static_cast<std::size_t>(end - 1));
    return text::trim_spaces(rest);
}

// Adds each default header that the block lacks, tested case-sensitively. Only Referer can open an
// empty block; every later line starts with CRLF, so the block never begins with a blank line. A
// Cookie line is added whenever a non-empty list is given.
void append_default_headers(Text& block, const Text& url, const std::optional<Text>& cookies) {
    if (!contains(block, "Referer:")) {
        block += block.empty() ? "Referer: " + url : crlf + "Referer: " + url;
    }
    if (!contains(block, "Accept:")) block += crlf + "Accept: */*";
    if (!contains(block, "Accept-Language:")) block += crlf + "Accept-Language: zh-cn";
    if (!contains(block, "Content-Type:")) {
        block += crlf + "Content-Type: application/x-www-form-urlencoded";
    }
    if (cookies && !cookies->empty()) block += crlf + "Cookie: " + *cookies;
}

// Reload and need_file are always set. A given cookie list turns off the session's own cookie
// handling, since the list is sent as a Cookie header instead. A URL beginning "https" in any case
// is marked secure, and every other URL ignores redirects to https.
std::uint32_t request_flags_for(const HttpRequestOptions& options) {
    std::uint32_t result = flags::reload | flags::need_file;
    if (options.cookies) result |= flags::no_cookies;
    if (options.no_redirect) result |= flags::no_auto_redirect;
    if (text::ascii_lower(text::left(options.url, 5)) == "https") {
        result |= flags::secure;
    } else {
        result |= flags::ignore_redirect_to_https;
    }
    return result;
}

// Scans every header line. A line containing "Location:" sets the redirect target, so the last
// such line wins. Each Set-Cookie line adds the part between "Set-Cookie:" and ";", so
// "Set-Cookie: sid=42; path=/" contributes "sid=42". The pairs are joined by "; " and the final
// separator is removed.
void read_response_headers(HttpRequestOptions& options) {
    options.received_cookies.clear();
    for (const Text& line : text::split(options.raw_headers, crlf)) {
        if (contains(line, "Location:")) options.redirect_target = header_value(line);
        if (contains(line, "Set-Cookie")) {
            options.received_cookies += text::trim_spaces(text_between(line, "Set-Cookie:", ";"));
            options.received_cookies += "; ";
        }
    }
    if (!options.received_cookies.empty()) {
        options.received_cookies.resize(options.received_cookies.size() - 2);
    }
}

// One request; the body exactly as received, empty on failure. `opened` tells whether the
// request got as far as being sent (and so wrote back its parameters).
Bytes perform(HttpRequestOptions& options, bool& opened) {
    opened = false;
    // Only method 1 sends POST. Any other non-zero value keeps the GET verb but still sends a
    // body, and 0 or no method sends none.
    const bool post = options.method.value_or(0) == 1;
    const bool with_body = options.method.value_or(0) != 0;
    const Text agent = choose_agent(options.extra_headers);
    std::optional<Text> proxy_list;
    if (options.proxy) proxy_list = "http=" + *options.proxy;

    Bytes body;
    {
        // The session and request live only in this block, so both are gone before the headers are
        // parsed below.
        const platform::net::Session session(agent, proxy_list);
        auto request = session.open_request(url_host(options.url), url_port(options.url),
                                            post ? "POST" : "GET", url_path(options.url),
                                            request_flags_for(options));
        if (!request) return {};
        opened = true;
        if (options.max_body) request->limit_body(*options.max_body);

        append_default_headers(options.extra_headers, options.url, options.cookies);
        // Text is used only when no bytes were given, and only up to its first NUL.
        if (with_body && options.post_bytes.empty()) {
            options.post_bytes = options.post_text.substr(0, options.post_text.find('\0'));
        }
        request->send(options.extra_headers, with_body ? options.post_bytes : Bytes());

        // Taken over whole rather than read piece by piece: a large page is never held twice.
        body = request->take_body();
        // The whole block, however long it is.
        options.raw_headers = request->raw_headers().value_or(Text(raw_headers_placeholder, ' '));
    }

    read_response_headers(options);
    if (options.cookies) merge_cookies(*options.cookies, options.received_cookies);
    // Without a Location header, the redirect target holds the whole header block.
    if (options.redirect_target.empty()) options.redirect_target = options.raw_headers;
    return body;
}

}  // namespace

Text http_request_text(HttpRequestOptions& options) {
    bool opened = false;
    Bytes body = perform(options, opened);
    // A request that never opened gives empty text; once sent, even an empty body goes through
    // conversion.
    if (!opened) return {};
    body =
        page_to_local_text(std::move(body), response_header(options.raw_headers, "Content-Type"));
    // Cuts the converted text at its first NUL, so anything after an embedded zero is lost.
    const std::size_t zero = body.find('\0');
    if (zero != Bytes::npos) body.resize(zero);
    return body;
}

Bytes http_request_bytes(HttpRequestOptions& options) {
    bool opened = false;
    // Unlike the text form, a request that failed to open and an empty body look the same here.
    return perform(options, opened);
}

Text http_request_text(const Text& url) {
    HttpRequestOptions options;
    options.url = url;
    return http_request_text(options);
}

Bytes http_request_bytes(const Text& url) {
    HttpRequestOptions options;
    options.url = url;
    return http_request_bytes(options);
}

int response_status(const Text& raw_headers) {
    // "HTTP/1.1 404 Not Found": the three digits after the first space of the status line.
    if (raw_headers.compare(0, 5, "HTTP/") != 0) return 0;
    const std::size_t line_end = raw_headers.find("\r\n");
    const std::size_t space = raw_headers.find(' ');
    // The space must lie in the first line and leave room for three digits, and a non-digit among
    // them gives 0. So the 5000-space placeholder left when no answer arrived reads as 0, as does
    // any block not beginning with "HTTP/".
    if (space == Text::npos || space > line_end || raw_headers.size() < space + 4) return 0;
    int status = 0;
    for (std::size_t i = space + 1; i < space + 4; ++i) {
        if (raw_headers[i] < '0' || raw_headers[i] > '9') return 0;
        status = status * 10 + (raw_headers[i] - '0');
    }
    return status;
}

Text response_header(const Text& raw_headers, std::string_view name) {
    const Text wanted = text::ascii_lower(name);
    // The status line has no colon and is skipped. Names are compared trimmed and lower-cased, so
    // a line "content-type : x" matches "Content-Type".
    for (const Text& line : text::split(raw_headers, crlf)) {
        const std::size_t colon = line.find(':');
        if (colon == Text::npos) continue;
        if (text::ascii_lower(text::trim_spaces(std::string_view(line).substr(0, colon))) ==
            wanted) {
            return text::trim_spaces(std::string_view(line).substr(colon + 1));
        }
    }
    return {};
}

}  // namespace webaccess
