// The minimap: its marker pictures, the heading arrow's turns, the clock, the view window that
// follows the player but stays in the region, the markers' reach past the window, zoom, and
// folding into the tab.
#include <gtest/gtest.h>

#include <cstdlib>

#include "client/shell/settings.hpp"
#include "engine/ui/ui.hpp"
#include "map_app.hpp"
#include "shared/combat.hpp"
#include "shared/protocol/session.hpp"

namespace {

using namespace client::minimap;
using map_app::MapApp;
using shared::world::WorldMap;
namespace ui = engine::ui;

// One 4000 x 4000 section: area (-1024, -1024) to (5024, 5024); world x lies at picture x
// (x + 1024) / 8, world y at (5024 - y) / 8.
WorldMap big_field(float width = 4000) {
    // The width also sets the region's, so 1536 gives a picture (1536 + 2048) / 8 = 448 pixels
    // wide instead of 756, at the same height.
    WorldMap map;
    map.sections.push_back(map_app::section("village", 0, 0, width, 4000));
    map.size = {width, 4000};
    return map;
}

// Which pixels of a marker picture belong to its shape: opaque and not the outline.
std::vector<std::string> shape_of(MapApp& app, engine::Handle<engine::Image> handle) {
    const engine::Image* image = app.world().resource<engine::Assets<engine::Image>>().get(handle);
    std::vector<std::string> rows;
    // An image that isn't in the assets gives no rows, so the caller's size or shape check fails
    // instead of a null pointer being read.
    if (!image) return rows;
    for (std::uint32_t y = 0; y < image->height; ++y) {
        std::string row;
        for (std::uint32_t x = 0; x < image->width; ++x) {
            const std::uint8_t* p = &image->data[(y * image->width + x) * 4];
            // The outline is opaque too, so alpha can't tell it from the shape; only this exact
            // colour does.
            const bool outline = p[0] == 14 && p[1] == 10 && p[2] == 9;
            row += p[3] == 255 && !outline ? '#' : '.';
        }
        rows.push_back(row);
    }
    return rows;
}

// Arrows 0 and 1 are compared with written-out shapes; the other six follow by quarter turns, 2
// from 0, 3 from 1 and so on up to 7 from 5.
TEST(MinimapArt, ArrowsAreOneShapeTurnedInStepsOfAnEighth) {
    MapApp app(big_field());
    app.frame();
    const MarkerArt& art = app.world().resource<MarkerArt>();
    const std::vector<std::string> up{
        "...........", ".....#.....", ".....#.....", "....###....", "....###....", "...#####...",
        "...#####...", "...#####...", "..##...##..", "...........", "..........."};
    EXPECT_EQ(shape_of(app, art.arrows[0]), up);
    // An eighth of a turn: no quarter turn leads to it, so its pixels are pinned too.
    const std::vector<std::string> up_right{
        "...........", "...........", "........#..", ".....###...", "...#####...", ".#######...",
        "..#####....", "....###....", "....##.....", ".....#.....", "..........."};
    EXPECT_EQ(shape_of(app, art.arrows[1]), up_right);
    // Lit at the top left, shaded at the bottom right, outlined in near-black.
    const engine::Image& arrow = *app.world().resource<engine::Assets<engine::Image>>().get(art.arrows[0]);
    const auto rgba = [&](std::uint32_t x, std::uint32_t y) {
        const std::uint8_t* p = &arrow.data[(y * 11 + x) * 4];
        return std::array<int, 4>{p[0], p[1], p[2], p[3]};
    };
    EXPECT_EQ(rgba(5, 1), (std::array{253, 216, 124, 255})) << "the tip";
    EXPECT_EQ(rgba(7, 7), (std::array{140, 92, 30, 255})) << "the right wing's lower edge";
    EXPECT_EQ(rgba(5, 0), (std::array{14, 10, 9, 255})) << "the outline above the tip";
    EXPECT_EQ(rgba(0, 0)[3], 0) << "transparent around it";
    // A quarter turn clockwise takes the offset (x, y) from the centre to (-y, x).
    for (std::uint32_t n = 2; n < 8; ++n) {
        const auto turned = shape_of(app, art.arrows[n]);
        const auto from = shape_of(app, art.arrows[n - 2]);
        ASSERT_EQ(turned.size(), 11u);
        for (int y = 0; y < 11; ++y)
            for (int x = 0; x < 11; ++x) {
                // The source pixel is found by turning back: offset (sx, sy) came from (sy, -sx).
                // In arrow 2 the tip at (9, 5) has offset (4, 0) and reads row 5 - 4 = 1, column
                // 5, the tip of arrow 0.
                const int sx = x - 5, sy = y - 5;
                EXPECT_EQ(turned[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)],
                          from[static_cast<std::size_t>(5 - sx)][static_cast<std::size_t>(5 + sy)])
                    << "arrow " << n << " at " << x << "," << y;
            }
    }
    struct Size {
        engine::Handle<engine::Image> image;
        std::uint32_t side;
    };
    for (const Size s : {Size{art.players, 6}, Size{art.monsters, 5}, Size{art.boss, 8}, Size{art.townsfolk, 6},
                         Size{art.warp, 9}, Size{art.coach, 9}, Size{art.arrows[3], 11}})
        EXPECT_EQ(shape_of(app, s.image).size(), s.side);
    EXPECT_EQ(shape_of(app, art.warp)[4], ".#######.") << "a diamond of radius 4";
}

