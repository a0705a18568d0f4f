#pragma once
// The demo sites in one object: the search service (keyword endpoints A and B, six genres of 70
// pages), the family A and family B novel sites, covers, the update page and the connectivity
// probe, all on one 127.0.0.1 port. Requests are routed by host, so the server works both as a
// plain server (Host header) and as an HTTP proxy (absolute-form targets): point http_proxy at
// it and the program's fixed hosts reach it.
//
//   demo::DemoSites sites({.seed = 7});
//   if (!sites.start()) ...;                      // any free port
//   sites.port();                                 // for http_proxy=http://127.0.0.1:PORT
//   const demo::Book* b = sites.catalogue().find(demo::featured::a_30);
//   std::string file = sites.expected_book_file(b->id);   // what the program must write
//   sites.set_fault(b->chapter_url(3), demo::Fault::empty_body);
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "demo/catalogue.h"
#include "demo/chapters.h"
#include "demo/http_server.h"
#include "demo/pages.h"
#include "demo/rate_limit.h"

namespace demo {

enum class Fault {
  none,
  empty_body,  // 200 with an empty body
  drop,        // connection closed without an answer
  stall,       // half the body, then silence (stall_ms, or until stop)
  not_found,   // 404 with a small page
  cut_short,   // 200 with only the first half of the body, as from an upstream that died
  reset,       // connection reset (TCP RST) without an answer
  cut_off,     // the head and half the body, then the connection closed
  busy,        // 503 without Retry-After
  bad_gateway, // 502 with a gateway's short page
  // A chapter address answered with a page that is no chapter (NotChapter); other addresses
  // answer as usual.
  anti_bot,
  rate_notice,
  login_wall,
  to_home,
  empty_text,
  notice_in_page,
};

struct SiteConfig {
  uint64_t seed = 1;
  int latency_ms = 0;           // added to every answer
  double failure_rate = 0;      // fraction of answers that are empty 200 bodies
  double drop_rate = 0;         // fraction of connections closed without an answer
  double stall_rate = 0;        // fraction of answers whose body stalls
  int stall_ms = 0;             // how long a stalled body hangs; 0 = until the server stops
  bool faults_on_chapters_only = false;  // the rates above apply to chapter pages only
  // Chapter n of every book, n a multiple of this, answers with a page that is no chapter,
  // the five kinds in turn (n / not_chapter_every); 0: never.
  int not_chapter_every = 0;
  int connection_limit = 0;     // open connections per client; 0 = no limit
  OverLimit over_limit = OverLimit::reset;  // what a connection beyond the limit gets
  UpdateSettings update{};      // the update page: version (default "1.3"), mode, text
  // Further fractions drawn with the rates above (one draw per request decides among all).
  double reset_rate = 0;        // fraction of connections reset without an answer
  double cut_rate = 0;          // fraction of answers closed after half the body
  double busy_rate = 0;         // fraction of answers that are 503 without Retry-After
  // An outage: from outage_after_ms after the first chapter request, for outage_ms, every
  // chapter request gets outage_answer (Fault::reset or Fault::bad_gateway); then all is
  // served again. outage_ms 0: none.
  int outage_after_ms = 0;
  int outage_ms = 0;
  Fault outage_answer = Fault::reset;
  // One address (with or without "http://") that always answers 503 with
  // "Retry-After: refused_page_retry_after"; empty: none.
  std::string refused_page{};
  int refused_page_retry_after = 60;
  // A soft limit: beyond this many chapter answers in a one-second window, a 200 page that is
  // no chapter (soft_limit_page: NotChapter::rate_notice or NotChapter::notice_in_page);
  // 0: no limit.
  int soft_limit_per_second = 0;
  NotChapter soft_limit_page = NotChapter::rate_notice;
};

class DemoSites {
 public:
  explicit DemoSites(SiteConfig config = {});
  ~DemoSites();
  DemoSites(const DemoSites&) = delete;
  DemoSites& operator=(const DemoSites&) = delete;

  bool start(uint16_t port = 0);  // 127.0.0.1; 0 = any free port
  void stop();
  uint16_t port() const { return server_.port(); }

  const SiteConfig& config() const { return config_; }
  const Catalogue& catalogue() const { return *catalogue_; }
  std::string expected_book_file(int book_id) const;  // empty for an unknown id

  // Per-address faults, keyed by the address with or without "http://". Thread-safe.
  void set_fault(const std::string& url, Fault fault);
  // The fault answers only the next `times` requests for that address, then lifts by itself.
  void set_fault(const std::string& url, Fault fault, int times);
  void clear_faults();

  // A script sees every request with the site's own answer (faults applied) and returns the
  // answer to send: another status, extra headers, a changed body. Tests use it for answers the
  // sites never give by themselves (rate limits, error pages, hostile pages). Thread-safe; an
  // empty function removes it.
  using Script = std::function<HttpResponse(const HttpRequest& request, HttpResponse site_answer)>;
  void set_script(Script script);

  // Changes the per-client connection limit while serving (see SiteConfig).
  void set_connection_limit(int per_client, OverLimit answer = OverLimit::reset);
  // Connections turned away by the connection limit so far.
  long limited_connections() const { return server_.limited_connections(); }

  // Requests answered so far, as "host/path?query", oldest first (the last 100000).
  std::vector<std::string> requested_urls() const;
  size_t request_count() const { return request_count_; }

  // The answer to one request, without any socket (also used by the server).
  HttpResponse answer(const HttpRequest& request);

 private:
  // `chapter_of` is set to the book of a chapter page, `chapter` to its number.
  HttpResponse route(const HttpRequest& request, const Book*& chapter_of, int& chapter) const;

  SiteConfig config_;
  std::shared_ptr<const Catalogue> catalogue_;
  std::atomic<size_t> request_count_{0};
  OutageWindow outage_;
  FixedWindowLimit soft_limit_;
  const std::string refused_page_;  // without "http://"
  struct AddressFault {
    Fault fault = Fault::none;
    int times_left = -1;  // -1: until lifted
  };
  mutable std::mutex faults_lock_;  // guards faults_
  std::map<std::string, AddressFault> faults_;
  mutable std::mutex script_lock_;  // guards script_
  std::shared_ptr<const Script> script_;
  mutable std::mutex log_lock_;     // guards log_
  std::vector<std::string> log_;
  HttpServer server_;
};

// The catalogue of a seed, built once per process and shared.
std::shared_ptr<const Catalogue> shared_catalogue(uint64_t seed);

}  // namespace demo
