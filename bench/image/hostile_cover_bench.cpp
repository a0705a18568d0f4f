// Covers made to cost memory or time, loaded as the result list loads its covers
// (ImageGroup::load into 110 x 150), by as many threads at once as the result page has cover
// workers where that matters: how far the process's resident memory rose above where it stood
// before (peak_over_before_MiB) and the CPU time of the process per load (cpu_s_per_load; the
// benchmark's own CPU column counts the main thread only).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <string>
#include <thread>
#include <vector>

#include "bench/support/resident_memory.h"
#include "platform/gui/image_group.h"
#include "platform/image/decode.h"
#include "test_images.h"

namespace {

double process_cpu_seconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void load_at_once(const std::string& bytes, int loaders) {
    std::vector<std::thread> threads;
    for (int i = 0; i < loaders; ++i) {
        threads.emplace_back([&] {
            platform::gui::ImageGroup group;
            group.create(110, 150);
            group.load(bytes);
        });
    }
    for (auto& thread : threads) thread.join();
}

template <class MakeCover>
void BM_LoadHostileCover(benchmark::State& state, MakeCover make_cover, int loaders) {
    const std::string bytes = make_cover();
    double peak_over_before_mib = 0;
    double cpu_seconds = 0;
    for (auto _ : state) {
        bench_support::restart_peak_resident();
        const long before_kib = bench_support::proc_status_kib("VmRSS");
        const double cpu_before = process_cpu_seconds();
        load_at_once(bytes, loaders);
        cpu_seconds += process_cpu_seconds() - cpu_before;
        const double rise =
            static_cast<double>(bench_support::proc_status_kib("VmHWM") - before_kib) / 1024.0;
        if (rise > peak_over_before_mib) peak_over_before_mib = rise;
    }
    state.counters["source_KiB"] = static_cast<double>(bytes.size()) / 1024.0;
    state.counters["peak_over_before_MiB"] = peak_over_before_mib;
    state.counters["cpu_s_per_load"] =
        cpu_seconds / static_cast<double>(state.iterations() * loaders);
}

using test_images::TextChunk;

BENCHMARK_CAPTURE(
    BM_LoadHostileCover, itxt_900_of_7_9MB,
    [] { return test_images::png_with_text_chunks(900, TextChunk::iTXt, 7'900'000); }, 1)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(
    BM_LoadHostileCover, ztxt_900_of_7_9MB,
    [] { return test_images::png_with_text_chunks(900, TextChunk::zTXt, 7'900'000); }, 1)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(
    BM_LoadHostileCover, text_declaring_620MB_x4,
    [] { return test_images::png_declaring_text_of(620'000'000); }, 4)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(
    BM_LoadHostileCover, image_data_2GB_after_the_pixels,
    [] { return test_images::png_with_trailing_data(2'000'000'000, true); }, 1)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(
    BM_LoadHostileCover, progressive_jpeg_6320_x4,
    [] { return test_images::progressive_jpeg(6320, 6320); }, 4)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(
    BM_LoadHostileCover, progressive_jpeg_2000_x4,
    [] { return test_images::progressive_jpeg(2000, 2000); }, 4)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
// A 2000 x 2000 progressive JPEG whose last, smallest scan is repeated: 200,000 scans in about
// 2.8 MB (Huffman coded), 20,000 in about 0.24 MB (arithmetic coded).
BENCHMARK_CAPTURE(
    BM_LoadHostileCover, jpeg_200000_scans,
    [] {
        return test_images::jpeg_of_scans(2000, 2000, 200'000, test_images::JpegCoding::huffman);
    },
    1)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(
    BM_LoadHostileCover, jpeg_200000_scans_x4,
    [] {
        return test_images::jpeg_of_scans(2000, 2000, 200'000, test_images::JpegCoding::huffman);
    },
    4)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(
    BM_LoadHostileCover, jpeg_20000_arithmetic_scans,
    [] {
        return test_images::jpeg_of_scans(2000, 2000, 20'000, test_images::JpegCoding::arithmetic);
    },
    1)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(
    BM_LoadHostileCover, jpeg_20000_arithmetic_scans_x4,
    [] {
        return test_images::jpeg_of_scans(2000, 2000, 20'000, test_images::JpegCoding::arithmetic);
    },
    4)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
// A progressive JPEG of as many scans as a cover may have, the most that is still decoded.
BENCHMARK_CAPTURE(
    BM_LoadHostileCover, jpeg_2000_at_the_scan_bound,
    [] {
        return test_images::jpeg_of_scans(2000, 2000, platform::image::max_jpeg_scans,
                                          test_images::JpegCoding::huffman);
    },
    1)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(
    BM_LoadHostileCover, jpeg_2000_arithmetic_at_the_scan_bound,
    [] {
        return test_images::jpeg_of_scans(2000, 2000, platform::image::max_jpeg_scans,
                                          test_images::JpegCoding::arithmetic);
    },
    1)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(
    BM_LoadHostileCover, baseline_jpeg_6320_x4,
    [] { return test_images::patterned_jpeg(6320, 6320); }, 4)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
