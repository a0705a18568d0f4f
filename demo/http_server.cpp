/*
 * Runs HttpServer. start binds a loopback listening socket and launches accept_loop, which checks
 * the per-client limit and spawns one serve thread per accepted connection. serve reads each
 * request head and body, parses the head with parse_head and asks the handler for a response. It
 * then writes that response or carries out the handler's drop, reset, stall or cut action. stop
 * sets stopping_ and writes the eventfd so that every poll wakes, shuts down the open sockets and
 * joins all threads through reap. connections_lock_ is shared by the acceptor and the serve
 * threads for the connection list, each fd in it and the per-client counts.
 */
#include "demo/http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>

namespace demo {
namespace {

// A buffered head that grows past this size with no blank line yet closes the connection without
// an answer.
constexpr size_t max_header_bytes = 64 * 1024;
// Applies to each poll while waiting for more head bytes, so a quiet keep-alive connection closes
// after a minute.
constexpr int idle_timeout_ms = 60 * 1000;

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
  return std::string(s.substr(b, e - b));
}

// Cuts at the last colon, so "site.test:8080" becomes "site.test".
std::string strip_port(const std::string& host) {
  const size_t colon = host.rfind(':');
  return colon == std::string::npos ? host : host.substr(0, colon);
}

const char* reason(int status) {
  switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    // Any other status, such as 302, is sent with the reason phrase "Status".
    default: return "Status";
  }
}

bool send_all(int fd, const char* data, size_t size) {
  while (size > 0) {
    // MSG_NOSIGNAL makes a write to a closed peer fail with an error instead of raising SIGPIPE.
    ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Splits the request head into the request; false when it is malformed.
bool parse_head(const std::string& head, HttpRequest& req, size_t& content_length, bool& keep_alive) {
  size_t line_end = head.find("\r\n");
  const std::string line = head.substr(0, line_end);
  // The method ends at the first space and the version starts after the last one, so "GET /a b
  // HTTP/1.1" gives the target "/a b".
  const size_t sp1 = line.find(' '), sp2 = line.rfind(' ');
  if (sp1 == std::string::npos || sp2 == sp1) return false;
  req.method = line.substr(0, sp1);
  req.target = line.substr(sp1 + 1, sp2 - sp1 - 1);
  const std::string version = line.substr(sp2 + 1);
  // Only HTTP/1.1 defaults to keep-alive; a Connection header can still turn it on or off.
  keep_alive = version == "HTTP/1.1";
  content_length = 0;
  std::string host_header;
  for (size_t pos = line_end + 2; pos < head.size();) {
    size_t end = head.find("\r\n", pos);
    if (end == std::string::npos) end = head.size();
    const std::string field = head.substr(pos, end - pos);
    pos = end + 2;
    const size_t colon = field.find(':');
    if (colon == std::string::npos) continue;
    const std::string name = lower(trim(field.substr(0, colon)));
    const std::string value = trim(std::string_view(field).substr(colon + 1));
    if (name == "host") host_header = value;
    // strtoull gives 0 for a non-numeric value, and a repeated header keeps the last value.
    if (name == "content-length") content_length = std::strtoull(value.c_str(), nullptr, 10);
    if (name == "connection" || name == "proxy-connection") {
      const std::string v = lower(value);
      if (v == "close") keep_alive = false;
      // Proxy-Connection can only turn keep-alive off, never on.
      if (v == "keep-alive" && name == "connection") keep_alive = true;
    }
  }
  std::string rest = req.target;
  const std::string lt = lower(rest.substr(0, 8));
  if (lt.rfind("http://", 0) == 0 || lt.rfind("https://", 0) == 0) {
    req.absolute_form = true;
    rest = rest.substr(rest.find("//") + 2);
    const size_t slash = rest.find_first_of("/?");
    req.host = lower(strip_port(rest.substr(0, slash)));
    rest = slash == std::string::npos ? "/" : rest.substr(slash);
    if (rest[0] == '?') rest = "/" + rest;
  } else {
    req.host = lower(strip_port(host_header));
  }
  const size_t q = rest.find('?');
  req.path = rest.substr(0, q);
  req.query = q == std::string::npos ? "" : rest.substr(q + 1);
  // Also fails on a path such as "*" or on an empty one, which the caller answers with 400.
  return !req.path.empty() && req.path[0] == '/';
}

}  // namespace

HttpServer::HttpServer(Handler handler) : handler_(std::move(handler)) {}

HttpServer::~HttpServer() { stop(); }

bool HttpServer::start(uint16_t port) {
  // Calling start again while the server is running fails without touching the running server.
  if (listen_fd_ >= 0) return false;
  listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listen_fd_ < 0) return false;
  int one = 1;
  ::setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  // getsockname reads back the port the kernel chose when port is 0.
  if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(listen_fd_, 1024) != 0 ||
      ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    ::close(listen_fd_);
    listen_fd_ = -1;
    return false;
  }
  port_ = ntohs(addr.sin_port);
  // The eventfd is never read, so once stop writes it, it stays readable and every later poll on
  // it returns at once.
  wake_fd_ = ::eventfd(0, EFD_CLOEXEC);
  stopping_ = false;
  acceptor_ = std::thread([this] { accept_loop(); });
  return true;
}

