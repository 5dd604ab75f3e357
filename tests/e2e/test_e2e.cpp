// The whole run in a real window (under Xvfb): the patch, account and game stand-ins on loopback,
// the launcher installing the built client from a signed release and starting it by itself, and
// the client logging in as a new guest, creating a character and entering the stand-in's world,
// where a scripted tap brings up the touch bar.
// The picture of the client's window is kept in the build tree for a look.
#include <gtest/gtest.h>
#include <signal.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <utility>

#include "../launcher/fixture.hpp"
#include "account_service.hpp"
#include "game_server.hpp"
#include "patch_service.hpp"
#include "process.hpp"
#include "publish.hpp"
#include "serving.hpp"
#include "x_shot.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

const fs::path kLauncher = DM_LAUNCHER_EXE;
const fs::path kClient = DM_CLIENT_EXE;
const fs::path kAssets = fs::path(DM_SOURCE_DIR) / "assets";
const fs::path kShots = DM_SHOT_DIR;
constexpr std::string_view kTitle = "Dunmarsh Online";
constexpr std::array<int, 3> kTouchBorder{199, 158, 87};  // the touch buttons' rings

struct Picture {
    window::image::Image img;

    std::array<int, 3> at(int x, int y) const {
        const auto* p = &img.rgba[(static_cast<std::size_t>(y) * img.width + x) * 4];
        return {p[0], p[1], p[2]};
    }
    // Pixels within `tolerance` of the colour on every channel.
    int near(int x0, int y0, int x1, int y1, std::array<int, 3> c, int tolerance) const {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const auto p = at(x, y);
                n += std::abs(p[0] - c[0]) <= tolerance && std::abs(p[1] - c[1]) <= tolerance &&
                     std::abs(p[2] - c[2]) <= tolerance;
            }
        return n;
    }
};

// The game stand-in's counter `name` (a "name value" line), 0 when absent.
std::uint64_t counter(const std::string& text, const std::string& name) {
    const std::string key = "\n" + name + " ";
    const std::string all = "\n" + text;
    const auto at = all.find(key);
    return at == std::string::npos ? 0 : std::stoull(all.substr(at + key.size()));
}

// Processes running `exe`: the client, which the launcher starts and outlives.
std::vector<int> running(const fs::path& exe) {
    std::vector<int> pids;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        if (fs::read_symlink(entry.path() / "exe", ec) == exe) pids.push_back(std::stoi(name));
    }
    return pids;
}

class WholeRun : public ::testing::Test {
protected:
    fixture::TempDir dir;
    fs::path install = dir / "install";
    std::unique_ptr<standins::GameServer> game;
    std::unique_ptr<standins::AccountService> account;
    std::unique_ptr<standins::PatchService> patch;
    std::optional<standins::process::Child> launcher;

    void SetUp() override {
        // The release as scripts/run publishes it: the sample assets and the client without its
        // debug information.
        const fs::path release = dir / "release";
        fs::create_directories(release / "bin/linux");
        fs::copy(kAssets, release, fs::copy_options::recursive);
        ASSERT_EQ(standins::process::run({DM_STRIP, "-o", (release / "bin/linux/dunmarsh").string(), kClient.string()}), 0);
        ASSERT_TRUE(standins::publish::sign(release, dir / "patch", 37));
        fs::create_directories(install);

        standins::GameOptions game_options;
        // Nothing gold or cream comes into the middle of the picture, where the login window's
        // colours are looked for, whatever the time of day: no glowing ground items, no stand-in
        // player with its trade hint, no townsfolk with their gold names.
        game_options.ground_item = game_options.bot = game_options.scene = false;
        auto services = e2e::start_services(game_options);
        game = std::move(services.game);
        account = std::move(services.account);
        ASSERT_FALSE(HasFailure());
        patch = std::make_unique<standins::PatchService>(standins::ServiceOptions{dir / "patch", std::nullopt, 37});
        ASSERT_TRUE(patch->start());
    }

    void TearDown() override {
        if (launcher) (void)standins::process::wait(*launcher, 0ms);  // ends one still running
        const fs::path client = fs::weakly_canonical(install / "dunmarsh");
        for (int pid : running(client)) ::kill(pid, SIGTERM);
        for (auto until = Clock::now() + 10s; !running(client).empty() && Clock::now() < until;)
            std::this_thread::sleep_for(50ms);
        for (int pid : running(client)) ::kill(pid, SIGKILL);
    }

    // Keeps the game stand-in running (the client times out after 3 s of silence) until `done`
    // holds or `limit` passes; whether it held.
    template <class F>
    bool serve_until(std::chrono::milliseconds limit, F done) {
        return e2e::serve_until(*game, limit, done);
    }
};

