// Many threads fetching one page from a local server, as the chapter workers do: requests per
// second with keep-alive connections kept between requests and with a fresh connection each.
#include <benchmark/benchmark.h>
#include <httplib.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/net/request_flags.h"
#include "platform/net/runtime.h"
#include "platform/net/session.h"
#include "platform/net/transfer_settings.h"

namespace {

constexpr int total_requests = 2000;
constexpr int client_threads = 64;
constexpr std::size_t page_bytes = 20 * 1024;

class PageServer {
  public:
    PageServer() : page_(page_bytes, 'a') {
        // Every client thread may hold a keep-alive connection, each takes a server thread.
        server_.new_task_queue = [] { return new httplib::ThreadPool(client_threads * 2); };
        server_.set_keep_alive_max_count(100000);
        server_.Get("/page", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content(page_, "text/html");
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
    }
    ~PageServer() {
        platform::net::close_idle_connections();
        server_.stop();
        thread_.join();
    }
    int port() const { return port_; }

  private:
    std::string page_;
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
};

bool fetch_page(int port) {
    namespace flags = platform::net::request_flags;
    const platform::net::Session session("bench");
    auto request =
        session.open_request("127.0.0.1", port, "GET", "/page",
                             flags::reload | flags::need_file | flags::ignore_redirect_to_https);
    if (!request || !request->send("Accept: */*", "")) return false;
    char buffer[1024];
    std::size_t size = 0;
    while (std::size_t n = request->read(buffer, sizeof buffer)) size += n;
    return size == page_bytes;
}

void BM_ParallelGets(benchmark::State& state) {
    platform::net::global_init();
    platform::net::TransferSettings settings;
    settings.reuse_connections = state.range(0) != 0;
    platform::net::set_transfer_settings(settings);
    platform::net::close_idle_connections();
    PageServer server;
    int failures = 0;
    for (auto _ : state) {
        std::atomic<int> next{0}, failed{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < client_threads; ++t) {
            threads.emplace_back([&] {
                while (next.fetch_add(1) < total_requests) {
                    if (!fetch_page(server.port())) ++failed;
                }
            });
        }
        for (auto& thread : threads) thread.join();
        failures += failed.load();
    }
    state.SetItemsProcessed(state.iterations() * total_requests);
    state.counters["failed"] = failures;
    state.SetLabel(settings.reuse_connections ? "keep-alive reuse" : "fresh connection each");
    platform::net::set_transfer_settings({});
}

BENCHMARK(BM_ParallelGets)
    ->Arg(1)
    ->Arg(0)
    ->Iterations(5)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