void HttpServer::stop() {
  if (listen_fd_ < 0) return;
  // Set before the wake write, so every thread woken by the eventfd already sees stopping_.
  stopping_ = true;
  uint64_t one = 1;
  [[maybe_unused]] ssize_t w = ::write(wake_fd_, &one, sizeof one);
  if (acceptor_.joinable()) acceptor_.join();
  {
    std::lock_guard<std::mutex> lock(connections_lock_);
    // Only shutdown here: each serve thread closes its own fd, and the shutdown makes its blocked
    // recv or poll return.
    for (auto& c : connections_)
      if (c->fd >= 0) ::shutdown(c->fd, SHUT_RDWR);
  }
  // Joins every serve thread, finished or not; they all end once their sockets are shut down.
  reap(true);
  ::close(listen_fd_);
  ::close(wake_fd_);
  listen_fd_ = wake_fd_ = -1;
}

bool HttpServer::wait_or_stop(int ms) {
  pollfd p{wake_fd_, POLLIN, 0};
  // A non-positive ms waits until stop, which a stall with stall_ms 0 relies on.
  if (ms <= 0) {
    while (!stopping_) ::poll(&p, 1, 1000);
    return false;
  }
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!stopping_) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        until - std::chrono::steady_clock::now()).count();
    if (left <= 0) return true;
    ::poll(&p, 1, static_cast<int>(std::min<long long>(left, 1000)));
  }
  return false;
}

