// What the runs of the real client share: keeping the game stand-in answering while the client
// runs in its own process, and the environment of a client started straight into the world.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "account_service.hpp"
#include "game_server.hpp"

namespace e2e {

// The game stand-in on loopback, and the account service whose play answers send players to it.
struct Services {
    std::unique_ptr<standins::GameServer> game;
    std::unique_ptr<standins::AccountService> account;
};
// Starts both, `options` choosing the stand-in's scene; a test failure when either does not start.
inline Services start_services(standins::GameOptions options = {}) {
    Services s;
    options.target.address = net::Address::loopback(0);
    s.game = std::make_unique<standins::GameServer>(std::move(options));
    EXPECT_TRUE(s.game->start()) << "the game stand-in does not start";
    standins::AccountOptions account_options;
    account_options.game.address = s.game->address();
    s.account = std::make_unique<standins::AccountService>(account_options);
    EXPECT_TRUE(s.account->start()) << "the account stand-in does not start";
    return s;
}

// Updates the game stand-in (the client times out after 3 s of silence) until `done` holds or
// `limit` passes; whether it held.
template <class F>
bool serve_until(standins::GameServer& game, std::chrono::milliseconds limit, F done) {
    using Clock = std::chrono::steady_clock;
    for (auto until = Clock::now() + limit; Clock::now() < until;) {
        game.update();
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(4));
    }
    return false;
}
inline void serve_for(standins::GameServer& game, std::chrono::milliseconds time) {
    (void)serve_until(game, time, [] { return false; });
}

// The client's environment for the developer start without the launcher or the patch check: a
// new guest account at `account_base` whose character is `user`, the sample assets, English, its
// own config folder, and no settings file, bot or screenshot switch of the caller's; `extra`
// adds or overrides variables.
inline std::map<std::string, std::optional<std::string>> client_env(
    const std::string& account_base, const std::filesystem::path& config, const std::string& user,
    const std::map<std::string, std::optional<std::string>>& extra = {}) {
    std::map<std::string, std::optional<std::string>> env = {
        {"TOVEL_AUTH_URL", account_base},
        {"TOVEL_NO_PATCH", "1"},
        {"TOVEL_ASSETS", (std::filesystem::path(DM_SOURCE_DIR) / "assets").string()},
        {"TOVEL_GUEST", "account"},
        {"TOVEL_USER", user},
        {"TOVEL_LANG", "en"},
        {"XDG_CONFIG_HOME", config.string()},
        {"TOVEL_SETTINGS", std::nullopt},
        {"TOVEL_SHOT", std::nullopt},
        {"TOVEL_BOT", std::nullopt},
        {"TOVEL_PASS", std::nullopt},
    };
    for (const auto& [name, value] : extra) env[name] = value;
    return env;
}

}  // namespace e2e
