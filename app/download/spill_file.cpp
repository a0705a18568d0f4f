/*
 * Keeps texts in an unnamed file. The constructor opens one in the first folder that allows it.
 * append claims a byte range by advancing the shared end counter, then writes there with pwrite;
 * read fetches a range with pread. Because every write and read names its own offset, threads
 * never share a file position.
 */
#include "app/download/spill_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace app::download {

namespace {

// Shared by all SpillFiles, so fallback names differ within the process; the pid keeps processes
// apart.
std::atomic<unsigned> name_counter{0};

// An unnamed file in the folder. O_TMPFILE needs the file system's support; elsewhere a fresh
// name is made and removed at once, so that nothing outlives the descriptor either way.
int open_unnamed(const std::filesystem::path& folder) {
    int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0) return fd;
    for (int tries = 0; tries < 100; ++tries) {
        const std::filesystem::path name =
            folder / (".novel-spill-" + std::to_string(::getpid()) + "-" +
                      std::to_string(name_counter.fetch_add(1)));
        fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::unlink(name.c_str());
            return fd;
        }
        // Only a name already taken is worth another try; any other error means this folder cannot
        // hold the file.
        if (errno != EEXIST) return -1;
    }
    return -1;
}

}  // namespace

SpillFile::SpillFile(const std::vector<std::filesystem::path>& folders) {
    for (const std::filesystem::path& folder : folders) {
        if (folder.empty()) continue;
        fd_ = open_unnamed(folder);
        if (fd_ >= 0) return;
    }
}

SpillFile::~SpillFile() {
    if (fd_ >= 0) ::close(fd_);
}

std::optional<SpillFile::Extent> SpillFile::append(std::string_view bytes) {
    if (!ok()) return std::nullopt;
    // Claiming first keeps concurrent appends apart: a 10-byte append at end 0 gets offset 0 and
    // moves end to 10, so the next starts there.
    const Extent extent{end_.fetch_add(bytes.size()), bytes.size()};
    std::uint64_t at = extent.offset;
    while (!bytes.empty()) {
        const ssize_t written = ::pwrite(fd_, bytes.data(), bytes.size(), static_cast<off_t>(at));
        if (written < 0 && errno == EINTR) continue;
        // A zero-byte write counts as failure, so the loop cannot spin.
        if (written <= 0) return std::nullopt;  // its range stays a hole
        bytes.remove_prefix(static_cast<std::size_t>(written));
        at += static_cast<std::uint64_t>(written);
    }
    return extent;
}

std::optional<std::string> SpillFile::read(Extent extent) const {
    if (!ok()) return std::nullopt;
    std::string bytes(extent.size, '\0');
    std::size_t done = 0;
    while (done < extent.size) {
        const ssize_t got = ::pread(fd_, bytes.data() + done, extent.size - done,
                                    static_cast<off_t>(extent.offset + done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return std::nullopt;
        done += static_cast<std::size_t>(got);
    }
    return bytes;
}

}  // namespace app::download
