#pragma once
// The book file: its name, and a writer that replaces the file only once it is whole.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

#include "webaccess/types.h"

namespace app::download {

using webaccess::Text;

// The file title for a bookshelf title: every "书名：" removed, then each character a file name
// cannot hold (\ / : * ? < > | " and the control characters) replaced by "_". Read as GBK, so
// the second byte of a two-byte character is left alone. GBK in, GBK out; ".txt" not added.
webaccess::Text book_file_title(const webaccess::Text& shelf_title);

// folder / (the title in UTF-8 + suffix + ".txt"); the name never leaves the folder. A name
// longer than name_limit bytes (the folder's file system limit) loses the end of its title, on a
// character boundary, so that the book can still be written; the suffix (GBK, made safe as a
// title is) and ".txt" stay, unless the suffix alone is too long.
std::filesystem::path book_file_path(const std::filesystem::path& folder,
                                     const webaccess::Text& file_title,
                                     std::size_t name_limit = 255,
                                     const webaccess::Text& suffix = {});

// The file a book is written to: its title's file, unless another book (another book address)
// wrote that file in this run, as two books of one title do. Then the title with its author,
// "月下苏明（何远）", and past that a number too, "月下苏明（何远）（2）". The same book, and any
// file of an earlier run, are replaced as before. Nothing when every name is taken.
// `author_caption` is the bookshelf's "作者：…" text.
std::optional<std::filesystem::path> own_book_file_path(const std::filesystem::path& folder,
                                                        const webaccess::Text& file_title,
                                                        const webaccess::Text& author_caption,
                                                        const webaccess::Text& book_url,
                                                        std::size_t name_limit = 255);
// Records that the book of book_url now owns the file at path, for the rest of the run.
void note_book_file_written(const std::filesystem::path& path, const webaccess::Text& book_url);

// One piece of the book file: title, CR LF CR LF, text, CR LF CR LF.
webaccess::Text chapter_piece(const webaccess::Text& title, const webaccess::Text& text);

// Writes into a temporary file beside the target and renames it over the target on commit,
// so that the target is either the whole new file or left as it was. A failed open, write,
// flush or rename makes commit() false and removes the temporary file; once the rename is done
// the book is written, whatever close reports. The temporary file is
// ".novel-<pid>-<n>.part", held under an exclusive flock until it is renamed or removed, so that
// remove_stale_book_parts can tell a file still being written from one a killed run left.
class BookFileWriter {
public:
    explicit BookFileWriter(std::filesystem::path target);
    ~BookFileWriter();
    BookFileWriter(const BookFileWriter&) = delete;
    BookFileWriter& operator=(const BookFileWriter&) = delete;

    bool ok() const { return fd_ >= 0 && !failed_; }
    bool write(std::string_view bytes);
    bool commit();

private:
    bool create_locked(const std::filesystem::path& candidate);
    void discard();

    std::filesystem::path target_;
    std::filesystem::path temp_;
    int fd_ = -1;
    bool failed_ = false;
};

// Test hooks: stand in for fsync(2) and close(2) on the writer's temporary file; an empty
// function restores the system's call. Set them while no writer runs.
using FileCall = std::function<int(int fd)>;
void set_book_file_sync_for_tests(FileCall sync);
void set_book_file_close_for_tests(FileCall close);

// Removes from the folder the temporary book files that no writer holds any more (a run that
// was killed while writing). Only names of the writer's own pattern are looked at; a file whose
// lock is held (a book being written, in this or another running instance) is kept.
void remove_stale_book_parts(const std::filesystem::path& folder);

}  // namespace app::download
