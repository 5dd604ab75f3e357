// Every player's body, name label and weapon poses.
#include <cmath>
#include <variant>

#include "client/actors/effects.hpp"
#include "client/actors/fishing.hpp"
#include "client/actors/overhead.hpp"
#include "client/actors/player.hpp"
#include "client/actors/player_body.hpp"
#include "client/actors/sheets.hpp"
#include "client/common/combat_hud.hpp"
#include "client/world_view/anim.hpp"
#include "client/world_view/iso.hpp"
#include "client/world_view/shadow.hpp"
#include "engine/scene/asset_server.hpp"
#include "engine/scene/gizmos.hpp"
#include "engine/scene/window.hpp"
#include "shared/lang.hpp"
#include "shared/protocol/session.hpp"

namespace client::player {

namespace {

using engine::Commands;
using engine::Entity;
using shared::combat::Weapon;

// The number a fallback label is built from: an Entity peer gives its bits, any other kind with an
// id field gives that id, and a kind with neither gives 0. The requires test picks the case at
// compile time, so a new kind of peer with an id needs no change here.
std::uint64_t peer_number(const shared::PeerId& peer) {
    return std::visit(
        [](const auto& v) -> std::uint64_t {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, shared::PeerId::Entity>)
                return v.bits;
            else if constexpr (requires { v.id; })
                return v.id;
            else
                return 0;
        },
        peer.value);
}

// The body of a player coming into view, in the view the process draws.
anim::WalkAnim hero_walk(bool iso_view) {
    // The column counts must match the grids dress_player cuts the sheets into: 4 across in the
    // isometric view, 9 in the default one. Only the default view sets an action strip;
    // start_actions and show_held skip a body without one, so isometric bodies have no weapon
    // poses.
    anim::WalkAnim a;
    if (iso_view) {
        a.frames = {0, 1, 2, 3};
        a.columns = 4;
        a.step_every = 2;
        a.fps = 6;
        a.diagonal = true;
    } else {
        a.action = anim::ActionStrip{6, 14};
        // The walk cycle leaves out column 0 of the nine.
        a.frames = {1, 2, 3, 4, 5, 6, 7, 8};
        a.columns = 9;
        a.step_every = 4;
        a.fps = 16;
    }
    a.footsteps = true;
    a.idle = 1.0f;
    return a;
}

// Dresses a player that is in view (predicted or interpolated) and has its identity, once. Runs
// when the commands are applied, so a marker and the identity arriving in either order, or
// together, dress it exactly once.
void dress_player(engine::World& w, Entity e) {
    // WalkAnim doubles as the mark of a dressed body, since it is inserted below. Up to three
    // queued calls can reach one player: the first to find everything in place dresses it, the
    // later ones stop here. The entity may also have died between the trigger and this call.
    if (!w.alive(e) || w.get<anim::WalkAnim>(e) || !w.get<shared::PlayerId>(e)) return;
    if (!w.get<net::Predicted>(e) && !w.get<net::Interpolated>(e)) return;
    const bool iso_view = iso::enabled();
    engine::Sprite sprite;
    const sheets::Grid grid = iso_view ? sheets::Grid{128, 128, 4, 5} : sheets::Grid{192, 160, 9, 32};
    auto& layouts = w.resource_mut<engine::Assets<engine::TextureAtlasLayout>>();
    sprite.atlas = engine::TextureAtlas{w.resource_mut<sheets::SheetLayouts>().get(layouts, grid), 0};
    auto* server = w.get_resource_mut<engine::AssetServer>();
    auto* images = w.get_resource_mut<engine::Assets<engine::Image>>();
    // Without the asset server or the image store the body is still dressed, only with no picture
    // set, and later calls will not add one.
    if (server && images) sprite.image = server->load_image(*images, iso_view ? kIsoHeroSheet : kHeroSheet);
    // Half of the 192 by 160 cell. The anchor below is a fraction of the drawn size: 0.375 of 80
    // puts it 30 units under the middle of the sprite.
    if (!iso_view) sprite.custom_size = engine::Vec2{96, 80};
    sprite.anchor = engine::Anchor::custom({0, iso_view ? -0.4375f : -0.375f});
    w.insert(e, std::move(sprite), engine::Transform{}, render::YSort{0}, hero_walk(iso_view));
    // The shadow is a child, so it moves with the body, and its negative z puts it behind. The
    // isometric view gets none.
    if (const auto* shadow_image = w.get_resource<shadow::ShadowImage>(); !iso_view && shadow_image) {
        engine::Sprite shade = engine::Sprite::from_image(shadow_image->image);
        shade.custom_size = engine::Vec2{24, 8};
        w.add_child(e, w.spawn(std::move(shade), engine::Transform::from_xyz(0, 1, -5.5f)));
    }
    std::string text;
    if (const auto* name = w.get<shared::PlayerName>(e)) {
        text = name->name;
    } else {
        // At most the last four digits, without padding: 1234567 gives "4567" and 20007 gives "7",
        // so two players can share a label. The identity is there, as the first check made sure of
        // it.
        const std::string id_text = std::to_string(peer_number(w.get<shared::PlayerId>(e)->peer) % 10000);
        const auto* lang = w.get_resource<shared::lang::Lang>();
        text = lang ? lang->format("player.label", {{"id", id_text}}) : "Player " + id_text;
    }
    engine::ui::Node node;
    node.position = engine::ui::Position::Absolute;
    node.width = engine::ui::px(kLabelWidth);
    // The label is an entity of its own, tied to the player only by the owner field; place_labels
    // moves it and removes it. Both tags start false and are filled in on its next pass.
    w.spawn(NameLabel{e, false, false, text}, engine::ui::Text{text}, engine::ui::TextFont{"", 13},
            engine::ui::TextLayout{engine::ui::Justify::Centre, engine::ui::LineBreak::WordBoundary},
            ui_kit::kNameShadow, engine::ui::TextColour{engine::ui::Colour::srgb(1, 1, 1)}, ui_kit::kWorldLayer, node);
}

// A player comes into view when the layer marks it predicted (the local one) or interpolated
// (the others); its identity may arrive before or after the marker.
template <class C>
void on_player_visible(engine::Trigger<engine::OnAdd<C>> trigger, Commands commands) {
    commands.queue([e = trigger.target()](engine::World& w) { dress_player(w, e); });
}

using Owners = engine::Query<const engine::Transform, engine::Opt<const shared::PlayerName>, engine::Has<shared::GmTag>,
                             engine::Has<shared::NpcTag>, engine::Has<shared::pvp::PvpFlag>, engine::With<shared::PlayerId>>;
// Keeps each label in step with its owner: tags, name, colour and place. The owner must still have
// a Transform and a PlayerId; losing either counts as gone and takes the label away.
void place_labels(engine::Query<Entity, NameLabel, engine::ui::Text, engine::ui::TextColour, engine::ui::Node> labels,
                  Owners owners, overhead::Cameras cameras, overhead::Canvases canvases, overhead::Windows windows,
                  engine::OptRes<engine::ui::UiScale> ui_scale, Commands commands) {
    const auto view = overhead::Projection::of(cameras, canvases, windows, ui_scale ? &*ui_scale : nullptr);
    const float lift = iso::enabled() ? 52.0f : kLabelLift;
    for (auto [e, label, text, colour, node] : labels) {
        auto owner = owners.get(label.read().owner);
        if (!owner) {
            commands.entity(e).despawn();
            continue;
        }
        auto [transform, name, gm, npc, pvp] = *owner;
        const NameLabel& l = label.read();
        // Compared through read() first, so that the label is opened for writing only on a real
        // change. An owner without a PlayerName keeps the fallback text, and a name that arrives
        // later replaces it.
        if (l.gm != gm || l.npc != npc || (name && name->name != l.name)) {
            label->gm = gm;
            label->npc = npc;
            if (name) label->name = name->name;
        }
        text.set_if_neq(engine::ui::Text{label_text(label.read().name, gm, npc)});
        colour.set_if_neq(engine::ui::TextColour{label_colour(pvp, gm, npc)});
        // With no projection the label stays where it was. A point at (400, 300) puts its corner
        // at (320, 282).
        if (auto p = view.at(transform.translation.x, transform.translation.y, lift))
            overhead::place(node, *p, kLabelWidth / 2, kLabelRise);
    }
}

void start_actions(engine::MessageReader<effects::SwingFx> swings,
                   engine::Query<Entity, const anim::WalkAnim, engine::Opt<const anim::Action>> bodies,
                   engine::Query<Entity, engine::With<LocalPlayer>> local, engine::OptRes<fishing::FishingView> fishing,
                   Commands commands) {
    std::optional<Entity> me;
    // Stays empty unless there is exactly one local player, and then no swing counts as this
    // client's own rod.
    if (local.count() == 1) for (Entity e : local) me = e;
    for (const effects::SwingFx& m : swings.read()) {
        auto body = bodies.get(m.entity);
        if (!body) continue;
        auto [e, walk, action] = *body;
        if (!walk.action) continue;
        const bool my_rod = m.weapon == Weapon::Rod && me == e;
        // While the own line is out, or the rod pose is already on, another rod swing must not
        // replace the pose.
        if (my_rod && ((fishing && fishing->cast_out) || (action && action->block == 3))) continue;
        auto made = anim::Action::make(walk, action_block(m.weapon), swing_facing(m.dir), my_rod);
        // The insert waits for the commands to be applied, so of two swings of one body in a frame
        // the later one stays.
        if (made) commands.entity(e).insert(*made);
    }
}

void hold_fishing(engine::Query<Entity, const anim::Action, engine::With<LocalPlayer>> players,
                  engine::OptRes<fishing::FishingView> fishing, Commands commands) {
    if (players.count() != 1) return;
    // A missing FishingView counts as no line out, so the rod pose ends once its timer is past
    // 1.5.
    const bool out = fishing && (fishing->cast_out || fishing->reeling);
    for (auto [e, action] : players)
        if (action.block == 3 && action.timer > 1.5f && !out) commands.entity(e).remove<anim::Action>();
}

void show_held(engine::Query<anim::WalkAnim, engine::Has<LocalPlayer>, engine::Opt<const shared::combat::Holding>> bodies,
               engine::OptRes<combat_ui::HeldWeapon> held) {
    for (auto [walk, local, holding] : bodies) {
        if (!walk.read().action) continue;
        std::optional<Weapon> weapon;
        // The local player's weapon comes from the HeldWeapon resource even if its entity has a
        // Holding; the others go by Holding alone. No known weapon gives row 0, the same as the
        // sword.
        if (local)
            weapon = held ? std::optional(held->weapon) : std::nullopt;
        else if (holding)
            weapon = holding->weapon;
        const std::uint64_t rows = held_rows(weapon);
        if (walk.read().row_base != rows) walk->row_base = rows;
    }
}

void draw_feet(engine::OptRes<render::DebugView> debug, engine::Query<const shared::Position, engine::With<anim::WalkAnim>> feet,
               engine::OptResMut<engine::Gizmos> gizmos) {
    if (!debug || !debug->on || !gizmos) return;
    for (const shared::Position& p : feet) gizmos->rect({p.x, p.y}, {12, 6}, engine::Srgba{0.3f, 0.8f, 1.0f, 1});
}

}  // namespace

