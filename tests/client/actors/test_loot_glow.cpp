// Loot glow (halo, tints, sparkles) and loot flight (hop, swoop, trail and burst).
#include <gtest/gtest.h>

#include <cmath>

#include "actors_app.hpp"
#include "client/actors/loot.hpp"
#include "client/actors/loot_fly.hpp"
#include "client/actors/loot_glow.hpp"
#include "client/actors/player.hpp"
#include "client/actors/player_input.hpp"
#include "client/actors/sheets.hpp"
#include "client/inventory/inventory_plugin.hpp"
#include "client/world_view/render.hpp"
#include "engine/scene/transform.hpp"
#include "shared/protocol/items.hpp"

namespace {

using namespace client::loot_glow;
using client::loot_fly::Flying;
using client::loot_fly::Speck;
using client::loot_fly::flight_point;

TEST(Halo, FourHardStepsFromAnOpaqueCentreToClearCorners) {
    const engine::Image halo = halo_image();
    // The halo is 16 pixels wide with four bytes each, so pixel (x, y) starts at byte (y * 16 + x)
    // * 4, and its alpha is the fourth byte.
    auto alpha = [&](int x, int y) { return halo.data[static_cast<std::size_t>(y * 16 + x) * 4 + 3]; };
    // An even width has no single middle pixel, so the centre is the 2 by 2 block from 7 to 8 on
    // both axes.
    for (auto [x, y] : {std::pair{7, 7}, {8, 7}, {7, 8}, {8, 8}}) EXPECT_EQ(alpha(x, y), 255);
    for (auto [x, y] : {std::pair{0, 0}, {15, 0}, {0, 15}, {15, 15}}) EXPECT_EQ(alpha(x, y), 0);
    for (int i = 0; i < 256; ++i) {
        const int a = halo.data[static_cast<std::size_t>(i) * 4 + 3];
        // The levels are quarters of 255 cut to whole bytes: 63.75 gives 63, 127.5 gives 127 and
        // 191.25 gives 191. Any value in between would mean a smooth gradient instead of hard
        // steps.
        EXPECT_TRUE(a == 0 || a == 63 || a == 127 || a == 191 || a == 255) << a;
        // The red byte stays full even where alpha is 0: the shape lies in the alpha.
        EXPECT_EQ(halo.data[static_cast<std::size_t>(i) * 4], 255);
    }
}

// Builds a 2 by 2 picture of one colour: four pixels, so 16 bytes.
engine::Image cell_of(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    std::vector<std::uint8_t> px;
    for (int i = 0; i < 4; ++i) px.insert(px.end(), {r, g, b, a});
    return engine::Image::rgba8(2, 2, px);
}

TEST(Tints, TheIconsVividMiddleColoursAtLightness068) {
    // A grid of one 2 by 2 cell, so index 0 covers the whole picture and index 1 is out of range.
    const auto layout = engine::TextureAtlasLayout::from_grid({2, 2}, 1, 1);
    // Grey has no saturation of its own but is expected at 0.6, so a dull icon is lifted to that
    // floor. The last two rows straddle the alpha limit: 125 of 255 is 0.49 and is left out, while
    // 128 is 0.502 and counts.
    struct Case {
        engine::Image picture;
        float hue, saturation;
        bool white;
    } cases[] = {
        {cell_of(255, 0, 0, 255), 0, 1.0f, false},
        {cell_of(128, 128, 128, 255), 0, 0.6f, false},
        {cell_of(0, 255, 0, 125), 0, 0, true},  // alpha 0.49: not counted, nothing left
        {cell_of(0, 255, 0, 128), 120, 1.0f, false},
    };
    for (const Case& c : cases) {
        const GlowColour g = icon_tint(c.picture, layout, 0);
        // The white fallback is the other alternative of the variant. The loop has to move on
        // here, because std::get for Hsla would throw on it.
        if (c.white) {
            EXPECT_TRUE(std::holds_alternative<engine::LinearRgba>(g));
            continue;
        }
        const auto& h = std::get<engine::Hsla>(g);
        EXPECT_NEAR(h.hue, c.hue, 0.01f);
        EXPECT_NEAR(h.saturation, c.saturation, 0.01f);
        EXPECT_FLOAT_EQ(h.lightness, 0.68f);
    }
    EXPECT_TRUE(std::holds_alternative<engine::LinearRgba>(icon_tint(cell_of(255, 0, 0, 255), layout, 1)));  // beyond the cells
}

TEST(Sparkles, TwinkleInSizeByPhaseAndFadeFromNothingToNothing) {
    Sparkle s{{0, 0}, 10, 0, 0, 1.0f, 4.0f};
    EXPECT_FLOAT_EQ(sparkle_look(s).alpha, 0);
    EXPECT_FLOAT_EQ(sparkle_look(s).size, 2);
    s.age = 0.6f;
    EXPECT_FLOAT_EQ(sparkle_look(s).size, 1);
    s.age = 1.0f;
    // Alpha is back at nothing at age 1.0, as it was at age 0, so a sparkle neither pops in nor
    // cuts out. The tolerance allows for rounding in the float arithmetic.
    EXPECT_NEAR(sparkle_look(s).alpha, 0, 1e-6);
    Sparkle edge{{0, 0}, 10, 0, 0.1f, 1.0f, 3.8f};
    EXPECT_FLOAT_EQ(sparkle_look(edge).size, 1);
}

// Runs loot, glow and flight together on a made-up icon sheet, so that the tint of every item is
// known in advance.
struct GlowTest : testing::Test {
    actors_app::ClientApp app{harness::kFrame};
    void SetUp() override {
        actors_app::chain_draw_phases(app);
        // The image store has to exist before the icon sheet can be added to it below.
        app.init_resource<engine::Assets<engine::Image>>();
        app.insert_resource(client::player::BotScript{});
        // A tiny icon sheet: every cell red.
        const client::inventory::AtlasGrid grid;
        // The sheet takes its size from the default AtlasGrid, at four bytes per pixel, so it
        // still fits if the grid's defaults change.
        std::vector<std::uint8_t> px(static_cast<std::size_t>(grid.columns * grid.cell * grid.rows * grid.cell) * 4);
        // The vector starts as zeros, so setting the red and alpha bytes is enough to make each
        // pixel opaque red.
        for (std::size_t i = 0; i < px.size(); i += 4) px[i] = 255, px[i + 3] = 255;
        const auto image = app.world().resource_mut<engine::Assets<engine::Image>>().add(engine::Image::rgba8(
            static_cast<std::uint32_t>(grid.columns * grid.cell), static_cast<std::uint32_t>(grid.rows * grid.cell), px));
        app.insert_resource(client::inventory::ItemIcons{image, grid});
        app.add_plugins(client::loot::LootPlugin{}, LootGlowPlugin{}, client::loot_fly::LootFlyPlugin{},
                        client::player::PlayerPlugin{});
        app.frame();
    }
    engine::Entity item(shared::Vec2 at) {
        const auto mango = *harness::fixture_data().items.index_of("mango");
        return app.remote(shared::items::GroundItem{{mango, 1, 0, 0, 0}}, shared::Position{at.x, at.y});
    }
};

TEST_F(GlowTest, AnItemGlowsInItsIconsColourAndSparklesFromTheNinthFrame) {
    const engine::Entity e = item({100, 100});
    int frames = 0;
    // The limit of 30 frames makes the test fail rather than hang if no sparkle ever appears.
    while (app.count<engine::With<Sparkle>>() == 0 && frames < 30) {
        app.frame();
        ++frames;
    }
    const Glowing* glow = app.world().get<Glowing>(e);
    ASSERT_TRUE(glow);
    EXPECT_NEAR(std::get<engine::Hsla>(glow->colour).hue, 0, 0.01f);
    // The glow arrives a frame after the sprite, which arrives a frame after the item; the
    // sparkles then start on the glow's ninth frame.
    EXPECT_EQ(frames, 2 + 9);
    EXPECT_EQ(app.world().resource<Tints>().by_icon.size(), 1u);
    // A second mango has the same icon, so its tint must come from the stored entry and the map
    // must not grow.
    item({200, 100});
    app.frames(3);
    EXPECT_EQ(app.world().resource<Tints>().by_icon.size(), 1u);  // one scan per icon
}

TEST(Flight, HopsFourteenUpThenSwoopsToTheArrivalPoint) {
    const shared::Vec2 start{0, 0}, g{100, 26};
    // At 0.16 seconds the hop is at its top, 14 above the start, and the goal has had no effect
    // yet.
    EXPECT_EQ(flight_point(start, g, 0, 0.16f), (shared::Vec2{0, 14}));
    // The swoop takes the remaining 0.42 seconds, so 0.58 is the arrival. The bend of 7 must have
    // died out by then, or the item would miss its goal.
    const shared::Vec2 end = flight_point(start, g, 7, 0.58f);
    EXPECT_NEAR(end.x, 100, 1e-3);
    EXPECT_NEAR(end.y, 26, 1e-3);
    // Halfway along the curve (J = 1/2) it passes 9 above the midpoint with no bend, 9 further
    // left of the direction of travel with a bend of 18.
    const float e_half = 0.16f + 0.42f * std::cbrt(0.5f);
    // The time fraction is the cube root of 1/2, so J is the fraction cubed. The swoop runs from
    // the hop's top at 14 to 114, with its midpoint at 64. Travel is straight up here, so left is
    // negative x, and a bend of 18 shifts the point by half of that.
    const shared::Vec2 straight = flight_point({0, 0}, {0, 114}, 0, e_half);
    EXPECT_NEAR(straight.x, 0, 1e-3);
    EXPECT_NEAR(straight.y, 64 + 9, 1e-3);
    EXPECT_NEAR(flight_point({0, 0}, {0, 114}, 18, e_half).x, -9, 1e-3);
}

TEST_F(GlowTest, ATakenItemFliesToTheNearestPlayerWithin150AndBurstsOnArrival) {
    app.spawn_local_player({100, 250});
    const engine::Entity e = item({100, 100});
    // The item needs a frame for its sprite and another for its glow before it can be taken with
    // both in place.
    app.frames(3);
    app.clear_sounds();
    // Removing the entity is all the client sees of a pick-up. The player is exactly 150 units
    // away, so the range includes its limit.
    app.world().despawn(e);
    app.frame();
    EXPECT_EQ(app.count<engine::With<Flying>>(), 1u);
    // The take-off sound is placed where the item lay, while the arrival sound further down has no
    // place.
    EXPECT_EQ(app.sounds().front(), harness::heard("loot.fly", shared::Vec2{100, 100}));
    app.seconds(0.58);
    EXPECT_EQ(app.count<engine::With<Flying>>(), 0u);
    EXPECT_EQ(app.sounds().back(), harness::heard("loot.collect"));
    std::size_t burst = 0, big = 0;
    // Trail specks are in the same query. Burst specks are told apart by their life of 0.35 and by
    // being just born, with an age under 0.02.
    for (auto [speck, sprite] : app.world().query<const Speck, const engine::Sprite>())
        if (speck.life == 0.35f && speck.age < 0.02f) {
            ++burst;
            big += sprite.custom_size->x == 2 ? 1 : 0;
        }
    EXPECT_EQ(burst, 10u);
    EXPECT_EQ(big, 4u);
    // 150.01 away: no flight.
    const engine::Entity far = item({100, 250 - 150.01f});
    app.frames(3);
    app.world().despawn(far);
    app.frame();
    EXPECT_EQ(app.count<engine::With<Flying>>(), 0u);
}

}  // namespace
