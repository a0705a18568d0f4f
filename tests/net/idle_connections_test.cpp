// Kept-alive connections that idle are let go: a burst of requests leaves at most the pool's cap
// of connections open, and those close at the idle limit, or at once when asked, handing back
// every descriptor the burst took. However many requests want to run, no more handles than
// allowed are open at once. The server runs in this process; its own sockets are not counted.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "local_http_server.h"
#include "platform/net/request_flags.h"
#include "platform/net/runtime.h"
#include "platform/net/session.h"
#include "platform/net/transfer_settings.h"
#include "platform/threads/workers.h"
#include "tests/support/open_descriptors.h"

namespace {

using namespace platform::net;
using namespace std::chrono_literals;

constexpr std::uint32_t plain_flags =
    request_flags::reload | request_flags::need_file | request_flags::ignore_redirect_to_https;
constexpr int burst = 24;
constexpr auto hang_guard = 60s;  // only a hang reaches it

// Answers only once `expected` requests are in, so that all of them are in flight at once and
// each holds a connection of its own.
class Gate {
  public:
    explicit Gate(int expected) : expected_(expected) {}
    void arrive_and_wait() {
        std::unique_lock lock(lock_);
        if (++arrived_ >= expected_) opened_.notify_all();
        opened_.wait_for(lock, hang_guard, [this] { return arrived_ >= expected_; });
    }
    void expect(int expected) {
        std::lock_guard lock(lock_);
        arrived_ = 0;
        expected_ = expected;
    }

  private:
    std::mutex lock_;  // guards arrived_, expected_
    std::condition_variable opened_;
    int arrived_ = 0;
    int expected_;
};

std::string fetch(int port) {
    const Session session("Agent/1");
    auto request = session.open_request("127.0.0.1", port, "GET", "/page", plain_flags);
    if (!request || !request->send("", "")) return "";
    return request->take_body();
}

class IdleConnections : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(global_init());
        server_.routes().Get("/page", [this](const httplib::Request&, httplib::Response& res) {
            gate_.arrive_and_wait();
            res.set_content("page", "text/plain");
        });
        server_.start();
        // The descriptors a request leaves behind for good (libcurl's own set-up) are taken
        // before counting.
        gate_.expect(1);
        ASSERT_EQ(fetch(server_.port()), "page");
        close_idle_connections();
        baseline_ = client_descriptors();
    }
    void TearDown() override { set_transfer_settings(TransferSettings{}); }

    int client_descriptors() const { return test_support::open_descriptors(server_.port()); }

    // `burst` requests at once, all answered.
    void run_burst() {
        gate_.expect(burst);
        std::vector<std::thread> threads;
        std::vector<std::string> bodies(burst);
        for (int i = 0; i < burst; ++i) {
            threads.emplace_back([this, &bodies, i] { bodies[i] = fetch(server_.port()); });
        }
        for (auto& thread : threads) thread.join();
        EXPECT_EQ(std::count(bodies.begin(), bodies.end(), "page"), burst);
    }

    Gate gate_{1};
    net_test::LocalHttpServer server_{std::make_unique<httplib::Server>(), burst + 8};
    int baseline_ = 0;
};

