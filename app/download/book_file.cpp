#include "app/download/book_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>
#include <system_error>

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
                                     const webaccess::Text& file_title) {
    std::string name = platform::text::gbk_to_utf8(file_title);
    for (char& c : name) {
        if (c == '/' || c == '\0') c = '_';
    }
    name += ".txt";
    return folder / std::filesystem::path(name);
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
    const std::string stem = ".novel-" + std::to_string(::getpid()) + "-";
    for (int tries = 0; tries < 100; ++tries) {
        std::filesystem::path candidate =
            folder / (stem + std::to_string(temp_counter.fetch_add(1)) + ".part");
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            fd_ = fd;
            temp_ = std::move(candidate);
            return;
        }
        if (errno != EEXIST) return;
    }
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

bool BookFileWriter::commit() {
    if (!ok()) {
        discard();
        return false;
    }
    const bool synced = ::fsync(fd_) == 0;
    const bool closed = ::close(fd_) == 0;
    fd_ = -1;
    if (!synced || !closed || ::rename(temp_.c_str(), target_.c_str()) != 0) {
        failed_ = true;
        discard();
        return false;
    }
    temp_.clear();
    return true;
}

void BookFileWriter::discard() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!temp_.empty()) {
        ::unlink(temp_.c_str());
        temp_.clear();
    }
}

}  // namespace app::download
