/*
 * Holds at most one C stdio stream, opened in binary write mode; open and the destructor both
 * close any earlier stream first.
 */
#include "platform/files/output_file.h"

#include "platform/files/paths.h"

namespace platform::files {

OutputFile::~OutputFile() {
    close();
}

bool OutputFile::open(std::string_view gbk_path) {
    close();
    if (gbk_path.empty()) return false;
    file_ = std::fopen(native_path(gbk_path).c_str(), "wb");
    return file_ != nullptr;
}

bool OutputFile::write(std::string_view bytes) {
    if (file_ == nullptr) return false;
    return std::fwrite(bytes.data(), 1, bytes.size(), file_) == bytes.size();
}

bool OutputFile::close() {
    if (file_ == nullptr) return false;
    // file_ is cleared even when fclose fails, so a second close returns false.
    const bool ok = std::fclose(file_) == 0;
    file_ = nullptr;
    return ok;
}

}  // namespace platform::files