TEST(Minimap, TheArrowTurnsOnlyForAStepBetweenAWalkAndAWarp) {
    struct Case {
        shared::Vec2 step;
        std::optional<std::uint32_t> direction;
    };
    const Case cases[] = {
        {{0, 0.3f}, std::nullopt}, {{0, 0.31f}, 0u}, {{3, 0}, 2u},        {{0, -3}, 4u},  {{-3, 0}, 6u},
        {{2, 2}, 1u},              {{-2, -2}, 5u},   {{0, 63.9f}, 0u},    {{0, 64}, std::nullopt},
        {{0.41f, 1}, 0u},          {{0.42f, 1}, 1u},
    };
    for (const Case& c : cases) EXPECT_EQ(heading_of(c.step), c.direction) << c.step.x << "," << c.step.y;

    MapApp app(big_field(), {2000, 2000});
    app.frame();
    // Three units to the right give direction 2. The 100 units up that follow would give 0 if they
    // counted as a step, so a heading still at 2 shows they were passed over.
    app.move_to({2003, 2000});
    app.frame();
    EXPECT_EQ(app.world().resource<Heading>().direction, 2u);
    app.move_to({2003, 2100});  // a warp
    app.frame();
    EXPECT_EQ(app.world().resource<Heading>().direction, 2u);
}

TEST(Minimap, TheClockShowsTheDaysHourAndMinute) {
    // The day is a fraction of 1440 minutes, cut to whole minutes: 0.77 gives 1108.8, so 1108,
    // which is 18 hours and 28 minutes. A negative time shows midnight instead of wrapping to the
    // evening before.
    EXPECT_EQ(clock_text(0.77), "18:28");
    EXPECT_EQ(clock_text(0.0), "00:00");
    EXPECT_EQ(clock_text(0.25 + 5.0 / 1440), "06:05");
    EXPECT_EQ(clock_text(-0.1), "00:00");

    // Set before the app exists and removed once its frames have run, so later tests in the same
    // process don't start at dusk.
    setenv("TOVEL_TIME", "dusk", 1);
    MapApp app(big_field(), {2000, 2000});
    app.frames(2);
    unsetenv("TOVEL_TIME");
    EXPECT_EQ(app.text(app.node<MinimapClock>()), "18:28");
    EXPECT_EQ(app.text(app.node<MinimapName>()), "Village");
}

TEST(Minimap, TheViewFollowsThePlayerButStaysInTheRegion) {
    struct Case {
        const char* what;
        float width;
        shared::Vec2 at;
        std::uint32_t zoom;
        ui::Rect window;  // picture pixels
        std::pair<float, float> arrow;
    };
    // At (2000, 2000) the player is at picture (378, 378) and the window reaches 96 to each side,
    // 282 to 474. The arrow's 11 pixels are drawn at twice their size, so its corner is 96 - 11 =
    // 85. At world x 100 the player is at 140.5 but the window stops at 128, the region's edge:
    // 12.5 - 11 = 1.5, rounded to 2.
    const Case cases[] = {
        {"mid region", 4000, {2000, 2000}, 0, {282, 282, 474, 474}, {85, 85}},
        {"left edge: the view stops, the arrow moves", 4000, {100, 2000}, 0, {128, 282, 320, 474}, {2, 85}},
        {"a region 192 pixels wide is centred", 1536, {1400, 2000}, 0, {128, 282, 320, 474}, {164, 85}},
        {"zoom 2 shows 64 pixels", 4000, {2000, 2000}, 2, {346, 346, 410, 410}, {85, 85}},
    };
    for (const Case& c : cases) {
        MapApp app(big_field(c.width), c.at);
        app.world().resource_mut<Zoom>().index = c.zoom;
        app.frames(2);
        const auto& image = *app.world().get<ui::UiImage>(app.node<MinimapPicture>());
        EXPECT_TRUE(image.has_rect) << c.what;
        EXPECT_EQ(image.rect, c.window) << c.what;
        const auto markers = app.markers<OnMinimap>();
        ASSERT_EQ(markers.size(), 1u) << c.what;
        EXPECT_EQ(markers[0], c.arrow) << c.what;
    }
}

