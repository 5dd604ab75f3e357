// The village's life drawn by the client's own plugin table in a real window (run under Xvfb):
// the market street by day with its keepers at their stalls, the foreman at the woodshop's log
// piles, and two houses going up on the northern plots, one a bare frame and one finished. The
// entities stand where the server would put them; the shots are kept in the build tree.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "../village_window/client_shot.hpp"
#include "shared/protocol/housing.hpp"
#include "shared/world.hpp"

namespace {

namespace fs = std::filesystem;
using shared::Vec2;

const fs::path kShots = DM_SHOT_DIR;

struct Scene {
    const char* name;
    Vec2 at;    // the player stands here
    float day;  // fraction of the day
    client_shot::Stage stage;  // the server's entities
};

window::image::Image shoot(const Scene& scene) {
    // The player has a name, so an owner's plot knows it as theirs.
    auto stage = scene.stage;
    return client_shot::shoot(kShots / (std::string(scene.name) + ".png"), scene.at, scene.day,
                              [stage](engine::World& w, engine::Entity player) {
                                  w.insert(player, shared::PlayerName{"Mali"});
                                  stage(w, player);
                              });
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
    const Scene scene{"market_day", {960, 560}, 0.45f, [](engine::World& w, engine::Entity) {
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
    const Scene scene{"worker_piles", {unload.x - 20, unload.y + 30}, 0.45f, [unload](engine::World& w, engine::Entity) {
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
    const Scene scene{"houses", {(r0.max.x + r1.min.x) / 2, r0.min.y - 10}, 0.45f, [](engine::World& w, engine::Entity) {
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
