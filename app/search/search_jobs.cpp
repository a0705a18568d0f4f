#include "app/search/search_jobs.h"

#include <atomic>
#include <mutex>
#include <optional>
#include <vector>

#include "app/globals.h"
#include "platform/gui/marshal.h"

namespace app {

namespace threads = platform::threads;

namespace {

// Changed on the GUI thread under result_set_lock, so that a check made under either of the two
// cannot pass for a job that is already superseded.
std::atomic<JobToken> current_job{1};

std::mutex job_workers_lock;  // guards job_workers
std::vector<threads::Handle> job_workers;

thread_local std::optional<JobToken> thread_job;

}  // namespace

JobToken begin_search_job() {
    JobToken job = 0;
    {
        std::lock_guard lock(result_set_lock);
        job = current_job.load() + 1;
        current_job.store(job);
    }
    std::vector<threads::Handle> superseded;
    {
        std::lock_guard lock(job_workers_lock);
        superseded.swap(job_workers);
    }
    // Their requests abort and they end by themselves; until then the token refuses them.
    for (threads::Handle worker : superseded) threads::request_stop(worker);
    return job;
}

bool is_current_job(JobToken job) {
    return job == current_job.load();
}

JobToken job_of_this_thread() {
    return thread_job.value_or(current_job.load());
}

threads::Handle start_worker_for_job(JobToken job, std::function<void()> routine) {
    return threads::start_worker_thread([job, routine = std::move(routine)] {
        thread_job = job;
        routine();
    });
}

threads::Handle start_job_worker(JobToken job, std::function<void()> routine) {
    std::lock_guard lock(job_workers_lock);
    if (!is_current_job(job)) return 0;
    const threads::Handle worker = start_worker_for_job(job, std::move(routine));
    if (worker != 0) job_workers.push_back(worker);
    return worker;
}

bool run_on_gui_for_job(JobToken job, const std::function<void()>& fn) {
    bool ran = false;
    platform::gui::run_on_gui([&] {
        if (!is_current_job(job)) return;
        fn();
        ran = true;
    });
    return ran;
}

}  // namespace app
