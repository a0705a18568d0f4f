// The main of the GUI tests: offscreen platform, a temporary HOME per process, one Application.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "platform/gui/application.h"

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    std::string home = (std::filesystem::temp_directory_path() / "gui-test-XXXXXX").string();
    if (mkdtemp(home.data()) == nullptr) return 2;
    setenv("HOME", home.c_str(), 1);
    unsetenv("XDG_DESKTOP_DIR");
    unsetenv("XDG_CONFIG_HOME");
    ::testing::InitGoogleTest(&argc, argv);
    int result = 0;
    {
        platform::gui::Application application;
        result = RUN_ALL_TESTS();
    }
    std::error_code error;
    std::filesystem::remove_all(home, error);
    return result;
}
