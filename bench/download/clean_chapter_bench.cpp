// Cleaning cost of chapter pages: a typical family-A page, a page full of character references
// and a large page full of tags. Bytes per second should stay flat as the page grows: the tag
// removal is one linear pass.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "app/download/site_families.h"
#include "platform/text/codepage.h"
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
        benchmark::DoNotOptimize(
            app::download::clean_chapter_page(SiteFamily::site_family_a, page));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
}
BENCHMARK(BM_CleanFamilyA20K);

// A 20 KB family-A page with 1,000 character references (named, decimal and hexadecimal, most of
// them non-ASCII), against the same page with the characters written out instead, padded with
// spaces to the same length (the same bytes to clean, nothing to decode), and unpadded (a
// quarter fewer bytes). Decoding should cost about what the cleaning costs without it: the
// first within 1.2x of the second.
enum class ReferencePage { references, characters_same_length, characters };

std::string family_a_page_with_references(ReferencePage kind) {
    struct Reference {
        const char* reference;
        const char* utf8;
    };
    static const Reference references[] = {{"&ldquo;", "\u201C"},  {"&rdquo;", "\u201D"},
                                           {"&hellip;", "\u2026"}, {"&mdash;", "\u2014"},
                                           {"&#12288;", "\u3000"}, {"&middot;", "\u00B7"},
                                           {"&amp;", "&"},         {"&#x4E2D;", "\u4E2D"},
                                           {"&nbsp;", "\u00A0"},   {"&#x1F600;", "\U0001F600"}};
    std::string body;
    for (int n = 0; n < 1000; ++n) {
        if (n % 10 == 0) body += n % 20 == 0 ? "<p>" : "&nbsp;&nbsp;&nbsp;&nbsp;";
        body += "\xD5\xE2\xCA\xC7 say";
        const Reference& r = references[n % std::size(references)];
        switch (kind) {
            case ReferencePage::references:
                body += r.reference;
                break;
            case ReferencePage::characters_same_length: {
                const std::string written = platform::text::utf8_to_gbk(r.utf8);
                body += written + std::string(std::strlen(r.reference) - written.size(), ' ');
                break;
            }
            case ReferencePage::characters:
                body += platform::text::utf8_to_gbk(r.utf8);
                break;
        }
        body += " ok ";
    }
    return "<html><head><title>t</title></head><body><div id=\"content\"><!--go-->" + body +
           "<!--over--></div></body></html>";
}

void BM_CleanFamilyA20KWith1000References(benchmark::State& state) {
    const auto kind = static_cast<ReferencePage>(state.range(0));
    const std::string page = family_a_page_with_references(kind);
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            app::download::clean_chapter_page(SiteFamily::site_family_a, page));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
    static const char* const labels[] = {"references", "characters written out, same length",
                                         "characters written out"};
    state.SetLabel(labels[state.range(0)]);
}
BENCHMARK(BM_CleanFamilyA20KWith1000References)->DenseRange(0, 2);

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
        benchmark::DoNotOptimize(
            app::download::clean_chapter_page(SiteFamily::site_family_a, page));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
    state.counters["tags"] = tags;
}
BENCHMARK(BM_CleanFamilyA1MiB50kTags);

// A family-B page of growing size: its container of paragraphs, then the page's script, adverts
// and footer, 1,000 divs in all after it. Finding the container and its end is one pass over
// the page: bytes per second should stay flat.
void BM_CleanFamilyBBySize(benchmark::State& state) {
    const std::size_t bytes = static_cast<std::size_t>(state.range(0));
    std::string body = "<br/>";
    while (body.size() < bytes) {
        body += "<br/>&nbsp;&nbsp;&nbsp;&nbsp;\xD5\xE2\xCA\xC7\xD2\xBB\xB8\xF6 words<br/>";
    }
    std::string after = "<script type=\"text/javascript\">chapter_bottom();</script>";
    for (int i = 0; i < 1000; ++i) after += "<div class=\"ad\" data-id=\"content\">ad<br/></div>";
    const std::string page =
        "<div class=\"nav\"><a href=\"/\">home</a></div>\r\n"
        "<div class = \"read\" id = 'content'>" +
        body + "\r\n</div>\r\n" + after;
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            app::download::clean_chapter_page(SiteFamily::site_family_b, page));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
}
BENCHMARK(BM_CleanFamilyBBySize)->RangeMultiplier(4)->Range(16 << 10, 1 << 20);

// The cheap end of the notice check: a short chapter (a one-line note) and a short notice,
// each on its own family-A page.
void BM_CleanShortChapter(benchmark::State& state) {
    const std::string line = state.range(0) == 0
                                 ? platform::text::utf8_to_gbk("今天请假，明天补上")
                                 : platform::text::utf8_to_gbk("访问过于频繁，请稍后再试！");
    const std::string page = "<!--go-->" + line + "<!--over-->";
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            app::download::clean_chapter_page(SiteFamily::site_family_a, page));
    }
}
BENCHMARK(BM_CleanShortChapter)->Arg(0)->Arg(1);

// A chapter list whose one title is a hostile run of "<a" without any ">" (second argument 1),
// against one of plain letters as long (0): reading the first as a browser does costs about
// what the list's pattern costs for the second.
void BM_ListTitlesOfUnendedTags(benchmark::State& state) {
    const std::size_t bytes = static_cast<std::size_t>(state.range(0));
    std::string hostile;
    while (hostile.size() < bytes) hostile += state.range(1) == 1 ? "<a" : "ab";
    const std::string page =
        "<dl><dd> <a style=\"\" href=\"/1/1.html\">" + hostile + "</a></dd></dl>";
    for (auto _ : state) {
        benchmark::DoNotOptimize(app::download::list_chapters(
            SiteFamily::site_family_b, "http://www.bamboonovel.test/b/1/", page));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
}
BENCHMARK(BM_ListTitlesOfUnendedTags)
    ->ArgsProduct({benchmark::CreateRange(16 << 10, 1 << 20, 4), {0, 1}});

}  // namespace