TEST(Minimap, MarkersFourPixelsPastTheWindowArePlacedAndFiveAreNot) {
    MapApp app(big_field(), {2000, 2000});  // window x from 282: world 1200 is 4 pixels left of it
    const auto monster = [&](float x, float hp, shared::combat::MobKind kind = shared::combat::MobKind::Slime) {
        return app.world().spawn(shared::Position{x, 2000}, kind, shared::combat::Health{hp, 10});
    };
    // World 1192 is picture x 277, 5 pixels left of the window, and gets no marker; 1200 gets its
    // corner at -4 - 5 = -9, the second 5 being half the drawn slime.
    monster(1200, 10);
    monster(1192, 10);
    monster(1600, 0);  // dead
    monster(1600, 10, shared::combat::MobKind::CaveTroll);
    // This player is at picture y 365.5, which is 83.5 below the window's top; less half the drawn
    // 12 pixels that is 77.5, rounded to 78.
    app.world().spawn(shared::Position{2000, 2100}, shared::PlayerId{});
    app.frames(2);
    const auto markers = app.markers<OnMinimap>();
    // The slime (5 x 5 at twice its size), the boss (8 x 8), the other player (6 x 6), the arrow.
    const std::vector<std::pair<float, float>> want{{-9, 91}, {38, 88}, {90, 78}, {85, 85}};
    ASSERT_EQ(markers.size(), want.size());
    EXPECT_EQ(markers, want);
    // The pool follows the order of the markers, so node 1 is the troll, and the dead and the
    // distant monster take up no node.
    const auto& pool = app.world().get<Markers>(app.node<OnMinimap>())->pool;
    EXPECT_EQ(pool.size(), 4u);
    EXPECT_EQ(app.world().get<client::ui_kit::IconImage>(pool[1])->image, app.world().resource<MarkerArt>().boss);
}

TEST(Minimap, ZoomStepsBetweenItsThreeScalesAndIsSilentAtTheEnds) {
    MapApp app(big_field(), {2000, 2000});
    app.frames(2);
    const auto plus = app.node_where<ZoomButton>([](const ZoomButton& b) { return b.step > 0; });
    const auto minus = app.node_where<ZoomButton>([](const ZoomButton& b) { return b.step < 0; });
    const std::pair<engine::Entity, std::uint32_t> presses[] = {{minus, 0}, {plus, 1}, {plus, 2}, {plus, 2}, {minus, 1}};
    // The index starts at 0 and stays within 0 to 2, so the first minus and the third plus change
    // nothing. Sounds are cleared before each press, so none is counted twice.
    std::size_t clicks = 0;
    for (const auto& [button, zoom] : presses) {
        app.clear_sounds();
        app.pointer().click(button);
        EXPECT_EQ(app.world().resource<Zoom>().index, zoom);
        clicks += app.sounds().size();
    }
    EXPECT_EQ(clicks, 3u) << "one click for each real step, none at the ends";
}

TEST(Minimap, HideFoldsItIntoTheTabAndTheTabBringsItBack) {
    MapApp app(big_field(), {2000, 2000});
    app.frames(2);
    // Folding changes which of the two is visible; their entities stay, so both handles serve the
    // whole test.
    const auto root = app.node<Minimap>();
    const auto tab = app.node<MinimapTab>();
    EXPECT_TRUE(app.visible(root));
    EXPECT_FALSE(app.visible(tab));
    app.pointer().click(app.node<MinimapHide>());
    app.frame();
    EXPECT_TRUE(app.world().resource<client::settings::HudHidden>().hide_minimap);
    EXPECT_FALSE(app.visible(root));
    EXPECT_TRUE(app.visible(tab));
    EXPECT_EQ(app.sounds().back(), harness::heard("ui.click"));

    // With the full map open neither shows; the tab comes back when it closes.
    app.key(engine::KeyCode::KeyM);
    // The minimap is still folded while the map is open, so closing the map has to bring back the
    // tab and not the minimap.
    EXPECT_FALSE(app.visible(root));
    EXPECT_FALSE(app.visible(tab));
    app.key(engine::KeyCode::KeyM);
    EXPECT_TRUE(app.visible(tab));

    app.pointer().click(tab);
    app.frame();
    EXPECT_FALSE(app.world().resource<client::settings::HudHidden>().hide_minimap);
    EXPECT_TRUE(app.visible(root));
    EXPECT_FALSE(app.visible(tab));
}

TEST(Minimap, HidesWithoutAPlayerOrAPicture) {
    MapApp app(big_field(), {2000, 2000});
    app.frames(2);
    EXPECT_TRUE(app.visible(app.node<Minimap>()));
    // The minimap was visible just before, so its hiding below comes from the player's loss alone.
    app.world().despawn(app.player);
    app.frames(2);
    EXPECT_FALSE(app.visible(app.node<Minimap>()));
    EXPECT_TRUE(app.picture()) << "the picture outlives the player";
}

}  // namespace
