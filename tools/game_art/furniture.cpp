// Painters of the 44 furniture pieces, grouped by shape: tables, seats, shelves, beds,
// containers, wall pieces and the rest.
#include <cmath>

#include "painters.hpp"

namespace tools::art {

using shared::world::Furniture;

namespace {

// Fractions run from 0 at the top of the picture to 1 at the bottom, so `height` measures up from
// the floor and a taller table shows a shallower top. At 0.35 the top covers 0.1 to 0.69 and the
// front rail 0.69 to 0.75. The legs start at 0.65 and go down first, so the top and rail hide
// their upper ends and only 0.75 to 0.99 stays visible.
void table(Canvas& c, const Ramp& top, float height, int seed) {
    for (float u : {0.08f, 0.86f}) c.rect(u, 1.0f - height, u + 0.06f, 0.99f, ramp::wood, -0.05f);
    c.rect(0.02f, 0.1f, 0.98f, 1.0f - height + 0.04f, top, 0.1f, 0.3f, seed);
    c.rect(0.02f, 1.0f - height + 0.04f, 0.98f, 1.0f - height + 0.1f, ramp::wood, -0.1f);
}

// Scatters `n` small ellipses by hashing the index, so the same seed gives the same arrangement.
// Hashes of 0 and 1 put a centre at 0.18 and 0.82 across, and at `v` and `v` + 0.25 down. It uses
// both `seed` and `seed` + 1, and nothing keeps the things from overlapping.
void things_on(Canvas& c, int seed, const Ramp& r, int n, float v) {
    for (int i = 0; i < n; ++i)
        c.ellipse(0.18f + 0.64f * hash1(i, seed), v + 0.25f * hash1(i, seed + 1), 0.07f, 0.06f, r, 0.15f);
}

// Paints the whole frame first, then cuts dark openings into it and stands six goods in each. Zero
// rows leaves just the frame. Each row takes 0.88 / `rows` of the height and must stay above the
// 0.05 kept for the board, so 17 rows is the limit before an opening turns upside down.
void shelf(Canvas& c, const Ramp& frame, const Ramp& goods, int seed, int rows) {
    c.rect(0.06f, 0.02f, 0.94f, 0.99f, frame, -0.05f, 0.3f, seed);
    for (int i = 0; i < rows; ++i) {
        const float v0 = 0.08f + 0.88f * static_cast<float>(i) / static_cast<float>(rows);
        // Ending 0.05 short of the next row leaves a strip of frame showing as the board. With
        // four rows the first opening is 0.08 to 0.25 and the next begins at 0.30.
        const float v1 = 0.08f + 0.88f * static_cast<float>(i + 1) / static_cast<float>(rows) - 0.05f;
        c.rect(0.12f, v0, 0.88f, v1, ramp::dark, 0.2f);
        for (int k = 0; k < 6; ++k) {
            const float u = 0.15f + 0.12f * static_cast<float>(k);
            // Each item stands on the board at `v1`, and only its top varies, by up to a quarter
            // of the opening for a hash of 1. Stepping the hash index by 7 per row keeps rows of
            // six from sharing values, so no row repeats another's outline. Odd places take
            // `goods`, even ones blue.
            c.rect(u, v0 + (v1 - v0) * 0.25f * hash1(k + i * 7, seed), u + 0.1f, v1, k % 2 ? goods : ramp::cloth_blue, 0.1f);
        }
    }
}

// Back, then seat, then legs, each overlapping the last slightly so no gap opens between them. A
// throne has a taller back, from 0.02 instead of 0.15, and a red seat.
void chair(Canvas& c, const Ramp& r, bool throne) {
    c.rect(0.22f, throne ? 0.02f : 0.15f, 0.78f, 0.6f, r, 0.0f, 0.3f, 5);
    c.rect(0.15f, 0.55f, 0.85f, 0.7f, throne ? ramp::cloth_red : r, 0.1f);
    for (float u : {0.18f, 0.76f}) c.rect(u, 0.68f, u + 0.06f, 0.99f, ramp::wood, -0.05f);
    if (throne) {
        // The padding stops at 0.5, above the seat's edge at 0.55, so a band of the back still
        // shows between them.
        c.rect(0.3f, 0.1f, 0.7f, 0.5f, ramp::cloth_red, 0.05f);
        for (float u : {0.22f, 0.5f, 0.78f}) c.ellipse(u, 0.04f, 0.05f, 0.04f, ramp::gold, 0.2f);
    }
}

// Handles just the kinds that paint_furniture lists for it; that list and these cases have to
// change together.
void container(Canvas& c, Furniture f, int seed) {
    switch (f) {
        case Furniture::Chest:
            c.rect(0.1f, 0.45f, 0.9f, 0.98f, ramp::wood, 0, 0.3f, seed);
            c.ellipse(0.5f, 0.45f, 0.4f, 0.15f, ramp::wood, 0.1f);
            // Painted after the lid, whose ellipse reaches from 0.3 to 0.6, so the band covers the
            // join between lid and body.
            c.rect(0.1f, 0.42f, 0.9f, 0.5f, ramp::iron, 0.1f);
            c.rect(0.44f, 0.5f, 0.56f, 0.64f, ramp::gold, 0.15f);
            break;
        case Furniture::Barrel: case Furniture::HandleBarrel: case Furniture::WaterBarrel:
            c.rect(0.18f, 0.22f, 0.82f, 0.95f, ramp::wood, 0.05f, 0.4f, seed);
            for (float v : {0.32f, 0.8f}) c.rect(0.16f, v, 0.84f, v + 0.05f, ramp::iron, 0.1f);
            // The half width of 0.32 matches the body's sides at 0.18 and 0.82, so the round top
            // meets them exactly.
            c.ellipse(0.5f, 0.22f, 0.32f, 0.08f, f == Furniture::WaterBarrel ? ramp::water : ramp::wood_light, 0.1f);
            if (f == Furniture::HandleBarrel) c.rect(0.45f, 0.6f, 0.55f, 0.7f, ramp::iron, 0.2f);
            break;
        case Furniture::Crate:
            c.rect(0.12f, 0.3f, 0.88f, 0.98f, ramp::wood_light, 0, 0.3f, seed);
            c.line(0.12f, 0.3f, 0.88f, 0.98f, 1, ramp::wood[1]);
            c.line(0.88f, 0.3f, 0.12f, 0.98f, 1, ramp::wood[1]);
            break;
        case Furniture::ProduceCrates:
            for (float u : {0.04f, 0.52f}) {
                c.rect(u, 0.5f, u + 0.44f, 0.98f, ramp::wood_light, 0, 0.3f, seed);
                // `u` * 10 truncates to 0 for the left crate and 5 for the right, giving the two
                // heaps separate seeds and so different arrangements.
                things_on(c, seed + static_cast<int>(u * 10), u < 0.3f ? ramp::autumn : ramp::leaf_light, 4, 0.38f);
            }
            break;
        // A kind added to paint_furniture's list without a case here would come out as sacks.
        default:  // GrainSacks
            // The middle sack sits 0.2 higher, at 0.52, and its neighbours overlap it because the
            // centres are 0.25 apart and each is 0.4 wide.
            for (int i = 0; i < 3; ++i) c.ellipse(0.25f + 0.25f * static_cast<float>(i), 0.72f - (i == 1) * 0.2f, 0.2f, 0.26f, ramp::straw, 0.05f, 0.1f, seed + i);
            break;
    }
}

// Also the fallback for every kind paint_furniture has no case for, so a new piece that is not
// wired up appears as curtains rather than failing.
void wall_piece(Canvas& c, Furniture f, int seed) {
    using namespace ramp;
    switch (f) {
        case Furniture::WallBanner:
            c.rect(0.1f, 0.05f, 0.9f, 0.1f, wood, 0.1f);
            // The fourth point, at 0.75, lies above the corners at 0.9 and cuts the notch in the
            // banner's tail.
            c.poly({{0.2f, 0.1f}, {0.8f, 0.1f}, {0.8f, 0.9f}, {0.5f, 0.75f}, {0.2f, 0.9f}}, cloth_blue, 0.1f);
            c.ellipse(0.5f, 0.4f, 0.12f, 0.12f, gold, 0.1f);
            break;
        case Furniture::WallShield:
            c.poly({{0.15f, 0.1f}, {0.85f, 0.1f}, {0.85f, 0.5f}, {0.5f, 0.95f}, {0.15f, 0.5f}}, cloth_red, 0.1f);
            c.rect(0.44f, 0.1f, 0.56f, 0.85f, gold, 0.1f);
            break;
        case Furniture::WallTorch:
            c.rect(0.4f, 0.5f, 0.6f, 0.6f, iron, 0.1f);
            c.stick(0.5f, 0.9f, 0.5f, 0.35f, 2.5f, wood, 0);
            // Painted last so the flame, which reaches down to 0.39, covers the tip of the handle
            // at 0.35.
            c.ellipse(0.5f, 0.25f, 0.14f, 0.14f, fire, 0.2f);
            break;
        case Furniture::WallSwords:
            c.stick(0.15f, 0.15f, 0.85f, 0.85f, 2, iron, 0.2f);
            c.stick(0.85f, 0.15f, 0.15f, 0.85f, 2, iron, 0.15f);
            c.ellipse(0.5f, 0.5f, 0.16f, 0.16f, cloth_red, 0.1f);
            break;
        case Furniture::WallMap:
            c.rect(0.08f, 0.15f, 0.92f, 0.8f, straw, 0.2f, 0.3f, seed);
            c.line(0.2f, 0.3f, 0.5f, 0.6f, 1, cloth_red[2]);
            c.line(0.5f, 0.6f, 0.8f, 0.4f, 1, cloth_red[2]);
            c.ellipse(0.35f, 0.55f, 0.1f, 0.06f, water, 0.1f);
            break;
        case Furniture::FoodShelf:
            c.rect(0.05f, 0.55f, 0.95f, 0.62f, wood, 0.1f);
            things_on(c, seed, autumn, 3, 0.35f);
            c.rect(0.6f, 0.3f, 0.75f, 0.55f, roof_red, 0.1f);
            break;
        case Furniture::WallHams:
        case Furniture::WallGarlic:
            c.rect(0.05f, 0.08f, 0.95f, 0.14f, wood, 0.1f);
            for (int i = 0; i < 3; ++i) {
                // Three strings hang at 0.22, 0.5 and 0.78 and end at 0.3, where the goods begin:
                // a ham spans 0.52 plus or minus 0.22, and the first garlic bulb 0.38 plus or
                // minus 0.08. Bulbs are 0.16 apart, twice their radius, so they just touch.
                const float u = 0.22f + 0.28f * static_cast<float>(i);
                c.line(u, 0.14f, u, 0.3f, 0.6f, straw[2]);
                if (f == Furniture::WallHams) c.ellipse(u, 0.52f, 0.1f, 0.22f, red_bloom, -0.1f);
                else for (int k = 0; k < 3; ++k) c.ellipse(u, 0.38f + 0.16f * static_cast<float>(k), 0.08f, 0.08f, white_bloom, 0.1f);
            }
            break;
        case Furniture::WallLantern:
            c.rect(0.45f, 0.1f, 0.55f, 0.3f, iron, 0);
            c.rect(0.3f, 0.3f, 0.7f, 0.8f, iron, 0.05f);
            // Inset by 0.08 on all four sides, which leaves the iron as an even frame round the
            // glow.
            c.rect(0.38f, 0.38f, 0.62f, 0.72f, fire, 0.3f);
            break;
        case Furniture::ToolWall:
            c.rect(0.05f, 0.05f, 0.95f, 0.9f, wood_light, 0, 0.3f, seed);
            c.stick(0.2f, 0.2f, 0.2f, 0.8f, 1.5f, wood, 0.1f);
            c.rect(0.14f, 0.18f, 0.26f, 0.28f, iron, 0.1f);
            c.stick(0.5f, 0.2f, 0.5f, 0.75f, 1.2f, iron, 0.2f);
            c.stick(0.78f, 0.2f, 0.7f, 0.8f, 1.5f, wood, 0.1f);
            break;
        default:  // Curtains
            c.rect(0.05f, 0.05f, 0.95f, 0.1f, wood, 0.1f);
            for (int i = 0; i < 8; ++i) {
                const float u = 0.08f + 0.105f * static_cast<float>(i);
                // Panels are exactly one step wide, so they join from 0.08 to 0.92 with no gaps;
                // alternating the shade between -0.05 and 0.1 makes the folds.
                c.rect(u, 0.1f, u + 0.105f, 0.95f, cloth_red, (i % 2) * 0.15f - 0.05f);
            }
            break;
    }
}

}  // namespace

// Picks the painter for `f`, then outlines the finished piece once. The helpers add no outline of
// their own, so a case must leave by `break`; returning early would skip it.
void paint_furniture(Canvas& c, Furniture f) {
    using namespace ramp;
    // Kinds get seeds 7 apart, and the largest offset used below is 6, for the second produce
    // crate's heap, so neighbouring kinds never share a seed. Renumbering the enum changes the
    // seeds, and with them the scattered details.
    const int seed = 900 + static_cast<int>(f) * 7;
    switch (f) {
        case Furniture::Throne: chair(c, wood, true); break;
        case Furniture::Chair: chair(c, wood_light, false); break;
        case Furniture::MayorDesk: case Furniture::WritingDesk:
            table(c, wood, 0.45f, seed);
            c.rect(0.6f, 0.15f, 0.8f, 0.3f, white_bloom, 0.2f);
            c.stick(0.3f, 0.28f, 0.42f, 0.14f, 1, bone, 0.2f);
            break;
        case Furniture::MeetingTable: case Furniture::DiningTable: case Furniture::LongTable:
            table(c, wood_light, 0.35f, seed);
            // Centres fall between 0.2 and 0.45 for hashes of 0 to 1, well inside the table top,
            // which ends at 0.69 at this height.
            things_on(c, seed, f == Furniture::MeetingTable ? straw : autumn, 4, 0.2f);
            break;
        case Furniture::Counter:
            c.rect(0.02f, 0.35f, 0.98f, 0.99f, wood, 0, 0.3f, seed);
            c.rect(0.0f, 0.25f, 1.0f, 0.38f, wood_light, 0.1f);
            break;
        case Furniture::ChoppingTable: case Furniture::CarpenterBench:
            table(c, wood_light, 0.45f, seed);
            if (f == Furniture::ChoppingTable) c.stick(0.55f, 0.3f, 0.8f, 0.18f, 2, iron, 0.2f);
            else c.stick(0.2f, 0.25f, 0.7f, 0.2f, 2.5f, wood, 0.1f);
            break;
        case Furniture::Pillar: case Furniture::Post:
            c.rect(0.3f, 0.08f, 0.7f, 0.95f, f == Furniture::Pillar ? stone : wood, 0, 0.3f, seed);
            c.rect(0.22f, 0.02f, 0.78f, 0.1f, f == Furniture::Pillar ? stone : wood, 0.15f);
            c.rect(0.22f, 0.92f, 0.78f, 0.99f, f == Furniture::Pillar ? stone : wood, -0.05f);
            break;
        case Furniture::Fireplace: case Furniture::BreadOven:
            c.rect(0.05f, 0.1f, 0.95f, 0.99f, f == Furniture::Fireplace ? stone : stone_warm, 0, 0.4f, seed);
            // The arch and the square opening below share a centre and a half width of 0.28, and
            // the rectangle starts at the arch's middle, so they merge into one dark mouth.
            c.ellipse(0.5f, 0.72f, 0.28f, 0.3f, dark);
            c.rect(0.22f, 0.72f, 0.78f, 0.99f, dark);
            c.ellipse(0.5f, 0.9f, 0.2f, 0.08f, fire, 0.2f);
            break;
        case Furniture::HearthPot:
            c.stick(0.15f, 0.99f, 0.5f, 0.1f, 1.5f, iron, 0.1f);
            c.stick(0.85f, 0.99f, 0.5f, 0.1f, 1.5f, iron, 0.1f);
            c.ellipse(0.5f, 0.6f, 0.3f, 0.25f, iron, 0.05f);
            c.ellipse(0.5f, 0.42f, 0.24f, 0.06f, autumn, 0.1f);
            c.ellipse(0.5f, 0.92f, 0.22f, 0.06f, fire, 0.1f);
            break;
        case Furniture::Bookshelf: shelf(c, wood, cloth_red, seed, 4); break;
        case Furniture::Wardrobe:
            c.rect(0.08f, 0.02f, 0.92f, 0.99f, wood, 0, 0.3f, seed);
            c.line(0.5f, 0.08f, 0.5f, 0.95f, 1, wood[0]);
            for (float u : {0.44f, 0.56f}) c.dot(u, 0.5f, 1.5f, gold[3]);
            break;
        case Furniture::Bed: case Furniture::Cot:
            c.rect(0.08f, 0.05f, 0.92f, 0.99f, wood, 0, 0.3f, seed);
            // The layers go from the outside in: the frame stays visible as a border, and the
            // pillow must come after the cover to lie on it.
            c.rect(0.14f, 0.1f, 0.86f, 0.95f, f == Furniture::Bed ? cloth_blue : straw, 0.1f);
            c.rect(0.2f, 0.12f, 0.8f, 0.3f, white_bloom, 0.1f);
            break;
        case Furniture::Chest: case Furniture::Barrel: case Furniture::HandleBarrel: case Furniture::WaterBarrel:
        case Furniture::Crate: case Furniture::ProduceCrates: case Furniture::GrainSacks:
            container(c, f, seed);
            break;
        case Furniture::Plant:
            c.rect(0.3f, 0.65f, 0.7f, 0.98f, roof_red, 0.05f);
            for (int i = 0; i < 5; ++i)
                c.ellipse(0.3f + 0.1f * static_cast<float>(i), 0.35f + 0.15f * hash1(i, seed), 0.14f, 0.2f, leaf, 0.05f, 0.3f, seed + i);
            break;
        case Furniture::WeaponRack:
            for (float u : {0.12f, 0.82f}) c.rect(u, 0.05f, u + 0.06f, 0.99f, wood, 0);
            for (int i = 0; i < 3; ++i) c.stick(0.3f + 0.2f * static_cast<float>(i), 0.9f, 0.3f + 0.2f * static_cast<float>(i), 0.05f, 1.5f, iron, 0.2f);
            break;
        case Furniture::ArmorStand:
            c.stick(0.5f, 0.99f, 0.5f, 0.1f, 2, wood, 0);
            c.rect(0.25f, 0.3f, 0.75f, 0.7f, iron, 0.1f, 0.2f, seed);
            c.ellipse(0.5f, 0.18f, 0.15f, 0.13f, iron, 0.15f);
            break;
        case Furniture::PlankStack:
            // Planks are 0.09 deep at steps of 0.1, leaving a thin gap between them. They run from
            // the top one at 0.5 down to 0.99, and the shade drops by 0.04 each time.
            for (int i = 0; i < 5; ++i) c.rect(0.05f, 0.5f + 0.1f * static_cast<float>(i), 0.95f, 0.59f + 0.1f * static_cast<float>(i), wood_light, -0.04f * static_cast<float>(i), 0.3f, seed + i);
            break;
        case Furniture::LogStack:
            for (int i = 0; i < 3; ++i) {
                c.ellipse(0.2f + 0.3f * static_cast<float>(i), 0.78f, 0.15f, 0.18f, bark, 0);
                // Smaller than the bark by 0.05 each way, so a ring of bark remains round the cut
                // end.
                c.ellipse(0.2f + 0.3f * static_cast<float>(i), 0.78f, 0.1f, 0.13f, wood_light, 0.1f);
            }
            c.ellipse(0.5f, 0.48f, 0.15f, 0.18f, bark, 0);
            c.ellipse(0.5f, 0.48f, 0.1f, 0.13f, wood_light, 0.1f);
            break;
        case Furniture::Lathe:
            table(c, wood, 0.45f, seed);
            c.stick(0.2f, 0.3f, 0.8f, 0.3f, 3, wood_light, 0.1f);
            c.ellipse(0.15f, 0.3f, 0.08f, 0.14f, iron, 0.1f);
            break;
        case Furniture::Shavings:
            for (int i = 0; i < 10; ++i) {
                // Separate seeds for the two directions keep the flakes from lining up along a
                // diagonal.
                const float u = 0.15f + 0.7f * hash1(i, seed), v = 0.4f + 0.5f * hash1(i, seed + 1);
                c.ellipse(u, v, 0.07f, 0.04f, wood_light, 0.2f);
            }
            break;
        default: wall_piece(c, f, seed); break;
    }
    c.outline(0.4f);
}

}  // namespace tools::art