TEST_F(WholeRun, AGuestStartedByTheLauncherEntersTheGameWorld) {
    auto started = standins::process::spawn(
        {kLauncher.string()},
        {{"TOVEL_AUTH_URL", account->base()},
         {"TOVEL_PATCH_URL", patch->patch_base()},
         {"TOVEL_INSTALL_DIR", install.string()},
         {"TOVEL_LAUNCHER_AUTO", "1"},
         // The developer start: a new guest account, its character named by TOVEL_USER.
         {"TOVEL_GUEST", "account"},
         {"TOVEL_USER", "Traveller"},
         // A scripted tap 6 s after the client starts: touch mode, and the touch bar in the world.
         {"TOVEL_TEST_TAPS", "640,360"},
         {"TOVEL_TOUCH", std::nullopt},
         {"TOVEL_PASS", std::nullopt},
         {"TOVEL_LANG", "en"},
         {"XDG_CONFIG_HOME", (dir / "config").string()},
         {"TOVEL_SETTINGS", std::nullopt},
         {"TOVEL_SHOT", std::nullopt},
         {"TOVEL_NO_PATCH", std::nullopt},
         {"TOVEL_BOT", std::nullopt}},
        {}, dir / "run.log");
    ASSERT_TRUE(started) << started.error();
    launcher = *started;
    auto log = [&] { return fixture::read(dir / "run.log").value_or(""); };

    // The launcher installs and starts the client, which logs in, creates the character, plays it
    // and says hello; the stand-in spawns the player and welcomes it.
    std::string counters;
    const bool welcomed = serve_until(45s, [&] {
        auto text = game->command("counters");
        counters = text ? *text : text.error();
        return counter(counters, "players") >= 1 && counter(counters, "received shared::ClientHello") >= 1 &&
               counter(counters, "sent shared::ServerWelcome") >= 1;
    });
    ASSERT_TRUE(welcomed) << counters << "\n" << log();
    EXPECT_EQ(standins::process::wait(*std::exchange(launcher, std::nullopt), 5s), 0)
        << "the launcher closes once it has started the client";
    EXPECT_EQ(counter(counters, "connections"), 1u);
    EXPECT_EQ(counter(counters, "decode_errors"), 0u);
    EXPECT_EQ(account->count("guest"), 1u);
    EXPECT_EQ(account->count("characters"), 1u);
    EXPECT_EQ(account->count("play"), 1u);
    EXPECT_TRUE(fs::exists(dir / "config/tovel-mmorpg/guest.ron")) << "the new guest account is kept";

    // The window shows the welcome on the status line and no login window.
    Picture shot;
    std::string why;
    const bool shown = serve_until(8s, [&] {
        auto picture = e2e::capture_window(kTitle);
        if (!picture) {
            why = picture.error();
            return false;
        }
        shot.img = std::move(*picture);
        why = "no welcome line";
        // "Welcome to Dunmarsh Online!" is 212 px wide. The lines before it ("Connecting...",
        // "Connected, waiting for server...") stay under the loading curtain, which lifts only
        // once the player has arrived, with the welcome close behind.
        const auto text = e2e::status_text(shot.img);
        return shot.img.width == 1280 && text.pixels > 150 && text.span > 200 && text.span < 225;
    });
    fs::create_directories(kShots);
    if (shot.img.width > 0) (void)window::image::write_png(kShots / "world.png", shot.img);
    ASSERT_TRUE(shown) << why << "; the top band's white text is " << e2e::status_text(shot.img).span << " px wide\n" << log();
    EXPECT_EQ(shot.img.height, 720);
    // The login window at the bottom centre: its gold title and cream texts (above the HUD's
    // hints and hotbar, whose labels share those colours).
    EXPECT_LT(shot.near(480, 290, 800, 600, {232, 196, 118}, 6) + shot.near(480, 290, 800, 600, {237, 224, 199}, 8), 50)
        << "the login window is gone";

    // The tap turns touch mode on, and the bar of round buttons shows at the bottom right.
    Picture touch;
    const bool bar = serve_until(15s, [&] {
        auto picture = e2e::capture_window(kTitle);
        if (picture) touch.img = std::move(*picture);
        return touch.img.width == 1280 && touch.near(1140, 400, 1280, 720, kTouchBorder, 6) > 500;
    });
    if (touch.img.width > 0) (void)window::image::write_png(kShots / "touch.png", touch.img);
    EXPECT_TRUE(bar) << "no touch bar\n" << log();
    EXPECT_EQ(running(fs::weakly_canonical(install / "dunmarsh")).size(), 1u) << "the client is still running";
}

}  // namespace
