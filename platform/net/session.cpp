/*
 * Builds the requests of a session. open_request checks the host, port and verb, then fills a
 * Transfer with the proxy, the origin key, the cookie choice and a pooled easy handle. Next it
 * assembles the URL and wraps everything in a Request, which only Session can construct.
 */
#include "platform/net/session.h"

#include <initializer_list>

#include "platform/net/proxy_list.h"
#include "platform/net/request_flags.h"
#include "platform/net/transfer.h"

namespace platform::net {
namespace {

bool usable_host(std::string_view host) {
    for (unsigned char c : host) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_';
        // Bytes from 0x80 upward pass. ASCII punctuation such as '@', ':' or '/' leaves the
        // request without a URL, so send fails later.
        if (!plain && c < 0x80) return false;  // would change how the address parses
    }
    return true;
}

// Spaces and control bytes are not allowed in an address on the wire; everything else of the
// path goes as given.
std::string wire_path(std::string_view path) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    // A path without a leading slash gets one, so "a b" becomes "/a%20b".
    if (path.empty() || path.front() != '/') out += '/';
    for (unsigned char c : path) {
        if (c <= 0x20 || c == 0x7f) {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0x0f];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::string join(std::initializer_list<std::string_view> pieces) {
    std::string out;
    for (std::string_view piece : pieces) out.append(piece);
    return out;
}

}  // namespace

Session::Session(std::string agent, std::optional<std::string> proxy_list)
    : agent_(std::move(agent)), proxy_list_(std::move(proxy_list)) {}

std::unique_ptr<Request> Session::open_request(std::string_view host, int port,
                                               std::string_view verb, std::string_view path,
                                               std::uint32_t flags) const {
    if (host.empty() || port < 0 || port > 65535 || verb.empty()) return nullptr;
    const bool secure = (flags & request_flags::secure) != 0;
    const std::string scheme = secure ? "https" : "http";
    // This runs after the range check, so only an explicit 0 picks the scheme's default.
    if (port == 0) port = secure ? 443 : 80;

    auto transfer = std::make_unique<detail::Transfer>();
    if (proxy_list_) transfer->proxy = proxy_for_scheme(*proxy_list_, scheme);
    const std::string authority = join({scheme, "://", host, ":", std::to_string(port)});
    transfer->origin = authority;
    if (transfer->proxy) transfer->origin += join({" via ", *transfer->proxy});
    transfer->cookie_engine = (flags & request_flags::no_cookies) == 0;
    transfer->easy = detail::take_handle(transfer->origin, transfer->cookie_engine);
    if (!transfer->easy) return nullptr;

    if (usable_host(host)) {
        const bool default_port = port == (secure ? 443 : 80);
        transfer->url =
            join({default_port ? join({scheme, "://", host}) : authority, wire_path(path)});
    }
    transfer->verb = std::string(verb);
    transfer->flags = flags;
    transfer->agent = agent_;
    return std::make_unique<Request>(Request::Key{}, std::move(transfer));
}

}  // namespace platform::net
