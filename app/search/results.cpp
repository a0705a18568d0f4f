#include "app/search/results.h"

#include <mutex>
#include <vector>

#include "app/globals.h"
#include "app/main_window.h"
#include "app/search/result_list.h"
#include "app/search/search_jobs.h"
#include "platform/gui/image_group.h"
#include "platform/text/html_entities.h"
#include "platform/threads/workers.h"
#include "webaccess/regex_object.h"

namespace app {

namespace threads = platform::threads;

const Text result_pattern =
    R"pattern(150px;">[\s]+<img src="([\s\S]*?)"[\S\s]+?href="([\s\S]*?)"[\s]+title="([\s\S]*?)"[\S\s]+?<p class="result-game-item-desc">([\s\S]*?)</p>[\S\s]+?<span>[\s]+([\s\S]*?)[\s]+</span>[\S\s]+?target="_blank">([\s\S]*?)</a>)pattern";

const Text result_pattern_short =
    R"pattern(150px;">[\s]+<img src="([\s\S]*?)"[\S\s]+?href="([\s\S]*?)"[\s]+title="([\s\S]*?)"[\S\s]+?<p class="result-game-item-desc">([\s\S]*?)</p>[\S\s]+?<span>[\s]+([\s\S]*?)[\s]+</span>[\S\s])pattern";

bool append_result(const SearchResult& result) {
    // Every field comes from a result page's HTML: the texts and the attribute values alike
    // mean their characters, not their character references ("&amp;" in an address is "&").
    using platform::text::decode_html_entities;
    SearchResult decoded{
        decode_html_entities(result.cover_url), decode_html_entities(result.book_url),
        decode_html_entities(result.title),     decode_html_entities(result.intro),
        decode_html_entities(result.author),    decode_html_entities(result.latest_chapter)};
    const JobToken job = job_of_this_thread();
    std::lock_guard lock(result_set_lock);
    if (!is_current_job(job) || result_authors.size() >= static_cast<std::size_t>(max_results)) {
        return false;
    }
    result_cover_urls.push_back(std::move(decoded.cover_url));
    result_book_urls.push_back(std::move(decoded.book_url));
    result_titles.push_back(std::move(decoded.title));
    result_intros.push_back(std::move(decoded.intro));
    result_authors.push_back(std::move(decoded.author));
    result_latest_chapters.push_back(std::move(decoded.latest_chapter));
    return true;
}

std::optional<SearchResult> result_at(int k) {
    std::lock_guard lock(result_set_lock);
    if (k < 1 || k > static_cast<int>(result_authors.size())) return std::nullopt;
    const auto i = static_cast<std::size_t>(k - 1);
    return SearchResult{result_cover_urls[i], result_book_urls[i], result_titles[i],
                        result_intros[i],     result_authors[i],   result_latest_chapters[i]};
}

int result_count() {
    std::lock_guard lock(result_set_lock);
    return static_cast<int>(result_authors.size());
}

void clear_results() {
    const JobToken job = job_of_this_thread();

    // The cover workers are asked to stop first and not waited for: a stopped cover worker
    // loads nothing into the cover images (it checks under their lock) and shows nothing. Covers
    // still waiting for a worker are dropped with them.
    std::vector<int> cover_workers;
    {
        std::lock_guard lock(result_set_lock);
        if (!is_current_job(job)) return;
        cover_workers = take_cover_workers();
    }
    for (int worker : cover_workers) threads::request_stop(worker);

    {
        std::lock_guard lock(cover_images_lock);
        if (!is_current_job(job)) return;
        if (result_cover_images) result_cover_images->destroy();
    }
    const bool list_cleared = run_on_gui_for_job(job, [] {
        if (MainWindow* w = main_window()) w->results->clear();
    });
    if (!list_cleared) return;

    std::lock_guard lock(result_set_lock);
    if (!is_current_job(job)) return;
    result_authors.clear();
    result_latest_chapters.clear();
    result_book_urls.clear();
    result_cover_urls.clear();
    result_intros.clear();
    result_titles.clear();
}

void parse_results_page(const Text& page) {
    const JobToken job = job_of_this_thread();
    MainWindow* w = main_window();
    if (w == nullptr) return;

    webaccess::RegexObject regex;
    regex.execute(result_pattern, page);
    const int matches = regex.match_count();
    for (int m = 1; m <= matches; ++m) {
        const SearchResult hit{regex.submatch_text(m, 1), regex.submatch_text(m, 2),
                               regex.submatch_text(m, 3), regex.submatch_text(m, 4),
                               regex.submatch_text(m, 5), regex.submatch_text(m, 6)};
        // Refused when the set is full (the hits after it are dropped whole) or when this
        // page is superseded (the steps below then change nothing).
        if (!append_result(hit)) break;
        threads::pump_events();
    }
    fill_results_list();

    run_on_gui_for_job(job, [&] {
        if (w->tabs->currentPage() == static_cast<int>(TabPage::tab_loading)) {
            w->tabs->setCurrentPage(static_cast<int>(TabPage::tab_results));
        }
        set_page_state(PageState::category_results_shown);
    });
    regex.destroy();
}

}  // namespace app
