#pragma once
// The process-wide side of the HTTP transport.
#include <chrono>

namespace platform::net {

// Sets libcurl up; call it early in main, before any thread starts. Every request also makes
// sure of it, so a forgotten call costs only the thread safety of the set-up itself. True
// when the transport is usable; safe to call any number of times.
bool global_init();

// Closes the keep-alive connections that idle between requests now (when a piece of work such
// as a download is over, or a server they lead to goes away). Left alone, they close after
// the idle limit of the transfer settings.
void close_idle_connections();

// --- test hooks ------------------------------------------------------------------------------
// Waits until no kept-alive connection idles any more (each closed at its idle limit or by
// close_idle_connections); false when at_most passed first.
bool wait_until_idle_connections_closed(std::chrono::milliseconds at_most);

}  // namespace platform::net
