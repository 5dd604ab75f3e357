// Interface art painted in code: RGBA pixel canvases, the deterministic noise, the outline and
// three-tone bevel rules, the shape and family painters, and the catalogue of the 41 interface
// images. Every painter is a pure function of its arguments, so the art is identical on every
// run and machine.
//
// Sections: colours and palettes; the canvas; primitives; membership-driven passes (templates);
// shape and family painters; the interface art catalogue and its engine images.
//
// paint_kit runs once in PreStartup (added by ui_kit::UiKitPlugin), so UiArt exists for every
// Startup system.
#pragma once

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "engine/app.hpp"
#include "engine/scene/image.hpp"

namespace client::ui_paint {

// ---- colours and palettes ------------------------------------------------------------------

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
    friend bool operator==(Rgb, Rgb) = default;
};

struct Rgba {
    std::uint8_t r = 0, g = 0, b = 0, a = 0;
    friend bool operator==(Rgba, Rgba) = default;
};

// Three tones: lit top-left edges take the highlight, bottom-right edges the shadow.
struct Palette {
    Rgb shadow, base, highlight;
};

inline constexpr Palette IRON{{44, 41, 39}, {74, 69, 63}, {116, 107, 95}};
inline constexpr Palette GOLD{{140, 92, 30}, {214, 160, 62}, {253, 216, 124}};
inline constexpr Palette BRONZE{{92, 62, 32}, {146, 104, 54}, {204, 158, 92}};
inline constexpr Palette BRASS{{84, 52, 20}, {188, 128, 50}, {242, 194, 104}};
inline constexpr Palette STEEL{{78, 76, 74}, {150, 148, 142}, {214, 212, 204}};
inline constexpr Palette WOOD{{96, 54, 28}, {156, 96, 50}, {206, 144, 84}};
inline constexpr Palette LEATHER{{84, 54, 34}, {138, 92, 58}, {186, 136, 90}};
inline constexpr Palette STONE{{64, 64, 62}, {114, 112, 106}, {166, 163, 152}};
inline constexpr Palette RED{{108, 26, 26}, {184, 48, 44}, {234, 104, 92}};
inline constexpr Palette PARCHMENT{{150, 118, 72}, {212, 184, 132}, {240, 220, 176}};
inline constexpr Palette PARCHMENT_DARK{{128, 98, 58}, {184, 156, 106}, {214, 190, 144}};
inline constexpr Palette BLUE{{28, 68, 106}, {60, 136, 188}, {140, 208, 238}};
inline constexpr Palette BLUE_DARK{{22, 50, 86}, {42, 102, 154}, {100, 168, 212}};
inline constexpr Palette ICE{{40, 110, 150}, {110, 200, 236}, {214, 246, 255}};
inline constexpr Palette CLOTH{{86, 30, 22}, {138, 52, 36}, {180, 80, 54}};

// The near-black line around every shape.
inline constexpr Rgb OUTLINE{14, 10, 9};

// ---- the canvas ----------------------------------------------------------------------------

// width x height RGBA pixels, row-major (index x + y * width); a new canvas is transparent black.
struct Canvas {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<Rgba> pixels;

    Canvas() = default;
    // Needs width, height >= 0.
    Canvas(std::int32_t w, std::int32_t h);

    bool contains(std::int32_t x, std::int32_t y) const {
        return x >= 0 && y >= 0 && x < width && y < height;
    }
    // Writes one pixel; a write outside the canvas is dropped.
    void put(std::int32_t x, std::int32_t y, Rgb colour, std::uint8_t alpha = 255);
    // Needs contains(x, y).
    Rgba at(std::int32_t x, std::int32_t y) const {
        return pixels[static_cast<std::size_t>(x + y * width)];
    }
    // The pixels as bytes R, G, B, A, rows top to bottom.
    std::span<const std::uint8_t> bytes() const;
};

// ---- primitives ----------------------------------------------------------------------------

// Position hash behind every speckle; x and y wrap as 32-bit two's complement.
std::uint32_t noise_hash(std::int32_t x, std::int32_t y, std::uint32_t seed);

// Adds delta to each channel, clamped to 0..255.
Rgb lighten(Rgb colour, std::int32_t delta);

