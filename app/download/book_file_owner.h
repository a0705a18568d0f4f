#pragma once
// Which book wrote a book file, kept with the file so that every program and every run knows it:
// an extended attribute on the file, or, where the file system keeps none, a small record in the
// folder. And the folder's naming lock, under which one program at a time picks a name and
// renames its book to it.
#include <filesystem>

#include "webaccess/types.h"

namespace app::download {

enum class BookFileWriterIs {
    nobody,      // no file of that name
    this_book,   // written by the same book (the same book address)
    other_book,  // written by another book, or no file at all (a folder, a symlink): never replaced
    unknown,     // written before writers were recorded, or by hand
};

// How the file at path stands for the book of book_url.
BookFileWriterIs book_file_writer(const std::filesystem::path& path,
                                  const webaccess::Text& book_url);

// Marks the open file as written by book_url, before it takes its name. False where the file
// system refuses extended attributes: then record_book_file_writer once it has its name.
bool mark_book_file_writer(int fd, const webaccess::Text& book_url);

// Notes book_url as the writer of the file now at path: in the folder's record when `in_folder`
// (for a file that could not be marked), and for the rest of this run in any case. Call it under
// the folder's naming lock.
void record_book_file_writer(const std::filesystem::path& path, const webaccess::Text& book_url,
                             bool in_folder);

// The folder's record of writers, for file systems without extended attributes: hidden, written
// whole or not at all, at most this many bytes (older entries give way to newer ones).
inline constexpr std::string_view writer_record_name = ".novel-books";
inline constexpr std::size_t writer_record_limit = 64 * 1024;

// Held while a name is chosen and the book renamed to it: an flock on the folder itself, taken
// through an open file description of its own, so that two programs, and two threads of one
// program, exclude each other. Where the folder cannot be locked (a file system without flock,
// a program holding it for over 30 s, this program ending) the book is still written; a name is
// then still only ever taken when free (see BookFileWriter::commit_as).
class FolderNamingLock {
public:
    explicit FolderNamingLock(const std::filesystem::path& folder);
    ~FolderNamingLock();
    FolderNamingLock(const FolderNamingLock&) = delete;
    FolderNamingLock& operator=(const FolderNamingLock&) = delete;

private:
    int fd_ = -1;
};

// Test hooks, used while no book is written: act as a file system that refuses extended
// attributes; forget what this run wrote, as a new run would.
void set_book_file_attributes_refused_for_tests(bool refused);
void forget_book_file_writers_for_tests();

}  // namespace app::download
