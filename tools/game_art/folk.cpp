// The village's life: the townsfolk's walk sheets by look, the workers' walk, carry and work
// sheets by profile look, and the housing pictures (sale and owner signs, the building site,
// each house style's posts, frame, walls and finished stages, three pile sizes).
// Sections: people · townsfolk · workers · housing.
#include <cmath>
#include <string>

#include "painters.hpp"

namespace tools::art {

namespace {

constexpr float kTau = 6.2831853f;

void blit(Canvas& sheet, const Canvas& cell, int x0, int y0) {
    for (int y = 0; y < cell.height(); ++y)
        for (int x = 0; x < cell.width(); ++x)
            if (cell.opaque(x, y)) sheet.put(x0 + x, y0 + y, cell.get(x, y));
}

// ---- people -----------------------------------------------------------------------------------

enum class Hat : std::uint8_t { None, Straw, Scarf, Cap };
enum class Pose : std::uint8_t { Walk, Carry, Chop, Gather };

struct Outfit {
    const Ramp* shirt;
    const Ramp* pants;
    const Ramp* hair;
    Hat hat = Hat::None;
    const Ramp* apron = nullptr;  // over the shirt
    const Ramp* hat_colour = nullptr;
};

// One person in a 96 x 80 unit cell, feet at 7/8 of its height, facing 0 down, 1 left, 2 right,
// 3 up; `frame` 0 standing or 1..8 of the walk, or 0..5 of a work cycle.
void person(Canvas& c, int facing, int frame, const Outfit& o, Pose pose) {
    using namespace ramp;
    const float feet = 0.875f;
    auto V = [&](float dv) { return feet - dv; };
    const bool working = pose == Pose::Chop || pose == Pose::Gather;
    const float step = working || frame == 0 ? 0.0f : std::sin(static_cast<float>(frame - 1) / 8.0f * kTau);
    const float bob = std::abs(step) * 0.012f;
    const bool side = facing == 1 || facing == 2;
    const float dir = facing == 1 ? -1.0f : 1.0f;
    const float w = 0.5f;
    // A bend forward while gathering, deepest mid-cycle.
    const float bend = pose == Pose::Gather ? std::sin(static_cast<float>(frame) / 6.0f * 3.14159f) * 0.05f : 0.0f;
    const float tv = bob + bend;
    // Legs.
    if (side) {
        c.stick(w, V(0.16f) + bob, w + step * 0.06f * dir, V(0.0f), 4, *o.pants, 0);
        c.stick(w, V(0.16f) + bob, w - step * 0.06f * dir, V(0.0f), 4, *o.pants, -0.2f);
    } else {
        // Seen from the front or back a stride shows as one foot lifted while the other carries.
        c.stick(w - 0.04f, V(0.16f) + bob, w - 0.04f - std::max(step, 0.0f) * 0.01f, V(0.0f) - std::max(step, 0.0f) * 0.045f,
                4, *o.pants, 0);
        c.stick(w + 0.04f, V(0.16f) + bob, w + 0.04f + std::max(-step, 0.0f) * 0.01f, V(0.0f) - std::max(-step, 0.0f) * 0.045f,
                4, *o.pants, 0);
    }
    // Body, apron, head, hair and hat.
    c.rect(w - 0.085f, V(0.36f) + tv, w + 0.085f, V(0.14f) + bob, *o.shirt, 0.05f);
    if (o.apron) c.rect(w - 0.06f, V(0.3f) + tv, w + 0.06f, V(0.12f) + bob, *o.apron, 0.1f);
    c.ellipse(w + (side ? dir * bend : 0), V(0.44f) + tv, 0.07f, 0.085f, skin, 0.1f);
    const float hu = w + (side ? dir * bend : 0);
    if (facing == 3)
        c.ellipse(hu, V(0.45f) + tv, 0.075f, 0.085f, *o.hair, 0.05f);
    else
        c.ellipse(hu - (side ? dir * 0.025f : 0), V(0.5f) + tv, 0.075f, 0.04f, *o.hair, 0.1f);
    switch (o.hat) {
        case Hat::Straw:
            c.ellipse(hu, V(0.52f) + tv, 0.16f, 0.035f, *o.hat_colour, 0.2f);
            c.ellipse(hu, V(0.55f) + tv, 0.07f, 0.04f, *o.hat_colour, 0.3f);
            break;
        case Hat::Scarf: c.ellipse(hu, V(0.52f) + tv, 0.08f, 0.045f, *o.hat_colour, 0.15f); break;
        case Hat::Cap: c.rect(hu - 0.07f, V(0.56f) + tv, hu + 0.07f, V(0.5f) + tv, *o.hat_colour, 0.1f); break;
        case Hat::None: break;
    }
    // Arms: swinging with the walk, round a load, or working.
    const float su = side ? w + dir * 0.02f : w + 0.11f;
    const float sv = V(0.3f) + tv;
    if (pose == Pose::Carry) {
        // A log across the shoulders, both hands up to it.
        c.stick(w - 0.2f, V(0.4f) + tv, w + 0.2f, V(0.38f) + tv, 5, wood, 0.1f);
        c.ellipse(w + 0.2f, V(0.38f) + tv, 0.012f, 0.03f, wood_light, 0.3f);
        c.stick(w - 0.09f, sv, w - 0.14f, V(0.38f) + tv, 3, skin, 0);
        c.stick(w + 0.09f, sv, w + 0.14f, V(0.38f) + tv, 3, skin, 0);
    } else if (working) {
        // Six frames: raise, hold, strike, strike, recover, rest.
        static constexpr float kAngle[6] = {-2.2f, -2.5f, -1.2f, 0.2f, 0.9f, 1.2f};
        const float a = pose == Pose::Chop ? kAngle[frame % 6] : 1.0f + 0.3f * std::sin(static_cast<float>(frame));
        const float ddir = side ? dir : 1.0f;
        const float hx = su + std::cos(a) * 0.13f * ddir, hy = sv + std::sin(a) * 0.13f;
        c.stick(su, sv, hx, hy, 3, skin, 0.05f);
        if (pose == Pose::Chop) {
            const float ax = hx + std::cos(a) * 0.15f * ddir, ay = hy + std::sin(a) * 0.15f;
            c.stick(hx, hy, ax, ay, 2, wood, 0);
            // The axe's blade: a wedge across the handle's end, its edge facing the swing.
            const float nx = -std::sin(a) * ddir, ny = std::cos(a);  // across the handle
            const float ux = std::cos(a) * ddir, uy = std::sin(a);  // along the handle
            c.poly({{ax - ux * 0.05f - nx * 0.01f, ay - uy * 0.05f - ny * 0.01f},
                    {ax + ux * 0.01f - nx * 0.01f, ay + uy * 0.01f - ny * 0.01f},
                    {ax + ux * 0.025f + nx * 0.075f, ay + uy * 0.025f + ny * 0.075f},
                    {ax - ux * 0.07f + nx * 0.075f, ay - uy * 0.07f + ny * 0.075f}},
                   iron, 0.25f);
        } else {
            c.stick(hx, hy, hx + 0.05f * ddir, hy + 0.05f, 2, bark, 0.1f);  // a branch picked up
        }
    } else {
        // Arms swing against the legs: forward along the facing from the side, up and down
        // from the front or back.
        const float ou = w - 0.11f;
        if (side) {
            c.stick(su, sv, su - step * 0.06f * dir, V(0.16f) + bob + std::abs(step) * 0.01f, 3, skin, 0.05f);
        } else {
            c.stick(su, sv, su + 0.015f, V(0.16f) + bob + step * 0.035f, 3, skin, 0.05f);
            c.stick(ou, sv, ou - 0.015f, V(0.16f) + bob - step * 0.035f, 3, skin, 0.05f);
        }
    }
    c.outline(0.4f);
    if (facing == 0) {
        c.dot(w - 0.025f, V(0.44f) + tv, 1, dark[0]);
        c.dot(w + 0.025f, V(0.44f) + tv, 1, dark[0]);
    } else if (side) {
        c.dot(hu + dir * 0.04f, V(0.44f) + tv, 1, dark[0]);
    }
}

// ---- townsfolk --------------------------------------------------------------------------------

Outfit townsfolk_outfit(std::string_view look) {
    using namespace ramp;
    if (look == "herbalist") return {&cloth_green, &wood, &white_bloom, Hat::Scarf, &straw, &purple_bloom};
    if (look == "fisher") return {&cloth_blue, &stone_dark, &dark, Hat::Straw, nullptr, &straw};
    if (look == "fruit") return {&red_bloom, &cloth_blue, &dark, Hat::Scarf, &yellow_leaf, &autumn};
    return {&stone_dark, &dark, &dark, Hat::None, &wood, nullptr};  // the smith, and every unknown look
}

// 9 x 4 cells: a facing per row, the standing pose then eight walk frames.
void paint_townsfolk(Canvas& c, std::string_view look) {
    const int cw = c.width() / 9, ch = c.height() / 4;
    const Outfit o = townsfolk_outfit(look);
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 9; ++col) {
            Canvas cell(cw, ch, c.detail());
            person(cell, row, col, o, Pose::Walk);
            blit(c, cell, col * cw, row * ch);
        }
}

// ---- workers ----------------------------------------------------------------------------------

Outfit worker_outfit(int look) {
    using namespace ramp;
    switch (look) {
        case 1: return {&cloth_red, &wood, &wood, Hat::None, nullptr, nullptr};
        case 2: return {&straw, &cloth_green, &stone, Hat::Scarf, nullptr, &cloth_green};
        case 3: return {&cloth_blue, &wood, &dark, Hat::Straw, nullptr, &straw};
        case 4: return {&wood_light, &dark, &autumn, Hat::None, nullptr, nullptr};
        default: return {&cloth_green, &wood, &dark, Hat::Cap, nullptr, &cloth_red};  // the foreman
    }
}

// 9 x 10 cells: rows 0 to 3 walking by facing, 4 to 7 the same with a log on the shoulders,
// 8 gathering and 9 chopping, six frames each.
void paint_worker(Canvas& c, int look) {
    const int cw = c.width() / 9, ch = c.height() / 10;
    const Outfit o = worker_outfit(look);
    for (int row = 0; row < 10; ++row)
        for (int col = 0; col < 9; ++col) {
            if (row >= 8 && col > 5) continue;
            Canvas cell(cw, ch, c.detail());
            if (row < 8) person(cell, row % 4, col, o, row < 4 ? Pose::Walk : Pose::Carry);
            else person(cell, 2, col, o, row == 8 ? Pose::Gather : Pose::Chop);
            blit(c, cell, col * cw, row * ch);
        }
}

// ---- housing ----------------------------------------------------------------------------------

// A sign post with a board: red for land on sale, a painted house for an owner's.
void paint_sign(Canvas& c, bool sale) {
    using namespace ramp;
    c.stick(0.5f, 0.98f, 0.5f, 0.35f, 3, wood, 0);
    c.rect(0.08f, 0.08f, 0.92f, 0.5f, wood_light, 0.05f, 0.3f, 7);
    if (sale) {
        c.rect(0.18f, 0.16f, 0.82f, 0.42f, cloth_red, 0.1f);
        c.rect(0.3f, 0.26f, 0.7f, 0.32f, white_bloom, 0.2f);  // a bar of lettering
    } else {
        c.rect(0.34f, 0.28f, 0.66f, 0.44f, plaster, 0.1f);
        c.poly({{0.28f, 0.29f}, {0.5f, 0.14f}, {0.72f, 0.29f}}, roof_red, 0.1f);
    }
    c.outline(0.4f);
}

struct HouseArt {
    const Ramp* wall;
    const Ramp* roof;
    float floor;    // raised floor height, as a fraction of the picture
    float wall_top; // where the walls end
    float ridge;    // top of the roof
    float half;     // half width of the walls
};
HouseArt house_art(std::string_view style) {
    using namespace ramp;
    if (style == "woodhouse") return {&wood, &roof_slate, 0.0f, 0.5f, 0.08f, 0.4f};
    if (style == "thaihouse") return {&wood_light, &roof_red, 0.22f, 0.52f, 0.04f, 0.38f};
    return {&plaster, &roof_thatch, 0.0f, 0.56f, 0.16f, 0.38f};  // cottage
}

// A house standing on the bottom edge, built up to `stage`: 2 posts, 3 frame, 4 walls, 5 done.
void paint_house(Canvas& c, std::string_view style, int stage) {
    using namespace ramp;
    const HouseArt a = house_art(style);
    const float l = 0.5f - a.half, r = 0.5f + a.half, base = 0.97f, floor_v = base - a.floor;
    const float eaves = a.wall_top;
    // The floor: a stone footing, or a platform on stilts.
    if (a.floor > 0) {
        for (int i = 0; i <= 4; ++i) {
            const float u = l + (r - l) * static_cast<float>(i) / 4.0f;
            c.stick(u, base, u, floor_v, 4, wood, 0);
        }
        c.rect(l - 0.03f, floor_v - 0.025f, r + 0.03f, floor_v + 0.01f, wood, 0.1f, 0.3f, 3);
    } else {
        c.rect(l - 0.03f, base - 0.04f, r + 0.03f, base, stone, 0.1f, 0.4f, 5);
    }
    // Corner and middle posts.
    const float posts[] = {l, (l + 0.5f) / 2, 0.5f, (r + 0.5f) / 2, r};
    for (float u : posts) c.stick(u, floor_v - 0.02f, u, eaves, stage >= 3 ? 4.0f : 3.0f, wood, 0.05f);
    if (stage == 2) {
        // Posts alone, with a pile of sawn timber at their feet.
        c.stick(l + 0.05f, floor_v - 0.01f, l + 0.25f, floor_v - 0.03f, 3, wood_light, 0.1f);
        c.outline(0.4f);
        return;
    }
    // The frame: a beam along the top and the roof's rafters.
    c.stick(l - 0.02f, eaves, r + 0.02f, eaves, 4, wood, 0.05f);
    c.stick(l + 0.02f, (floor_v + eaves) / 2, r - 0.02f, (floor_v + eaves) / 2, 3, wood, 0);
    if (stage == 3) {
        c.stick(l - 0.06f, eaves, 0.5f, a.ridge, 3, wood, 0.05f);
        c.stick(r + 0.06f, eaves, 0.5f, a.ridge, 3, wood, 0.05f);
        c.stick(0.5f, a.ridge, 0.5f, eaves, 3, wood, 0.05f);
        c.outline(0.4f);
        return;
    }
    // Walls with a door and windows.
    c.rect(l, eaves, r, floor_v - 0.01f, *a.wall, 0.05f, 0.3f, 11);
    for (float u : posts) c.stick(u, floor_v - 0.02f, u, eaves, 3, wood, 0.0f);
    c.rect(0.45f, floor_v - 0.2f, 0.55f, floor_v - 0.01f, stage >= 5 ? wood : dark, 0.1f);
    for (float u : {l + 0.1f, r - 0.1f}) c.rect(u - 0.05f, eaves + 0.07f, u + 0.05f, eaves + 0.15f, dark, 0.2f);
    if (stage >= 5) {
        // The roof, with its eaves over the walls; shutters and a step.
        c.poly({{l - 0.08f, eaves + 0.03f}, {0.5f, a.ridge}, {r + 0.08f, eaves + 0.03f}}, *a.roof, 0.15f, 9);
        c.stick(l - 0.08f, eaves + 0.03f, r + 0.08f, eaves + 0.03f, 2, *a.roof, -0.2f);
        for (float u : {l + 0.1f, r - 0.1f}) {
            c.rect(u - 0.045f, eaves + 0.075f, u + 0.045f, eaves + 0.145f, water, 0.4f);
            c.stick(u - 0.06f, eaves + 0.07f, u - 0.06f, eaves + 0.15f, 2, cloth_green, 0.1f);
            c.stick(u + 0.06f, eaves + 0.07f, u + 0.06f, eaves + 0.15f, 2, cloth_green, 0.1f);
        }
        c.dot(0.53f, floor_v - 0.1f, 2, gold[3]);
    } else {
        // Walls up, roof to come: bare rafters over them.
        c.stick(l - 0.06f, eaves, 0.5f, a.ridge, 3, wood, 0.05f);
        c.stick(r + 0.06f, eaves, 0.5f, a.ridge, 3, wood, 0.05f);
    }
    c.outline(0.4f);
}

// The cleared site: pegs and string round the footprint, a trodden square.
void paint_site(Canvas& c) {
    using namespace ramp;
    c.ellipse(0.5f, 0.7f, 0.45f, 0.24f, dirt, 0.1f, 0.3f, 4);
    for (auto [u, v] : {std::pair{0.12f, 0.55f}, {0.88f, 0.55f}, {0.12f, 0.9f}, {0.88f, 0.9f}}) c.stick(u, v + 0.05f, u, v - 0.08f, 3, wood, 0.1f);
    c.line(0.12f, 0.48f, 0.88f, 0.48f, 0.5f, hex(0xE8E0C8));
    c.line(0.12f, 0.83f, 0.88f, 0.83f, 0.5f, hex(0xE8E0C8));
    c.rect(0.32f, 0.62f, 0.5f, 0.7f, stone, 0.2f, 0.4f, 2);
    c.outline(0.3f);
}

// Building materials: stacked planks and stones, `size` 1 to 3.
void paint_pile(Canvas& c, int size) {
    using namespace ramp;
    c.rect(0.1f, 0.85f, 0.9f, 0.97f, wood, 0.0f);  // a pallet
    const int planks = size * 2;
    for (int i = 0; i < planks; ++i) {
        const float v = 0.85f - static_cast<float>(i) * 0.09f;
        c.rect(0.14f + (i % 2) * 0.04f, v - 0.08f, 0.62f + (i % 2) * 0.04f, v, wood_light, 0.1f, 0.3f, i);
    }
    for (int i = 0; i < size + 1; ++i)
        c.ellipse(0.74f + (i % 2) * 0.08f, 0.8f - static_cast<float>(i / 2) * 0.12f, 0.08f, 0.06f, stone, 0.2f, 0.2f, i);
    if (size >= 2) c.rect(0.66f, 0.52f - (size - 2) * 0.1f, 0.86f, 0.6f - (size - 2) * 0.1f, roof_red, 0.2f);  // tiles
    c.outline(0.4f);
}

}  // namespace

