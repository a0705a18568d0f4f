#pragma once
// The demo sites for one test: started in-process on a free 127.0.0.1 port, with http_proxy and
// HTTP_PROXY pointing at them and no_proxy / NO_PROXY unset, so that every request of the
// program to its fixed hosts reaches the demo. Stopped, and the variables restored, when the
// object goes.
//
//   test_support::DemoProxy demo;                    // default content, no faults
//   test_support::DemoProxy slow({.latency_ms = 50});
//   const demo::Book& book = demo.book(demo::featured::a_11);
//   demo.sites().set_fault(book.chapter_url(2), demo::Fault::empty_body);
#include <string>

#include "demo/demo_sites.h"
#include "tests/support/scoped_env.h"

namespace test_support {

class DemoProxy {
 public:
  explicit DemoProxy(demo::SiteConfig config = {});
  ~DemoProxy();
  DemoProxy(const DemoProxy&) = delete;
  DemoProxy& operator=(const DemoProxy&) = delete;

  demo::DemoSites& sites() { return sites_; }
  const demo::Catalogue& catalogue() const { return sites_.catalogue(); }
  const demo::Book& book(int id) const;  // aborts for an id the catalogue lacks
  std::string proxy_url() const;         // "http://127.0.0.1:PORT"

 private:
  demo::DemoSites sites_;
  ScopedEnv env_;
};

}  // namespace test_support
