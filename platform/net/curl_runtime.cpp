#include "platform/net/curl_runtime.h"

#include <array>
#include <chrono>
#include <mutex>
#include <vector>

#include "platform/net/immortal.h"
#include "platform/net/runtime.h"
#include "platform/net/transfer_settings.h"

namespace platform::net {
namespace detail {
namespace {

using Clock = std::chrono::steady_clock;

// Idle handles beyond this are closed; so are handles idle for longer than max_idle, whose
// connections the servers have most likely dropped. A download runs up to 301 workers that
// pause between chapters, so well over a hundred connections can be worth keeping.
constexpr std::size_t max_idle_handles = 256;
constexpr auto max_idle = std::chrono::seconds(60);

struct IdleHandle {
    EasyHandle handle;
    std::string origin;
    bool cookie_engine = false;
    Clock::time_point since;
};

class Runtime {
  public:
    Runtime() {
        ok_ = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
        if (!ok_) return;
        share_ = curl_share_init();
        if (share_ == nullptr) return;
        curl_share_setopt(share_, CURLSHOPT_LOCKFUNC, &Runtime::lock);
        curl_share_setopt(share_, CURLSHOPT_UNLOCKFUNC, &Runtime::unlock);
        curl_share_setopt(share_, CURLSHOPT_USERDATA, this);
        curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
        curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
        curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    }

    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    void close_idle() {
        std::vector<IdleHandle> idle;
        {
            std::lock_guard guard(pool_lock_);
            idle.swap(idle_);
        }
        // The handles close here, outside the pool lock: closing takes the share's locks.
    }

    bool ok() const { return ok_ && share_ != nullptr; }
    CURLSH* share() const { return ok() ? share_ : nullptr; }

    EasyHandle take(const std::string& origin, bool cookie_engine) {
        EasyHandle found;
        std::vector<IdleHandle> expired;
        {
            std::lock_guard guard(pool_lock_);
            const auto now = Clock::now();
            for (auto it = idle_.begin(); it != idle_.end();) {
                if (now - it->since > max_idle) {
                    expired.push_back(std::move(*it));
                    it = idle_.erase(it);
                } else {
                    ++it;
                }
            }
            // Most recently used first: the one that last talked to this origin, else any.
            auto pick = idle_.end();
            for (auto it = idle_.rbegin(); it != idle_.rend(); ++it) {
                if (it->cookie_engine != cookie_engine) continue;
                if (it->origin == origin) {
                    pick = std::prev(it.base());
                    break;
                }
                if (pick == idle_.end()) pick = std::prev(it.base());
            }
            if (pick != idle_.end()) {
                found = std::move(pick->handle);
                idle_.erase(pick);
            }
        }
        expired.clear();  // cleaned up outside the pool lock: it takes the share's locks
        if (found) {
            curl_easy_reset(found.get());
            return found;
        }
        return EasyHandle(curl_easy_init());
    }

    void give_back(EasyHandle handle, const std::string& origin, bool cookie_engine) {
        if (!handle || !transfer_settings().reuse_connections) return;
        // Only a handle that kept its connection is worth keeping: one whose connection was
        // refused, reset or closed by the server would open a new connection when lent again,
        // while the connections a host allows one client lie idle in other handles.
        curl_socket_t kept = CURL_SOCKET_BAD;
        if (curl_easy_getinfo(handle.get(), CURLINFO_ACTIVESOCKET, &kept) != CURLE_OK ||
            kept == CURL_SOCKET_BAD) {
            return;
        }
        // A reset keeps the list of cookie files (a leak, and the engine would stay on); a
        // null file name drops it. The reset then clears the request's buffers and callbacks.
        if (cookie_engine) curl_easy_setopt(handle.get(), CURLOPT_COOKIEFILE, nullptr);
        curl_easy_reset(handle.get());
        {
            std::lock_guard guard(pool_lock_);
            if (idle_.size() < max_idle_handles) {
                idle_.push_back({std::move(handle), origin, cookie_engine, Clock::now()});
                return;
            }
        }
        // A full pool: the handle closes here, after the pool lock is released.
    }

  private:
    static void lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
        static_cast<Runtime*>(self)->share_locks_[index(data)].lock();
    }
    static void unlock(CURL*, curl_lock_data data, void* self) {
        static_cast<Runtime*>(self)->share_locks_[index(data)].unlock();
    }
    static std::size_t index(curl_lock_data data) {
        const auto i = static_cast<std::size_t>(data);
        return i < CURL_LOCK_DATA_LAST ? i : 0;
    }

    bool ok_ = false;
    CURLSH* share_ = nullptr;
    // One mutex per kind of shared data, as libcurl asks.
    std::array<std::mutex, CURL_LOCK_DATA_LAST> share_locks_;
    std::mutex pool_lock_;  // guards idle_
    std::vector<IdleHandle> idle_;
};

// Never destroyed: a worker may still be inside a request while the process exits.
Runtime& runtime() {
    static Immortal<Runtime> instance;
    return instance.get();
}

}  // namespace

CURLSH* shared_store() {
    return runtime().share();
}

EasyHandle take_handle(const std::string& origin, bool cookie_engine) {
    if (!runtime().ok()) return nullptr;
    return runtime().take(origin, cookie_engine);
}

void give_back(EasyHandle handle, const std::string& origin, bool cookie_engine) {
    runtime().give_back(std::move(handle), origin, cookie_engine);
}

}  // namespace detail

bool global_init() {
    return detail::runtime().ok();
}

void close_idle_connections() {
    detail::runtime().close_idle();
}

}  // namespace platform::net
