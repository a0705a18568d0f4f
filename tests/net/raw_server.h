#pragma once
// A small HTTP/1.1 server on 127.0.0.1 for transport tests: it records every request byte for
// byte as it arrived and answers with whatever the test's responder returns, so a test can
// check the exact wire format and send answers no ordinary server would (stalls, odd headers).
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace net_test {

struct Reply {
    std::string bytes;        // written as given
    bool hold_open = false;   // then send nothing more until the server stops (a stall)
    bool keep_alive = false;  // read the next request on the same connection
    // Written after `bytes`, one byte every drip_every (a server that drips its answer).
    std::string drip = "";
    std::chrono::milliseconds drip_every{0};
};

// A whole response with Content-Length; extra_headers are lines each ending in CR LF.
std::string http_response(int status, const std::string& extra_headers, const std::string& body,
                          bool keep_alive = false);

class RawServer {
  public:
    using Responder = std::function<Reply(const std::string& request)>;
    explicit RawServer(Responder responder);
    ~RawServer();
    RawServer(const RawServer&) = delete;
    RawServer& operator=(const RawServer&) = delete;

    int port() const { return port_; }
    std::string base_url() const;  // "http://127.0.0.1:PORT"
    // Each request's head and body as received.
    std::vector<std::string> requests() const;
    int connections() const { return connections_.load(); }

  private:
    void accept_loop();
    void serve(int socket);

    Responder responder_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<int> connections_{0};
    mutable std::mutex lock_;  // guards requests_ and workers_
    std::vector<std::string> requests_;
    std::vector<std::thread> workers_;
    std::thread acceptor_;
};

// A local port with nothing listening on it.
int closed_port();

}  // namespace net_test
