#pragma once
// Proxy lists in the platform's notation: entries separated by spaces or ";", each either
// "scheme=server" for one scheme or a bare "server" for every scheme.
#include <string>
#include <string_view>

namespace platform::net {

// The server to use for `scheme` ("http", "https"): the entry naming the scheme, else a bare
// entry, else the empty text (no proxy: the request goes direct).
std::string proxy_for_scheme(std::string_view list, std::string_view scheme);

}  // namespace platform::net
