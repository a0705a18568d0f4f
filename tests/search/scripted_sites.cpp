/*
 * Runs a loopback HTTP server, set as the process's proxy, and passes each of its requests through
 * answer(). answer() records the request's "host/path?query" key, blocks while a held script
 * covers that key, then takes the demo's response and applies the script. scripts_, requested_ and
 * ending_ are shared between test and server threads under lock_. released_ wakes blocked answers
 * whenever release() or the destructor changes them.
 */
#include "tests/search/scripted_sites.h"

#include <cstdlib>

#include "platform/net/runtime.h"

namespace search_test {

std::string without_scheme(const std::string& address) {
    const std::string scheme = "http://";
    return address.rfind(scheme, 0) == 0 ? address.substr(scheme.size()) : address;
}

namespace {

std::string key_of(const demo::HttpRequest& request) {
    return request.host + request.path + (request.query.empty() ? "" : "?" + request.query);
}

demo::HttpRequest request_for(const std::string& address) {
    const std::string bare = without_scheme(address);
    demo::HttpRequest request;
    request.method = "GET";
    const auto slash = bare.find('/');
    request.host = bare.substr(0, slash);
    const std::string rest = slash == std::string::npos ? "/" : bare.substr(slash);
    const auto question = rest.find('?');
    request.path = rest.substr(0, question);
    if (question != std::string::npos) request.query = rest.substr(question + 1);
    request.target = rest;
    return request;
}

}  // namespace

ScriptedSites::ScriptedSites()
    : server_([this](const demo::HttpRequest& request) { return answer(request); }) {
    if (!server_.start(0)) std::abort();  // no loopback port: nothing here can run
    const std::string proxy = "http://127.0.0.1:" + std::to_string(server_.port());
    // Both spellings are set and no_proxy is unset, so no host bypasses this server.
    env_.set("http_proxy", proxy);
    env_.set("HTTP_PROXY", proxy);
    env_.unset("no_proxy");
    env_.unset("NO_PROXY");
}

ScriptedSites::~ScriptedSites() {
    {
        std::lock_guard lock(lock_);
        // Setting ending_ makes every held() check false, so answers still waiting return before
        // the server is stopped.
        ending_ = true;
    }
    released_.notify_all();
    platform::net::close_idle_connections();
    server_.stop();
}

void ScriptedSites::script(const std::string& address, Script script) {
    std::lock_guard lock(lock_);
    scripts_[without_scheme(address)] = std::move(script);
}

std::vector<std::string> ScriptedSites::requested() const {
    std::lock_guard lock(lock_);
    return requested_;
}

int ScriptedSites::count_requests(const std::string& address) const {
    const std::string key = without_scheme(address);
    std::lock_guard lock(lock_);
    int count = 0;
    for (const std::string& seen : requested_) count += seen == key ? 1 : 0;
    return count;
}

void ScriptedSites::release(const std::string& address) {
    {
        std::lock_guard lock(lock_);
        const auto found = scripts_.find(without_scheme(address));
        if (found != scripts_.end()) found->second.held = false;
    }
    released_.notify_all();
}

void ScriptedSites::forget_requests() {
    std::lock_guard lock(lock_);
    requested_.clear();
}

const demo::Book& ScriptedSites::book(int id) const {
    const demo::Book* found = sites_.catalogue().find(id);
    if (found == nullptr) std::abort();
    return *found;
}

// Goes straight to the demo, skipping the lock, the request log and any script.
std::string ScriptedSites::demo_body(const std::string& address) {
    return sites_.answer(request_for(address)).body;
}

demo::HttpResponse ScriptedSites::answer(const demo::HttpRequest& request) {
    const std::string key = key_of(request);
    std::optional<Script> script;
    {
        std::unique_lock lock(lock_);
        // Recorded before waiting, so a test can see that a held request has arrived.
        requested_.push_back(key);
        const auto held = [&] {
            const auto found = scripts_.find(key);
            return !ending_ && found != scripts_.end() && found->second.held;
        };
        released_.wait(lock, [&] { return !held(); });
        const auto found = scripts_.find(key);
        // The script is copied under the lock and applied after it, so the demo call runs
        // unlocked.
        if (found != scripts_.end()) script = found->second;
    }
    demo::HttpResponse response = sites_.answer(request);
    if (!script) return response;
    // Overrides apply in this order: a body replaces the whole demo response, empty_body then
    // clears it, and not_found overrides both. delay_ms is always taken from the script, and is 0
    // when it sets none.
    if (script->body) {
        response = demo::HttpResponse{};
        response.content_type = "text/html; charset=gbk";
        response.body = *script->body;
    }
    if (script->empty_body) response.body.clear();
    if (script->not_found) {
        response.status = 404;
        response.body = "not found";
        response.content_type = "text/plain";
    }
    response.delay_ms = script->delay_ms;
    return response;
}

}  // namespace search_test
