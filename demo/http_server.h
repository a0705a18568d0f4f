#pragma once
// A small HTTP/1.1 server on 127.0.0.1: one thread per connection, keep-alive, origin-form and
// absolute-form (proxy) request targets. Besides answering, a handler may tell it to drop the
// connection without an answer, to reset it, to stall in the middle of the body or to close it
// there, which the reliability tests need and which a general-purpose server library does not
// offer.
#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace demo {

struct HttpRequest {
  std::string method;
  std::string target;  // as sent
  std::string host;    // from an absolute-form target, else from the Host header; no port
  std::string path;    // starts with "/"
  std::string query;   // after "?", raw
  bool absolute_form = false;
};

struct HttpResponse {
  // drop: closed without an answer; reset: closed with a TCP reset, no answer; stall: half the
  // body, then silence; cut: half the body, then closed at once.
  enum class Action { answer, drop, reset, stall, cut };
  Action action = Action::answer;
  int status = 200;
  std::string content_type;
  std::string body;
  // Further header lines as sent ("Retry-After", "Set-Cookie", ...), without CR LF.
  std::vector<std::string> extra_headers;
  int delay_ms = 0;  // wait before answering (or dropping)
  int stall_ms = 0;  // stall: how long half the body hangs before the close; 0 = until stop()
};

// What a connection beyond the per-client connection limit gets: reset at once, as a firewall
// does, or a 503 answer and a close, as a busy front server does.
enum class OverLimit { reset, busy };

class HttpServer {
 public:
  using Handler = std::function<HttpResponse(const HttpRequest&)>;

  explicit HttpServer(Handler handler);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Binds 127.0.0.1:port (0 = any free port) and starts serving; false when binding fails.
  bool start(uint16_t port);
  // Closes every connection, wakes stalled and delayed answers and joins all threads.
  void stop();
  uint16_t port() const { return port_; }

  // At most `per_client` open connections per client address (0: no limit), as real hosts
  // allow one client. May change while serving; connections already open stay.
  void set_connection_limit(int per_client, OverLimit answer = OverLimit::reset);
  // Connections turned away by the limit so far.
  long limited_connections() const { return limited_; }

 private:
  struct Connection {
    int fd = -1;
    std::thread thread;
    std::atomic<bool> done{false};
    uint32_t client = 0;      // the peer's IPv4 address
    bool over_limit = false;  // answered 503 and closed, not counted against the limit
  };

  void accept_loop();
  void serve(Connection& conn);
  bool wait_or_stop(int ms);  // false when stop() came first
  void reap(bool all);

  Handler handler_;
  int listen_fd_ = -1;
  int wake_fd_ = -1;  // eventfd, readable once stop() ran
  uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread acceptor_;
  std::mutex connections_lock_;  // guards connections_, every fd in it and open_per_client_
  std::list<std::unique_ptr<Connection>> connections_;
  std::map<uint32_t, int> open_per_client_;  // counted connections still open
  std::atomic<int> connection_limit_{0};
  std::atomic<OverLimit> over_limit_answer_{OverLimit::reset};
  std::atomic<long> limited_{0};
};

}  // namespace demo
