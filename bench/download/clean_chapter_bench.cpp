// Cleaning cost of chapter pages: a typical family-A page and a large page full of tags.
// Bytes per second should stay flat as the page grows: the tag removal is one linear pass.
#include <benchmark/benchmark.h>

#include <string>

#include "app/download/site_families.h"
#include "webaccess/text_tools.h"

namespace {

using app::download::SiteFamily;

// A family-A page: head, body of paragraphs with "&nbsp;" runs and tags, tail.
std::string family_a_page(std::size_t body_bytes, std::size_t tag_every) {
    std::string body;
    const std::string sentence = "\xD5\xE2\xCA\xC7\xD2\xBB\xB8\xF6\xBE\xE4\xD7\xD3 words go on";
    std::size_t n = 0;
    while (body.size() < body_bytes) {
        body += (n % tag_every == 0) ? "<p class=\"c\">" : "&nbsp;&nbsp;&nbsp;&nbsp;";
        body += sentence;
        if (n % tag_every == 0) body += "</p>";
        ++n;
    }
    return "<html><head><title>t</title></head><body><div id=\"content\"><!--go-->" + body +
           "<!--over--></div></body></html>";
}

void BM_CleanFamilyA20K(benchmark::State& state) {
    const std::string page = family_a_page(20 * 1024, 4);
    for (auto _ : state) {
        benchmark::DoNotOptimize(app::download::clean_chapter_page(SiteFamily::site_family_a, page));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
}
BENCHMARK(BM_CleanFamilyA20K);

// Pages of growing size with one tag pair per ~20 bytes: 1 MiB holds 50,000 tags.
void BM_RemoveTagsBySize(benchmark::State& state) {
    const std::size_t bytes = static_cast<std::size_t>(state.range(0));
    std::string text;
    int tags = 0;
    while (text.size() < bytes) {
        text += "<b>";
        text += "\xCE\xC4\xD7\xD6 text ";
        ++tags;
    }
    for (auto _ : state) benchmark::DoNotOptimize(app::download::remove_all_tags(text));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
    state.counters["tags"] = tags;
}
BENCHMARK(BM_RemoveTagsBySize)->RangeMultiplier(4)->Range(16 << 10, 1 << 20);

// For comparison: counting the spans, then removing the leftmost one that many times. Each
// removal copies the rest of the text, so the cost grows with the square of the size.
void BM_RemoveTagsOneByOne(benchmark::State& state) {
    const std::size_t bytes = static_cast<std::size_t>(state.range(0));
    std::string text;
    while (text.size() < bytes) text += "<b>\xCE\xC4\xD7\xD6 text ";
    for (auto _ : state) {
        webaccess::TextArray items;
        const int spans = webaccess::extract_all_between(text, "<", ">", items);
        std::string result = text;
        for (int i = 0; i < spans; ++i) result = webaccess::remove_first_span(result, "<", ">");
        benchmark::DoNotOptimize(result);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_RemoveTagsOneByOne)->RangeMultiplier(4)->Range(16 << 10, 256 << 10);

void BM_CleanFamilyA1MiB50kTags(benchmark::State& state) {
    std::string body;
    int tags = 0;
    while (tags < 50000) {
        body += (tags % 2 == 0) ? "<p>" : "</p>";
        body += "\xCE\xC4\xD7\xD6 more text";
        ++tags;
    }
    body.resize(1 << 20, 'x');
    const std::string page = "<!--go-->" + body + "<!--over-->";
    for (auto _ : state) {
        benchmark::DoNotOptimize(app::download::clean_chapter_page(SiteFamily::site_family_a, page));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
    state.counters["tags"] = tags;
}
BENCHMARK(BM_CleanFamilyA1MiB50kTags);

}  // namespace
