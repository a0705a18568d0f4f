/*
 * A GoogleTest fixture base. SetUp makes a fresh folder with mkdtemp, points HOME at it and unsets
 * the two XDG variables, first recording each earlier value or its absence. TearDown puts every
 * recorded variable back and deletes the folder with all its contents.
 */
#pragma once
// Gives a test its own temporary HOME (and no XDG overrides), restored afterwards.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class TempHome : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "files-test-XXXXXX").string();
        // mkdtemp fills in the XXXXXX in place, so pattern then names the new folder; if it fails,
        // the ASSERT leaves SetUp before HOME is changed.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        home_ = pattern;
        save("HOME");
        save("XDG_DESKTOP_DIR");
        save("XDG_CONFIG_HOME");
        setenv("HOME", home_.c_str(), 1);
        unsetenv("XDG_DESKTOP_DIR");
        unsetenv("XDG_CONFIG_HOME");
    }
    void TearDown() override {
        for (auto& [name, value] : saved_) {
            if (value) {
                setenv(name.c_str(), value->c_str(), 1);
            } else {
                unsetenv(name.c_str());
            }
        }
        // The error_code overload keeps cleanup from throwing when removal fails.
        std::error_code error;
        std::filesystem::remove_all(home_, error);
    }
    const std::filesystem::path& home() const { return home_; }

  private:
    void save(const std::string& name) {
        const char* value = getenv(name.c_str());
        // nullopt marks a variable that was unset, so TearDown unsets it instead of setting it to
        // an empty string.
        saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }
    std::filesystem::path home_;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};
