// The world's actors: the hero's sheets (default and isometric view), the seven monsters' walk
// sheets, the non-player characters, the combat effect sheet and the tool sheet.
// Sections: helpers · hero · monsters · characters · effects.
#include <cmath>
#include <tuple>

#include "client/actors/fishing.hpp"
#include "painters.hpp"

namespace tools::art {

namespace {

constexpr float kTau = 6.2831853f;

// Copies a cell painted on its own canvas into the sheet at pixel (x0, y0).
void blit(Canvas& sheet, const Canvas& cell, int x0, int y0, bool mirror = false) {
    for (int y = 0; y < cell.height(); ++y)
        for (int x = 0; x < cell.width(); ++x) {
            // Mirroring reads the source from its right edge: in a cell 4 wide, x = 0 takes column
            // 3.
            const int sx = mirror ? cell.width() - 1 - x : x;
            // Clear pixels are skipped, so what the sheet already holds there stays.
            if (cell.opaque(sx, y)) sheet.put(x0 + x, y0 + y, cell.get(sx, y));
        }
}

// ---- hero ------------------------------------------------------------------------------------

enum class Held : std::uint8_t { Sword, Axe, Bow, Rod, Nothing };

// The weapon in a hand at (u, v), pointing at angle `a` (0 right, positive down on the canvas).
void weapon(Canvas& c, Held held, float u, float v, float a, float scale) {
    using namespace ramp;
    // (cu, sv) points along the weapon and (-sv, cu) across it, so the offsets below are lengths
    // along and across, whatever the angle. At a = 0 along is right and across is down.
    const float cu = std::cos(a), sv = std::sin(a);
    switch (held) {
        case Held::Sword:
            // The grip runs to 0.05 and the blade starts at 0.04, so they overlap without a gap.
            // The guard is drawn last, across the hand, 0.03 to either side.
            c.stick(u - cu * 0.02f * scale, v - sv * 0.02f * scale, u + cu * 0.05f * scale, v + sv * 0.05f * scale, 2, wood, 0);
            c.stick(u + cu * 0.04f * scale, v + sv * 0.04f * scale, u + cu * 0.2f * scale, v + sv * 0.2f * scale, 2, iron, 0.25f);
            c.stick(u - sv * 0.03f * scale, v + cu * 0.03f * scale, u + sv * 0.03f * scale, v - cu * 0.03f * scale, 1.5f, gold, 0);
            break;
        case Held::Axe:
            c.stick(u - cu * 0.03f * scale, v - sv * 0.03f * scale, u + cu * 0.17f * scale, v + sv * 0.17f * scale, 2, wood, 0);
            // The head sits at 0.15 along the haft, just short of its end at 0.17, and 0.03 off to
            // one side: below the haft when the axe points right.
            c.ellipse(u + cu * 0.15f * scale - sv * 0.03f * scale, v + sv * 0.15f * scale + cu * 0.03f * scale, 0.04f * scale,
                      0.05f * scale, iron, 0.2f);
            break;
        case Held::Bow: {
            // A curved limb across the hand and its string.
            for (int i = 0; i < 8; ++i) {
                // Eight segments take t from -0.5 to 0.5. The bulge is 0 at both ends and 0.05 in
                // the middle; the ends land 0.15 either side of the hand, exactly where the string
                // starts and stops.
                const float t0 = -0.5f + static_cast<float>(i) / 8.0f, t1 = t0 + 0.125f;
                const float b0 = 0.05f * (1 - 4 * t0 * t0), b1 = 0.05f * (1 - 4 * t1 * t1);
                c.stick(u - sv * t0 * 0.3f * scale + cu * b0 * scale, v + cu * t0 * 0.3f * scale + sv * b0 * scale,
                        u - sv * t1 * 0.3f * scale + cu * b1 * scale, v + cu * t1 * 0.3f * scale + sv * b1 * scale, 2, wood, 0.1f);
            }
            c.line(u + sv * 0.15f * scale, v - cu * 0.15f * scale, u - sv * 0.15f * scale, v + cu * 0.15f * scale, 0.5f,
                   hex(0xE8E0C8));
            break;
        }
        case Held::Rod:
            c.stick(u - cu * 0.02f * scale, v - sv * 0.02f * scale, u + cu * 0.3f * scale, v + sv * 0.3f * scale, 1.2f, wood_light, 0);
            // The line drops 0.12 down the canvas from the tip whatever angle the rod has, as a
            // hanging thread would.
            c.line(u + cu * 0.3f * scale, v + sv * 0.3f * scale, u + cu * 0.32f * scale, v + sv * 0.3f * scale + 0.12f * scale,
                   0.5f, hex(0xE8E0C8));
            break;
        case Held::Nothing: break;
    }
}

// One hero cell on a canvas of 96 x 80 display units, feet at 7/8 of the height: facing 0 down,
// 1 left, 2 right, 3 up; `walk` 0 standing or 1..8 the walk cycle; `swing` >= 0 an action frame.
void hero_figure(Canvas& c, int facing, int walk, int swing, Held held, float feet = 0.875f, float tall = 0.5f) {
    using namespace ramp;
    const float k = tall / 0.5f;  // figure scale against the default cell
    // Heights shrink with the figure while the feet stay put: V(0.3) is 0.575 in the default cell
    // and 0.6675 in the isometric one, with feet 0.9375 and k 0.9. Larger v is lower on the
    // canvas.
    auto V = [&](float dv) { return feet - dv * k; };  // dv: height over the feet in cell units
    // Walk frames 1 and 5 give 0, frame 3 gives 1 and frame 7 gives -1, so the cycle holds one
    // stride for each leg.
    const float step = walk == 0 ? 0.0f : std::sin(static_cast<float>(walk - 1) / 8.0f * kTau);
    // Added to v, so the body sinks by up to 0.012 at the widest stride. The feet are placed
    // without it and do not slide up and down with the body.
    const float bob = walk == 0 ? 0.0f : std::abs(step) * 0.012f * k;
    const bool side = facing == 1 || facing == 2;
    const float dir = facing == 1 ? -1.0f : 1.0f;
    const float w = 0.5f;
    // The arm and weapon behind the body when facing up or sideways away from the viewer.
    float arm_a = 1.35f;  // resting: hanging down
    // Swing 0 starts at -2.2, up and behind the body, and each frame turns the arm 0.62 further,
    // to 0.9 at frame 5, down and in front. An action overrides the bow's resting pose.
    if (swing >= 0) arm_a = -2.2f + static_cast<float>(swing) * 0.62f;
    else if (held == Held::Bow) arm_a = 0.9f;
    // Seen from the front the arm is right of the middle, seen from behind left of it, so the same
    // hand keeps the weapon.
    const float su = side ? w + dir * 0.02f : w + 0.11f * (facing == 3 ? -1.0f : 1.0f);
    const float sv = V(0.3f) + bob;
    const float hand_u = su + std::cos(arm_a) * 0.12f * k * (side ? dir : 1.0f), hand_v = sv + std::sin(arm_a) * 0.12f * k;
    const bool behind = facing == 3;
    // Facing left, the angle is mirrored as pi - a: 0.9 becomes about 2.24, down and to the left.
    // At rest, seen from the front or back, the weapon points up at -1.2.
    const float weapon_a = side ? (dir > 0 ? arm_a : 3.14159f - arm_a) : (swing >= 0 ? arm_a : -1.2f);
    // Casting, the rod runs from the hand to the tip the fishing line hangs from (world units
    // from the feet, y up, on this 96 x 80 cell).
    const bool casting = held == Held::Rod && swing >= 0;
    // Shared by both paint orders below: called before the body when facing up and after it
    // otherwise.
    auto hold = [&] {
        if (!casting) return weapon(c, held, hand_u, hand_v, weapon_a, k);
        // The cast to unsigned relies on casting, which requires swing to be 0 or more.
        const shared::Vec2 tip = client::fishing::cast_tip_offset(static_cast<std::uint64_t>(swing), static_cast<shared::Facing>(facing));
        // A tip 24 units right and 40 up becomes u = 0.75, v = 0.375 with the feet at 0.875; y is
        // subtracted because v grows downwards. The offset is not scaled by k, so it fits the
        // default cell, where k is 1.
        c.stick(hand_u, hand_v, w + tip.x / 96.0f, feet - tip.y / 80.0f, 1.2f, wood_light, 0);
    };
    if (behind) {
        // Painted first, so the body that follows covers the weapon where they overlap.
        hold();
        c.stick(su, sv, hand_u, hand_v, 3, skin, 0);
    }
    // Legs and boots.
    if (side) {
        // Both legs start at one hip and swing to opposite sides, crossing over when step is 0.
        c.stick(w, V(0.16f) + bob, w + step * 0.06f * dir, V(0.0f), 4, cloth_blue, 0);
        c.stick(w, V(0.16f) + bob, w - step * 0.06f * dir, V(0.0f), 4, cloth_blue, -0.2f);
    } else {
        // From the front or back a stride shows as a lifted foot: max() lets one leg rise by up to
        // 0.02 while the other stays down.
        c.stick(w - 0.04f, V(0.16f) + bob, w - 0.04f, V(0.0f) - std::max(step, 0.0f) * 0.02f, 4, cloth_blue, 0);
        c.stick(w + 0.04f, V(0.16f) + bob, w + 0.04f, V(0.0f) - std::max(-step, 0.0f) * 0.02f, 4, cloth_blue, 0);
    }
    // Tunic, belt, head, hair.
    c.rect(w - 0.085f, V(0.36f) + bob, w + 0.085f, V(0.14f) + bob, cloth_green, 0.05f);
    // The belt lies within the tunic's span, so it has to be painted after it.
    c.rect(w - 0.085f, V(0.19f) + bob, w + 0.085f, V(0.165f) + bob, wood, 0);
    c.ellipse(w, V(0.44f) + bob, 0.07f * k, 0.085f * k, skin, 0.1f);
    // From behind the hair covers the head; otherwise it is a low cap, shifted 0.025 towards the
    // back of the head in side view so that the face stays bare.
    if (facing == 3)
        c.ellipse(w, V(0.45f) + bob, 0.075f * k, 0.085f * k, wood, 0.05f);
    else
        c.ellipse(w - (side ? dir * 0.025f : 0), V(0.5f) + bob, 0.075f * k, 0.04f * k, wood, 0.1f);
    // The other arm, swinging against the legs.
    if (!side) {
        // The sign is the reverse of the weapon arm's, which puts this arm on the other side of
        // the body.
        const float ou = w - 0.11f * (facing == 3 ? -1.0f : 1.0f);
        c.stick(ou, sv, ou - 0.01f, V(0.16f) + bob + step * 0.01f, 3, skin, 0.05f);
    }
    if (!behind) {
        c.stick(su, sv, hand_u, hand_v, 3, skin, 0.05f);
        hold();
    }
    // The eyes come after the outline pass, so it cannot paint over them.
    c.outline(0.4f);
    if (facing == 0) {
        c.dot(w - 0.025f, V(0.44f) + bob, 1, ramp::dark[0]);
        c.dot(w + 0.025f, V(0.44f) + bob, 1, ramp::dark[0]);
    } else if (side) {
        c.dot(w + dir * 0.04f, V(0.44f) + bob, 1, ramp::dark[0]);
    }
}

// ---- monsters --------------------------------------------------------------------------------

// A monster cell facing `facing` in walk frame `frame` (0..3), standing on the bottom edge.
void mob_figure(Canvas& c, shared::combat::MobKind kind, int facing, int frame) {
    using namespace ramp;
    using shared::combat::MobKind;
    // The four frames give sin(ph) = 0, 1, 0, -1, so a pose built on the sine alone looks the same
    // in frames 0 and 2.
    const float ph = static_cast<float>(frame) / 4.0f * kTau;
    const bool side = facing == 1 || facing == 2;
    const float dir = facing == 1 ? -1.0f : 1.0f;
    // Paints one eye towards the facing side in profile, two from the front and none from behind.
    // The kinds that use it call it after their outline.
    auto eyes = [&](float u, float v, float gap, Rgb col) {
        if (facing == 3) return;
        if (side) {
            c.dot(u + dir * gap, v, 1.5f, col);
        } else {
            c.dot(u - gap, v, 1.5f, col);
            c.dot(u + gap, v, 1.5f, col);
        }
    };
    switch (kind) {
        case MobKind::Slime:
        case MobKind::CrystalSlime: {
            const bool crystal = kind == MobKind::CrystalSlime;
            // What the width gains the height loses: frame 1 has radii 0.42 and 0.20, frame 3 has
            // 0.30 and 0.32.
            const float squash = std::sin(ph) * 0.06f;
            const Ramp& body = crystal ? crystal_purple : leaf_light;
            c.ellipse(0.5f, 0.72f + squash * 0.5f, 0.36f + squash, 0.26f - squash, body, 0.15f);
            c.ellipse(0.4f, 0.62f, 0.08f, 0.05f, crystal ? crystal_blue : leaf_light, 0.5f);
            if (crystal) {
                c.poly({{0.42f, 0.5f}, {0.48f, 0.28f}, {0.54f, 0.5f}}, crystal_blue, 0.3f);
                c.poly({{0.56f, 0.52f}, {0.64f, 0.36f}, {0.68f, 0.55f}}, crystal_blue, 0.1f);
            }
            c.outline(0.45f);
            // Uses the same squash term as the body's centre, 0.02 higher, so the eyes ride along
            // with it.
            eyes(0.5f, 0.7f + squash * 0.5f, 0.1f, dark[0]);
            break;
        }
        case MobKind::Wolf: {
            const float leg = std::sin(ph) * 0.05f;
            if (side) {
                c.ellipse(0.5f, 0.62f, 0.26f, 0.12f, stone, 0.05f);
                // The outer feet move one way and the inner feet the other: in frame 1 the four
                // legs below end at 0.35, 0.33, 0.57 and 0.75.
                c.stick(0.3f, 0.66f, 0.3f + leg, 0.96f, 3, stone_dark, 0);
                c.stick(0.38f, 0.66f, 0.38f - leg, 0.96f, 3, stone, 0);
                c.stick(0.62f, 0.66f, 0.62f - leg, 0.96f, 3, stone_dark, 0);
                c.stick(0.7f, 0.66f, 0.7f + leg, 0.96f, 3, stone, 0);
                // Body and legs are the same for both directions; head, muzzle, ear and tail are
                // placed by dir. Facing left puts the head at 0.22, facing right at 0.78.
                const float hu = 0.5f + dir * 0.28f;
                c.ellipse(hu, 0.5f, 0.1f, 0.09f, stone, 0.15f);
                c.poly({{hu + dir * 0.06f, 0.5f}, {hu + dir * 0.17f, 0.54f}, {hu + dir * 0.06f, 0.58f}}, stone, 0.1f);
                c.poly({{hu - 0.04f, 0.44f}, {hu - dir * 0.01f, 0.33f}, {hu + 0.03f, 0.44f}}, stone_dark, 0);
                c.stick(0.5f - dir * 0.24f, 0.58f, 0.5f - dir * 0.38f, 0.5f + leg, 3, stone, 0.1f);
            } else {
                c.ellipse(0.5f, 0.66f, 0.16f, 0.2f, stone, 0.05f);
                c.stick(0.4f, 0.7f, 0.4f, 0.96f - std::max(leg, 0.0f), 3, stone_dark, 0);
                c.stick(0.6f, 0.7f, 0.6f, 0.96f - std::max(-leg, 0.0f), 3, stone_dark, 0);
                c.ellipse(0.5f, facing == 3 ? 0.5f : 0.46f, 0.12f, 0.11f, stone, 0.15f);
                c.poly({{0.39f, 0.42f}, {0.4f, 0.28f}, {0.46f, 0.38f}}, stone_dark, 0);
                c.poly({{0.54f, 0.38f}, {0.6f, 0.28f}, {0.61f, 0.42f}}, stone_dark, 0);
                if (facing == 0) c.ellipse(0.5f, 0.53f, 0.05f, 0.04f, bone, 0.2f);
            }
            c.outline(0.45f);
            eyes(side ? 0.5f + dir * 0.28f : 0.5f, 0.47f, side ? 0.03f : 0.05f, hex(0xF0C040));
            break;
        }
        case MobKind::Goblin: {
            const float step = std::sin(ph) * 0.06f;
            // From the front and back the legs stand still, and the walk shows in the arm and club
            // alone.
            c.stick(0.44f, 0.72f, 0.44f + (side ? step * dir : 0), 0.97f, 3, cloth_red, 0);
            c.stick(0.56f, 0.72f, 0.56f - (side ? step * dir : 0), 0.97f, 3, cloth_red, -0.2f);
            c.rect(0.38f, 0.52f, 0.62f, 0.76f, wood, 0.0f);
            c.ellipse(0.5f, 0.4f, 0.15f, 0.14f, leaf, 0.2f);
            c.poly({{0.36f, 0.38f}, {0.2f, 0.3f}, {0.36f, 0.44f}}, leaf, 0.1f);
            c.poly({{0.64f, 0.38f}, {0.8f, 0.3f}, {0.64f, 0.44f}}, leaf, 0.1f);
            const float hu = side ? 0.5f + dir * 0.16f : 0.3f;
            c.stick(hu, 0.58f, hu + (side ? dir * 0.1f : -0.02f), 0.66f - step, 3, leaf, 0);
            // Carries the same step as the arm, so the club stays in the hand as both rise and
            // fall.
            c.stick(hu + (side ? dir * 0.1f : -0.02f), 0.68f - step, hu + (side ? dir * 0.12f : 0.0f), 0.42f - step, 2.5f, wood, 0);
            c.outline(0.45f);
            eyes(0.5f, 0.4f, side ? 0.06f : 0.05f, hex(0xF0D040));
            break;
        }
        case MobKind::Bat: {
            const float flap = std::sin(ph);
            // The body follows the cosine, a quarter turn off the wings' sine, so all four frames
            // differ.
            const float v = 0.45f + std::cos(ph) * 0.04f;
            // The wing tips run from 0.26 above v in frame 1 to 0.02 below it in frame 3. The
            // second wing is the first mirrored about 0.5, so a change to one needs the same in
            // the other.
            c.poly({{0.5f, v}, {0.12f, v - 0.12f - flap * 0.14f}, {0.2f, v + 0.06f}, {0.32f, v + 0.02f}}, purple_rock, 0.05f);
            c.poly({{0.5f, v}, {0.88f, v - 0.12f - flap * 0.14f}, {0.8f, v + 0.06f}, {0.68f, v + 0.02f}}, purple_rock, 0.05f);
            c.ellipse(0.5f, v + 0.02f, 0.1f, 0.12f, dark, 0.3f);
            c.poly({{0.43f, v - 0.08f}, {0.44f, v - 0.19f}, {0.48f, v - 0.09f}}, dark, 0.3f);
            c.poly({{0.52f, v - 0.09f}, {0.56f, v - 0.19f}, {0.57f, v - 0.08f}}, dark, 0.3f);
            c.ellipse(0.5f, 0.95f, 0.12f, 0.025f, dark, 0);  // its shadow keeps it standing on the ground
            c.outline(0.4f);
            eyes(0.5f, v, 0.035f, hex(0xFF5040));
            break;
        }
        case MobKind::CaveTroll: {
            const float step = std::sin(ph) * 0.04f;
            c.stick(0.4f, 0.7f, 0.4f + (side ? step * dir : 0), 0.97f, 9, stone_warm, 0);
            c.stick(0.6f, 0.7f, 0.6f - (side ? step * dir : 0), 0.97f, 9, stone_warm, -0.2f);
            c.ellipse(0.5f, 0.56f, 0.26f, 0.24f, stone_warm, 0.05f, 0.1f, 3);
            c.ellipse(0.5f, 0.3f + (facing == 3 ? 0.0f : 0.02f), 0.13f, 0.12f, stone_warm, 0.15f);
            // The arms swing against each other. Both parts of the club use the right arm's -step,
            // so it moves with that hand.
            c.stick(0.26f, 0.48f, 0.2f, 0.78f + step, 8, stone_warm, 0.05f);
            c.stick(0.74f, 0.48f, 0.8f, 0.78f - step, 8, stone_warm, 0.05f);
            c.stick(0.8f, 0.8f - step, 0.86f, 0.5f - step, 6, wood, 0.05f);  // a club
            c.ellipse(0.86f, 0.46f - step, 0.06f, 0.08f, wood, 0.1f);
            c.rect(0.32f, 0.64f, 0.68f, 0.74f, bark, 0);
            c.outline(0.45f);
            if (facing == 0) {
                c.dot(0.46f, 0.44f, 2, bone[3]);
                c.dot(0.54f, 0.44f, 2, bone[3]);
            }
            eyes(0.5f, 0.3f, side ? 0.06f : 0.04f, hex(0xE0C040));
            break;
        }
        case MobKind::CaveSpider: {
            const float leg = std::sin(ph) * 0.05f;
            for (int i = 0; i < 4; ++i) {
                const float v0 = 0.66f + static_cast<float>(i) * 0.025f;
                // Neighbouring legs lift in turn, and the right side takes the opposite sign, so
                // the two legs of a pair move against each other. The feet stay at 0.96; the walk
                // is in the knees.
                const float lift = (i % 2 == 0 ? leg : -leg);
                // The pairs fan out: the left knee goes from 0.22 for i = 0 to 0.13 for i = 3 and
                // the foot from 0.16 to 0.10. The right side mirrors these numbers.
                c.stick(0.5f, v0, 0.22f - static_cast<float>(i) * 0.03f, 0.6f + lift, 2, dark, 0.2f);
                c.stick(0.22f - static_cast<float>(i) * 0.03f, 0.6f + lift, 0.16f - static_cast<float>(i) * 0.02f, 0.96f, 2, dark, 0.2f);
                c.stick(0.5f, v0, 0.78f + static_cast<float>(i) * 0.03f, 0.6f - lift, 2, dark, 0.2f);
                c.stick(0.78f + static_cast<float>(i) * 0.03f, 0.6f - lift, 0.84f + static_cast<float>(i) * 0.02f, 0.96f, 2, dark, 0.2f);
            }
            // In profile the hind part shifts 0.1 back and the head 0.14 forward, which shows the
            // direction.
            const float bu = side ? 0.5f - dir * 0.1f : 0.5f;
            const float bv = facing == 0 ? 0.62f : 0.72f;
            c.ellipse(bu, facing == 3 ? 0.64f : bv - 0.02f, 0.2f, 0.16f, purple_rock, 0.05f);
            c.ellipse(side ? 0.5f + dir * 0.14f : 0.5f, facing == 3 ? 0.8f : 0.76f, 0.1f, 0.09f, dark, 0.3f);
            c.outline(0.4f);
            if (facing != 3) {
                const float eu = side ? 0.5f + dir * 0.18f : 0.5f;
                // Four eyes, 0.03 apart and centred on eu, which is why the first sits 0.045 to
                // the left. The eyes() helper paints two at most.
                for (int i = 0; i < 4; ++i) c.dot(eu - 0.045f + static_cast<float>(i) * 0.03f, 0.74f, 1, hex(0xFF3030));
            }
            break;
        }
    }
}

// ---- characters ------------------------------------------------------------------------------

// A keeper standing on the bottom edge, facing the viewer: clothes and what marks the trade.
void npc_figure(Canvas& c, shared::world::NpcKind kind) {
    using namespace ramp;
    using shared::world::NpcKind;
    // A kind without a case in the switches keeps these two ramps and gets no trade mark.
    const Ramp* coat = &cloth_blue;
    const Ramp* hair = &wood;
    switch (kind) {
        case NpcKind::Auctioneer: coat = &cloth_red; hair = &dark; break;
        case NpcKind::Coachman: coat = &wood; break;
        case NpcKind::Weaponsmith: coat = &stone_dark; hair = &dark; break;
        case NpcKind::Herbalist: coat = &leaf; hair = &straw; break;
        case NpcKind::Cook: coat = &plaster; break;
        case NpcKind::Woodworker: coat = &wood_light; hair = &autumn; break;
        case NpcKind::Mayor: coat = &purple_bloom; hair = &stone; break;
        case NpcKind::Guard: coat = &iron; break;
    }
    c.stick(0.42f, 0.72f, 0.42f, 0.98f, 4, dark, 0.2f);
    c.stick(0.58f, 0.72f, 0.58f, 0.98f, 4, dark, 0.2f);
    c.rect(0.28f, 0.4f, 0.72f, 0.78f, *coat, 0.05f);
    // The hands end at (0.24, 0.66) and (0.76, 0.66). Several of the tools below start from the
    // second point, so moving that arm means moving them too.
    c.stick(0.3f, 0.42f, 0.24f, 0.66f, 4, *coat, 0);
    c.stick(0.7f, 0.42f, 0.76f, 0.66f, 4, *coat, 0);
    c.ellipse(0.5f, 0.27f, 0.17f, 0.13f, skin, 0.1f);
    c.ellipse(0.5f, 0.18f, 0.18f, 0.07f, *hair, 0.1f);
    // A second switch, because hats, aprons and tools go over the body painted in between, while
    // the coat and hair had to be chosen before it.
    switch (kind) {
        case NpcKind::Auctioneer: c.stick(0.76f, 0.66f, 0.86f, 0.5f, 2, wood, 0); c.ellipse(0.87f, 0.48f, 0.05f, 0.03f, wood, 0.2f); break;
        case NpcKind::Coachman: c.rect(0.3f, 0.06f, 0.7f, 0.14f, dark, 0.1f); c.stick(0.76f, 0.66f, 0.9f, 0.2f, 1.5f, wood, 0); break;
        case NpcKind::Weaponsmith: c.rect(0.32f, 0.46f, 0.68f, 0.76f, wood, 0); c.stick(0.76f, 0.66f, 0.84f, 0.5f, 3, wood, 0); c.rect(0.8f, 0.44f, 0.92f, 0.52f, iron, 0.2f); break;
        case NpcKind::Herbalist: c.ellipse(0.24f, 0.7f, 0.08f, 0.06f, straw, 0); c.ellipse(0.24f, 0.66f, 0.06f, 0.04f, leaf_light, 0.2f); break;
        case NpcKind::Cook: c.ellipse(0.5f, 0.1f, 0.14f, 0.08f, plaster, 0.3f); c.rect(0.36f, 0.5f, 0.64f, 0.76f, plaster, 0.2f); break;
        case NpcKind::Woodworker: c.stick(0.76f, 0.66f, 0.78f, 0.5f, 3, wood, 0); c.rect(0.74f, 0.46f, 0.86f, 0.5f, iron, 0.2f); break;
        case NpcKind::Mayor: c.rect(0.36f, 0.04f, 0.64f, 0.14f, dark, 0.2f); c.stick(0.34f, 0.44f, 0.66f, 0.44f, 2, gold, 0.3f); break;
        case NpcKind::Guard: c.ellipse(0.5f, 0.17f, 0.19f, 0.1f, iron, 0.25f); c.stick(0.8f, 0.98f, 0.8f, 0.1f, 2, wood, 0); c.poly({{0.77f, 0.12f}, {0.8f, 0.02f}, {0.83f, 0.12f}}, iron, 0.3f); break;
    }
    c.outline(0.4f);
    c.dot(0.45f, 0.28f, 1, dark[0]);
    c.dot(0.55f, 0.28f, 1, dark[0]);
}

// Rows of the default-view sheet, in blocks of four facings: walking with the sword, the sword,
// axe, bow and rod actions, walking with the axe, the bow and the rod.
void paint_hero(Canvas& c) {
    // Whole-number division, so the sheet should be a multiple of 9 by 32. The listed 1728 by 5120
    // gives cells of 192 by 160.
    const int cw = c.width() / 9, ch = c.height() / 32;
    // Indexed by block, so its order is the order of the sheet's rows: row 13 is block 3, facing
    // 1, the bow action to the left.
    static constexpr Held kWalkHeld[8] = {Held::Sword, Held::Sword, Held::Axe, Held::Bow, Held::Rod,
                                          Held::Axe,   Held::Bow,   Held::Rod};
    for (int row = 0; row < 32; ++row) {
        const int block = row / 4, facing = row % 4;
        const bool acting = block >= 1 && block <= 4;
        for (int col = 0; col < 9; ++col) {
            // Actions have six frames; columns 6 to 8 of those rows are left unpainted.
            if (acting && col > 5) continue;
            // A canvas of its own lets hero_figure work in fractions of one cell and keeps the
            // outline pass to that one figure.
            Canvas cell(cw, ch, c.detail());
            // In a walking row column 0 is the standing pose and 1 to 8 the cycle, with swing -1
            // for no action. An acting row stands still and passes its column as the swing.
            hero_figure(cell, facing, acting ? 0 : col, acting ? col : -1, kWalkHeld[block]);
            blit(c, cell, col * cw, row * ch);
        }
    }
}

// The isometric view's sheet: 4 walk frames by 5 rows (down, down-right, right, up-left, up).
void paint_iso_hero(Canvas& c) {
    const int cw = c.width() / 4, ch = c.height() / 5;
    // The figure has four facings, so the diagonals borrow one: down-right takes the front view
    // and up-left the back view. blit() mirrors those two rows to set them apart from the straight
    // ones.
    static constexpr int kFacing[5] = {0, 0, 2, 3, 3};
    for (int row = 0; row < 5; ++row)
        for (int col = 0; col < 4; ++col) {
            Canvas cell(cw, ch, c.detail());
            // Columns 1 to 3 pick walk frames 2, 4 and 6, with steps of about 0.71, 0.71 and
            // -0.71.
            hero_figure(cell, kFacing[row], col == 0 ? 0 : col * 2, -1, Held::Sword, 0.9375f, 0.45f);
            blit(c, cell, col * cw, row * ch, row == 1 || row == 3);
        }
}

// A monster's 4 x 4 sheet: rows Down, Left, Right, Up; columns the walk frames.
void paint_mob(Canvas& c, shared::combat::MobKind kind) {
    const int cw = c.width() / 4, ch = c.height() / 4;
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col) {
            Canvas cell(cw, ch, c.detail());
            // The row number serves as the facing, so the row order is tied to 0 down, 1 left, 2
            // right, 3 up.
            mob_figure(cell, kind, row, col);
            blit(c, cell, col * cw, row * ch);
        }
}

void paint_npc(Canvas& c, shared::world::NpcKind kind) { npc_figure(c, kind); }

// The effect sheet, 4 x 2 cells of 32 pixels: 0 and 1 dust puffs, 2 and 3 a weapon impact, 4 a
// sword slash, 5 a bare-handed impact, 6 a heal sparkle, 7 a level-up flash.
void paint_fx(Canvas& c) {
    using namespace ramp;
    for (int cell = 0; cell < 8; ++cell) {
        // Cells are fixed at 32 pixels, not worked out from the sheet, so the sheet must be 128 by
        // 64, as actor_pictures() lists it.
        Canvas one(32, 32, 1);
        switch (cell) {
            case 0:
            case 1:
                one.ellipse(0.5f, 0.6f, 0.2f + 0.1f * static_cast<float>(cell), 0.14f, dirt, 0.3f);
                break;
            case 2:
            case 3: {
                // Cell 3 is the burst grown larger: longer, thinner rays turned by 0.4 radians
                // around a smaller core.
                const float r = cell == 2 ? 0.22f : 0.4f;
                for (int i = 0; i < 8; ++i) {
                    const float a = static_cast<float>(i) / 8.0f * kTau + (cell == 3 ? 0.4f : 0.0f);
                    one.line(0.5f + std::cos(a) * r * 0.3f, 0.5f + std::sin(a) * r * 0.3f, 0.5f + std::cos(a) * r,
                             0.5f + std::sin(a) * r, cell == 2 ? 2.0f : 1.0f, hex(0xFFE8A0));
                }
                one.ellipse(0.5f, 0.5f, cell == 2 ? 0.14f : 0.08f, cell == 2 ? 0.14f : 0.08f, glow, 0.4f);
                break;
            }
            case 4:
                for (int i = 0; i < 10; ++i) {
                    // Ten chords of 0.24 radians run from -1.2 to 1.2, an arc bulging to the
                    // right. Segments 3 to 6 are thicker, so the slash thins towards both ends.
                    const float a0 = -1.2f + static_cast<float>(i) * 0.24f, a1 = a0 + 0.24f;
                    one.line(0.3f + std::cos(a0) * 0.38f, 0.5f + std::sin(a0) * 0.38f, 0.3f + std::cos(a1) * 0.38f,
                             0.5f + std::sin(a1) * 0.38f, i > 2 && i < 7 ? 2.5f : 1.5f, hex(0xF4F8FF));
                }
                break;
            case 5:
                for (int i = 0; i < 6; ++i) {
                    const float a = static_cast<float>(i) / 6.0f * kTau;
                    one.line(0.5f, 0.5f, 0.5f + std::cos(a) * 0.3f, 0.5f + std::sin(a) * 0.3f, 2, hex(0xE04030));
                }
                one.ellipse(0.5f, 0.5f, 0.1f, 0.1f, cloth_red, 0.4f);
                break;
            case 6:
                one.line(0.5f, 0.15f, 0.5f, 0.85f, 2, hex(0x80FF90));
                one.line(0.15f, 0.5f, 0.85f, 0.5f, 2, hex(0x80FF90));
                one.ellipse(0.5f, 0.5f, 0.12f, 0.12f, leaf_light, 0.5f);
                one.dot(0.25f, 0.25f, 2, hex(0xC0FFC8));
                one.dot(0.75f, 0.3f, 2, hex(0xC0FFC8));
                break;
            case 7:
                for (int i = 0; i < 12; ++i) {
                    const float a = static_cast<float>(i) / 12.0f * kTau;
                    // Even rays reach 0.46 and odd ones 0.3, giving a star with long and short
                    // points by turns.
                    one.line(0.5f, 0.5f, 0.5f + std::cos(a) * (i % 2 ? 0.3f : 0.46f), 0.5f + std::sin(a) * (i % 2 ? 0.3f : 0.46f),
                             1.5f, hex(0xFFD850));
                }
                one.ellipse(0.5f, 0.5f, 0.16f, 0.16f, gold, 0.5f);
                break;
        }
        // Cell 5 goes to column 1, row 1, at pixel (32, 32).
        blit(c, one, cell % 4 * 32, cell / 4 * 32);
    }
}

// The chip and puff sheet, 4 x 2 cells of 32 pixels: 0 and 1 wood chips, 2 a leaf, 3 a sprig,
// 4 to 6 dust puffs growing thinner, 7 empty.
void paint_chop_fx(Canvas& c) {
    using namespace ramp;
    // Stops before cell 7, which is left unpainted.
    for (int cell = 0; cell < 7; ++cell) {
        Canvas one(32, 32, 1);
        switch (cell) {
            case 0: one.poly({{0.3f, 0.6f}, {0.45f, 0.35f}, {0.72f, 0.42f}, {0.6f, 0.68f}}, wood_light, 0.1f); break;
            case 1: one.poly({{0.35f, 0.7f}, {0.4f, 0.3f}, {0.6f, 0.32f}, {0.62f, 0.66f}}, wood, 0.0f); break;
            case 2: one.ellipse(0.5f, 0.5f, 0.22f, 0.12f, leaf, 0.1f); one.line(0.3f, 0.5f, 0.72f, 0.5f, 1, leaf_dark[1]); break;
            case 3:
                one.line(0.5f, 0.8f, 0.5f, 0.25f, 1.5f, leaf_dark[2]);
                one.ellipse(0.38f, 0.42f, 0.1f, 0.06f, leaf_light, 0.1f);
                one.ellipse(0.62f, 0.34f, 0.1f, 0.06f, leaf_light, 0.1f);
                break;
            default: {
                // Cells 4, 5 and 6 get r = 0.2, 0.26 and 0.32. Five overlapping blobs on a ring of
                // that scale make up the puff.
                const float r = 0.2f + 0.06f * static_cast<float>(cell - 4);
                for (int i = 0; i < 5; ++i) {
                    const float a = static_cast<float>(i) / 5.0f * kTau;
                    one.ellipse(0.5f + std::cos(a) * r * 0.6f, 0.5f + std::sin(a) * r * 0.5f, r * 0.55f, r * 0.45f, stone, 0.3f);
                }
                // A pixel is cleared when its hash falls below 0, 0.2 or 0.4 for cells 4, 5 and 6,
                // so the holes increase as the puff grows.
                for (int y = 0; y < 32; ++y)  // thinner as it spreads
                    for (int x = 0; x < 32; ++x)
                        if (one.opaque(x, y) && hash(x, y, cell) < 0.2f * static_cast<float>(cell - 4)) one.clear_px(x, y);
            }
        }
        blit(c, one, cell % 4 * 32, cell / 4 * 32);
    }
}

// The tool sheet, 4 x 2 cells of 32 pixels, each tool pointing right: 0 bow, 1 sword, 2 axe,
// 3 arrow, 4 rod, 5 pickaxe, 6 hammer, 7 sickle.
}  // namespace

