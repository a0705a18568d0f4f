#pragma once
// The outside addresses the program talks to. Nothing else in the project names a host.
// The hosts live under the reserved .test domain and are served by the demo sites.

namespace app::settings {

inline constexpr const char* search_host_a = "search.inkpond.test";
inline constexpr const char* search_host_b = "cse.sitesearch.test";
inline constexpr const char* search_engine_id_a = "10873459218843027315";
inline constexpr const char* search_engine_id_b = "48271093365510982246";

// Family A: hosts beginning with substring 1 (read.inkpond.test, read.inkpond-mirror.test),
// and one more family-A site named in full.
inline constexpr const char* family_a_substring_1 = "read.inkpond";
inline constexpr const char* family_a_substring_2 = "book.lanternreads.test";
// Family B: hosts beginning with this substring; chapters live on the prefix host.
inline constexpr const char* family_b_substring = "www.bamboonovel";
inline constexpr const char* family_b_chapter_prefix = "www.bamboonovel.test";

inline constexpr const char* connectivity_probe_host = "www.example.com";
inline constexpr const char* update_page_url = "http://news.mozhou.test/update.html";
inline constexpr const char* contact_address = "mz@mozhou.test";

}  // namespace app::settings
