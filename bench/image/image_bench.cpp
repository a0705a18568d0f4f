// A large cover decoded and scaled to the result list's 110 by 150, as the result list and the
// bookshelf load it (ImageGroup::load): the time of one load and how far the process's resident
// memory rose above where it stood before the load (peak_over_before_MiB).
#include <benchmark/benchmark.h>

#include <string>

#include "bench/support/resident_memory.h"
#include "demo/covers.h"
#include "platform/gui/image_group.h"

namespace {

enum class Format { jpeg, png };

void BM_DecodeAndScaleCover(benchmark::State& state, Format format, int width, int height) {
    const std::string bytes = format == Format::jpeg ? demo::cover_jpeg(1, 1, width, height)
                                                     : demo::cover_png(1, 1, width, height);
    double peak_over_before_mib = 0;
    for (auto _ : state) {
        state.PauseTiming();
        platform::gui::ImageGroup group;
        group.create(110, 150);
        bench_support::restart_peak_resident();
        const long before_kib = bench_support::proc_status_kib("VmRSS");
        state.ResumeTiming();
        if (group.load(bytes) != 1) state.SkipWithError("no image");
        state.PauseTiming();
        const double rise =
            static_cast<double>(bench_support::proc_status_kib("VmHWM") - before_kib) / 1024.0;
        if (rise > peak_over_before_mib) peak_over_before_mib = rise;
        state.ResumeTiming();
    }
    state.counters["source_KiB"] = static_cast<double>(bytes.size()) / 1024.0;
    state.counters["peak_over_before_MiB"] = peak_over_before_mib;
}

BENCHMARK_CAPTURE(BM_DecodeAndScaleCover, png_6300x6300, Format::png, 6300, 6300)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DecodeAndScaleCover, png_3000x4000, Format::png, 3000, 4000)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DecodeAndScaleCover, jpeg_3000x4000, Format::jpeg, 3000, 4000)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DecodeAndScaleCover, jpeg_110x150, Format::jpeg, 110, 150)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
