// The gathering nodes' reactions to hits: the node's sound, a hit number, a short shake, chips
// and, when the node is used up, puffs; trees are handed to the chopping effects. Used-up nodes
// (and trees felled a moment ago) are redrawn as stumps, stubs, picked trees or faded props.
#include <cmath>
#include <cstdio>
#include <numbers>

#include "client/actors/gather_nodes.hpp"
#include "client/ui_kit/ui_kit.hpp"
#include "client/world_view/iso.hpp"
#include "client/world_view/map_view_art.hpp"
#include "client/world_view/prop_art.hpp"
#include "shared/protocol/session.hpp"

namespace client::gather {

namespace {

using engine::Commands;
using engine::Entity;
using shared::Vec2;
using shared::craft::Profession;
using shared::world::PropKind;

// Halves go away from zero on both sides: 2.5 becomes 3 and -2.5 becomes -3. Positions pass
// through here so that sprites sit on whole units.
float round_half_away(float v) { return std::round(v); }

// One row per Tree payload that has its own picture. The name becomes part of the file name, so it
// must match the art on disk, and the fallback size is handed to art_size together with the path.
struct FruitTree {
    std::uint8_t variant;
    const char* name;
    engine::Vec2 fallback;
};
constexpr FruitTree kFruitTrees[] = {
    {4, "sai", {76, 190}},     {5, "krang", {76, 190}},     {19, "makham_pom", {52, 130}}, {25, "mamuang", {64, 160}},
    {26, "makham", {64, 160}}, {27, "khanun", {64, 160}},   {28, "maphrao", {76, 190}},    {29, "tan", {76, 190}},
    {30, "durian", {76, 190}}, {31, "mangkhut", {52, 130}}, {32, "ngo", {52, 130}},        {33, "lamyai", {52, 130}},
    {34, "krathon", {52, 130}}, {42, "pho", {76, 190}},
};

// Sizes for a crystal's two states. Each row keeps one width for both and only the height drops,
// as with blue going from 36 to 14.
struct Crystal {
    PropKind::Variant kind;
    const char* colour;
    engine::Vec2 whole, stub;
};
constexpr Crystal kCrystals[] = {
    {PropKind::CrystalBlue, "blue", {28, 36}, {28, 14}},
    {PropKind::CrystalGreen, "green", {30, 38}, {30, 15}},
    {PropKind::CrystalPurple, "purple", {28, 30}, {28, 12}},
    {PropKind::CrystalYellow, "yellow", {28, 32}, {28, 13}},
};

// Start values for one chip or puff. The height is kept apart from the ground point, so a bit can
// rise and fall while it drifts over the ground.
struct BitSpec {
    std::uint32_t cell = 0;
    Vec2 at;
    float height = 0;
    Vec2 vel;
    float vz = 0;
    float life = 0;
    bool burst = false;
    float size = 0;
};

// The transform gets rounded coordinates while the Bit keeps the exact ones. move_bits works from
// the exact values, so rounding never builds up.
void spawn_bit(Commands& commands, const ChopAtlas& atlas, const BitSpec& b) {
    engine::Sprite sprite = engine::Sprite::from_image(atlas.image);
    sprite.atlas = engine::TextureAtlas{atlas.layout, b.cell};
    sprite.custom_size = engine::Vec2{b.size, b.size};
    commands.spawn(std::move(sprite),
                   engine::Transform::from_xyz(round_half_away(b.at.x), round_half_away(b.at.y + b.height), 22),
                   Bit{b.vel, b.vz, b.at, b.height, 0, b.life, b.burst});
}

// The state wraps modulo 2^32. The low 8 bits, the least random ones in such a generator, are
// dropped, and the 24 left fit a float exactly, so the result is at least 0 and always below 1.
float lcg(std::uint32_t& rng) {
    rng = rng * 1103515245u + 12345u;
    return static_cast<float>(rng >> 8) / 16777216.0f;
}

}  // namespace

// Cases are tried from the most specific down: trees with their own picture, other trees,
// crystals, then fading for the rest. A Tree whose payload is not in kFruitTrees falls through to
// the general tree case.
NodeLook depleted_look(PropKind kind, bool gone, bool iso) {
    using K = PropKind;
    NodeLook look;
    if (kind.variant == K::Tree) {
        for (const FruitTree& f : kFruitTrees) {
            if (f.variant != kind.payload) continue;
            const std::string normal = std::string("game/art/plants/") + f.name + ".png";
            const std::string picked = std::string("game/art/plants/") + f.name + "_picked.png";
            // A used-up tree with no picked picture on disk keeps its normal one, so the path
            // never names a missing picked file.
            look.path = gone && map_view::asset_exists(picked) ? picked : normal;
            look.size = map_view::art_size(look.path, f.fallback);
            return look;
        }
    }
    const bool tree_like = kind.variant == K::PineTree || kind.variant == K::OakTree || kind.variant == K::AutumnTree ||
                           kind.variant == K::DeadTree || kind.variant == K::DeadFruit || kind.variant == K::Tree;
    if (tree_like) {
        // High-detail art wins over isometric art. The stump has one fixed size, whatever the size
        // of the tree it replaces.
        if (auto hd = map_view::prop_hd_sprite(kind, iso ? map_view::ArtView::Iso : map_view::ArtView::Plain)) {
            look.path = gone ? "game/art/hd_stump.png" : hd->path;
            look.size = gone ? engine::Vec2{20, 19} : engine::Vec2{hd->width, hd->height};
            return look;
        }
        // DeadFruit and Tree skip the isometric art and take the plain pictures below. Both of
        // these branches leave the size empty, which keeps the picture's own size.
        if (iso && kind.variant != K::DeadFruit && kind.variant != K::Tree) {
            if (auto art = map_view::prop_iso_art(kind)) {
                look.path = gone ? "game/iso/px/stump.png" : std::string(*art);
                return look;
            }
        }
        look.path = gone ? "game/art/stump.png" : map_view::prop_sprite(kind);
        return look;
    }
    for (const Crystal& c : kCrystals) {
        if (c.kind != kind.variant) continue;
        const std::string base = std::string("game/art/mine/hd_crystal_") + c.colour;
        look.path = gone ? base + "_stub.png" : base + ".png";
        look.size = map_view::art_size(look.path, gone ? c.stub : c.whole);
        return look;
    }
    look.kind = NodeLook::Kind::Faded;
    look.alpha = gone ? 0.3f : 1.0f;
    return look;
}

// The low byte holds the opacity. With gone set, 0x1FF becomes 0x14D: bit 8 stays and 0.3 * 255
// rounds to 77. Asked again, 77 / 255 is about 0.302, within the 0.01 tolerance, so nothing is
// returned and the tag is not rewritten.
std::optional<std::uint32_t> faded_tag(std::uint32_t tag, bool gone) {
    const float wanted = gone ? 0.3f : 1.0f;
    if (std::fabs(static_cast<float>(tag & 0xFFu) / 255.0f - wanted) <= 0.01f) return std::nullopt;
    return (tag & 0x100u) | static_cast<std::uint32_t>(std::lround(wanted * 255.0f));
}

namespace detail {

std::unordered_set<std::uint32_t> depleted_set(engine::Query<const shared::craft::DepletedNode>& depleted) {
    std::unordered_set<std::uint32_t> set;
    for (const shared::craft::DepletedNode& d : depleted) set.insert(d.node);
    return set;
}

// The resource is inserted even when there is no asset server or image store. Only the image
// handle then stays at its default, and node_hits still finds an atlas.
void load_chop_atlas(engine::OptResMut<engine::AssetServer> server, engine::OptResMut<engine::Assets<engine::Image>> images,
                     engine::ResMut<engine::Assets<engine::TextureAtlasLayout>> layouts, Commands commands) {
    ChopAtlas atlas;
    atlas.layout = layouts->add(engine::TextureAtlasLayout::from_grid({32, 32}, 4, 2));
    if (server && images) atlas.image = server->load_image(*images, kChopSheet);
    commands.insert_resource(atlas);
}

void node_hits(engine::Query<net::MessageReceiver<shared::craft::NodeHit>, engine::With<net::ClientMarker>> receivers,
               engine::OptRes<shared::world::WorldMap> world, engine::OptRes<ChopAtlas> atlas,
               engine::OptRes<shared::items::ItemDb> db, engine::Res<engine::Time> time,
               engine::Query<const shared::Position, engine::With<player::LocalPlayer>> players,
               engine::Query<Entity, const map_view::PropView, const engine::Transform, engine::Opt<const engine::Sprite>> props,
               engine::ResMut<LastGain> gain, engine::ResMut<Felled> felled, engine::Local<HitState> state,
               engine::MessageWriter<audio::Sfx> sfx, engine::MessageWriter<chop_fx::ChopFx> chops, Commands commands) {
    auto receiver = receivers.single();
    // This must come before take(), so that no hits are taken out of the receiver while something
    // needed to show them is absent.
    if (!receiver || !world || !atlas || !db) return;
    auto player = players.single();
    for (const shared::craft::NodeHit& hit : (*receiver)->take()) {
        const shared::craft::GatherDef* def = node_def(*world, *db, hit.node);
        // The index into props on the next line relies on this check having turned away numbers
        // that are not gathering nodes.
        if (!def) continue;
        const Vec2 n = world->props[hit.node].pos;
        const Profession p = def->profession;
        const bool wood = p == Profession::Woodcutting;
        // Distance alone decides whether a hit counts for the panel. Without a local player only
        // this step is skipped, and the effects still run.
        if (player && std::hypot(player->x - n.x, player->y - n.y) < kNearNodeFlash)
            *gain = LastGain{static_cast<std::uint8_t>(p), static_cast<float>(time->elapsed_secs())};
        // insert returns the stored string whether or not it was new, so repeated hits with the
        // same sound share one copy.
        const std::string& key = *state->sound_keys.insert(def->sound).first;
        sfx.write(audio::Sfx{key, n});
        char amount[32];
        std::snprintf(amount, sizeof amount, "%.1f", static_cast<double>(hit.amount));
        ui_kit::spawn_floating(commands, ui_kit::shadowed_text(n.x, n.y + 40, amount, engine::ui::Colour::srgb(0.45f, 1.0f, 0.4f), 15));
        // There is no early exit, so each view of the node shakes. A view without a sprite shakes
        // too but sends no chopping effect.
        for (auto [e, view, transform, sprite] : props) {
            if (view.index != hit.node) continue;
            commands.entity(e).insert(Shaking{0, transform.translation.x});
            if (wood && sprite) chops.write(chop_fx::ChopFx{n, e, *sprite, hit.last});
        }
        for (std::uint32_t i = 0; i < 5; ++i) {
            // One random number sets both direction and lift. With r = 0.25 the chip heads
            // straight along y at 12 and rises at 72.5. The flattened 50 by 12 ellipse makes the
            // spread look like ground seen at a slant.
            const float r = lcg(state->rng);
            const float a = 2 * std::numbers::pi_v<float> * r;
            spawn_bit(commands, *atlas,
                      {chip_cell(p, i), n, 14, {50 * std::cos(a), 12 * std::sin(a)}, 60 + 50 * r, 0.7f, false, 7});
        }
        if (!hit.last) continue;
        // Assigning restarts the two seconds. show_depleted counts them down and treats the tree
        // as used up meanwhile.
        if (wood) felled->left[hit.node] = 2.0f;
        // Puffs use no random numbers: six directions 60 degrees apart, with cells running 4, 5,
        // 6, 4, 5, 6.
        for (std::uint32_t i = 0; i < 6; ++i) {
            const float a = 2 * std::numbers::pi_v<float> * static_cast<float>(i) / 6;
            spawn_bit(commands, *atlas, {4 + i % 3, n, 6, {26 * std::cos(a), 8 * std::sin(a)}, 14, 1.1f, true, 18});
        }
    }
}

// A node counts as used up if the server marked it or its felled timer still runs. Each prop is
// then brought to that state, and the same path restores it once neither holds.
void show_depleted(engine::OptRes<shared::world::WorldMap> world, engine::OptRes<shared::items::ItemDb> db,
                   engine::Res<engine::Time> time, engine::ResMut<Felled> felled,
                   engine::Query<const shared::craft::DepletedNode> depleted,
                   engine::Query<const map_view::PropView, engine::Opt<engine::Sprite>, engine::Opt<engine::MeshTag>> props,
                   engine::OptResMut<engine::AssetServer> server, engine::OptResMut<engine::Assets<engine::Image>> images,
                   engine::Local<LookCache> looks) {
    if (!world || !db) return;
    const float dt = time->delta_secs();
    // Looking through read() first means mutable access is taken only while a timer is running.
    if (!felled.read().left.empty()) {
        auto& left = felled->left;
        for (auto it = left.begin(); it != left.end();) {
            it->second -= dt;
            // erase returns the next iterator, which keeps the loop valid while entries are
            // removed.
            it = it->second > 0 ? std::next(it) : left.erase(it);
        }
    }
    std::unordered_set<std::uint32_t> gone_set = depleted_set(depleted);
    for (const auto& [node, secs] : felled.read().left) gone_set.insert(node);
    const bool iso_view = iso::enabled();
    for (auto [view, sprite, tag] : props) {
        if (view.index >= world->props.size()) continue;
        const auto number = static_cast<std::uint32_t>(view.index);
        if (!node_def(*world, *db, number)) continue;
        const bool gone = gone_set.contains(number);
        // A mesh tag takes precedence: such a prop only changes opacity, even when its kind has a
        // stump picture.
        if (tag) {
            if (auto t = faded_tag(tag.read().value, gone)) tag->value = *t;
            continue;
        }
        if (!sprite) continue;
        // The look reads picture headers from disk: worked out once per kind and state.
        const PropKind kind = world->props[number].kind;
        auto cached = looks->find({kind.key(), gone});
        if (cached == looks->end()) cached = looks->emplace(std::pair{kind.key(), gone}, depleted_look(kind, gone, iso_view)).first;
        const NodeLook& look = cached->second;
        if (look.kind == NodeLook::Kind::Faded) {
            if (sprite.read().color.alpha != look.alpha) sprite->color.alpha = look.alpha;
            continue;
        }
        if (!server || !images) continue;
        // Once the sprite shows the right picture nothing is loaded or written again, so this can
        // run every frame.
        if (server->path(sprite.read().image) == look.path) continue;
        engine::Sprite& s = *sprite;
        s.image = server->load_image(*images, look.path);
        s.custom_size = look.size;
    }
}

void shake_nodes(engine::Res<engine::Time> time, engine::Query<Entity, Shaking, engine::Transform> shaking, Commands commands) {
    const float dt = time->delta_secs();
    for (auto [e, shake, transform] : shaking) {
        shake->t += dt;
        const float t = shake.read().t;
        if (t < 0.25f) {
            // The swing starts at up to 2 units and shrinks to nothing at 0.25 seconds. At t =
            // 0.025 it is sin(1.5) * 2 * 0.9, about 1.8, drawn as 2. Offsets are taken from
            // base_x, so they don't add up between frames.
            transform->translation.x = shake.read().base_x + round_half_away(std::sin(60 * t) * 2 * (1 - 4 * t));
        } else {
            transform->translation.x = shake.read().base_x;
            commands.entity(e).remove<Shaking>();
        }
    }
}

void move_bits(engine::Res<engine::Time> time, engine::Query<Entity, Bit, engine::Transform, engine::Sprite> bits,
               Commands commands) {
    const float dt = time->delta_secs();
    for (auto [e, bit_mut, transform, sprite] : bits) {
        Bit& b = *bit_mut;
        b.age += dt;
        // Leaving here keeps the age fraction below 1, so the opacities worked out from it stay
        // above zero.
        if (b.age >= b.life) {
            commands.entity(e).despawn();
            continue;
        }
        const float f = b.age / b.life;
        if (!b.burst) {
            b.vz -= 220 * dt;
            // A falling chip at ground level keeps 30 percent of its sideways speed per frame, so
            // it stops almost at once instead of sliding.
            if (b.vz < 0 && b.height <= 0) {
                b.vel = {b.vel.x * 0.3f, b.vel.y * 0.3f};
                b.vz = 0;
            }
            sprite->color.alpha = 1 - f * f;
        } else {
            // Puffs ignore gravity and slow down instead: a 0.05 second frame keeps 90 percent of
            // the speed. Meanwhile they fade from 0.8 and grow towards double size.
            const float drag = 1 - 2 * dt;
            b.vel = {b.vel.x * drag, b.vel.y * drag};
            b.vz *= drag;
            sprite->color.alpha = 0.8f * (1 - f);
            transform->scale = {1 + f, 1 + f, 1 + f};
        }
        b.pos = {b.pos.x + b.vel.x * dt, b.pos.y + b.vel.y * dt};
        // Clamping at zero keeps bits from sinking below their ground point and lets the landing
        // test above see a height of exactly 0.
        b.height = std::max(0.0f, b.height + b.vz * dt);
        transform->translation.x = round_half_away(b.pos.x);
        transform->translation.y = round_half_away(b.pos.y + b.height);
    }
}

}  // namespace detail

}  // namespace client::gather
