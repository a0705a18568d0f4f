/*
 * Holds the process's one libcurl set-up. A never-destroyed Runtime, built on first use, does the
 * global init and makes a share handle for cookies, DNS and TLS sessions, with one mutex per data
 * kind. It also owns the pool of idle easy handles. The free functions all reach it through
 * runtime(). When the init or the share fails, ok() is false, no handle is lent and the share
 * reads as nullptr.
 */
#include "platform/net/curl_runtime.h"

#include <array>
#include <cstdlib>
#include <mutex>

#include "platform/net/handle_pool.h"
#include "platform/net/immortal.h"
#include "platform/net/runtime.h"

namespace platform::net {
namespace detail {
namespace {

// Declared ahead because the constructor registers it with atexit.
void stop_closing_idle_handles_at_exit();

class Runtime {
  public:
    Runtime() {
        ok_ = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
        if (!ok_) return;
        share_ = curl_share_init();
        if (share_ == nullptr) return;
        curl_share_setopt(share_, CURLSHOPT_LOCKFUNC, &Runtime::lock);
        curl_share_setopt(share_, CURLSHOPT_UNLOCKFUNC, &Runtime::unlock);
        // libcurl passes this pointer back to lock and unlock, so the Runtime must not move;
        // copying is deleted below.
        curl_share_setopt(share_, CURLSHOPT_USERDATA, this);
        curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
        curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
        curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
        // Registered after libcurl's set-up, so it runs before that set-up's own clean-up.
        std::atexit(stop_closing_idle_handles_at_exit);
    }

    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    HandlePool& pool() { return pool_; }

    bool ok() const { return ok_ && share_ != nullptr; }
    CURLSH* share() const { return ok() ? share_ : nullptr; }

  private:
    static void lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
        static_cast<Runtime*>(self)->share_locks_[index(data)].lock();
    }
    static void unlock(CURL*, curl_lock_data data, void* self) {
        static_cast<Runtime*>(self)->share_locks_[index(data)].unlock();
    }
    // Any lock kind outside the array falls to mutex 0.
    static std::size_t index(curl_lock_data data) {
        const auto i = static_cast<std::size_t>(data);
        return i < CURL_LOCK_DATA_LAST ? i : 0;
    }

    bool ok_ = false;
    CURLSH* share_ = nullptr;
    // One mutex per kind of shared data, as libcurl asks.
    std::array<std::mutex, CURL_LOCK_DATA_LAST> share_locks_;
    HandlePool pool_;
};

// Never destroyed: a worker may still be inside a request while the process exits.
Runtime& runtime() {
    // A function-local static: the first caller, from any thread, builds it once.
    static Immortal<Runtime> instance;
    return instance.get();
}

void stop_closing_idle_handles_at_exit() {
    runtime().pool().stop();
}

}  // namespace

CURLSH* shared_store() {
    return runtime().share();
}

EasyHandle take_handle(const std::string& origin, bool cookie_engine) {
    if (!runtime().ok()) return nullptr;
    return runtime().pool().take(origin, cookie_engine);
}

void give_back(EasyHandle handle, const std::string& origin, bool cookie_engine) {
    runtime().pool().give_back(std::move(handle), origin, cookie_engine);
}

}  // namespace detail

// The first call anywhere builds the Runtime, which runs libcurl's global init.
bool global_init() {
    return detail::runtime().ok();
}

void close_idle_connections() {
    detail::runtime().pool().close_idle();
}

bool wait_until_idle_connections_closed(std::chrono::milliseconds at_most) {
    return detail::runtime().pool().wait_until_empty(at_most);
}

}  // namespace platform::net
