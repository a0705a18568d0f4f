/*
 * Runs the demo sites as this process's HTTP proxy for the object's lifetime; the proxy address is
 * built from the port the demo reports after start(0).
 */
#include "tests/support/demo_proxy.h"

#include <cstdlib>

namespace test_support {

DemoProxy::DemoProxy(demo::SiteConfig config) : sites_(std::move(config)) {
  if (!sites_.start(0)) std::abort();  // no loopback port: nothing network-related can run
  env_.set("http_proxy", proxy_url());
  env_.set("HTTP_PROXY", proxy_url());
  env_.unset("no_proxy");
  env_.unset("NO_PROXY");
}

DemoProxy::~DemoProxy() { sites_.stop(); }

const demo::Book& DemoProxy::book(int id) const {
  const demo::Book* b = sites_.catalogue().find(id);
  if (!b) std::abort();
  return *b;
}

std::string DemoProxy::proxy_url() const {
  return "http://127.0.0.1:" + std::to_string(sites_.port());
}

}  // namespace test_support
