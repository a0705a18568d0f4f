#pragma once
// What the download benchmarks share: one real download through the pipeline (a fresh main
// window, the book queued, the event loop running until the row's final status) and the small
// helpers around it.
#include <filesystem>
#include <string>

#include "demo/catalogue.h"
#include "demo/http_server.h"
#include "tests/support/scoped_env.h"
#include "webaccess/http_request.h"

namespace bench_download {

using webaccess::Text;

// The program's requests go to a site of the benchmark's own on this loopback port.
void route_requests_to(test_support::ScopedEnv& env, uint16_t port);

// A status the book's row keeps: done (whole or with chapters missing), failed or not written.
bool is_final(const Text& status);

struct DownloadRun {
    double seconds = 0;
    double chapters_seconds = 0;  // until every chapter was counted, before the timer's tick
    Text status;                  // the row's final status
};

// One download: a fresh main window, the book queued at row 1, start_book_download on a worker
// and the event loop running (the real timer ticks) until the row's final status.
DownloadRun download(const Text& book_url, const Text& title_gbk);

std::string read_file(const std::filesystem::path& path);

// The number in a "下载完成，缺失N章" status; 0 for a whole book.
int missing_in(const Text& status);

// Any request of the book but its book page.
bool is_chapter_request(const demo::HttpRequest& request, const demo::Book& book);

// The site's answer turned into a 429 with this Retry-After and a short page.
demo::HttpResponse too_many_requests(demo::HttpResponse answer, const std::string& retry_after);

// The catalogue's book whose chapter count is nearest to `chapters`.
const demo::Book& book_near(const demo::Catalogue& catalogue, int chapters);

}  // namespace bench_download
