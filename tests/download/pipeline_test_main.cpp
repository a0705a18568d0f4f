// The main of the pipeline tests: offscreen platform and one Application; each test makes its
// own home folder and demo sites (tests/support).
#include <gtest/gtest.h>
#include <stdlib.h>

#include "platform/gui/application.h"
#include "platform/net/runtime.h"

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::testing::InitGoogleTest(&argc, argv);
    platform::net::global_init();
    platform::gui::Application application;
    return RUN_ALL_TESTS();
}
