/*
 * Keeps the current book's chapter texts within a byte budget: in the worker's DataList while they
 * fit, in one shared spill file once they would not. A single process-wide BookText, guarded by
 * its mutex, holds the running total, the spill file and each spilled chapter's extent.
 * begin_book_text sizes the extent table before workers call keep_chapter_text, the writer reads
 * through chapter_text, and end_book_text drops the file. Appends and reads happen outside the
 * lock on a shared_ptr copy of the spill file.
 */
#include "app/download/book_text.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <system_error>

#include "app/download/memory_bounds.h"
#include "app/download/spill_file.h"
#include "app/settings/download_folder.h"
#include "platform/files/paths.h"
#include "platform/gui/data_list.h"

namespace app::download {

namespace {

struct BookText {
    std::mutex lock;  // guards every member
    std::size_t held = 0;
    // Made when the first chapter passes the budget; shared so that a reader or writer keeps
    // it open while it works outside the lock.
    std::shared_ptr<SpillFile> spill;
    // Set once per book, so a spill file that could not be made is not tried again for each later
    // chapter; those chapters are then reported as not kept.
    bool spill_tried = false;
    std::vector<std::optional<SpillFile::Extent>> spilled;  // by chapter - 1
    std::size_t budget_for_tests = 0;
    std::vector<std::filesystem::path> folders_for_tests;
};

BookText& book_text() {
    static BookText instance;
    return instance;
}

// The download folder first: the disk the user chose for books, seldom a memory file system.
std::vector<std::filesystem::path> spill_folders(const BookText& state) {
    // Test folders replace both defaults; the temporary folder is added only when
    // temp_directory_path succeeds.
    if (!state.folders_for_tests.empty()) return state.folders_for_tests;
    std::vector<std::filesystem::path> folders{platform::files::native_path(download_folder())};
    std::error_code error;
    const std::filesystem::path temporary = std::filesystem::temp_directory_path(error);
    if (!error) folders.push_back(temporary);
    return folders;
}

}  // namespace

void begin_book_text(int chapters) {
    BookText& state = book_text();
    std::lock_guard guard(state.lock);
    state.held = 0;
    state.spill.reset();
    state.spill_tried = false;
    // A negative count gives an empty table: chapters that fit in memory are still kept, but any
    // that would spill are reported not kept.
    state.spilled.assign(static_cast<std::size_t>(std::max(chapters, 0)), std::nullopt);
}

bool keep_chapter_text(int chapter, webaccess::Text text, platform::gui::DataList* buffer) {
    BookText& state = book_text();
    bool in_memory = false;
    std::shared_ptr<SpillFile> spill;
    {
        std::lock_guard guard(state.lock);
        const std::size_t budget =
            state.budget_for_tests > 0 ? state.budget_for_tests : held_text_budget;
        // Spilled chapters never add to held. With a budget of 1000 and 900 held, a 200-byte
        // chapter spills (1100 > 1000), held stays 900, and a later 100-byte chapter still fits in
        // memory.
        if (state.held + text.size() <= budget) {
            state.held += text.size();
            in_memory = true;
        } else {
            if (!state.spill_tried) {
                state.spill_tried = true;
                auto made = std::make_shared<SpillFile>(spill_folders(state));
                if (made->ok()) state.spill = std::move(made);
            }
            // Null when the spill file could not be made: extent stays empty and the chapter is
            // not kept.
            spill = state.spill;
        }
    }
    if (in_memory) {
        if (buffer) buffer->add(text);
        return true;
    }
    std::optional<SpillFile::Extent> extent;
    if (spill) extent = spill->append(text);
    bool kept = false;
    if (extent) {
        std::lock_guard guard(state.lock);
        // The spill file is replaced only when the next book begins, after every chapter of
        // this one was counted: the extent belongs to the current file.
        if (chapter >= 1 && static_cast<std::size_t>(chapter) <= state.spilled.size()) {
            state.spilled[static_cast<std::size_t>(chapter - 1)] = *extent;
            kept = true;
        }
    }
    // One item is added on every path, so item positions stay in step with the calls, whether the
    // text spilled or was lost.
    if (buffer) buffer->add(webaccess::Text());
    return kept;
}

std::optional<webaccess::Text> chapter_text(int chapter, const platform::gui::DataList* buffer,
                                            int index) {
    BookText& state = book_text();
    std::optional<SpillFile::Extent> extent;
    std::shared_ptr<SpillFile> spill;
    {
        std::lock_guard guard(state.lock);
        if (chapter >= 1 && static_cast<std::size_t>(chapter) <= state.spilled.size()) {
            extent = state.spilled[static_cast<std::size_t>(chapter - 1)];
        }
        spill = state.spill;
    }
    // A chapter with no extent was held in memory, or could not be kept and reads as its empty
    // item; with no buffer the result is empty text, not nothing.
    if (!extent) return buffer ? buffer->item(index) : webaccess::Text();
    if (!spill) return std::nullopt;
    return spill->read(*extent);
}

void end_book_text() {
    BookText& state = book_text();
    std::lock_guard guard(state.lock);
    state.held = 0;
    state.spill.reset();
    state.spill_tried = false;
    // Assigning an empty vector gives back the table's memory, not just its contents.
    state.spilled = {};
}

std::size_t held_text_bytes() {
    BookText& state = book_text();
    std::lock_guard guard(state.lock);
    return state.held;
}

void set_held_text_budget_for_tests(std::size_t bytes) {
    BookText& state = book_text();
    std::lock_guard guard(state.lock);
    state.budget_for_tests = bytes;
}

void set_spill_folders_for_tests(std::vector<std::filesystem::path> folders) {
    BookText& state = book_text();
    std::lock_guard guard(state.lock);
    state.folders_for_tests = std::move(folders);
}

}  // namespace app::download
