// Marker extraction, literal counting and a regex run read back group by group, over GBK pages
// of 1 MiB (5,000 links) and 4 MiB (20,000 links): the time per byte should stay flat.
#include <benchmark/benchmark.h>

#include <string>

#include "webaccess/regex_object.h"
#include "webaccess/text_tools.h"

namespace {

constexpr std::size_t kMiB = 1024 * 1024;
constexpr int kLinksPerMiB = 5000;

// A chapter-list page: GBK prose between links, `mib` MiB long with 5,000 links per MiB.
const std::string& page(int mib) {
    static std::string pages[5];
    std::string& p = pages[mib];
    if (!p.empty()) return p;
    const std::size_t size = static_cast<std::size_t>(mib) * kMiB;
    const int links = kLinksPerMiB * mib;
    const std::size_t per_link = size / static_cast<std::size_t>(links);
    // 中文小说 and a character with a "\" trail byte (乗), so the scans meet two-byte text.
    const std::string prose = "\xD6\xD0\xCE\xC4\xD0\xA1\xCB\xB5\x81\x5C <p>";
    p.reserve(size);
    for (int i = 0; i < links; ++i) {
        std::string link = "<li><a href=\"/book/7/" + std::to_string(i) +
                           ".html\" title=\"t\">\xB5\xDA" + std::to_string(i) + "\xD5\xC2</a></li>\n";
        const std::size_t target = per_link * static_cast<std::size_t>(i + 1);
        while (p.size() + link.size() + prose.size() <= target) p += prose;
        p += link;
    }
    while (p.size() < size) p += ' ';
    return p;
}

void BM_ExtractAllBetween(benchmark::State& state) {
    const std::string& text = page(static_cast<int>(state.range(0)));
    webaccess::TextArray items;
    for (auto _ : state) {
        const int n = webaccess::extract_all_between(text, "<a href=\"", "\"", items);
        if (n != kLinksPerMiB * state.range(0)) state.SkipWithError("wrong item count");
        benchmark::DoNotOptimize(items.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_CountOccurrences(benchmark::State& state) {
    const std::string& text = page(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        const int n = webaccess::count_occurrences(text, "<li><a href=\"");
        if (n != kLinksPerMiB * state.range(0)) state.SkipWithError("wrong count");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

// The family-A chapter pattern, run once and read back group by group.
void BM_ExecuteAndReadGroups(benchmark::State& state) {
    const std::string& text = page(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        webaccess::RegexObject regex;
        regex.execute("href=\"([\\s\\S]*?)\".+?\">([\\s\\S]*?)</a>", text);
        const int n = regex.match_count();
        if (n != kLinksPerMiB * state.range(0)) state.SkipWithError("wrong match count");
        std::size_t bytes = 0;
        for (int i = 1; i <= n; ++i) {
            bytes += regex.submatch_text(i, 1).size() + regex.submatch_text(i, 2).size();
        }
        benchmark::DoNotOptimize(bytes);
        regex.destroy();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_TextBetween(benchmark::State& state) {
    const std::string text = page(static_cast<int>(state.range(0))) + "<end>x</end>";
    for (auto _ : state) {
        benchmark::DoNotOptimize(webaccess::text_between(text, "<END>", "</end>"));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

}  // namespace

BENCHMARK(BM_ExtractAllBetween)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CountOccurrences)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExecuteAndReadGroups)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextBetween)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
