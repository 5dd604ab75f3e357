// Painters of living things and stone: trees by species, plants, herbs, rocks, ore and crystals,
// animals, the repeating ground textures, cliff faces and the decor and crop atlas cells.
//
// Sections: trees · plants and herbs · stone, ore and crystal · animals · dispatch · ground ·
// cliffs · atlas cells.
#include <cmath>
#include <string>

#include "painters.hpp"

namespace tools::art {

using shared::world::PropKind;
using shared::world::Tree;
using V = PropKind::Variant;

// ---- trees -------------------------------------------------------------------------------------

namespace {

// Palm and Conifer select painters of their own in paint_tree. The other values share one
// trunk-and-crown routine and differ in proportions, with Weeping adding hanging strands on top of
// that.
enum class Crown : std::uint8_t { Round, Tall, Wide, Conifer, Palm, Weeping };
enum class Accent : std::uint8_t { None, Bloom, Fruit };

// One row of a tree's look. The ramps are held by pointer, so they must outlive the table, and
// accent_ramp is null exactly where accent is None; accents() relies on that pairing when it
// dereferences the pointer.
struct Species {
    Crown crown;
    const Ramp* leaves;
    Accent accent;
    const Ramp* accent_ramp;
};

const Species& species(Tree t) {
    using namespace ramp;
    // Rows are found by the numeric value of Tree, and nothing but their order ties them to it. A
    // new enum value in the middle needs its row at the same position, or the trees after it take
    // their neighbour's look.
    static const Species table[] = {
        {Crown::Tall, &leaf_dark, Accent::None, nullptr},          // YangNa
        {Crown::Tall, &leaf, Accent::None, nullptr},               // Takhian
        {Crown::Round, &leaf_dark, Accent::None, nullptr},         // Taku
        {Crown::Round, &leaf, Accent::Bloom, &white_bloom},        // YomHom
        {Crown::Weeping, &leaf_light, Accent::None, nullptr},      // Sai
        {Crown::Wide, &leaf, Accent::None, nullptr},               // Krang
        {Crown::Wide, &leaf_dark, Accent::None, nullptr},          // Sak
        {Crown::Round, &leaf, Accent::Bloom, &yellow_leaf},        // Pradu
        {Crown::Round, &leaf_dark, Accent::Bloom, &pink_bloom},    // Phayung
        {Crown::Wide, &leaf_light, Accent::Bloom, &red_bloom},     // Chingchan
        {Crown::Round, &leaf, Accent::None, nullptr},              // Makha
        {Crown::Tall, &leaf, Accent::None, nullptr},               // Daeng
        {Crown::Round, &leaf_light, Accent::Bloom, &pink_bloom},   // Tabaek
        {Crown::Round, &leaf, Accent::Bloom, &red_bloom},          // Thongkwao
        {Crown::Round, &leaf_dark, Accent::Fruit, &dark},          // Maklua
        {Crown::Tall, &leaf_dark, Accent::None, nullptr},          // Teng
        {Crown::Tall, &leaf, Accent::None, nullptr},               // Rang
        {Crown::Round, &leaf_light, Accent::None, nullptr},        // Hiang
        {Crown::Round, &leaf, Accent::Bloom, &white_bloom},        // Phluang
        {Crown::Round, &leaf_light, Accent::Fruit, &straw},        // MakhamPom
        {Crown::Round, &leaf_dark, Accent::None, nullptr},         // Kongkang
        {Crown::Wide, &leaf_light, Accent::None, nullptr},         // Samae
        {Crown::Round, &leaf_light, Accent::None, nullptr},        // Lamphu
        {Crown::Conifer, &leaf_dark, Accent::None, nullptr},       // SonThale
        {Crown::Round, &leaf, Accent::Fruit, &straw},              // Hukwang
        {Crown::Round, &leaf_dark, Accent::Fruit, &gold},          // Mamuang
        {Crown::Wide, &leaf, Accent::Fruit, &wood},                // Makham
        {Crown::Round, &leaf_dark, Accent::Fruit, &leaf_light},    // Khanun
        {Crown::Palm, &leaf, Accent::Fruit, &wood},                // Maphrao
        {Crown::Palm, &leaf_dark, Accent::Fruit, &dark},           // Tan
        {Crown::Tall, &leaf, Accent::Fruit, &straw},               // Durian
        {Crown::Round, &leaf_dark, Accent::Fruit, &purple_bloom},  // Mangkhut
        {Crown::Round, &leaf, Accent::Fruit, &red_bloom},          // Ngo
        {Crown::Round, &leaf_dark, Accent::Fruit, &straw},         // Lamyai
        {Crown::Round, &leaf_light, Accent::Fruit, &gold},         // Krathon
        {Crown::Weeping, &leaf_light, Accent::Bloom, &yellow_leaf},  // Ratchaphruek
        {Crown::Round, &leaf, Accent::Bloom, &purple_bloom},       // Inthanin
        {Crown::Wide, &leaf_light, Accent::Bloom, &yellow_leaf},   // Nonsi
        {Crown::Wide, &leaf, Accent::Bloom, &red_bloom},           // HangNokyung
        {Crown::Wide, &leaf, Accent::Bloom, &autumn},              // Peep
        {Crown::Round, &leaf_dark, Accent::Bloom, &white_bloom},   // Phikun
        {Crown::Round, &leaf_light, Accent::Bloom, &white_bloom},  // Leelawadee
        {Crown::Wide, &leaf, Accent::None, nullptr},               // Pho
        {Crown::Wide, &leaf_light, Accent::Bloom, &pink_bloom},    // Chamchuri
        {Crown::Round, &leaf, Accent::Bloom, &white_bloom},        // Kankrao
        {Crown::Round, &leaf_light, Accent::Bloom, &white_bloom},  // Sadao
        {Crown::Round, &leaf_dark, Accent::Bloom, &yellow_leaf},   // Khilek
        {Crown::Tall, &leaf, Accent::None, nullptr},               // Yangphara
    };
    const auto i = static_cast<std::size_t>(t);
    // A value past the end falls back to row 0 instead of reading outside the table, so an unknown
    // tree still gets painted. The reference stays valid after the call because the table is
    // static.
    return table[i < std::size(table) ? i : 0];
}

// Coordinates are fractions of the canvas with v growing downward, so the foot is at 1.0 and a
// smaller top means a taller trunk. The trunk tapers: a width of 0.1 spans 0.44 to 0.56 at the
// foot and 0.465 to 0.535 at the top, while the two root flares reach out to 0.39 and 0.61.
void trunk(Canvas& c, float top, float width) {
    c.poly({{0.5f - width * 0.6f, 1.0f}, {0.5f - width * 0.35f, top}, {0.5f + width * 0.35f, top}, {0.5f + width * 0.6f, 1.0f}},
           ramp::bark, -0.05f, 3);
    c.poly({{0.5f - width * 1.1f, 1.0f}, {0.5f - width * 0.5f, 0.965f}, {0.5f, 1.0f}}, ramp::bark, -0.1f);
    c.poly({{0.5f + width * 1.1f, 1.0f}, {0.5f + width * 0.5f, 0.965f}, {0.5f, 1.0f}}, ramp::bark, -0.2f);
}

// Clustered leafy blobs filling an ellipse around (u, v).
void leafy(Canvas& c, float u, float v, float ru, float rv, const Ramp& r, int seed, int blobs = 9) {
    // The full ellipse goes down first with a negative shade offset, so the gaps between the blobs
    // read as shadowed foliage rather than holes.
    c.ellipse(u, v, ru, rv, r, -0.12f, 0.5f, seed);
    for (int i = 0; i < blobs; ++i) {
        // Angle and distance come from different seeds so that they do not move together. For
        // hashes from 0 to 1 the distance runs from 0.35 to 0.8 of the radius, which keeps blobs
        // off the exact centre and breaks up the rim of the ellipse.
        const float a = hash1(i, seed) * 6.283f, d = 0.35f + 0.45f * hash1(i, seed + 1);
        const float bu = u + std::cos(a) * ru * d, bv = v + std::sin(a) * rv * d * 0.9f;
        // The offset depends on height within the crown: a blob half a radius above the centre
        // gets 0.14 and one half a radius below gets 0.02. This makes the crown look lit from
        // above.
        c.ellipse(bu, bv, ru * 0.42f, rv * 0.36f, r, 0.08f - (bv - v) / rv * 0.12f, 0.6f, seed + i);
    }
}

// Scatters blossoms or fruit over a crown ellipse. It must run after the foliage, since the spots
// are painted straight onto what is already there.
void accents(Canvas& c, float u, float v, float ru, float rv, const Species& s, int seed, bool dead) {
    // This return also guards the null accent_ramp of species without an accent, so it has to stay
    // ahead of the loop.
    if (s.accent == Accent::None || dead) return;
    const int n = s.accent == Accent::Bloom ? 22 : 9;
    for (int i = 0; i < n; ++i) {
        // The square root spreads the spots evenly over the area; a plain hash would crowd them
        // near the centre. The factor 0.85 holds them inside the rim.
        const float a = hash1(i, seed + 7) * 6.283f, d = std::sqrt(hash1(i, seed + 9)) * 0.85f;
        const float du = u + std::cos(a) * ru * d, dv = v + std::sin(a) * rv * d;
        const float size = s.accent == Accent::Bloom ? 1.3f : 2.2f;
        // The size is in pixels scaled by detail(), and dividing by width and height separately
        // keeps spots round on a canvas that is not square. With a detail of 1 on 64 by 96 pixels,
        // a blossom's radii are 0.020 and 0.0135, both 1.3 pixels.
        c.ellipse(du, dv, size * c.detail() / static_cast<float>(c.width()), size * c.detail() / static_cast<float>(c.height()),
                  *s.accent_ramp, 0.1f);
    }
}

// Stacks overlapping skirts of foliage from the top down, each wider than the last. At least three
// tiers are needed to hide the trunk's top at 0.75: with three the lowest skirt ends at 0.773, but
// with two it would end at 0.66 and leave a gap.
void conifer(Canvas& c, const Ramp& r, int seed, int tiers) {
    trunk(c, 0.75f, 0.08f);
    for (int i = 0; i < tiers; ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(tiers);
        // Tiers start 0.68 / tiers apart but are 0.3 tall, so they overlap. With four, the tops
        // are 0.02, 0.19, 0.36 and 0.53, and the half widths grow from 0.18 to 0.405.
        const float top = 0.02f + t * 0.68f, bottom = top + 0.3f, half = 0.18f + t * 0.3f;
        // The two points at 0.35 of the half width are raised by 0.035, which notches the lower
        // edge so it does not look like a plain triangle.
        c.poly({{0.5f, top}, {0.5f + half, bottom}, {0.5f + half * 0.35f, bottom - 0.035f}, {0.5f, bottom},
                {0.5f - half * 0.35f, bottom - 0.035f}, {0.5f - half, bottom}},
               r, 0.05f - t * 0.15f, seed + i);
    }
}

void palm(Canvas& c, const Species& s, int seed, bool dead) {
    for (int i = 0; i < 12; ++i) {
        const float t = static_cast<float>(i) / 12.0f;
        // Each segment covers 0.09 of the trunk while the step is 1/12, about 0.083, so neighbours
        // overlap and the curve has no gaps. The alternating shade offset gives the trunk its
        // rings.
        c.stick(0.5f + std::sin(t * 2.0f) * 0.06f, 1.0f - t * 0.78f, 0.5f + std::sin((t + 0.09f) * 2.0f) * 0.06f,
                1.0f - (t + 0.09f) * 0.78f, 4.5f - t * 1.5f, ramp::bark, (i % 2) * 0.08f);
    }
    // The crown centre is written out separately from the loop above and sits near the trunk's
    // last point, about 0.560 against 0.554 across. If the trunk's bend or height changes, these
    // two values must follow.
    const float hu = 0.5f + std::sin(1.7f) * 0.06f, hv = 0.24f;
    const Ramp& r = dead ? ramp::straw : *s.leaves;
    for (int i = 0; i < 9; ++i) {
        // The nine fronds fan from -3.0 to 0.36 radians, with a small jitter for each. Negative
        // angles point up because v grows downward.
        const float a = -3.0f + static_cast<float>(i) * 0.42f + (hash1(i, seed) - 0.5f) * 0.2f;
        // The added 0.1 lowers the frond's tip while its midpoint is raised by 0.04, so the two
        // sticks drawn from these points form an arch that droops at the end.
        const float eu = hu + std::cos(a) * 0.48f, ev = hv + std::sin(a) * 0.16f + 0.1f;
        c.stick(hu, hv, (hu + eu) / 2, hv + std::sin(a) * 0.1f - 0.04f, 6, r, 0.05f);
        c.stick((hu + eu) / 2, hv + std::sin(a) * 0.1f - 0.04f, eu, ev, 4, r, -0.05f);
    }
    // The fruit goes on after the fronds, in a small ellipse just below the crown centre, so it
    // stays visible in front of them.
    if (!dead) accents(c, hu, hv + 0.04f, 0.08f, 0.03f, s, seed, false);
}

// Draws a complete bare tree including its own trunk; spread is the longest sideways reach of a
// branch before its end twig. With 0.38 the branches reach 0.228 to 0.38 from the middle, and the
// twig adds 0.08.
void dead_branches(Canvas& c, int seed, float spread) {
    trunk(c, 0.45f, 0.11f);
    c.stick(0.5f, 0.5f, 0.5f, 0.15f, 4, ramp::bark);
    for (int i = 0; i < 6; ++i) {
        // Branches alternate left and right and climb by 0.07 a step, from 0.55 up to 0.20, which
        // keeps them along the trunk and the thin leader above it.
        const float v = 0.55f - static_cast<float>(i) * 0.07f, side = i % 2 ? 1.0f : -1.0f;
        const float eu = 0.5f + side * spread * (0.6f + 0.4f * hash1(i, seed)), ev = v - 0.12f - 0.08f * hash1(i, seed + 3);
        c.stick(0.5f, v, eu, ev, 2.5f, ramp::bark, 0.1f);
        c.stick(eu, ev, eu + side * 0.08f, ev - 0.07f, 1.5f, ramp::bark, 0.15f);
    }
}

}  // namespace

// Picks the look from the species table, paints trunk, crown and accents in that order, and
// outlines once at the end. Callers must not outline again, which is why paint_nature returns
// right after calling it.
void paint_tree(Canvas& c, Tree t, bool dead, bool picked) {
    const Species& s = species(t);
    // The seed depends on species and on dead, but not on picked. A picked tree therefore keeps
    // the same crown as the full one and differs only by its missing accents. Tree value 3 gives
    // 139 alive and 146 dead.
    const int seed = 100 + static_cast<int>(t) * 13 + (dead ? 7 : 0);
    if (s.crown == Crown::Palm) {
        palm(c, s, seed, dead);
        c.outline();
        return;
    }
    if (s.crown == Crown::Conifer) {
        conifer(c, dead ? ramp::straw : *s.leaves, seed, 4);
        c.outline();
        return;
    }
    const float crown_bottom = s.crown == Crown::Tall ? 0.62f : 0.58f;
    // The trunk ends 0.12 above the crown's nominal bottom, so the foliage painted afterwards
    // covers its top edge. Wide crowns get a thicker trunk.
    trunk(c, crown_bottom - 0.12f, s.crown == Crown::Wide ? 0.13f : 0.1f);
    const float ru = s.crown == Crown::Wide ? 0.48f : s.crown == Crown::Tall ? 0.36f : 0.44f;
    const float rv = s.crown == Crown::Tall ? 0.32f : 0.26f;
    // The centre is placed so the ellipse dips 0.15 of its radius below crown_bottom. A Tall crown
    // has its centre at 0.62 - 0.272 = 0.348 and spans 0.028 to 0.668; the other shapes have
    // theirs at 0.359 and span 0.099 to 0.619.
    const float v = crown_bottom - rv * 0.85f;
    if (dead) {
        // A withered crown: a few brown tufts on bare branches.
        dead_branches(c, seed, ru * 0.9f);
        for (int i = 0; i < 5; ++i)
            c.ellipse(0.5f + (hash1(i, seed) - 0.5f) * ru * 1.4f, v + (hash1(i, seed + 1) - 0.5f) * rv, ru * 0.25f, rv * 0.2f,
                      ramp::autumn, -0.15f, 0.8f, seed + i);
    } else {
        leafy(c, 0.5f, v, ru, rv, *s.leaves, seed);
        if (s.crown == Crown::Weeping)
            for (int i = 0; i < 14; ++i) {
                // Dividing by 13 puts the first and last of the 14 strands exactly at 0.9 of the
                // radius on either side. For a half width of 0.44 they run from 0.104 to 0.896.
                const float u = 0.5f + (static_cast<float>(i) / 13.0f - 0.5f) * ru * 1.8f;
                // Strands start on the crown's centre line and hang 0.9 to 1.4 vertical radii,
                // that is to between 0.593 and 0.723, so the longer ones show below the crown's
                // edge at 0.619.
                c.stick(u, v, u + 0.01f, v + rv * (0.9f + 0.5f * hash1(i, seed)), 2.2f, *s.leaves, 0.1f);
            }
        // Picking removes blossoms as well as fruit, because accents() handles both.
        if (!picked) accents(c, 0.5f, v, ru, rv, s, seed, false);
    }
    c.outline();
}

void paint_stump(Canvas& c) {
    // Roots, a short trunk and the cut face with its rings on top.
    c.poly({{0.12f, 1.0f}, {0.3f, 0.82f}, {0.38f, 1.0f}}, ramp::bark, -0.1f);
    c.poly({{0.88f, 1.0f}, {0.7f, 0.82f}, {0.62f, 1.0f}}, ramp::bark, -0.2f);
    c.rect(0.22f, 0.42f, 0.78f, 0.98f, ramp::bark, -0.05f, 0.4f, 5);
    // The cut face shares its centre line with the top edge of the trunk rectangle at 0.42, and
    // its radius of 0.28 equals half the rectangle's width. That hides the straight edge, so both
    // shapes have to be changed together.
    c.ellipse(0.5f, 0.42f, 0.28f, 0.16f, ramp::wood_light, 0.2f);
    c.ellipse(0.5f, 0.42f, 0.17f, 0.09f, ramp::wood, 0.1f);
    c.ellipse(0.5f, 0.42f, 0.07f, 0.04f, ramp::wood_light, 0.2f);
    c.line(0.5f, 0.42f, 0.68f, 0.36f, 0.8f, ramp::bark[1]);  // a crack
    c.outline();
}


// ---- plants and herbs --------------------------------------------------------------------------

namespace {

// Draws n blades rising from the bottom edge. height is the tallest possible blade as a fraction
// of the canvas, and each blade gets 55 to 100 percent of it.
void blades(Canvas& c, int n, const Ramp& r, int seed, float height = 0.95f, float width = 2.0f) {
    for (int i = 0; i < n; ++i) {
        // Blades stand in the middle of equal slots between 0.12 and 0.88, so they never bunch up
        // whatever n is. Five blades stand at 0.196, 0.348, 0.5, 0.652 and 0.804.
        const float base = 0.12f + 0.76f * (static_cast<float>(i) + 0.5f) / static_cast<float>(n);
        const float lean = (hash1(i, seed) - 0.5f) * 0.5f;
        const float top = 1.0f - height * (0.55f + 0.45f * hash1(i, seed + 1));
        // The lower half takes 60 percent of the lean and the upper half the rest, which bends the
        // blade slightly at the joint. The upper stick is thinner and has a higher shade offset,
        // to suggest a tip.
        c.stick(base, 1.0f, base + lean * 0.6f, (1 + top) / 2, width, r, 0.0f);
        c.stick(base + lean * 0.6f, (1 + top) / 2, base + lean, top, width * 0.6f, r, 0.15f);
    }
}

void fern(Canvas& c, int seed) {
    for (int i = 0; i < 7; ++i) {
        const float a = -2.9f + static_cast<float>(i) * 0.38f;
        const float eu = 0.5f + std::cos(a) * 0.46f, ev = 0.95f + std::sin(a) * 0.8f;
        c.stick(0.5f, 1.0f, eu, ev, 1.6f, ramp::leaf, 0.0f);
        for (int k = 1; k < 6; ++k) {
            // Leaflets sit at sixths along the frond, skipping the root and the tip, and shrink
            // outward: the first is about 0.065 wide in radius and the fifth about 0.019.
            const float t = static_cast<float>(k) / 6.0f;
            const float lu = 0.5f + (eu - 0.5f) * t, lv = 1.0f + (ev - 1.0f) * t;
            c.ellipse(lu, lv, 0.07f * (1.1f - t), 0.05f * (1.1f - t), ramp::leaf_light, 0.0f, 0, seed + k);
        }
    }
}

// Foliage comes from leafy(), and the berries are dotted over it inside the box 0.25 to 0.75 by
// 0.40 to 0.75. The caller does the outline.
void bush(Canvas& c, int seed, bool berries) {
    leafy(c, 0.5f, 0.6f, 0.44f, 0.36f, ramp::leaf, seed, 7);
    if (berries)
        for (int i = 0; i < 6; ++i)
            c.dot(0.25f + 0.5f * hash1(i, seed + 3), 0.4f + 0.35f * hash1(i, seed + 4), 1.5f, ramp::red_bloom[3]);
}

struct HerbLook {
    int style;  // 0 blades, 1 broad leaves, 2 vine, 3 flowering stems
    const Ramp* leaves;
    // Null means no flowers. This is independent of style, so a broad-leaved or vine herb can have
    // flowers too.
    const Ramp* flower;
};

HerbLook herb_look(shared::world::Herb h) {
    using namespace ramp;
    // As with the tree table, row order must follow the numeric values of Herb, and a value past
    // the end takes row 0.
    static const HerbLook table[] = {
        {1, &leaf_light, &gold},          // Khamin: turmeric
        {1, &leaf, &straw},               // Khing: ginger
        {1, &leaf_dark, &pink_bloom},     // Kha: galangal
        {1, &leaf_light, &yellow_leaf},   // Phlai
        {1, &leaf, &soil},                // Krachai
        {0, &leaf_light, nullptr},        // Takhrai: lemongrass
        {3, &leaf, &white_bloom},         // Fathalai
        {2, &leaf_light, nullptr},        // Buabok: pennywort
        {0, &leaf_dark, nullptr},         // WanHangchorakhe: aloe
        {0, &leaf, nullptr},              // Toei: pandan
        {3, &leaf_dark, &purple_bloom},   // Kaphrao: holy basil
        {3, &leaf, &purple_bloom},        // Horapha: basil
        {3, &leaf_light, &white_bloom},   // Maenglak
        {2, &leaf_dark, nullptr},         // Chaphlu
        {2, &leaf, &red_bloom},           // SaletPhangphon
        {2, &leaf_light, &yellow_leaf},   // Boraphet
        {2, &leaf, &purple_bloom},        // Rangchuet
        {2, &leaf_dark, &crystal_blue},   // Anchan: butterfly pea
        {3, &leaf, &red_bloom},           // Krachiap: roselle
        {1, &leaf_dark, &leaf_light},     // Makrut
    };
    const auto i = static_cast<std::size_t>(h);
    return table[i < std::size(table) ? i : 0];
}

void herb(Canvas& c, shared::world::Herb h) {
    const HerbLook look = herb_look(h);
    const int seed = 400 + static_cast<int>(h) * 5;
    switch (look.style) {
        case 0: blades(c, 7, *look.leaves, seed, 0.95f, 2.2f); break;
        case 1:
            for (int i = 0; i < 5; ++i) {
                // Five leaves fan from -2.6 to -0.52 radians, roughly symmetric about straight up,
                // on an arc around the plant's foot.
                const float a = -2.6f + static_cast<float>(i) * 0.52f;
                const float eu = 0.5f + std::cos(a) * 0.36f, ev = 0.92f + std::sin(a) * 0.62f;
                c.stick(0.5f, 1.0f, (0.5f + eu) / 2, (1.0f + ev) / 2, 1.2f, ramp::leaf_dark);
                c.ellipse(eu, ev, 0.13f, 0.2f, *look.leaves, 0.05f, 0.2f, seed + i);
            }
            break;
        case 2:
            for (int i = 0; i < 9; ++i) {
                const float u = 0.18f + 0.64f * hash1(i, seed), v = 0.45f + 0.5f * hash1(i, seed + 1);
                c.stick(0.5f, 0.98f, u, v, 1, ramp::leaf_dark);
                c.ellipse(u, v, 0.11f, 0.09f, *look.leaves, 0.05f, 0.1f, seed + i);
            }
            break;
        // Style 3 lands here, and so would any style number not listed above.
        default:
            for (int i = 0; i < 4; ++i) {
                const float u = 0.3f + 0.13f * static_cast<float>(i), top = 0.15f + 0.2f * hash1(i, seed);
                c.stick(0.5f, 1.0f, u, top, 1.3f, ramp::leaf_dark);
                // Three leaves per stem alternate left, right, left, starting 0.15 below the tip
                // and 0.18 apart, which leaves the tip itself free.
                for (int k = 0; k < 3; ++k) c.ellipse(u + (k % 2 ? 0.07f : -0.07f), top + 0.15f + 0.18f * static_cast<float>(k), 0.09f, 0.06f, *look.leaves);
            }
            break;
    }
    // Flowers are painted after all leaf styles and kept between 0.2 and 0.55 in height, so they
    // lie on the upper part of the plant, in front of the leaves.
    if (look.flower)
        for (int i = 0; i < 5; ++i)
            c.ellipse(0.25f + 0.5f * hash1(i, seed + 8), 0.2f + 0.35f * hash1(i, seed + 9), 0.07f, 0.06f, *look.flower, 0.15f);
    c.outline();
}

// ---- stone, ore and crystal --------------------------------------------------------------------

void boulder(Canvas& c, const Ramp& r, int seed, int lumps) {
    // One large mass gives the silhouette and the lumps break its surface. No outline is drawn
    // here, because ore() still has to add metal on top and then outline the whole.
    c.ellipse(0.5f, 0.62f, 0.46f, 0.36f, r, -0.05f, 0.35f, seed);
    for (int i = 0; i < lumps; ++i) {
        const float u = 0.22f + 0.56f * hash1(i, seed), v = 0.45f + 0.35f * hash1(i, seed + 1);
        c.ellipse(u, v, 0.2f + 0.1f * hash1(i, seed + 2), 0.18f, r, 0.05f, 0.4f, seed + i);
    }
    // Cracks and a few moss flecks.
    for (int i = 0; i < 3; ++i) {
        const float u = 0.3f + 0.4f * hash1(i, seed + 5), v = 0.4f + 0.3f * hash1(i, seed + 6);
        c.line(u, v, u + 0.06f, v + 0.12f, 0.6f, r[1]);
    }
    // Moss is limited to heights 0.32 to 0.42, just under the top of the main mass at 0.26, where
    // it would gather on a real stone.
    for (int i = 0; i < 5; ++i) c.dot(0.3f + 0.4f * hash1(i, seed + 11), 0.32f + 0.1f * hash1(i, seed + 12), 1.2f, ramp::leaf[2]);
}

// Two facets share the edge from the foot to the tip, and their different shade offsets make that
// edge visible. Shoulders sit at 80 percent of the height and 60 percent of the half width. The
// large shard in crystals() has its tip at (0.52, 0.02) and shoulders at 0.424 and 0.616 across,
// at height 0.21.
void shard(Canvas& c, float u, float base, float half, float height, float tilt, const Ramp& r, int seed) {
    const float tu = u + tilt;
    c.poly({{u - half, base}, {tu - half * 0.6f, base - height * 0.8f}, {tu, base - height}, {u, base + 0.02f}}, r, -0.1f, seed);
    c.poly({{u, base + 0.02f}, {tu, base - height}, {tu + half * 0.6f, base - height * 0.8f}, {u + half, base}}, r, 0.25f, seed + 1);
}

void crystals(Canvas& c, const Ramp& r, int seed) {
    c.ellipse(0.5f, 0.9f, 0.42f, 0.1f, ramp::stone_dark);
    shard(c, 0.3f, 0.95f, 0.12f, 0.55f, -0.08f, r, seed);
    shard(c, 0.72f, 0.95f, 0.11f, 0.5f, 0.07f, r, seed + 3);
    // The tall middle shard comes last so that it overlaps the two at the sides. The seeds step by
    // 3 because shard() uses both seed and seed + 1.
    shard(c, 0.5f, 0.97f, 0.16f, 0.95f, 0.02f, r, seed + 6);
    c.outline(0.35f);
    // The glint is set after the outline pass, so that pass cannot change it.
    c.dot(0.48f, 0.2f, 1.2f, r[4]);
}

void ore(Canvas& c, const Ramp& rock, const Ramp& metal, int seed) {
    boulder(c, rock, seed, 3);
    for (int i = 0; i < 7; ++i) {
        // The offsets 20 and 21 keep the metal apart from the hashes boulder() uses. With the
        // plain seed, the first three nuggets would take the same u as the three lumps, since the
        // formula for u is identical.
        const float u = 0.22f + 0.56f * hash1(i, seed + 20), v = 0.4f + 0.42f * hash1(i, seed + 21);
        c.poly({{u - 0.06f, v}, {u, v - 0.07f}, {u + 0.07f, v - 0.01f}, {u + 0.01f, v + 0.06f}}, metal, 0.15f);
    }
    c.outline(0.35f);
}

// ---- animals -----------------------------------------------------------------------------------

void rabbit(Canvas& c, bool sitting) {
    const Ramp& fur = ramp::stone_warm;
    c.ellipse(0.45f, 0.72f, 0.34f, 0.24f, fur, 0.1f);
    // Sitting only lifts the head by 0.08. The ears keep their place in both poses because their
    // roots at 0.36 lie inside the head either way: its top is at 0.25 or 0.33.
    c.ellipse(0.72f, sitting ? 0.42f : 0.5f, 0.2f, 0.17f, fur, 0.15f);
    c.stick(0.7f, 0.36f, 0.66f, 0.06f, 1.6f, fur, 0.1f);
    c.stick(0.78f, 0.36f, 0.84f, 0.08f, 1.6f, fur, 0.05f);
    c.ellipse(0.14f, 0.68f, 0.08f, 0.07f, ramp::white_bloom, 0.2f);
    c.outline();
    c.dot(0.78f, 0.44f, 1, ramp::dark[0]);
}

void deer(Canvas& c) {
    const Ramp& fur = ramp::wood_light;
    // Legs come before the body, whose ellipse then covers their upper ends at 0.55.
    for (float u : {0.3f, 0.38f, 0.66f, 0.74f}) c.stick(u, 0.55f, u, 0.98f, 2, ramp::wood);
    c.ellipse(0.5f, 0.5f, 0.3f, 0.16f, fur, 0.05f);
    c.stick(0.75f, 0.45f, 0.82f, 0.22f, 4, fur, 0.1f);
    c.ellipse(0.86f, 0.2f, 0.1f, 0.08f, fur, 0.15f);
    c.line(0.84f, 0.12f, 0.78f, 0.0f, 1, ramp::bark[3]);
    c.line(0.88f, 0.12f, 0.95f, 0.0f, 1, ramp::bark[3]);
    c.ellipse(0.2f, 0.42f, 0.05f, 0.05f, ramp::white_bloom);
    c.outline();
    // The eye follows the outline, as in rabbit(), so the single dot stays as painted.
    c.dot(0.88f, 0.19f, 1, ramp::dark[0]);
}

}  // namespace

// Follows the layout and seed offsets of crystals() with shorter shards: 0.35, 0.3 and 0.45 tall
// against 0.55, 0.5 and 0.95. Keep the two in step if a shard is moved, so a cluster and its stub
// still match.
void paint_crystal_stub(Canvas& c, const Ramp& r, int seed) {
    // The stone bed with the broken-off bases of the shards.
    c.ellipse(0.5f, 0.8f, 0.44f, 0.2f, ramp::stone_dark);
    shard(c, 0.3f, 0.92f, 0.12f, 0.35f, -0.03f, r, seed);
    shard(c, 0.7f, 0.92f, 0.11f, 0.3f, 0.03f, r, seed + 3);
    shard(c, 0.5f, 0.95f, 0.15f, 0.45f, 0.0f, r, seed + 6);
    c.outline(0.35f);
}

// ---- dispatch ----------------------------------------------------------------------------------

bool is_nature(PropKind kind) {
    // This list must name the same variants as the switch in paint_nature. A variant listed here
    // but not there would end up with nothing painted except the outline pass.
    switch (kind.variant) {
        case V::PineTree: case V::OakTree: case V::AutumnTree: case V::Bush: case V::Fern: case V::RockSmall:
        case V::Boulder: case V::DeadTree: case V::MossyLog: case V::GlowMushrooms: case V::Stalagmite:
        case V::CrystalCluster: case V::IronVein: case V::Rabbit: case V::Deer: case V::Branch: case V::Tuft:
        case V::Tree: case V::DeadFruit: case V::Herb: case V::Pebbles: case V::MithrilGold: case V::MithrilBlue:
        case V::CrystalBlue: case V::CrystalGreen: case V::CrystalPurple: case V::CrystalYellow: case V::EggSac:
            return true;
        default:
            return false;
    }
}

// Paints one prop. Cases that end in break share the outline at the bottom; those that return call
// a painter that has already outlined its work, and a second pass would be applied on top of it.
void paint_nature(Canvas& c, PropKind kind, Look look) {
    // The seed makes the same prop come out the same on each run. Twin shifts it by 1000 for a
    // second arrangement: variant 2 with payload 1 gives 37, or 1037 for the twin. Trees and herbs
    // ignore it and derive their own seed.
    const int seed = kind.variant * 17 + kind.payload * 3 + (look == Look::Twin ? 1000 : 0);
    switch (kind.variant) {
        // Three tiers is the smallest count whose lowest skirt still covers the top of the trunk
        // in conifer().
        case V::PineTree: conifer(c, ramp::leaf_dark, seed, look == Look::Iso ? 3 : 5); break;
        case V::OakTree:
            trunk(c, 0.5f, 0.1f);
            leafy(c, 0.5f, 0.33f, 0.46f, 0.3f, ramp::leaf, seed);
            break;
        case V::AutumnTree:
            trunk(c, 0.55f, 0.09f);
            leafy(c, 0.5f, 0.36f, 0.42f, 0.32f, ramp::autumn, seed);
            break;
        case V::Bush: bush(c, seed, look != Look::Iso); break;
        case V::Fern: fern(c, seed); break;
        case V::Tuft: blades(c, 9, ramp::leaf_light, seed, 0.95f, 1.6f); break;
        case V::DeadTree: dead_branches(c, seed, 0.38f); break;
        // The payload carries the species number. It is cast unchecked, and species() handles
        // values beyond its table.
        case V::Tree: paint_tree(c, static_cast<Tree>(kind.payload), false); return;
        case V::DeadFruit: paint_tree(c, static_cast<Tree>(kind.payload), true); return;
        case V::Herb: herb(c, static_cast<shared::world::Herb>(kind.payload)); return;
        case V::RockSmall:
            c.ellipse(0.4f, 0.66f, 0.34f, 0.3f, ramp::stone, 0, 0.3f, seed);
            c.ellipse(0.72f, 0.78f, 0.22f, 0.2f, ramp::stone, 0.05f, 0.3f, seed + 1);
            break;
        case V::Boulder: boulder(c, ramp::stone, seed, look == Look::Twin ? 6 : 4); break;
        case V::Pebbles:
            // The payload adds up to two stones, so a payload of 4 gives six. It also feeds the
            // seed, which changes their arrangement.
            for (int i = 0; i < 5 + kind.payload % 3; ++i)
                c.ellipse(0.15f + 0.7f * hash1(i, seed), 0.45f + 0.4f * hash1(i, seed + 1), 0.12f, 0.14f, ramp::stone_warm, 0, 0.2f, seed + i);
            break;
        case V::Stalagmite:
            c.poly({{0.12f, 1.0f}, {0.42f, 0.05f}, {0.58f, 0.12f}, {0.88f, 1.0f}}, ramp::stone_warm, 0, seed);
            // Repaints the right side of the cone with a lower shade offset, reusing the first
            // shape's right-hand corners so the silhouette stays the same.
            c.poly({{0.5f, 1.0f}, {0.5f, 0.1f}, {0.58f, 0.12f}, {0.88f, 1.0f}}, ramp::stone_warm, -0.2f, seed);
            break;
        case V::CrystalCluster: crystals(c, ramp::crystal_purple, seed); return;
        case V::CrystalBlue: crystals(c, ramp::crystal_blue, seed); return;
        case V::CrystalGreen: crystals(c, ramp::crystal_green, seed); return;
        case V::CrystalPurple: crystals(c, ramp::crystal_purple, seed + 2); return;
        case V::CrystalYellow: crystals(c, ramp::crystal_yellow, seed); return;
        case V::IronVein: ore(c, ramp::stone_dark, ramp::autumn, seed); return;
        case V::MithrilGold: ore(c, ramp::stone_dark, ramp::gold, seed); return;
        case V::MithrilBlue: ore(c, ramp::stone_dark, ramp::mithril, seed); return;
        case V::MossyLog:
            c.stick(0.06f, 0.65f, 0.94f, 0.65f, 11, ramp::bark, 0.05f);
            c.ellipse(0.06f, 0.65f, 0.06f, 0.32f, ramp::wood_light, 0.1f);
            for (int i = 0; i < 8; ++i) c.ellipse(0.15f + 0.1f * static_cast<float>(i), 0.38f, 0.08f, 0.12f, ramp::leaf_light, 0, 0.4f, seed + i);
            break;
        case V::Branch:
            c.stick(0.05f, 0.8f, 0.95f, 0.6f, 3, ramp::bark, 0.1f);
            c.stick(0.45f, 0.7f, 0.6f, 0.3f, 2, ramp::bark, 0.1f);
            c.stick(0.7f, 0.65f, 0.85f, 0.35f, 1.5f, ramp::bark, 0.1f);
            // Comparing floats is exact here because u takes its value from the same 0.3f literal.
            // That leaf sits on the main stem, and the other two at the ends of the side twigs.
            for (float u : {0.6f, 0.85f, 0.3f}) c.ellipse(u, u == 0.3f ? 0.72f : 0.32f, 0.07f, 0.07f, ramp::leaf, 0.05f);
            break;
        case V::GlowMushrooms:
            for (int i = 0; i < 4; ++i) {
                // Stems stand at 0.18, 0.39, 0.60 and 0.81 with heights from 0.35 to 0.65, and
                // each cap is centred on its stem's upper end.
                const float u = 0.18f + 0.21f * static_cast<float>(i), h = 0.35f + 0.3f * hash1(i, seed);
                c.stick(u, 1.0f, u, 1.0f - h, 2, ramp::bone);
                c.ellipse(u, 1.0f - h, 0.12f, 0.1f, ramp::glow, 0.2f);
            }
            break;
        case V::Rabbit: rabbit(c, look == Look::Twin); return;
        case V::Deer: deer(c); return;
        case V::EggSac:
            for (int i = 0; i < 5; ++i)
                c.ellipse(0.3f + 0.1f * static_cast<float>(i), 0.62f + (i % 2) * 0.12f, 0.22f, 0.25f, ramp::bone, 0.1f, 0.1f, seed + i);
            // The threads start evenly spaced at height 0.4 and all meet at (0.5, 0.95), which
            // ties the separate eggs together.
            for (int i = 0; i < 4; ++i) c.line(0.2f + 0.2f * static_cast<float>(i), 0.4f, 0.5f, 0.95f, 0.5f, ramp::white_bloom[4]);
            break;
        default: break;
    }
    c.outline();
}

// ---- ground ------------------------------------------------------------------------------------

namespace {

// Cells of a repeating Voronoi pattern: distance to the nearest and second nearest point and the
// nearest cell's id.
struct Cells {
    float d1, d2;
    int id;
};
// Looks at the point's own cell and its eight neighbours. One unit of x or y is one cell, and
// period is the number of cells after which the pattern repeats; it must be positive.
Cells voronoi(float x, float y, int period, int seed) {
    const int xi = static_cast<int>(std::floor(x)), yi = static_cast<int>(std::floor(y));
    // 9 exceeds any distance possible within the three by three cells, so the first candidate
    // always replaces it.
    Cells out{9, 9, 0};
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            const int cx = xi + dx, cy = yi + dy;
            // Adding the period before the second remainder handles negative cells, as C++ keeps
            // the sign: with a period of 4, cell -1 becomes -1, then 3. Without it the left and
            // top edges would hash other cells than the right and bottom ones.
            const int wx = ((cx % period) + period) % period, wy = ((cy % period) + period) % period;
            // The position uses the unwrapped cell and the hash the wrapped one. That lets a cell
            // beyond the edge lie at its true distance yet have the same point as its counterpart
            // on the opposite side, so tiles join without a seam.
            const float fx = static_cast<float>(cx) + 0.15f + 0.7f * hash(wx, wy, seed);
            const float fy = static_cast<float>(cy) + 0.15f + 0.7f * hash(wx, wy, seed + 1);
            const float d = std::hypot(x - fx, y - fy);
            // The old nearest distance moves down to second place. The braces read out.d1 before
            // the assignment overwrites it.
            if (d < out.d1) out = {d, out.d1, wy * period + wx};
            else if (d < out.d2) out.d2 = d;
        }
    return out;
}

// Sets every pixel from f(x, y), replacing whatever was on the canvas. A lambda with several
// returns must yield the same type from each, so a raw ramp entry and Canvas::shade have to agree.
template <class F>
void each(Canvas& c, F f) {
    for (int y = 0; y < c.height(); ++y)
        for (int x = 0; x < c.width(); ++x) c.put(x, y, f(x, y));
}

void grass(Canvas& c, int seed, float light) {
    const int w = c.width();
    // Makes the width exactly 8 noise cells, matching the 8 passed to fbm so the pattern closes at
    // the edge. Both axes are scaled by the width, which assumes a square canvas.
    const float per = static_cast<float>(w) / 8.0f;
    each(c, [&](int x, int y) {
        const float n = fbm(static_cast<float>(x) / per, static_cast<float>(y) / per, seed, 3, 8);
        // Halving y gives two stacked pixels the same hash, so the bright specks are short upright
        // strokes rather than single dots.
        const float blade = hash(x, y / 2, seed + 5) > 0.86f ? 0.18f : 0.0f;
        return Canvas::shade(ramp::leaf, 0.35f + (n - 0.5f) * 0.9f + blade + light, x, y);
    });
}

void rocky(Canvas& c, const Ramp& r, int seed, float cell_count, float light, bool mossy) {
    const int w = c.width();
    // cell_count must be a whole number. With 6.5 the period would be cut to 6 while 6.5 cells
    // were drawn, and the tile edges would no longer meet.
    const int period = static_cast<int>(cell_count);
    each(c, [&](int x, int y) {
        const float fx = static_cast<float>(x) / static_cast<float>(w) * cell_count;
        const float fy = static_cast<float>(y) / static_cast<float>(w) * cell_count;
        const Cells v = voronoi(fx, fy, period, seed);
        // The noise runs at twice the cell frequency, so its period is doubled as well to repeat
        // at the same edge.
        const float n = fbm(fx * 2, fy * 2, seed + 3, 3, period * 2);
        float t = 0.45f + (n - 0.5f) * 0.6f + (hash1(v.id, seed) - 0.5f) * 0.3f + light;
        // The two nearest points are almost equally far away only near a cell border, so this
        // darkens a thin crack there. Distances of 0.40 and 0.45 differ by 0.05 and fall in the
        // crack.
        if (v.d2 - v.d1 < 0.08f) t -= 0.35f;
        // Moss takes over the shade already computed, so cracks and light and dark cells still
        // show through it.
        if (mossy && fbm(fx, fy, seed + 9, 2, period) > 0.62f) return Canvas::shade(ramp::leaf_dark, t, x, y);
        return Canvas::shade(r, t, x, y);
    });
}

void stones(Canvas& c, const Ramp& between, const Ramp& r, int seed, float cell_count, float gap) {
    const int w = c.width();
    const int period = static_cast<int>(cell_count);
    each(c, [&](int x, int y) {
        const float fx = static_cast<float>(x) / static_cast<float>(w) * cell_count;
        const float fy = static_cast<float>(y) / static_cast<float>(w) * cell_count;
        const Cells v = voronoi(fx, fy, period, seed);
        // The same border test as in rocky(), but here the strip becomes a joint filled with the
        // other ramp. A larger gap means wider joints and smaller stones.
        if (v.d2 - v.d1 < gap) return Canvas::shade(between, 0.3f + hash(x, y, seed) * 0.2f, x, y);
        // Stones darken away from their centre point, which makes them look domed: 0.75 at the
        // centre and 0.45 at a distance of 0.5, before the variation per stone.
        const float t = 0.75f - v.d1 * 0.6f + (hash1(v.id, seed) - 0.5f) * 0.3f;
        return Canvas::shade(r, t, x, y);
    });
}

void boards(Canvas& c, const Ramp& r, int seed, int rows) {
    const int w = c.width(), h = c.height();
    each(c, [&](int x, int y) {
        const int row = y * rows / h;
        const int in_row = y - row * h / rows;
        const int shift = static_cast<int>(hash1(row, seed) * static_cast<float>(w));
        const int len = w / 2;
        // Each row holds two boards, shifted by a random amount and wrapped round the edge so that
        // end joints do not line up. For w = 64 and shift 10, x = 60 wraps to 6 and belongs to
        // board 0. An even width is needed for the two halves to fit exactly.
        const int board = ((x + shift) % w) / len;
        if (in_row == 0 || ((x + shift) % len) == 0) return r[0];
        // Dividing only x by 6 stretches the noise into streaks along the board. Row and board
        // enter the seed so the grain does not run on across a joint.
        const float grain = noise(static_cast<float>(x) / 6.0f, static_cast<float>(y), seed + row * 7 + board, 0);
        return Canvas::shade(r, 0.45f + (grain - 0.5f) * 0.5f + (hash1(row * 2 + board, seed) - 0.5f) * 0.25f, x, y);
    });
}

void flags(Canvas& c, int seed) {
    const int w = c.width();
    each(c, [&](int x, int y) {
        const int tile = w / 2;
        const int tx = x / tile, ty = y / tile, ix = x % tile, iy = y % tile;
        // Odd rows are shifted by half a tile, as in brickwork. With w = 64, row 0 has its upright
        // joints at x = 0 and 32, and row 1 at 16 and 48, each two pixels wide.
        const int off = ty % 2 ? tile / 2 : 0;
        const int jx = (x + off) % tile;
        if (iy < 2 || jx < 2) return ramp::stone_dark[1];
        (void)ix;
        const float n = noise(static_cast<float>(x) / 5.0f, static_cast<float>(y) / 5.0f, seed + tx + ty * 3, 0);
        return Canvas::shade(ramp::stone, 0.5f + (n - 0.5f) * 0.4f - (static_cast<float>(iy) / static_cast<float>(tile)) * 0.15f, x, y);
    });
}

void woven(Canvas& c, const Ramp& base, const Ramp& trim, int seed, bool stripes) {
    const int w = c.width();
    each(c, [&](int x, int y) {
        const float n = hash(x, y, seed) * 0.15f;
        if (stripes) {
            // On a square canvas this gives eight bands in a cycle of base, trim, base, straw,
            // which fits twice and therefore repeats cleanly.
            const int band = (y * 8 / w) % 4;
            const Ramp& r = band == 1 ? trim : band == 3 ? ramp::straw : base;
            return Canvas::shade(r, 0.45f + n + ((x + y) % 4 == 0 ? -0.12f : 0.0f), x, y);
        }
        const int cx = x % (w / 2) - w / 4, cy = y % (w / 2) - w / 4;
        // In each quarter of the canvas, points with a constant sum of absolute offsets form a
        // diamond. With w = 64 the two rings have sums of 10 and 5; the exact comparison on
        // integers keeps the lines thin.
        const bool diamond = std::abs(cx) + std::abs(cy) == w / 6 || std::abs(cx) + std::abs(cy) == w / 12;
        return Canvas::shade(diamond ? trim : base, 0.45f + n + (diamond ? 0.2f : 0.0f), x, y);
    });
}

void water(Canvas& c, int seed) {
    const int w = c.width();
    const float per = static_cast<float>(w) / 6.0f;
    each(c, [&](int x, int y) {
        const float fx = static_cast<float>(x) / per, fy = static_cast<float>(y) / per;
        const float n = fbm(fx, fy, seed, 3, 6);
        // fy runs from 0 to 6 over a square canvas, so the sine makes six whole waves and meets
        // itself at the edge. The noise term bends the crests so they are not straight lines.
        const float wave = std::sin((fy * 6.2831853f / 6.0f) * 6 + n * 6);
        float t = 0.45f + (n - 0.5f) * 0.7f;
        // Only the very top of the wave passes 0.93, about 12 percent of a cycle, which leaves
        // narrow highlights.
        if (wave > 0.93f) t += 0.3f;
        return Canvas::shade(ramp::water, t, x, y);
    });
}

}  // namespace

