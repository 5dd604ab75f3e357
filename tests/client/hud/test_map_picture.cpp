// The region picture: the sample world's regions against stored fingerprints, ground noise and
// borders, shores and shallows, rectangles and their outline, dots, the mask at the painted
// sections' edge, and when the picture is painted again.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>

#include "client/hud/minimap.hpp"
#include "map_app.hpp"
#include "window/image.hpp"

namespace {

using client::minimap::Painted;
using client::minimap::paint_region;
using client::minimap::pixel_hash;
using shared::world::GroundKind;
using shared::world::PropKind;
using shared::world::Rect;
using shared::world::WorldMap;
using Rgb = std::array<int, 3>;

constexpr std::array<int, 8> kNoise8{0, 0, 0, 3, -3, 5, -5, 0};

Rgb at(const Painted& p, int col, int row) {
    const std::size_t i = (static_cast<std::size_t>(row) * p.width + static_cast<std::size_t>(col)) * 4;
    return {p.pixels[i], p.pixels[i + 1], p.pixels[i + 2]};
}
int alpha(const Painted& p, int col, int row) {
    return p.pixels[(static_cast<std::size_t>(row) * p.width + static_cast<std::size_t>(col)) * 4 + 3];
}
// The ground colour with the pixel's noise, then `extra` (a border, a shallow), each step clamped.
Rgb noisy(Rgb base, int col, int row, int extra = 0) {
    Rgb out;
    for (std::size_t k = 0; k < 3; ++k)
        out[k] = std::clamp(std::clamp(base[k] + kNoise8[pixel_hash(col, row) & 7], 0, 255) + extra, 0, 255);
    return out;
}

constexpr Rgb kGrass{86, 108, 54};
constexpr Rgb kWater{50, 86, 112};

// A 320 x 320 field of grass with a pond of 128 x 128 at (96, 96): area (-1024, -1024) to (1344,
// 1344), so world x lies at column (x + 1024) / 8 and world y at row (1344 - y) / 8. The field
// is columns and rows 128 to 167, the pond 140 to 155.
WorldMap pond() {
    WorldMap map;
    map.sections.push_back(map_app::section("field", 0, 0, 320, 320));
    map.ground.push_back({GroundKind::Water, {3, 3, 7, 7}});
    map.size = {320, 320};
    return map;
}
const Rect kPondBounds{{0, 0}, {320, 320}};

TEST(MapPicture, TheSampleWorldsRegionsPaintAsStored) {
    const WorldMap world = map_app::sample_world();
    struct Case {
        const char* region;
        shared::Vec2 inside;
        std::uint32_t width, height;
        std::uint64_t fingerprint;
    };
    const Case cases[] = {
        {"village and forest", world.spawn, 696, 416, 17567593917026222215ull},
        {"cave", {world.sections.back().rect.min.x + 64, world.sections.back().rect.min.y + 64}, 416, 376, 270507995424577524ull},
    };
    for (const Case& c : cases) {
        const Rect bounds = world.region_bounds(c.inside.x, c.inside.y);
        const Painted p = paint_region(world, bounds);
        EXPECT_EQ(p.width, c.width) << c.region;
        EXPECT_EQ(p.height, c.height) << c.region;
        EXPECT_EQ(map_app::fingerprint(p.pixels), c.fingerprint) << c.region;
        EXPECT_EQ(p.area, bounds.grown(1024, 1024)) << c.region;
        // For a person to look at: DM_MAP_PICTURES=folder writes each region's picture there.
        if (const char* dir = std::getenv("DM_MAP_PICTURES")) {
            const window::image::Image image{static_cast<int>(p.width), static_cast<int>(p.height), p.pixels};
            EXPECT_TRUE(window::image::write_png(std::filesystem::path(dir) / (std::string(c.region) + ".png"), image));
        }
    }
}

TEST(MapPicture, GroundTakesItsNoiseAndDarkensOnlyAtBordersBetweenKinds) {
    const Painted p = paint_region(pond(), kPondBounds);
    ASSERT_EQ(p.width, 296u);
    // Outside the field: transparent.
    EXPECT_EQ(alpha(p, 127, 150), 0);
    EXPECT_EQ(alpha(p, 128, 150), 255);
    // At the field's edge the only differing neighbour is outside: plain noisy grass.
    EXPECT_EQ(at(p, 128, 150), noisy(kGrass, 128, 150));
    EXPECT_EQ(at(p, 130, 167), noisy(kGrass, 130, 167));
    // Grass beside the pond is a border: 10 darker.
    EXPECT_EQ(at(p, 139, 148), noisy(kGrass, 139, 148, -10));
    EXPECT_EQ(at(p, 133, 133), noisy(kGrass, 133, 133));
}

TEST(MapPicture, WaterShowsAShoreThenShallowsThenDeepWater) {
    const Painted p = paint_region(pond(), kPondBounds);
    EXPECT_EQ(at(p, 140, 148), (Rgb{104, 140, 150})) << "shore, without noise";
    EXPECT_EQ(at(p, 148, 155), (Rgb{104, 140, 150}));
    EXPECT_EQ(at(p, 141, 148), noisy(kWater, 141, 148, 14)) << "land two pixels away: shallow";
    EXPECT_EQ(at(p, 142, 148), noisy(kWater, 142, 148)) << "land three pixels away: deep";
    EXPECT_EQ(at(p, 148, 148), noisy(kWater, 148, 148));
}

TEST(MapPicture, ChannelsAreClampedOnVoidAndOnAHighlight) {
    WorldMap map;
    map.sections.push_back(map_app::section("void", 0, 0, 320, 320, GroundKind::Void));
    // The dot's centre falls at (132.9, 132.9): pixel (132, 132) takes the upper-left highlight.
    map.props.push_back({PropKind(PropKind::MithrilGold), {39.2f, 274.8f}});
    const Painted p = paint_region(map, kPondBounds);
    int darkened = 0;
    for (int row = 128; row < 168; ++row)
        for (int col = 128; col < 168; ++col)
            if (std::abs(col - 133) > 3 || std::abs(row - 133) > 3) {
                ASSERT_EQ(at(p, col, row), noisy({0, 0, 0}, col, row)) << col << "," << row;
                darkened += kNoise8[pixel_hash(col, row) & 7] < 0;
            }
    EXPECT_GT(darkened, 0) << "some pixels had their noise taken below 0";
    EXPECT_EQ(at(p, 132, 132), (Rgb{240, 202, 96}));
}

TEST(MapPicture, RectanglesHaveAnOutlineAndRoofsARidge) {
    using client::minimap::fill_rect;
    using client::minimap::RectStyle;
    constexpr std::uint32_t kColour = 100 | 200 << 8 | 240 << 16;
    struct Case {
        const char* what;
        int y0, y1;
        RectStyle style;
        std::vector<Rgb> rows;  // column 2, from row y0
    };
    const Case cases[] = {
        {"one row", 1, 1, RectStyle::Roof, {{52, 152, 192}}},
        {"three-row roof", 1, 3, RectStyle::Roof, {{52, 152, 192}, {130, 230, 255}, {52, 152, 192}}},
        {"five-row roof", 0, 4, RectStyle::Roof,
         {{52, 152, 192}, {114, 214, 254}, {130, 230, 255}, {100, 200, 240}, {52, 152, 192}}},
        {"flat", 0, 2, RectStyle::Flat, {{52, 152, 192}, {100, 200, 240}, {52, 152, 192}}},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> pixels(6 * 6 * 4, 0), mask(6 * 6, 1);
        mask[5 * 6 + 2] = 0;  // column 2 of the last row lies outside the painted sections
        client::minimap::PictureCanvas canvas{pixels, mask, 6, 6};
        fill_rect(canvas, 1, c.y0, 3, c.y1, kColour, c.style);
        for (std::size_t j = 0; j < c.rows.size(); ++j) {
            const std::size_t i = ((static_cast<std::size_t>(c.y0) + j) * 6 + 2) * 4;
            EXPECT_EQ((Rgb{pixels[i], pixels[i + 1], pixels[i + 2]}), c.rows[j]) << c.what << ", row " << j;
        }
        fill_rect(canvas, 0, 4, 5, 7, kColour, RectStyle::Flat);
        EXPECT_EQ(pixels[(5 * 6 + 2) * 4 + 3], 0) << c.what << ": the mask keeps the pixel clear";
        EXPECT_EQ(pixels[(5 * 6 + 3) * 4 + 3], 255) << c.what;
    }
}

TEST(MapPicture, ARoofAndATreeAreCutAtThePaintedSectionsEdge) {
    WorldMap map = pond();
    map.props.push_back({PropKind(PropKind::Lodge), {8, 40}});
    // A crown of radius 3 centred on column 128.5, row 148 (its trunk 28 units lower).
    map.props.push_back({PropKind(PropKind::Tree), {4, 132}});
    const Painted p = paint_region(map, kPondBounds);
    for (int row = 0; row < static_cast<int>(p.height); ++row)
        EXPECT_EQ(alpha(p, 127, row), 0) << "row " << row;
    int roof = 0;
    for (int row = 153; row < 168; ++row)
        roof += at(p, 128, row) != noisy(kGrass, 128, row) && at(p, 128, row) != noisy(kGrass, 128, row, -10);
    EXPECT_GT(roof, 0) << "the part of the roof over the field is painted";
    EXPECT_NE(at(p, 128, 148), noisy(kGrass, 128, 148)) << "the part of the crown over the field is painted";
}

TEST(MapPicture, IsPaintedOncePerRegionAndReplacedOnAWarp) {
    WorldMap map = pond();
    map.sections.push_back(map_app::section("far", 2000, 0, 2320, 320));
    map_app::MapApp app(map, {160, 160});
    app.frame();
    ASSERT_TRUE(app.picture());
    const auto first = app.picture()->image;
    EXPECT_EQ(app.picture()->bounds, kPondBounds);
    app.move_to({200, 100});
    app.frames(3);
    EXPECT_EQ(app.picture()->image, first) << "walking within the region does not paint again";
    app.move_to({2100, 100});
    app.frame();
    EXPECT_NE(app.picture()->image, first);
    EXPECT_EQ(app.picture()->bounds, (Rect{{2000, 0}, {2320, 320}}));
    EXPECT_FALSE(app.world().resource<engine::Assets<engine::Image>>().contains(first)) << "the old picture is gone";

    const auto warped = app.picture()->image;
    app.insert_resource(map);  // a new world map, the same region
    app.frame();
    EXPECT_NE(app.picture()->image, warped) << "a replaced world map paints again";
    EXPECT_FALSE(app.world().resource<engine::Assets<engine::Image>>().contains(warped));
}

}  // namespace
