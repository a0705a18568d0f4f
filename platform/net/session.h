#pragma once
// A client session: the user agent and proxy choice that its requests share.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/net/request.h"

namespace platform::net {

class Session {
  public:
    // Without a proxy list the proxy environment variables apply. A list, even an empty one,
    // replaces them: a scheme the list does not serve goes direct (see proxy_list.h).
    explicit Session(std::string agent, std::optional<std::string> proxy_list = std::nullopt);

    // A request for `path` (with its query) on host:port, over TLS when `flags` has
    // request_flags::secure. Port 0 means the scheme's default. nullptr when the host is empty,
    // the port is out of range or the transport is unusable.
    std::unique_ptr<Request> open_request(std::string_view host, int port, std::string_view verb,
                                          std::string_view path, std::uint32_t flags) const;

  private:
    std::string agent_;
    std::optional<std::string> proxy_list_;
};

}  // namespace platform::net