// Lists the pictures to paint: path, width and height in pixels, detail and a painter name.
// paint_actor() parses that name, with an enum value or an index after the colon, so a new kind of
// name here needs a branch there.
std::vector<ActorPicture> actor_pictures() {
    using shared::combat::MobKind;
    using shared::world::NpcKind;
    std::vector<ActorPicture> out;
    // The hero: 9 x 32 cells of 192 x 160 pixels, shown at 96 x 80 units; the isometric view's
    // 4 x 5 cells of 128 pixels at their own size.
    out.push_back({"game/art/hd_hero_walk.png", 9 * 192, 32 * 160, 2, "hero"});
    out.push_back({"game/iso/px/hero_walk.png", 4 * 128, 5 * 128, 2, "iso_hero"});
    // The cell size also sets the detail, as cell / 32: the troll's 96 pixels give a 384 by 384
    // sheet at detail 3, the goblin's 48 give 192 by 192 at 1.5.
    const std::pair<MobKind, int> mobs[] = {{MobKind::Slime, 32},     {MobKind::Wolf, 64},         {MobKind::Goblin, 48},
                                            {MobKind::Bat, 48},       {MobKind::CaveTroll, 96},    {MobKind::CrystalSlime, 48},
                                            {MobKind::CaveSpider, 64}};
    // Indexed by the value of MobKind, not by position in mobs, so the names must follow the
    // enum's order and change with it.
    const char* mob_files[] = {"slime", "wolf", "goblin", "bat", "cave_troll", "crystal_slime", "cave_spider"};
    for (const auto& [kind, cell] : mobs)
        out.push_back({std::string("game/art/mobs/") + mob_files[static_cast<int>(kind)] + ".png", 4 * cell, 4 * cell,
                       static_cast<float>(cell) / 32.0f, "mob:" + std::to_string(static_cast<int>(kind))});
    // Keepers: the pixel-art two at their own size, the others at twice the size they are shown.
    struct Keeper {
        NpcKind kind;
        const char* path;
        // Pixels, with detail already counted in: 62 by 92 at detail 2 is shown at 31 by 46.
        int w, h;
        float detail;
    } keepers[] = {
        {NpcKind::Auctioneer, "game/td/auctioneer.png", 24, 40, 1},
        {NpcKind::Auctioneer, "game/iso/px/auctioneer.png", 24, 40, 1},
        {NpcKind::Coachman, "game/td/coachman.png", 24, 40, 1},
        {NpcKind::Coachman, "game/iso/px/coachman.png", 24, 40, 1},
        {NpcKind::Weaponsmith, "game/art/hd_npc_smith.png", 62, 92, 2},
        {NpcKind::Herbalist, "game/art/hd_npc_herbalist.png", 42, 84, 2},
        {NpcKind::Cook, "game/art/hd_npc_cook.png", 50, 86, 2},
        {NpcKind::Woodworker, "game/art/hd_npc_woodworker.png", 64, 92, 2},
        {NpcKind::Mayor, "game/art/hd_npc_mayor.png", 44, 92, 2},
        {NpcKind::Guard, "game/art/hd_npc_guard.png", 54, 96, 2},
    };
    // The name carries the kind alone, so the two paths of the auctioneer, equal in size and
    // detail, get the same figure, as do the coachman's.
    for (const Keeper& k : keepers)
        out.push_back({k.path, k.w, k.h, k.detail, "npc:" + std::to_string(static_cast<int>(k.kind))});
    out.push_back({"game/fx/fx.png", 128, 64, 1, "fx"});
    // Gathering: chips and puffs, stumps, picked fruit trees and crystal stubs (sizes as shown,
    // high-detail pictures at twice that).
    out.push_back({"game/fx/chop_fx.png", 128, 64, 1, "chop_fx"});
    // One painter name serves three canvases of different sizes and proportions; a change to the
    // stump shows in all of them.
    out.push_back({"game/art/stump.png", 24, 20, 1, "stump"});
    out.push_back({"game/art/hd_stump.png", 40, 38, 2, "stump"});
    out.push_back({"game/iso/px/stump.png", 28, 22, 1, "stump"});
    const std::pair<const char*, shared::world::Tree> fruit[] = {{"mamuang", shared::world::Tree::Mamuang},
                                                                 {"khanun", shared::world::Tree::Khanun}};
    for (const auto& [file, tree] : fruit)
        out.push_back({std::string("game/art/plants/") + file + "_picked.png", 128, 320, 2,
                       "picked:" + std::to_string(static_cast<int>(tree))});
    // Sizes as shown; the loop doubles them, so blue becomes 56 by 28 pixels at detail 2. The
    // position in this list becomes the number in the name and picks the ramp in paint_actor(), so
    // both orders must match.
    const std::tuple<const char*, int, int> stubs[] = {{"blue", 28, 14}, {"green", 30, 15}, {"purple", 28, 12}, {"yellow", 28, 13}};
    for (int i = 0; i < 4; ++i) {
        const auto& [colour, w, h] = stubs[i];
        out.push_back({std::string("game/art/mine/hd_crystal_") + colour + "_stub.png", 2 * w, 2 * h, 2, "stub:" + std::to_string(i)});
    }
    return out;
}

