/*
 * Creates a unique home directory and points HOME and the XDG variables at it until the object
 * goes.
 */
#include "tests/support/temp_home.h"

#include <cstdlib>
#include <string>

namespace test_support {

TempHome::TempHome() {
  std::error_code error;
  std::filesystem::path base = std::filesystem::temp_directory_path(error);
  // Falls back to /tmp when the temp folder cannot be found.
  if (error) base = "/tmp";
  std::string pattern = (base / "novel-home-XXXXXX").string();
  // mkdtemp replaces the XXXXXX in pattern's own buffer, which then names the directory.
  if (::mkdtemp(pattern.data()) == nullptr) std::abort();  // a test cannot go on without a home
  path_ = pattern;
  std::filesystem::create_directories(desktop(), error);
  std::filesystem::create_directories(path_ / ".config", error);
  env_.set("HOME", path_.string());
  env_.set("XDG_DESKTOP_DIR", desktop().string());
  env_.set("XDG_CONFIG_HOME", (path_ / ".config").string());
}

TempHome::~TempHome() {
  std::error_code error;
  // Errors go into error, so the destructor never throws.
  std::filesystem::remove_all(path_, error);
}

}  // namespace test_support
