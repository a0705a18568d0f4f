#pragma once
// A fresh home folder for one test: a temporary directory that becomes HOME, with its own
// desktop (XDG_DESKTOP_DIR = HOME/Desktop, created) and config folder (XDG_CONFIG_HOME), so
// nothing of the real user's folders is read or written. Removed with everything in it, and
// the old variables restored, when the object goes.
#include <filesystem>

#include "tests/support/scoped_env.h"

namespace test_support {

class TempHome {
 public:
  TempHome();
  ~TempHome();
  TempHome(const TempHome&) = delete;
  TempHome& operator=(const TempHome&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path desktop() const { return path_ / "Desktop"; }

 private:
  std::filesystem::path path_;
  ScopedEnv env_;
};

}  // namespace test_support
