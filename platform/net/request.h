#pragma once
// One HTTP/1.1 exchange: send once, then read the body and the final response's headers.
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform::net {

namespace detail {
struct Transfer;
}
class Session;

class Request {
  public:
    // Only a Session opens requests.
    class Key {
        friend class Session;
        Key() {}
    };
    Request(const Key&, std::unique_ptr<detail::Transfer> transfer);
    ~Request();
    Request(const Request&) = delete;
    Request& operator=(const Request&) = delete;

    // A body (or header block) larger than max_bytes fails the request; the transport's own
    // limit applies when it is the smaller one. Before send.
    void limit_body(std::size_t max_bytes);

    // Sends the request line, the header block's lines (CR LF separated) in their order, and
    // the body, and receives the whole answer, following redirects unless told not to. A POST
    // always carries its body (possibly empty); other verbs carry one when it is not empty.
    // False when no complete answer arrived: refused, unresolved, TLS rejected, stalled, too
    // large, aborted by the worker's stop request. A failed request delivers nothing.
    bool send(std::string_view header_block, std::string_view body);

    // Copies the next body bytes into buffer; 0 at the end (and for a failed request).
    std::size_t read(char* buffer, std::size_t size);
    // Hands over the body bytes not read yet without copying them; read() gives nothing after.
    std::string take_body();

    // The final response's status line and header lines, each ending in CR LF, with the empty
    // line that ends them; std::nullopt when no answer arrived.
    std::optional<std::string> raw_headers() const;

    // Why the request failed, for logs; empty after success.
    std::string error() const;

  private:
    std::unique_ptr<detail::Transfer> transfer_;
};

}  // namespace platform::net
