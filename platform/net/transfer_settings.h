#pragma once
// Process-wide limits and switches of the HTTP transport. The defaults suit the program; tests
// and benchmarks shorten or switch them.
#include <chrono>
#include <cstddef>
#include <string>

namespace platform::net {

struct TransferSettings {
    std::chrono::milliseconds connect_timeout{15'000};
    // A transfer that moves no byte, or less than one byte a second, for this long is abandoned.
    std::chrono::milliseconds stall_limit{30'000};
    // No request takes longer than this, however steadily a server drips its answer: two
    // minutes bring a page of several hundred kilobytes through a slow line.
    std::chrono::milliseconds whole_transfer_limit{120'000};
    // A larger body fails the request.
    std::size_t max_body_bytes = std::size_t{64} << 20;
    // Extra certificate authorities (PEM file) trusted besides the system's; empty for none.
    std::string extra_ca_file;
    // Keep-alive connections are kept for later requests; off opens a fresh one every time.
    bool reuse_connections = true;
};

TransferSettings transfer_settings();
void set_transfer_settings(const TransferSettings& settings);

// Shorthand for the one setting a TLS test needs.
void set_extra_ca_file(const std::string& pem_path);

}  // namespace platform::net
