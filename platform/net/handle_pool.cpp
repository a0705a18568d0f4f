#include "platform/net/handle_pool.h"

#include <algorithm>
#include <system_error>
#include <utility>

#include "platform/threads/workers.h"

namespace platform::net::detail {

namespace {

// The closer finishes what it is doing (closing a few handles) well within this.
constexpr auto closer_stop_wait = std::chrono::seconds(2);
// A worker waiting for a handle notices its stop request within this.
constexpr auto stop_poll = std::chrono::milliseconds(20);

}  // namespace

HandlePool::~HandlePool() {
    stop();
}

EasyHandle HandlePool::take(const std::string& origin, bool cookie_engine) {
    const std::size_t most = std::max<std::size_t>(1, transfer_settings().max_open_handles);
    std::vector<IdleHandle> to_close;
    EasyHandle found;
    {
        std::unique_lock lock(lock_);
        for (;;) {
            to_close = take_expired(Clock::now());
            found = take_idle_locked(origin, cookie_engine);
            if (found) break;
            if (lent_ + idle_.size() < most) break;
            if (!idle_.empty()) {
                // Room for a new handle is made by closing the one that idled longest.
                to_close.push_back(std::move(idle_.front()));
                idle_.erase(idle_.begin());
                if (to_close.size() == 1) ++closing_;
                break;
            }
            // Every handle is busy: wait for one to come back, or for this worker's stop.
            if (!to_close.empty()) {
                lock.unlock();
                release(std::move(to_close));
                lock.lock();
            }
            if (platform::threads::stop_requested()) return nullptr;
            handle_returned_.wait_for(lock, stop_poll);
        }
        ++lent_;
    }
    release(std::move(to_close));
    if (found) {
        curl_easy_reset(found.get());
        return found;
    }
    EasyHandle made(curl_easy_init());
    if (!made) {
        std::lock_guard guard(lock_);
        --lent_;
        handle_returned_.notify_one();
    }
    return made;
}

void HandlePool::give_back(EasyHandle handle, const std::string& origin, bool cookie_engine) {
    if (!handle) return;
    const TransferSettings settings = transfer_settings();
    // Only a handle that kept its connection is worth keeping: one whose connection was
    // refused, reset or closed by the server would open a new connection when lent again,
    // while the connections a host allows one client lie idle in other handles.
    curl_socket_t kept = CURL_SOCKET_BAD;
    const bool keep = settings.reuse_connections &&
                      curl_easy_getinfo(handle.get(), CURLINFO_ACTIVESOCKET, &kept) == CURLE_OK &&
                      kept != CURL_SOCKET_BAD;
    if (keep) {
        // A reset keeps the list of cookie files (a leak, and the engine would stay on); a
        // null file name drops it. The reset then clears the request's buffers and callbacks.
        if (cookie_engine) curl_easy_setopt(handle.get(), CURLOPT_COOKIEFILE, nullptr);
        curl_easy_reset(handle.get());
    }
    {
        std::lock_guard guard(lock_);
        --lent_;
        handle_returned_.notify_one();
        // The limit applies to every idle handle: a changed setting takes effect at once.
        idle_limit_ = settings.idle_connection_limit;
        if (keep && idle_.size() < settings.max_idle_connections) {
            idle_.push_back({std::move(handle), origin, cookie_engine, Clock::now()});
            if (!closer_running_) {
                start_closer();
            } else if (next_closing_locked() < closer_deadline_) {
                closer_wake_.notify_one();
            }
            return;
        }
    }
    // Not kept, or a full pool: the handle closes here, after the pool lock is released.
}

EasyHandle HandlePool::take_idle_locked(const std::string& origin, bool cookie_engine) {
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
    if (pick == idle_.end()) return nullptr;
    EasyHandle found = std::move(pick->handle);
    idle_.erase(pick);
    if (idle_.empty() && closing_ == 0) pool_changed_.notify_all();
    return found;
}

void HandlePool::close_idle() {
    std::vector<IdleHandle> idle;
    {
        std::lock_guard guard(lock_);
        idle.swap(idle_);
        if (!idle.empty()) ++closing_;
    }
    release(std::move(idle));
}

void HandlePool::stop() {
    std::unique_lock lock(lock_);
    stopping_ = true;
    closer_wake_.notify_all();
    const bool ended =
        pool_changed_.wait_for(lock, closer_stop_wait, [this] { return !closer_running_; });
    if (!closer_.joinable()) return;
    std::thread closer = std::move(closer_);
    lock.unlock();
    if (ended) {
        closer.join();
    } else {
        closer.detach();  // stuck in libcurl: the process ends around it
    }
}

bool HandlePool::wait_until_empty(std::chrono::milliseconds at_most) {
    std::unique_lock lock(lock_);
    return pool_changed_.wait_for(lock, at_most, [this] { return idle_.empty() && closing_ == 0; });
}

std::vector<HandlePool::IdleHandle> HandlePool::take_expired(Clock::time_point now) {
    std::vector<IdleHandle> expired;
    for (auto it = idle_.begin(); it != idle_.end();) {
        if (it->since + idle_limit_ <= now) {
            expired.push_back(std::move(*it));
            it = idle_.erase(it);
        } else {
            ++it;
        }
    }
    if (!expired.empty()) ++closing_;
    return expired;
}

void HandlePool::release(std::vector<IdleHandle> handles) {
    if (handles.empty()) return;
    // Closed outside the pool lock: closing takes the share's locks.
    handles.clear();
    std::lock_guard guard(lock_);
    --closing_;
    if (idle_.empty() && closing_ == 0) pool_changed_.notify_all();
}

HandlePool::Clock::time_point HandlePool::next_closing_locked() const {
    // Handles join at the back as time goes on: the front one has idled longest.
    return idle_.empty() ? Clock::time_point::max() : idle_.front().since + idle_limit_;
}

void HandlePool::start_closer() {
    if (stopping_) return;
    // A closer that ended has let go of the lock for good: the join is immediate.
    if (closer_.joinable()) closer_.join();
    closer_running_ = true;
    try {
        closer_ = std::thread([this] { close_expired_until_empty(); });
    } catch (const std::system_error&) {
        // No thread now: idle handles past their time still close when a request looks for
        // one, and the next handle given back tries again.
        closer_running_ = false;
    }
}

void HandlePool::close_expired_until_empty() {
    std::unique_lock lock(lock_);
    while (!stopping_ && !idle_.empty()) {
        std::vector<IdleHandle> expired = take_expired(Clock::now());
        if (!expired.empty()) {
            lock.unlock();
            release(std::move(expired));
            lock.lock();
            continue;
        }
        closer_deadline_ = next_closing_locked();
        closer_wake_.wait_until(lock, closer_deadline_);
        closer_deadline_ = Clock::time_point::max();
    }
    closer_running_ = false;
    pool_changed_.notify_all();
}

}  // namespace platform::net::detail
