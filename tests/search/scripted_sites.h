#pragma once
// The demo sites as the program's HTTP proxy, with per-address changes a test scripts: a delay,
// an empty body, a 404, a page of its own, or an answer held back until the test releases it.
// Every request is recorded.
//
//   ScriptedSites sites;
//   sites.script("cse.sitesearch.test/cse/search?q=...", Script::delayed(500));
//   sites.requested();  // "host/path?query", oldest first
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "demo/demo_sites.h"
#include "demo/http_server.h"
#include "tests/support/scoped_env.h"

namespace search_test {

struct Script {
    int delay_ms = 0;
    bool empty_body = false;
    bool not_found = false;
    std::optional<std::string> body;  // served as text/html; charset=gbk
    bool held = false;                // answered only after release() (or at the end)

    static Script delayed(int ms) { return {ms, false, false, std::nullopt}; }
    static Script empty() { return {0, true, false, std::nullopt}; }
    static Script missing() { return {0, false, true, std::nullopt}; }
    static Script serving(std::string page) { return {0, false, false, std::move(page)}; }
    static Script held_back() { return {0, false, false, std::nullopt, true}; }
};

class ScriptedSites {
  public:
    ScriptedSites();
    ~ScriptedSites();
    ScriptedSites(const ScriptedSites&) = delete;
    ScriptedSites& operator=(const ScriptedSites&) = delete;

    // key: an address without "http://" ("host/path?query"); a scheme is dropped if given.
    void script(const std::string& address, Script script);
    std::vector<std::string> requested() const;
    int count_requests(const std::string& address) const;
    void forget_requests();
    // Lets the held answers of that address go (and later requests for it pass at once).
    void release(const std::string& address);

    const demo::Catalogue& catalogue() const { return sites_.catalogue(); }
    const demo::Book& book(int id) const;
    // The page or bytes the demo serves at that address (no script applied).
    std::string demo_body(const std::string& address);

  private:
    demo::HttpResponse answer(const demo::HttpRequest& request);

    demo::DemoSites sites_;
    mutable std::mutex lock_;  // guards scripts_, requested_ and ending_
    std::condition_variable released_;
    std::map<std::string, Script> scripts_;
    std::vector<std::string> requested_;
    bool ending_ = false;
    demo::HttpServer server_;
    test_support::ScopedEnv env_;
};

std::string without_scheme(const std::string& address);

}  // namespace search_test