// Finished connections are moved out under the lock and joined outside it, because each serve
// thread takes the same lock at its end.
void HttpServer::reap(bool all) {
  std::list<std::unique_ptr<Connection>> finished;
  {
    std::lock_guard<std::mutex> lock(connections_lock_);
    for (auto it = connections_.begin(); it != connections_.end();) {
      if (all || (*it)->done) {
        finished.push_back(std::move(*it));
        it = connections_.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (auto& c : finished) c->thread.join();
}

void HttpServer::accept_loop() {
  pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {wake_fd_, POLLIN, 0}};
  while (!stopping_) {
    // On a timeout or error, finished connections are still reaped, so the list stays short while
    // no client connects.
    if (::poll(fds, 2, 1000) <= 0) {
      reap(false);
      continue;
    }
    // The eventfd woke the poll, or stop ran meanwhile.
    if (stopping_) break;
    if (!(fds[0].revents & POLLIN)) continue;
    sockaddr_in peer{};
    socklen_t peer_len = sizeof peer;
    int fd = ::accept4(listen_fd_, reinterpret_cast<sockaddr*>(&peer), &peer_len, SOCK_CLOEXEC);
    if (fd < 0) continue;
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    reap(false);
    std::lock_guard<std::mutex> lock(connections_lock_);
    const uint32_t client = ntohl(peer.sin_addr.s_addr);
    const int limit = connection_limit_;
    // operator[] adds a client that has not been seen with a count of 0.
    const bool over_limit = limit > 0 && open_per_client_[client] >= limit;
    if (over_limit) {
      ++limited_;
      if (over_limit_answer_ == OverLimit::reset) {
        // A zero linger makes the close send a reset instead of a FIN.
        const linger abort_on_close{1, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort_on_close, sizeof abort_on_close);
        ::close(fd);
        continue;
      }
    } else {
      ++open_per_client_[client];
    }
    auto conn = std::make_unique<Connection>();
    conn->fd = fd;
    conn->client = client;
    conn->over_limit = over_limit;
    Connection* raw = conn.get();
    connections_.push_back(std::move(conn));
    // The lock stays held until this iteration ends, so the thread object is stored before the
    // serve thread can take the lock for its cleanup.
    raw->thread = std::thread([this, raw] { serve(*raw); });
  }
}

void HttpServer::serve(Connection& conn) {
  const int fd = conn.fd;
  std::string buffer;
  char chunk[16 * 1024];
  bool open = true;
  bool reset = false;  // close with a TCP reset instead of a FIN
  while (open && !stopping_) {
    // Read one request head.
    size_t head_end;
    // Bytes past a head stay in buffer, so pipelined requests are read from it before recv is
    // called again.
    while ((head_end = buffer.find("\r\n\r\n")) == std::string::npos) {
      if (buffer.size() > max_header_bytes) { open = false; break; }
      pollfd p[2] = {{fd, POLLIN, 0}, {wake_fd_, POLLIN, 0}};
      // POLLHUP counts as readable, so a closed peer yields recv 0 and ends the loop.
      if (::poll(p, 2, idle_timeout_ms) <= 0 || stopping_ || !(p[0].revents & (POLLIN | POLLHUP))) {
        open = false;
        break;
      }
      ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
      if (n <= 0) { open = false; break; }
      buffer.append(chunk, static_cast<size_t>(n));
    }
    if (!open) break;
    HttpRequest req;
    size_t content_length = 0;
    bool keep_alive = false;
    // A malformed head is still parsed for Content-Length and its body consumed, though the 400
    // answer then closes the connection anyway.
    const bool ok = parse_head(buffer.substr(0, head_end), req, content_length, keep_alive);
    buffer.erase(0, head_end + 4);
    // This wait neither polls the eventfd nor times out; stop's shutdown makes recv return 0.
    while (buffer.size() < content_length) {
      ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
      if (n <= 0) { open = false; break; }
      buffer.append(chunk, static_cast<size_t>(n));
    }
    if (!open) break;
    buffer.erase(0, content_length);

    HttpResponse res;
    if (!ok) {
      res.status = 400;
      res.content_type = "text/plain";
      keep_alive = false;
    } else if (conn.over_limit) {
      res.status = 503;
      res.content_type = "text/html";
      res.body = "<html><body>Service Unavailable</body></html>";
      keep_alive = false;
    } else {
      try {
        res = handler_(req);
      } catch (...) {
        // A throwing handler gets a fresh 500 response, so nothing it had set survives.
        res = HttpResponse{};
        res.status = 500;
        res.content_type = "text/plain";
      }
    }
    // The delay comes before every action, drop and reset included; a stop during the delay closes
    // without any answer.
    if (res.delay_ms > 0 && !wait_or_stop(res.delay_ms)) break;
    if (res.action == HttpResponse::Action::drop) break;
    if (res.action == HttpResponse::Action::reset) {
      reset = true;
      break;
    }
    std::string head = "HTTP/1.1 " + std::to_string(res.status) + " " + reason(res.status) + "\r\n";
    if (!res.content_type.empty()) head += "Content-Type: " + res.content_type + "\r\n";
    for (const std::string& line : res.extra_headers) head += line + "\r\n";
    // Content-Length always gives the full body size, also for HEAD and for stall and cut, which
    // send only half.
    head += "Content-Length: " + std::to_string(res.body.size()) + "\r\n";
    head += keep_alive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
    const bool with_body = req.method != "HEAD";
    if (res.action == HttpResponse::Action::stall || res.action == HttpResponse::Action::cut) {
      send_all(fd, head.data(), head.size());
      // Half rounds down: a 101-byte body sends 50 bytes.
      if (with_body) send_all(fd, res.body.data(), res.body.size() / 2);
      // Waits stall_ms, or until stop when stall_ms is 0, and then closes.
      if (res.action == HttpResponse::Action::stall) wait_or_stop(res.stall_ms);
      break;
    }
    // Head and body go out in one send_all call.
    if (with_body) head += res.body;
    if (!send_all(fd, head.data(), head.size())) break;
    open = keep_alive;
  }
  {
    std::lock_guard<std::mutex> lock(connections_lock_);
    // Closing under the lock and setting fd to -1 keeps stop from shutting down a descriptor that
    // is already closed and may have been reused.
    if (reset) {
      // A zero linger makes the close send a reset instead of a FIN.
      const linger abort_on_close{1, 0};
      ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort_on_close, sizeof abort_on_close);
    } else {
      ::shutdown(fd, SHUT_RDWR);
    }
    ::close(fd);
    conn.fd = -1;
    // Over-limit connections were never counted, so only counted ones decrement; a count that
    // reaches 0 is erased.
    if (!conn.over_limit) {
      const auto counted = open_per_client_.find(conn.client);
      if (counted != open_per_client_.end() && --counted->second <= 0)
        open_per_client_.erase(counted);
    }
  }
  // Set last, after the fd is closed and the count released, so reap joins only a thread that has
  // nothing left to do.
  conn.done = true;
}

void HttpServer::set_connection_limit(int per_client, OverLimit answer) {
  // The answer is stored before the limit. Since accept_loop reads the limit first, a connection
  // that sees the new limit also sees the new answer.
  over_limit_answer_ = answer;
  connection_limit_ = per_client;
}

}  // namespace demo
