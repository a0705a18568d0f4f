#pragma once
// Jobs that write the result set: a keyword search, a genre listing, a page load.
//
// Every new job supersedes the ones before it. A superseded job's workers are asked to stop
// (their requests abort) and make no further visible change: each change a worker makes is
// checked against its job token, either under the result-set lock (appends, clears, the finished
// count) or on the GUI thread (controls, page_state, messages), where new jobs are begun.
//
// Nobody waits for a superseded worker: the token already makes it harmless, and a wait on the
// GUI thread would have to keep events flowing, letting another click or press run in the middle
// of the handler that is beginning the new job. So a handler runs from start to end without
// handling any other event, and every click and press takes effect in the order they came.
#include <cstdint>
#include <functional>

#include "platform/threads/workers.h"

namespace app {

using JobToken = std::uint64_t;

// GUI thread: starts a new job. The workers of earlier jobs are asked to stop; it does not wait
// for them and handles no event.
JobToken begin_search_job();
bool is_current_job(JobToken job);
// The job the calling thread works for: set for the workers started by start_job_worker; on
// other threads the current job.
JobToken job_of_this_thread();

// Starts routine on a worker that works for job and is stopped when a later job begins. 0 when
// the job is already superseded or no thread could be started.
platform::threads::Handle start_job_worker(JobToken job, std::function<void()> routine);
// Starts routine on a worker that works for job but is ended by its owner (the cover workers).
platform::threads::Handle start_worker_for_job(JobToken job, std::function<void()> routine);

// Runs fn on the GUI thread only while job is current; true when it ran.
bool run_on_gui_for_job(JobToken job, const std::function<void()>& fn);

}  // namespace app
