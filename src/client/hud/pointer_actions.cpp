// Clicks on the world: a click records what it asked for (attack, chop, pick up, cast) and every
// frame the player walks towards that goal and acts once it is in reach; a click on bare ground
// walks there and shows a small ring.
#include "client/hud/pointer_actions.hpp"

#include <algorithm>
#include <cmath>

#include "client/actors/fishing.hpp"
#include "client/actors/loot.hpp"
#include "client/common/bag_drag.hpp"
#include "client/hud/combat_systems.hpp"
#include "client/login/touch.hpp"
#include "client/world_view/iso.hpp"
#include "client/world_view/render.hpp"
#include "engine/log.hpp"
#include "engine/scene/window.hpp"
#include "net/entity_map.hpp"
#include "shared/craft.hpp"
#include "shared/protocol/craft.hpp"
#include "shared/protocol/items.hpp"

namespace client::combat_ui {

namespace {

using shared::Vec2;
using shared::combat::MobKind;
using shared::world::Rect;

float dist(Vec2 a, Vec2 b) { return std::hypot(a.x - b.x, a.y - b.y); }
Vec2 vec(const shared::Position& p) { return {p.x, p.y}; }
bool inside(Vec2 p, float x0, float x1, float y0, float y1) { return p.x >= x0 && p.x <= x1 && p.y >= y0 && p.y <= y1; }
// The box is 32 units wide and runs from 6 below the tree's position to 70 above it, edges
// included: a tree at (100, 200) takes points with x 84 to 116 and y 194 to 270. tree_hint and
// pick_target share it, so the hint and the felling answer to the same area.
bool in_tree_box(Vec2 p, Vec2 tree) { return inside(p, tree.x - 16, tree.x + 16, tree.y - 6, tree.y + 70); }

// `node` is the tree's index in WorldMap::props, the number pick_target stores in a TreeIntent.
// The scan is linear over the depleted nodes, so callers put cheaper tests first.
bool depleted(engine::World& w, std::uint32_t node) {
    for (const auto& d : w.query<const shared::craft::DepletedNode>())
        if (d.node == node) return true;
    return false;
}

bool line_out(const fishing::FishingView* view) { return view && (view->cast_out || view->reeling); }

// The case numbers are the positions of the alternatives in the Intent variant. Reordering the
// variant would still compile but log the wrong word.
std::string_view intent_word(const std::optional<Intent>& intent) {
    if (!intent) return "none";
    switch (intent->index()) {
        case 0: return "mob";
        case 1: return "tree";
        case 2: return "item";
        default: return "fish";
    }
}

// The target's position while it is a living monster or another living player.
std::optional<Vec2> living_target(engine::World& w, engine::Entity e, engine::Entity local) {
    // The goal is kept as an entity over many frames and may have despawned since the click, so
    // this check comes before the component lookups.
    if (!w.alive(e) || e == local) return std::nullopt;
    const auto* at = w.get<shared::Position>(e);
    const auto* health = w.get<shared::combat::Health>(e);
    if (!at || !health || !(health->hp > 0)) return std::nullopt;
    if (!w.get<MobKind>(e) && !w.get<shared::PlayerId>(e)) return std::nullopt;
    return vec(*at);
}

// The pointer this frame: its world point, whether the button is held and whether it went down.
struct PointerState {
    // Empty when the pointer is outside the window or the view cannot be determined, even while
    // `held` is true; a caller has to test both.
    std::optional<Vec2> point;
    bool held = false, clicked = false, shift = false;
};

// `latch` lives across frames in mouse_actions. It remembers that the mouse press began over the
// interface, so dragging from a bag slot out onto the world does not start a walk: `over` turns
// false on the way, but `held` stays false until the button is released.
PointerState read_pointer(engine::World& w, bool& latch) {
    PointerState s;
    const auto* mouse = w.get_resource<engine::ButtonInput<engine::MouseButton>>();
    const auto* keys = w.get_resource<engine::ButtonInput<engine::KeyCode>>();
    const auto* focus = w.get_resource<engine::InterfaceFocus>();
    const auto* over_ui = w.get_resource<inventory_ui::PointerOverUi>();
    const auto* touch = w.get_resource<touch::TouchPointer>();
    const bool over = (over_ui && over_ui->over) || (focus && focus->pointer());
    const bool down = mouse && mouse->pressed(engine::MouseButton::Left);
    const bool went_down = mouse && mouse->just_pressed(engine::MouseButton::Left);
    if (went_down) latch = over;
    if (!down) latch = false;
    // Touch bypasses the latch and relies on its own over_interface flag for both holding and
    // clicking.
    const bool touch_free = touch && !touch->over_interface;
    s.held = (down && !over && !latch) || (touch_free && touch->down);
    s.clicked = (went_down && !over) || (touch_free && touch->began);
    const bool shift_down = keys && (keys->pressed(engine::KeyCode::ShiftLeft) || keys->pressed(engine::KeyCode::ShiftRight));
    if (shift_down && !player::keys_free(focus)) {
        // Shift belongs to a text field: the click does nothing in the world.
        s.held = s.clicked = false;
        return s;
    }
    s.shift = shift_down;

    std::optional<engine::Vec2> at;
    // A touch position wins over the mouse cursor when both exist.
    if (touch && touch->position) {
        at = engine::Vec2{touch->position->x, touch->position->y};
    } else if (const auto* cursor = w.get_resource<engine::CursorPosition>(); cursor && cursor->position) {
        at = cursor->position;
    }
    auto windows = w.query<const engine::Window, engine::With<engine::PrimaryWindow>>();
    auto cameras = w.query<const engine::Transform, engine::With<render::WorldCamera>>();
    auto canvases = w.query<const engine::Transform, engine::With<render::Canvas>>();
    // The single() results below are dereferenced unchecked, so this count test has to stay ahead
    // of them. Held and clicked are still returned, only without a point.
    if (!at || windows.count() != 1 || cameras.count() != 1 || canvases.count() != 1) return s;
    const engine::Window& window = *windows.single();
    const engine::Vec2 size = window.logical_size();
    // The far edges are exclusive: in a window 800 wide, x = 799.5 counts and x = 800 does not.
    if (at->x < 0 || at->y < 0 || at->x >= size.x || at->y >= size.y) return s;
    const float zoom = canvases.single()->scale.z;
    // world_point divides by the zoom. Written as a negation, the test turns away NaN as well as
    // zero and negative values.
    if (!(zoom > 0)) return s;
    s.point = world_point(*at, cameras.single()->translation.xy(), zoom, size, iso::enabled());
    return s;
}

void clear_move(engine::World& w) { w.resource_mut<player::ClickMove>().at.reset(); }
void move_to(engine::World& w, Vec2 at) { w.resource_mut<player::ClickMove>().at = at; }

// Walks towards or acts on the intent in force.
void execute(engine::World& w, engine::Entity player, Vec2 me, Weapon weapon) {
    auto& slot = w.resource_mut<ClickIntent>().intent;
    if (!slot) return;
    // A copy, because the branches below reset the slot while `target`, `tree`, `item` and `fish`
    // still point into the intent they were taken from.
    const Intent intent = *slot;
    const Loadout loadout = w.resource<Loadout>();
    if (const auto* target = std::get_if<TargetIntent>(&intent)) {
        const auto at = living_target(w, target->entity, player);
        if (!at) {
            slot.reset();
            return;
        }
        // The player closes in to a fraction of the weapon's reach, which leaves room for a target
        // that moves: with a reach of 50, a melee weapon strikes from 40 units and a bow from
        // 42.5.
        const float reach = loadout.reach[index_of(weapon)] * (weapon == Weapon::Bow ? 0.85f : 0.8f);
        if (dist(*at, me) <= reach) {
            clear_move(w);
            // The intent is kept after the blow, so this runs again every frame and send_attack's
            // cooldown sets the pace until living_target finds nothing. The direction runs from 16
            // above the player's feet to 10 above the target's; for a target level with the player
            // its y is 10 - 16 = -6.
            send_attack(w, weapon, {at->x - me.x, at->y + kTargetAim - me.y - kAttackOrigin}, player);
        } else {
            // Set anew each frame, so the walk follows a moving target.
            move_to(w, *at);
        }
    } else if (const auto* tree = std::get_if<TreeIntent>(&intent)) {
        // Putting the axe away or the tree becoming depleted ends the goal; without the second
        // test the player would go on chopping at a depleted node.
        if (weapon != Weapon::Axe || depleted(w, tree->node)) {
            slot.reset();
            return;
        }
        if (distance_to(tree->bounds, me) <= kChopReach) {
            clear_move(w);
            const Vec2 centre{(tree->bounds.min.x + tree->bounds.max.x) / 2, (tree->bounds.min.y + tree->bounds.max.y) / 2};
            send_attack(w, Weapon::Axe, {centre.x - me.x, centre.y - me.y}, player);
        } else {
            // The approach point lies 10 units from the bounds when the player comes from outside,
            // and kChopReach is 16, so the player gets in reach before arriving. Raising
            // kApproachGap above kChopReach could leave the player standing out of reach.
            move_to(w, approach_point(tree->bounds, me));
        }
    } else if (const auto* item = std::get_if<ItemIntent>(&intent)) {
        // The item may be gone, or may no longer be a ground item, by the time the player gets
        // there; either way the goal is dropped.
        const auto* at = w.alive(item->entity) && w.get<shared::items::GroundItem>(item->entity)
                             ? w.get<shared::Position>(item->entity)
                             : nullptr;
        if (!at) {
            slot.reset();
            return;
        }
        if (dist(vec(*at), me) <= kPickUpReach) {
            // Without a sender (no connection yet) the goal stays, so the pick-up happens once one exists.
            clear_move(w);
            if (auto* sender = single_sender<shared::items::PickUp>(w)) {
                sender->send<shared::ControlChannel>(shared::items::PickUp{net::to_wire(item->entity)});
                // Unlike an attack, a pick-up is sent once. Leaving the goal in place would send
                // the request again on every frame in reach.
                w.resource_mut<ClickIntent>().intent.reset();
            }
        } else {
            move_to(w, vec(*at));
        }
    } else if (const auto* fish = std::get_if<FishIntent>(&intent)) {
        if (dist(fish->point, me) <= kCastReach) {
            clear_move(w);
            // As with a pick-up, the goal outlives a missing sender and is cleared once the cast
            // has gone out, so one click gives one cast.
            if (auto* sender = single_sender<shared::craft::Cast>(w)) {
                sender->send<shared::ControlChannel>(shared::craft::Cast{fish->point});
                w.resource_mut<ClickIntent>().intent.reset();
                w.write_message(effects::SwingFx{player, Weapon::Rod, {fish->point.x - me.x, fish->point.y - me.y}, 0.0f});
            }
        } else {
            move_to(w, fish->point);
        }
    }
}

}  // namespace

// ---- rules --------------------------------------------------------------------------------

Vec2 world_point(engine::Vec2 at, engine::Vec2 camera, float zoom, engine::Vec2 window, bool iso) {
    // In the isometric view the camera is projected first, the window offset added in projected
    // space, and the sum projected back. Camera (100, 50) becomes (300, -50); in an 800 x 600
    // window at zoom 2, the point (440, 300) adds 40 / 2 = 20 to x, and (320, -50) goes back to
    // (105, 55). The flat view gives (120, 50) for the same point.
    float cx = camera.x, cy = camera.y;
    if (iso) {
        cx = 2.0f * (camera.x + camera.y);
        cy = camera.y - camera.x;
    }
    const float X = (at.x - window.x / 2) / zoom + cx;
    // Subtracted because window y grows downwards and world y upwards.
    const float Y = cy - (at.y - window.y / 2) / zoom;
    if (!iso) return {X, Y};
    return {(X / 2 - Y) / 2, (X / 2 + Y) / 2};
}

// Clamping p into the rectangle gives its nearest point: for bounds 0 to 10 on both axes, p = (13,
// 14) gives (10, 10) and a distance of 5. std::clamp requires min <= max on each axis.
float distance_to(const Rect& bounds, Vec2 p) {
    const Vec2 q{std::clamp(p.x, bounds.min.x, bounds.max.x), std::clamp(p.y, bounds.min.y, bounds.max.y)};
    return dist(p, q);
}

Vec2 approach_point(const Rect& bounds, Vec2 p) {
    const Vec2 q{std::clamp(p.x, bounds.min.x, bounds.max.x), std::clamp(p.y, bounds.min.y, bounds.max.y)};
    const float len = dist(p, q);
    Vec2 u{0, -1};
    // For p inside the bounds the length is 0 and the downward default stays. The finite test also
    // covers a length so tiny that its inverse overflows. With bounds 0 to 10 on both axes, p =
    // (30, 5) has nearest point (10, 5) and direction (1, 0), which gives (20, 5).
    if (len > 0 && std::isfinite(1 / len)) u = {(p.x - q.x) / len, (p.y - q.y) / len};
    return {q.x + kApproachGap * u.x, q.y + kApproachGap * u.y};
}

TreeUse tree_use(shared::world::Tree species) {
    using T = shared::world::Tree;
    switch (species) {
        case T::MakhamPom: case T::Mamuang: case T::Makham: case T::Khanun: case T::Maphrao: case T::Tan:
        case T::Durian: case T::Mangkhut: case T::Ngo: case T::Lamyai: case T::Krathon: case T::Yangphara:
            return TreeUse::Fruit;
        case T::Sai: case T::Krang: case T::Pho: return TreeUse::Sacred;
        // A species not listed above counts as fellable and therefore never gets a hint.
        default: return TreeUse::Fell;
    }
}

std::optional<std::string_view> tree_hint(const shared::world::WorldMap& map, Vec2 point) {
    for (const auto& prop : map.props) {
        if (prop.kind.variant != shared::world::PropKind::Tree || !in_tree_box(point, prop.pos)) continue;
        switch (tree_use(static_cast<shared::world::Tree>(prop.kind.payload))) {
            // Continues the loop over the props, not just the switch: a fellable tree may overlap
            // a fruit or sacred one whose hint still applies. Among several such trees the first
            // in map order decides, not the nearest.
            case TreeUse::Fell: continue;
            case TreeUse::Fruit: return "gather.fruit_tree";
            case TreeUse::Sacred: return "gather.sacred_tree";
        }
    }
    return std::nullopt;
}

// The order of the three searches is the priority: an item lying under a monster is picked before
// the monster, and a monster before the tree behind it. Within one search the smallest distance
// from the click to the entity's position wins.
std::optional<Intent> pick_target(engine::World& w, Vec2 point, Weapon weapon) {
    std::optional<std::pair<float, engine::Entity>> best;
    auto offer = [&](float d, engine::Entity e) {
        // The strict comparison keeps the first one found on a tie.
        if (!best || d < best->first) best = {d, e};
    };
    // The hit circle is centred 8 above the item's position, but the ranking uses the position
    // itself: a click 18 above an item is 10 from the circle's centre, so it hits, and is ranked
    // at 18.
    for (auto [e, at] : w.query<engine::Entity, const shared::Position, engine::With<shared::items::GroundItem>>())
        if (dist(point, {at.x, at.y + 8}) <= 11.2f) offer(dist(vec(at), point), e);
    if (best) return ItemIntent{best->second};
    for (auto [e, at, health, kind] : w.query<engine::Entity, const shared::Position, const shared::combat::Health, const MobKind>()) {
        const MobSize size = mob_size(kind);
        // The box is the monster's size plus a margin of 8 at the sides, 10 below and 6 above. A
        // half width of 12 and a height of 30 accept x within 20 of its position and y from -10 to
        // 36.
        if (health.hp > 0 && inside(point, at.x - size.half_width - 8, at.x + size.half_width + 8, at.y - 10, at.y + size.height + 6))
            offer(dist(vec(at), point), e);
    }
    if (best) return TargetIntent{best->second};
    const auto* map = w.get_resource<shared::world::WorldMap>();
    const auto* db = w.get_resource<shared::items::ItemDb>();
    if (weapon != Weapon::Axe || !map || !db) return std::nullopt;
    std::optional<std::pair<float, std::uint32_t>> tree;
    for (std::size_t i = 0; i < map->props.size(); ++i) {
        const auto& prop = map->props[i];
        auto def = db->gather.find(prop.kind);
        if (def == db->gather.end() || def->second.profession != shared::craft::Profession::Woodcutting) continue;
        // The prop's index serves as the node number here, so the loop has to run over the map's
        // own order. The box test comes first and spares the depleted scan for trees away from the
        // click.
        if (!in_tree_box(point, prop.pos) || depleted(w, static_cast<std::uint32_t>(i))) continue;
        const float d = dist(prop.pos, point);
        if (!tree || d < tree->first) tree = {d, static_cast<std::uint32_t>(i)};
    }
    if (!tree) return std::nullopt;
    // The bounds travel with the intent, so execute can walk to the tree and chop it without
    // looking at the map again.
    return TreeIntent{tree->second, shared::world::prop_bounds(map->props[tree->second])};
}

std::optional<engine::Entity> pick_player(engine::World& w, Vec2 point, engine::Entity local) {
    const auto* map = w.get_resource<shared::world::WorldMap>();
    const auto* me = w.get<shared::Position>(local);
    if (!map || !me) return std::nullopt;
    const bool flagged = w.get<shared::pvp::PvpFlag>(local) != nullptr;
    const bool in_area = map->in_pvp_area(me->x, me->y);
    std::optional<std::pair<float, engine::Entity>> best;
    for (auto [e, at, health, flag] : w.query<engine::Entity, const shared::Position, const shared::combat::Health,
                                              engine::Opt<const shared::pvp::PvpFlag>, engine::With<shared::PlayerId>>()) {
        if (e == local || !(health.hp > 0) || !inside(point, at.x - 12, at.x + 12, at.y - 8, at.y + 46)) continue;
        // Each condition must hold for both sides. A flagged player cannot pick an unflagged one
        // unless both stand in a PvP area, and one player inside an area with the other outside is
        // not enough.
        if (!((flagged && flag) || (in_area && map->in_pvp_area(at.x, at.y)))) continue;
        const float d = dist(vec(at), point);
        if (!best || d < best->first) best = {d, e};
    }
    if (!best) return std::nullopt;
    return best->second;
}

void send_attack(engine::World& w, Weapon weapon, Vec2 v, engine::Entity player) {
    auto& cooldowns = w.resource_mut<LocalCooldowns>();
    const float len = std::hypot(v.x, v.y);
    // A zero vector gives an infinite inverse and an infinite one gives 0; the test below rejects
    // both, and NaN too. (3, 4) has length 5 and becomes the direction (0.6, 0.8).
    const float inv = 1 / len;
    if (!cooldowns.ready(weapon) || !(std::isfinite(inv) && inv > 0)) return;
    const Vec2 dir{v.x * inv, v.y * inv};
    const Loadout& loadout = w.resource<Loadout>();
    const std::size_t i = index_of(weapon);
    // The cooldown starts before the sender is looked up, so it runs even when no message goes
    // out. execute calls this function every frame in reach and relies on it to space the blows.
    cooldowns.left[weapon] = loadout.cooldown[i];
    if (auto* sender = single_sender<shared::combat::Attack>(w))
        sender->send<shared::ControlChannel>(shared::combat::Attack{weapon, dir});
    if (loadout.worn[i] && (weapon != Weapon::Bow || loadout.arrows != 0))
        w.write_message(effects::SwingFx{player, weapon, dir, loadout.reach[i]});
}

// ---- systems ------------------------------------------------------------------------------

void mouse_actions(engine::World& w, engine::Local<bool> latch) {
    const float dt = w.resource<engine::Time>().delta_secs();
    // Runs ahead of the returns below, so cooldowns keep counting down while there is no local
    // player or no connection.
    for (auto& [weapon, left] : w.resource_mut<LocalCooldowns>().left) left -= dt;

    auto locals = w.query<engine::Entity, const shared::Position, engine::With<player::LocalPlayer>>();
    if (locals.count() != 1 || !single_sender<shared::combat::Attack>(w)) return;
    auto [player, position] = *locals.single();
    const Vec2 me = vec(position);
    const Weapon weapon = w.resource<HeldWeapon>().weapon;
    auto& intent = w.resource_mut<ClickIntent>().intent;

    const auto* keys = w.get_resource<engine::ButtonInput<engine::KeyCode>>();
    if (keys && player::keys_free(w.get_resource<engine::InterfaceFocus>())) {
        using K = engine::KeyCode;
        // Steering by keyboard cancels the goal, which would otherwise pull the player back. The
        // keys count only while no interface element claims them, so typing a "w" in a text field
        // does not.
        for (K k : {K::KeyW, K::KeyA, K::KeyS, K::KeyD, K::ArrowUp, K::ArrowDown, K::ArrowLeft, K::ArrowRight})
            if (keys->pressed(k)) intent.reset();
    }
    // A cast waits only while the rod is in hand; otherwise it would swallow every later click.
    if (intent && std::holds_alternative<FishIntent>(*intent) && weapon != Weapon::Rod) intent.reset();

    const PointerState pointer = read_pointer(w, *latch);
    // Without a held pointer on the world, control falls through to execute, which is how a goal
    // continues after the button is released.
    if (pointer.point && pointer.held) {
        const Vec2 point = *pointer.point;
        if (pointer.shift && weapon != Weapon::Rod) {
            intent.reset();
            clear_move(w);
            // With Shift the player stands still and strikes towards the pointer for as long as
            // the button is held, no target needed. The pointer's own point is the aim, so only
            // the origin is raised above the feet.
            send_attack(w, weapon, {point.x - me.x, point.y - (me.y + kAttackOrigin)}, player);
            return;
        }
        if (pointer.clicked) {
            const auto* map = w.get_resource<shared::world::WorldMap>();
            bool interpret = true;
            if (weapon == Weapon::Rod) {
                // With the line out, a click reels in and does nothing else, even when there is no
                // sender to carry the message.
                if (line_out(w.get_resource<fishing::FishingView>())) {
                    if (auto* reel = single_sender<shared::craft::Reel>(w)) {
                        reel->send<shared::ControlChannel>(shared::craft::Reel{});
                        w.resource_mut<ClickIntent>().intent.reset();
                        clear_move(w);
                    }
                    return;
                }
                if (map && map->ground_at(point.x, point.y) == shared::world::GroundKind::Water)
                    w.resource_mut<ClickIntent>().intent = FishIntent{point};
            }
            auto& now = w.resource_mut<ClickIntent>().intent;
            // Holds for a cast set just above and for one still being walked to. In both cases the
            // target search is skipped, since it would overwrite the cast.
            if (now && std::holds_alternative<FishIntent>(*now)) interpret = false;
            if (interpret) {
                // Assigns even an empty result, so a click on bare ground gives up the previous
                // goal.
                now = pick_target(w, point, weapon);
                if (!now && weapon == Weapon::Axe && map)
                    if (auto key = tree_hint(*map, point)) {
                        // Without a language table the key itself is shown.
                        const auto* lang = w.get_resource<shared::lang::Lang>();
                        w.write_message(loot::LogMessage{std::string(lang ? lang->get(*key) : *key), engine::Srgba{1.0f, 0.5f, 0.4f, 1.0f}});
                        return;
                    }
                // Players come last, after items, monsters, trees and the tree hint. With the rod
                // in hand they are not picked at all.
                if (!now && map && weapon != Weapon::Rod)
                    if (auto other = pick_player(w, point, player)) now = TargetIntent{*other};
                engine::log::debug("combat_ui", "click at [{}, {}] -> {}", point.x, point.y, intent_word(now));
                if (!now) {
                    w.resource_mut<ClickMarker>() = ClickMarker{true, point, 0};
                    move_to(w, point);
                    return;
                }
            }
        } else if (!intent) {
            move_to(w, point);  // dragging steers the walk
            return;
        }
    }
    // Reached in the frame of the click too, so a target already in reach is acted on at once.
    execute(w, player, me, weapon);
}

void draw_click_marker(engine::Res<engine::Time> time, engine::ResMut<ClickMarker> marker,
                       engine::OptRes<player::ClickMove> walk, engine::OptResMut<engine::Gizmos> gizmos) {
    // The walker found no way to the clicked point (at once, or when it gave up against a wall
    // after walking a while): the marker shows again as a red cross and stays a while longer, so
    // the player sees why the walk ends short of it.
    if (!marker->no_way && walk && walk->no_way && *walk->no_way == marker->at) {
        marker->no_way = true;
        marker->shown = true;
        marker->age = 0;
    }
    if (!marker->shown) return;
    const bool no_way = marker->no_way;
    const float life = no_way ? kNoWayMarkerLife : kMarkerLife;
    marker->age += time->delta_secs();
    if (marker->age > life) {
        marker->shown = false;
        return;
    }
    // Runs from 0 to 1; the return above keeps it from passing 1, which would make the opacity
    // negative.
    const float t = marker->age / life;
    if (!gizmos) return;
    const float x = marker->at.x, y = marker->at.y;
    if (no_way) {
        // Larger than the ring and three lines thick, so it reads over water and by night; it
        // fades only in its last third.
        const engine::Srgba red{1.0f, 0.25f, 0.2f, std::min(1.0f, 3 * (1 - t))};
        // 9.6 units to each side and 4.8 up and down, the same two-to-one flattening as the ring.
        // The opacity 3 * (1 - t) is capped at 1 until t = 2/3 and is down to 0.5 at t = 5/6.
        const float half = kMarkerSize * 1.6f;
        for (float d : {-0.5f, 0.0f, 0.5f}) {
            gizmos->line({x - half, y - half / 2 + d}, {x + half, y + half / 2 + d}, red);
            gizmos->line({x - half, y + half / 2 + d}, {x + half, y - half / 2 + d}, red);
        }
        return;
    }
    // The ring shrinks from 6 to 2.4 units as it fades: halfway through, its half width is 4.2 and
    // its opacity 0.5.
    const float half = kMarkerSize * (1 - 0.6f * t);
    gizmos->ellipse({x, y}, {half, half / 2}, engine::Srgba{1.0f, 0.9f, 0.6f, 1 - t});
}

}  // namespace client::combat_ui
