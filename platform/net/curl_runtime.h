#pragma once
// Internal: the process-wide libcurl state behind every request.
//
// One share handle holds the cookie store, the DNS cache and the TLS sessions, each guarded by
// its own mutex. The connection cache is deliberately not in the share: libcurl does not
// support using a shared connection cache from concurrent threads. Keep-alive reuse comes from
// a pool of idle easy handles instead (handle_pool.h): each keeps its one live connection, and a
// handle is lent to one thread at a time.
#include <curl/curl.h>

#include <memory>
#include <string>

namespace platform::net::detail {

struct EasyDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;

// The shared cookie, DNS and TLS-session store; nullptr when libcurl could not be set up.
CURLSH* shared_store();

// A handle for one request, reset to libcurl's defaults. Handles that have carried the cookie
// engine are never lent for a request without cookies. While the most open handles the transfer
// settings allow are all busy, waits for one to come back. nullptr when none can be made, or
// when the calling worker is asked to stop while it waits.
EasyHandle take_handle(const std::string& origin, bool cookie_engine);
// Returns a handle after its request; kept for reuse unless the pool is full or reuse is off,
// and closed once it has idled for the transfer settings' idle limit.
void give_back(EasyHandle handle, const std::string& origin, bool cookie_engine);

}  // namespace platform::net::detail
