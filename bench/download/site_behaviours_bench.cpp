// A 1,500-chapter book downloaded through the real pipeline from demo sites that each behave
// in one way a real site does: slow, resetting, cutting bodies short, stalling, down for a
// while, scattering 503s, refusing one page for good, answering a notice page beyond a soft
// limit, capping connections, refusing a burst, or limiting the rate with 429s. Prints one
// Markdown row per behaviour: whether the file came out whole (byte-identical to the book's
// expected file) or the row's final status, the seconds, and the time against the clean row's,
// measured in the same run.
//
// Each row runs in a child process of its own, so a row that hangs is ended at its timeout
// and reported as "timeout" without touching the rows after it.
//
//   download_site_behaviours_bench                      # every row
//   download_site_behaviours_bench --rows outage-reset,burst-429 --timeout 300
//   download_site_behaviours_bench --list
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/download/download_texts.h"
#include "bench/download/download_run.h"
#include "demo/demo_sites.h"
#include "demo/rate_limit.h"
#include "platform/gui/application.h"
#include "platform/net/runtime.h"
#include "platform/text/codepage.h"
#include "tests/support/demo_proxy.h"
#include "tests/support/temp_home.h"

namespace {

using bench_download::Text;

// Base latency that site() gives any row leaving latency_ms at 0, so the clean row serves each
// page in 50 ms.
constexpr int base_latency_ms = 50;

// A limit the site keeps by answering 429 with "Retry-After: 1".
enum class Refusals { none, burst, steady };

// One table row. name is the key for --rows and --run-row and must be unique, since find_row
// returns the first match. chapters picks the book through book_of, config goes to the DemoProxy,
// and refused_chapter and refusals are applied in run_row once the book is known.
struct Row {
    const char* name = "";
    const char* behaviour = "";  // as the table shows it
    int chapters = 1500;
    demo::SiteConfig config;
    int refused_chapter = 0;  // this chapter always answers 503 with Retry-After (0: none)
    Refusals refusals = Refusals::none;
    int refusal_number = 0;  // burst: seconds; steady: answers a second
};

// Limits faults to chapter requests, so the book and index pages still load. Fills in base latency
// only where a row left it at 0: a row asking 150 ms keeps 150.
demo::SiteConfig site(demo::SiteConfig config) {
    config.faults_on_chapters_only = true;
    if (config.latency_ms == 0) config.latency_ms = base_latency_ms;
    return config;
}

// The first entry must stay the clean row. main always runs rows.front() first and divides every
// other row's seconds by its seconds.
std::vector<Row> table() {
    using demo::Fault;
    using demo::NotChapter;
    using demo::OverLimit;
    return {
        {.name = "clean", .behaviour = "clean, 50 ms a page", .config = site({})},
        {.name = "slow-150", .behaviour = "150 ms a page", .config = site({.latency_ms = 150})},
        {.name = "cuts-1",
         .behaviour = "resets + cut bodies 1 %, 150 ms",
         .config = site({.latency_ms = 150, .reset_rate = 0.005, .cut_rate = 0.005})},
        {.name = "cuts-5",
         .behaviour = "resets + cut bodies 5 %, 150 ms",
         .config = site({.latency_ms = 150, .reset_rate = 0.025, .cut_rate = 0.025})},
        {.name = "cuts-10",
         .behaviour = "resets + cut bodies 10 %, 150 ms",
         .config = site({.latency_ms = 150, .reset_rate = 0.05, .cut_rate = 0.05})},
        {.name = "stalls",
         .behaviour = "15 % of bodies stall 300 ms and close",
         .config = site({.stall_rate = 0.15, .stall_ms = 300})},
        {.name = "outage-reset",
         .behaviour = "30-s outage from 3 s, connections reset",
         .config =
             site({.outage_after_ms = 3000, .outage_ms = 30000, .outage_answer = Fault::reset})},
        {.name = "outage-502",
         .behaviour = "30-s outage from 3 s, 502 from a gateway",
         .config = site(
             {.outage_after_ms = 3000, .outage_ms = 30000, .outage_answer = Fault::bad_gateway})},
        // A clean book is in by about 3 s: these outages begin while its chapters come in.
        {.name = "outage-reset-1s",
         .behaviour = "30-s outage from 1 s, connections reset",
         .config =
             site({.outage_after_ms = 1000, .outage_ms = 30000, .outage_answer = Fault::reset})},
        {.name = "outage-502-1s",
         .behaviour = "30-s outage from 1 s, 502 from a gateway",
         .config = site(
             {.outage_after_ms = 1000, .outage_ms = 30000, .outage_answer = Fault::bad_gateway})},
        {.name = "scattered-503",
         .behaviour = "scattered 503s 0.5 %",
         .config = site({.busy_rate = 0.005})},
        {.name = "refused-page",
         .behaviour = "one page always 503, Retry-After: 60",
         .chapters = 240,
         .config = site({.refused_page_retry_after = 60}),
         .refused_chapter = 120},
        {.name = "soft-notice",
         .behaviour = "soft limit 50/s, rate-notice page",
         .config = site({.soft_limit_per_second = 50, .soft_limit_page = NotChapter::rate_notice})},
        {.name = "soft-in-page",
         .behaviour = "soft limit 50/s, notice inside the chapter page",
         .config =
             site({.soft_limit_per_second = 50, .soft_limit_page = NotChapter::notice_in_page})},
        {.name = "cap16-reset",
         .behaviour = "16 connections, others reset",
         .config = site({.connection_limit = 16, .over_limit = OverLimit::reset})},
        {.name = "cap16-503",
         .behaviour = "16 connections, others 503",
         .config = site({.connection_limit = 16, .over_limit = OverLimit::busy})},
        {.name = "burst-429",
         .behaviour = "5-s burst of 429",
         .config = site({}),
         .refusals = Refusals::burst,
         .refusal_number = 5},
        {.name = "steady-50",
         .behaviour = "50 a second, 429 Retry-After: 1 beyond",
         .config = site({}),
         .refusals = Refusals::steady,
         .refusal_number = 50},
        {.name = "steady-100",
         .behaviour = "100 a second, 429 Retry-After: 1 beyond",
         .config = site({}),
         .refusals = Refusals::steady,
         .refusal_number = 100},
        {.name = "steady-200",
         .behaviour = "200 a second, 429 Retry-After: 1 beyond",
         .config = site({}),
         .refusals = Refusals::steady,
         .refusal_number = 200},
    };
}

// Exact, linear match on name. An unknown name gives nullptr, which main turns into exit status 2.
const Row* find_row(const std::vector<Row>& rows, const std::string& name) {
    for (const Row& row : rows) {
        if (name == row.name) return &row;
    }
    return nullptr;
}

// --- one row, in the child process ---------------------------------------------------------------

const demo::Book& book_of(const demo::Catalogue& catalogue, int chapters) {
    // Any count other than 1500 takes whatever book_near returns, so the book's own chapter count
    // can differ from row.chapters; run_row prints book.chapters.
    if (chapters == 1500) return *catalogue.find(demo::featured::a_1500);
    return bench_download::book_near(catalogue, chapters);
}

// Downloads the row's book and prints "result<TAB>outcome<TAB>seconds<TAB>chapters<TAB>requests".
int run_row(const Row& row) {
    // Set before Application is constructed, so Qt runs without a display.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    platform::net::global_init();
    platform::gui::Application application;
    test_support::TempHome home;
    // A copy, because refused_page depends on the chosen book and must be set before the proxy is
    // built from it.
    demo::SiteConfig config = row.config;
    const auto catalogue = demo::shared_catalogue(config.seed);
    const demo::Book& book = book_of(*catalogue, row.chapters);
    // The book, and so the refused chapter's URL, is known only after the catalogue is made from
    // config.seed.
    if (row.refused_chapter > 0) {
        config.refused_page = book.chapter_url(row.refused_chapter);
    }
    test_support::DemoProxy demo(config);
    demo::DemoSites& sites = demo.sites();
    if (row.refusals == Refusals::burst) {
        // A shared_ptr keeps the counter alive inside the script copy that sites holds. book is
        // captured by reference; it lives in catalogue, which is declared before demo and so
        // outlives the proxy.
        auto burst = std::make_shared<demo::RefusalBurst>(std::chrono::seconds(row.refusal_number));
        sites.set_script(
            [burst, &book](const demo::HttpRequest& request, demo::HttpResponse answer) {
                // Non-chapter requests always pass, and chapter requests pass while the burst
                // admits them. Every other chapter request is answered 429 with Retry-After "1".
                if (!bench_download::is_chapter_request(request, book) || burst->admit())
                    return answer;
                return bench_download::too_many_requests(std::move(answer), "1");
            });
    } else if (row.refusals == Refusals::steady) {
        // For steady-50, 50 chapter requests are admitted per window of the limit; the rest get
        // 429.
        auto limit = std::make_shared<demo::FixedWindowLimit>(row.refusal_number);
        sites.set_script(
            [limit, &book](const demo::HttpRequest& request, demo::HttpResponse answer) {
                if (!bench_download::is_chapter_request(request, book) || limit->admit())
                    return answer;
                return bench_download::too_many_requests(std::move(answer), "1");
            });
    }
    const bench_download::DownloadRun run =
        bench_download::download(book.book_url(), book.title_gbk);
    const std::string file = bench_download::read_file(home.desktop() / (book.title + ".txt"));
    std::string outcome;
    // Only a finished download is compared: "whole" means byte-identical to expected_book_file.
    // Other statuses are GBK and are converted so the UTF-8 table can show them.
    if (run.status == app::download::gbk::status_done) {
        outcome =
            file == sites.expected_book_file(book.id) ? "whole" : "下载完成 but the file differs";
    } else {
        outcome = platform::text::gbk_to_utf8(run.status);
    }
    // The only line the parent parses. Fields are tab-separated, so outcome must contain no tab.
    std::printf("result\t%s\t%.1f\t%d\t%zu\n", outcome.c_str(), run.seconds, book.chapters,
                sites.request_count());
    // Flushed before the locals are torn down, so the parent has the line even if teardown hangs
    // and the row is later killed.
    std::fflush(stdout);
    return 0;
}

// --- the table, in the parent
// ----------------------------------------------------------------------

struct Outcome {
    // These defaults are what a killed child reports: "timeout", no seconds and the row's own
    // chapter count.
    std::string text = "timeout";
    // Empty means no result line was read. main then prints dashes for seconds, ratio and
    // requests.
    std::optional<double> seconds{};
    int chapters = 0;
    long requests = 0;
};

// Runs one row in a child process of this program; kills it at the timeout.
Outcome run_child(const char* self, const Row& row, int timeout_seconds) {
    Outcome outcome;
    outcome.chapters = row.chapters;
    int out[2];
    // Aggregate initialisation sets only text, so these early returns carry 0 chapters.
    if (::pipe(out) != 0) return {"no pipe"};
    const pid_t pid = ::fork();
    if (pid < 0) return {"no child process"};
    // In the child, stdout is pointed at the pipe and this program re-executes itself in --run-row
    // mode. If exec fails, exit 127 ends it.
    if (pid == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::close(out[0]);
        ::close(out[1]);
        ::execl(self, self, "--run-row", row.name, static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(out[1]);
    // One deadline for the whole row, counted from just after the fork.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds);
    std::string printed;
    bool timed_out = false;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0) {
            timed_out = true;
            break;
        }
        pollfd p{out[0], POLLIN, 0};
        // Waits at most 1 s or the time left. A poll timeout or error only loops back to recheck
        // the deadline.
        if (::poll(&p, 1, static_cast<int>(std::min<long long>(left, 1000))) <= 0) continue;
        char buffer[4096];
        const ssize_t n = ::read(out[0], buffer, sizeof buffer);
        // 0 is end of file, reached once every writer has closed the pipe. The parent closed its
        // own write end above, or this would never come.
        if (n <= 0) break;
        printed.append(buffer, static_cast<size_t>(n));
    }
    ::close(out[0]);
    // Killed only on timeout. waitpid reaps the child in both cases, so none is left behind.
    if (timed_out) ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (timed_out) return outcome;
    std::istringstream lines(printed);
    for (std::string line; std::getline(lines, line);) {
        // Only the first line starting "result\t" is used; anything else the child printed is
        // skipped. substr(7) drops those 7 characters.
        if (line.rfind("result\t", 0) != 0) continue;
        std::istringstream fields(line.substr(7));
        std::string text, seconds, chapters, requests;
        std::getline(fields, text, '\t');
        std::getline(fields, seconds, '\t');
        std::getline(fields, chapters, '\t');
        std::getline(fields, requests, '\t');
        outcome.text = text;
        // atof and atoi give 0 for a malformed field rather than failing.
        outcome.seconds = std::atof(seconds.c_str());
        outcome.chapters = std::atoi(chapters.c_str());
        outcome.requests = std::atol(requests.c_str());
        return outcome;
    }
    // status is the raw waitpid value, not WEXITSTATUS: a failed exec (exit 127) shows as 32512.
    outcome.text = "ended without a result (exit status " + std::to_string(status) + ")";
    return outcome;
}

// Empty items are dropped, so "a,,b" gives a and b. An empty list means every row.
std::vector<std::string> split_names(const std::string& list) {
    std::vector<std::string> names;
    std::istringstream items(list);
    for (std::string name; std::getline(items, name, ',');) {
        if (!name.empty()) names.push_back(name);
    }
    return names;
}

const char* usage =
    "Usage: download_site_behaviours_bench [--rows NAME,NAME...] [--timeout SECONDS] [--list]\n"
    "Downloads a 1,500-chapter demo book through the pipeline once per site behaviour and\n"
    "prints a Markdown table. The clean row always runs first: the others are measured\n"
    "against it. --timeout bounds each row (default 900 s); --list names the rows.\n";

}  // namespace