// Maps a texture name to a painter and its settings. A name that matches nothing leaves the canvas
// untouched and reports no error. The cell counts handed to rocky() and stones() have to stay
// whole numbers.
void paint_ground(Canvas& c, std::string_view name) {
    if (name == "hd_grass") grass(c, 11, 0);
    else if (name == "ground_grass") grass(c, 12, 0.05f);
    else if (name == "hd_dirt") rocky(c, ramp::dirt, 21, 12, 0.05f, false);
    else if (name == "cobblestone_v2") stones(c, ramp::dirt, ramp::stone, 31, 4, 0.09f);
    else if (name == "hd_water") water(c, 41);
    else if (name == "hd_cave_floor") rocky(c, ramp::stone_warm, 51, 6, -0.05f, false);
    else if (name == "hd_cave_floor_b") rocky(c, ramp::stone_warm, 52, 8, -0.1f, true);
    else if (name == "hd_cave_wall") rocky(c, ramp::stone_dark, 61, 4, 0.05f, false);
    else if (name == "ground_stones") stones(c, ramp::dirt, ramp::stone_warm, 71, 10, 0.12f);
    else if (name == "hd_cave_floor_purple") rocky(c, ramp::purple_rock, 81, 6, 0.05f, false);
    else if (name == "hd_cave_floor_purple_b") rocky(c, ramp::purple_rock, 82, 8, 0.0f, false);
    else if (name == "hd_cave_wall_purple") rocky(c, ramp::dark, 91, 4, 0.1f, false);
    else if (name == "void") each(c, [](int x, int y) { return Canvas::shade(ramp::dark, hash(x, y, 3) * 0.15f, x, y); });
    else if (name == "hd_floor_planks") boards(c, ramp::wood, 101, 4);
    else if (name == "hd_floor_stone") flags(c, 111);
    else if (name == "hd_carpet") woven(c, ramp::cloth_red, ramp::gold, 121, false);
    else if (name == "hd_rug") woven(c, ramp::cloth_blue, ramp::cloth_red, 131, true);
}

