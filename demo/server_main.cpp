// demo_sites_server: the demo sites as a stand-alone program, for the README's demo and for
// benchmarks that want the server in another process.
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "demo/chapters.h"
#include "demo/charset_cases.h"
#include "demo/covers.h"
#include "demo/demo_sites.h"
#include "demo/rate_limit.h"

namespace {

// Parses the command line into a SiteConfig, a list of per-address faults and a few local
// settings, then either prints the catalogue and exits or serves the demo sites until SIGINT or
// SIGTERM. Options that SiteConfig does not hold become script stages: functions that take the
// request and the answer built so far and return a new answer. They are chained in a fixed order
// (hostile results and GIF covers, chapter rate limit, refusal burst, stray UTF-8, charset case)
// and installed as one script, but only when at least one exists. The stop signals are blocked
// before DemoSites exists, and main waits for them with sigwait.
const char* usage =
    "Usage: demo_sites_server [options]\n"
    "Serves the demo sites on 127.0.0.1, as a plain server and as an HTTP proxy:\n"
    "point http_proxy at it to reach the program's fixed hosts.\n"
    "\n"
    "  --port N            port to listen on (default 0: any free port)\n"
    "  --seed N            content seed (default 1)\n"
    "  --latency-ms N      delay added to every answer (default 0)\n"
    "  --failure-rate F    fraction of answers that are empty 200 bodies (default 0)\n"
    "  --drop-rate F       fraction of connections closed without an answer (default 0)\n"
    "  --stall-rate F      fraction of answers whose body stalls (default 0)\n"
    "  --stall-ms N        how long a stalled body hangs (default 0: until the server stops)\n"
    "  --reset-rate F      fraction of connections reset (TCP RST) without an answer (default 0)\n"
    "  --cut-rate F        fraction of answers closed after half the body (default 0)\n"
    "  --busy-rate F       fraction of answers that are 503 without Retry-After (default 0)\n"
    "  --faults-on-chapters-only   apply the rates above to chapter pages only\n"
    "  --update-version V  version the update page announces (default 1.3)\n"
    "  --update-mode M     normal | single-field | three-fields | non-http | no-marker\n"
    "  --fault URL=KIND    always answer this address (with or without http://) with a fault:\n"
    "                      empty | drop | stall | 404 | cut (the first half of the body) |\n"
    "                      reset | cut-off (half the body, then closed) | 503 | 502;\n"
    "                      at a chapter's address also a page that is no chapter:\n"
    "                      anti-bot | rate-notice | login | home (302 to the home page) |\n"
    "                      empty-text (the text container without text) | notice (the\n"
    "                      chapter page, its text a \"too many visits\" notice); may be\n"
    "                      given several times\n"
    "  --not-chapter-every N   chapter N, 2N, 3N ... of every book answers with a page that is\n"
    "                      no chapter: anti-bot, rate-notice, login, home, empty-text in turn\n"
    "  --update-text T     the update page's whole text between its markers (UTF-8), as is\n"
    "  --hostile-genre-page N   every genre result page holds N minimal hits whose covers\n"
    "                      never answer\n"
    "  --gif-covers M      every cover as a GIF: oversized (38 bytes declaring 5600 x 5600)\n"
    "                      or normal (the book's own cover)\n"
    "  --chapter-rate-limit N   answer at most N chapter pages a second; beyond that 429\n"
    "                      with \"Retry-After: 1\" and a short page of the site's own\n"
    "  --refuse-burst S    refuse every chapter page for S seconds from the first chapter\n"
    "                      request (429 with a short page), then answer all again\n"
    "  --refuse-burst-retry-after N   the Retry-After value of those refusals (default 1)\n"
    "  --outage-after S    an outage starts S seconds after the first chapter request\n"
    "                      (default 0)\n"
    "  --outage S          for S seconds every chapter request gets the outage's answer, then\n"
    "                      all is served again (default 0: no outage)\n"
    "  --outage-answer A   reset (default: the connection reset without an answer) or 502\n"
    "                      (a gateway's 502 page)\n"
    "  --refuse-page URL=N   always answer this address 503 with \"Retry-After: N\"\n"
    "  --soft-limit N      beyond N chapter answers a second, answer 200 with a page that is\n"
    "                      no chapter\n"
    "  --soft-limit-page K   that page: rate-notice (default) or notice (the chapter page,\n"
    "                      its text the \"too many visits\" notice)\n"
    "  --connection-limit N   at most N open connections per client address\n"
    "  --over-connection-limit M   what a connection beyond the limit gets: reset (default:\n"
    "                      closed at once with a TCP reset) or 503 (answered 503, then closed)\n"
    "  --stray-utf8        GBK pages name \"utf-8\" in their head (a statistics script) and\n"
    "                      in a cookie (\"enc=utf-8\"), as many real GBK sites do\n"
    "  --charset-case K    pages with charset trouble: cut-utf8 (UTF-8 pages lose the last\n"
    "                      byte of their text's first character and get a stray 0xFF byte),\n"
    "                      gbk-behind-utf8-header (GBK pages say charset=utf-8 in their\n"
    "                      header) or meta-only (no header names a charset)\n"
    "  --list              print the catalogue (id, site, chapters, encoding, genre, book URL,\n"
    "                      cover URL, title, author) as tab-separated lines and exit\n"
    "  --help              show this text\n"
    "\n"
    "Prints \"listening 127.0.0.1:PORT\" once it serves; stops on SIGINT or SIGTERM.\n";

// Gives each Site the name printed in the --list output; the empty string after the switch is
// reached only for a value outside the four enumerators.
const char* site_name(demo::Site s) {
  switch (s) {
    case demo::Site::inkpond: return "inkpond";
    case demo::Site::inkpond_mirror: return "inkpond-mirror";
    case demo::Site::lanternreads: return "lanternreads";
    case demo::Site::bamboonovel: return "bamboonovel";
  }
  return "";
}

// Gives each Encoding its --list name; as with site_name, the final empty string covers only
// values outside the enumerators.
const char* encoding_name(demo::Encoding e) {
  switch (e) {
    case demo::Encoding::gbk: return "gbk";
    case demo::Encoding::utf8_header: return "utf8-header";
    case demo::Encoding::utf8_meta: return "utf8-meta";
    case demo::Encoding::utf8_both: return "utf8-both";
  }
  return "";
}

// Succeeds only when strtod consumed the whole text and at least one character: "12" passes, "12x"
// fails because end stops at 'x', and "" fails because end equals text. Whatever strtod reads is
// accepted, so "1e3" also passes.
bool parse_number(const char* text, double& out) {
  char* end = nullptr;
  out = std::strtod(text, &end);
  return end && *end == '\0' && end != text;
}

}  // namespace

