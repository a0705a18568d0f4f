#pragma once
// Reading a small file whole without trusting its size: a file may grow between the fstat that
// admitted it and the read.
#include <cstddef>
#include <optional>
#include <string>

namespace platform::files {

// What is left to read of `fd`, when that is at most `limit` bytes. Nothing when a read fails
// (errno tells why) or when more than `limit` bytes are there (errno is EFBIG); reads one byte
// past the limit at most.
std::optional<std::string> read_at_most(int fd, std::size_t limit);

}  // namespace platform::files