// ---- cliffs ------------------------------------------------------------------------------------

void paint_cliff(Canvas& c, bool purple) {
    const Ramp& r = purple ? ramp::purple_rock : ramp::stone_warm;
    const int w = c.width(), h = c.height();
    const int seed = purple ? 141 : 151;
    each(c, [&](int x, int y) {
        const float fx = static_cast<float>(x) / static_cast<float>(w) * 24.0f;
        const float fy = static_cast<float>(y) / static_cast<float>(h);
        // Vertical fluted columns of rock, lit on their left, a light rim on top, dark at the foot.
        const float col = fx + fbm(fx * 0.3f, fy * 2, seed, 2, 0) * 1.5f;
        const float f = col - std::floor(col);
        // One random brightness per column, taken from its whole number. The remainder maps column
        // 24 back to column 0.
        const float ridge = hash(static_cast<int>(std::floor(col)) % 24, 0, seed);
        // The shade falls across a column from 0.65 to 0.20 and then jumps back at the next, which
        // makes the sharp flutes. Halfway across with a neutral ridge it is 0.425, and halfway
        // down the cliff the later height term lowers that to 0.25.
        float t = 0.65f - f * 0.45f + (ridge - 0.5f) * 0.25f;
        t += (fbm(fx, fy * 6, seed + 1, 3, 24) - 0.5f) * 0.3f;
        t -= fy * 0.35f;
        if (fy < 0.08f) t += 0.35f;
        return Canvas::shade(r, t, x, y);
    });
}

