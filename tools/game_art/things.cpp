// Painters of made things: buildings and stalls, yard and mine props, rails, the wall textures.
//
// Sections: buildings · small things · dispatch · walls.
#include <algorithm>
#include <cmath>

#include "painters.hpp"

namespace tools::art {

using shared::world::PropKind;
using V = PropKind::Variant;

// ---- buildings ---------------------------------------------------------------------------------

namespace {

// Describes one front view for house(). The ramps are pointed to, not owned, and must outlive the
// call. paint_thing() fills the fields by position, so changing their order means changing each of
// its entries.
struct House {
    const Ramp* walls;
    const Ramp* roof;
    bool logs;
    bool chimney;
    const Ramp* sign;  // a hanging sign's colour, or none
    // Used directly as the height of the eaves: 0.48 puts the top of the walls 48% of the way down
    // the canvas.
    float roof_share;  // of the height
};

// Takes the centre and the full size of the pane. The frame is a larger rectangle painted first,
// and the pane then leaves 0.008 of it showing on each side.
void window_at(Canvas& c, float u, float v, float wu, float wv) {
    c.rect(u - wu / 2 - 0.008f, v - wv / 2 - 0.008f, u + wu / 2 + 0.008f, v + wv / 2 + 0.008f, ramp::wood, -0.1f);
    c.rect(u - wu / 2, v - wv / 2, u + wu / 2, v + wv / 2, ramp::fire, 0.1f);
    c.line(u, v - wv / 2, u, v + wv / 2, 1, ramp::wood[1]);
    c.line(u - wu / 2, v, u + wu / 2, v, 1, ramp::wood[1]);
}

// Paints from back to front: walls, door, windows, roof, chimney, sign. Each grained part adds its
// own offset to the seed, so their grain differs while the picture stays the same on each run.
void house(Canvas& c, const House& h, int seed) {
    const float eave = h.roof_share;
    // Walls.
    if (h.logs) {
        for (int i = 0; i < 9; ++i) {
            // Logs sit at the centres of nine equal bands from the eaves to 0.98; with eaves at
            // 0.48 the first is at 0.508 and the last at 0.952.
            const float v = eave + (0.98f - eave) * (static_cast<float>(i) + 0.5f) / 9.0f;
            // stick() takes its width in display units, so the band height in pixels is divided by
            // detail. The extra 0.5 makes neighbouring logs overlap instead of leaving gaps.
            c.stick(0.1f, v, 0.9f, v, (0.98f - eave) * static_cast<float>(c.height()) / 9.0f / c.detail() + 0.5f, *h.walls, 0.0f);
        }
    } else {
        // The wall starts slightly above the eaves so that the roof, painted later, covers the
        // joint.
        c.rect(0.1f, eave - 0.02f, 0.9f, 0.98f, *h.walls, 0, 0.25f, seed);
        for (float u : {0.1f, 0.5f, 0.88f}) c.rect(u, eave, u + 0.025f, 0.98f, ramp::wood, -0.1f);
        // Painted after the posts, so the stone course hides their feet.
        c.rect(0.1f, 0.94f, 0.9f, 0.985f, ramp::stone, 0, 0.2f, seed + 1);
    }
    // Door and windows.
    c.rect(0.42f, 0.72f, 0.58f, 0.98f, ramp::wood, -0.05f, 0.3f, seed + 2);
    // The knob sits near the right edge of the door, which ends at 0.58.
    c.dot(0.555f, 0.86f, 1.5f, ramp::gold[3]);
    // Windows hang 45% of the way down the wall, so they follow the eaves: with a roof share of
    // 0.48 their centre is at 0.705.
    window_at(c, 0.25f, eave + (0.98f - eave) * 0.45f, 0.1f, 0.1f);
    window_at(c, 0.75f, eave + (0.98f - eave) * 0.45f, 0.1f, 0.1f);
    // Roof: a gable seen from the front, shingles in rows.
    c.poly({{0.02f, eave + 0.03f}, {0.5f, 0.02f}, {0.98f, eave + 0.03f}}, *h.roof, 0.05f, seed + 3);
    // Five rows, leaving out the peak at 0 and the base at 6, where a line would have no length or
    // run along the eaves.
    for (int i = 1; i < 6; ++i) {
        const float v = 0.02f + (eave + 0.01f) * static_cast<float>(i) / 6.0f;
        // The gable's half width grows evenly from 0 at the peak to 0.48 at its base, so the
        // middle row, i = 3, reaches 0.24 to each side and ends on the slope.
        const float half = 0.48f * (v - 0.02f) / (eave + 0.01f);
        c.line(0.5f - half, v, 0.5f + half, v, 1, (*h.roof)[1]);
    }
    // A much darker strip under the gable reads as the thickness of the eaves and separates roof
    // from wall.
    c.poly({{0.02f, eave + 0.03f}, {0.98f, eave + 0.03f}, {0.96f, eave + 0.065f}, {0.04f, eave + 0.065f}}, *h.roof, -0.3f);
    if (h.chimney) {
        c.rect(0.7f, 0.06f, 0.78f, eave * 0.55f, ramp::stone, 0, 0.3f, seed + 4);
        c.rect(0.69f, 0.05f, 0.79f, 0.08f, ramp::stone_dark, 0.1f);
    }
    // The sign comes after the windows because it hangs in front of the right one's lower left
    // corner.
    if (h.sign) {
        c.line(0.62f, 0.68f, 0.76f, 0.68f, 1.5f, ramp::iron[1]);
        c.rect(0.66f, 0.69f, 0.76f, 0.77f, *h.sign, 0.1f);
    }
    // Darkens only pixels that touch transparency or the canvas edge, so the door and windows
    // inside the walls get no outline of their own.
    c.outline(0.4f);
}

void stall(Canvas& c, const Ramp& awning, const Ramp& goods, int seed) {
    for (float u : {0.12f, 0.86f}) c.rect(u, 0.3f, u + 0.04f, 0.98f, ramp::wood, 0);
    // The counter is painted over the posts and hides them below 0.6.
    c.rect(0.06f, 0.6f, 0.94f, 0.98f, ramp::wood_light, 0, 0.3f, seed);
    // Goods are 0.12 wide but 0.11 apart, so they overlap into one heap; centred at 0.57, they
    // also cover the counter's upper edge.
    for (int i = 0; i < 7; ++i)
        c.ellipse(0.16f + 0.11f * static_cast<float>(i), 0.57f, 0.06f, 0.05f, goods, 0.15f);
    for (int i = 0; i < 6; ++i) {
        const float u0 = 0.04f + 0.153f * static_cast<float>(i);
        c.poly({{u0, 0.08f}, {u0 + 0.153f, 0.08f}, {u0 + 0.153f, 0.3f}, {u0, 0.3f}}, i % 2 ? ramp::white_bloom : awning, 0.05f);
        // The scallop is centred on the strip's lower edge with half the strip's width as its
        // radius, so each strip ends in one rounded lobe of its own colour.
        c.ellipse(u0 + 0.0765f, 0.3f, 0.0765f, 0.04f, i % 2 ? ramp::white_bloom : awning, -0.05f);
    }
    c.outline(0.4f);
}

void cave_mouth(Canvas& c, const Ramp& rock, bool timbered, int seed) {
    // The rock is centred low and reaches v = 1.37; put() drops what falls below the canvas,
    // leaving a mound that stands on the bottom edge.
    c.ellipse(0.5f, 0.75f, 0.5f, 0.62f, rock, 0.05f, 0.25f, seed);
    c.ellipse(0.5f, 0.88f, 0.28f, 0.4f, ramp::dark, -0.3f);
    // Below its centre the dark ellipse would narrow again; the rectangle keeps the opening at its
    // full width down to the ground.
    c.rect(0.22f, 0.88f, 0.78f, 1.0f, ramp::dark, -0.3f);
    if (timbered) {
        c.rect(0.2f, 0.42f, 0.27f, 1.0f, ramp::wood, 0, 0.3f, seed);
        c.rect(0.73f, 0.42f, 0.8f, 1.0f, ramp::wood, 0, 0.3f, seed);
        // The lintel goes last, across the tops of both posts, and sticks out 0.04 beyond each.
        c.rect(0.16f, 0.38f, 0.84f, 0.46f, ramp::wood, 0.05f, 0.3f, seed);
    }
    c.outline(0.35f);
}

// Lays track between two points, which must differ because the direction is divided by its length;
// half is half a sleeper's length. It draws no outline: that would darken the track where it runs
// off the canvas.
void rail(Canvas& c, float u0, float v0, float u1, float v1, float half = 0.4f) {
    const float len = std::hypot(u1 - u0, v1 - v0);
    const float nu = -(v1 - v0) / len, nv = (u1 - u0) / len;
    // A straight piece of length 1 gets seven sleepers. The short pieces curve() passes in come to
    // less than one and are raised to one each.
    const int sleepers = std::max(1, static_cast<int>(len * 7));
    for (int i = 0; i < sleepers; ++i) {
        // Centring each sleeper in its share keeps the first and last half a gap from the ends, at
        // 1/14 and 13/14, so straight pieces laid end to end keep an even spacing.
        const float t = (static_cast<float>(i) + 0.5f) / static_cast<float>(sleepers);
        const float u = u0 + (u1 - u0) * t, v = v0 + (v1 - v0) * t;
        c.stick(u - nu * half, v - nv * half, u + nu * half, v + nv * half, 2.5f, ramp::wood, 0);
    }
    // The rails are painted after the sleepers so that they lie on top, at 62% of the sleeper's
    // half length on either side.
    for (float s : {-half * 0.62f, half * 0.62f}) c.stick(u0 + nu * s, v0 + nv * s, u1 + nu * s, v1 + nv * s, 1.2f, ramp::iron, 0.2f);
}

void curve(Canvas& c, float cu, float cv) {
    // A quarter circle of track around corner (cu, cv) of the picture.
    for (int i = 0; i < 8; ++i) {
        // The quarter turn, about 1.5708 radians, is split into eight straight pieces; each ends
        // at the angle where the next begins.
        const float a0 = static_cast<float>(i) / 8.0f * 1.5708f, a1 = static_cast<float>(i + 1) / 8.0f * 1.5708f;
        // The signs point the arc from its corner into the canvas: corner (0, 1), the bottom left,
        // gives su = 1 and sv = -1. The exact comparison works because callers pass precisely 0 or
        // 1.
        const float su = cu == 0 ? 1.0f : -1.0f, sv = cv == 0 ? 1.0f : -1.0f;
        // With this radius the centre line meets the canvas at the midpoints of two edges, where
        // RailH and RailV run too. For corner (0, 1) it goes from (0.5, 1) to (0, 0.5).
        const float r = 0.5f;
        rail(c, cu + su * r * std::cos(a0), cv + sv * r * std::sin(a0), cu + su * r * std::cos(a1), cv + sv * r * std::sin(a1), 0.2f);
    }
}

void cart(Canvas& c, bool tipped) {
    if (tipped) {
        // The corners are uneven so that the body leans; the ellipses after it add a wheel at the
        // upper left corner and spilled stone at the ground.
        c.poly({{0.1f, 0.95f}, {0.25f, 0.3f}, {0.95f, 0.45f}, {0.85f, 0.95f}}, ramp::iron, 0.05f, 3);
        c.ellipse(0.3f, 0.3f, 0.1f, 0.1f, ramp::stone_dark);
        c.ellipse(0.6f, 0.92f, 0.12f, 0.06f, ramp::stone, 0, 0.3f, 5);
    } else {
        c.poly({{0.08f, 0.3f}, {0.92f, 0.3f}, {0.82f, 0.8f}, {0.18f, 0.8f}}, ramp::iron, 0.05f, 3);
        // The load is centred on the rim at 0.3, so half of it rises above the cart and the rest
        // covers the tray's straight upper edge.
        c.ellipse(0.5f, 0.3f, 0.4f, 0.1f, ramp::stone_warm, 0, 0.4f, 4);
        for (float u : {0.28f, 0.72f}) c.ellipse(u, 0.85f, 0.12f, 0.12f, ramp::stone_dark, 0.1f);
    }
    c.outline(0.4f);
}

void torch(Canvas& c, bool wall) {
    // The bracket comes first, so the handle passes in front of it.
    if (wall) c.rect(0.3f, 0.55f, 0.7f, 0.65f, ramp::iron, 0.1f);
    c.stick(0.5f, 0.98f, 0.5f, 0.35f, 2.5f, ramp::wood, 0.05f);
    c.rect(0.3f, 0.28f, 0.7f, 0.38f, ramp::iron, 0.1f);
    // The flame reaches down to 0.34 and so overlaps the iron cup, which starts at 0.28, leaving
    // no gap between them.
    c.ellipse(0.5f, 0.2f, 0.22f, 0.14f, ramp::fire, 0.2f);
    c.outline(0.3f);
}

}  // namespace

// ---- dispatch ----------------------------------------------------------------------------------

void paint_thing(Canvas& c, PropKind kind, Look look) {
    using namespace ramp;
    // Mixing in the variant and payload gives different kinds different grain, yet the same kind
    // is painted alike each time.
    const int seed = kind.variant * 23 + kind.payload;
    // Each case paints its whole picture and returns. A new case should keep the shared habit:
    // back parts first, and outline() after the shapes it is to edge.
    switch (kind.variant) {
        case V::Crate:
            for (float u : {0.05f, 0.5f}) {
                c.rect(u, 0.45f, u + 0.45f, 0.98f, wood_light, 0, 0.3f, seed);
                c.line(u, 0.45f, u + 0.45f, 0.98f, 1, wood[1]);
            }
            // The third crate stands on the other two: its bottom and their tops are both at 0.45,
            // so they meet without a gap.
            c.rect(0.27f, 0.02f, 0.72f, 0.45f, wood_light, 0.05f, 0.3f, seed + 1);
            c.line(0.27f, 0.02f, 0.72f, 0.45f, 1, wood[1]);
            c.outline(0.4f);
            return;
        case V::Barrel:
            // The ellipse reaches past the straight staves, to 0.99 at the bottom and slightly at
            // the sides, which rounds the barrel.
            c.ellipse(0.5f, 0.55f, 0.42f, 0.44f, wood, 0.05f);
            c.rect(0.1f, 0.2f, 0.9f, 0.9f, wood, 0.05f, 0.4f, seed);
            for (float v : {0.3f, 0.75f}) c.rect(0.1f, v, 0.9f, v + 0.06f, iron, 0.1f);
            // The lid is centred near the staves' upper edge at 0.2 and hides it.
            c.ellipse(0.5f, 0.18f, 0.4f, 0.1f, wood_light, 0.1f);
            c.outline(0.4f);
            return;
        case V::Well:
            c.rect(0.15f, 0.55f, 0.85f, 0.98f, stone, 0, 0.3f, seed);
            c.ellipse(0.5f, 0.55f, 0.35f, 0.08f, dark);
            for (float u : {0.15f, 0.8f}) c.rect(u, 0.15f, u + 0.05f, 0.58f, wood, 0);
            c.poly({{0.05f, 0.2f}, {0.5f, 0.02f}, {0.95f, 0.2f}}, roof_red, 0.05f, seed);
            c.line(0.5f, 0.22f, 0.5f, 0.45f, 0.6f, straw[2]);
            // Painted after the rope, so the bucket covers its lower end.
            c.rect(0.43f, 0.42f, 0.57f, 0.52f, wood, 0);
            c.outline(0.4f);
            return;
        case V::Campfire:
            for (int i = 0; i < 7; ++i) {
                const float a = static_cast<float>(i) / 7.0f * 6.283f;
                // Stones stand on a flattened ring, wider than it is tall, as if seen from above
                // at a slant. Dividing by 7 keeps the last stone from landing on the first.
                c.ellipse(0.5f + std::cos(a) * 0.38f, 0.72f + std::sin(a) * 0.18f, 0.1f, 0.1f, stone, 0, 0.2f, seed + i);
            }
            c.stick(0.25f, 0.85f, 0.75f, 0.55f, 3, bark, 0.1f);
            c.stick(0.25f, 0.55f, 0.75f, 0.85f, 3, bark, 0.05f);
            c.ellipse(0.5f, 0.7f, 0.14f, 0.07f, fire, 0.1f);
            c.outline(0.35f);
            return;
        case V::FenceH:
            for (float u : {0.06f, 0.5f, 0.94f}) c.stick(u, 0.98f, u, 0.08f, 3, wood, 0.05f);
            // The rails come after the posts and so run in front of them.
            for (float v : {0.3f, 0.65f}) c.stick(0.02f, v, 0.98f, v, 2.2f, wood_light, 0.05f);
            c.outline(0.4f);
            return;
        case V::FencePost:
            c.stick(0.5f, 0.99f, 0.5f, 0.06f, 4, wood, 0.05f);
            c.ellipse(0.5f, 0.06f, 0.4f, 0.05f, wood_light, 0.1f);
            c.outline(0.4f);
            return;
        case V::Picket:
            for (int i = 0; i < 8; ++i) {
                // Eight pickets spaced 0.125 fill the width exactly: the last is at 0.935 and the
                // first of a picture placed to the right would be at 1.06, so the spacing carries
                // on.
                const float u = 0.06f + static_cast<float>(i) * 0.125f;
                c.poly({{u - 0.04f, 0.98f}, {u - 0.04f, 0.15f}, {u, 0.02f}, {u + 0.04f, 0.15f}, {u + 0.04f, 0.98f}}, wood_light, 0.1f);
            }
            // The rails span the full width, unlike FenceH's, which stop 0.02 short of each side.
            for (float v : {0.35f, 0.75f}) c.rect(0.0f, v, 1.0f, v + 0.1f, wood, 0);
            c.outline(0.4f);
            return;
        case V::MarketStall: stall(c, cloth_red, gold, seed); return;
        case V::FruitStall: stall(c, cloth_green, autumn, seed); return;
        case V::FishStall: stall(c, cloth_blue, mithril, seed); return;
        case V::Workbench:
        case V::Sawhorse:
            // Both kinds share the legs and the top; only what lies on the top differs.
            for (float u : {0.1f, 0.82f}) c.stick(u + 0.04f, 0.98f, u + 0.04f, 0.4f, 2.5f, wood, 0);
            c.rect(0.02f, 0.32f, 0.98f, 0.45f, wood_light, 0.05f, 0.3f, seed);
            if (kind.variant == V::Workbench) {
                c.stick(0.2f, 0.3f, 0.45f, 0.22f, 1.5f, iron, 0.2f);
                c.rect(0.6f, 0.2f, 0.8f, 0.32f, wood, 0.1f);
            } else {
                c.stick(0.2f, 0.28f, 0.9f, 0.22f, 3, bark, 0.1f);
            }
            c.outline(0.4f);
            return;
        case V::CaveEntrance: cave_mouth(c, stone_warm, false, seed); return;
        // The bright ellipse is added after cave_mouth() has drawn its outline, and it is narrower
        // than the dark opening, so a dark rim stays around the light.
        case V::CaveExit: cave_mouth(c, stone, false, seed); c.ellipse(0.5f, 0.9f, 0.2f, 0.3f, white_bloom, 0.2f); return;
        case V::TunnelMouth: cave_mouth(c, stone_dark, true, seed); return;
        case V::CaveTorch: torch(c, false); return;
        case V::WallTorch: torch(c, true); return;
        case V::Lantern:
            c.line(0.5f, 0.0f, 0.5f, 0.2f, 1, iron[1]);
            c.rect(0.2f, 0.2f, 0.8f, 0.95f, iron, 0.05f);
            // The pane is 0.1 smaller than the iron body on the left, right and top, which leaves
            // the body showing as a frame.
            c.rect(0.3f, 0.3f, 0.7f, 0.85f, fire, 0.25f);
            c.outline(0.3f);
            return;
        case V::Bridge:
            for (int i = 0; i < 12; ++i) {
                const float u = 0.02f + static_cast<float>(i) * 0.08f;
                // Planks are 0.075 wide at a pitch of 0.08, and their light cycles through 0.05, 0
                // and -0.05, so neighbours stay distinct even where rounding closes the gap.
                c.rect(u, 0.1f, u + 0.075f, 0.9f, wood, 0.05f - (i % 3) * 0.05f, 0.3f, seed + i);
            }
            for (float v : {0.1f, 0.86f}) c.rect(0.0f, v, 1.0f, v + 0.06f, bark, 0.05f);
            c.outline(0.3f);
            return;
        case V::Dock:
            // Boards are 0.10 tall at a pitch of 0.11, from 0.05 down to 0.92; every second one is
            // slightly lighter.
            for (int i = 0; i < 8; ++i) c.rect(0.03f, 0.05f + static_cast<float>(i) * 0.11f, 0.97f, 0.15f + static_cast<float>(i) * 0.11f, wood, 0.03f * (i % 2), 0.3f, seed + i);
            for (float u : {0.05f, 0.95f}) c.ellipse(u, 0.95f, 0.04f, 0.04f, bark, 0);
            c.outline(0.3f);
            return;
        case V::Coach:
            // Wheels come before the body, which hides their tops; the gold hubs are painted after
            // it and stay visible.
            for (float u : {0.25f, 0.75f}) c.ellipse(u, 0.82f, 0.13f, 0.17f, wood, 0.05f);
            c.rect(0.1f, 0.25f, 0.9f, 0.75f, cloth_red, 0.05f, 0.2f, seed);
            c.rect(0.08f, 0.2f, 0.92f, 0.28f, wood, 0.1f);
            window_at(c, 0.3f, 0.45f, 0.14f, 0.16f);
            window_at(c, 0.7f, 0.45f, 0.14f, 0.16f);
            for (float u : {0.25f, 0.75f}) c.ellipse(u, 0.82f, 0.05f, 0.06f, gold, 0.1f);
            c.outline(0.4f);
            return;
        case V::Banner:
            c.stick(0.2f, 1.0f, 0.2f, 0.02f, 2, wood, 0.05f);
            // The lower edge rises from 0.6 at the sides to 0.5 in the middle, cutting a notch.
            // The shape is concave, which poly() handles by pairing edge crossings.
            c.poly({{0.22f, 0.06f}, {0.9f, 0.06f}, {0.9f, 0.6f}, {0.56f, 0.5f}, {0.22f, 0.6f}}, cloth_red, 0.1f);
            c.ellipse(0.56f, 0.28f, 0.12f, 0.06f, gold, 0.1f);
            c.outline(0.4f);
            return;
        // Values follow House's field order: walls, roof, logs, chimney, sign, roof share. Here
        // that means log walls under thatch with a chimney, no sign, and eaves at 0.48. The ramps
        // are globals, so their addresses stay valid.
        case V::Lodge: house(c, {&wood, &roof_thatch, true, true, nullptr, 0.48f}, seed); return;
        case V::Smithy: house(c, {&stone_warm, &roof_slate, false, true, &iron, 0.42f}, seed); return;
        case V::Apothecary: house(c, {&plaster, &roof_slate, false, false, &cloth_green, 0.44f}, seed); return;
        case V::Cookhouse: house(c, {&plaster, &roof_red, false, true, &straw, 0.45f}, seed); return;
        case V::WoodShed: house(c, {&wood_light, &roof_thatch, true, false, &wood, 0.45f}, seed); return;
        case V::Manor: house(c, {&plaster, &roof_red, false, true, &gold, 0.4f}, seed); return;
        case V::HomeSmith: house(c, {&stone, &roof_slate, false, true, nullptr, 0.46f}, seed); return;
        case V::HomeHerbalist: house(c, {&plaster, &roof_thatch, false, false, nullptr, 0.48f}, seed); return;
        case V::HomeFisher: house(c, {&wood_light, &roof_slate, true, false, nullptr, 0.46f}, seed); return;
        case V::HomeFruit: house(c, {&plaster, &roof_red, false, false, nullptr, 0.46f}, seed); return;
        case V::Forge:
            c.rect(0.08f, 0.35f, 0.92f, 0.98f, stone, 0, 0.3f, seed);
            c.ellipse(0.5f, 0.62f, 0.22f, 0.16f, dark);
            // The fire is smaller than the dark hearth and set lower in it, so darkness shows
            // above the flames.
            c.ellipse(0.5f, 0.68f, 0.16f, 0.08f, fire, 0.2f);
            // The chimney ends at 0.36, just below the forge's top at 0.35; the small overlap
            // prevents a gap after rounding.
            c.rect(0.35f, 0.02f, 0.65f, 0.36f, stone_dark, 0.05f, 0.3f, seed + 1);
            c.outline(0.4f);
            return;
        case V::Anvil:
            c.rect(0.25f, 0.55f, 0.75f, 0.98f, wood, 0, 0.3f, seed);
            // The points follow the silhouette in order: the wide face, both undercuts, then the
            // waist, which ends at 0.55 where the block begins. Reordering them would make edges
            // cross.
            c.poly({{0.02f, 0.32f}, {0.98f, 0.32f}, {0.8f, 0.45f}, {0.65f, 0.45f}, {0.65f, 0.55f}, {0.35f, 0.55f}, {0.35f, 0.45f}, {0.2f, 0.45f}}, iron, 0.1f);
            c.outline(0.4f);
            return;
        case V::WeaponRack:
            for (float u : {0.08f, 0.88f}) c.rect(u, 0.1f, u + 0.05f, 0.98f, wood, 0);
            c.rect(0.05f, 0.2f, 0.95f, 0.27f, wood_light, 0.05f);
            c.rect(0.05f, 0.8f, 0.95f, 0.86f, wood_light, 0.05f);
            for (int i = 0; i < 4; ++i) {
                const float u = 0.24f + 0.17f * static_cast<float>(i);
                // Even positions hold a thicker iron blade and odd ones a thin wooden shaft; the
                // next line gives a gold guard to the blades only.
                c.stick(u, 0.9f, u, 0.05f, i % 2 ? 1.5f : 2.2f, i % 2 ? wood : iron, 0.2f);
                if (i % 2 == 0) c.rect(u - 0.06f, 0.62f, u + 0.06f, 0.66f, gold, 0.1f);
            }
            c.outline(0.4f);
            return;
        case V::Dummy:
            c.stick(0.5f, 0.98f, 0.5f, 0.3f, 2.5f, wood, 0);
            c.stick(0.12f, 0.42f, 0.88f, 0.42f, 2.5f, wood, 0.05f);
            // The straw body is painted over the crossing of post and arms and hides it.
            c.ellipse(0.5f, 0.52f, 0.26f, 0.2f, straw, 0.05f, 0.2f, seed);
            c.ellipse(0.5f, 0.16f, 0.2f, 0.13f, straw, 0.1f, 0.2f, seed + 1);
            c.line(0.38f, 0.5f, 0.62f, 0.5f, 1, cloth_red[2]);
            c.outline(0.4f);
            return;
        case V::HerbRack:
        case V::SmokeRack:
            for (float u : {0.08f, 0.86f}) c.stick(u + 0.03f, 0.98f, u + 0.03f, 0.05f, 2.5f, wood, 0);
            c.stick(0.05f, 0.12f, 0.95f, 0.12f, 2.2f, wood_light, 0.05f);
            for (int i = 0; i < 5; ++i) {
                const float u = 0.2f + 0.15f * static_cast<float>(i);
                // The string ends at 0.3, a little below the top of the hanging bundle at 0.28, so
                // the two stay joined.
                c.line(u, 0.12f, u, 0.3f, 0.6f, straw[2]);
                if (kind.variant == V::HerbRack) c.ellipse(u, 0.4f, 0.06f, 0.12f, i % 2 ? leaf : leaf_light, 0.1f, 0.3f, seed + i);
                else c.ellipse(u, 0.42f, 0.06f, 0.14f, red_bloom, -0.2f, 0.1f, seed + i);
            }
            // Only the smoke rack has a fire, low between its legs.
            if (kind.variant == V::SmokeRack) c.ellipse(0.5f, 0.9f, 0.3f, 0.08f, fire, -0.1f);
            c.outline(0.4f);
            return;
        case V::LogPile:
            for (int row = 0; row < 3; ++row)
                for (int i = 0; i < 3 - row; ++i) {
                    // Rows hold three, two and one logs. Each is shifted by half the spacing, so
                    // the second row sits at 0.36 and 0.64, above the gaps between 0.22, 0.50 and
                    // 0.78.
                    const float u = 0.22f + 0.28f * static_cast<float>(i) + 0.14f * static_cast<float>(row);
                    const float v = 0.82f - 0.26f * static_cast<float>(row);
                    // A radius of 0.15 exceeds half the 0.28 spacing, so logs in a row touch. The
                    // smaller light disc leaves a ring of bark around the cut end.
                    c.ellipse(u, v, 0.15f, 0.15f, bark, 0);
                    c.ellipse(u, v, 0.11f, 0.11f, wood_light, 0.1f);
                    c.dot(u, v, 1, wood[1]);
                }
            c.outline(0.4f);
            return;
        case V::Bones:
            c.stick(0.15f, 0.6f, 0.85f, 0.45f, 2.2f, bone, 0.1f);
            c.stick(0.3f, 0.85f, 0.7f, 0.3f, 1.8f, bone, 0.05f);
            // Knobs belong at the ends of the first bone, (0.15, 0.6) and (0.85, 0.45), so the
            // height is picked by side and has to change with the stick above.
            for (float u : {0.15f, 0.85f}) c.ellipse(u, u < 0.5f ? 0.6f : 0.45f, 0.07f, 0.1f, bone, 0.1f);
            c.outline(0.35f);
            return;
        case V::Skull:
            c.ellipse(0.5f, 0.45f, 0.42f, 0.38f, bone, 0.1f);
            c.rect(0.3f, 0.65f, 0.7f, 0.95f, bone, 0);
            for (float u : {0.33f, 0.67f}) c.ellipse(u, 0.5f, 0.1f, 0.1f, dark);
            c.outline(0.35f);
            return;
        case V::Pickaxe:
            c.stick(0.2f, 0.9f, 0.75f, 0.2f, 2, wood, 0.1f);
            // The head is painted over the handle's upper end at (0.75, 0.2).
            c.poly({{0.45f, 0.08f}, {0.75f, 0.15f}, {0.98f, 0.45f}, {0.78f, 0.25f}, {0.55f, 0.22f}}, iron, 0.15f);
            c.outline(0.35f);
            return;
        case V::Planks:
            // Four planks 0.18 tall at a pitch of 0.2; odd ones start 0.04 further right, and each
            // is 0.05 darker than the one above.
            for (int i = 0; i < 4; ++i) c.rect(0.05f + 0.04f * static_cast<float>(i % 2), 0.2f + 0.2f * static_cast<float>(i), 0.95f, 0.38f + 0.2f * static_cast<float>(i), wood_light, -0.05f * static_cast<float>(i), 0.3f, seed + i);
            c.outline(0.4f);
            return;
        case V::MineBeam:
            for (float u : {0.08f, 0.8f}) c.rect(u, 0.12f, u + 0.12f, 0.99f, wood, 0, 0.4f, seed);
            // The crossbeam comes after the posts and covers their tops, which start at 0.12.
            c.rect(0.02f, 0.04f, 0.98f, 0.16f, wood, 0.05f, 0.4f, seed + 1);
            c.outline(0.4f);
            return;
        case V::Scaffold:
            for (float u : {0.05f, 0.9f}) c.rect(u, 0.02f, u + 0.05f, 0.99f, wood, 0);
            for (float v : {0.05f, 0.38f, 0.7f}) c.rect(0.0f, v, 1.0f, v + 0.05f, wood_light, 0.05f);
            // Each brace climbs from the left end of one deck to the right end of the deck above.
            c.line(0.1f, 0.38f, 0.9f, 0.07f, 1.5f, wood[2]);
            c.line(0.1f, 0.7f, 0.9f, 0.42f, 1.5f, wood[2]);
            c.line(0.5f, 0.05f, 0.5f, 0.3f, 0.6f, straw[2]);
            c.outline(0.4f);
            return;
        case V::StoneCrate:
            c.rect(0.06f, 0.2f, 0.94f, 0.98f, stone, 0, 0.3f, seed);
            // The lid is wider than the box and lighter, and overlaps its top by 0.06, so the two
            // read as separate stones.
            c.rect(0.02f, 0.1f, 0.98f, 0.26f, stone, 0.15f, 0.3f, seed + 1);
            c.outline(0.4f);
            return;
        case V::MineDoor:
            // Stone fills the whole canvas, so every pixel is opaque and outline() darkens just
            // the outermost ring of the picture, not the door inside it.
            c.rect(0.0f, 0.0f, 1.0f, 1.0f, stone_dark, 0, 0.3f, seed);
            c.rect(0.12f, 0.12f, 0.88f, 1.0f, wood, 0, 0.4f, seed + 1);
            for (float v : {0.3f, 0.7f}) c.rect(0.12f, v, 0.88f, v + 0.05f, iron, 0.1f);
            c.dot(0.75f, 0.55f, 2.5f, iron[4]);
            c.outline(0.4f);
            return;
        case V::Minecart: cart(c, false); return;
        case V::MinecartTipped: cart(c, true); return;
        case V::Web:
        case V::WebFloor:
            for (int i = 0; i < 8; ++i) {
                const float a = static_cast<float>(i) / 8.0f * 6.283f;
                c.line(0.5f, 0.5f, 0.5f + std::cos(a) * 0.48f, 0.5f + std::sin(a) * 0.48f, 0.5f, white_bloom[3]);
            }
            for (int r = 1; r <= 3; ++r)
                for (int i = 0; i < 8; ++i) {
                    // Ring corners use the same angles as the spokes, so each thread runs from
                    // spoke to spoke. The rings lie at 0.14, 0.28 and 0.42, inside the spokes'
                    // length of 0.48.
                    const float a0 = static_cast<float>(i) / 8.0f * 6.283f, a1 = static_cast<float>(i + 1) / 8.0f * 6.283f;
                    const float d = 0.14f * static_cast<float>(r);
                    c.line(0.5f + std::cos(a0) * d, 0.5f + std::sin(a0) * d, 0.5f + std::cos(a1) * d, 0.5f + std::sin(a1) * d, 0.5f, white_bloom[2]);
                }
            // Returns without an outline: the threads are about a pixel wide, so nearly all of
            // their pixels would count as border and be darkened.
            return;
        case V::RailH: rail(c, 0.0f, 0.5f, 1.0f, 0.5f); return;
        case V::RailV: rail(c, 0.5f, 0.0f, 0.5f, 1.0f); return;
        // The arguments name the corner the track bends around; v grows downwards, so (0, 1) is
        // the bottom left.
        case V::RailSW: curve(c, 0.0f, 1.0f); return;
        case V::RailSE: curve(c, 1.0f, 1.0f); return;
        case V::RailNW: curve(c, 0.0f, 0.0f); return;
        case V::RailNE: curve(c, 1.0f, 0.0f); return;
        case V::Rope:
            // Each loop is smaller and 0.05 lighter than the one beneath it, with radii of 0.45,
            // 0.35 and 0.25 across, which makes the coil look stacked.
            for (int i = 0; i < 3; ++i) c.ellipse(0.5f, 0.55f, 0.45f - 0.1f * static_cast<float>(i), 0.35f - 0.08f * static_cast<float>(i), straw, 0.05f * static_cast<float>(i));
            c.ellipse(0.5f, 0.55f, 0.12f, 0.08f, soil, -0.2f);
            c.outline(0.35f);
            return;
        // Here the payload selects the piece of furniture, so it must hold a Furniture value; the
        // other cases use it only through the seed.
        case V::Furniture: paint_furniture(c, static_cast<shared::world::Furniture>(kind.payload)); return;
        // Kinds without a case leave the canvas as it was.
        default: break;
    }
    (void)look;
}

// ---- walls -------------------------------------------------------------------------------------

void paint_wall(Canvas& c, bool logs, bool top) {
    // Works in whole pixels instead of relative coordinates. The top view needs a height of at
    // least 4 and a width of at least 2, since h / 4 and w / 2 serve as divisors.
    const int w = c.width(), h = c.height();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            Rgb col;
            if (top) {
                // The wall's top seen from above: boards or log ends in rows.
                const int row = y * 4 / h;
                // Joints are half a width apart and shift by 11 pixels per row: at w = 32 they
                // fall at 0 and 16 in the first row, 5 and 21 in the second. With h a multiple of
                // 4, the seams fall where the row number changes.
                const bool seam = y % (h / 4) == 0 || (x + row * 11) % (w / 2) == 0;
                // Since y is a whole number each pixel row gets its own noise, while x / 6
                // stretches it sideways, which looks like grain.
                const float n = noise(static_cast<float>(x) / 6.0f, static_cast<float>(y), 201 + row, 0);
                col = seam ? ramp::bark[0] : Canvas::shade(logs ? ramp::bark : ramp::roof_red, 0.4f + (n - 0.5f) * 0.4f, x, y);
            } else if (logs) {
                const int row = y * 6 / h;
                // Position within the log, from 0 at its top to just under 1: at h = 48, y = 10
                // gives 60 % 48 = 12, so f is 0.25 in row 1.
                const float f = static_cast<float>(y * 6 % h) / static_cast<float>(h);
                const float n = noise(static_cast<float>(x) / 8.0f, static_cast<float>(y) / 2.0f, 211 + row, 0);
                // Brightest at f = 0.4, a little above the middle, falling from 0.75 to 0.31 at
                // the top edge and towards 0.09 at the bottom; this rounds each log.
                col = Canvas::shade(ramp::wood, 0.75f - std::abs(f - 0.4f) * 1.1f + (n - 0.5f) * 0.25f, x, y);
            } else {
                // Plaster over a stone plinth, framed by dark timbers.
                const float fy = static_cast<float>(y) / static_cast<float>(h);
                const float n = fbm(static_cast<float>(x) / 12.0f, static_cast<float>(y) / 12.0f, 221, 2, 0);
                // Integer division gives every 6 by 5 pixel block one tone, and joints are
                // darkened by 0.35. Levels below 0 are clamped in shade(). The plinth is tested
                // first, so the timbers at the sides stop on top of it.
                if (fy > 0.8f) col = Canvas::shade(ramp::stone, 0.45f + (hash(x / 6 + (y / 5) % 2 * 3, y / 5, 5) - 0.5f) * 0.5f - ((y % 5 == 0 || x % 12 == 0) ? 0.35f : 0), x, y);
                else if (fy < 0.08f || x < 3 || x >= w - 3) col = Canvas::shade(ramp::wood, 0.35f, x, y);
                else col = Canvas::shade(ramp::plaster, 0.55f + (n - 0.5f) * 0.4f, x, y);
            }
            // Every pixel is written fully opaque and no outline follows, so wall pictures set
            // side by side show no darkened rim between them.
            c.put(x, y, col);
        }
}

}  // namespace tools::art
