/*
 * Runs a loopback HTTP/1.1 test server on raw POSIX sockets. The constructor binds a kernel-chosen
 * port and starts an acceptor thread, which gives each accepted connection a worker thread of its
 * own. A worker splits the incoming bytes into requests by the blank line and Content-Length,
 * records each one and writes the responder's Reply, which may drip, stall or keep the connection
 * for the next request. Every wait polls in short slices on the shared stopping_ flag; the
 * destructor sets it, then joins the acceptor before the workers.
 */
#include "raw_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cstring>

namespace net_test {
namespace {

// Length of one poll slice, so a set stopping_ is seen within about 20 ms.
constexpr int poll_ms = 20;

int listen_on_loopback(int& port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    int yes = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free port; getsockname below reads back which one.
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, 64) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(fd);
        return -1;
    }
    port = ntohs(address.sin_port);
    return fd;
}

// Returns false once stopping_ is set or poll fails, so callers end their loop instead of blocking
// in recv or accept.
bool wait_readable(int fd, const std::atomic<bool>& stopping) {
    while (!stopping.load()) {
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, poll_ms);
        if (ready > 0) return true;
        if (ready < 0) return false;
    }
    return false;
}

std::size_t content_length(const std::string& head) {
    std::string lower = head;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const std::size_t at = lower.find("\r\ncontent-length:");
    if (at == std::string::npos) return 0;
    // 17 is the length of "\r\ncontent-length:"; strtoul skips the spaces after the colon. With no
    // such header the body is taken as empty.
    return std::strtoul(head.c_str() + at + 17, nullptr, 10);
}

bool write_all(int fd, const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of SIGPIPE;
        // partial sends are resumed from `sent`.
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

std::string http_response(int status, const std::string& extra_headers, const std::string& body,
                          bool keep_alive) {
    // Content-Length comes from the body, e.g. "page" gives "Content-Length: 4".
    return "HTTP/1.1 " + std::to_string(status) + " Status\r\n" + extra_headers +
           "Content-Length: " + std::to_string(body.size()) + "\r\n" +
           (keep_alive ? "" : "Connection: close\r\n") + "\r\n" + body;
}

RawServer::RawServer(Responder responder) : responder_(std::move(responder)) {
    listener_ = listen_on_loopback(port_);
    if (listener_ >= 0) acceptor_ = std::thread([this] { accept_loop(); });
}

RawServer::~RawServer() {
    stopping_ = true;
    // The acceptor is joined first so no worker can be added after workers_ is swapped out.
    if (acceptor_.joinable()) acceptor_.join();
    std::vector<std::thread> workers;
    {
        std::lock_guard guard(lock_);
        workers.swap(workers_);
    }
    // Joined outside lock_, because workers take lock_ to record requests.
    for (std::thread& worker : workers) worker.join();
    if (listener_ >= 0) ::close(listener_);
}

std::string RawServer::base_url() const {
    return "http://127.0.0.1:" + std::to_string(port_);
}

std::vector<std::string> RawServer::requests() const {
    std::lock_guard guard(lock_);
    return requests_;
}

void RawServer::accept_loop() {
    while (wait_readable(listener_, stopping_)) {
        const int socket = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        // A failed accept is skipped and the loop polls again.
        if (socket < 0) continue;
        ++connections_;
        std::lock_guard guard(lock_);
        workers_.emplace_back([this, socket] {
            serve(socket);
            ::close(socket);
        });
    }
}

void RawServer::serve(int socket) {
    std::string pending;
    char buffer[4096];
    while (true) {
        std::size_t head_end;
        while ((head_end = pending.find("\r\n\r\n")) == std::string::npos) {
            if (!wait_readable(socket, stopping_)) return;
            const ssize_t n = ::recv(socket, buffer, sizeof buffer, 0);
            if (n <= 0) return;
            pending.append(buffer, static_cast<std::size_t>(n));
        }
        // The head end plus the 4 bytes of the blank line plus the body length, e.g. blank line at
        // 40 and Content-Length 5 give 49; bytes beyond that stay in `pending` for the next
        // request.
        const std::size_t total = head_end + 4 + content_length(pending.substr(0, head_end + 2));
        while (pending.size() < total) {
            if (!wait_readable(socket, stopping_)) return;
            const ssize_t n = ::recv(socket, buffer, sizeof buffer, 0);
            if (n <= 0) return;
            pending.append(buffer, static_cast<std::size_t>(n));
        }
        const std::string request = pending.substr(0, total);
        pending.erase(0, total);
        {
            std::lock_guard guard(lock_);
            // Recorded before the responder runs, so requests() shows it even while its reply
            // stalls.
            requests_.push_back(request);
        }
        const Reply reply = responder_(request);
        if (!write_all(socket, reply.bytes)) return;
        for (const char byte : reply.drip) {
            if (stopping_.load()) return;
            ::usleep(static_cast<useconds_t>(reply.drip_every.count()) * 1000);
            if (!write_all(socket, std::string(1, byte))) return;
        }
        // The socket is closed only after the server starts stopping.
        if (reply.hold_open) {
            while (!stopping_.load()) ::usleep(poll_ms * 1000);
            return;
        }
        if (!reply.keep_alive) return;
    }
}

// Binds a free port and closes it at once, leaving nothing listening there.
int closed_port() {
    int port = 0;
    const int fd = listen_on_loopback(port);
    if (fd >= 0) ::close(fd);
    return port;
}

}  // namespace net_test
