// Loot, gathering, chopping and fishing drawn by the client's own plugin table in a real window
// (run under Xvfb), on the sample village: a tree felled a moment ago with its planks in the air,
// glowing items on the ground, the log and the profession panel, and a fishing line with its
// bobber in the pond. The server's messages arrive through a client entity of the test's own.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include <stdlib.h>

#include "../launcher/fixture.hpp"
#include "client/actors/chop_fx.hpp"
#include "client/actors/effects.hpp"
#include "client/actors/fishing.hpp"
#include "client/actors/gather.hpp"
#include "client/actors/loot.hpp"
#include "client/actors/loot_glow.hpp"
#include "client/actors/player.hpp"
#include "client/common/combat_hud.hpp"
#include "client/login/login_flow.hpp"
#include "client/shell/app.hpp"
#include "client/world_view/lighting.hpp"
#include "engine/render/render.hpp"
#include "engine/scene/asset_server.hpp"
#include "engine/scene/transform.hpp"
#include "net/link.hpp"
#include "net/prediction.hpp"
#include "shared/env.hpp"
#include "shared/protocol/craft.hpp"
#include "shared/protocol/items.hpp"
#include "shared/world.hpp"
#include "window/image.hpp"

namespace {

namespace fs = std::filesystem;
using shared::Vec2;

const fs::path kShots = DM_SHOT_DIR;
// Frames of the scripted run. At the manual step of 16667 microseconds, the 32 frames between hit
// and shot are about 0.53 seconds of game time.
constexpr int kHitFrame = 30, kShotFrame = 62;

// The tree is an index into the map's props, the same number the NodeHit message carries later.
struct Place {
    std::uint32_t tree = 0;
    Vec2 tree_at, water, player;
};

// The village tree nearest the pond, a point of the pond near it and a place for the player.
std::optional<Place> choose(const shared::world::WorldMap& map, const shared::items::ItemDb& db) {
    std::optional<Place> best;
    // Means nothing until a first place is stored, which is why the comparison below tests for an
    // empty result first.
    float best_d = 0;
    for (std::size_t i = 0; i < map.props.size(); ++i) {
        auto it = db.gather.find(map.props[i].kind);
        if (it == db.gather.end() || it->second.profession != shared::craft::Profession::Woodcutting) continue;
        const Vec2 t = map.props[i].pos;
        // Well inside the map, so the camera can centre on it.
        if (t.x < 400 || t.y < 300 || t.x > map.size.x - 400 || t.y > map.size.y - 300) continue;
        // Samples a square of 41 by 41 points, 8 units apart, around the tree. One best distance
        // is shared by all trees, so the closest tree and water pair wins; on a tie the earlier
        // one stays.
        for (float dy = -160; dy <= 160; dy += 8)
            for (float dx = -160; dx <= 160; dx += 8)
                if (map.ground_at(t.x + dx, t.y + dy) == shared::world::GroundKind::Water) {
                    const float d = std::hypot(dx, dy);
                    if (!best || d < best_d) {
                        best = Place{static_cast<std::uint32_t>(i), t, {t.x + dx, t.y + dy}, {}};
                        best_d = d;
                    }
                }
    }
    // Halfway between tree and water, then 30 further along y. A tree at (500, 400) with water at
    // (560, 480) puts the player at (530, 470).
    if (best) best->player = {(best->tree_at.x + best->water.x) / 2, (best->tree_at.y + best->water.y) / 2 + 30};
    return best;
}

template <class M>
void deliver(engine::World& w, engine::Entity client, M m) {
    // Puts the message straight into the entity's receive queue, as if it had come over the
    // network. The entity must already carry a receiver for this message type, since the lookup
    // result is used unchecked.
    w.get_mut<net::MessageReceiver<M>>(client)->received.push_back(std::move(m));
}

// Runs the whole client in a child process and steers it by frame number: set up the scene at
// frame 2, cast at 29, deliver the hit at 30 and the bite at 50, take the picture at 62. The exit
// code tells the outcome: 0 for a saved picture, 2 for running too long, 3 for a failed save, 5
// for no suitable tree.
TEST(ActorsWindow, AFelledTreeGlowingLootTheLogThePanelAndAFishingLine) {
    const fs::path shot = kShots / "gathering.png";
    fs::create_directories(kShots);
    // A picture from an earlier run would satisfy the final existence check, so it goes first.
    fs::remove(shot);
    // The child inherits this environment, so values set by whoever runs the tests are cleared
    // before it starts.
    for (const char* name : {"TOVEL_TIME", "TOVEL_ISO", "TOVEL_ZOOM", "TOVEL_FOG", "TOVEL_TOUCH", "TOVEL_SHOT", "TOVEL_BOT"})
        ::unsetenv(name);
    // The statement must end the process itself to count as an exit. It leaves through _Exit,
    // which skips static destructors and does not flush streams, hence the flush just before it.
    EXPECT_EXIT(
        {
            engine::App app;
            client::app::add_engine(app);
            client::app::build(app, client::patcher::PatchStatus::unchecked());
            engine::World& world = app.world();
            world.resource_mut<client::login::LoginForm>().playing = true;
            world.resource_mut<engine::TimeSource>().manual_step = std::chrono::microseconds(16667);
            app.add_systems(engine::Schedule::First,
                            engine::systems([](engine::Res<engine::Time> time, engine::ResMut<client::lighting::ClockOffset> offset) {
                                // Midday, whatever the clock says.
                                offset->seconds = 1'500'000.15 * client::lighting::kDaySecs + time->elapsed_secs() - shared::unix_time();
                            }));
            const std::string path = shot.string();
            app.add_systems(
                engine::Schedule::Last,
                engine::systems([path](engine::World& w) {
                    // These statics carry the script's state from one frame to the next; the
                    // system runs once in each frame's Last schedule, and the child process runs
                    // just one app.
                    static int frame = 0;
                    static std::optional<Place> place;
                    static engine::Entity client;
                    ++frame;
                    // Gives up from frame 263 on, so a picture that never arrives fails the test
                    // instead of hanging it.
                    if (frame > kShotFrame + 200) w.write_message(engine::AppExit{2});
                    // Waits for assets right after the frame that spawns the scene, and once more
                    // ahead of the hit at frame 30, so that slow loading does not decide what the
                    // picture shows.
                    if (frame == 3 || frame == 20) w.resource_mut<engine::AssetServer>().wait_idle();
                    if (frame == 2) {
                        place = choose(w.resource<shared::world::WorldMap>(), w.resource<shared::items::ItemDb>());
                        if (!place) {
                            std::fprintf(stderr, "no tree by the pond\n");
                            w.write_message(engine::AppExit{5});
                            return;
                        }
                        const Vec2 p = place->player;
                        std::fprintf(stderr, "tree %u at (%g, %g), water (%g, %g), player (%g, %g)\n", place->tree, place->tree_at.x,
                                     place->tree_at.y, place->water.x, place->water.y, p.x, p.y);
                        // The player with the rod in hand, dressed as the game dresses its own player.
                        w.insert_resource(client::combat_ui::HeldWeapon{shared::combat::Weapon::Rod});
                        w.spawn(client::player::LocalPlayer{}, net::Predicted{}, shared::PlayerId{}, shared::Facing{},
                                shared::Position{p.x, p.y}, engine::Transform::from_xyz(p.x, p.y, 0));
                        // This entity plays the connection: it has one receiver for each message
                        // type the script delivers, and a new type needs its receiver added here.
                        client = w.spawn(net::ClientMarker{}, net::MessageReceiver<shared::craft::NodeHit>{},
                                         net::MessageReceiver<shared::craft::FishState>{},
                                         net::MessageReceiver<shared::craft::ProfessionXp>{},
                                         net::MessageReceiver<shared::items::ItemNotice>{});
                        const auto& db = w.resource<shared::items::ItemDb>();
                        const char* keys[] = {"mango", "crystal_shard", "iron_sword"};
                        // Lays the items in a row at x offsets -60, -42 and -24 from the player,
                        // 50 along y. A key the database does not know is skipped, which leaves a
                        // gap.
                        for (int i = 0; i < 3; ++i)
                            if (auto item = db.index_of(keys[i]))
                                w.spawn(shared::items::GroundItem{{*item, 1, 0, 0, 0}},
                                        shared::Position{p.x - 60.0f + 18.0f * static_cast<float>(i), p.y + 50.0f});
                        // Sent 28 frames ahead of the 120 that comes with the hit, so the client
                        // has already seen one value when the second arrives.
                        deliver(w, client, shared::craft::ProfessionXp{shared::craft::Profession::Woodcutting, 90, false});
                    }
                    if (!place) return;
                    if (frame == kHitFrame - 1) {
                        // The cast as the combat display writes it at the click; the server's answer follows.
                        const Vec2 d{place->water.x - place->player.x, place->water.y - place->player.y};
                        // The length cannot be zero. The y difference is half the tree-to-water
                        // offset minus 30, which vanishes only at an offset of 60, and the search
                        // steps in multiples of 8.
                        const float len = std::hypot(d.x, d.y);
                        for (engine::Entity me : w.query<engine::Entity, engine::With<client::player::LocalPlayer>>())
                            w.write_message(client::effects::SwingFx{me, shared::combat::Weapon::Rod, {d.x / len, d.y / len}, 0});
                    }
                    if (frame == kHitFrame) {
                        // Names the tree by its prop index, so the hit lands on the one beside the
                        // player.
                        deliver(w, client, shared::craft::NodeHit{place->tree, 24.5f, true});
                        deliver(w, client, shared::craft::FishState{shared::craft::FishState::Waiting{place->water.x, place->water.y}});
                        deliver(w, client, shared::craft::ProfessionXp{shared::craft::Profession::Woodcutting, 120, true});
                        const auto wood = w.resource<shared::items::ItemDb>().index_of("wood");
                        if (wood) deliver(w, client, shared::items::ItemNotice{shared::items::ItemNotice::Gained{{*wood, 2, 0, 0, 0}}});
                        deliver(w, client, shared::items::ItemNotice{shared::items::ItemNotice::Gold{15}});
                    }
                    // Frame 50, which leaves 12 frames, about 0.2 seconds, for the bite to show
                    // before the picture.
                    if (frame == kHitFrame + 20) deliver(w, client, shared::craft::FishState{shared::craft::FishState::Bite{}});
                    if (frame != kShotFrame) return;
                    // The counts are printed to help explain a bad picture; no check depends on
                    // them.
                    std::fprintf(stderr, "planks %zu, glowing %zu, floats %zu\n",
                                 w.query<engine::Entity, engine::With<client::chop_fx::Plank>>().count(),
                                 w.query<engine::Entity, engine::With<client::loot_glow::Glowing>>().count(),
                                 w.query<engine::Entity, engine::With<client::fishing::Float>>().count());
                    // The request only starts the capture. The app keeps running until the
                    // observer below hears that it has finished and writes the exit code.
                    w.resource_mut<engine::ScreenshotRequests>().request(path);
                }));
            app.add_observer([](engine::Trigger<engine::ScreenshotCaptured> t, engine::MessageWriter<engine::AppExit> exit) {
                if (!t.event().save_error.empty()) std::fprintf(stderr, "%s\n", t.event().save_error.c_str());
                // An empty error text means the picture was saved.
                exit.write(engine::AppExit{t.event().save_error.empty() ? 0 : 3});
            });
            const int code = app.run();
            std::fflush(nullptr);
            std::_Exit(code);
        },
        ::testing::ExitedWithCode(0), "");
    // Checked in the parent process, which shares only the file system with the child.
    EXPECT_TRUE(fs::exists(shot));
}

}  // namespace
