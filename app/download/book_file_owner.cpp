#include "app/download/book_file_owner.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/download/book_file.h"
#include "platform/files/bounded_read.h"
#include "platform/threads/workers.h"

namespace app::download {

namespace {

namespace fs = std::filesystem;

constexpr const char* writer_attribute = "user.novel.book_url";
// Book addresses are short; one longer than this is never marked, so a longer value on disk is
// never this program's.
constexpr std::size_t book_url_limit = 4096;

std::atomic<bool> attributes_refused{false};

struct Writer {
    ino_t inode;
    webaccess::Text book_url;
};

std::mutex run_writers_lock;  // guards run_writers
// The files written in this run, kept in case neither the file nor the folder could hold it.
std::map<fs::path, Writer> run_writers;

// One line of the folder's record: inode, tab, book address, tab, file name, line feed.
struct RecordEntry {
    ino_t inode = 0;
    std::string book_url;
    std::string name;
};

bool fits_a_record_field(std::string_view text) {
    return !text.empty() && text.find_first_of("\t\n\r") == std::string_view::npos;
}

// The record as it stands; a record that is not a regular file, or is larger than its bound,
// reads as none.
std::vector<RecordEntry> read_record(const fs::path& folder) {
    std::vector<RecordEntry> entries;
    const fs::path path = folder / writer_record_name;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return entries;
    struct stat opened {};
    std::string bytes;
    if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) &&
        static_cast<std::size_t>(opened.st_size) <= writer_record_limit) {
        // Grown past its bound since the size was read: none, as if it had been that large.
        bytes = platform::files::read_at_most(fd, writer_record_limit).value_or(std::string());
    }
    ::close(fd);
    std::string_view rest = bytes;
    while (!rest.empty()) {
        const auto end = rest.find('\n');
        if (end == std::string_view::npos) break;  // a line cut short is no entry
        const std::string_view line = rest.substr(0, end);
        rest.remove_prefix(end + 1);
        const auto tab1 = line.find('\t');
        const auto tab2 = tab1 == std::string_view::npos ? tab1 : line.find('\t', tab1 + 1);
        if (tab2 == std::string_view::npos) continue;
        const std::string_view digits = line.substr(0, tab1);
        RecordEntry entry;
        unsigned long long inode = 0;
        const char* const digits_end = digits.data() + digits.size();
        const auto [parsed_to, error] = std::from_chars(digits.data(), digits_end, inode);
        if (error != std::errc() || parsed_to != digits_end) continue;
        entry.inode = static_cast<ino_t>(inode);
        entry.book_url = std::string(line.substr(tab1 + 1, tab2 - tab1 - 1));
        entry.name = std::string(line.substr(tab2 + 1));
        if (fits_a_record_field(entry.book_url) && fits_a_record_field(entry.name)) {
            entries.push_back(std::move(entry));
        }
    }
    return entries;
}

std::optional<ino_t> inode_of(const fs::path& path) {
    struct stat named {};
    if (::lstat(path.c_str(), &named) != 0) return std::nullopt;
    return named.st_ino;
}

// Rewrites the record with `added` and the entries that still name their file, newest last,
// the oldest dropped while it is over its bound.
void write_record(const fs::path& folder, const RecordEntry& added) {
    std::vector<RecordEntry> entries;
    for (RecordEntry& entry : read_record(folder)) {
        if (entry.name == added.name || inode_of(folder / entry.name) != entry.inode) continue;
        entries.push_back(std::move(entry));
    }
    entries.push_back(added);
    std::vector<std::string> lines;
    std::size_t total = 0;
    for (const RecordEntry& entry : entries) {
        lines.push_back(std::to_string(entry.inode) + "\t" + entry.book_url + "\t" + entry.name +
                        "\n");
        total += lines.back().size();
    }
    std::size_t first = 0;
    while (total > writer_record_limit && first < lines.size()) total -= lines[first++].size();
    BookFileWriter file(folder / writer_record_name);
    for (std::size_t i = first; i < lines.size(); ++i) file.write(lines[i]);
    file.commit();  // a record that cannot be written leaves the earlier one, and this run's note
}

}  // namespace

BookFileWriterIs book_file_writer(const fs::path& path, const webaccess::Text& book_url) {
    struct stat named {};
    if (::lstat(path.c_str(), &named) != 0) {
        return errno == ENOENT ? BookFileWriterIs::nobody : BookFileWriterIs::unknown;
    }
    if (!S_ISREG(named.st_mode)) return BookFileWriterIs::other_book;
    const auto judge = [&book_url](std::string_view writer) {
        return writer == book_url ? BookFileWriterIs::this_book : BookFileWriterIs::other_book;
    };
    if (!attributes_refused) {
        std::string value(book_url_limit + 1, '\0');
        const ssize_t size =
            ::lgetxattr(path.c_str(), writer_attribute, value.data(), value.size());
        if (size > 0 && static_cast<std::size_t>(size) <= book_url_limit) {
            return judge(std::string_view(value.data(), static_cast<std::size_t>(size)));
        }
    }
    const std::string name = path.filename().native();
    for (const RecordEntry& entry : read_record(path.parent_path())) {
        if (entry.name == name && entry.inode == named.st_ino) return judge(entry.book_url);
    }
    std::lock_guard lock(run_writers_lock);
    const auto written = run_writers.find(path);
    if (written != run_writers.end() && written->second.inode == named.st_ino) {
        return judge(written->second.book_url);
    }
    return BookFileWriterIs::unknown;
}

bool mark_book_file_writer(int fd, const webaccess::Text& book_url) {
    if (attributes_refused || book_url.empty() || book_url.size() > book_url_limit) return false;
    return ::fsetxattr(fd, writer_attribute, book_url.data(), book_url.size(), 0) == 0;
}

void record_book_file_writer(const fs::path& path, const webaccess::Text& book_url,
                             bool in_folder) {
    const std::optional<ino_t> inode = inode_of(path);
    if (!inode || book_url.empty()) return;
    {
        std::lock_guard lock(run_writers_lock);
        run_writers[path] = Writer{*inode, book_url};
    }
    const std::string name = path.filename().native();
    if (in_folder && fits_a_record_field(book_url) && fits_a_record_field(name)) {
        write_record(path.parent_path(), RecordEntry{*inode, book_url, name});
    }
}

FolderNamingLock::FolderNamingLock(const fs::path& folder) {
    fd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) return;
    // Another program holds it for one rename; one stuck there (a hung network file system) or
    // this program ending does not keep the book waiting: it goes on without the lock.
    constexpr auto patience = std::chrono::seconds(30);
    const auto give_up = std::chrono::steady_clock::now() + patience;
    while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        const bool held_elsewhere = errno == EWOULDBLOCK || errno == EINTR;
        if (!held_elsewhere || platform::threads::stop_requested() ||
            std::chrono::steady_clock::now() > give_up) {
            ::close(fd_);  // no lock: names are still taken only when free
            fd_ = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

FolderNamingLock::~FolderNamingLock() {
    if (fd_ >= 0) ::close(fd_);  // closing the description releases its lock
}

void set_book_file_attributes_refused_for_tests(bool refused) { attributes_refused = refused; }

void forget_book_file_writers_for_tests() {
    std::lock_guard lock(run_writers_lock);
    run_writers.clear();
}

}  // namespace app::download
