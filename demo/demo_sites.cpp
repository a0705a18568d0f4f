/*
 * Answers requests for all the demo sites without touching sockets; the HttpServer member calls
 * answer for each connection. answer numbers and logs the request, takes any per-address fault for
 * its "host/path?query" key, and lets route build the site's own page. It then layers the
 * site-wide behaviours in a fixed order and turns the chosen fault into the final answer: periodic
 * non-chapter pages, the refused page, outage, soft limit, random rates. Last, any script set with
 * set_script gets the answer. The fault map, request log and script each sit behind their own
 * mutex. Catalogues are shared between instances of the same seed through a weak cache.
 */
#include "demo/demo_sites.h"

#include <iterator>
#include <optional>
#include <utility>

#include "app/settings/site_settings.h"
#include "demo/covers.h"
#include "demo/gbk.h"
#include "demo/random.h"

namespace demo {
namespace {

namespace st = app::settings;

// When the log is full, the oldest half is dropped in one erase, so the cost of shifting the
// vector is paid only once every 50000 requests.
constexpr size_t log_capacity = 100000;

std::string strip_scheme(const std::string& url) {
  const size_t p = url.find("://");
  return p == std::string::npos ? url : url.substr(p + 3);
}

// The raw value of a query key, "" when absent; `present` tells the two apart.
std::string query_value(const std::string& query, std::string_view key, bool* present = nullptr) {
  // Items are split on '&' and the key is compared with the text before '='. For "q=a&flt" and key
  // "flt", present becomes true and "" is returned. The loop runs to pos == size so that a
  // trailing empty item is still checked.
  if (present) *present = false;
  size_t pos = 0;
  while (pos <= query.size()) {
    size_t end = query.find('&', pos);
    if (end == std::string::npos) end = query.size();
    std::string_view item(query.data() + pos, end - pos);
    const size_t eq = item.find('=');
    if (item.substr(0, eq) == key) {
      if (present) *present = true;
      return eq == std::string_view::npos ? "" : std::string(item.substr(eq + 1));
    }
    pos = end + 1;
  }
  return {};
}

// Parses a whole decimal number; -1 for anything else.
int parse_int(std::string_view text) {
  // At most 9 digits keeps the value below 10^9, inside int. Signs, spaces and the empty string
  // all give -1.
  if (text.empty() || text.size() > 9) return -1;
  int v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return -1;
    v = v * 10 + (c - '0');
  }
  return v;
}

HttpResponse from_page(const Page& page) {
  HttpResponse r;
  r.status = page.status;
  r.content_type = page.content_type;
  r.body = page.body;
  // A Location header is added only when the page names a target, i.e. for redirect pages.
  if (!page.location.empty()) r.extra_headers.push_back("Location: " + page.location);
  return r;
}

// The page kind a fault puts at a chapter's address, if it is one of those.
std::optional<NotChapter> not_chapter_of(Fault fault) {
  switch (fault) {
    case Fault::anti_bot: return NotChapter::anti_bot;
    case Fault::rate_notice: return NotChapter::rate_notice;
    case Fault::login_wall: return NotChapter::login_wall;
    case Fault::to_home: return NotChapter::to_home;
    case Fault::empty_text: return NotChapter::empty_text;
    case Fault::notice_in_page: return NotChapter::notice_in_page;
    default: return std::nullopt;
  }
}

Fault fault_of(NotChapter kind) {
  switch (kind) {
    case NotChapter::anti_bot: return Fault::anti_bot;
    case NotChapter::rate_notice: return Fault::rate_notice;
    case NotChapter::login_wall: return Fault::login_wall;
    case NotChapter::to_home: return Fault::to_home;
    case NotChapter::empty_text: return Fault::empty_text;
    case NotChapter::notice_in_page: return Fault::notice_in_page;
  }
  // Reached only for a value outside the enum, since every NotChapter kind returns above.
  return Fault::none;
}

HttpResponse short_page(int status, const char* text) {
  HttpResponse r;
  r.status = status;
  r.content_type = "text/html";
  r.body = std::string("<html><body>") + text + "</body></html>";
  return r;
}

// The genre whose filter value this is: the value decoded twice must read
// "genre=genre:" followed by the genre name.
int genre_of_filter(const std::string& raw) {
  // Decoded twice because the value arrives encoded twice: "genre%253Dgenre%253A" plus the name
  // decodes first to "genre%3Dgenre%3A…", then to "genre=genre:…". No match gives code 0.
  const std::string decoded = percent_decode(percent_decode(raw));
  for (const Genre& g : genres())
    if (decoded == std::string("genre=genre:") + g.name) return g.code;
  return 0;
}

// "/book/ID/", "/book/ID/N.html" and the like: the id and the chapter (0 for the book page).
bool parse_book_path(const std::string& path, std::string_view prefix, int& id, int& chapter) {
  // Example with prefix "/book/": "/book/12/3.html" gives id 12 and chapter 3, while "/book/12"
  // and "/book/12/" give chapter 0. "/book/12/0.html", ".html" without a number, and any other
  // file name are rejected.
  if (path.compare(0, prefix.size(), prefix) != 0) return false;
  std::string_view rest = std::string_view(path).substr(prefix.size());
  const size_t slash = rest.find('/');
  id = parse_int(rest.substr(0, slash));
  if (id < 0) return false;
  if (slash == std::string_view::npos || slash + 1 == rest.size()) {
    chapter = 0;
    return true;
  }
  std::string_view file = rest.substr(slash + 1);
  if (file.size() < 6 || file.substr(file.size() - 5) != ".html") return false;
  chapter = parse_int(file.substr(0, file.size() - 5));
  return chapter > 0;
}

}  // namespace