// The base colour speckled by the hash: 1 in 13 lighter by 18, 2 in 13 darker by 12.
Rgb base_noise(Rgb base, std::int32_t x, std::int32_t y, std::uint32_t seed);

// Writes the colour with a 1-in-9 lighter (+5) or darker (-4) grain; clipped.
void put_grain(Canvas& canvas, std::int32_t x, std::int32_t y, Rgb colour, std::uint32_t seed);

// A 2 x 2 brass stud with its top-left pixel at (x, y); clipped.
void paint_stud(Canvas& canvas, std::int32_t x, std::int32_t y);

// Wood of frames and bars: `a` runs along the plank, `b` (0..7) across it.
Rgb plank_colour(std::int32_t a, std::int32_t b);

// Distance of (x, y) to the nearest edge of a w x h canvas; 0 on the border.
constexpr std::int32_t ring(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h) {
    const std::int32_t mx = x < w - 1 - x ? x : w - 1 - x;
    const std::int32_t my = y < h - 1 - y ? y : h - 1 - y;
    return mx < my ? mx : my;
}

// ---- membership-driven passes ----------------------------------------------------------------
// A membership test is any callable bool(x, y); it decides itself what lies beyond the canvas.

template <class F>
concept Membership = requires(const F& f, std::int32_t x, std::int32_t y) {
    { f(x, y) } -> std::convertible_to<bool>;
};

// Outline on every non-member pixel of the canvas with a member among its eight neighbours.
template <Membership F>
void outline_around(Canvas& canvas, const F& member) {
    for (std::int32_t y = 0; y < canvas.height; ++y)
        for (std::int32_t x = 0; x < canvas.width; ++x) {
            if (member(x, y)) continue;
            bool touches = false;
            for (std::int32_t dy = -1; dy <= 1 && !touches; ++dy)
                for (std::int32_t dx = -1; dx <= 1 && !touches; ++dx)
                    touches = (dx != 0 || dy != 0) && member(x + dx, y + dy);
            if (touches) canvas.put(x, y, OUTLINE);
        }
}

// Colour of a member pixel: highlight where the pixel above or to the left is outside the
// shape, else shadow where the one below or to the right is, else the speckled base.
template <Membership F>
Rgb bevel_colour(std::int32_t x, std::int32_t y, const F& member, const Palette& palette,
                 std::uint32_t seed) {
    if (!member(x, y - 1) || !member(x - 1, y)) return palette.highlight;
    if (!member(x, y + 1) || !member(x + 1, y)) return palette.shadow;
    return base_noise(palette.base, x, y, seed);
}

// Fill pass: every member pixel of the canvas gets its bevel colour.
template <Membership F>
void bevel_fill(Canvas& canvas, const F& member, const Palette& palette, std::uint32_t seed) {
    for (std::int32_t y = 0; y < canvas.height; ++y)
        for (std::int32_t x = 0; x < canvas.width; ++x)
            if (member(x, y)) canvas.put(x, y, bevel_colour(x, y, member, palette, seed));
}

// The common look: the whole outline pass, then the fill pass.
template <Membership F>
void paint_shaded(Canvas& canvas, const F& member, const Palette& palette, std::uint32_t seed) {
    outline_around(canvas, member);
    bevel_fill(canvas, member, palette, seed);
}

// ---- shape and family painters ---------------------------------------------------------------

// Disc centred at (size / 2, size / 2) of radius `radius` + 0.2, over the whole canvas.
void paint_disc(Canvas& canvas, const Palette& palette, std::uint32_t seed, std::int32_t size,
                float radius);
// Pixels with |x - radius| + |y - radius| < radius.
void paint_diamond(Canvas& canvas, const Palette& palette, std::uint32_t seed,
                   std::int32_t radius);

// A point relative to the centre (5.5, 5.5) of an 11 x 11 canvas.
struct Point {
    float x = 0, y = 0;
};
// Even-odd filled quadrilateral p0 -> p1 -> p2 -> p3 sampled at pixel centres.
void paint_quad(Canvas& canvas, const Palette& palette, std::uint32_t seed, Point p0, Point p1,
                Point p2, Point p3);

// One layer of a layered icon: '#' cells are filled, anything else is empty.
struct GlyphLayer {
    Palette palette;
    std::vector<std::string_view> rows;
};
// Canvas of 2 + the longest row by 2 + the most rows; layer i is shaded with seed 200 + i, in
// order, each over the last, with a one-pixel margin for the outline.
Canvas paint_glyph(std::span<const GlyphLayer> layers);

