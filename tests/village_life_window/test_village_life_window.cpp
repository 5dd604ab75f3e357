// The village's life drawn by the client's own plugin table in a real window (run under Xvfb):
// the market street by day with its keepers at their stalls, the foreman at the woodshop's log
// piles, and two houses going up on the northern plots, one a bare frame and one finished. The
// entities stand where the server would put them; the shots are kept in the build tree.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <span>
#include <string>

#include <stdlib.h>

#include "../launcher/fixture.hpp"
#include "window/image.hpp"
#include "client/actors/player.hpp"
#include "client/login/login_flow.hpp"
#include "client/shell/app.hpp"
#include "client/world_view/lighting.hpp"
#include "client/world_view/render.hpp"
#include "engine/render/render.hpp"
#include "engine/scene/asset_server.hpp"
#include "engine/scene/sprite.hpp"
#include "shared/env.hpp"
#include "shared/protocol/housing.hpp"
#include "shared/world.hpp"

namespace {

namespace fs = std::filesystem;
using shared::Vec2;

const fs::path kShots = DM_SHOT_DIR;
constexpr int kShotFrame = 90;

double clock_at(float fraction) {
    const double days = 1'500'000.0 + std::fmod(static_cast<double>(fraction) - 0.35 + 1.0, 1.0);
    return days * client::lighting::kDaySecs;
}

struct Scene {
    const char* name;
    Vec2 at;    // the player stands here
    float day;  // fraction of the day
    std::function<void(engine::World&)> stage;  // the server's entities
};

window::image::Image shoot(const Scene& scene) {
    const fs::path shot = kShots / (std::string(scene.name) + ".png");
    fs::create_directories(kShots);
    fs::remove(shot);
    for (const char* name : {"TOVEL_TIME", "TOVEL_ISO", "TOVEL_ZOOM", "TOVEL_FOG", "TOVEL_TOUCH", "TOVEL_SHOT", "TOVEL_OPEN_SETTINGS"}) ::unsetenv(name);
    EXPECT_EXIT(
        {
            engine::App app;
            client::app::add_engine(app);
            client::app::build(app, client::patcher::PatchStatus::unchecked());
            engine::World& world = app.world();
            world.resource_mut<client::login::LoginForm>().playing = true;
            world.resource_mut<engine::TimeSource>().manual_step = std::chrono::microseconds(16667);
            const double start = clock_at(scene.day);
            app.add_systems(engine::Schedule::First,
                            engine::systems([start](engine::Res<engine::Time> time,
                                                    engine::ResMut<client::lighting::ClockOffset> offset) {
                                offset->seconds = start + time->elapsed_secs() - shared::unix_time();
                            }));
            const Vec2 at = scene.at;
            auto stage = scene.stage;
            app.add_systems(engine::Schedule::PostStartup, engine::systems([at, stage](engine::World& w) {
                                w.spawn(client::player::LocalPlayer{}, shared::Position{at.x, at.y},
                                        shared::PlayerName{"Mali"});
                                stage(w);
                            }));
            const std::string path = shot.string();
            app.add_systems(engine::Schedule::Last,
                            engine::systems([path](engine::Local<int> frame, engine::ResMut<engine::AssetServer> server,
                                                   engine::Query<const engine::Sprite> sprites,
                                                   engine::ResMut<engine::ScreenshotRequests> shots,
                                                   engine::MessageWriter<engine::AppExit> exit) {
                                ++*frame;
                                if (*frame > kShotFrame + 200) exit.write(engine::AppExit{2});
                                if (*frame == 3 || *frame == 20 || *frame == kShotFrame - 5) server->wait_idle();
                                if (*frame != kShotFrame) return;
                                for (const engine::Sprite& s : sprites)
                                    if (server->load_state(s.image) == engine::LoadState::Loading) {
                                        std::fprintf(stderr, "a picture is still loading\n");
                                        exit.write(engine::AppExit{4});
                                        return;
                                    }
                                shots->request(path);
                            }));
            app.add_observer([](engine::Trigger<engine::ScreenshotCaptured> t, engine::MessageWriter<engine::AppExit> exit) {
                if (!t.event().save_error.empty()) std::fprintf(stderr, "%s\n", t.event().save_error.c_str());
                exit.write(engine::AppExit{t.event().save_error.empty() ? 0 : 3});
            });
            const int code = app.run();
            std::fflush(nullptr);
            std::_Exit(code);
        },
        ::testing::ExitedWithCode(0), "");
    auto bytes = fixture::read(shot);
    if (!bytes) return {};
    auto decoded = window::image::decode_png(std::as_bytes(std::span(bytes->data(), bytes->size())), 64u << 20);
    if (!decoded) return {};
    return std::move(decoded).value();
}

// The share of pixels in the window box whose colour `wanted` accepts.
template <class F>
double share(const window::image::Image& img, int x0, int y0, int x1, int y1, F wanted) {
    int n = 0, all = 0;
    for (int y = std::max(0, y0); y < std::min(img.height, y1); ++y)
        for (int x = std::max(0, x0); x < std::min(img.width, x1); ++x) {
            const std::uint8_t* p = &img.rgba[(static_cast<std::size_t>(y) * static_cast<std::size_t>(img.width) + static_cast<std::size_t>(x)) * 4];
            n += wanted(p[0], p[1], p[2]) ? 1 : 0;
            ++all;
        }
    return all ? static_cast<double>(n) / all : 0.0;
}

const shared::world::WorldMap& sample_map() {
    static const shared::world::World world = [] {
        auto loaded = shared::world::load_world();
        EXPECT_TRUE(loaded) << "the sample world";
        return loaded ? std::move(loaded).value() : shared::world::World{};
    }();
    return world.map;
}

}  // namespace

