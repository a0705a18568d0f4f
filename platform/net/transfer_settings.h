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
    // A kept connection that idles this long is closed. Busy clients come back within a second
    // or so, while servers drop idle connections after anything from 5 s to a few minutes: an
    // idle program should not hold its descriptors, nor the server's, much longer than that.
    std::chrono::milliseconds idle_connection_limit{15'000};
    // Connections kept idle beyond this are closed at once. Each costs three descriptors (the
    // socket and libcurl's wake-up pair of the handle holding it), as does every request in
    // flight: 64 idle ones hold at most 192, leaving the rest of the common limit of 1,024 to
    // the requests of a download's hundreds of workers.
    std::size_t max_idle_connections = 64;
    // Handles open at once, busy and idle together; a request beyond waits for one to come
    // back. At three descriptors each, 200 hold at most 600 of the common limit of 1,024,
    // whatever a download's 301 workers do; few sites answer even 200 requests at once.
    std::size_t max_open_handles = 200;
};

TransferSettings transfer_settings();
void set_transfer_settings(const TransferSettings& settings);

// Shorthand for the one setting a TLS test needs.
void set_extra_ca_file(const std::string& pem_path);

}  // namespace platform::net
