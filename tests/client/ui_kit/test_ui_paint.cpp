// The painted interface art: the pixel rules of the painting toolkit, checked against values
// worked out independently, the facts each catalogue image must show, and golden hashes of all
// 41 images taken after the sheet was looked at.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "client/ui_kit/ui_paint.hpp"
#include "engine/app.hpp"

namespace {

using namespace client::ui_paint;

Rgb rgb(Rgba p) { return {p.r, p.g, p.b}; }

// Rows of a canvas as characters: '.' transparent, 'o' outline, 'h'/'s' the palette's
// highlight/shadow, 'b' anything else opaque.
std::vector<std::string> classify(const Canvas& c, const Palette& p) {
    std::vector<std::string> rows;
    for (std::int32_t y = 0; y < c.height; ++y) {
        std::string row;
        for (std::int32_t x = 0; x < c.width; ++x) {
            const Rgba px = c.at(x, y);
            row += px.a == 0                 ? '.'
                   : rgb(px) == OUTLINE      ? 'o'
                   : rgb(px) == p.highlight ? 'h'
                   : rgb(px) == p.shadow    ? 's'
                                            : 'b';
        }
        rows.push_back(row);
    }
    return rows;
}

TEST(UiPaint, NoiseHashMatchesReferenceValuesIncludingNegativeCoordinates) {
    struct Case { std::int32_t x, y; std::uint32_t seed, want; };
    for (const Case& c : {Case{0, 0, 0, 0x0u}, {1, 0, 0, 0x821471d6u}, {0, 1, 0, 0xc4ada425u},
                          {0, 0, 1, 0x7dd3365au}, {-1, -1, 7, 0xc9e56f1au},
                          {37, -5, 0xffffffffu, 0x47c98bbdu}, {123456, -654321, 81, 0xc8f40607u}})
        EXPECT_EQ(noise_hash(c.x, c.y, c.seed), c.want) << c.x << "," << c.y << "," << c.seed;
}

TEST(UiPaint, LightenClampsEachChannel) {
    struct Case { Rgb in; std::int32_t delta; Rgb want; };
    for (const Case& c : {Case{{250, 3, 128}, 18, {255, 21, 146}}, {{5, 20, 0}, -12, {0, 8, 0}},
                          {{0, 255, 7}, 0, {0, 255, 7}}, {{10, 10, 10}, 300, {255, 255, 255}}}) {
        EXPECT_EQ(lighten(c.in, c.delta), c.want);
    }
}

TEST(UiPaint, GrainAndBaseNoiseOffsetsFollowTheHash) {
    // Positions chosen from the reference hash: seed 51 mod 9 is 0 at (7, 2), 1 at (6, 2), other
    // at (0, 0); seed 5 mod 13 is 0 at (0, 2), 1 or 2 at (1, 0), other at (0, 0).
    Canvas c(8, 3);
    put_grain(c, 7, 2, {253, 0, 100}, 51);
    put_grain(c, 6, 2, {2, 100, 3}, 51);
    put_grain(c, 0, 0, {9, 9, 9}, 51);
    EXPECT_EQ(c.at(7, 2), (Rgba{255, 5, 105, 255}));
    EXPECT_EQ(c.at(6, 2), (Rgba{0, 96, 0, 255}));
    EXPECT_EQ(c.at(0, 0), (Rgba{9, 9, 9, 255}));
    put_grain(c, -1, 0, {1, 1, 1}, 51);  // clipped, nothing else touched
    EXPECT_EQ(c.at(0, 0), (Rgba{9, 9, 9, 255}));

    EXPECT_EQ(base_noise({100, 100, 250}, 0, 2, 5), (Rgb{118, 118, 255}));
    EXPECT_EQ(base_noise({100, 5, 100}, 1, 0, 5), (Rgb{88, 0, 88}));
    EXPECT_EQ(base_noise({100, 5, 100}, 0, 0, 5), (Rgb{100, 5, 100}));
}

TEST(UiPaint, PlankJointsKnotsAndGrainUseFloorDivision) {
    for (std::int32_t b = 0; b < 8; ++b) {
        EXPECT_EQ(plank_colour(14, b), (Rgb{30, 21, 16})) << b;
        EXPECT_EQ(plank_colour(15, b), (Rgb{78, 59, 47})) << b;
        EXPECT_EQ(plank_colour(32, b), (Rgb{30, 21, 16})) << b;
        EXPECT_EQ(plank_colour(-4, b), (Rgb{30, 21, 16})) << b;  // (-4 - 14) mod 18 = 0
    }
    // Knots cover 2 x 2 cells: a = -16 and -15 share the cell -8, while -14 starts the next.
    struct Case { std::int32_t a, b; Rgb want; };
    for (const Case& c : {Case{-16, 4, {36, 17, 5}}, {-15, 5, {36, 17, 5}}, {-14, 4, {64, 45, 33}},
                          {-17, 4, {76, 57, 45}}, {0, 1, {36, 17, 5}}, {0, 0, {82, 63, 51}},
                          {2, 7, {42, 23, 11}}, {-7, 3, {62, 43, 31}}, {100, 4, {64, 45, 33}},
                          {16, 1, {86, 67, 55}}, {40, 7, {48, 29, 17}}, {-1, 0, {82, 63, 51}}})
        EXPECT_EQ(plank_colour(c.a, c.b), c.want) << c.a << "," << c.b;
}

TEST(UiPaint, ShapeMasksOutlineAndBevel) {
    Canvas disc(6, 6);
    paint_disc(disc, IRON, 7, 6, 2.0f);
    // The 4 x 4 block is the disc (its corners at 2.12 lie inside 2.2); everything around it,
    // corners included, is outline.
    EXPECT_EQ(classify(disc, IRON), (std::vector<std::string>{"oooooo", "ohhhho", "ohbbso",
                                                              "ohbbso", "ohssso", "oooooo"}));

    Canvas diamond(7, 7);
    paint_diamond(diamond, BRASS, 93, 3);
    EXPECT_EQ(classify(diamond, BRASS),
              (std::vector<std::string>{"..ooo..", ".oohoo.", "oohbhoo", "ohbbbho", "oohbsoo",
                                        ".oohoo.", "..ooo.."}));

    // Edges are half-open: a square from -2 to 2 covers pixel centres -2, -1, 0, 1.
    Canvas quad(11, 11);
    paint_quad(quad, STEEL, 1, {-2, -2}, {2, -2}, {2, 2}, {-2, 2});
    const auto q = classify(quad, STEEL);
    EXPECT_EQ(q[2], "..oooooo...");
    EXPECT_EQ(q[3], "..ohhhho...");
    EXPECT_EQ(q[6], "..ohssso...");
    EXPECT_EQ(q[7], "..oooooo...");
    EXPECT_EQ(q[8], "...........");
}

TEST(UiPaint, GlyphLayersSizeOutlineAndOverwrite) {
    // A single cell is highlight (highlight wins over shadow) ringed by outline; an empty layer
    // still counts towards the height.
    const std::vector<GlyphLayer> one{{RED, {"#"}}, {IRON, {"", "", ""}}};
    const Canvas c = paint_glyph(one);
    ASSERT_EQ(c.width, 3);
    ASSERT_EQ(c.height, 5);
    EXPECT_EQ(classify(c, RED), (std::vector<std::string>{"ooo", "oho", "ooo", "...", "..."}));

    // A later layer's outline lands over an earlier layer's fill.
    const std::vector<GlyphLayer> two{{WOOD, {"###"}}, {GOLD, {"..#"}}};
    const Canvas d = paint_glyph(two);
    EXPECT_EQ(rgb(d.at(1, 1)), WOOD.highlight);
    EXPECT_EQ(rgb(d.at(2, 1)), OUTLINE);
    EXPECT_EQ(rgb(d.at(3, 1)), GOLD.highlight);
}

TEST(UiPaint, CloseButtonXRows) {
    struct Case { std::int32_t n, first, last; };
    for (const Case& c : {Case{16, 4, 11}, {20, 5, 14}}) {
        const Canvas close = paint_close(c.n);
        for (std::int32_t y = 0; y < c.n; ++y) {
            std::int32_t lit = 0;
            for (std::int32_t x = 0; x < c.n; ++x) lit += rgb(close.at(x, y)) == Rgb{232, 214, 190};
            EXPECT_EQ(lit > 0, y >= c.first && y <= c.last) << c.n << " row " << y;
        }
        // Top of the X: the two strokes two pixels wide each.
        for (const std::int32_t x : {c.first, c.first + 1, c.n - 1 - c.first, c.n - 2 - c.first})
            EXPECT_EQ(rgb(close.at(x, c.first)), (Rgb{232, 214, 190})) << c.n;
        EXPECT_EQ(rgb(close.at(c.first, c.last + 1)), (Rgb{67, 5, 0})) << "shadow below " << c.n;
        EXPECT_EQ(rgb(close.at(0, 0)), OUTLINE);
        EXPECT_EQ(rgb(close.at(1, 1)), IRON.highlight);
        EXPECT_EQ(rgb(close.at(c.n - 2, c.n - 2)), IRON.shadow);
        EXPECT_EQ(rgb(close.at(2, 3)), (Rgb{72, 10, 2}));
        EXPECT_EQ(rgb(close.at(3, 3)), (Rgb{134, 72, 64}));
    }
}

TEST(UiPaint, BannerEdges) {
    // Amplitude 1 leaves a straight edge: cloth on row H - 2, outline under it.
    const Canvas flat = paint_banner(12, 16, 1, 111);
    for (std::int32_t x = 2; x <= 9; ++x) {
        EXPECT_NE(rgb(flat.at(x, 14)), OUTLINE) << x;
        EXPECT_EQ(flat.at(x, 14).a, 255) << x;
        EXPECT_EQ(rgb(flat.at(x, 15)), OUTLINE) << x;
    }
    // The rod: outline frame, lit top row.
    EXPECT_EQ(rgb(flat.at(0, 2)), OUTLINE);
    EXPECT_EQ(rgb(flat.at(5, 1)), IRON.highlight);
    EXPECT_EQ(rgb(flat.at(5, 3)), IRON.shadow);

    // Ragged edges come in pairs of columns: the last cloth row matches within each pair.
    const auto art = paint_art();
    for (const Canvas* b : {&art.banner_long, &art.banner_short}) {
        std::vector<std::int32_t> ends;
        for (std::int32_t x = 2; x <= b->width - 3; ++x) {
            std::int32_t end = 3;
            while (end + 1 < b->height && b->at(x, end + 1).a == 255 &&
                   rgb(b->at(x, end + 1)) != OUTLINE)
                ++end;
            ends.push_back(end);
        }
        for (std::size_t i = 0; i + 1 < ends.size(); i += 2) EXPECT_EQ(ends[i], ends[i + 1]);
    }
}

TEST(UiPaint, SlotRivetsAndClasps) {
    const Canvas slot = paint_slot(38, GOLD, {42, 33, 20});
    for (const auto& [x, y] : {std::pair{3, 3}, {34, 3}, {3, 34}, {34, 34}})
        EXPECT_EQ(rgb(slot.at(x, y)), BRASS.highlight);
    for (const auto& [x, y] : {std::pair{4, 4}, {33, 4}, {4, 33}, {33, 33}})
        EXPECT_EQ(rgb(slot.at(x, y)), BRASS.shadow);
    for (const auto& [x, y] : {std::pair{18, 2}, {19, 2}, {2, 18}, {35, 19}})
        EXPECT_EQ(rgb(slot.at(x, y)), GOLD.shadow);
    // The clasp reaches the border, but not at its two outermost pixels.
    EXPECT_EQ(slot.at(19, 0).a, 255);
    EXPECT_NE(rgb(slot.at(19, 0)), OUTLINE);
    EXPECT_EQ(rgb(slot.at(15, 0)), OUTLINE);
    EXPECT_EQ(rgb(slot.at(10, 5)), (Rgb{35, 26, 13}));  // ring 5: the fill darkened by 7
}

TEST(UiArt, SizesFollowTheCatalogue) {
    struct Size { std::int32_t w, h; };
    static constexpr Size SIZES[ART_COUNT] = {
        {64, 64}, {24, 24}, {24, 24}, {16, 16}, {16, 16}, {20, 20}, {24, 9},  {38, 38},
        {38, 38}, {30, 30}, {30, 30}, {27, 27}, {27, 27}, {24, 24}, {24, 24}, {24, 24},
        {24, 24}, {24, 24}, {23, 23}, {6, 12},  {6, 12},  {7, 7},   {76, 148}, {16, 56},
        {12, 16}, {20, 20}, {18, 14}, {12, 10}, {14, 12}, {12, 11}, {14, 10}, {14, 14},
        {14, 13}, {12, 12}, {13, 11}, {13, 11}, {12, 11}, {15, 12}, {16, 15}, {16, 15},
        {16, 16}};
    const auto art = paint_art();
    for (std::size_t i = 0; i < ART_COUNT; ++i) {
        EXPECT_EQ(art.at(i).width, SIZES[i].w) << ART_NAMES[i];
        EXPECT_EQ(art.at(i).height, SIZES[i].h) << ART_NAMES[i];
    }
}

TEST(UiArt, CatalogueFacts) {
    const auto art = paint_art();

    // window_frame: twelve studs; the outline corner; the plate's first inner pixel is not lit.
    std::int32_t studs = 0;
    const Canvas& frame = art.window_frame;
    for (std::int32_t y = 0; y + 1 < frame.height; ++y)
        for (std::int32_t x = 0; x + 1 < frame.width; ++x)
            studs += rgb(frame.at(x, y)) == BRASS.highlight &&
                     rgb(frame.at(x + 1, y)) == BRASS.base &&
                     rgb(frame.at(x, y + 1)) == BRASS.base &&
                     rgb(frame.at(x + 1, y + 1)) == BRASS.shadow;
    EXPECT_EQ(studs, 12);
    EXPECT_EQ(rgb(frame.at(0, 0)), OUTLINE);
    const Rgb inner = rgb(frame.at(1, 1));
    EXPECT_TRUE(inner == IRON.base || inner == lighten(IRON.base, 18) ||
                inner == lighten(IRON.base, -12));

    // Cut corners: three transparent pixels per corner; the cornered frames exactly four.
    const auto transparent = [](const Canvas& c) {
        std::vector<std::pair<std::int32_t, std::int32_t>> out;
        for (std::int32_t y = 0; y < c.height; ++y)
            for (std::int32_t x = 0; x < c.width; ++x)
                if (c.at(x, y).a == 0) out.emplace_back(x, y);
        return out;
    };
    for (const Canvas* c : {&art.section_panel, &art.inset_panel})
        EXPECT_EQ(transparent(*c), (std::vector<std::pair<std::int32_t, std::int32_t>>{
                                       {0, 0}, {1, 0}, {22, 0}, {23, 0}, {0, 1}, {23, 1},
                                       {0, 22}, {23, 22}, {0, 23}, {1, 23}, {22, 23}, {23, 23}}));
    for (const Canvas* c : {&art.iron_frame, &art.bronze_frame})
        EXPECT_EQ(transparent(*c), (std::vector<std::pair<std::int32_t, std::int32_t>>{
                                       {0, 0}, {23, 0}, {0, 23}, {23, 23}}));

    // Translucency: only the net and the cobweb, each with its own alphas.
    for (std::size_t i = 0; i < ART_COUNT; ++i) {
        std::vector<bool> seen(256);
        for (const Rgba& p : art.at(i).pixels) seen[p.a] = true;
        std::vector<int> partial;
        for (int a = 1; a < 255; ++a)
            if (seen[static_cast<std::size_t>(a)]) partial.push_back(a);
        const std::vector<int> want = ART_NAMES[i] == "net"      ? std::vector<int>{170, 200, 230}
                                      : ART_NAMES[i] == "cobweb" ? std::vector<int>{80, 110}
                                                                 : std::vector<int>{};
        EXPECT_EQ(partial, want) << ART_NAMES[i];
    }

    EXPECT_EQ(art.icon_pouch.pixels, art.icon_pouch_alt.pixels);
    // The two backpacks share a shape and differ only in colour.
    const auto mask = [](const Canvas& c) {
        std::vector<bool> opaque;
        for (const Rgba& p : c.pixels) opaque.push_back(p.a != 0);
        return opaque;
    };
    EXPECT_EQ(mask(art.icon_backpack), mask(art.icon_blue_backpack));
    EXPECT_NE(art.icon_backpack.pixels, art.icon_blue_backpack.pixels);
}

// FNV-1a over the size and the RGBA bytes.
std::uint64_t digest(const Canvas& c) {
    std::uint64_t h = 0xcbf29ce484222325ull;
    const auto eat = [&h](std::uint8_t byte) { h = (h ^ byte) * 0x100000001b3ull; };
    for (const std::int32_t v : {c.width, c.height})
        for (int s = 0; s < 32; s += 8)
            eat(static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> s));
    for (const std::uint8_t byte : c.bytes()) eat(byte);
    return h;
}

