#include "app/download/book_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>

#include "app/download/book_file_owner.h"
#include "app/download/download_texts.h"
#include "platform/text/codepage.h"
#include "platform/text/gbk_text.h"

namespace app::download {

namespace {

bool is_gbk_trail(unsigned char byte) { return byte >= 0x40 && byte <= 0xFE && byte != 0x7F; }

bool forbidden_in_name(unsigned char byte) {
    switch (byte) {
        case '\\': case '/': case ':': case '*': case '?':
        case '<': case '>': case '|': case '"':
            return true;
        default:
            // A NUL would cut the name short on the way to the system, so it goes too.
            return byte < 32;
    }
}

std::atomic<unsigned> temp_counter{0};

std::mutex file_calls_lock;  // guards sync_call, close_call
FileCall sync_call;
FileCall close_call;

int sync_file(int fd) {
    FileCall call;
    {
        std::lock_guard lock(file_calls_lock);
        call = sync_call;
    }
    return call ? call(fd) : ::fsync(fd);
}

int close_file(int fd) {
    FileCall call;
    {
        std::lock_guard lock(file_calls_lock);
        call = close_call;
    }
    return call ? call(fd) : ::close(fd);
}

constexpr std::string_view part_prefix = ".novel-";
constexpr std::string_view part_suffix = ".part";

// ".novel-" digits "-" digits ".part": the writer's temporary names and nothing else.
bool is_book_part_name(std::string_view name) {
    if (!name.starts_with(part_prefix) || !name.ends_with(part_suffix)) return false;
    name = name.substr(part_prefix.size(), name.size() - part_prefix.size() - part_suffix.size());
    const auto dash = name.find('-');
    if (dash == std::string_view::npos) return false;
    const auto all_digits = [](std::string_view digits) {
        return !digits.empty() && digits.find_first_not_of("0123456789") == std::string_view::npos;
    };
    return all_digits(name.substr(0, dash)) && all_digits(name.substr(dash + 1));
}

// The open file still has that name (nobody removed or replaced it meanwhile).
bool still_named(int fd, const std::filesystem::path& path) {
    struct stat opened {};
    struct stat named {};
    return ::fstat(fd, &opened) == 0 && ::lstat(path.c_str(), &named) == 0 &&
           opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

// The longest start of a UTF-8 text that fits `limit` bytes and ends between two characters.
std::string utf8_prefix(std::string text, std::size_t limit) {
    if (text.size() <= limit) return text;
    std::size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    text.resize(end);
    return text;
}

// Its first character, whole.
std::string utf8_first_character(const std::string& text) {
    std::size_t end = text.empty() ? 0 : 1;
    while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
    return text.substr(0, end);
}

// A GBK text as it goes into a file name: UTF-8, with nothing that could leave the folder or cut
// the name short.
std::string name_part(const webaccess::Text& gbk) {
    std::string utf8 = platform::text::gbk_to_utf8(gbk);
    for (char& c : utf8) {
        if (c == '/' || c == '\0') c = '_';
    }
    return utf8;
}

std::string in_parens(const webaccess::Text& gbk) {
    return name_part(Text(gbk::open_paren) + gbk + Text(gbk::close_paren));
}

}  // namespace

webaccess::Text book_file_title(const webaccess::Text& shelf_title) {
    webaccess::Text title = platform::text::replace(shelf_title, gbk::title_label, "");
    for (std::size_t i = 0; i < title.size(); ++i) {
        const auto byte = static_cast<unsigned char>(title[i]);
        if (byte >= 0x80) {
            // A lead byte takes the next byte along only when that byte can be a trail byte;
            // every character a name cannot hold lies below 0x40, so none is ever skipped.
            if (i + 1 < title.size() && is_gbk_trail(static_cast<unsigned char>(title[i + 1]))) ++i;
            continue;
        }
        if (forbidden_in_name(byte)) title[i] = '_';
    }
    return title;
}

std::filesystem::path book_file_path(const std::filesystem::path& folder,
                                     const webaccess::Text& file_title, std::size_t name_limit) {
    constexpr std::string_view extension = ".txt";
    const std::size_t room = name_limit > extension.size() ? name_limit - extension.size() : 0;
    return folder / std::filesystem::path(utf8_prefix(name_part(file_title), room) +
                                          std::string(extension));
}

std::optional<std::filesystem::path> book_file_candidate(const std::filesystem::path& folder,
                                                         const webaccess::Text& file_title,
                                                         const webaccess::Text& author_caption,
                                                         int k, int missing_chapters,
                                                         std::size_t name_limit) {
    const std::string author = name_part(book_file_title(platform::text::trim_spaces(
        platform::text::replace(author_caption, gbk::author_label, ""))));
    const bool with_author = k >= 1 && !author.empty();
    // What always stays: the number, the mark, the extension.
    std::string kept;
    if (k >= 2 || (k == 1 && author.empty())) {
        kept += in_parens(std::to_string(with_author ? k : k + 1));
    }
    if (missing_chapters > 0) {
        kept += in_parens(Text(gbk::missing_mark) + std::to_string(missing_chapters) +
                          Text(gbk::chapter_unit));
    }
    kept += ".txt";
    if (kept.size() > name_limit) return std::nullopt;
    const std::size_t room = name_limit - kept.size();
    std::string title = name_part(file_title);
    std::string by_author;
    if (with_author) {
        const std::string open = name_part(Text(gbk::open_paren));
        const std::string close = name_part(Text(gbk::close_paren));
        const std::size_t parens = open.size() + close.size();
        const std::string first = utf8_first_character(author);
        if (title.size() + parens + first.size() <= room) {
            by_author = open + utf8_prefix(author, room - title.size() - parens) + close;
        } else if (parens + first.size() <= room) {
            by_author = open + first + close;  // the title gives way to what is left
        }
    }
    title = utf8_prefix(std::move(title), room - by_author.size());
    return folder / std::filesystem::path(title + by_author + kept);
}

webaccess::Text chapter_piece(const webaccess::Text& title, const webaccess::Text& text) {
    webaccess::Text piece;
    piece.reserve(title.size() + text.size() + 8);
    piece += title;
    piece += "\r\n\r\n";
    piece += text;
    piece += "\r\n\r\n";
    return piece;
}

BookFileWriter::BookFileWriter(std::filesystem::path target) : target_(std::move(target)) {
    const std::filesystem::path folder = target_.parent_path();
    const std::string stem = std::string(part_prefix) + std::to_string(::getpid()) + "-";
    for (int tries = 0; tries < 100; ++tries) {
        const std::filesystem::path candidate =
            folder / (stem + std::to_string(temp_counter.fetch_add(1)) + std::string(part_suffix));
        if (create_locked(candidate)) return;
        if (errno != EEXIST) return;
    }
}

// Creates the temporary file and takes its lock. Between the two, a clean-up in another
// instance may have taken the new file for a leftover: then the name is given up (errno
// EEXIST, so that the next name is tried). A file system without flock still gets its book.
bool BookFileWriter::create_locked(const std::filesystem::path& candidate) {
    const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    const bool lock_taken_elsewhere = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    if (lock_taken_elsewhere || !still_named(fd, candidate)) {
        ::close(fd);
        errno = EEXIST;
        return false;
    }
    fd_ = fd;
    temp_ = candidate;
    return true;
}

BookFileWriter::~BookFileWriter() { discard(); }

bool BookFileWriter::write(std::string_view bytes) {
    if (!ok()) return false;
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            failed_ = true;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

bool BookFileWriter::commit() { return commit_as(target_, true) == Commit::done; }

BookFileWriter::Commit BookFileWriter::commit_as(const std::filesystem::path& target,
                                                 bool replace) {
    if (!ok()) {
        discard();
        return Commit::failed;
    }
    if (!synced_ && sync_file(fd_) != 0) {
        failed_ = true;
        discard();
        return Commit::failed;
    }
    synced_ = true;
    // Renamed before it is closed: the lock guards the temporary name for as long as it exists.
    const bool renamed =
        replace ? ::rename(temp_.c_str(), target.c_str()) == 0 : rename_unless_taken(target);
    if (!renamed) {
        if (!replace && errno == EEXIST) return Commit::name_taken;
        failed_ = true;
        discard();
        return Commit::failed;
    }
    temp_.clear();
    // The data reached the disk before the rename and the name now holds it: a late error from
    // close (a network file system's) changes neither, so the book is written. The descriptor
    // is released either way and never closed twice.
    close_file(fd_);
    fd_ = -1;
    return Commit::done;
}

// One step that fails on a taken name (errno EEXIST). A file system that cannot rename so gets a
// hard link, which fails on a taken name too; one without hard links relies on the naming lock.
bool BookFileWriter::rename_unless_taken(const std::filesystem::path& target) {
    if (::renameat2(AT_FDCWD, temp_.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
        return true;
    }
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return false;
    if (::link(temp_.c_str(), target.c_str()) == 0) {
        ::unlink(temp_.c_str());
        return true;
    }
    if (errno == EEXIST) return false;
    struct stat named {};
    if (::lstat(target.c_str(), &named) == 0) {
        errno = EEXIST;
        return false;
    }
    return ::rename(temp_.c_str(), target.c_str()) == 0;
}

bool BookFileWriter::mark_written_by(const webaccess::Text& book_url) {
    return ok() && mark_book_file_writer(fd_, book_url);
}

// The name goes before the file is closed, while the lock still guards it.
void BookFileWriter::discard() {
    if (!temp_.empty()) {
        ::unlink(temp_.c_str());
        temp_.clear();
    }
    if (fd_ >= 0) {
        close_file(fd_);
        fd_ = -1;
    }
}

std::optional<WrittenBookFile> commit_book_file(BookFileWriter& file,
                                                const std::filesystem::path& folder,
                                                const BookToName& book) {
    if (!file.ok()) return std::nullopt;
    const bool marked = file.mark_written_by(book.book_url);
    FolderNamingLock naming_lock(folder);
    // A thousand books of one title in one folder: past that the book is not written rather than
    // looked for a name without end. Each look is bounded alike, for names taken meanwhile.
    constexpr int looks = 1000;
    int k = 0;
    for (int look = 0; look < looks && k < looks; ++look) {
        const auto name = book_file_candidate(folder, book.file_title, book.author_caption, k, 0,
                                              book.name_limit);
        if (!name) return std::nullopt;
        std::filesystem::path target = *name;
        BookFileWriterIs writer = book_file_writer(target, book.book_url);
        const bool beside = book.missing_chapters > 0 && writer != BookFileWriterIs::nobody &&
                            writer != BookFileWriterIs::other_book;
        if (beside) {
            const auto marked_name =
                book_file_candidate(folder, book.file_title, book.author_caption, k,
                                    book.missing_chapters, book.name_limit);
            if (!marked_name) return std::nullopt;
            target = *marked_name;
            writer = book_file_writer(target, book.book_url);
        }
        if (writer == BookFileWriterIs::other_book) {
            ++k;
            continue;
        }
        switch (file.commit_as(target, writer != BookFileWriterIs::nobody)) {
            case BookFileWriter::Commit::done:
                record_book_file_writer(target, book.book_url, !marked);
                return WrittenBookFile{target, beside};
            case BookFileWriter::Commit::name_taken:
                continue;  // by a program that took no lock: this name is looked at again
            case BookFileWriter::Commit::failed:
                return std::nullopt;
        }
    }
    return std::nullopt;
}

void set_book_file_sync_for_tests(FileCall sync) {
    std::lock_guard lock(file_calls_lock);
    sync_call = std::move(sync);
}

void set_book_file_close_for_tests(FileCall close) {
    std::lock_guard lock(file_calls_lock);
    close_call = std::move(close);
}

void remove_stale_book_parts(const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::directory_iterator entry(folder, error);
    for (; !error && entry != std::filesystem::directory_iterator(); entry.increment(error)) {
        const std::filesystem::path path = entry->path();
        if (!is_book_part_name(path.filename().native())) continue;
        const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat opened {};
        // The lock is free only when no writer holds the file: its run has ended.
        if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0 && still_named(fd, path)) {
            ::unlink(path.c_str());
        }
        ::close(fd);
    }
}

}  // namespace app::download
