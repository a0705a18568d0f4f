#pragma once
// The process-wide side of the HTTP transport.

namespace platform::net {

// Sets libcurl up; call it early in main, before any thread starts. Every request also makes
// sure of it, so a forgotten call costs only the thread safety of the set-up itself. True
// when the transport is usable; safe to call any number of times.
bool global_init();

// Closes the keep-alive connections that idle between requests (at exit, or when a server
// they lead to goes away).
void close_idle_connections();

}  // namespace platform::net
