#include "app/download/worker_planning.h"

#include <cmath>

namespace app::download {

namespace {

constexpr double tolerance = 1e-7;

struct Threshold {
    double chapters;
    double workers;
};

// Rising thresholds; the greatest one that n reaches gives W. Below 30 (and above 10) W is 3.
constexpr Threshold thresholds[] = {
    {30, 5},    {50, 15},   {100, 25},  {140, 30},  {300, 50},   {400, 80},
    {500, 90},  {700, 100}, {900, 150}, {1000, 180}, {1500, 300},
};

}  // namespace

DownloadPlan make_download_plan(double n) {
    DownloadPlan plan;
    // A chapter count is a match count; anything else is treated as no chapters at all.
    if (!(n >= 0) || n > 2147483647.0) return plan;
    if (!(n - 10 > tolerance)) {
        plan.worker_count = 0;
        plan.chapters_per_worker = static_cast<int>(n);
        plan.remainder_chapters = static_cast<int>(n);
        return plan;
    }
    double w = 3;
    for (const Threshold& t : thresholds) {
        if (n - t.chapters >= -tolerance) w = t.workers;
    }
    const double remainder = std::trunc(std::fmod(n, w));
    plan.worker_count = w;
    plan.remainder_chapters = static_cast<int>(remainder);
    plan.chapters_per_worker = static_cast<int>((n - remainder) / w);
    return plan;
}

}  // namespace app::download
