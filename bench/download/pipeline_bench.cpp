// The download pipeline against sites on loopback with 50 ms latency per answer:
// - wall time from the start of start_book_download to the written file (the real one-second
//   progress timer decides when the writer starts, so 1,500 chapters cannot beat 2 s and
//   3,000 chapters 4 s);
// - peak memory of a 4,800-chapter book of 10 KB chapters against the size of its text;
// - a 1,500-chapter book from a site that serves 50, 100 or 200 chapter answers a second and
//   answers 429 with "Retry-After: 1" beyond that: the time to the written file (and to the last
//   chapter counted, before the timer's tick) against the site's floor (chapters / rate), the
//   file byte-identical to the file of the unlimited download, and the refusals;
// - a 240- and a 1,500-chapter book from a site that refuses every chapter for 5 s (429 with
//   "Retry-After: 1" or "Retry-After: 0") and then serves all again: the time against the
//   unrefused time (goal: at most twice it plus 10 s), the file whole;
// - a 1,500-chapter book from a host that lets 64 or 128 connections of one client through and
//   resets the others (or answers them 503): the time against the unlimited time (goal: at most
//   four times it), the file whole.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "app/download/book_status.h"
#include "app/download/bookshelf.h"
#include "app/download/download_start.h"
#include "app/download/download_texts.h"
#include "app/globals.h"
#include "app/main_window.h"
#include "app/main_window_setup.h"
#include "bench/download/download_run.h"
#include "bench/support/resident_memory.h"
#include "demo/demo_sites.h"
#include "demo/http_server.h"
#include "demo/rate_limit.h"
#include "platform/gui/application.h"
#include "platform/gui/image_group.h"
#include "platform/net/runtime.h"
#include "platform/text/codepage.h"
#include "platform/threads/workers.h"
#include "tests/support/demo_proxy.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_home.h"
#include "webaccess/http_request.h"