TEST_F(IdleConnections, ABurstKeepsAtMostTheCapAndItsIdleConnectionsClose) {
    struct Case {
        const char* name;
        std::size_t cap;
        bool closed_by_the_idle_limit;  // else by close_idle_connections
    };
    const Case cases[] = {
        {"all kept, closed at the idle limit", 64, true},
        {"all kept, closed when asked", 64, false},
        {"some kept, closed at the idle limit", 8, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TransferSettings settings;
        settings.max_idle_connections = c.cap;
        settings.idle_connection_limit = std::chrono::hours(1);  // nothing closes by itself yet
        set_transfer_settings(settings);

        run_burst();
        const int kept = std::min<int>(burst, static_cast<int>(c.cap));
        const int held = client_descriptors() - baseline_;
        // One socket per kept connection, and libcurl's wake-up pair of the handle keeping it.
        EXPECT_GE(held, kept);
        EXPECT_LE(held, 3 * kept);

        if (c.closed_by_the_idle_limit) {
            // A shorter limit applies to the connections already idling, from the next request
            // on: it finds them past the limit.
            settings.idle_connection_limit = 1ms;
            set_transfer_settings(settings);
            gate_.expect(1);
            EXPECT_EQ(fetch(server_.port()), "page");
            ASSERT_TRUE(wait_until_idle_connections_closed(hang_guard));
        } else {
            close_idle_connections();
        }
        EXPECT_EQ(client_descriptors(), baseline_);
    }
}

// The idle limit closes connections without any further request: a program that has gone
// quiet holds none for long.
TEST_F(IdleConnections, AQuietProgramLetsItsConnectionsGo) {
    TransferSettings settings;
    settings.idle_connection_limit = 50ms;
    set_transfer_settings(settings);
    run_burst();
    ASSERT_TRUE(wait_until_idle_connections_closed(hang_guard));
    EXPECT_EQ(client_descriptors(), baseline_);

    gate_.expect(1);
    EXPECT_EQ(fetch(server_.port()), "page") << "a new connection after the old ones closed";
}

// Requests beyond the most open handles wait for a handle: the server sees them in rounds of
// exactly that many (each round answered once it is full), and the client never holds more
// descriptors than those handles take.
TEST_F(IdleConnections, NoMoreHandlesOpenAtOnceThanAllowed) {
    constexpr int most = 4;
    TransferSettings settings;
    settings.max_open_handles = most;
    set_transfer_settings(settings);

    std::mutex lock;  // guards inside, most_inside, arrived
    std::condition_variable changed;
    int inside = 0, most_inside = 0, arrived = 0;
    server_.routes().Get("/round", [&](const httplib::Request&, httplib::Response& res) {
        std::unique_lock guard(lock);
        most_inside = std::max(most_inside, ++inside);
        const int round_end = (arrived++ / most + 1) * most;
        changed.notify_all();
        changed.wait_for(guard, hang_guard, [&] { return arrived >= round_end; });
        --inside;
        res.set_content("page", "text/plain");
    });
    std::mutex count_lock;  // guards descriptors_at_most
    int descriptors_at_most = 0;
    std::vector<std::thread> threads;
    std::vector<std::string> bodies(3 * most);
    for (std::size_t i = 0; i < bodies.size(); ++i) {
        threads.emplace_back([&, i] {
            const Session session("Agent/1");
            auto request =
                session.open_request("127.0.0.1", server_.port(), "GET", "/round", plain_flags);
            if (!request || !request->send("", "")) return;
            bodies[i] = request->take_body();
            // One count at a time: each count holds a descriptor of its own while it reads.
            std::lock_guard counting(count_lock);
            descriptors_at_most = std::max(descriptors_at_most, client_descriptors());
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(std::count(bodies.begin(), bodies.end(), "page"), 3 * most);
    EXPECT_EQ(most_inside, most);
    EXPECT_LE(descriptors_at_most - baseline_, 3 * most);
}

// A worker waiting for a handle while all are busy gives up at its stop request.
TEST_F(IdleConnections, AWorkerWaitingForAHandleStopsWhenAsked) {
    TransferSettings settings;
    settings.max_open_handles = 1;
    set_transfer_settings(settings);
    const Session session("Agent/1");
    auto busy = session.open_request("127.0.0.1", server_.port(), "GET", "/page", plain_flags);
    ASSERT_TRUE(busy);

    std::atomic<int> opened{-1};
    const auto worker = platform::threads::start_worker_thread([&] {
        opened =
            session.open_request("127.0.0.1", server_.port(), "GET", "/page", plain_flags) ? 1 : 0;
    });
    ASSERT_NE(worker, 0);
    EXPECT_TRUE(platform::threads::kill_thread(worker));  // returns once the worker has ended
    EXPECT_EQ(opened.load(), 0);

    busy.reset();  // its handle back: the next request gets it
    gate_.expect(1);
    EXPECT_EQ(fetch(server_.port()), "page");
}

}  // namespace
