#pragma once
// A file written from the start (created, or emptied when it exists). Bytes are written as
// given, without separators. Closing happens at destruction at the latest.
#include <cstdio>
#include <string_view>

namespace platform::files {

class OutputFile {
  public:
    OutputFile() = default;
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Opens gbk_path (a program path) for writing, create or truncate; false when it cannot.
    bool open(std::string_view gbk_path);
    bool is_open() const { return file_ != nullptr; }
    // False when the file is not open or the bytes could not all be written.
    bool write(std::string_view bytes);
    // False when the file was not open or flushing failed.
    bool close();

  private:
    std::FILE* file_ = nullptr;
};

}  // namespace platform::files
