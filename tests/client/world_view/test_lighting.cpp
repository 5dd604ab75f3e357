// Lighting and the day cycle: the ambient at the day's keys and in dark sections, the day
// fraction, the section brightness's jump and easing, the lights each prop kind casts, and the
// systems stepped in an app: the clock offset from the server's world time, the ambient written
// into the composite, map lights rebuilt on a map change without duplicates, crystals dimmed
// while their node is used up, the flicker's range and the glow following the player.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "client/world_view/lighting.hpp"
#include "client/actors/player.hpp"
#include "client/world_view/render.hpp"
#include "client/world_view/world_materials.hpp"
#include "net/link.hpp"
#include "shared/env.hpp"
#include "shared/movement.hpp"
#include "shared/protocol/craft.hpp"
#include "shared/protocol/session.hpp"
#include "shared/world.hpp"
#include "harness/client_app.hpp"

using namespace client::lighting;
using engine::Vec4;
using shared::world::PropKind;

namespace {

::testing::AssertionResult near(Vec4 got, Vec4 want, float tolerance = 1e-5f) {
    // The tolerance is inclusive and applies to each component by itself. A NaN component fails
    // its comparison, so it ends up in the failure message instead of passing.
    if (std::abs(got.x - want.x) <= tolerance && std::abs(got.y - want.y) <= tolerance &&
        std::abs(got.z - want.z) <= tolerance && std::abs(got.w - want.w) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got (" << got.x << ", " << got.y << ", " << got.z << ", " << got.w
                                         << "), want (" << want.x << ", " << want.y << ", " << want.z << ", " << want.w
                                         << ")";
}

}  // namespace

TEST(DayCycle, AmbientAtTheStatedTimes) {
    const Vec4 night{0.21f, 0.26f, 0.37f, 1.0f};
    struct Case {
        float g, h;
        Vec4 want;
    };
    // g is the fraction of the day and h the section's brightness. The colour is h times the day's
    // colour plus 1 - h times a dark colour: at h = 0.3, red is 0.3 * 0.92 + 0.7 * 0.13 = 0.367.
    // The dark colour itself shifts between h 0.3 and 0.1, hence the 0.6 and 0.4 weights in the
    // last case. The fourth number rises to 1 - h in these dark sections.
    const Case cases[] = {
        {0.5f, 1, {0.92f, 0.9025f, 0.85375f, 0.35f}},  // morning to afternoon, t = 0.4375
        {0.0f, 1, night},
        {0.9f, 1, night},                           // the night held to the end of the day
        {0.2f, 1, {0.24f, 0.28f, 0.38f, 1.0f}},     // on a key: the key's own colour
        {0.32f, 1, {0.935f, 0.82f, 0.75f, 0.35f}},  // halfway from sunrise to morning; sources 0.2, floor 0.35
        {-0.1f, 1, night},                          // a clock before the epoch
        {0.5f, 0.3f, {0.3f * 0.92f + 0.7f * 0.13f, 0.3f * 0.9025f + 0.7f * 0.19f, 0.3f * 0.85375f + 0.7f * 0.15f, 0.7f}},
        {0.5f, 0.1f, {0.1f * 0.92f + 0.9f * (0.15f * 0.6f + 0.13f * 0.4f), 0.1f * 0.9025f + 0.9f * (0.14f * 0.6f + 0.19f * 0.4f),
                      0.1f * 0.85375f + 0.9f * (0.21f * 0.6f + 0.15f * 0.4f), 0.9f}},
    };
    for (const Case& c : cases) EXPECT_TRUE(near(ambient_at(c.g, c.h), c.want)) << "g " << c.g << " h " << c.h;
}

TEST(DayCycle, FractionFollowsTheWorldClockUnlessOverridden) {
    EXPECT_FLOAT_EQ(day_fraction(0, 0, std::nullopt), 0.35f);
    // A day lasts 1200 s and time 0 stands at 0.35 of it, so 600 s gives 0.35 + 0.5 = 0.85.
    EXPECT_FLOAT_EQ(day_fraction(600, 0, std::nullopt), 0.85f);
    EXPECT_FLOAT_EQ(day_fraction(1000, 200, std::nullopt), 0.35f) << "one whole day later";
    // Times before the epoch are not wrapped into 0 to 1: -1000 s gives about -0.48. ambient_at
    // has to accept that, and its case at -0.1 expects night.
    EXPECT_LT(day_fraction(-1000, 0, std::nullopt), 0.0f);
    EXPECT_FLOAT_EQ(day_fraction(600, 0, 0.25f), 0.25f);
    ::setenv("TOVEL_TIME", "30", 1);
    // The variable is read on each call, so changing it between two calls takes effect at once.
    EXPECT_FLOAT_EQ(day_fraction_now(0), 0.25f);
    ::setenv("TOVEL_TIME", "noon-ish", 1);
    float from_clock = day_fraction(shared::unix_time(), 0, std::nullopt);
    // Text that names no time falls back to the clock. The two clock readings are taken moments
    // apart, and 0.001 of a day allows 1.2 s between them.
    EXPECT_NEAR(day_fraction_now(0), from_clock, 0.001f);
    ::unsetenv("TOVEL_TIME");
}

TEST(DayCycle, SectionBrightnessJumpsFarAndEasesNear) {
    // With no earlier brightness there is nothing to ease from, so the target is taken as it is.
    EXPECT_FLOAT_EQ(smooth_brightness(std::nullopt, 0.5f, 0.1f), 0.5f);
    EXPECT_FLOAT_EQ(smooth_brightness(1.0f, 0.3f, 0.016f), 0.3f);
    // A gap of 0.5 eases where the 0.7 above jumps. The share closed is 1.5 times the frame's
    // seconds, 0.15 here, which gives 0.925.
    EXPECT_FLOAT_EQ(smooth_brightness(1.0f, 0.5f, 0.1f), 1.0f - 0.5f * 0.15f);
    // Here 2 s * 1.5 would be 3 gaps. Without the cap at one gap the result would overshoot to
    // -0.5.
    EXPECT_FLOAT_EQ(smooth_brightness(1.0f, 0.5f, 2.0f), 0.5f) << "the step closes at most the whole gap";
}

TEST(MapLights, EachLitKindCastsItsLights) {
    struct Case {
        PropKind kind;
        std::size_t count;
        engine::Vec2 first_offset;
        float first_radius;
    };
    const Case cases[] = {
        {PropKind::Campfire, 1, {0, 8}, 160},
        {PropKind::MineDoor, 2, {0, 24}, 110},
        {PropKind::Lodge, 4, {-20, 22}, 130},
        {PropKind::HomeSmith, 3, {-40, 32}, 34},
        {PropKind::WallTorch, 1, {0, 21}, 104},  // picture height 24
        {PropKind::furniture(shared::world::Furniture::HearthPot), 1, {0, 14}, 130},
        {PropKind::furniture(shared::world::Furniture::Chair), 0, {}, 0},
        {PropKind::Tuft, 0, {}, 0},
    };
    for (const Case& c : cases) {
        auto lights = prop_lights(c.kind, 24);
        // The count has to stop the test when it is wrong, since the lines below index into the
        // list.
        ASSERT_EQ(lights.size(), c.count) << static_cast<int>(c.kind.variant);
        // Unlit kinds return an empty list, so there is no first light to look at.
        if (c.count == 0) continue;
        EXPECT_EQ(lights[0].offset, c.first_offset);
        EXPECT_EQ(lights[0].radius, c.first_radius);
    }
    auto lodge = prop_lights(PropKind::Lodge, 24);
    EXPECT_EQ(lodge[3].offset, (engine::Vec2{72, 58}));
    EXPECT_EQ(lodge[3].intensity, 0.7f);
    EXPECT_EQ(lodge[3].flicker, 0.0f);
}

TEST(MapLights, ABundleIsAWhiteSpriteOnTheLightLayerSharingOneMaterialWithItsColourAndIntensity) {
    engine::Assets<engine::Material> materials;
    LightMaterial shared;
    // The handle is kept in `shared` and the material is added to the store on the first call.
    // Later calls give back the same handle while the store still holds it.
    const auto material = light_material_of(shared, materials);
    EXPECT_EQ(light_material_of(shared, materials), material) << "made once";
    EXPECT_EQ(materials.len(), 1u);
    // The last numbers are intensity, radius, flicker depth, x and y. The sprite's side is twice
    // the radius, so 40 gives 80 x 80.
    LightBundle b = light_bundle(material, {1.0f, 0.5f, 0.0f, 0.2f}, 3.6f, 40, 0.06f, 5, -7);
    EXPECT_EQ(b.source.radius, 40);
    EXPECT_EQ(b.source.flicker, 0.06f);
    EXPECT_EQ(b.transform, engine::Transform::from_xyz(5, -7, 0));
    EXPECT_EQ(b.layers.bits, engine::RenderLayers::layer(client::render::kLightLayer).bits);
    EXPECT_EQ(b.sprite.image, engine::kWhiteImage);
    EXPECT_EQ(b.sprite.custom_size, (engine::Vec2{80, 80}));
    EXPECT_EQ(b.material.material, material);
    // The colour's alpha of 0.2 is not passed on: the fourth parameter carries the intensity. The
    // channels go from sRGB to linear, which changes 0.5 but leaves 0 and 1 as they are.
    EXPECT_TRUE(near(b.material.params, {1.0f, engine::srgb_to_linear(0.5f), 0.0f, 3.6f}));
    EXPECT_EQ(materials.get(material)->alpha_mode, engine::AlphaMode::Additive);
    // A store that lost the material gets a new one.
    materials.remove(material);
    // The handle kept in `shared` is now dead, so it has to be checked against the store before it
    // is handed out again.
    EXPECT_TRUE(materials.contains(light_material_of(shared, materials)));
}

TEST(MapLights, FlickerStaysWithinItsDepth) {
    // Both start outside the possible range on the wrong side, so the first sample replaces them.
    float lo = 2, hi = 0;
    for (int i = 0; i < 2000; ++i) {
        float s = flicker_scale(static_cast<float>(i) * 0.013f, 17, 0.06f);
        lo = std::min(lo, s), hi = std::max(hi, s);
    }
    EXPECT_GE(lo, 0.94f);
    EXPECT_LE(hi, 1.06f);
    // The light must also swing by at least half its depth each way, otherwise a constant 1 would
    // pass.
    EXPECT_LT(lo, 0.97f);
    EXPECT_GT(hi, 1.03f);
}

namespace {

using harness::map_with;

struct LightApp : harness::ClientApp {
    LightApp() : ClientApp(harness::Options::bare(std::chrono::milliseconds(100))) { add_plugins(LightingPlugin{}); }
    // Reads the first uniform of the composite material that the PixelView names, so that view
    // must be in the world with its material in the store. add_view sets up both.
    Vec4 ambient() {
        auto& view = world().resource<client::render::PixelView>();
        return world().resource<engine::Assets<engine::Material>>().get(view.composite)->uniforms[0];
    }
    void add_view() {
        client::render::PixelView view;
        view.composite = world().resource_mut<engine::Assets<engine::Material>>().add(
            client::render::composite_material({}, {}));
        world().insert_resource(view);
    }
};

}  // namespace

TEST(MapLights, AMapChangeLeavesOneFreshSetAndNoDuplicates) {
    LightApp app;
    auto& w = app.world();
    w.insert_resource(map_with({{PropKind::Campfire, {0, 0}}, {PropKind::Tuft, {5, 5}}, {PropKind::Campfire, {100, 0}},
                                {PropKind::CrystalBlue, {50, 50}}}));
    app.update();
    // One light for each campfire, one for the crystal and none for the tuft.
    EXPECT_EQ(app.count<engine::With<MapLight>>(), 3u);
    EXPECT_EQ(app.count<engine::With<PlayerGlow>>(), 1u);
    for (auto [e, crystal, t] : w.query<engine::Entity, const CrystalLight, const engine::Transform>()) {
        // The index is the place in the map's prop list, which is what DepletedNode refers to.
        // Counting lit props alone would give 2 and dim the wrong crystal.
        EXPECT_EQ(crystal.prop, 3u) << "counting every prop, lit or not";
        EXPECT_EQ(t.translation, (engine::Vec3{50, 64, 0}));
    }
    const std::size_t materials_before = w.resource<engine::Assets<engine::Material>>().len();
    app.update();  // unchanged map: no rebuild
    EXPECT_EQ(app.count<engine::With<MapLight>>(), 3u);

    w.insert_resource(map_with({{PropKind::Lodge, {0, 0}}}));
    app.update();
    EXPECT_EQ(app.count<engine::With<MapLight>>(), 4u);
    EXPECT_EQ(app.count<engine::With<CrystalLight>>(), 0u);
    for (int i = 0; i < 3; ++i) {
        // Taking the resource mutably marks it as changed even though nothing is written. Each
        // pass rebuilds the lodge's four lights, and old ones left behind would add up to 16.
        w.resource_mut<shared::world::WorldMap>();  // touched: rebuilt again
        app.update();
    }
    EXPECT_EQ(app.count<engine::With<MapLight>>(), 4u);
    EXPECT_EQ(w.resource<engine::Assets<engine::Material>>().len(), materials_before)
        << "every light, old and new, shares the one light material";
}

TEST(MapLights, ACrystalShrinksWhileItsNodeIsUsedUpAndGrowsBack) {
    LightApp app;
    auto& w = app.world();
    w.insert_resource(map_with({{PropKind::Campfire, {0, 0}}, {PropKind::CrystalGreen, {9, 9}}}));
    app.update();
    // The -1 stands for no crystal light at all, so a light that has gone missing fails the
    // comparisons with 1 and 0.35.
    auto crystal_scale = [&] {
        for (auto [c, t] : w.query<const CrystalLight, const engine::Transform>()) return t.scale.x;
        return -1.0f;
    };
    EXPECT_EQ(crystal_scale(), 1.0f);
    // Prop 0 is the campfire. Its node stays used up through the whole test, so the crystal may
    // react to index 1 and to no other.
    auto other = w.spawn(shared::craft::DepletedNode{0});
    auto node = w.spawn(shared::craft::DepletedNode{1});
    app.update();
    EXPECT_EQ(crystal_scale(), 0.35f);
    w.despawn(node);
    app.update();
    EXPECT_EQ(crystal_scale(), 1.0f);
    w.despawn(other);
}

TEST(DayCycle, TheServersWorldTimeSetsTheClockOffset) {
    LightApp app;
    auto& w = app.world();
    auto client = w.spawn(net::ClientMarker{}, net::MessageReceiver<shared::WorldTime>{});
    // The offset is the server's time minus the local one. The first message alone would give -50
    // and the second gives 3600, with 5 s allowed for the clock moving on during the test.
    w.get_mut<net::MessageReceiver<shared::WorldTime>>(client)->received = {{shared::unix_time() - 50},
                                                                             {shared::unix_time() + 3600}};
    app.update();
    EXPECT_NEAR(w.resource<ClockOffset>().seconds, 3600, 5) << "the last message wins";

    auto second = w.spawn(net::ClientMarker{}, net::MessageReceiver<shared::WorldTime>{});
    // Taking this message would bring the offset back to about 0.
    w.get_mut<net::MessageReceiver<shared::WorldTime>>(second)->received = {{shared::unix_time()}};
    app.update();
    EXPECT_NEAR(w.resource<ClockOffset>().seconds, 3600, 5) << "two clients: nothing to trust";
}

TEST(DayCycle, TheAmbientFollowsTheSectionTheLocalPlayerStandsIn) {
    ::setenv("TOVEL_TIME", "day", 1);
    // The variable pins the day at fraction 0.5, so from here on the ambient can change through
    // the section's brightness alone.
    LightApp app;
    auto& w = app.world();
    app.add_view();
    shared::world::WorldMap map;
    map.sections = {{"field", {{0, 0}, {100, 100}}, 1.0f}, {"cave", {{100, 0}, {200, 100}}, 0.3f},
                    {"dim", {{200, 0}, {300, 100}}, 0.5f}};
    w.insert_resource(map);
    auto player = w.spawn(client::player::LocalPlayer{}, shared::Position{50, 50});
    // The first brightness has nothing to ease from, so the ambient is exact after one frame.
    app.update();
    EXPECT_TRUE(near(app.ambient(), ambient_at(0.5f, 1.0f)));
    w.get_mut<shared::Position>(player)->x = 150;
    for (int i = 0; i < 3; ++i) app.update();  // the next refresh comes within 0.25 s
    EXPECT_TRUE(near(app.ambient(), ambient_at(0.5f, 0.3f))) << "0.7 apart: a jump";

    w.get_mut<shared::Position>(player)->x = 50;
    // Going back from 0.3 to 1.0 is again a gap of 0.7 and jumps, so the easing below starts from
    // exactly 1.0.
    for (int i = 0; i < 2; ++i) app.update();
    w.get_mut<shared::Position>(player)->x = 250;
    float h = 1.0f;
    for (int i = 0; i < 4; ++i) {
        app.update();
        // Each frame of 0.1 s closes 15% of what is left to 0.5: 0.925, then 0.86125, and so on.
        // The first eased value is due on the very first frame after the move.
        h = h + (0.5f - h) * 0.15f;
        EXPECT_TRUE(near(app.ambient(), ambient_at(0.5f, h), 1e-4f)) << "rewritten every frame while easing, frame " << i;
    }
    ::unsetenv("TOVEL_TIME");
}

TEST(DayCycle, TheGlowFollowsTheOneLocalPlayer) {
    LightApp app;
    auto& w = app.world();
    app.update();
    auto glow_at = [&] {
        for (auto [g, t] : w.query<const PlayerGlow, const engine::Transform>()) return t.translation;
        return engine::Vec3{-1, -1, -1};
    };
    // Without a local player the glow stays where it was spawned.
    EXPECT_EQ(glow_at(), (engine::Vec3{0, 0, 0}));
    auto player = w.spawn(client::player::LocalPlayer{}, shared::Position{10.5f, 20.2f});
    app.update();
    // The glow sits 16 above the player, in whole units: 10.5 becomes 11, and 20.2 + 16 = 36.2
    // becomes 36.
    EXPECT_EQ(glow_at(), (engine::Vec3{11, 36, 0}));
    w.spawn(client::player::LocalPlayer{}, shared::Position{500, 500});
    // The first player moves as well, so following either of the two would show.
    w.get_mut<shared::Position>(player)->x = 40;
    app.update();
    EXPECT_EQ(glow_at(), (engine::Vec3{11, 36, 0})) << "two local players: the glow stays";
}
