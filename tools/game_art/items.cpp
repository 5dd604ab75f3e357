// Item pictures: coins, materials, food, potions, weapons, tools, armour and mall goods, each
// drawn in a 32 x 32 cell from the shared brush box.
//
// Sections: pieces shared by several items · the icon cells · the tool sheet.
#include "item_painters.hpp"

#include <cmath>

namespace tools::art {

namespace {

// ---- shared pieces -----------------------------------------------------------------------------

void coin(Canvas& c, float u, float v, float r) {
    // Positions and radii are fractions of the cell, with v growing downwards. The rim, the face
    // and the glint are painted in that order, each over the last. Rim and face share the gold
    // ramp, so only the last argument, 0.1 against -0.25, tells them apart; for r = 0.26 the face
    // has a radius of about 0.16.
    c.ellipse(u, v, r, r, ramp::gold, 0.1f);
    c.ellipse(u, v, r * 0.62f, r * 0.62f, ramp::gold, -0.25f);
    c.dot(u - r * 0.3f, v - r * 0.3f, 1.5f, ramp::gold[4]);
}

// The neck and cork hang from top, which rises as size grows: at size 0.8 top is 0.26 and the cork
// spans 0.10 to 0.16, at 1.05 top is 0.185 and the cork starts at 0.025. Above a size of about
// 1.13 the cork would leave the cell.
void bottle(Canvas& c, const Ramp& liquid, float size) {
    const float w = 0.18f * size, top = 0.5f - 0.3f * size;
    c.rect(0.5f - 0.05f, top - 0.12f, 0.5f + 0.05f, top + 0.04f, ramp::plaster, 0.2f);
    c.rect(0.5f - 0.06f, top - 0.16f, 0.5f + 0.06f, top - 0.1f, ramp::wood, 0);
    c.ellipse(0.5f, 0.58f, w + 0.06f, 0.3f * size, ramp::plaster, 0.3f);
    // The liquid goes over the glass and sits 0.04 lower, so more glass shows above it than below.
    // Its lower end, 0.62 + 0.24 * size, stays within the glass's 0.58 + 0.3 * size only while
    // size is above about 0.67.
    c.ellipse(0.5f, 0.62f, w, 0.24f * size, liquid, 0.1f);
    c.dot(0.42f, 0.55f, 2, ramp::plaster[4]);
}

// The blade runs from the upper right to the lower left and is painted first, so the guard covers
// its lower end. The guard's midpoint is (0.3, 0.64), which is also where the grip starts; moving
// one part means moving the others with it.
void sword(Canvas& c, const Ramp& blade, const Ramp& guard) {
    c.stick(0.78f, 0.12f, 0.3f, 0.62f, 3.5f, blade, 0.2f);
    c.line(0.76f, 0.14f, 0.34f, 0.58f, 1, blade[4]);
    c.stick(0.18f, 0.52f, 0.42f, 0.76f, 2.5f, guard, 0);
    c.stick(0.3f, 0.64f, 0.16f, 0.78f, 2.5f, ramp::wood, -0.1f);
    c.ellipse(0.13f, 0.82f, 0.05f, 0.05f, guard, 0.1f);
}

// The haft comes first because the head has to lie across its upper end. The bright line follows
// the cutting edge on the right and takes the head's own ramp, so a new metal needs no other
// change.
void axe(Canvas& c, const Ramp& head) {
    c.stick(0.3f, 0.88f, 0.66f, 0.14f, 2.5f, ramp::wood, 0);
    c.poly({{0.5f, 0.14f}, {0.86f, 0.08f}, {0.92f, 0.3f}, {0.84f, 0.46f}, {0.56f, 0.36f}}, head, 0.15f);
    c.line(0.88f, 0.12f, 0.9f, 0.42f, 1, head[4]);
}

// The stave is a chain of short sticks along an ellipse centred on (0.3, 0.5) with radii 0.38 and
// 0.42. It bulges to the right, reaching u = 0.68 at angle 0.
void bow(Canvas& c, const Ramp& wood) {
    for (int i = 0; i < 12; ++i) {
        // Angles are in radians, and a step is 2.5 / 11, about 0.227. The b of one stick is the a
        // of the next, so the sticks join without gaps.
        const float a = -1.25f + 2.5f * static_cast<float>(i) / 11.0f;
        const float b = -1.25f + 2.5f * static_cast<float>(i + 1) / 11.0f;
        c.stick(0.3f + 0.38f * std::cos(a), 0.5f + 0.42f * std::sin(a), 0.3f + 0.38f * std::cos(b),
                0.5f + 0.42f * std::sin(b), 2.5f, wood, 0.1f);
    }
    // The string joins the points at angles -1.25 and 1.25. Both have the same cosine, about
    // 0.315, so it stands upright at u = 0.42, from v = 0.10 to v = 0.90. These angles must change
    // together with those in the loop.
    c.line(0.3f + 0.38f * std::cos(-1.25f), 0.5f + 0.42f * std::sin(-1.25f), 0.3f + 0.38f * std::cos(1.25f),
           0.5f + 0.42f * std::sin(1.25f), 1, ramp::plaster[3]);
}

// This arrow lies on the diagonal, tip at the upper right, for use as an icon. The one that flies
// is drawn separately in paint_tool(), because it has to lie level.
void arrow(Canvas& c, const Ramp& head) {
    c.stick(0.18f, 0.82f, 0.74f, 0.26f, 1.5f, ramp::wood_light, 0);
    c.poly({{0.7f, 0.22f}, {0.9f, 0.1f}, {0.78f, 0.3f}}, head, 0.2f);
    c.poly({{0.14f, 0.78f}, {0.1f, 0.94f}, {0.24f, 0.86f}}, ramp::cloth_red, 0.1f);
    c.poly({{0.2f, 0.74f}, {0.28f, 0.9f}, {0.16f, 0.9f}}, ramp::cloth_red, -0.1f);
}

// The tail's root moves with size but its tips stay at u = 0.92, so a bigger fish gets a shorter
// tail: at size 1 the root is at 0.72, at 1.15 it is at about 0.76. The root lies inside the
// body's right end, 0.46 + 0.3 * size, which keeps the two joined.
void fish(Canvas& c, const Ramp& body, float size) {
    c.ellipse(0.46f, 0.52f, 0.3f * size, 0.15f * size, body, 0.15f);
    c.poly({{0.46f + 0.26f * size, 0.52f}, {0.92f, 0.52f - 0.16f * size}, {0.92f, 0.52f + 0.16f * size}}, body, -0.1f);
    c.dot(0.46f - 0.2f * size, 0.49f, 1.5f, ramp::dark[0]);
}

// Callers pass their cell number as the seed: a fixed number, so the picture doesn't change
// between runs.
void rock(Canvas& c, const Ramp& r, int seed) { c.ellipse(0.5f, 0.58f, 0.36f, 0.28f, r, 0.1f, 0.25f, seed); }

// The five flecks lie inside the rock's ellipse, whose half axes are 0.36 and 0.28 around (0.5,
// 0.58). If rock() is made smaller, these spots have to move inwards too.
void ore(Canvas& c, const Ramp& fleck, int seed) {
    rock(c, ramp::stone_dark, seed);
    const float spots[][2] = {{0.38f, 0.5f}, {0.56f, 0.44f}, {0.62f, 0.64f}, {0.44f, 0.68f}, {0.3f, 0.62f}};
    for (auto& s : spots) c.ellipse(s[0], s[1], 0.06f, 0.05f, fleck, 0.2f);
}

// The trapezoid is 0.72 wide at the foot and 0.48 at the top, and the bright line lies just below
// the top edge, a little shorter than it.
void ingot(Canvas& c, const Ramp& metal) {
    c.poly({{0.14f, 0.72f}, {0.86f, 0.72f}, {0.74f, 0.38f}, {0.26f, 0.38f}}, metal, 0.15f);
    c.line(0.28f, 0.42f, 0.72f, 0.42f, 1, metal[4]);
}

// The outline alternates four stretched-out corners with four points pulled inwards, which gives
// the look of a spread skin. The seed is again the caller's cell number.
void hide(Canvas& c, const Ramp& r, int seed) {
    c.poly({{0.2f, 0.2f}, {0.5f, 0.28f}, {0.8f, 0.18f}, {0.74f, 0.5f}, {0.86f, 0.84f}, {0.5f, 0.74f}, {0.14f, 0.86f},
            {0.26f, 0.5f}},
           r, 0.05f, seed);
}

void boot(Canvas& c, const Ramp& r) {
    c.poly({{0.32f, 0.12f}, {0.6f, 0.12f}, {0.6f, 0.62f}, {0.9f, 0.7f}, {0.9f, 0.86f}, {0.3f, 0.86f}}, r, 0.05f);
    c.rect(0.3f, 0.82f, 0.9f, 0.9f, ramp::dark, 0);
}

// The line starts at the rod's tip, (0.8, 0.1), and ends at v = 0.6, just inside the float, whose
// top is at 0.59.
void rod(Canvas& c, const Ramp& r) {
    c.stick(0.14f, 0.9f, 0.8f, 0.1f, 2, r, 0.1f);
    c.line(0.8f, 0.1f, 0.86f, 0.6f, 1, ramp::plaster[3]);
    c.ellipse(0.86f, 0.64f, 0.05f, 0.05f, ramp::cloth_red, 0.2f);
}

// The gem is always centred on the cell, so a caller can set only its size. The widest points lie
// 0.3 * h above the centre, leaving a short crown over a long point: at size 1 it spans v from
// 0.14 to 0.86 with its shoulders at about 0.39. From a size of about 1.39 its tips would leave
// the cell.
void gem(Canvas& c, const Ramp& r, float size) {
    const float h = 0.36f * size, w = 0.3f * size;
    c.poly({{0.5f, 0.5f - h}, {0.5f + w, 0.5f - h * 0.3f}, {0.5f, 0.5f + h}, {0.5f - w, 0.5f - h * 0.3f}}, r, 0.2f);
    c.line(0.5f - w, 0.5f - h * 0.3f, 0.5f + w, 0.5f - h * 0.3f, 1, r[4]);
    c.line(0.5f, 0.5f - h, 0.5f, 0.5f + h, 1, r[3]);
}

}  // namespace

// ---- the icon cells ----------------------------------------------------------------------------

void paint_item_icon(Canvas& c, int cell) {
    // A case that paints ends in break, not return, because the shared outline() after the switch
    // finishes the picture. Within a case, later strokes cover earlier ones, so the order of the
    // calls is part of the drawing.
    switch (cell) {
        case 0:  // gold
            coin(c, 0.4f, 0.6f, 0.26f);
            // Painted second, so this smaller coin lies in front of the first.
            coin(c, 0.62f, 0.4f, 0.24f);
            break;
        case 1:  // slime jelly
            c.ellipse(0.5f, 0.62f, 0.34f, 0.26f, ramp::crystal_green, 0.15f);
            // The same ramp as the body but a much higher last argument, 0.6 against 0.15, makes
            // this patch stand out as a shine.
            c.ellipse(0.4f, 0.52f, 0.08f, 0.06f, ramp::crystal_green, 0.6f);
            break;
        case 2: hide(c, ramp::stone, 2); break;        // wolf pelt
        case 3:                                        // goblin tooth
            c.poly({{0.34f, 0.16f}, {0.68f, 0.16f}, {0.6f, 0.5f}, {0.5f, 0.9f}, {0.4f, 0.5f}}, ramp::bone, 0.15f);
            break;
        case 4:  // bat wing
            c.poly({{0.1f, 0.3f}, {0.9f, 0.2f}, {0.76f, 0.48f}, {0.62f, 0.4f}, {0.5f, 0.7f}, {0.38f, 0.5f}, {0.2f, 0.66f}},
                   ramp::purple_rock, -0.1f);
            break;
        case 5:  // spider silk
            c.ellipse(0.5f, 0.56f, 0.3f, 0.3f, ramp::plaster, 0.2f);
            // Each thread drops by 0.08 from left to right, for example from v = 0.4 to 0.48, so
            // that the three look wound around the ball.
            for (float v : {0.4f, 0.52f, 0.64f}) c.line(0.24f, v, 0.76f, v + 0.08f, 1, ramp::plaster[1]);
            break;
        case 6: hide(c, ramp::soil, 6); break;         // troll hide
        case 7: gem(c, ramp::crystal_blue, 1); break;  // crystal shard
        case 8:                                        // wood
        case 9:                                        // hardwood
            // Both logs share one shape and the cell number picks the ramps. The cut face is
            // painted second, since it has to cover the right end of the stick.
            c.stick(0.12f, 0.7f, 0.74f, 0.38f, 8, cell == 8 ? ramp::bark : ramp::dark, 0.1f);
            c.ellipse(0.76f, 0.37f, 0.12f, 0.14f, cell == 8 ? ramp::wood_light : ramp::wood, 0.1f);
            break;
        case 10:  // dry branch
            c.stick(0.12f, 0.8f, 0.86f, 0.24f, 2, ramp::straw, 0);
            // Both twigs start on the main branch: at u = 0.46 the branch is at v = 0.54, and at u
            // = 0.6 it is at about 0.44.
            c.stick(0.46f, 0.54f, 0.56f, 0.16f, 1.5f, ramp::straw, 0);
            c.stick(0.6f, 0.44f, 0.86f, 0.56f, 1.5f, ramp::straw, 0);
            break;
        case 11: boot(c, ramp::dirt); break;  // old boots
        case 12: rock(c, ramp::stone, 12); break;
        case 13: ore(c, ramp::cloth_red, 13); break;
        case 14: ore(c, ramp::mithril, 14); break;
        case 15: ingot(c, ramp::iron); break;
        case 16: ingot(c, ramp::mithril); break;
        case 17:  // plank
            c.rect(0.1f, 0.38f, 0.9f, 0.62f, ramp::wood_light, 0, 0.3f, 17);
            c.line(0.12f, 0.5f, 0.88f, 0.5f, 1, ramp::wood[1]);
            break;
        case 18:  // nails
            for (float u : {0.3f, 0.5f, 0.7f}) {
                c.stick(u, 0.22f, u + 0.04f, 0.82f, 1.5f, ramp::iron, 0.1f);
                // The head is 0.16 wide, so nails 0.2 apart keep a gap of 0.04 between their
                // heads.
                c.rect(u - 0.07f, 0.18f, u + 0.09f, 0.24f, ramp::iron, 0.2f);
            }
            break;
        case 19: rod(c, ramp::wood); break;  // the hotbar's rod slot
        case 20:  // cloth
            c.rect(0.14f, 0.34f, 0.86f, 0.74f, ramp::cloth_blue, 0.05f, 0.2f, 20);
            c.line(0.14f, 0.5f, 0.86f, 0.5f, 1, ramp::cloth_blue[1]);
            break;
        case 21:  // herb
            c.stick(0.5f, 0.9f, 0.5f, 0.4f, 1.5f, ramp::leaf_dark, 0);
            c.ellipse(0.36f, 0.42f, 0.14f, 0.08f, ramp::leaf, 0.1f);
            c.ellipse(0.64f, 0.36f, 0.14f, 0.08f, ramp::leaf, 0.1f);
            c.ellipse(0.5f, 0.22f, 0.08f, 0.14f, ramp::leaf_light, 0.1f);
            break;
        case 22:  // glow cap
            // The stalk starts at v = 0.48, inside the cap, which reaches down to 0.62 and hides
            // the join because it is painted later.
            c.rect(0.44f, 0.48f, 0.56f, 0.86f, ramp::plaster, 0.1f);
            c.ellipse(0.5f, 0.44f, 0.3f, 0.18f, ramp::glow, 0.2f);
            break;
        case 23: fish(c, ramp::water, 1); break;
        case 24:  // catfish
            fish(c, ramp::stone_dark, 1.15f);
            // The whisker starts inside the body, whose left end is at about 0.115 for size 1.15,
            // and runs out past it.
            c.line(0.18f, 0.54f, 0.06f, 0.66f, 1, ramp::bone[2]);
            break;
        case 25:  // mango
            c.ellipse(0.5f, 0.58f, 0.26f, 0.3f, ramp::yellow_leaf, 0.15f);
            c.ellipse(0.6f, 0.22f, 0.12f, 0.06f, ramp::leaf, 0.1f);
            break;
        case 26:  // jackfruit
            c.ellipse(0.5f, 0.56f, 0.32f, 0.36f, ramp::leaf_light, 0.05f, 0.2f, 26);
            // The dots drift to the right as they go down: v = 0.4 gives u = 0.48 and v = 0.72
            // gives u = 0.544.
            for (float v : {0.4f, 0.56f, 0.72f}) c.dot(0.4f + v * 0.2f, v, 1.5f, ramp::leaf_dark[1]);
            break;
        case 27:  // grilled fish
            // The skewer goes under the fish, so only its ends show, beyond the head and the tail.
            c.stick(0.08f, 0.52f, 0.94f, 0.52f, 1.5f, ramp::wood, 0);
            fish(c, ramp::fire, 1);
            for (float u : {0.34f, 0.46f, 0.58f}) c.line(u, 0.42f, u + 0.04f, 0.62f, 1, ramp::dark[1]);
            break;
        case 28:  // herb curry
            c.ellipse(0.5f, 0.56f, 0.36f, 0.14f, ramp::fire, 0.2f);
            // The bowl's top edge runs through the middle of the curry's ellipse and hides its
            // lower half; what is left reads as the filling heaped above the rim. The two green
            // dots have to follow the bowl, or it would cut into them.
            c.poly({{0.14f, 0.56f}, {0.86f, 0.56f}, {0.7f, 0.86f}, {0.3f, 0.86f}}, ramp::wood, 0);
            c.dot(0.42f, 0.54f, 2, ramp::leaf[3]);
            c.dot(0.58f, 0.56f, 2, ramp::leaf[3]);
            break;
        case 29: bottle(c, ramp::cloth_red, 0.8f); break;
        case 30: bottle(c, ramp::cloth_red, 1.05f); break;
        case 31:  // wooden club
            c.stick(0.2f, 0.86f, 0.7f, 0.2f, 3, ramp::wood, 0);
            c.ellipse(0.68f, 0.24f, 0.14f, 0.16f, ramp::wood, 0.1f, 0.3f, 31);
            break;
        case 32: sword(c, ramp::stone_warm, ramp::wood); break;  // rusty sword
        case 33: sword(c, ramp::iron, ramp::gold); break;        // iron sword
        case 34:  // the food buff: a steaming bowl
            c.ellipse(0.5f, 0.56f, 0.34f, 0.1f, ramp::fire, 0.2f);
            c.poly({{0.14f, 0.56f}, {0.86f, 0.56f}, {0.7f, 0.84f}, {0.3f, 0.84f}}, ramp::wood_light, 0.05f);
            for (float u : {0.38f, 0.5f, 0.62f}) c.line(u, 0.42f, u + 0.04f, 0.16f, 1, ramp::plaster[2]);
            break;
        case 35:  // the forge: an anvil with a hammer across it
            c.poly({{0.12f, 0.4f}, {0.88f, 0.4f}, {0.78f, 0.52f}, {0.64f, 0.56f}, {0.64f, 0.72f}, {0.76f, 0.86f}, {0.24f, 0.86f},
                    {0.36f, 0.72f}, {0.36f, 0.56f}, {0.2f, 0.5f}},
                   ramp::iron, 0.1f);
            c.stick(0.3f, 0.36f, 0.78f, 0.1f, 2, ramp::wood, 0);
            c.rect(0.62f, 0.06f, 0.84f, 0.22f, ramp::stone_dark, 0.1f);
            break;
        case 36: axe(c, ramp::stone); break;
        case 37: axe(c, ramp::iron); break;
        case 38: rod(c, ramp::wood); break;
        case 39: rod(c, ramp::straw); break;
        case 40: arrow(c, ramp::stone); break;
        case 41: arrow(c, ramp::iron); break;
        case 42:  // quiver
            // The shafts reach down to v = 0.4 while the quiver starts at 0.3, so the quiver
            // covers their lower ends and they seem to stand in it.
            for (float u : {0.4f, 0.52f, 0.64f}) c.stick(u, 0.4f, u + 0.04f, 0.1f, 1, ramp::wood_light, 0);
            c.poly({{0.3f, 0.3f}, {0.72f, 0.3f}, {0.66f, 0.9f}, {0.36f, 0.9f}}, ramp::dirt, 0.1f);
            c.line(0.3f, 0.4f, 0.72f, 0.4f, 1, ramp::gold[2]);
            break;
        case 43:  // iron helmet
            c.ellipse(0.5f, 0.56f, 0.34f, 0.32f, ramp::iron, 0.15f);
            // The box starts at the dome's centre line, where the dome is widest, and is slightly
            // wider than it: 0.14 to 0.86 against 0.16 to 0.84.
            c.rect(0.14f, 0.56f, 0.86f, 0.88f, ramp::iron, -0.05f);
            c.rect(0.46f, 0.56f, 0.54f, 0.84f, ramp::dark, 0);
            break;
        case 44:  // leather vest
        case 45:  // wolfhide cloak
            // Vest and cloak share one outline; the cell number picks the ramp and also serves as
            // the seed, so the two get different seeds.
            c.poly({{0.3f, 0.12f}, {0.44f, 0.2f}, {0.56f, 0.2f}, {0.7f, 0.12f}, {0.86f, 0.3f}, {0.78f, 0.9f}, {0.22f, 0.9f},
                    {0.14f, 0.3f}},
                   cell == 44 ? ramp::dirt : ramp::stone, 0.05f, cell);
            c.line(0.5f, 0.24f, 0.5f, 0.88f, 1, cell == 44 ? ramp::dirt[0] : ramp::stone[1]);
            break;
        case 46:  // leather gloves
            c.poly({{0.3f, 0.86f}, {0.3f, 0.3f}, {0.7f, 0.3f}, {0.84f, 0.46f}, {0.7f, 0.56f}, {0.7f, 0.86f}}, ramp::dirt, 0.1f);
            for (float u : {0.4f, 0.5f, 0.6f}) c.line(u, 0.3f, u, 0.14f, 2, ramp::dirt[2]);
            break;
        case 47: boot(c, ramp::wood); break;  // leather boots
        case 48:  // mall bag page
            c.rect(0.2f, 0.16f, 0.8f, 0.86f, ramp::plaster, 0.1f);
            gem(c, ramp::crystal_purple, 0.6f);
            break;
        case 49: bottle(c, ramp::crystal_purple, 1); break;  // mall elixir
        case 50:                                            // jade ring
            c.ellipse(0.5f, 0.58f, 0.28f, 0.26f, ramp::gold, 0.1f);
            // The hole has to be cut after the band and before the gem, whose lower part reaches
            // into it and would otherwise be cleared as well.
            for (int y = 0; y < c.height(); ++y)  // the hole through the band
                for (int x = 0; x < c.width(); ++x) {
                    // Pixel centres are turned into cell fractions relative to the band's centre,
                    // (0.5, 0.58). The divisors are the squares of 0.16 and 0.14, the hole's half
                    // axes. In row 18 of a 32-pixel cell, column 10 gives 0.0295 / 0.0256, above
                    // 1, and stays gold, while columns 11 to 20 are cleared.
                    const float du = (static_cast<float>(x) + 0.5f) / static_cast<float>(c.width()) - 0.5f;
                    const float dv = (static_cast<float>(y) + 0.5f) / static_cast<float>(c.height()) - 0.58f;
                    if (du * du / 0.0256f + dv * dv / 0.0196f < 1) c.clear_px(x, y);
                }
            gem(c, ramp::crystal_green, 0.4f);
            break;
        case 51:  // lucky charm
            c.line(0.2f, 0.1f, 0.5f, 0.5f, 1, ramp::gold[3]);
            c.line(0.8f, 0.1f, 0.5f, 0.5f, 1, ramp::gold[3]);
            // The disc's top is at v = 0.42, so it covers the point at (0.5, 0.5) where the two
            // cords meet.
            c.ellipse(0.5f, 0.64f, 0.2f, 0.22f, ramp::gold, 0.1f);
            gem(c, ramp::crystal_yellow, 0.45f);
            break;
        case 52: bow(c, ramp::wood_light); break;  // training bow
        case 53: bow(c, ramp::bark); break;        // hunting bow
        case 54:  // carpenter's hammer: a wooden handle under an iron head
            c.stick(0.22f, 0.88f, 0.58f, 0.36f, 4, ramp::wood_light, 0.1f);
            // The head is painted over the end of the handle at (0.58, 0.36), so the handle seems
            // to run into it.
            c.poly({{0.36f, 0.16f}, {0.86f, 0.46f}, {0.76f, 0.6f}, {0.26f, 0.3f}}, ramp::iron, 0.15f);
            break;
        case 55:  // roof tile
            c.poly({{0.16f, 0.3f}, {0.84f, 0.3f}, {0.9f, 0.76f}, {0.1f, 0.76f}}, ramp::roof_red, 0.1f);
            c.line(0.14f, 0.5f, 0.86f, 0.5f, 1, ramp::roof_red[1]);
            break;
        case 126: gem(c, ramp::crystal_blue, 1.2f); break;  // the mall currency
        // An unused number returns before outline(), leaving the canvas as it came. In the
        // 152-cell atlas these are 56 to 125 and 127 to 151.
        default: return;
    }
    // The outline comes last so that it works on the finished shape, with the ring's hole already
    // cut.
    c.outline();
}

// ---- the tool sheet ----------------------------------------------------------------------------

void paint_tool(Canvas& c, int cell) {
    // The remainder makes the second row repeat the first: cell 5 gives 1, the sword, just as cell
    // 1 does.
    switch (cell % 4) {
        case 0: bow(c, ramp::wood_light); break;
        case 1: sword(c, ramp::iron, ramp::gold); break;
        case 2: axe(c, ramp::iron); break;
        default:
            // In flight the arrow is turned by its direction, so it points along +x here.
            c.line(0.15f, 0.5f, 0.8f, 0.5f, 1, hex(0xB08050));
            // Head and feathers are symmetric about v = 0.5, the line of the shaft, so the arrow
            // stays balanced when it is turned about the cell's centre.
            c.poly({{0.78f, 0.42f}, {0.94f, 0.5f}, {0.78f, 0.58f}}, ramp::stone, 0.2f);
            c.poly({{0.1f, 0.42f}, {0.22f, 0.5f}, {0.1f, 0.58f}}, ramp::cloth_red, 0.2f);
            break;
    }
    c.outline();
}

}  // namespace tools::art
