// Settings read from the environment.
#include <gtest/gtest.h>

#include "fixtures.hpp"
#include "shared/env.hpp"

namespace shared {
namespace {

using fixtures::ScopedEnv;

// A value that isn't a whole number from 0 to 65535 gives 5000, the same as an unset variable. One
// leading plus is accepted, blanks are not, and 0 is a valid port.
TEST(Env, ServerPort) {
    const std::pair<const char*, std::uint16_t> cases[] = {
        {nullptr, 5000}, {"+8080", 8080}, {"-1", 5000}, {"65536", 5000}, {" 80", 5000},
        {"", 5000},      {"0", 0},        {"65535", 65535}, {"12a", 5000}, {"+", 5000},
    };
    for (auto [value, port] : cases) {
        ScopedEnv e("TOVEL_PORT", value);
        EXPECT_EQ(server_port(), port) << (value ? value : "(unset)");
    }
}

TEST(Env, ServerAddress) {
    // Differs from the default 5000, so the fallback address proves that it takes its port from
    // this variable.
    ScopedEnv port("TOVEL_PORT", "6000");
    const std::pair<const char*, const char*> cases[] = {
        {nullptr, "127.0.0.1:6000"},
        {"10.1.2.3:7000", "10.1.2.3:7000"},
        {"[::1]:7001", "[::1]:7001"},
        {"10.1.2.3", "127.0.0.1:6000"},
        {"localhost:7002", nullptr},  // resolved by the system; only the port is certain
        {"no-such-host.invalid:7003", "127.0.0.1:6000"},
    };
    for (auto [value, expected] : cases) {
        ScopedEnv e("TOVEL_SERVER_ADDR", value);
        SocketAddr a = server_addr();
        if (expected)
            EXPECT_EQ(a.to_string(), expected) << (value ? value : "(unset)");
        else
            EXPECT_EQ(a.port(), 7002);
    }
}

TEST(Env, TimeOfDay) {
    ASSERT_FALSE(has_release_key()) << "these cases are for a development build";
    // Numbers are hours, divided by 24 and wrapped into one day: 30 / 24 = 1.25 becomes 0.25, and
    // -6 / 24 = -0.25 becomes 0.75. Names must be in lower case, and a number may carry one sign
    // at most.
    const std::pair<const char*, std::optional<float>> cases[] = {
        {"day", 0.5f}, {"dusk", 0.77f}, {"dawn", 0.25f}, {"night", 0.0f}, {"Day", std::nullopt},
        {"6", 0.25f},  {"30", 0.25f},   {"-6", 0.75f},   {"24", 0.0f},    {"1.2e1", 0.5f},
        {"noon", std::nullopt}, {nullptr, std::nullopt}, {"+6", 0.25f}, {"+-6", std::nullopt},
        {"++6", std::nullopt}, {"-+6", std::nullopt}, {"--6", std::nullopt},
    };
    for (auto [value, expected] : cases) {
        ScopedEnv e("TOVEL_TIME", value);
        EXPECT_EQ(time_of_day_override(), expected) << (value ? value : "(unset)");
    }
}

TEST(Env, DeveloperSwitchesAndAccountService) {
    ScopedEnv net("TOVEL_NET", "poor");
    EXPECT_EQ(dev_env_var("TOVEL_NET"), "poor");
    // The byte FF never occurs in UTF-8, so the text reader gives nothing while the _os one hands
    // back the raw bytes.
    ScopedEnv bad("TOVEL_DEV", "\xFF");
    EXPECT_EQ(dev_env_var("TOVEL_DEV"), std::nullopt) << "not UTF-8";
    EXPECT_EQ(dev_env_var_os("TOVEL_DEV"), "\xFF");

    {
        ScopedEnv url("TOVEL_AUTH_URL", "http://127.0.0.1:9/a/");
        EXPECT_EQ(auth_base_url(), "http://127.0.0.1:9/a/") << "used unchanged";
    }
    // Read after the block has closed, so the address set there no longer applies.
    std::string built_in = auth_base_url();
    EXPECT_TRUE(built_in.starts_with("https://") && built_in.ends_with("/a")) << built_in;
    // A lower bound in seconds since the Unix epoch, which rules out zero or a clock counted from
    // process start.
    EXPECT_GT(unix_time(), 1.7e9);
}

}  // namespace
}  // namespace shared
