#pragma once
// Texts kept on disk instead of in memory: an unnamed file, which the system removes once it is
// closed or the program ends, however it ends. Appends and reads may come from any thread.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace app::download {

class SpillFile {
  public:
    struct Extent {
        std::uint64_t offset = 0;
        std::size_t size = 0;
    };

    // Made in the first of the folders that can hold it; !ok() when none can.
    explicit SpillFile(const std::vector<std::filesystem::path>& folders);
    ~SpillFile();
    SpillFile(const SpillFile&) = delete;
    SpillFile& operator=(const SpillFile&) = delete;

    bool ok() const { return fd_ >= 0; }
    // Where the bytes now lie; nothing when they could not be written whole (a full disk).
    std::optional<Extent> append(std::string_view bytes);
    // The bytes of an extent; nothing when they cannot be read back whole.
    std::optional<std::string> read(Extent extent) const;

  private:
    int fd_ = -1;
    std::atomic<std::uint64_t> end_{0};  // appends claim their range here, then write it
};

}  // namespace app::download
