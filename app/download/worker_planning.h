#pragma once
// How the chapters of one book are shared among the remainder worker and the share workers.
// The remainder worker takes chapters 1..R, share worker w the w-th run of P chapters after
// them: n = R + W * P, with 0 <= R < W and P >= 1 when W > 0, and R = n when W = 0.

namespace app::download {

struct DownloadPlan {
    double worker_count = 0;      // W, a whole number from 0 to 300
    int chapters_per_worker = 0;  // P
    int remainder_chapters = 0;   // R
};

// Counts are doubles compared with a tolerance of 1e-7.
DownloadPlan make_download_plan(double chapter_count);

// Writes the plan for chapter_count into worker_count, chapters_per_worker and
// remainder_chapters (the globals). Runs before any worker of the book starts.
void plan_workers(double chapter_count);

}  // namespace app::download
