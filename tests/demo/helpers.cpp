/*
 * Reads pages the way the program does and rebuilds its text rules for the demo tests. fetch
 * gathers a libcurl response's headers and body into a Fetched, program_text turns it into the GBK
 * text the program holds, and the marker search, limited replacement and tag removal make up the
 * two cleaning recipes. Byte searches step over two-byte GBK characters, so a match never starts
 * on a trail byte, and they ignore case only for ASCII. match_all matches in UTF-8 and hands every
 * captured group back in GBK. The URL builders join the settings' search hosts and engine ids with
 * percent-encoded GBK keywords.
 */
#include "tests/demo/helpers.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <curl/curl.h>
#include <pcre2.h>

#include "app/settings/site_settings.h"
#include "demo/gbk.h"

namespace demo_test {
namespace {

// Used as libcurl's body and header callback: it appends size*count bytes to the std::string given
// as user data and returns that same count, which tells libcurl the whole chunk was taken.
size_t append_data(char* data, size_t size, size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

// Lowercases ASCII A–Z only; every other byte, GBK bytes included, passes through unchanged.
char fold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Finds `what` at or after byte `from`, ignoring ASCII case. A byte ≥0x80 moves the scan two
// bytes, so a match can only start on a character boundary: if a two-byte character's trail byte
// equals 'a', searching "a" from 0 jumps to index 2 and never tests that trail byte.
size_t find_folded(std::string_view text, std::string_view what, size_t from) {
  for (size_t i = from; i + what.size() <= text.size();) {
    size_t k = 0;
    while (k < what.size() && fold(text[i + k]) == fold(what[k])) ++k;
    if (k == what.size()) return i;
    i += static_cast<unsigned char>(text[i]) >= 0x80 ? 2 : 1;
  }
  return std::string_view::npos;
}

// Family A's tag removal: count the "<…>" spans, then remove the first span that many times.
std::string remove_tags(std::string text) {
  // First pass only counts complete "<…>" spans; a '<' with no '>' after it ends the count.
  int spans = 0;
  for (size_t pos = 0;;) {
    const size_t lt = text.find('<', pos);
    if (lt == std::string::npos) break;
    const size_t gt = text.find('>', lt + 1);
    if (gt == std::string::npos) break;
    ++spans;
    pos = gt + 1;
  }
  // Each round erases the first '<' through the next '>': "x<b>y</b>z" counts 2, the rounds erase
  // "<b>" and then "</b>", and the result is "xyz".
  for (int i = 0; i < spans; ++i) {
    const size_t lt = text.find('<');
    const size_t gt = lt == std::string::npos ? lt : text.find('>', lt);
    if (gt == std::string::npos) break;
    text.erase(lt, gt - lt + 1);
  }
  return text;
}

}  // namespace

// Six groups in order: image src, link href, title attribute, description paragraph, span text
// without its surrounding whitespace, and the text of the next target="_blank" link. The tests
// read them as cover, book address, title, intro, author and latest chapter.
const char* const result_pattern =
    R"re(150px;">[\s]+<img src="([\s\S]*?)"[\S\s]+?href="([\s\S]*?)"[\s]+title="([\s\S]*?)"[\S\s]+?<p class="result-game-item-desc">([\s\S]*?)</p>[\S\s]+?<span>[\s]+([\s\S]*?)[\s]+</span>[\S\s]+?target="_blank">([\s\S]*?)</a>)re";
// Has the same first five groups and then ends one character past the span, so a hit needs no
// latest-chapter link.
const char* const result_pattern_short =
    R"re(150px;">[\s]+<img src="([\s\S]*?)"[\S\s]+?href="([\s\S]*?)"[\s]+title="([\s\S]*?)"[\S\s]+?<p class="result-game-item-desc">([\s\S]*?)</p>[\S\s]+?<span>[\s]+([\s\S]*?)[\s]+</span>[\S\s])re";
