#pragma once
// Internal: the easy handles that idle between requests, each keeping its live connection.
//
// A handle lent again reuses its connection (keep-alive). Idle handles are closed once they
// have idled past the transfer settings' limit, by a closer thread that runs only while some
// handle idles, and all at once when asked (a finished download, program end). Every handle,
// busy or idle, holds three descriptors (its connection and libcurl's wake-up pair), so both
// the idle handles and all handles together are capped: beyond that, a request waits for a
// handle to come back.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/net/curl_runtime.h"
#include "platform/net/transfer_settings.h"

namespace platform::net::detail {

class HandlePool {
  public:
    HandlePool() = default;
    // Never destroyed in the program (the runtime is immortal); stop() ends the closer.
    ~HandlePool();
    HandlePool(const HandlePool&) = delete;
    HandlePool& operator=(const HandlePool&) = delete;

    // An idle handle, the one that last talked to origin first, else a new one. While the
    // transfer settings' most open handles are all lent, waits for one to come back; empty
    // when the calling worker is asked to stop meanwhile, or libcurl cannot make a handle.
    EasyHandle take(const std::string& origin, bool cookie_engine);
    // Every handle taken comes back here. Keeps one that still holds its connection; closes
    // it when the pool is full.
    void give_back(EasyHandle handle, const std::string& origin, bool cookie_engine);
    void close_idle();
    // Ends the closer thread within a bounded wait; idle handles close no more on their own.
    void stop();

    // True once no handle idles and none is being closed; false when at_most passed first.
    bool wait_until_empty(std::chrono::milliseconds at_most);

  private:
    using Clock = std::chrono::steady_clock;
    struct IdleHandle {
        EasyHandle handle;
        std::string origin;
        bool cookie_engine = false;
        Clock::time_point since;
    };

    std::vector<IdleHandle> take_expired(Clock::time_point now);
    EasyHandle take_idle_locked(const std::string& origin, bool cookie_engine);
    Clock::time_point next_closing_locked() const;
    void release(std::vector<IdleHandle> handles);
    void start_closer();
    void close_expired_until_empty();

    std::mutex lock_;  // guards idle_, lent_, closing_, the closer's state and stopping_
    std::vector<IdleHandle> idle_;
    std::size_t lent_ = 0;  // handles taken and not yet given back
    std::condition_variable handle_returned_;
    int closing_ = 0;  // batches taken out of idle_ and not yet closed
    // As the transfer settings said when the last handle came back.
    Clock::duration idle_limit_ = TransferSettings{}.idle_connection_limit;
    std::condition_variable closer_wake_;   // a handle came with an earlier deadline; stop
    std::condition_variable pool_changed_;  // the pool emptied; the closer ended
    std::thread closer_;
    bool closer_running_ = false;
    Clock::time_point closer_deadline_ = Clock::time_point::max();
    bool stopping_ = false;
};

}  // namespace platform::net::detail
