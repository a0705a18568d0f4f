// Many threads fetching one page from a local server, as the chapter workers do: requests per
// second with keep-alive connections kept between requests and with a fresh connection each.
// Beside it, the same URLs fetched in the same run by the curl command line tool with 64
// transfers in parallel: the practical limit of the loopback and the server on this machine.
//
// The server is the demo sites' HTTP server: it answers without waiting for delayed
// acknowledgements (TCP_NODELAY, head and body in one write) and its listen queue holds a
// thousand connections. A short queue overflows when 64 clients connect at once; each dropped
// handshake then costs a retransmission of one second or more, and one dropped often enough
// fails its request on the connect timeout.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "demo/http_server.h"
#include "platform/net/request_flags.h"
#include "platform/net/runtime.h"
#include "platform/net/session.h"
#include "platform/net/transfer_settings.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int total_requests = 2000;
constexpr int client_threads = 64;
constexpr std::size_t page_bytes = 20 * 1024;

class PageServer {
  public:
    PageServer()
        : server_([page = std::string(page_bytes, 'a')](const demo::HttpRequest&) {
              demo::HttpResponse res;
              res.content_type = "text/html";
              res.body = page;
              return res;
          }) {
        started_ = server_.start(0);
    }
    ~PageServer() {
        platform::net::close_idle_connections();
        server_.stop();
    }
    bool started() const { return started_; }
    int port() const { return server_.port(); }

  private:
    demo::HttpServer server_;
    bool started_ = false;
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

struct CurlRun {
    double seconds = 0;
    int failed = 0;
};

// The curl tool fetches total_requests pages, 64 at a time; nullopt when it cannot be run.
// Each transfer prints its status and size, so that short or failed answers count as failed.
std::optional<CurlRun> curl_fetch_all(int port, bool reuse_connections) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("net-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path config = dir / "urls.conf", report = dir / "report.txt";
    {
        std::ofstream out(config);
        for (int i = 0; i < total_requests; ++i) {
            out << "url = \"http://127.0.0.1:" << port << "/page\"\noutput = \"/dev/null\"\n";
        }
    }
    std::vector<std::string> args = {"curl",           "--silent",
                                     "--parallel",     "--parallel-immediate",
                                     "--parallel-max", std::to_string(client_threads),
                                     "--noproxy",      "*",
                                     "--write-out",    "%{http_code} %{size_download}\\n",
                                     "--config",       config.string()};
    // Without reuse every answer closes its connection, as the program's fresh connections do.
    if (!reuse_connections) args.insert(args.end(), {"--header", "Connection: close"});
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, report.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    // Its parallel progress meter ignores --silent.
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const auto start = Clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, "curl", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    if (spawned != 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
        WEXITSTATUS(status) == 127) {
        fs::remove_all(dir);
        return std::nullopt;
    }
    CurlRun run;
    run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::ifstream in(report);
    int good = 0;
    for (std::string line; std::getline(in, line);) {
        if (line == "200 " + std::to_string(page_bytes)) ++good;
    }
    run.failed = total_requests - good;
    fs::remove_all(dir);
    return run;
}

void BM_ParallelGets(benchmark::State& state) {
    platform::net::global_init();
    platform::net::TransferSettings settings;
    settings.reuse_connections = state.range(0) != 0;
    platform::net::set_transfer_settings(settings);
    platform::net::close_idle_connections();
    PageServer server;
    if (!server.started()) {
        state.SkipWithError("the page server did not start");
        return;
    }
    int failures = 0;
    double client_seconds = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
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
        client_seconds += std::chrono::duration<double>(Clock::now() - start).count();
        failures += failed.load();
    }
    platform::net::close_idle_connections();
    state.SetItemsProcessed(state.iterations() * total_requests);
    state.counters["failed"] = failures;
    std::string label = settings.reuse_connections ? "keep-alive reuse" : "fresh connection each";

    // The curl tool on the same URLs, as many rounds, outside the measured time.
    double curl_seconds = 0;
    int curl_failures = 0;
    bool curl_ran = true;
    for (benchmark::IterationCount i = 0; i < state.iterations() && curl_ran; ++i) {
        const std::optional<CurlRun> run =
            curl_fetch_all(server.port(), settings.reuse_connections);
        curl_ran = run.has_value();
        if (!curl_ran) break;
        curl_seconds += run->seconds;
        curl_failures += run->failed;
    }
    if (curl_ran && curl_seconds > 0 && client_seconds > 0) {
        const double requests = static_cast<double>(state.iterations()) * total_requests;
        const double client_rate = requests / client_seconds, curl_rate = requests / curl_seconds;
        state.counters["curl_per_s"] = curl_rate;
        state.counters["curl_failed"] = curl_failures;
        state.counters["vs_curl"] = client_rate / curl_rate;
    } else {
        label += "; the curl tool could not be run";
    }
    state.SetLabel(label);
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
