// Test support: every process of a test binary that links this file keeps the user profile
// (QORUSER: the last environment used, saved search paths, registrations) in a directory of its
// own, never in the profile of the user who runs the tests. Set before main, so the runtime and
// any qor it starts read it; removed again when the process ends.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

struct OwnProfile {
    std::filesystem::path dir;
    OwnProfile() {
        dir = std::filesystem::path(::testing::TempDir()) / ("qoruser_" + std::to_string(::getpid()));
        std::error_code ec;
        std::filesystem::create_directories(dir, ec);
        ::setenv("QORUSER", dir.c_str(), 1);
    }
    ~OwnProfile() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

const OwnProfile own_profile;

}  // namespace
