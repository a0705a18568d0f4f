#pragma once
// A rate limit as simple site limiters count it: fixed one-second windows, each admitting the
// first `per_second` answers. Thread-safe.
#include <chrono>
#include <mutex>

namespace demo {

class FixedWindowLimit {
 public:
  explicit FixedWindowLimit(int per_second) : per_second_(per_second) {}

  // True when one more answer fits in the current window (and counts it).
  bool admit() {
    std::lock_guard<std::mutex> lock(lock_);
    const auto now = std::chrono::steady_clock::now();
    if (now - window_start_ >= std::chrono::seconds(1)) {
      window_start_ = now;
      answered_ = 0;
    }
    return ++answered_ <= per_second_;
  }

 private:
  const int per_second_;
  std::mutex lock_;  // guards window_start_, answered_
  std::chrono::steady_clock::time_point window_start_;
  int answered_ = 0;
};

}  // namespace demo

namespace demo {

// A site that refuses every answer for a while and then accepts everything again, as a site
// does during a short overload. The burst begins with the first answer asked for. Thread-safe.
class RefusalBurst {
 public:
  explicit RefusalBurst(std::chrono::milliseconds length) : length_(length) {}

  // False while the burst lasts.
  bool admit() {
    std::lock_guard<std::mutex> lock(lock_);
    const auto now = std::chrono::steady_clock::now();
    if (!started_) {
      started_ = true;
      start_ = now;
    }
    if (now - start_ >= length_) return true;
    ++refused_;
    return false;
  }

  long refused() const {
    std::lock_guard<std::mutex> lock(lock_);
    return refused_;
  }

 private:
  const std::chrono::milliseconds length_;
  mutable std::mutex lock_;  // guards started_, start_, refused_
  bool started_ = false;
  std::chrono::steady_clock::time_point start_;
  long refused_ = 0;
};

}  // namespace demo

namespace demo {

// A site that goes down for a while some time after it was first asked, then comes back, as
// a host does when its upstream restarts. The clock starts with the first question.
// Thread-safe.
class OutageWindow {
 public:
  OutageWindow(std::chrono::milliseconds after, std::chrono::milliseconds length)
      : after_(after), length_(length) {}

  // True while the outage lasts.
  bool down() {
    std::lock_guard<std::mutex> lock(lock_);
    const auto now = std::chrono::steady_clock::now();
    if (!started_) {
      started_ = true;
      start_ = now;
    }
    const auto since = now - start_;
    return since >= after_ && since < after_ + length_;
  }

 private:
  const std::chrono::milliseconds after_;
  const std::chrono::milliseconds length_;
  std::mutex lock_;  // guards started_, start_
  bool started_ = false;
  std::chrono::steady_clock::time_point start_;
};

}  // namespace demo