std::vector<ActorPicture> folk_pictures() {
    std::vector<ActorPicture> out;
    // Sheets of 192 x 160 pixel cells, shown at 96 x 80 units.
    for (const char* look : {"smith", "herbalist", "fisher", "fruit"})
        out.push_back({std::string("game/art/townsfolk/hd_townsfolk_") + look + ".png", 9 * 192, 4 * 160, 2,
                       std::string("townsfolk:") + look});
    for (int look = 0; look < 5; ++look)
        out.push_back({"game/art/workers/hd_worker_" + std::to_string(look) + ".png", 9 * 192, 10 * 160, 2,
                       "worker:" + std::to_string(look)});
    // Housing pictures are drawn at half their pixel size.
    out.push_back({"game/art/housing/sign_owner.png", 48, 72, 2, "sign:owner"});
    out.push_back({"game/art/housing/sign_sale.png", 48, 72, 2, "sign:sale"});
    out.push_back({"game/art/housing/site.png", 300, 120, 2, "site"});
    const struct {
        const char* name;
        int w, h;
    } styles[] = {{"cottage", 340, 300}, {"woodhouse", 480, 380}, {"thaihouse", 600, 520}};
    for (const auto& s : styles)
        for (const char* stage : {"posts", "frame", "walls", "done"})
            out.push_back({std::string("game/art/housing/") + s.name + "_" + stage + ".png", s.w, s.h, 2,
                           std::string("house:") + s.name + ":" + stage});
    for (const char* pile : {"low", "mid", "full"})
        out.push_back({std::string("game/art/housing/pile_") + pile + ".png", 120, 96, 2, std::string("pile:") + pile});
    return out;
}

bool paint_folk(Canvas& c, std::string_view name) {
    auto after = [&](std::string_view prefix) { return name.substr(prefix.size()); };
    if (name.starts_with("townsfolk:")) paint_townsfolk(c, after("townsfolk:"));
    else if (name.starts_with("worker:")) paint_worker(c, std::stoi(std::string(after("worker:"))));
    else if (name.starts_with("sign:")) paint_sign(c, after("sign:") == "sale");
    else if (name == "site") paint_site(c);
    else if (name.starts_with("pile:")) paint_pile(c, after("pile:") == "low" ? 1 : after("pile:") == "mid" ? 2 : 3);
    else if (name.starts_with("house:")) {
        const auto rest = after("house:");
        const auto colon = rest.find(':');
        const auto stage = rest.substr(colon + 1);
        paint_house(c, rest.substr(0, colon), stage == "posts" ? 2 : stage == "frame" ? 3 : stage == "walls" ? 4 : 5);
    } else {
        return false;
    }
    return true;
}

}  // namespace tools::art
