// The server side: update page and probe, covers, proxy and plain requests, keep-alive, the
// fault knobs and the stand-alone program.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <netinet/in.h>
#include <png.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csetjmp>
#include <cstdio>

#include "app/settings/site_settings.h"
#include "demo/covers.h"
#include "tests/demo/helpers.h"
#include "tests/support/network_test.h"

namespace {

using namespace demo_test;
namespace featured = demo::featured;

// One TCP connection to the demo server, for requests written by hand.
class RawConnection {
 public:
  // Connects to the loopback address at `port`. A failed socket or connect does not throw; it only
  // leaves `connected_` false, so each test checks `connected()` before sending.
  explicit RawConnection(uint16_t port) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    // A five-second receive timeout means a `recv` that gets nothing fails instead of hanging.
    // `response()` and `read_some()` then return an empty string, just as they do when the server
    // closes.
    timeval tv{5, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  }
  // The descriptor is closed whether or not the connect succeeded.
  ~RawConnection() { ::close(fd_); }
  bool connected() const { return connected_; }
  // A short send fails the test through `ASSERT_EQ` and returns early from this member.
  // `MSG_NOSIGNAL` makes a send to a closed peer report an error instead of raising SIGPIPE.
  void send(const std::string& request) {
    ASSERT_EQ(::send(fd_, request.data(), request.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(request.size()));
  }
  // One whole response (head and Content-Length body); empty when the server closed first.
  std::string response() {
    // Bytes that arrive past one response stay in `pending_`, so the next call on a kept-alive
    // connection starts with them. For example, a head ending at index 100 with "Content-Length:
    // 20" needs 100 + 4 + 20 = 124 bytes before it is returned.
    for (;;) {
      const size_t head_end = pending_.find("\r\n\r\n");
      if (head_end != std::string::npos) {
        // The header counts only when it lies inside the head (`cl < head_end`). A missing header
        // gives npos, which is never below `head_end`, so the body length is 0. The match is
        // case-sensitive, and `stoul` reads the digits after the 16-character prefix.
        const size_t cl = pending_.find("Content-Length: ");
        const size_t length = cl < head_end ? std::stoul(pending_.substr(cl + 16)) : 0;
        if (pending_.size() >= head_end + 4 + length) {
          std::string r = pending_.substr(0, head_end + 4 + length);
          pending_.erase(0, r.size());
          return r;
        }
      }
      char buf[8192];
      const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
      // On close, error or timeout the result is empty, even if part of a response is already
      // buffered in `pending_`.
      if (n <= 0) return {};
      pending_.append(buf, static_cast<size_t>(n));
    }
  }
  // Whatever arrives next (at least one byte unless the server closed).
  std::string read_some() {
    // This is a single `recv`, with no framing. It returns empty on close, on error, or when the
    // five-second timeout passes.
    char buf[8192];
    const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
  }

 private:
  int fd_;
  bool connected_ = false;
  // Received bytes not yet returned by `response()`.
  std::string pending_;
};

class Server : public test_support::NetworkTest {};

TEST_F(Server, ProbeAnswersWithAPage) {
  const Fetched f = fetch(std::string("http://") + app::settings::connectivity_probe_host + "/");
  EXPECT_EQ(f.status, 200);
  EXPECT_FALSE(program_text(f).empty());
}

// `fields` lists what the update page should carry between its markers, split on '|'. An empty
// list is expected for the mode without a marker.
struct UpdateCase {
  demo::UpdateSettings settings;
  std::vector<std::string> fields;  // of the update text, UTF-8
};

TEST(UpdatePage, FieldsBetweenTheMarkers) {
  const std::string notes = "修复了若干问题#换行符提升了下载速度#换行符新增分类浏览";
  const UpdateCase cases[] = {
      {{}, {"1.3", notes, "http://news.mozhou.test/download/novel-1.3.zip", "2017.1.1"}},
      {{"1.4", demo::UpdateMode::normal, ""},
       {"1.4", notes, "http://news.mozhou.test/download/novel-1.4.zip", "2017.1.1"}},
      {{"1.3", demo::UpdateMode::single_field, ""}, {"1.3"}},
      {{"1.4", demo::UpdateMode::three_fields, ""},
       {"1.4", notes, "http://news.mozhou.test/download/novel-1.4.zip"}},
      {{"1.4", demo::UpdateMode::non_http_download, ""},
       {"1.4", notes, "ftp://news.mozhou.test/download/novel-1.4.zip", "2017.1.1"}},
      {{"1.4", demo::UpdateMode::no_marker, ""}, {}},
      {{"1.3", demo::UpdateMode::normal, "1.2|A#换行符B|http://x.test/|2017.1.1|extra"},
       {"1.2", "A#换行符B", "http://x.test/", "2017.1.1", "extra"}},
  };
  const auto catalogue = demo::shared_catalogue(1);  // built once for all the cases
  for (const UpdateCase& c : cases) {
    // Each case gets its own `DemoProxy`, built with only its update settings. It is destroyed at
    // the end of the iteration, before the next case starts.
    test_support::DemoProxy demo({.update = c.settings});
    const std::string text = program_text(fetch(app::settings::update_page_url));
    ASSERT_FALSE(text.empty());
    std::vector<std::string> expected;
    // The expected fields are written in UTF-8 and converted with `gbk()`, because the page text
    // they are compared with is in that encoding.
    for (const std::string& f : c.fields) expected.push_back(gbk(f));
    // The last case passes custom text through unchanged. Every '|'-separated piece appears,
    // including a fifth field the other cases lack.
    EXPECT_EQ(split(text_between(text, "#FFFFFF;\">", "</span>"), '|'), expected);
  }
}

// libjpeg's default `error_exit` ends the program. Here it is replaced by a `longjmp` back to the
// `setjmp` below, so input that is not a JPEG makes this return false. `output_message` is
// silenced so bad input prints nothing. The cast from `c->err` to `Error*` is valid because `mgr`
// is the first member of `Error`.
bool decode_jpeg(const std::string& bytes, int& width, int& height) {
  struct Error {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
  } error;
  jpeg_decompress_struct info;
  info.err = jpeg_std_error(&error.mgr);
  error.mgr.error_exit = [](j_common_ptr c) { std::longjmp(reinterpret_cast<Error*>(c->err)->jump, 1); };
  error.mgr.output_message = [](j_common_ptr) {};
  // `setjmp` returns nonzero only when `error_exit` jumps back. The decompressor is then destroyed
  // before false is returned.
  if (setjmp(error.jump)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  jpeg_read_header(&info, TRUE);
  jpeg_start_decompress(&info);
  // The buffer holds one scanline of width × components bytes. Every scanline is read, so the
  // whole image is decoded, not just the header.
  std::vector<unsigned char> row(static_cast<size_t>(info.output_width * info.output_components));
  while (info.output_scanline < info.output_height) {
    unsigned char* p = row.data();
    jpeg_read_scanlines(&info, &p, 1);
  }
  width = static_cast<int>(info.output_width);
  height = static_cast<int>(info.output_height);
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return true;
}

// `decode_png` uses libpng's simplified API. `begin_read` fails on bytes that are not a PNG.
// Setting RGB output fixes the buffer size that `PNG_IMAGE_SIZE` computes, and a stride of 0
// selects the default row stride. Width and height are set even when `finish_read` fails.
bool decode_png(const std::string& bytes, int& width, int& height) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return false;
  image.format = PNG_FORMAT_RGB;
  std::vector<unsigned char> pixels(PNG_IMAGE_SIZE(image));
  const bool ok = png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) != 0;
  width = static_cast<int>(image.width);
  height = static_cast<int>(image.height);
  return ok;
}

// Each body is given to both decoders, and only the one matching its kind may succeed. The broken
// cover must therefore fail both. Decoded sizes must be 110 × 150.
TEST_F(Server, CoversDecodeAtTheirSize) {
  const struct {
    int id;
    demo::CoverKind kind;
  } cases[] = {{featured::a_10, demo::CoverKind::jpeg},
               {featured::lantern_10, demo::CoverKind::png},
               {featured::broken_cover, demo::CoverKind::broken}};
  for (const auto& c : cases) {
    const demo::Book& book = demo().book(c.id);
    ASSERT_EQ(book.cover, c.kind);
    const Fetched f = fetch(book.cover_url());
    ASSERT_EQ(f.status, 200);
    ASSERT_FALSE(f.body.empty());
    int w = 0, h = 0;
    EXPECT_EQ(decode_jpeg(f.body, w, h), c.kind == demo::CoverKind::jpeg) << book.cover_url();
    if (c.kind == demo::CoverKind::jpeg) {
      EXPECT_EQ(std::make_pair(w, h), std::make_pair(110, 150));
    }
    w = h = 0;
    EXPECT_EQ(decode_png(f.body, w, h), c.kind == demo::CoverKind::png) << book.cover_url();
    if (c.kind == demo::CoverKind::png) {
      EXPECT_EQ(std::make_pair(w, h), std::make_pair(110, 150));
    }
    EXPECT_EQ(fetch(book.cover_url()).body, f.body);  // deterministic
  }
}

// One connection carries three requests. The first is in proxy form, with an absolute URL and
// Proxy-Connection: Keep-Alive. The second is in origin form, with only a path and a Host that
// includes ":80". The third is in proxy form to another host and asks for Connection: close.
TEST_F(Server, AnswersProxyAndPlainRequestsOnOneKeptAliveConnection) {
  const demo::Book& book = demo().book(featured::a_10);
  RawConnection c(demo().sites().port());
  ASSERT_TRUE(c.connected());
  c.send("GET " + book.book_url() + " HTTP/1.1\r\nHost: " + book.host() +
         "\r\nProxy-Connection: Keep-Alive\r\n\r\n");
  const std::string first = c.response();
  // `rfind(prefix, 0) == 0` is a starts-with test.
  EXPECT_EQ(first.rfind("HTTP/1.1 200 OK\r\n", 0), 0u);
  EXPECT_NE(first.find(gbk(book.title)), std::string::npos);
  c.send("GET " + book.book_path() + "2.html HTTP/1.1\r\nHost: " + book.host() + ":80\r\n\r\n");
  const std::string second = c.response();
  EXPECT_EQ(second.rfind("HTTP/1.1 200 OK\r\n", 0), 0u);
  EXPECT_NE(second.find("<!--go-->"), std::string::npos);
  c.send("GET http://www.example.com/ HTTP/1.1\r\nHost: www.example.com\r\nConnection: close\r\n\r\n");
  EXPECT_NE(c.response().find("Connection: close"), std::string::npos);
  // The server closes after the third answer, so `recv` returns 0 and `response()` gives an empty
  // string.
  EXPECT_EQ(c.response(), "");  // closed as asked
  const auto urls = demo().sites().requested_urls();
  ASSERT_EQ(urls.size(), 3u);
  // The second request was recorded as host plus path, without the ":80" given in its Host header.
  EXPECT_EQ(urls[1], book.host() + book.book_path() + "2.html");
}

TEST_F(Server, UnknownHostGetsAnEmptyBadGateway) {
  const Fetched f = fetch("http://www.unknown-host.test/");
  EXPECT_EQ(f.status, 502);
  EXPECT_TRUE(f.body.empty());
}

class Faults : public test_support::NetworkTest {};

// Each `set_fault` replaces the earlier fault for that one address, and other addresses are
// unaffected. `Fault::none` brings back the normal page.
TEST_F(Faults, PerAddressFaults) {
  const demo::Book& book = demo().book(featured::a_10);
  const std::string url = book.chapter_url(4);
  demo().sites().set_fault(url, demo::Fault::empty_body);
  Fetched f = fetch(url);
  // An empty body is still a complete transfer: curl reports success (code 0) with status 200.
  EXPECT_EQ(f.curl_code, 0);
  EXPECT_EQ(f.status, 200);
  EXPECT_TRUE(f.body.empty());
  EXPECT_FALSE(fetch(book.chapter_url(5)).body.empty());

  demo().sites().set_fault(url, demo::Fault::not_found);
  EXPECT_EQ(fetch(url).status, 404);

  demo().sites().set_fault(url, demo::Fault::drop);
  // A raw connection shows that `drop` closes the connection without sending any bytes, so
  // `response()` comes back empty.
  RawConnection c(demo().sites().port());
  c.send("GET " + url + " HTTP/1.1\r\nHost: " + book.host() + "\r\n\r\n");
  EXPECT_EQ(c.response(), "");
  EXPECT_NE(fetch(url).curl_code, 0);

  demo().sites().set_fault(url, demo::Fault::none);
  EXPECT_FALSE(fetch(url).body.empty());
}

TEST_F(Faults, ScriptRewritesTheSiteAnswer) {
  const demo::Book& book = demo().book(featured::a_10);
  const std::string limited = book.chapter_url(4);
  // The script receives every request along with the site's answer, by value, and returns the
  // answer to send. Addresses other than `limited` pass through unchanged. The matched one keeps
  // its body and gets a new status and an extra header.
  demo().sites().set_script([&](const demo::HttpRequest& request, demo::HttpResponse answer) {
    if ("http://" + request.host + request.path != limited) return answer;
    answer.status = 429;
    answer.extra_headers.push_back("Retry-After: 7");
    return answer;
  });
  const Fetched f = fetch(limited);
  EXPECT_EQ(f.status, 429);
  EXPECT_NE(f.headers.find("Retry-After: 7\r\n"), std::string::npos);
  EXPECT_FALSE(f.body.empty()) << "the site's own page comes with the status";
  EXPECT_EQ(fetch(book.chapter_url(5)).status, 200);

  // Setting the script to `nullptr` removes it.
  demo().sites().set_script(nullptr);
  EXPECT_EQ(fetch(limited).status, 200);
}

// Each block holds its own `DemoProxy`, destroyed at the closing brace, so only one rate is active
// at a time. `b` comes from `catalogue`, which outlives all four proxies.
TEST(FaultRates, EveryAnswerFailsAtRateOne) {
  const auto catalogue = demo::shared_catalogue(1);
  const demo::Book& b = *catalogue->find(featured::b_10);
  {
    test_support::DemoProxy demo({.failure_rate = 1.0});
    const Fetched f = fetch(b.chapter_url(1));
    EXPECT_EQ(f.status, 200);
    EXPECT_TRUE(f.body.empty());
  }
  {
    test_support::DemoProxy demo({.drop_rate = 1.0});
    EXPECT_NE(fetch(b.chapter_url(1)).curl_code, 0);
  }
  {
    test_support::DemoProxy demo({.stall_rate = 1.0, .stall_ms = 100});
    const Fetched f = fetch(b.chapter_url(1));
    EXPECT_NE(f.curl_code, 0);  // the body ends short
  }
  {
    test_support::DemoProxy demo({.failure_rate = 1.0, .faults_on_chapters_only = true});
    EXPECT_FALSE(fetch(b.book_url()).body.empty());
    EXPECT_TRUE(fetch(b.chapter_url(1)).body.empty());
  }
}

// The bounds are loose: they check only that the count of empty bodies among the 50 chapters is
// well away from both 0 and 50.
TEST(FaultRates, HalfTheAnswersFailAtRateOneHalf) {
  test_support::DemoProxy demo({.failure_rate = 0.5});
  const demo::Book& b = demo.book(featured::b_50);
  int empty = 0;
  for (int n = 1; n <= 50; ++n) empty += fetch(b.chapter_url(n)).body.empty();
  EXPECT_GT(empty, 10);
  EXPECT_LT(empty, 40);
}

// With `stall_ms` at 0 the stall lasts until `stop()`. The loop ends when `read_some` returns
// empty, which happens on close or after the five-second receive timeout.
TEST(FaultRates, StopEndsAStallThatWouldLastForever) {
  test_support::DemoProxy demo({.stall_rate = 1.0});  // stall_ms 0: until stop
  const demo::Book& b = demo.book(featured::a_10);
  RawConnection c(demo.sites().port());
  c.send("GET " + b.chapter_url(1) + " HTTP/1.1\r\nHost: x\r\n\r\n");
  EXPECT_EQ(c.read_some().rfind("HTTP/1.1 200 OK", 0), 0u);  // the head and half the body
  demo.sites().stop();  // returns although the body would never finish
  std::string rest;
  for (std::string more = c.read_some(); !more.empty(); more = c.read_some()) rest += more;
  EXPECT_EQ(rest.find("<!--over-->"), std::string::npos);
}

#ifdef DEMO_SITES_SERVER
TEST(ServerProgram, ServesUntilTerminated) {
  const auto catalogue = demo::shared_catalogue(3);
  const demo::Book& b = *catalogue->find(featured::a_11);
  // A `--fault` value is the address, then "=", then the fault's name. A `--refuse-page` value is
  // the address, then "=", then the Retry-After seconds (7, as checked below).
  const std::string fault = b.chapter_url(2) + "=empty";
  const std::string refused = b.chapter_url(4) + "=7";
  int out[2];
  ASSERT_EQ(::pipe(out), 0);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::dup2(out[1], 1);
    ::close(out[0]);
    ::execl(DEMO_SITES_SERVER, DEMO_SITES_SERVER, "--port", "0", "--seed", "3", "--fault",
            fault.c_str(), "--refuse-page", refused.c_str(), nullptr);
    ::_exit(127);
  }
  ::close(out[1]);
  // The parent closed its write end above, so `fgets` sees end of file if the child exits without
  // printing. Without that close it would wait forever.
  FILE* lines = ::fdopen(out[0], "r");
  char line[128] = {};
  ASSERT_NE(std::fgets(line, sizeof line, lines), nullptr);
  unsigned port = 0;
  ASSERT_EQ(std::sscanf(line, "listening 127.0.0.1:%u", &port), 1) << line;
  test_support::ScopedEnv env;
  env.set("http_proxy", "http://127.0.0.1:" + std::to_string(port));
  env.unset("no_proxy");
  EXPECT_NE(program_text(fetch(b.book_url())).find(b.title_gbk), std::string::npos);
  EXPECT_TRUE(fetch(b.chapter_url(2)).body.empty());
  EXPECT_FALSE(fetch(b.chapter_url(3)).body.empty());
  const Fetched refused_page = fetch(b.chapter_url(4));
  EXPECT_EQ(refused_page.status, 503);
  EXPECT_NE(refused_page.headers.find("Retry-After: 7\r\n"), std::string::npos);
  ::kill(pid, SIGTERM);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  // A normal exit with code 0 means the program handled SIGTERM itself. Had the signal killed it,
  // `WIFEXITED` would be false.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  std::fclose(lines);
}
#endif

}  // namespace