// Exits with 0 after --help, after --list or on a stop signal, with 2 on any bad option and with 1
// when the server cannot listen.
int main(int argc, char** argv) {
  demo::SiteConfig config;
  std::vector<std::pair<std::string, demo::Fault>> faults;
  int port = 0;
  bool list = false;
  int hostile_hits = 0;
  std::string gif_covers;
  int chapter_rate_limit = 0;
  bool stray_utf8 = false;
  std::optional<demo::CharsetCase> charset_case;
  double refuse_burst_seconds = 0;
  int refuse_burst_retry_after = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Reads the argument after the option as a number into out and steps i past it, so each
    // numeric option consumes two arguments; a missing or non-numeric value ends the program with
    // status 2.
    auto value = [&](double& out) {
      if (i + 1 >= argc || !parse_number(argv[i + 1], out)) {
        std::fprintf(stderr, "demo_sites_server: %s needs a number\n", arg.c_str());
        std::exit(2);
      }
      ++i;
    };
    double v = 0;
    // --help returns at once, so arguments after it are never checked.
    if (arg == "--help" || arg == "-h") {
      std::fputs(usage, stdout);
      return 0;
    } else if (arg == "--port") {
      value(v);
      // The cast truncates, so --port 80.9 becomes 80; the range is checked only after the loop.
      port = static_cast<int>(v);
    } else if (arg == "--seed") {
      value(v);
      config.seed = static_cast<uint64_t>(v);
    } else if (arg == "--latency-ms") {
      value(v);
      config.latency_ms = static_cast<int>(v);
    } else if (arg == "--failure-rate") {
      value(config.failure_rate);
    } else if (arg == "--drop-rate") {
      value(config.drop_rate);
    } else if (arg == "--stall-rate") {
      value(config.stall_rate);
    } else if (arg == "--stall-ms") {
      value(v);
      config.stall_ms = static_cast<int>(v);
    } else if (arg == "--reset-rate") {
      value(config.reset_rate);
    } else if (arg == "--cut-rate") {
      value(config.cut_rate);
    } else if (arg == "--busy-rate") {
      value(config.busy_rate);
    } else if (arg == "--outage-after") {
      value(v);
      // Seconds become milliseconds: --outage-after 1.5 gives 1500.
      config.outage_after_ms = static_cast<int>(v * 1000);
    } else if (arg == "--outage") {
      value(v);
      config.outage_ms = static_cast<int>(v * 1000);
    } else if (arg == "--outage-answer" && i + 1 < argc) {
      const std::string a = argv[++i];
      if (a == "reset") config.outage_answer = demo::Fault::reset;
      else if (a == "502") config.outage_answer = demo::Fault::bad_gateway;
      else {
        std::fprintf(stderr, "demo_sites_server: --outage-answer wants reset or 502\n");
        return 2;
      }
    } else if (arg == "--refuse-page" && i + 1 < argc) {
      const std::string spec = argv[++i];
      const size_t eq = spec.rfind('=');
      double retry_after = 0;
      if (eq == std::string::npos || eq == 0 ||
          !parse_number(spec.c_str() + eq + 1, retry_after)) {
        std::fprintf(stderr, "demo_sites_server: --refuse-page wants URL=SECONDS\n");
        return 2;
      }
      config.refused_page = spec.substr(0, eq);
      // A fractional value is truncated: =2.9 gives "Retry-After: 2".
      config.refused_page_retry_after = static_cast<int>(retry_after);
    } else if (arg == "--soft-limit") {
      value(v);
      config.soft_limit_per_second = static_cast<int>(v);
    } else if (arg == "--soft-limit-page" && i + 1 < argc) {
      const std::string k = argv[++i];
      if (k == "rate-notice") config.soft_limit_page = demo::NotChapter::rate_notice;
      else if (k == "notice") config.soft_limit_page = demo::NotChapter::notice_in_page;
      else {
        std::fprintf(stderr, "demo_sites_server: --soft-limit-page wants rate-notice or notice\n");
        return 2;
      }
    } else if (arg == "--faults-on-chapters-only") {
      config.faults_on_chapters_only = true;
    } else if (arg == "--update-version" && i + 1 < argc) {
      config.update.version = argv[++i];
    } else if (arg == "--update-mode" && i + 1 < argc) {
      const std::string m = argv[++i];
      if (m == "normal") config.update.mode = demo::UpdateMode::normal;
      else if (m == "single-field") config.update.mode = demo::UpdateMode::single_field;
      else if (m == "three-fields") config.update.mode = demo::UpdateMode::three_fields;
      else if (m == "non-http") config.update.mode = demo::UpdateMode::non_http_download;
      else if (m == "no-marker") config.update.mode = demo::UpdateMode::no_marker;
      else {
        std::fprintf(stderr, "demo_sites_server: unknown update mode %s\n", m.c_str());
        return 2;
      }
    } else if (arg == "--fault" && i + 1 < argc) {
      const std::string spec = argv[++i];
      const size_t eq = spec.rfind('=');
      // Without '=', kind is empty, which is not in the map, so the spec is rejected below before
      // substr(0, eq) is reached with npos.
      const std::string kind = eq == std::string::npos ? "" : spec.substr(eq + 1);
      static const std::map<std::string, demo::Fault> kinds = {
          {"empty", demo::Fault::empty_body},
          {"drop", demo::Fault::drop},
          {"stall", demo::Fault::stall},
          {"404", demo::Fault::not_found},
          {"cut", demo::Fault::cut_short},
          {"reset", demo::Fault::reset},
          {"cut-off", demo::Fault::cut_off},
          {"503", demo::Fault::busy},
          {"502", demo::Fault::bad_gateway},
          {"anti-bot", demo::Fault::anti_bot},
          {"rate-notice", demo::Fault::rate_notice},
          {"login", demo::Fault::login_wall},
          {"home", demo::Fault::to_home},
          {"empty-text", demo::Fault::empty_text},
          {"notice", demo::Fault::notice_in_page},
      };
      const auto found = kinds.find(kind);
      if (found == kinds.end()) {
        std::fprintf(stderr,
                     "demo_sites_server: --fault wants URL=empty|drop|stall|404|cut|reset|cut-off|"
                     "503|502|anti-bot|rate-notice|login|home|empty-text|notice\n");
        return 2;
      }
      const demo::Fault fault = found->second;
      // Faults are only collected here; DemoSites does not exist yet, so they are applied once it
      // is built. Each --fault appends a pair, so one address given twice is passed to set_fault
      // twice, in order.
      faults.emplace_back(spec.substr(0, eq), fault);
    } else if (arg == "--update-text" && i + 1 < argc) {
      config.update.text = argv[++i];
    } else if (arg == "--hostile-genre-page") {
      value(v);
      hostile_hits = static_cast<int>(v);
    } else if (arg == "--gif-covers" && i + 1 < argc) {
      gif_covers = argv[++i];
      if (gif_covers != "oversized" && gif_covers != "normal") {
        std::fprintf(stderr, "demo_sites_server: --gif-covers wants oversized or normal\n");
        return 2;
      }
    } else if (arg == "--chapter-rate-limit") {
      value(v);
      chapter_rate_limit = static_cast<int>(v);
    } else if (arg == "--not-chapter-every") {
      value(v);
      config.not_chapter_every = static_cast<int>(v);
    } else if (arg == "--refuse-burst") {
      value(refuse_burst_seconds);
    } else if (arg == "--refuse-burst-retry-after") {
      value(v);
      refuse_burst_retry_after = static_cast<int>(v);
    } else if (arg == "--connection-limit") {
      value(v);
      config.connection_limit = static_cast<int>(v);
    } else if (arg == "--over-connection-limit" && i + 1 < argc) {
      const std::string m = argv[++i];
      if (m == "reset") config.over_limit = demo::OverLimit::reset;
      else if (m == "503") config.over_limit = demo::OverLimit::busy;
      else {
        std::fprintf(stderr, "demo_sites_server: --over-connection-limit wants reset or 503\n");
        return 2;
      }
    } else if (arg == "--stray-utf8") {
      stray_utf8 = true;
    } else if (arg == "--charset-case" && i + 1 < argc) {
      charset_case = demo::charset_case_named(argv[++i]);
      if (!charset_case) {
        std::fprintf(stderr,
                     "demo_sites_server: --charset-case wants cut-utf8, gbk-behind-utf8-header "
                     "or meta-only\n");
        return 2;
      }
    } else if (arg == "--list") {
      list = true;
    } else {
      std::fprintf(stderr, "demo_sites_server: unknown option %s\n%s", arg.c_str(), usage);
      return 2;
    }
  }
  // 0 is allowed and means any free port; the check runs after the loop because --port may appear
  // anywhere.
  if (port < 0 || port > 65535) {
    std::fprintf(stderr, "demo_sites_server: bad port\n");
    return 2;
  }

  if (list) {
    // --list builds only the catalogue from the seed and starts no server, so every other option
    // has no effect on its output.
    const demo::Catalogue catalogue(config.seed);
    for (const demo::Book& b : catalogue.books())
      std::printf("%d\t%s\t%d\t%s\t%d\t%s\t%s\t%s\t%s\n", b.id, site_name(b.site), b.chapters,
                  encoding_name(b.encoding), b.genre, b.book_url().c_str(), b.cover_url().c_str(),
                  b.title.c_str(), b.author.c_str());
    return 0;
  }

  // Block the stop signals before any thread starts, then wait for one of them.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  // Threads created after this call inherit the blocked mask, so SIGINT and SIGTERM stay pending
  // for the sigwait below instead of ending the process by their default action.
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  demo::DemoSites sites(config);
  // Faults are set before start, so the first request already sees them.
  for (const auto& [url, fault] : faults) sites.set_fault(url, fault);
  // Scripted answers, for trying by hand what real and hostile sites make of the program. Each
  // stage sees the answer of the stages before it.
  std::vector<demo::DemoSites::Script> stages;
  if (hostile_hits > 0 || !gif_covers.empty()) {
    // Hostile answers, for measuring by hand what a page can cost the program.
    const std::string hostile_page =
        demo::minimal_results_page(hostile_hits, "http://img.hostile.test/");
    std::map<std::string, int> cover_books;  // cover address -> book id
    if (!gif_covers.empty())
      for (const demo::Book& b : sites.catalogue().books()) cover_books[b.cover_url()] = b.id;
    const bool oversized = gif_covers == "oversized";
    const uint64_t seed = config.seed;
    // Captures by copy, so the stage owns hostile_page, cover_books and the flags and stays valid
    // after this block ends.
    stages.push_back([=](const demo::HttpRequest& req, demo::HttpResponse answer) {
      // rfind with position 0 is a prefix test: a genre page is a search whose query starts with
      // "q=&", i.e. an empty keyword.
      const bool genre_page = req.path == "/cse/search" && req.query.rfind("q=&", 0) == 0;
      if (hostile_hits > 0 && genre_page) answer.body = hostile_page;
      // A delay of 24 hours keeps the covers on this host from answering for any practical run.
      if (req.host == "img.hostile.test") answer.delay_ms = 24 * 3600 * 1000;  // never answers
      const auto book = cover_books.find("http://" + req.host + req.path);
      if (book != cover_books.end()) {
        answer.content_type = "image/gif";
        answer.body =
            oversized ? demo::oversized_gif(5600, 5600) : demo::cover_gif(seed, book->second);
      }
      return answer;
    });
  }
  if (chapter_rate_limit > 0) {
    // Shared because the stage is copied into stages and again into the script; all copies must
    // count in one window, and the limiter's mutex makes it uncopyable anyway.
    auto limit = std::make_shared<demo::FixedWindowLimit>(chapter_rate_limit);
    stages.push_back([=](const demo::HttpRequest& req, demo::HttpResponse answer) {
      // A chapter here is any path longer than five characters that ends in ".html" on a host not
      // starting with "img.": "/12/34.html" counts, "/12/" and any image host do not.
      const bool chapter = req.host.rfind("img.", 0) != 0 && req.path.size() > 5 &&
                         req.path.compare(req.path.size() - 5, 5, ".html") == 0;
      // admit is called only for chapters, so other pages neither count toward nor are held by the
      // limit.
      if (!chapter || limit->admit()) return answer;
      answer.status = 429;
      answer.extra_headers = {"Retry-After: 1"};
      answer.content_type = "text/html";
      answer.body = "<html><body>Too Many Requests</body></html>";
      // The refusal replaces the answer built so far, so the later stages see this 429 page.
      return answer;
    });
  }
  if (refuse_burst_seconds > 0) {
    auto burst = std::make_shared<demo::RefusalBurst>(
        std::chrono::milliseconds(static_cast<long>(refuse_burst_seconds * 1000)));
    // The header text is built once and copied into every refusal.
    const std::string retry_after = "Retry-After: " + std::to_string(refuse_burst_retry_after);
    stages.push_back([=](const demo::HttpRequest& req, demo::HttpResponse answer) {
      const bool chapter = req.host.rfind("img.", 0) != 0 && req.path.size() > 5 &&
                           req.path.compare(req.path.size() - 5, 5, ".html") == 0;
      // The burst clock starts on the first chapter request, since admit is reached only for
      // chapters.
      if (!chapter || burst->admit()) return answer;
      answer.status = 429;
      answer.extra_headers = {retry_after};
      answer.content_type = "text/html";
      answer.body = "<html><body>Too Many Requests</body></html>";
      return answer;
    });
  }
  if (stray_utf8) {
    stages.push_back([](const demo::HttpRequest&, demo::HttpResponse answer) {
      // Only answers whose content type holds "charset=gbk" are changed, so the 429 pages above
      // (plain "text/html") are left as they are.
      const bool gbk_page = answer.content_type.find("charset=gbk") != std::string::npos;
      const size_t head = answer.body.find("<head>");
      if (!gbk_page || head == std::string::npos) return answer;
      // Six is the length of "<head>", so the script is inserted directly after the opening tag,
      // ahead of anything else in the head.
      answer.body.insert(head + 6,
                         "<script type=\"text/javascript\" charset=\"utf-8\" "
                         "src=\"http://stats.inkpond.test/count.js\"></script>");
      answer.extra_headers.push_back("Set-Cookie: enc=utf-8; path=/");
      return answer;
    });
  }
  if (charset_case) {
    // The chosen case is copied into the capture, since charset_case goes out of scope once main
    // starts serving.
    stages.push_back([kind = *charset_case](const demo::HttpRequest&, demo::HttpResponse answer) {
      return demo::apply_charset_case(kind, std::move(answer));
    });
  }
  if (!stages.empty()) {
    // Each stage gets the previous stage's answer by move and returns the next one; with no stages
    // no script is set, so answers come straight from DemoSites.
    sites.set_script([stages](const demo::HttpRequest& req, demo::HttpResponse answer) {
      for (const auto& stage : stages) answer = stage(req, std::move(answer));
      return answer;
    });
  }
  // With port 0 the system picks the port, so the message below prints sites.port() rather than
  // the option's value.
  if (!sites.start(static_cast<uint16_t>(port))) {
    std::fprintf(stderr, "demo_sites_server: cannot listen on 127.0.0.1:%d\n", port);
    return 1;
  }
  std::printf("listening 127.0.0.1:%u\n", static_cast<unsigned>(sites.port()));
  // Flushed at once because stdout to a pipe is fully buffered, and a parent process waiting for
  // this line would otherwise not see it.
  std::fflush(stdout);
  int signal_number = 0;
  // Blocks until SIGINT or SIGTERM arrives; both are blocked in every thread, so this is where
  // they are taken, and the server is then stopped before returning 0.
  sigwait(&stop_signals, &signal_number);
  sites.stop();
  return 0;
}