// ---- atlas cells -------------------------------------------------------------------------------

void paint_decor(Canvas& c, int cell) {
    // cell / 5 picks the group and cell % 5 the item within it. Cell 7 is group 1, item 2, which
    // paints four mushrooms. Cells from 20 upward all fall into the last group.
    const int seed = 700 + cell * 11;
    // Must keep five entries, because it is indexed with cell % 5.
    const Ramp* blooms[] = {&ramp::red_bloom, &ramp::yellow_leaf, &ramp::white_bloom, &ramp::purple_bloom, &ramp::pink_bloom};
    switch (cell / 5) {
        case 0:  // flower patches
            blades(c, 5, ramp::leaf, seed, 0.55f, 1.2f);
            for (int i = 0; i < 5; ++i)
                c.ellipse(0.2f + 0.6f * hash1(i, seed), 0.45f + 0.3f * hash1(i, seed + 1), 0.07f, 0.07f, *blooms[cell % 5], 0.2f);
            break;
        case 1:  // mushrooms and stumps
            // Items 0 to 2 give two, three and four mushrooms. Items 3 and 4 are both stumps and
            // differ only through the seed of the bark.
            if (cell % 5 < 3) {
                for (int i = 0; i < 2 + cell % 5; ++i) {
                    const float u = 0.25f + 0.2f * static_cast<float>(i);
                    c.stick(u, 0.95f, u, 0.7f, 1.5f, ramp::bone);
                    c.ellipse(u, 0.68f, 0.11f, 0.08f, cell % 5 == 1 ? ramp::straw : ramp::cloth_red, 0.15f);
                }
            } else {
                c.rect(0.25f, 0.6f, 0.75f, 0.95f, ramp::bark, 0, 0.3f, seed);
                c.ellipse(0.5f, 0.6f, 0.25f, 0.08f, ramp::wood_light, 0.1f);
            }
            break;
        case 2:  // stones and pebbles
            // The number of stones rises from one to five over the group, and odd and even cells
            // alternate between the two stone ramps.
            for (int i = 0; i < 1 + cell % 5; ++i)
                c.ellipse(0.25f + 0.5f * hash1(i, seed), 0.65f + 0.25f * hash1(i, seed + 1), 0.14f, 0.1f,
                          cell % 2 ? ramp::stone : ramp::stone_warm, 0, 0.3f, seed + i);
            break;
        case 3:  // pots, sacks, a bucket, a basket, a lantern
            switch (cell % 5) {
                case 0: c.ellipse(0.5f, 0.72f, 0.22f, 0.24f, ramp::roof_red, 0.05f); c.ellipse(0.5f, 0.5f, 0.12f, 0.05f, ramp::dark); break;
                case 1: c.ellipse(0.5f, 0.72f, 0.24f, 0.26f, ramp::straw, 0.05f); c.line(0.42f, 0.5f, 0.58f, 0.5f, 1, ramp::wood[1]); break;
                case 2: c.rect(0.32f, 0.55f, 0.68f, 0.95f, ramp::wood, 0.05f); c.line(0.32f, 0.62f, 0.68f, 0.62f, 1, ramp::iron[2]); break;
                case 3: c.ellipse(0.5f, 0.75f, 0.3f, 0.18f, ramp::straw, 0.0f, 0.1f, seed); c.ellipse(0.5f, 0.66f, 0.2f, 0.08f, ramp::red_bloom, 0.2f); break;
                default: c.rect(0.4f, 0.5f, 0.6f, 0.9f, ramp::iron); c.rect(0.43f, 0.58f, 0.57f, 0.82f, ramp::fire, 0.3f); break;
            }
            break;
        default:  // leaf litter, twigs, a puddle, bones, a bird
            switch (cell % 5) {
                case 0: for (int i = 0; i < 6; ++i) c.ellipse(0.2f + 0.6f * hash1(i, seed), 0.6f + 0.3f * hash1(i, seed + 1), 0.06f, 0.04f, ramp::autumn, 0.1f); break;
                case 1: c.stick(0.15f, 0.85f, 0.85f, 0.7f, 1.5f, ramp::bark, 0.1f); c.stick(0.5f, 0.78f, 0.6f, 0.6f, 1, ramp::bark); break;
                case 2: c.ellipse(0.5f, 0.75f, 0.4f, 0.16f, ramp::water, 0.2f); break;
                case 3: c.stick(0.25f, 0.8f, 0.75f, 0.72f, 1.8f, ramp::bone, 0.1f); c.ellipse(0.25f, 0.8f, 0.06f, 0.07f, ramp::bone); c.ellipse(0.75f, 0.72f, 0.06f, 0.07f, ramp::bone); break;
                default: c.ellipse(0.5f, 0.75f, 0.14f, 0.1f, ramp::cloth_blue, 0.1f); c.ellipse(0.62f, 0.66f, 0.07f, 0.06f, ramp::cloth_blue, 0.15f); c.dot(0.7f, 0.66f, 1, ramp::gold[3]); break;
            }
            break;
    }
    // One outline for all groups, so a new case should not add its own.
    c.outline(0.35f);
}

