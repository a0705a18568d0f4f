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