namespace {

namespace fs = std::filesystem;
using bench_download::book_near;
using bench_download::download;
using bench_download::DownloadRun;
using bench_download::is_chapter_request;
using bench_download::missing_in;
using bench_download::read_file;
using bench_download::route_requests_to;
using bench_download::too_many_requests;
using webaccess::Text;
constexpr int latency_ms = 50;

void BM_DownloadFeaturedBook(benchmark::State& state) {
    test_support::TempHome home;
    test_support::DemoProxy demo({.latency_ms = latency_ms});
    demo::DemoSites& sites = demo.sites();
    const demo::Book& book = *sites.catalogue().find(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        const DownloadRun run = download(book.book_url(), book.title_gbk);
        if (run.status != app::download::gbk::status_done) state.SkipWithError("not done");
        state.SetIterationTime(run.seconds);
    }
    state.counters["chapters"] = book.chapters;
    platform::net::close_idle_connections();
}
BENCHMARK(BM_DownloadFeaturedBook)
    ->Arg(demo::featured::a_1500)
    ->Arg(demo::featured::b_1500)
    ->Arg(demo::featured::a_3000)
    ->Arg(demo::featured::b_3000)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The fastest and slowest of a benchmark's runs.
struct Spread {
    double fastest = 0;
    double slowest = 0;
    void add(double seconds) {
        fastest = fastest == 0 ? seconds : std::min(fastest, seconds);
        slowest = std::max(slowest, seconds);
    }
};

// The whole book downloaded from the demo sites as they are; false when it is not whole.
bool unrefused_download(demo::DemoSites& sites, const demo::Book& book, const fs::path& file,
                        DownloadRun& run) {
    sites.set_script({});
    run = download(book.book_url(), book.title_gbk);
    return run.status == app::download::gbk::status_done &&
           read_file(file) == sites.expected_book_file(book.id);
}

// arg: answers a second.
void BM_RateLimitedBook1500(benchmark::State& state) {
    const int answers_per_second = static_cast<int>(state.range(0));
    test_support::TempHome home;
    test_support::DemoProxy demo({.latency_ms = latency_ms});
    demo::DemoSites& sites = demo.sites();
    const demo::Book& book = *sites.catalogue().find(demo::featured::a_1500);
    const fs::path file = home.desktop() / (book.title + ".txt");

    DownloadRun unlimited;
    if (!unrefused_download(sites, book, file, unlimited)) {
        state.SkipWithError("the unlimited download is not whole");
        return;
    }
    const std::string unlimited_file = read_file(file);

    std::atomic<long> refused{0};
    bool identical = true;
    Spread spread;
    Spread counted;
    long requests = 0;
    for (auto _ : state) {
        // Each run meets a limit whose window the run before has not used.
        auto limit = std::make_shared<demo::FixedWindowLimit>(answers_per_second);
        sites.set_script([&, limit](const demo::HttpRequest& request, demo::HttpResponse answer) {
            if (!is_chapter_request(request, book) || limit->admit()) return answer;
            ++refused;
            return too_many_requests(std::move(answer), "1");
        });
        refused = 0;
        const std::size_t before = sites.request_count();
        std::filesystem::remove(file);
        const DownloadRun run = download(book.book_url(), book.title_gbk);
        spread.add(run.seconds);
        counted.add(run.chapters_seconds);
        requests = static_cast<long>(sites.request_count() - before);
        identical = identical && read_file(file) == unlimited_file;
        if (run.status != app::download::gbk::status_done) state.SkipWithError("not done");
        state.SetIterationTime(run.seconds);
    }
    sites.set_script({});
    const double floor_seconds = static_cast<double>(book.chapters) / answers_per_second;
    state.counters["chapters"] = book.chapters;
    state.counters["unlimited_seconds"] = unlimited.seconds;
    state.counters["floor_seconds"] = floor_seconds;
    state.counters["fastest_to_floor"] = spread.fastest / floor_seconds;
    state.counters["slowest_to_floor"] = spread.slowest / floor_seconds;
    // The same up to the last chapter counted, without the wait for the progress timer's tick.
    state.counters["counted_fastest_to_floor"] = counted.fastest / floor_seconds;
    state.counters["counted_slowest_to_floor"] = counted.slowest / floor_seconds;
    state.counters["requests"] = static_cast<double>(requests);
    state.counters["refused_429"] = static_cast<double>(refused.load());
    state.counters["identical"] = identical ? 1 : 0;
    platform::net::close_idle_connections();
}
BENCHMARK(BM_RateLimitedBook1500)
    ->Arg(50)
    ->Arg(100)
    ->Arg(200)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// args: chapters of the book, the Retry-After of the refusals.
void BM_RefusalBurst(benchmark::State& state) {
    constexpr auto burst = std::chrono::seconds(5);
    test_support::TempHome home;
    test_support::DemoProxy demo({.latency_ms = latency_ms});
    demo::DemoSites& sites = demo.sites();
    const demo::Book& book = book_near(sites.catalogue(), static_cast<int>(state.range(0)));
    const std::string retry_after = std::to_string(state.range(1));
    const fs::path file = home.desktop() / (book.title + ".txt");

    DownloadRun unrefused;
    if (!unrefused_download(sites, book, file, unrefused)) {
        state.SkipWithError("the unrefused download is not whole");
        return;
    }
    bool whole = true;
    Spread spread;
    long refused = 0;
    for (auto _ : state) {
        demo::RefusalBurst refusals(burst);
        sites.set_script([&](const demo::HttpRequest& request, demo::HttpResponse answer) {
            if (!is_chapter_request(request, book) || refusals.admit()) return answer;
            return too_many_requests(std::move(answer), retry_after);
        });
        std::filesystem::remove(file);
        const DownloadRun run = download(book.book_url(), book.title_gbk);
        sites.set_script({});
        refused = refusals.refused();
        spread.add(run.seconds);
        whole = whole && run.status == app::download::gbk::status_done &&
                read_file(file) == sites.expected_book_file(book.id);
        state.SetIterationTime(run.seconds);
    }
    state.counters["chapters"] = book.chapters;
    state.counters["unrefused_seconds"] = unrefused.seconds;
    state.counters["goal_seconds"] = 2 * unrefused.seconds + 10;
    state.counters["fastest_seconds"] = spread.fastest;
    state.counters["slowest_seconds"] = spread.slowest;
    state.counters["refused_429"] = static_cast<double>(refused);
    state.counters["whole"] = whole ? 1 : 0;
    platform::net::close_idle_connections();
}
BENCHMARK(BM_RefusalBurst)
    ->Args({240, 1})
    ->Args({240, 0})
    ->Args({1500, 1})
    ->Iterations(2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// args: connections one client may open, what the others get (0: a reset, 1: a 503 answer).
void BM_ConnectionLimitBook1500(benchmark::State& state) {
    const int limit = static_cast<int>(state.range(0));
    const demo::OverLimit over_limit =
        state.range(1) == 0 ? demo::OverLimit::reset : demo::OverLimit::busy;
    test_support::TempHome home;
    test_support::DemoProxy demo({.latency_ms = latency_ms});
    demo::DemoSites& sites = demo.sites();
    const demo::Book& book = *sites.catalogue().find(demo::featured::a_1500);
    const fs::path file = home.desktop() / (book.title + ".txt");

    DownloadRun unlimited;
    if (!unrefused_download(sites, book, file, unlimited)) {
        state.SkipWithError("the unlimited download is not whole");
        return;
    }
    bool whole = true;
    Spread spread;
    long turned_away = 0;
    int most_missing = 0;
    for (auto _ : state) {
        // The connections kept from the last run would count against the limit.
        platform::net::close_idle_connections();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const long before = sites.limited_connections();
        sites.set_connection_limit(limit, over_limit);
        std::filesystem::remove(file);
        const DownloadRun run = download(book.book_url(), book.title_gbk);
        sites.set_connection_limit(0);
        turned_away = sites.limited_connections() - before;
        spread.add(run.seconds);
        most_missing = std::max(most_missing, missing_in(run.status));
        whole = whole && run.status == app::download::gbk::status_done &&
                read_file(file) == sites.expected_book_file(book.id);
        state.SetIterationTime(run.seconds);
    }
    state.counters["chapters"] = book.chapters;
    state.counters["unlimited_seconds"] = unlimited.seconds;
    state.counters["fastest_to_unlimited"] = spread.fastest / unlimited.seconds;
    state.counters["slowest_to_unlimited"] = spread.slowest / unlimited.seconds;
    state.counters["turned_away"] = static_cast<double>(turned_away);
    state.counters["most_missing"] = most_missing;
    state.counters["whole"] = whole ? 1 : 0;
    platform::net::close_idle_connections();
}
BENCHMARK(BM_ConnectionLimitBook1500)
    ->Args({64, 0})
    ->Args({128, 0})
    ->Args({64, 1})
    ->Iterations(2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// A family-A site of our own whose chapters clean to 10 KB each.
constexpr int big_book_chapters = 4800;
constexpr std::size_t chapter_text_bytes = 10 * 1024;

std::string chapter_text() {
    // GBK text in paragraphs; the family-A recipe turns each "&nbsp;" run into CR LF.
    const std::string sentence =
        "\xD5\xE2\xCA\xC7\xD2\xBB\xB6\xCE\xB2\xE2\xCA\xD4\xCE\xC4\xD7\xD6"
        "\xA3\xAC\xD3\xC3\xC0\xB4\xB2\xE2\xC1\xBF\xC4\xDA\xB4\xE6\xA1\xA3";
    std::string text;
    while (text.size() + sentence.size() + 2 <= chapter_text_bytes) {
        text += (text.size() % 512 < sentence.size()) ? "\r\n" : "";
        text += sentence;
    }
    text.resize(chapter_text_bytes, 'x');
    return text;
}

demo::HttpResponse big_book_answer(const demo::HttpRequest& request, const std::string& text) {
    demo::HttpResponse response;
    response.delay_ms = latency_ms;
    response.content_type = "text/html; charset=gbk";
    if (request.path == "/book/9001/") {
        std::string page = "<html><body><ul class=\"chapterlist\">";
        for (int n = 1; n <= big_book_chapters; ++n) {
            page += "<li><a href=\"" + std::to_string(n) + ".html\" title=\"c\">\xB5\xDA" +
                    std::to_string(n) + "\xD5\xC2</a></li>\n";
        }
        response.body = page + "</ul></body></html>";
        return response;
    }
    std::string body;
    body.reserve(text.size() + 64);
    for (std::size_t i = 0; i < text.size(); i += 2) {
        if (text.compare(i, 2, "\r\n") == 0) {
            body += "&nbsp;&nbsp;&nbsp;&nbsp;";
        } else {
            body.append(text, i, 2);
        }
    }
    response.body = "<html><div id=\"content\"><!--go-->" + body + "<!--over--></div></html>";
    return response;
}

void BM_PeakMemory4800Chapters10KB(benchmark::State& state) {
    test_support::TempHome home;
    const std::string text = chapter_text();
    demo::HttpServer server(
        [&text](const demo::HttpRequest& r) { return big_book_answer(r, text); });
    if (!server.start(0)) {
        state.SkipWithError("no loopback port");
        return;
    }
    test_support::ScopedEnv env;
    route_requests_to(env, server.port());
    const Text title = "\xC4\xDA\xB4\xE6";
    double peak_mib = 0, base_mib = 0, seconds = 0;
    for (auto _ : state) {
        bench_support::restart_peak_resident();
        base_mib = bench_support::proc_status_kib("VmRSS") / 1024.0;
        const DownloadRun run = download("http://read.inkpond.test/book/9001/", title);
        if (run.status != app::download::gbk::status_done) state.SkipWithError("not done");
        peak_mib = bench_support::proc_status_kib("VmHWM") / 1024.0;
        seconds = run.seconds;
        state.SetIterationTime(run.seconds);
    }
    const double text_mib = big_book_chapters * chapter_text_bytes / 1048576.0;
    const fs::path file = home.desktop() / "\xE5\x86\x85\xE5\xAD\x98.txt";  // 内存.txt
    std::error_code error;
    state.counters["file_MiB"] = static_cast<double>(fs::file_size(file, error)) / 1048576.0;
    state.counters["text_MiB"] = text_mib;
    state.counters["rss_before_MiB"] = base_mib;
    state.counters["rss_peak_MiB"] = peak_mib;
    state.counters["peak_over_before_MiB"] = peak_mib - base_mib;
    state.counters["goal_MiB"] = 2 * text_mib + 64;
    state.counters["seconds"] = seconds;
    server.stop();
    platform::net::close_idle_connections();
}
BENCHMARK(BM_PeakMemory4800Chapters10KB)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// --- heavy pages -------------------------------------------------------------------------------
// Peak memory of books with heavy chapter pages (300 of 5 MB, over the chapter page bound; 300
// and 1,500 of 500 KB, under it and past the book's text budget) and of one 60 MB page. They
// come from a child process, so that the site's own copies stay out of the measured peak.
// "/book/N-B/" lists N chapters; each chapter page is B bytes of family-A layout around GBK text.
// "/page/B" is a plain GBK page of B bytes.

std::string gbk_filler(std::size_t bytes) {
    const std::string sentence =
        "\xD5\xE2\xCA\xC7\xD2\xBB\xB6\xCE\xB2\xE2\xCA\xD4\xCE\xC4\xD7\xD6"
        "\xA3\xAC\xD3\xC3\xC0\xB4\xB2\xE2\xC1\xBF\xC4\xDA\xB4\xE6\xA1\xA3";
    std::string text;
    text.reserve(bytes + sentence.size());
    while (text.size() < bytes) text += sentence;
    text.resize(bytes & ~std::size_t{1});  // whole two-byte characters
    return text;
}

demo::HttpResponse heavy_answer(const demo::HttpRequest& request) {
    demo::HttpResponse response;
    response.delay_ms = latency_ms;
    response.content_type = "text/html; charset=gbk";
    int chapters = 0;
    std::size_t bytes = 0;
    char rest = 0;
    if (std::sscanf(request.path.c_str(), "/page/%zu%c", &bytes, &rest) == 1) {
        response.body = gbk_filler(bytes);
        return response;
    }
    int chapter = 0;
    if (std::sscanf(request.path.c_str(), "/book/%d-%zu/%d.htm%c", &chapters, &bytes, &chapter,
                    &rest) == 4) {
        const std::string head = "<html><div id=\"content\"><!--go-->";
        const std::string tail = "<!--over--></div></html>";
        const std::size_t text =
            bytes > head.size() + tail.size() ? bytes - head.size() - tail.size() : 0;
        response.body = head + gbk_filler(text) + tail;
        response.body.resize(std::max(response.body.size(), bytes), ' ');
        return response;
    }
    if (std::sscanf(request.path.c_str(), "/book/%d-%zu/", &chapters, &bytes) == 2) {
        std::string page = "<html><body><ul class=\"chapterlist\">";
        for (int n = 1; n <= chapters; ++n) {
            page += "<li><a href=\"" + std::to_string(n) + ".html\" title=\"c\">\xB5\xDA" +
                    std::to_string(n) + "\xD5\xC2</a></li>\n";
        }
        response.body = page + "</ul></body></html>";
        return response;
    }
    response.status = 404;
    return response;
}

// The heavy site in a child process, forked before any thread of ours starts; it dies with us.
struct HeavySite {
    pid_t pid = -1;
    uint16_t port = 0;
};
HeavySite heavy_site;

void start_heavy_site() {
    int ends[2];
    if (::pipe(ends) != 0) return;
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(ends[0]);
        ::close(ends[1]);
        return;
    }
    if (pid == 0) {
        ::close(ends[0]);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        demo::HttpServer server(heavy_answer);
        const uint16_t port = server.start(0) ? server.port() : 0;
        if (::write(ends[1], &port, sizeof port) != sizeof port || port == 0) ::_exit(1);
        ::close(ends[1]);
        for (;;) ::pause();
    }
    ::close(ends[1]);
    uint16_t port = 0;
    if (::read(ends[0], &port, sizeof port) == sizeof port) heavy_site = {pid, port};
    ::close(ends[0]);
    if (heavy_site.port == 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
}

void stop_heavy_site() {
    if (heavy_site.pid <= 0) return;
    ::kill(heavy_site.pid, SIGKILL);
    ::waitpid(heavy_site.pid, nullptr, 0);
}

// args: chapters, bytes of each chapter page.
void BM_PeakMemoryHeavyChapters(benchmark::State& state) {
    if (heavy_site.port == 0) {
        state.SkipWithError("no heavy site");
        return;
    }
    test_support::TempHome home;
    test_support::ScopedEnv env;
    route_requests_to(env, heavy_site.port);
    const int chapters = static_cast<int>(state.range(0));
    const auto page_bytes = static_cast<std::size_t>(state.range(1));
    const Text url = "http://read.inkpond.test/book/" + std::to_string(chapters) + "-" +
                     std::to_string(page_bytes) + "/";
    double peak_mib = 0, base_mib = 0;
    DownloadRun run;
    for (auto _ : state) {
        bench_support::restart_peak_resident();
        base_mib = bench_support::proc_status_kib("VmRSS") / 1024.0;
        run = download(url, "\xC4\xDA\xB4\xE6");
        peak_mib = bench_support::proc_status_kib("VmHWM") / 1024.0;
        if (run.status.rfind(app::download::gbk::status_done, 0) != 0) {
            state.SkipWithError("not written");
        }
        state.SetIterationTime(run.seconds);
    }
    const fs::path file = home.desktop() / "\xE5\x86\x85\xE5\xAD\x98.txt";  // 内存.txt
    std::error_code error;
    state.counters["book_MB"] = chapters * static_cast<double>(page_bytes) / 1e6;
    state.counters["file_MiB"] = static_cast<double>(fs::file_size(file, error)) / 1048576.0;
    state.counters["missing"] = missing_in(run.status);
    state.counters["rss_before_MiB"] = base_mib;
    state.counters["rss_peak_MiB"] = peak_mib;
    state.counters["peak_over_before_MiB"] = peak_mib - base_mib;
    state.counters["seconds"] = run.seconds;
}
BENCHMARK(BM_PeakMemoryHeavyChapters)
    ->Args({300, 5'000'000})
    ->Args({300, 500'000})
    ->Args({1500, 500'000})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// One 60 MB page through http_request_text: the body is not held twice on its way.
void BM_PeakMemoryOnePage60MB(benchmark::State& state) {
    if (heavy_site.port == 0) {
        state.SkipWithError("no heavy site");
        return;
    }
    test_support::ScopedEnv env;
    route_requests_to(env, heavy_site.port);
    constexpr std::size_t page_bytes = 60'000'000;
    double peak_mib = 0, base_mib = 0;
    for (auto _ : state) {
        bench_support::restart_peak_resident();
        base_mib = bench_support::proc_status_kib("VmRSS") / 1024.0;
        const auto start = std::chrono::steady_clock::now();
        const Text page = webaccess::http_request_text("http://read.inkpond.test/page/" +
                                                       std::to_string(page_bytes));
        const auto end = std::chrono::steady_clock::now();
        peak_mib = bench_support::proc_status_kib("VmHWM") / 1024.0;
        if (page.size() != page_bytes) state.SkipWithError("page not whole");
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
    state.counters["page_MiB"] = page_bytes / 1048576.0;
    state.counters["peak_over_before_MiB"] = peak_mib - base_mib;
}
BENCHMARK(BM_PeakMemoryOnePage60MB)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    start_heavy_site();  // before any thread starts
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    platform::net::global_init();
    {
        platform::gui::Application application;
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
    }
    stop_heavy_site();
    return 0;
}