// The cache holds weak pointers, so a catalogue lives only while some holder keeps it. When all
// are released, the next request for that seed builds a fresh one; the expired entry stays in the
// map. The static mutex makes concurrent calls build at most one catalogue per seed at a time.
std::shared_ptr<const Catalogue> shared_catalogue(uint64_t seed) {
  static std::mutex lock;
  static std::map<uint64_t, std::weak_ptr<const Catalogue>> cache;
  std::lock_guard<std::mutex> guard(lock);
  std::shared_ptr<const Catalogue> c = cache[seed].lock();
  if (!c) {
    c = std::make_shared<const Catalogue>(seed);
    cache[seed] = c;
  }
  return c;
}

// server_ is declared last, so the handler that captures this is built after every member answer
// uses. The destructor's stop() runs before any member is destroyed.
DemoSites::DemoSites(SiteConfig config)
    : config_(std::move(config)),
      catalogue_(shared_catalogue(config_.seed)),
      outage_(std::chrono::milliseconds(config_.outage_after_ms),
              std::chrono::milliseconds(config_.outage_ms)),
      soft_limit_(config_.soft_limit_per_second),
      refused_page_(strip_scheme(config_.refused_page)),
      server_([this](const HttpRequest& r) { return answer(r); }) {
  server_.set_connection_limit(config_.connection_limit, config_.over_limit);
}

void DemoSites::set_connection_limit(int per_client, OverLimit answer) {
  server_.set_connection_limit(per_client, answer);
}

DemoSites::~DemoSites() { stop(); }

bool DemoSites::start(uint16_t port) { return server_.start(port); }

void DemoSites::stop() { server_.stop(); }

std::string DemoSites::expected_book_file(int book_id) const {
  const Book* b = catalogue_->find(book_id);
  return b ? demo::expected_book_file(*catalogue_, *b) : std::string();
}

// times -1 means the fault stays until it is lifted.
void DemoSites::set_fault(const std::string& url, Fault fault) { set_fault(url, fault, -1); }

void DemoSites::set_fault(const std::string& url, Fault fault, int times) {
  std::lock_guard<std::mutex> lock(faults_lock_);
  // Fault::none or times 0 removes the entry; any other call replaces what that address had.
  if (fault == Fault::none || times == 0)
    faults_.erase(strip_scheme(url));
  else
    faults_[strip_scheme(url)] = AddressFault{fault, times};
}

void DemoSites::clear_faults() {
  std::lock_guard<std::mutex> lock(faults_lock_);
  faults_.clear();
}

std::vector<std::string> DemoSites::requested_urls() const {
  std::lock_guard<std::mutex> lock(log_lock_);
  // Returns a copy made under the lock, so callers never see the vector while answer changes it.
  return log_;
}