// Reads back the names built in actor_pictures(). A name that matches no branch leaves the canvas
// untouched and raises no error.
void paint_actor(Canvas& c, std::string_view name) {
    // The argument is the length of the prefix with its colon: 7 for picked, 5 for stub, 4 for mob
    // and npc. std::stoi throws if no number follows.
    auto number = [&](std::size_t from) { return std::stoi(std::string(name.substr(from))); };
    if (name == "hero") paint_hero(c);
    else if (name == "iso_hero") paint_iso_hero(c);
    else if (name == "fx") paint_fx(c);
    else if (name == "chop_fx") paint_chop_fx(c);
    else if (name == "stump") paint_stump(c);
    else if (name.starts_with("picked:")) paint_tree(c, static_cast<shared::world::Tree>(number(7)), false, true);
    else if (name.starts_with("stub:")) {
        const Ramp* ramps[] = {&ramp::crystal_blue, &ramp::crystal_green, &ramp::crystal_purple, &ramp::crystal_yellow};
        // The modulo keeps the index within the four ramps. Stubs 0 to 3 pass 40 to 43 as the last
        // argument, so it differs from colour to colour.
        paint_crystal_stub(c, *ramps[number(5) % 4], 40 + number(5));
    }
    else if (name.starts_with("mob:")) paint_mob(c, static_cast<shared::combat::MobKind>(number(4)));
    else if (name.starts_with("npc:")) paint_npc(c, static_cast<shared::world::NpcKind>(number(4)));
}

}  // namespace tools::art
