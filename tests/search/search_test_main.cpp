// The search page tests share one application object; each test builds its own main window.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "platform/gui/application.h"
#include "platform/net/runtime.h"

namespace app {
// The bookshelf defines the download button's handler; these tests never click it.
__attribute__((weak)) void handle_download_button_click() {}
}  // namespace app

namespace {

class GuiEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        platform::net::global_init();
        application_ = std::make_unique<platform::gui::Application>();
    }
    void TearDown() override { application_.reset(); }

  private:
    std::unique_ptr<platform::gui::Application> application_;
};

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new GuiEnvironment);  // owned by GoogleTest
    return RUN_ALL_TESTS();
}