TEST(UiArt, GoldenPixels) {
    static constexpr std::uint64_t GOLDEN[ART_COUNT] = {
        0x53ff1e39a6b2c953ull,  // window_frame
        0x2a9de123fd54d11eull,  // button_plate
        0xaa40bb1660550b65ull,  // section_panel
        0x56a48b69928acc73ull,  // bar_trough
        0xf65b00cbd4c4614full,  // close_small
        0xbfcc4a49983a35e7ull,  // close_button
        0x248944c00128ecd1ull,  // header_bar
        0x604d95ba828847f4ull,  // slot_38
        0x4790a1bbbfa3773bull,  // slot_38_gold
        0x4dff45ee24d32972ull,  // slot_30
        0xaefae34fc2824f01ull,  // slot_30_gold
        0xc0521cc8a95c0c86ull,  // slot_27
        0x82e931b9dfa49f94ull,  // slot_27_gold
        0x88a456b220f35980ull,  // dark_plate
        0x17e75103da8b667bull,  // plated_inset
        0x7a2a3c693298c7fdull,  // inset_panel
        0x7a9bd4d28322601cull,  // iron_frame
        0x68dcfe50fe6b8952ull,  // bronze_frame
        0xa2eb9aca2c8a7817ull,  // plain_panel
        0x5beeee70d144ab9full,  // scroll_track
        0x010ee35bd20f7fb9ull,  // scroll_thumb
        0x83a5c3d6994683feull,  // gem
        0xfc6521998b8154e4ull,  // net
        0x5482eb7e5a6a383bull,  // banner_long
        0xb1903a8e2346ad6full,  // banner_short
        0x4fb62d6b07c7aafbull,  // cobweb
        0x1611eb7f62ac3232ull,  // icon_chest
        0xb06022f4e5969509ull,  // icon_small_chest
        0xa9fe571c1b95e03bull,  // icon_helmet
        0xfe692cfe2d791ffeull,  // icon_pouch
        0xc7bb58d27309cf66ull,  // icon_stone
        0x888a08ef9181e58bull,  // icon_gear
        0xd6d3ccb39226c322ull,  // icon_sword
        0xeab3004418cf1381ull,  // icon_shield
        0xf243cc1b21cb9eccull,  // icon_heart
        0x4a1bcd86f25075b4ull,  // icon_boot
        0xfe692cfe2d791ffeull,  // icon_pouch_alt
        0x5771237e3aeaee47ull,  // icon_scroll
        0x507dddd2ebddcd82ull,  // icon_backpack
        0x5687469c9129ea14ull,  // icon_blue_backpack
        0xec4a6e6c64478692ull,  // icon_treasure
    };
    const auto art = paint_art();
    for (std::size_t i = 0; i < ART_COUNT; ++i)
        EXPECT_EQ(digest(art.at(i)), GOLDEN[i])
            << ART_NAMES[i] << " 0x" << std::hex << digest(art.at(i));
}

