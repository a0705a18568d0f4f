#pragma once
// Internal: the state of one request between Session::open_request and its end.
#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/net/curl_runtime.h"

namespace platform::net::detail {

struct Transfer {
    Transfer() = default;
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;
    ~Transfer() { give_back(std::move(easy), origin, cookie_engine); }

    EasyHandle easy;
    std::string origin;  // what the handle's kept connections lead to
    bool cookie_engine = false;
    std::optional<std::string> url;  // std::nullopt: the host name cannot be used
    std::string verb;
    std::uint32_t flags = 0;
    std::string agent;
    std::optional<std::string> proxy;  // std::nullopt: environment; empty: none

    bool sent = false;
    bool answered = false;
    std::string body;
    std::size_t read_at = 0;
    std::string headers;
    std::size_t max_body = 0;
    std::optional<std::size_t> body_limit;  // the request's own, when it has one
    // Stall watch: the bytes moved so far and when that count last grew.
    std::chrono::milliseconds stall_limit{0};
    curl_off_t moved = 0;
    std::chrono::steady_clock::time_point last_moved;
    std::string error;
    std::array<char, CURL_ERROR_SIZE> error_buffer{};
};

}  // namespace platform::net::detail