void paint_crop(Canvas& c, int cell) {
    // Here the cell number is the crop itself, not a group and item. Spacing seeds by 7 gives each
    // crop its own leaf pattern.
    const int seed = 800 + cell * 7;
    switch (cell) {
        case 0:  // cabbage
            c.ellipse(0.5f, 0.72f, 0.3f, 0.22f, ramp::leaf_light, 0.1f, 0.3f, seed);
            c.ellipse(0.5f, 0.68f, 0.16f, 0.12f, ramp::leaf_light, 0.3f);
            break;
        case 1: blades(c, 6, ramp::straw, seed, 0.9f, 1.5f); break;  // wheat
        case 2:  // carrots
            blades(c, 5, ramp::leaf, seed, 0.6f, 1.2f);
            // Only the top of the root shows, painted over the point where the leaves meet the
            // ground.
            c.ellipse(0.5f, 0.92f, 0.08f, 0.06f, ramp::autumn, 0.2f);
            break;
        case 3:  // pumpkin
            c.stick(0.1f, 0.85f, 0.4f, 0.75f, 1, ramp::leaf);
            c.ellipse(0.55f, 0.72f, 0.3f, 0.2f, ramp::autumn, 0.1f);
            c.line(0.55f, 0.55f, 0.55f, 0.9f, 0.5f, ramp::autumn[1]);
            break;
        case 4:  // corn
            for (float u : {0.35f, 0.65f}) {
                c.stick(u, 1.0f, u, 0.15f, 2, ramp::leaf, 0.05f);
                c.ellipse(u + 0.08f, 0.45f, 0.06f, 0.14f, ramp::gold, 0.1f);
                c.stick(u, 0.6f, u - 0.2f, 0.4f, 1.2f, ramp::leaf_light);
            }
            break;
        case 5:  // tomatoes
            leafy(c, 0.5f, 0.6f, 0.32f, 0.3f, ramp::leaf, seed, 5);
            // The box for the fruit, 0.3 to 0.7 by 0.5 to 0.8, lies inside the foliage ellipse, so
            // no tomato is centred off the plant.
            for (int i = 0; i < 5; ++i) c.ellipse(0.3f + 0.4f * hash1(i, seed), 0.5f + 0.3f * hash1(i, seed + 1), 0.07f, 0.07f, ramp::red_bloom, 0.2f);
            break;
        case 6:  // eggplants
            leafy(c, 0.5f, 0.55f, 0.3f, 0.28f, ramp::leaf_dark, seed, 5);
            // Centred at 0.78, the fruits reach down to 0.90 while the main foliage ellipse ends
            // at 0.83, so they appear to hang below the leaves.
            for (int i = 0; i < 3; ++i) c.ellipse(0.3f + 0.2f * static_cast<float>(i), 0.78f, 0.06f, 0.12f, ramp::purple_bloom, 0.05f);
            break;
        // Also catches any cell number outside 0 to 6, so an unexpected index paints chillies
        // rather than an empty cell.
        default:  // chillies
            leafy(c, 0.5f, 0.6f, 0.3f, 0.3f, ramp::leaf, seed, 5);
            for (int i = 0; i < 6; ++i) c.stick(0.3f + 0.08f * static_cast<float>(i), 0.55f, 0.3f + 0.08f * static_cast<float>(i), 0.7f, 1.2f, ramp::cloth_red, 0.2f);
            break;
    }
    c.outline(0.35f);
}

}  // namespace tools::art