std::string label_text(std::string_view name, bool gm, bool npc) {
    std::string out;
    if (npc) out += "[NPC] ";
    if (gm) out += "[GM] ";
    out += name;
    return out;
}

// The first match wins, so a GM flagged for PvP is red while the text still says [GM].
engine::ui::Colour label_colour(bool pvp, bool gm, bool npc) {
    if (pvp) return engine::ui::Colour::srgb(1.0f, 0.4f, 0.35f);
    if (gm) return engine::ui::Colour::srgb(1.0f, 0.82f, 0.4f);
    if (npc) return engine::ui::Colour::srgb(0.62f, 0.92f, 0.72f);
    return engine::ui::Colour::srgb(1, 1, 1);
}

// Axe, bow and rod start 4 rows apart, and the rod's 28 to 31 are the last of the 32 rows in the
// default sheet's grid.
std::uint64_t held_rows(std::optional<Weapon> weapon) {
    if (!weapon) return 0;
    switch (*weapon) {
        case Weapon::Bow: return 24;
        case Weapon::Sword: return 0;
        case Weapon::Axe: return 20;
        case Weapon::Rod: return 28;
    }
    return 0;
}

// start_actions and hold_fishing test for the rod by the bare number 3, so change it in all three
// places together.
std::uint8_t action_block(Weapon weapon) {
    switch (weapon) {
        case Weapon::Sword: return 0;
        case Weapon::Axe: return 1;
        case Weapon::Bow: return 2;
        case Weapon::Rod: return 3;
    }
    return 0;
}

// A tie goes to the vertical: (-3, 2) faces Left, but (1, -1) faces Down.
shared::Facing swing_facing(shared::Vec2 d) {
    if (std::abs(d.x) > std::abs(d.y)) return d.x < 0 ? shared::Facing::Left : shared::Facing::Right;
    return d.y >= 0 ? shared::Facing::Up : shared::Facing::Down;
}

void detail::add_body_systems(engine::App& app) {
    // dress_player takes both resources without a check, so they must exist before any player
    // comes into view.
    app.init_resource<sheets::SheetLayouts>().init_resource<engine::Assets<engine::TextureAtlasLayout>>();
    app.add_message<effects::SwingFx>();
    app.add_systems(engine::Schedule::PostUpdate, engine::systems(place_labels).in_set(render::DrawPhase::Overlays));
    app.add_systems(engine::Schedule::Update, engine::systems(draw_feet, start_actions, hold_fishing, show_held));
    // One observer for each component dress_player waits for, so whichever comes last sets it off.
    app.add_observer(on_player_visible<net::Predicted>);
    app.add_observer(on_player_visible<net::Interpolated>);
    app.add_observer(on_player_visible<shared::PlayerId>);
}

}  // namespace client::player