// Captures the href and the link text; because match_all sets LF as the only newline, ".+?" may
// pass a CR but never an LF.
const char* const chapter_pattern_a = R"re(href="([\s\S]*?)".+?">([\s\S]*?)</a>)re";
// Counts only links with this exact `<dd> <a style="" href="` start.
const char* const chapter_pattern_b = R"re(<dd> <a style="" href="([\s\S]*?)">([\s\S]*?)</a>)re";

// If curl_easy_init fails, curl_code stays -1 and status stays 0. Otherwise curl_code holds
// libcurl's result and status holds the response code libcurl reports.
Fetched fetch(const std::string& url, long timeout_ms) {
  Fetched out;
  CURL* curl = curl_easy_init();
  if (!curl) return out;
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  // Keeps libcurl from using signals for its timeout.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, timeout_ms);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, append_data);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &out.body);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, append_data);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &out.headers);
  out.curl_code = curl_easy_perform(curl);
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &out.status);
  curl_easy_cleanup(curl);
  return out;
}

// The body is converted when "utf-8" starts before byte 499 (case-sensitive) or appears anywhere
// in the headers (any case). A body whose only "utf-8" starts at byte 600 stays as it is.
// substr(0, npos) keeps the whole text when there is no zero byte.
std::string program_text(const Fetched& page) {
  std::string body = page.body;
  const size_t at = body.find("utf-8");
  if ((at != std::string::npos && at < 499) || find_folded(page.headers, "utf-8", 0) != std::string::npos)
    body = demo::utf8_to_gbk(body);
  return body.substr(0, body.find('\0'));
}

// The right marker is searched only after the end of the left one. A missing marker and an empty
// span both give "".
std::string text_between(std::string_view text, std::string_view left, std::string_view right) {
  const size_t l = find_folded(text, left, 0);
  if (l == std::string_view::npos) return {};
  const size_t start = l + left.size();
  const size_t r = find_folded(text, right, start);
  if (r == std::string_view::npos) return {};
  return std::string(text.substr(start, r - start));
}

// Counts non-overlapping occurrences, because each search restarts past the last match: "aaaa"
// holds "aa" twice.
int count_occurrences(std::string_view text, std::string_view what) {
  int n = 0;
  for (size_t pos = find_folded(text, what, 0); pos != std::string_view::npos;
       pos = find_folded(text, what, pos + what.size()))
    ++n;
  return n;
}

// Makes at most `limit` case-sensitive replacements, left to right, and copies the rest unchanged.
// ("<br/><br/><br/>", "<br/>", "\r\n", 2) gives "\r\n\r\n<br/>".
std::string replace_limited(std::string_view text, std::string_view find, std::string_view put,
                            int limit) {
  std::string out;
  int done = 0;
  for (size_t i = 0; i < text.size();) {
    if (done < limit && text.compare(i, find.size(), find) == 0) {
      out += put;
      i += find.size();
      ++done;
    } else {
      // A lead byte is copied together with its trail byte, so no match can start on the trail
      // byte; a lone final byte ≥0x80 is copied alone.
      const size_t step = static_cast<unsigned char>(text[i]) >= 0x80 && i + 1 < text.size() ? 2 : 1;
      out += text.substr(i, step);
      i += step;
    }
  }
  return out;
}

// Keeps what lies between the two comment markers, turns up to 500 runs of four &nbsp; into CRLF,
// drops up to 10 "reads();" and then strips the tags.
std::string clean_family_a(std::string_view page) {
  std::string t = text_between(page, "<!--go-->", "<!--over-->");
  t = replace_limited(t, "&nbsp;&nbsp;&nbsp;&nbsp;", "\r\n", 500);
  t = replace_limited(t, "reads();", "", 10);
  return remove_tags(t);
}

