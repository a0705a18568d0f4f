#pragma once
// What the demo tests need to read pages the way the program does, written independently of the
// program's own code: a fetch over libcurl (through the proxy variables), PCRE2 matching over
// GBK text, and the marker, replacement and cleaning rules.
#include <string>
#include <string_view>
#include <vector>

namespace demo_test {

struct Fetched {
  int curl_code = -1;  // CURLE_OK is 0
  long status = 0;
  std::string headers;
  std::string body;
};
Fetched fetch(const std::string& url, long timeout_ms = 10000);

// The page as the program's text routine holds it: UTF-8 pages (a "utf-8" header, or "utf-8"
// starting within the body's first 499 bytes) converted to GBK, cut at the first zero byte.
std::string program_text(const Fetched& page);

// The program's text routines, markers and counted texts matched ignoring ASCII case.
std::string text_between(std::string_view text, std::string_view left, std::string_view right);
int count_occurrences(std::string_view text, std::string_view what);
// Case-sensitive replacement, left to right, never starting on a GBK trail byte.
std::string replace_limited(std::string_view text, std::string_view find, std::string_view put,
                            int limit);
std::string clean_family_a(std::string_view page);
std::string clean_family_b(std::string_view page);

// Every match of a pattern over a GBK subject (ignoring case, multiline, "." stops at LF only);
// each match as its groups 1..n in GBK.
using Match = std::vector<std::string>;
std::vector<Match> match_all(const std::string& pattern, const std::string& subject_gbk);

std::string gbk(std::string_view utf8);
std::vector<std::string> split(std::string_view text, char separator);  // none after a final one

// The program's literal patterns and keyword/genre addresses.
extern const char* const result_pattern;
extern const char* const result_pattern_short;
extern const char* const chapter_pattern_a;
extern const char* const chapter_pattern_b;
std::string keyword_url(char endpoint, std::string_view keyword_gbk);
std::string genre_url(int page_index, std::string_view encoded_genre);

}  // namespace demo_test