TEST(VillageLifeWindow, MarketStreetByDayWithKeepersAtTheirStalls) {
    const Scene scene{"market_day", {960, 560}, 0.45f, [](engine::World& w) {
                          const auto& map = w.resource<shared::world::WorldMap>();
                          for (std::size_t i = 0; i < map.townsfolk.size(); ++i) {
                              const Vec2 stall = map.townsfolk[i].stall;
                              w.spawn(shared::Position{stall.x, stall.y - 18}, shared::Facing::Down,
                                      shared::townsfolk::Townsfolk{static_cast<std::uint8_t>(i),
                                                                   shared::townsfolk::Activity::Shop, true, false});
                          }
                      }};
    const auto shot = shoot(scene);
    ASSERT_EQ(shot.width, 1280);
    // The keepers' clothes show over the cobbles: the fisher's blue and the fruit seller's red.
    EXPECT_GT(share(shot, 0, 60, 1280, 720, [](int r, int g, int b) { return b > r + 40 && b > g + 20; }), 0.0005);
    EXPECT_GT(share(shot, 0, 60, 1280, 720, [](int r, int g, int b) { return r > 170 && g < 90 && b < 80; }), 0.0002);
}

TEST(VillageLifeWindow, TheForemanAtTheWoodPiles) {
    const auto& map = sample_map();
    ASSERT_FALSE(map.workers.empty());
    const Vec2 unload = map.workers[0].unload;
    const Scene scene{"worker_piles", {unload.x - 20, unload.y + 30}, 0.45f, [unload](engine::World& w) {
                          w.spawn(shared::Position{unload.x + 10, unload.y - 4}, shared::Facing::Left,
                                  shared::workers::Worker{0, {shared::workers::WorkerState::Carrying{}}, 0});
                          w.spawn(shared::workers::ShopStock{"woodshop", {{"wood", 60}, {"dry_branch", 20}}});
                      }};
    const auto shot = shoot(scene);
    ASSERT_EQ(shot.width, 1280);
    // Log ends and bark: warm browns around the unloading point.
    EXPECT_GT(share(shot, 400, 200, 900, 600, [](int r, int g, int b) { return r > g + 15 && g > b + 10 && r > 90; }), 0.03);
}

TEST(VillageLifeWindow, TwoHousesGoingUpOneAFrameAndOneFinished) {
    const auto& map = sample_map();
    ASSERT_GE(map.plots.size(), 2u);
    const auto& r0 = map.plots[0].rect;
    const auto& r1 = map.plots[1].rect;
    const Scene scene{"houses", {(r0.max.x + r1.min.x) / 2, r0.min.y - 10}, 0.45f, [](engine::World& w) {
                          const auto& houses = w.resource<shared::housing::HouseDb>();
                          for (std::uint16_t i = 0; i < 2; ++i) {
                              shared::housing::Plot plot;
                              plot.index = i;
                              plot.owner = "Mali";
                              plot.style = shared::housing::HouseStyle::Cottage;
                              plot.stage = i == 0 ? 3 : 5;
                              if (const auto* s = plot.current_stage(houses))
                                  for (const auto& m : s->materials) plot.delivered.push_back(m.second / 2);
                              w.spawn(std::move(plot));
                          }
                      }};
    const auto shot = shoot(scene);
    ASSERT_EQ(shot.width, 1280);
    // The finished cottage's thatch: yellow-brown over the plot.
    EXPECT_GT(share(shot, 640, 60, 1280, 720, [](int r, int g, int b) { return r > 140 && g > 100 && b < 90 && r > b + 70; }), 0.01);
}
