// Two games started together on one settings folder, each playing as a guest: real processes,
// the real guest file and its lock, and a stand-in account service that records every guest it
// makes. However the two interleave, every guest made must still be reachable from the folder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "client/login/login_flow.hpp"
#include "client/login/login_guest.hpp"

namespace {

namespace fs = std::filesystem;
using namespace client::login;

struct TempDir {
    fs::path path;
    TempDir() {
        std::string p = (fs::temp_directory_path() / "dm-guest-race-XXXXXX").string();
        path = mkdtemp(p.data());
    }
    ~TempDir() { fs::remove_all(path); }
};

// One game: waits for the start signal, plays as guest as the login systems do (asking again
// each frame while the other game holds the file), and answers its request the way the account
// service would, a new guest taking a while to make. Every guest made is appended to `made`.
[[noreturn]] void play_as_guest_in_child(const fs::path& made, int start) {
    char go = 0;
    (void)::read(start, &go, 1);
    LoginForm form;
    auto request = play_as_guest(form);
    while (!request && form.guest_waiting) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));  // a frame
        request = resume_guest(form);
    }
    if (!request) ::_exit(2);
    AccountOutcome answer = FailedOutcome{"login.wrong"};
    if (std::holds_alternative<GuestRequest>(*request)) {
        const std::string name = "guest_" + std::to_string(::getpid());
        const std::string line = name + " pw" + std::to_string(::getpid()) + "\n";
        int fd = ::open(made.c_str(), O_WRONLY | O_APPEND | O_CREAT, 0600);
        (void)::write(fd, line.data(), line.size());
        ::close(fd);
        std::this_thread::sleep_for(std::chrono::milliseconds(15));
        answer = SessionReply{"s", {}, true, GuestLogin{name, "pw" + std::to_string(::getpid())}};
    } else if (std::holds_alternative<LoginRequest>(*request)) {
        answer = SessionReply{"s", {}, true, std::nullopt};
    }
    apply_answer(form, std::move(answer), {}, net::Address::loopback(5000));
    ::_exit(form.error ? 3 : 0);
}

// Every account a guest file in `dir` (guest.ron or a copy set aside) still opens to.
std::set<std::string> reachable(const fs::path& dir) {
    std::set<std::string> out;
    for (const auto& entry : fs::directory_iterator(dir)) {
        if (!entry.path().filename().string().starts_with("guest.ron")) continue;
        if (auto creds = load_guest_account_at(entry.path())) out.insert(creds->username + " " + creds->password);
    }
    return out;
}

TEST(GuestRace, two_games_making_a_guest_on_one_folder_lose_no_account_in_fifty_races) {
    TempDir t;
    for (int round = 0; round < 50; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        const fs::path dir = t.path / ("r" + std::to_string(round));
        const fs::path made = t.path / ("made" + std::to_string(round));
        ::setenv("TOVEL_SETTINGS", (dir / "settings.ron").c_str(), 1);
        int start[2];
        ASSERT_EQ(::pipe(start), 0);
        pid_t games[2];
        for (pid_t& game : games) {
            game = ::fork();
            if (game == 0) {
                ::close(start[1]);
                play_as_guest_in_child(made, start[0]);
            }
        }
        ::close(start[0]);
        ::close(start[1]);  // both start at once
        for (pid_t game : games) {
            int status = 0;
            ::waitpid(game, &status, 0);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a game ended with " << status;
        }
        std::set<std::string> accounts;
        std::ifstream in(made);
        for (std::string line; std::getline(in, line);) accounts.insert(line);
        ASSERT_FALSE(accounts.empty());
        const auto found = reachable(dir);
        for (const auto& account : accounts) EXPECT_TRUE(found.contains(account)) << account << " is lost";
        // The game that waited read the other's guest rather than make one of its own.
        EXPECT_EQ(accounts.size(), 1u);
        if (testing::Test::HasFailure()) break;
    }
    ::unsetenv("TOVEL_SETTINGS");
}

}  // namespace
