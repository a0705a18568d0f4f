/*
 * Checks make_download_plan, which splits a chapter count into a number of workers, a per-worker
 * share and a remainder, against a table of worked plans and against the split's invariants for
 * every count up to 6000.
 */
#include "app/download/worker_planning.h"

#include <gtest/gtest.h>

namespace app::download {
namespace {

TEST(MakeDownloadPlan, WorkedPlans) {
    struct Case {
        double n;
        double workers;
        int remainder;
        int per_worker;
    };
    // For example 29 chapters give 3 workers of 9 and a remainder of 2, since 3*9+2 = 29; counts
    // up to 10 give no workers and the whole count as both remainder and share.
    const Case cases[] = {
        {0, 0, 0, 0},          {5, 0, 5, 5},          {10, 0, 10, 10},      {11, 3, 2, 3},
        {12, 3, 0, 4},         {29, 3, 2, 9},         {30, 5, 0, 6},        {49, 5, 4, 9},
        {50, 15, 5, 3},        {99, 15, 9, 6},        {100, 25, 0, 4},      {139, 25, 14, 5},
        {140, 30, 20, 4},      {299, 30, 29, 9},      {300, 50, 0, 6},      {400, 80, 0, 5},
        {500, 90, 50, 5},      {700, 100, 0, 7},      {900, 150, 0, 6},     {999, 150, 99, 6},
        {1000, 180, 100, 5},   {1499, 180, 59, 8},    {1500, 300, 0, 5},    {1501, 300, 1, 5},
        {1799, 300, 299, 5},   {3000, 300, 0, 10},    {4800, 300, 0, 16},   {5000, 300, 200, 16},
        // a count that misses a whole number by less than the tolerance
        {10 + 5e-8, 0, 10, 10},
    };
    for (const Case& c : cases) {
        const DownloadPlan plan = make_download_plan(c.n);
        EXPECT_EQ(plan.worker_count, c.workers) << c.n;
        EXPECT_EQ(plan.remainder_chapters, c.remainder) << c.n;
        EXPECT_EQ(plan.chapters_per_worker, c.per_worker) << c.n;
    }
}

TEST(MakeDownloadPlan, EveryChapterBelongsToExactlyOneWorker) {
    for (int n = 0; n <= 6000; ++n) {
        const DownloadPlan plan = make_download_plan(n);
        const int w = static_cast<int>(plan.worker_count);
        // Workers times share plus remainder must rebuild n exactly, with the remainder below the
        // worker count and at most 300 workers.
        ASSERT_EQ(plan.remainder_chapters + w * plan.chapters_per_worker, n) << n;
        if (w > 0) {
            ASSERT_LT(plan.remainder_chapters, w) << n;
            ASSERT_GE(plan.chapters_per_worker, 1) << n;
            ASSERT_LE(w, 300) << n;
        }
    }
}

TEST(MakeDownloadPlan, ShortBookAfterLongOneTakesItsOwnValues) {
    // The call's result is discarded; the next plan must not carry anything over from it.
    make_download_plan(1501);
    const DownloadPlan plan = make_download_plan(5);
    EXPECT_EQ(plan.worker_count, 0);
    EXPECT_EQ(plan.remainder_chapters, 5);
    EXPECT_EQ(plan.chapters_per_worker, 5);
}

TEST(MakeDownloadPlan, CountsOutOfRangeGiveNoWork) {
    // Negative counts and 1e12 all give zero workers and zero remainder.
    for (double n : {-1.0, -1e9, 1e12}) {
        const DownloadPlan plan = make_download_plan(n);
        EXPECT_EQ(plan.worker_count, 0) << n;
        EXPECT_EQ(plan.remainder_chapters, 0) << n;
    }
}

}  // namespace
}  // namespace app::download
