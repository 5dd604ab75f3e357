// An installation whose art file went missing since it was last verified, started while neither
// the account service nor the patch service answers (run under Xvfb): the login screen's notice
// names the file, the start-up check says so on standard error, and in the world goblins stand as
// the magenta marker of a picture that cannot be loaded. Screenshots are kept in the build tree.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <stdlib.h>

#include "../golden/app_shot.hpp"
#include "../launcher/fixture.hpp"
#include "client/actors/player.hpp"
#include "client/login/login_flow.hpp"
#include "client/shell/app.hpp"
#include "client/shell/patcher.hpp"
#include "engine/render/render.hpp"
#include "engine/scene/asset_server.hpp"
#include "engine/scene/sprite.hpp"
#include "patchkit/install.hpp"
#include "process.hpp"
#include "sign_manifest/manifest_signing.hpp"
#include "window/image.hpp"

namespace {

namespace fs = std::filesystem;

const fs::path kClient = DM_CLIENT_EXE;
const fs::path kShots = DM_SHOT_DIR;
constexpr const char* kGoblin = "game/art/mobs/goblin.png";
constexpr const char* kNowhere = "http://127.0.0.1:1";

// A copy of the sample installation as a verified check leaves it (its signed manifest kept),
// then with the goblin's picture removed.
class OfflineInstall : public ::testing::Test {
protected:
    fixture::TempDir dir;
    fs::path assets = dir / "assets";
    void SetUp() override {
        fs::copy(fs::path(DM_SOURCE_DIR) / "assets", assets, fs::copy_options::recursive);
        auto manifest = manifest_signing::manifest_of_folder(assets, client::patcher::kProtocol);
        ASSERT_TRUE(manifest) << manifest.error();
        const auto signed_manifest = manifest_signing::sign_manifest(*manifest, patchkit::manifest::development_seed());
        ASSERT_TRUE(patchkit::install::keep_manifest(assets / patchkit::install::kKeptManifest,
                                                     manifest_signing::signed_manifest_json(signed_manifest)));
        ASSERT_TRUE(fs::remove(assets / kGoblin));
        fs::create_directories(kShots);
    }
};

window::image::Image picture(const fs::path& shot) { return golden::read_png(shot).value_or(window::image::Image{}); }

// Pixels of the box that are the marker's magenta, give or take the light of the hour.
int magenta(const window::image::Image& img, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const std::uint8_t* p = &img.rgba[(static_cast<std::size_t>(y) * img.width + static_cast<std::size_t>(x)) * 4];
            n += p[0] > 150 && p[2] > 150 && p[1] < 60 && std::abs(p[0] - p[2]) < 60;
        }
    return n;
}

TEST_F(OfflineInstall, TheLoginNoticeNamesTheMissingArtFile) {
    const fs::path shot = kShots / "offline_missing_en.png", err = dir / "stderr.txt";
    fs::remove(shot);
    const auto code = standins::process::run({kClient.string()},
                                             {{"TOVEL_ASSETS", assets.string()},
                                              {"TOVEL_AUTH_URL", kNowhere},
                                              {"TOVEL_PATCH_URL", kNowhere},
                                              {"TOVEL_LANG", "en"},
                                              {"TOVEL_SHOT", shot.string()},
                                              {"TOVEL_SHOT_AFTER", "2"}},
                                             std::chrono::seconds(90), err);
    EXPECT_EQ(code, 0);
    const std::string said = fixture::read(err).value_or("");
    EXPECT_NE(said.find("patcher: installed files missing or of another size than the last verified manifest lists (1): "
                        "[\"game/art/mobs/goblin.png\"]"),
              std::string::npos)
        << said;
    const auto img = picture(shot);
    ASSERT_EQ(img.width, 1280u);
    // The notice under the form's buttons: its weak-coloured text reaches a third and fourth row,
    // where the short offline notice (two rows, and a shorter window) has nothing.
    int lit = 0;
    for (int y = 595; y < 645; ++y)
        for (int x = 490; x < 790; ++x) {
            const std::uint8_t* p = &img.rgba[(static_cast<std::size_t>(y) * img.width + static_cast<std::size_t>(x)) * 4];
            lit += p[0] > 120 && p[1] > 110 && p[2] > 100;
        }
    EXPECT_GT(lit, 200) << "the notice naming the file, in " << shot;
}

// The game's application on the installation, in the child process of a death test: the
// start-up check as the program runs it, then a goblin beside the player; exits 0 once the shot is
// saved, else with the code of what went wrong.
[[noreturn]] void goblin_scene(const fs::path& assets, const fs::path& shot) {
    ::setenv("TOVEL_ASSETS", assets.c_str(), 1);
    ::setenv("TOVEL_AUTH_URL", kNowhere, 1);
    ::setenv("TOVEL_PATCH_URL", kNowhere, 1);
    ::setenv("TOVEL_TIME", "day", 1);
    ::setenv("TOVEL_LANG", "en", 1);
    client::patcher::PatchStatus status = client::patcher::check_and_patch();
    if (status.missing != std::vector<std::string>{kGoblin}) std::_Exit(6);
    engine::App app;
    client::app::add_engine(app);
    client::app::build(app, std::move(status));
    app.world().resource_mut<client::login::LoginForm>().playing = true;
    app.world().resource_mut<engine::TimeSource>().manual_step = std::chrono::microseconds(16667);
    const shared::Vec2 at{960, 608};
    app.add_systems(engine::Schedule::PostStartup, engine::systems([at](engine::Commands commands) {
                        commands.spawn(client::player::LocalPlayer{}, shared::Position{at.x, at.y}, shared::Facing::Down);
                        commands.spawn(shared::Position{at.x + 70, at.y}, shared::combat::MobKind::Goblin,
                                       shared::Facing::Left, shared::combat::Health{30, 30}, shared::combat::MobLevel{3});
                    }));
    // The goblin's picture has failed to load by the shot; a picture still loading is no proof.
    golden::screenshot_at(app, shot.string(), 60, [](engine::World& w, int frame, bool shot_frame) {
        auto& server = w.resource_mut<engine::AssetServer>();
        if (frame == 3 || frame == 20) server.wait_idle();
        if (!shot_frame) return 0;
        for (const engine::Sprite& s : w.query<const engine::Sprite>())
            if (server.path(s.image) == kGoblin) return server.load_state(s.image) == engine::LoadState::Failed ? 0 : 5;
        return 4;  // no goblin drawn at all
    });
    golden::run_and_exit(app);
}

TEST_F(OfflineInstall, GoblinsStandAsTheMagentaMarker) {
    const fs::path shot = kShots / "offline_missing_goblin.png";
    fs::remove(shot);
    for (const char* name : {"TOVEL_ISO", "TOVEL_ZOOM", "TOVEL_BOT", "TOVEL_NO_PATCH", "TOVEL_OPEN_MAP", "TOVEL_OPEN_STATS"})
        ::unsetenv(name);
    EXPECT_EXIT(goblin_scene(assets, shot), ::testing::ExitedWithCode(0), "");
    const auto img = picture(shot);
    ASSERT_EQ(img.width, 1280u);
    // The goblin stands right of the player at the screen's centre; nothing else there is magenta.
    EXPECT_GT(magenta(img, 640, 200, 1000, 560), 100) << "the marker where the goblin stands, in " << shot;
    EXPECT_EQ(magenta(img, 0, 0, 560, 720), 0) << "no marker left of the player";
}

}  // namespace
