#pragma once
// GoogleTest fixture for tests that use the network: each test gets its own temporary HOME and
// the demo sites as its HTTP proxy (see temp_home.h and demo_proxy.h). Override
// demo_config() to start the demo with other knobs.
#include <gtest/gtest.h>

#include <memory>

#include "tests/support/demo_proxy.h"
#include "tests/support/temp_home.h"

namespace test_support {

class NetworkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = std::make_unique<TempHome>();
    demo_ = std::make_unique<DemoProxy>(demo_config());
  }
  void TearDown() override {
    demo_.reset();
    home_.reset();
  }
  virtual demo::SiteConfig demo_config() const { return {}; }

  DemoProxy& demo() { return *demo_; }
  TempHome& home() { return *home_; }

 private:
  std::unique_ptr<TempHome> home_;
  std::unique_ptr<DemoProxy> demo_;
};

}  // namespace test_support
