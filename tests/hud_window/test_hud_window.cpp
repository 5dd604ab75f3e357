// The minimap at its three zooms, the full map opened by TOVEL_OPEN_MAP at dusk, and the stats
// window in English and Thai, drawn by the client's own plugin table in a real window (run under
// Xvfb) over the sample village. Each picture is checked for what a player should see and kept
// in the build tree for a person to look at.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "../golden/game_shot.hpp"
#include "client/actors/player.hpp"
#include "client/hud/minimap.hpp"
#include "client/hud/stats_ui.hpp"
#include "shared/movement.hpp"
#include "shared/protocol/session.hpp"
#include "shared/stats_rules.hpp"

namespace {

using golden::near_colour;
using golden::shoot;

// Spawns the local player at `at` in PostStartup, with the other components `extra` adds.
void player_at(engine::App& app, shared::Vec2 at, std::function<void(engine::EntityCommands&)> extra = {}) {
    app.add_systems(engine::Schedule::PostStartup, engine::systems([at, extra](engine::Commands commands) {
                        auto e = commands.spawn(client::player::LocalPlayer{}, shared::Position{at.x, at.y});
                        if (extra) extra(e);
                    }));
}

constexpr shared::Vec2 kSquare{960, 608};
// The minimap's picture box: 192 x 192 inside a 2-pixel border, 12 from the top-right corner.
constexpr int kMapX0 = 1280 - 12 - 194, kMapY0 = 14;

TEST(HudWindow, MinimapAtEachZoom) {
    for (std::uint32_t zoom = 0; zoom < 3; ++zoom) {
        const auto shot = shoot({"minimap_zoom" + std::to_string(zoom + 1), {{"TOVEL_TIME", "day"}}, [zoom](engine::App& app) {
                                     app.world().resource_mut<client::minimap::Zoom>().index = zoom;
                                     player_at(app, kSquare);
                                 }});
        ASSERT_EQ(shot.width, 1280);
        // The arrow's gold at the picture's centre, where the view follows the player.
        EXPECT_GT(near_colour(shot, kMapX0 + 80, kMapY0 + 80, kMapX0 + 112, kMapY0 + 112, {214, 160, 62}, 60), 6) << zoom;
    }
}

TEST(HudWindow, FullMapOpenAtDusk) {
    const auto shot = shoot({"full_map_dusk", {{"TOVEL_OPEN_MAP", "1"}, {"TOVEL_TIME", "dusk"}},
                             [](engine::App& app) { player_at(app, kSquare); }});
    ASSERT_EQ(shot.width, 1280);
    // Townsfolk markers (green) over the village; the darkened screen around the 900-wide box.
    EXPECT_GT(near_colour(shot, 190, 160, 1090, 560, {70, 160, 60}, 40), 10);
    EXPECT_GT(near_colour(shot, 0, 300, 150, 400, {0, 0, 0}, 90), 10000);
}

void stats_player(engine::App& app) {
    player_at(app, {1040 + 30, 368}, [](engine::EntityCommands& e) {
        shared::stats::StatSheet sheet;
        sheet.body = 8;
        sheet.strength = 18;  // past the soft cap of 16.5 at level 12
        sheet.pulse = 2;
        sheet.perks[0] = 1;
        e.insert(shared::combat::Level{12, 0}, sheet);
    });
}

TEST(HudWindow, StatsWindowInEnglishAndThai) {
    for (const char* lang : {"en", "th"}) {
        const auto shot = shoot({std::string("stats_") + lang, {{"TOVEL_OPEN_STATS", "1"}, {"TOVEL_LANG", lang}, {"TOVEL_TIME", "day"}},
                                 stats_player});
        ASSERT_EQ(shot.width, 1280);
        EXPECT_GT(near_colour(shot, 300, 150, 980, 570, {245, 204, 115}, 30), 50) << lang << ": the gold title and headings";
        EXPECT_GT(near_colour(shot, 300, 150, 980, 570, {230, 150, 70}, 20), 10) << lang << ": strength past the cap";
    }
}

TEST(HudWindow, StatsWindowAsksBeforeARespec) {
    const auto shot = shoot({"stats_respec_confirm_en", {{"TOVEL_OPEN_STATS", "1"}, {"TOVEL_LANG", "en"}, {"TOVEL_TIME", "day"}},
                             [](engine::App& app) {
                                 app.world().resource_mut<client::stats_ui::StatsWindow>().confirm_respec = true;
                                 stats_player(app);
                             }});
    ASSERT_EQ(shot.width, 1280);
    EXPECT_GT(near_colour(shot, 180, 560, 1100, 660, {230, 150, 70}, 20), 20) << "the question in orange";
}

}  // namespace
