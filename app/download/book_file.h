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

// folder / (the title in UTF-8 + ".txt"); the name never leaves the folder. A name longer than
// name_limit bytes (the folder's file system limit) loses the end of its title, on a character
// boundary, so that the book can still be written.
std::filesystem::path book_file_path(const std::filesystem::path& folder,
                                     const webaccess::Text& file_title,
                                     std::size_t name_limit = 255);

// The names a book may take in the folder, in the order they are tried: k = 0 is the title's
// name, 1 the title with its author, "月下苏明（何远）", and from 2 on a number too,
// "月下苏明（何远）（2）" (without an author "月下苏明（2）", "月下苏明（3）"…). A book
// with chapters missing may be marked so, "月下苏明（缺3章）". Too long for name_limit, the
// author is shortened first (to one character), then the title, then the author dropped; the
// number, the mark and ".txt" always stay. Nothing when they alone do not fit.
// `author_caption` is the bookshelf's "作者：…" text.
std::optional<std::filesystem::path> book_file_candidate(const std::filesystem::path& folder,
                                                         const webaccess::Text& file_title,
                                                         const webaccess::Text& author_caption,
                                                         int k, int missing_chapters,
                                                         std::size_t name_limit = 255);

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
    // Renames the file to the target given at construction, replacing what is there.
    bool commit();

    // Renames the file to `target`: over what is there when `replace`, else only when the name is
    // free (name_taken leaves the file ready for another name). Anything else that fails drops
    // the file.
    enum class Commit { done, name_taken, failed };
    Commit commit_as(const std::filesystem::path& target, bool replace);
    // Marks the file as written by the book of book_url (see book_file_owner.h).
    bool mark_written_by(const webaccess::Text& book_url);

private:
    bool create_locked(const std::filesystem::path& candidate);
    bool rename_unless_taken(const std::filesystem::path& target);
    void discard();

    std::filesystem::path target_;
    std::filesystem::path temp_;
    int fd_ = -1;
    bool failed_ = false;
    bool synced_ = false;
};

// What the writer of a book needs to know to name its file.
struct BookToName {
    webaccess::Text file_title;
    webaccess::Text author_caption;  // the bookshelf's "作者：…"
    webaccess::Text book_url;
    int missing_chapters = 0;
    std::size_t name_limit = 255;
};

struct WrittenBookFile {
    std::filesystem::path path;
    bool beside_earlier_file = false;  // kept an earlier file of its name, being incomplete
};

// Gives the whole file in `file` its name in the folder and renames it there, choosing and
// renaming under the folder's naming lock. The first of the book's names (book_file_candidate)
// that no other book wrote is taken, replacing a file of the same book or of no known writer. A
// book with chapters missing replaces nothing: with a file at that name it takes the name marked
// incomplete, "（缺N章）", and the earlier file stays as it was. The file is marked with its
// book. Nothing when it could not be written (the file is then dropped).
std::optional<WrittenBookFile> commit_book_file(BookFileWriter& file,
                                                const std::filesystem::path& folder,
                                                const BookToName& book);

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
