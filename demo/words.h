#pragma once
// Word tables and the phrase builders the demo's books are made of. All texts are UTF-8 and use
// only GB2312 characters and no markup characters (< > & " |), so they survive every page form.
#include <string>
#include <vector>

#include "demo/random.h"

namespace demo::words {

std::string person_name(Rng& rng);     // 2 or 3 characters
std::string book_title(Rng& rng);      // 3 to 6 characters
std::string chapter_phrase(Rng& rng);  // 4 or 5 characters, the part after "第N章 "
std::string sentence(Rng& rng, const std::string& hero);
std::string paragraph(Rng& rng, const std::string& hero);  // 2 to 5 sentences
std::string introduction(Rng& rng, const std::string& title, const std::string& hero);

// Every entry of every table, for the check that they all convert to GB2312.
std::vector<std::string> all_entries();

}  // namespace demo::words