HttpResponse DemoSites::answer(const HttpRequest& request) {
  // Numbers are taken in arrival order and feed the random draw below, so the same seed and the
  // same request order give the same faults.
  const size_t number = request_count_++;
  const std::string key = request.host + request.path + (request.query.empty() ? "" : "?" + request.query);
  {
    std::lock_guard<std::mutex> lock(log_lock_);
    if (log_.size() >= log_capacity) log_.erase(log_.begin(), log_.begin() + log_capacity / 2);
    log_.push_back(key);
  }
  Fault fault = Fault::none;
  {
    std::lock_guard<std::mutex> lock(faults_lock_);
    auto it = faults_.find(key);
    if (it != faults_.end()) {
      fault = it->second.fault;
      // A counted fault is used for this request before its entry is erased. Entries with
      // times_left -1 are never counted down.
      if (it->second.times_left > 0 && --it->second.times_left == 0) faults_.erase(it);
    }
  }
  const Book* chapter_of = nullptr;
  int chapter = 0;
  HttpResponse res = route(request, chapter_of, chapter);
  const bool is_chapter = chapter_of != nullptr;
  // Only when no per-address fault applies. With not_chapter_every 10, chapter 10 gets kinds[1]
  // (rate_notice), 20 gets login_wall, and 50 gets kinds[0] (anti_bot) because 5 % 5 == 0.
  if (is_chapter && fault == Fault::none && config_.not_chapter_every > 0 &&
      chapter % config_.not_chapter_every == 0) {
    constexpr Fault kinds[] = {Fault::anti_bot, Fault::rate_notice, Fault::login_wall,
                               Fault::to_home, Fault::empty_text};
    fault = kinds[(chapter / config_.not_chapter_every) % std::size(kinds)];
  }
  // The match is on the exact key, query included, and a fault set for that address takes
  // precedence over the refusal.
  const bool refused = fault == Fault::none && !refused_page_.empty() && key == refused_page_;
  if (refused) {
    res = short_page(503, "Service Unavailable");
    res.extra_headers.push_back("Retry-After: " +
                                std::to_string(config_.refused_page_retry_after));
  }
  // The site-wide behaviours, for an address no fault above has taken.
  const bool open = fault == Fault::none && !refused;
  // The else-if means that during an outage admit() is not called, so outage requests do not count
  // against the soft limit. Only chapter requests with no earlier fault reach either check.
  if (open && is_chapter && config_.outage_ms > 0 && outage_.down())
    fault = config_.outage_answer;
  else if (open && is_chapter && config_.soft_limit_per_second > 0 && !soft_limit_.admit())
    fault = fault_of(config_.soft_limit_page);
  // Latency goes on every answer, and the cases below that replace res carry it over.
  res.delay_ms = config_.latency_ms;
  if (fault == Fault::none && !refused && (is_chapter || !config_.faults_on_chapters_only)) {
    // One draw per request decides among the rates, deterministic for the seed and the order.
    const double x = static_cast<double>(hash_keys({config_.seed, number, 0xFA17}) >> 11) * 0x1.0p-53;
    const std::pair<double, Fault> rates[] = {
        {config_.drop_rate, Fault::drop},   {config_.stall_rate, Fault::stall},
        {config_.failure_rate, Fault::empty_body}, {config_.reset_rate, Fault::reset},
        {config_.cut_rate, Fault::cut_off}, {config_.busy_rate, Fault::busy},
    };
    double below = 0;
    for (const auto& [rate, kind] : rates) {
      below += rate;
      if (x < below) {
        fault = kind;
        break;
      }
    }
  }

  // Replacing res discards the routed page's headers, including any Location or Retry-After, so
  // only delay_ms is restored.
  switch (fault) {
    case Fault::none: break;
    case Fault::empty_body: res.body.clear(); break;
    case Fault::drop: res.action = HttpResponse::Action::drop; break;
    case Fault::reset: res.action = HttpResponse::Action::reset; break;
    case Fault::cut_off: res.action = HttpResponse::Action::cut; break;
    case Fault::busy:
    case Fault::bad_gateway: {
      const int delay = res.delay_ms;
      res = fault == Fault::busy ? short_page(503, "Service Unavailable")
                                 : short_page(502, "502 Bad Gateway");
      res.delay_ms = delay;
      break;
    }
    case Fault::stall:
      res.action = HttpResponse::Action::stall;
      res.stall_ms = config_.stall_ms;
      break;
    case Fault::not_found: {
      const int delay = res.delay_ms;
      res = from_page(not_found_page());
      res.delay_ms = delay;
      break;
    }
    // Integer halving, so a 7-byte body keeps 3 bytes.
    case Fault::cut_short: res.body.resize(res.body.size() / 2); break;
    default:
      // A non-chapter fault set on an address that is not a chapter leaves the answer unchanged.
      if (const std::optional<NotChapter> kind = not_chapter_of(fault); kind && is_chapter) {
        const int delay = res.delay_ms;
        res = from_page(not_chapter_page(*catalogue_, *chapter_of, chapter, *kind));
        res.delay_ms = delay;
      }
  }
  // The script is copied under the lock and run outside it: a concurrent set_script cannot destroy
  // a script while it runs, and a slow script does not block others.
  std::shared_ptr<const Script> script;
  {
    std::lock_guard<std::mutex> lock(script_lock_);
    script = script_;
  }
  if (script) return (*script)(request, std::move(res));
  return res;
}

