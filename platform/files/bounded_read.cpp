/*
 * Reads a descriptor to its end into a buffer one byte larger than the limit, so filling that
 * extra byte shows the file is too large without reading further.
 */
#include "platform/files/bounded_read.h"

#include <unistd.h>

#include <cerrno>

namespace platform::files {

std::optional<std::string> read_at_most(int fd, std::size_t limit) {
    std::string bytes(limit + 1, '\0');
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        const ssize_t got = ::read(fd, bytes.data() + filled, bytes.size() - filled);
        // Interrupted reads are retried.
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return std::nullopt;
        if (got == 0) break;
        filled += static_cast<std::size_t>(got);
    }
    // With limit 4 and a 9-byte file the loop stops at 5 bytes, and 5 > 4 gives EFBIG.
    if (filled > limit) {
        errno = EFBIG;
        return std::nullopt;
    }
    bytes.resize(filled);
    return bytes;
}

}  // namespace platform::files
