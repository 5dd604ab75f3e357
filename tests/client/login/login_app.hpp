// A headless app's surroundings for the login tests: the account stand-in on loopback, a settings
// folder of the test's own, and frames run until something happens.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "account_service.hpp"
#include "engine/app.hpp"

class StandinApp : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(service.start());
        dir = std::filesystem::temp_directory_path() /
              (std::string(::testing::UnitTest::GetInstance()->current_test_suite()->name()) + "_" +
               std::to_string(::getpid()));
        std::filesystem::remove_all(dir);
        ::setenv("TOVEL_SETTINGS", (dir / "settings.ron").c_str(), 1);
        ::setenv("TOVEL_AUTH_URL", service.base().c_str(), 1);
    }
    void TearDown() override {
        for (const char* v : {"TOVEL_SETTINGS", "TOVEL_AUTH_URL", "TOVEL_GUEST", "TOVEL_USER", "TOVEL_PASS", "TOVEL_OPEN_BIND"})
            ::unsetenv(v);
        std::filesystem::remove_all(dir);
    }
    // Frames until `done` or about five seconds.
    template <class F>
    bool run_until(engine::App& app, F done) {
        for (int i = 0; i < 2500; ++i) {
            app.update();
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }
    standins::AccountService service;
    std::filesystem::path dir;
};