void DemoSites::set_script(Script script) {
  std::lock_guard<std::mutex> lock(script_lock_);
  script_ = script ? std::make_shared<const Script>(std::move(script)) : nullptr;
}

HttpResponse DemoSites::route(const HttpRequest& req, const Book*& chapter_of,
                             int& chapter_number) const {
  const Catalogue& cat = *catalogue_;
  const std::string& host = req.host;
  const std::string& path = req.path;

  // Hosts are checked in a fixed order: probe, update site, search, covers, novel sites; anything
  // else gets 502.
  if (host == st::connectivity_probe_host) return from_page(probe_page());

  const std::string update = strip_scheme(st::update_page_url);
  const std::string update_host = update.substr(0, update.find('/'));
  if (host == update_host) {
    // The update host and path are derived from the configured update URL, so changing that
    // setting moves this route with it.
    if (path == update.substr(update_host.size())) return from_page(update_page(config_.update));
    if (path.rfind("/download/", 0) == 0) return from_page(download_page());
    return from_page(not_found_page());
  }

  if (host == st::search_host_a || host == st::search_host_b) {
    if (path != "/cse/search") return from_page(not_found_page());
    const bool a = host == st::search_host_a;
    const std::string engine = query_value(req.query, "s");
    bool has_filter = false;
    const std::string filter = query_value(req.query, "flt", &has_filter);
    // Only endpoint B with a flt key serves genre pages. A wrong engine id or an unknown filter
    // gives genre 0, and a missing or bad p gives page 0.
    if (!a && has_filter) {
      const int page = parse_int(query_value(req.query, "p"));
      const int code = engine == st::search_engine_id_b ? genre_of_filter(filter) : 0;
      return from_page(genre_page(cat, code, page < 0 ? 0 : page));
    }
    const std::string keyword = percent_decode(query_value(req.query, "q"));
    // A wrong engine id still gets a keyword page, but with an empty keyword.
    const bool engine_ok = engine == (a ? st::search_engine_id_a : st::search_engine_id_b);
    return from_page(keyword_page(cat, a ? 'A' : 'B', engine_ok ? keyword : std::string()));
  }

  if (host == "img.inkpond.test") {
    int id = -1;
    std::string ext;
    if (path.rfind("/cover/", 0) == 0) {
      // "/cover/12.jpg" gives id 12 and ext "jpg"; the split is at the first dot.
      const std::string file = path.substr(7);
      const size_t dot = file.find('.');
      if (dot != std::string::npos) {
        id = parse_int(file.substr(0, dot));
        ext = file.substr(dot + 1);
      }
    }
    const Book* b = id >= 0 ? cat.find(id) : nullptr;
    // The extension must fit the cover kind: png covers are served only at .png, and every other
    // kind only at .jpg, so a png cover asked for as .jpg gets 404.
    if (!b || (ext == "png") != (b->cover == CoverKind::png) || (ext != "png" && ext != "jpg"))
      return from_page(not_found_page());
    HttpResponse r;
    r.content_type = ext == "png" ? "image/png" : "image/jpeg";
    // A broken cover is served as image/jpeg with text bytes in the body.
    r.body = b->cover == CoverKind::png    ? cover_png(cat.seed(), b->id)
             : b->cover == CoverKind::jpeg ? cover_jpeg(cat.seed(), b->id)
                                           : broken_cover();
    return r;
  }

  // The novel sites: the book must live on the host asked for.
  std::string_view prefix;
  if (host == "read.inkpond.test" || host == "read.inkpond-mirror.test")
    prefix = "/book/";
  else if (host == st::family_a_substring_2)
    prefix = "/";
  else if (host == st::family_b_chapter_prefix)
    prefix = "/b/";
  else {
    HttpResponse r;  // an unknown host, as a proxy that cannot reach it
    r.status = 502;
    r.content_type = "text/plain";
    return r;
  }
  if (path == "/") return from_page(home_page(cat, host));
  int id = 0, chapter = 0;
  const Book* b = parse_book_path(path, prefix, id, chapter) ? cat.find(id) : nullptr;
  // A book is served only on its own host, and a chapter number beyond the book's count gets 404.
  if (!b || b->host() != host || chapter > b->chapters) return from_page(not_found_page());
  if (chapter == 0) return from_page(book_page(cat, *b));
  // Set only for chapter pages; answer reads it to decide which behaviours apply to chapters.
  chapter_of = b;
  chapter_number = chapter;
  return from_page(chapter_page(cat, *b, chapter));
}

}  // namespace demo
