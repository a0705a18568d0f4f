#pragma once
// libcurl's process set-up. Call global_init() early in main, before any thread starts; every
// request also makes sure of it, so a forgotten call costs only thread safety of the set-up.

namespace platform::net {

// True when the HTTP transport is usable. Safe to call any number of times.
bool global_init();

}  // namespace platform::net
