#pragma once
// An in-process cpp-httplib server on 127.0.0.1 at a free port, stopped on destruction.
#include <httplib.h>

#include <memory>
#include <string>
#include <thread>

#include "platform/net/runtime.h"
#include "test_certificates.h"

namespace net_test {

class LocalHttpServer {
  public:
    explicit LocalHttpServer(
        std::unique_ptr<httplib::Server> server = std::make_unique<httplib::Server>(),
        std::size_t threads = 32)
        : server_(std::move(server)) {
        server_->new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
        server_->set_keep_alive_max_count(1000);
    }
    ~LocalHttpServer() { stop(); }
    LocalHttpServer(const LocalHttpServer&) = delete;
    LocalHttpServer& operator=(const LocalHttpServer&) = delete;

    httplib::Server& routes() { return *server_; }

    // Binds (so connections queue at once) and serves on a thread.
    void start() {
        port_ = server_->bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_->listen_after_bind(); });
    }
    void stop() {
        if (!thread_.joinable()) return;
        // The server waits for idle keep-alive connections to end before it stops.
        platform::net::close_idle_connections();
        server_->stop();
        thread_.join();
    }
    int port() const { return port_; }
    std::string base_url(const char* scheme = "http") const {
        return std::string(scheme) + "://127.0.0.1:" + std::to_string(port_);
    }

  private:
    std::unique_ptr<httplib::Server> server_;
    int port_ = -1;
    std::thread thread_;
};

// A started TLS server with the test certificates that answers "/tls" with "secret"; nullptr
// when openssl could not make the certificates.
inline std::unique_ptr<LocalHttpServer> start_tls_secret_server() {
    const auto& certificates = test_certificates();
    if (!certificates.ok) return nullptr;
    auto server = std::make_unique<LocalHttpServer>(std::make_unique<httplib::SSLServer>(
        certificates.server_cert.c_str(), certificates.server_key.c_str()));
    server->routes().Get("/tls", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("secret", "text/plain");
    });
    server->start();
    return server;
}

}  // namespace net_test