// Starts after the first "<br/>" and stops at "<script type=". "<br/>" followed by four &nbsp; is
// replaced before the plain "<br/>" rule; in the other order that rule would take the break and
// leave the &nbsp; run for the last rule to delete.
std::string clean_family_b(std::string_view page) {
  std::string t = text_between(page, "<br/>", "<script type=");
  t = replace_limited(t, "<br/>&nbsp;&nbsp;&nbsp;&nbsp;", "  ", 200);
  t = replace_limited(t, "<br/>", "\r\n", 300);
  return replace_limited(t, "&nbsp;&nbsp;&nbsp;&nbsp;", "", 50);
}

std::vector<Match> match_all(const std::string& pattern, const std::string& subject_gbk) {
  std::vector<Match> matches;
  const std::string subject = demo::gbk_to_utf8(subject_gbk);
  // When conversion gives nothing for non-empty input, the result is no matches.
  if (subject.empty() && !subject_gbk.empty()) return matches;
  // (*LF) makes LF the only newline, so "." also matches CR, and in multiline mode ^ and $ break
  // at LF.
  const std::string full = "(*LF)" + pattern;
  int error = 0;
  PCRE2_SIZE offset = 0;
  pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(full.c_str()), full.size(),
                                   PCRE2_UTF | PCRE2_CASELESS | PCRE2_MULTILINE, &error, &offset,
                                   nullptr);
  if (!code) return matches;
  pcre2_match_data* data = pcre2_match_data_create_from_pattern(code, nullptr);
  uint32_t groups = 0;
  pcre2_pattern_info(code, PCRE2_INFO_CAPTURECOUNT, &groups);
  PCRE2_SIZE start = 0;
  // The `<=` lets an empty match at the very end be found.
  while (start <= subject.size()) {
    // The subject is checked for valid UTF-8 once; checking it again on every call would make
    // a page of thousands of matches quadratic.
    const int rc = pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(),
                               start, start == 0 ? 0 : PCRE2_NO_UTF_CHECK, data, nullptr);
    if (rc < 0) break;
    const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(data);
    Match m;
    for (uint32_t g = 1; g <= groups; ++g) {
      // Unset groups become empty strings, so every Match holds exactly `groups` entries.
      if (ov[2 * g] == PCRE2_UNSET)
        m.emplace_back();
      else
        m.push_back(demo::utf8_to_gbk(subject.substr(ov[2 * g], ov[2 * g + 1] - ov[2 * g])));
    }
    matches.push_back(std::move(m));
    // After an empty match the search moves one byte on, so it does not match the same place
    // again.
    start = ov[1] > ov[0] ? ov[1] : ov[1] + 1;
  }
  pcre2_match_data_free(data);
  pcre2_code_free(code);
  return matches;
}

std::string gbk(std::string_view utf8) { return demo::utf8_to_gbk(utf8); }

// Consecutive separators give empty pieces, a final separator adds none, and empty text gives no
// pieces: "a,,b," splits into {"a", "", "b"}.
std::vector<std::string> split(std::string_view text, char separator) {
  std::vector<std::string> pieces;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find(separator, start);
    if (end == std::string_view::npos) {
      pieces.emplace_back(text.substr(start));
      break;
    }
    pieces.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return pieces;
}

std::string keyword_url(char endpoint, std::string_view keyword_gbk) {
  namespace st = app::settings;
  const std::string q = demo::percent_encode_all(keyword_gbk);
  return endpoint == 'A'
             ? std::string(st::search_host_a) + "/cse/search?q=" + q + "&click=1&s=" + st::search_engine_id_a + "&nsid="
             : "http://" + std::string(st::search_host_b) + "/cse/search?q=" + q + "&click=1&s=" +
                   st::search_engine_id_b + "&nsid=";
}

// encoded_genre is appended unchanged, so it must already be in the twice-encoded form the genre
// table holds.
std::string genre_url(int page_index, std::string_view encoded_genre) {
  namespace st = app::settings;
  return "http://" + std::string(st::search_host_b) + "/cse/search?q=&p=" + std::to_string(page_index) +
         "&s=" + st::search_engine_id_b + "&flt=genre%3Dgenre%253A" + std::string(encoded_genre);
}

}  // namespace demo_test