// Cloth under an iron rod, with a ragged lower edge of depth up to amplitude - 1.
// Needs amplitude >= 1.
Canvas paint_banner(std::int32_t width, std::int32_t height, std::int32_t amplitude,
                    std::uint32_t seed);
// 24 x 24 frame with corner blocks around a grained fill.
Canvas paint_cornered_frame(const Palette& palette, Rgb fill);
// size x size slot frame with corner pieces, clasps and rivets around a grained fill.
Canvas paint_slot(std::int32_t size, const Palette& palette, Rgb fill);
// size x size close button with a lit X.
Canvas paint_close(std::int32_t size);
// 24 x 24 plate with an iron band and four studs.
Canvas paint_studded_plate(Rgb fill);

// ---- the interface art catalogue ---------------------------------------------------------------

inline constexpr std::size_t ART_COUNT = 41;

// One value per interface image, in slot order; `at(slot)` addresses them by position.
template <class T>
struct ArtSet {
    T window_frame, button_plate, section_panel, bar_trough, close_small, close_button,
        header_bar, slot_38, slot_38_gold, slot_30, slot_30_gold, slot_27, slot_27_gold,
        dark_plate, plated_inset, inset_panel, iron_frame, bronze_frame, plain_panel,
        scroll_track, scroll_thumb, gem, net, banner_long, banner_short, cobweb, icon_chest,
        icon_small_chest, icon_helmet, icon_pouch, icon_stone, icon_gear, icon_sword, icon_shield,
        icon_heart, icon_boot, icon_pouch_alt, icon_scroll, icon_backpack, icon_blue_backpack,
        icon_treasure;

    // Needs slot < ART_COUNT.
    T& at(std::size_t slot) { return this->*fields()[slot]; }
    const T& at(std::size_t slot) const { return this->*fields()[slot]; }

private:
    static constexpr std::array<T ArtSet::*, ART_COUNT> fields() {
        return {&ArtSet::window_frame, &ArtSet::button_plate, &ArtSet::section_panel,
                &ArtSet::bar_trough, &ArtSet::close_small, &ArtSet::close_button,
                &ArtSet::header_bar, &ArtSet::slot_38, &ArtSet::slot_38_gold, &ArtSet::slot_30,
                &ArtSet::slot_30_gold, &ArtSet::slot_27, &ArtSet::slot_27_gold,
                &ArtSet::dark_plate, &ArtSet::plated_inset, &ArtSet::inset_panel,
                &ArtSet::iron_frame, &ArtSet::bronze_frame, &ArtSet::plain_panel,
                &ArtSet::scroll_track, &ArtSet::scroll_thumb, &ArtSet::gem, &ArtSet::net,
                &ArtSet::banner_long, &ArtSet::banner_short, &ArtSet::cobweb,
                &ArtSet::icon_chest, &ArtSet::icon_small_chest, &ArtSet::icon_helmet,
                &ArtSet::icon_pouch, &ArtSet::icon_stone, &ArtSet::icon_gear,
                &ArtSet::icon_sword, &ArtSet::icon_shield, &ArtSet::icon_heart,
                &ArtSet::icon_boot, &ArtSet::icon_pouch_alt, &ArtSet::icon_scroll,
                &ArtSet::icon_backpack, &ArtSet::icon_blue_backpack, &ArtSet::icon_treasure};
    }
};

// The field names, in slot order.
extern const std::array<std::string_view, ART_COUNT> ART_NAMES;

// Paints the whole interface art set.
ArtSet<Canvas> paint_art();

// Resource: the interface images, inserted once at start-up and never changed.
using UiArt = ArtSet<engine::Handle<engine::Image>>;

// Adds the canvas to the store as an RGBA8 sRGB picture with the default (nearest) sampler,
// whose pixels live on the GPU only once uploaded.
engine::Handle<engine::Image> to_image(engine::Assets<engine::Image>& images, Canvas canvas);

// System (PreStartup): paints the art set into the image store and queues UiArt.
void paint_kit(engine::ResMut<engine::Assets<engine::Image>> images, engine::Commands commands);

}  // namespace client::ui_paint