TEST(UiArt, PaintKitStoresEveryCanvasAsAnSrgbImageBeforeStartup) {
    engine::App app;
    app.init_resource<engine::Assets<engine::Image>>();
    app.add_systems(engine::Schedule::PreStartup, engine::systems(paint_kit));
    bool seen_in_startup = false;
    app.add_systems(engine::Schedule::Startup,
                    engine::systems([&](engine::OptRes<UiArt> art) { seen_in_startup = bool(art); }));
    app.update();
    EXPECT_TRUE(seen_in_startup);

    const auto& art = app.world().resource<UiArt>();
    const auto& images = app.world().resource<engine::Assets<engine::Image>>();
    const auto canvases = paint_art();
    for (std::size_t i = 0; i < ART_COUNT; ++i) {
        const engine::Image* image = images.get(art.at(i));
        ASSERT_NE(image, nullptr) << ART_NAMES[i];
        EXPECT_EQ(image->width, static_cast<std::uint32_t>(canvases.at(i).width));
        EXPECT_EQ(image->height, static_cast<std::uint32_t>(canvases.at(i).height));
        EXPECT_EQ(image->format, engine::ImageFormat::Rgba8Srgb);
        EXPECT_FALSE(image->sampler.has_value());  // the app's nearest default
        const auto bytes = canvases.at(i).bytes();
        EXPECT_EQ(image->data, std::vector<std::uint8_t>(bytes.begin(), bytes.end())) << ART_NAMES[i];
    }
    EXPECT_NE(art.icon_pouch, art.icon_pouch_alt);
}

}  // namespace