// --run-row is child mode and returns at once, so arguments after it are never read.
int main(int argc, char** argv) {
    const std::vector<Row> rows = table();
    std::vector<std::string> chosen;
    int timeout_seconds = 900;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--run-row" && i + 1 < argc) {
            const Row* row = find_row(rows, argv[i + 1]);
            return row ? run_row(*row) : 2;
        } else if (arg == "--list") {
            for (const Row& row : rows) std::printf("%-14s %s\n", row.name, row.behaviour);
            return 0;
        } else if (arg == "--rows" && i + 1 < argc) {
            // A later --rows replaces an earlier one rather than adding to it.
            chosen = split_names(argv[++i]);
        } else if (arg == "--timeout" && i + 1 < argc) {
            // Not checked: 0 or a negative value leaves no time left, so every row is reported as
            // a timeout.
            timeout_seconds = std::atoi(argv[++i]);
        } else {
            std::fputs(usage, arg == "--help" ? stdout : stderr);
            return arg == "--help" ? 0 : 2;
        }
    }
    // Every name is checked before the table header is printed, so a bad name produces no partial
    // table.
    for (const std::string& name : chosen) {
        if (!find_row(rows, name)) {
            std::fprintf(stderr, "unknown row %s (see --list)\n", name.c_str());
            return 2;
        }
    }
    // The clean row runs first even when not named. The loop skips rows.front() so it never runs
    // twice, and naming a row twice adds it only once because the loop walks rows, not chosen.
    std::vector<const Row*> runs = {&rows.front()};
    for (const Row& row : rows) {
        const bool wanted = chosen.empty();
        bool named = false;
        for (const std::string& name : chosen) named = named || name == row.name;
        if (&row != &rows.front() && (wanted || named)) runs.push_back(&row);
    }

    std::printf("| row | site behaviour | chapters | outcome | seconds | ÷ clean | requests |\n");
    std::printf("|---|---|---:|---|---:|---:|---:|\n");
    std::fflush(stdout);
    std::optional<double> clean_seconds;
    for (const Row* row : runs) {
        // Linux's path to the running binary, so the child is this same program.
        const Outcome outcome = run_child("/proc/self/exe", *row, timeout_seconds);
        // The ratio's base is set only when the clean row came out whole. Otherwise every ratio
        // stays a dash.
        if (row == &rows.front() && outcome.text == "whole") clean_seconds = outcome.seconds;
        char seconds[32] = "—", ratio[32] = "—", requests[32] = "—";
        if (outcome.seconds) {
            std::snprintf(seconds, sizeof seconds, "%.1f", *outcome.seconds);
            std::snprintf(requests, sizeof requests, "%ld", outcome.requests);
        }
        // A row of 6.0 s against a clean 3.0 s prints 2.00.
        if (outcome.seconds && clean_seconds && *clean_seconds > 0) {
            std::snprintf(ratio, sizeof ratio, "%.2f", *outcome.seconds / *clean_seconds);
        }
        std::printf("| %s | %s | %d | %s | %s | %s | %s |\n", row->name, row->behaviour,
                    outcome.chapters, outcome.text.c_str(), seconds, ratio, requests);
        std::fflush(stdout);
    }
    return 0;
}
