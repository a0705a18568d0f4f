#pragma once
// Helpers of the GUI tests.
#include <chrono>
#include <functional>
#include <string>

#include "platform/text/codepage.h"
#include "platform/threads/workers.h"

namespace gui_test {

// GBK text from a UTF-8 literal.
inline std::string gbk(std::string_view utf8) {
    return platform::text::utf8_to_gbk(utf8);
}

// Handles GUI events until cond holds or timeout_ms pass; the result of cond.
inline bool wait_until(const std::function<bool()>& cond, int timeout_ms = 5000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!cond()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        platform::threads::wait_with_events(2);
    }
    return true;
}

}  // namespace gui_test
