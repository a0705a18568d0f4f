#pragma once
// The chapter texts of the book being downloaded, held within held_text_budget: a chapter goes
// into its worker's buffer while the book holds less than the budget, and to a spill file once
// it would pass it, leaving an empty item in the buffer. The writer asks here for every chapter.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <vector>

#include "webaccess/types.h"

namespace platform::gui {
class DataList;
}

namespace app::download {

// A new book of `chapters` chapters, before its workers start: the previous book's texts and
// spill file are forgotten.
void begin_book_text(int chapters);
// Worker: adds chapter's text to `buffer` as its new last item, or to the spill file with an
// empty item in the buffer. False when the text could not be kept (the spill file could not be
// made or written, a full disk): the chapter is then missing.
bool keep_chapter_text(int chapter, webaccess::Text text, platform::gui::DataList* buffer);
// Writer: the text of chapter `chapter`, item `index` (0-based) of `buffer`; nothing when the
// spill file cannot give it back.
std::optional<webaccess::Text> chapter_text(int chapter, const platform::gui::DataList* buffer,
                                            int index);
// Once the book is written: the spill file goes.
void end_book_text();

// Bytes of chapter text the current book holds in its buffers.
std::size_t held_text_bytes();

// --- test hooks (set while no download runs) -------------------------------------------------
// 0 restores held_text_budget.
void set_held_text_budget_for_tests(std::size_t bytes);
// Where spill files are made; empty restores the download folder, then the temporary folder.
void set_spill_folders_for_tests(std::vector<std::filesystem::path> folders);

}  // namespace app::download
