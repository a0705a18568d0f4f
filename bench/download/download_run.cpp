/*
 * Runs one book download through the real application pipeline and provides small helpers for the
 * download benchmarks. download builds fresh globals and a main window, queues the book at
 * bookshelf row 1, installs a status observer and starts the download worker. It then pumps events
 * until the observer reports a final status for that row, noting when the downloaded count first
 * reached the total. Afterwards it waits for every worker to end, removes the observer and frees
 * the globals, so the next call starts clean.
 */
#include "bench/download/download_run.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>

#include "app/download/book_status.h"
#include "app/download/bookshelf.h"
#include "app/download/download_start.h"
#include "app/download/download_texts.h"
#include "app/globals.h"
#include "app/main_window.h"
#include "app/main_window_setup.h"
#include "platform/gui/image_group.h"
#include "platform/threads/workers.h"

namespace bench_download {

void route_requests_to(test_support::ScopedEnv& env, uint16_t port) {
    env.set("http_proxy", "http://127.0.0.1:" + std::to_string(port));
    // Removing no_proxy keeps any host from bypassing the loopback proxy.
    env.unset("no_proxy");
}

bool is_final(const Text& status) {
    using namespace app::download::gbk;
    // "下载失败" also starts the status of a chapter list that could not be read to its end.
    return status.rfind(status_done, 0) == 0 || status.rfind(status_failed, 0) == 0 ||
           status == status_write_failed;
}

DownloadRun download(const Text& book_url, const Text& title_gbk) {
    app::init_globals();
    app::MainWindow& w = app::build_main_window_for_tests();
    app::build_sidebar_and_buffers();
    app::shelf_cover_images->create(55, 74);
    w.bookshelf->addItem();
    w.bookshelf->setPartText(1, 2, Text(app::download::gbk::title_label) + title_gbk);
    w.download_queue->add(book_url);

    std::atomic<bool> finished{false};
    Text final_status;
    // Only row 1, the queued book, ends the wait below.
    app::download::set_status_observer([&](int row, const Text& status) {
        if (row == 1 && is_final(status)) {
            final_status = status;
            finished = true;
        }
    });
    const auto start = std::chrono::steady_clock::now();
    platform::threads::start_worker_thread(app::start_book_download_thread);
    std::optional<std::chrono::steady_clock::time_point> counted;
    while (!finished) {
        platform::threads::wait_with_events(1);
        const double total = app::chapters_total;
        // Records the first loop pass where the downloaded count reached the total, so
        // chapters_seconds leaves out the wait for the progress timer. If that never happens, end
        // is used instead.
        if (!counted && total > 0 && app::chapters_downloaded >= total) {
            counted = std::chrono::steady_clock::now();
        }
    }
    const auto end = std::chrono::steady_clock::now();
    while (platform::threads::running_worker_count() > 0) platform::threads::wait_with_events(5);
    app::download::set_status_observer({});
    // The window stays (destroying the main window ends the program); the next run builds its
    // own.
    app::free_globals();
    return {std::chrono::duration<double>(end - start).count(),
            std::chrono::duration<double>(counted.value_or(end) - start).count(), final_status};
}

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

int missing_in(const Text& status) {
    const std::size_t digit = status.find_first_of("0123456789");
    // atoi reads from the first ASCII digit onward, so "缺失12章" gives 12. A status with no digit
    // gives 0.
    return digit == Text::npos ? 0 : std::atoi(status.c_str() + digit);
}

bool is_chapter_request(const demo::HttpRequest& request, const demo::Book& book) {
    return request.host + request.path != book.book_url().substr(7);
}

demo::HttpResponse too_many_requests(demo::HttpResponse answer, const std::string& retry_after) {
    answer.status = 429;
    answer.extra_headers = {"Retry-After: " + retry_after};
    answer.body = "<html><body>Too Many Requests</body></html>";
    return answer;
}

const demo::Book& book_near(const demo::Catalogue& catalogue, int chapters) {
    const demo::Book* nearest = &catalogue.books().front();
    for (const demo::Book& book : catalogue.books()) {
        // The strict < keeps the earlier book on a tie. front() requires the catalogue to hold at
        // least one book.
        if (std::abs(book.chapters - chapters) < std::abs(nearest->chapters - chapters)) {
            nearest = &book;
        }
    }
    return *nearest;
}

}  // namespace bench_download
