// plan_workers: the plan of the current book, left in the globals the workers and the writer
// read. Written before any worker of the book starts; starting a thread orders the writes.
#include "app/download/worker_planning.h"
#include "app/globals.h"

namespace app::download {

void plan_workers(double chapter_count) {
    const DownloadPlan plan = make_download_plan(chapter_count);
    worker_count = plan.worker_count;
    chapters_per_worker = plan.chapters_per_worker;
    remainder_chapters = plan.remainder_chapters;
}

}  // namespace app::download
