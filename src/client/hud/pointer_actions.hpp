// Clicks on the world: the pointer's world point, what a click picks (an item, a monster, a tree,
// another player), and the shared attack step the pointer actions and the combat bots call. The
// systems themselves run in the combat display's Update chain (combat_systems.hpp).
#pragma once

#include <optional>
#include <string_view>

#include "client/hud/combat_ui.hpp"
#include "engine/app.hpp"
#include "engine/scene/math.hpp"
#include "shared/world.hpp"

namespace client::combat_ui {

// Reaches and sizes of the pointer actions, world units.
inline constexpr float kChopReach = 16;
inline constexpr float kPickUpReach = 28.800001f;  // the single-precision value just above 28.8
inline constexpr float kCastReach = 86;
inline constexpr float kApproachGap = 10;
inline constexpr float kAttackOrigin = 16;  // above the player's feet
inline constexpr float kTargetAim = 10;     // above the target's feet
inline constexpr float kMarkerLife = 0.4f;
inline constexpr float kNoWayMarkerLife = 1.2f;  // a marker that says no way leads there
inline constexpr float kMarkerSize = 6;          // the marker's half width

// The world point under a window point (logical pixels) for a camera at `camera`, a canvas
// showing `zoom` window pixels per world unit in a window of `window` logical pixels; `iso`
// inverts the isometric projection (x, y) -> (2(x + y), y - x). Needs zoom > 0.
[[nodiscard]] shared::Vec2 world_point(engine::Vec2 at, engine::Vec2 camera, float zoom, engine::Vec2 window, bool iso);

// 10 units outside the rectangle towards p (straight down from its nearest point when p lies
// inside it).
[[nodiscard]] shared::Vec2 approach_point(const shared::world::Rect& bounds, shared::Vec2 p);
// Distance from p to the nearest point of the rectangle; 0 inside.
[[nodiscard]] float distance_to(const shared::world::Rect& bounds, shared::Vec2 p);

// A tree species: felled with the axe, picked for its fruit, or sacred.
enum class TreeUse : std::uint8_t { Fell, Fruit, Sacred };
[[nodiscard]] TreeUse tree_use(shared::world::Tree species);
// The language key of the hint for an unfellable tree whose box holds the point, or none.
[[nodiscard]] std::optional<std::string_view> tree_hint(const shared::world::WorldMap& map, shared::Vec2 point);

// What a click at `point` with `weapon` in hand picks among ground items, monsters and (with the
// axe and a world map) standing trees; none when nothing is there.
[[nodiscard]] std::optional<Intent> pick_target(engine::World& world, shared::Vec2 point, Weapon weapon);
// Another player at `point` that may be attacked (both flagged for PvP, or both in a PvP area).
[[nodiscard]] std::optional<engine::Entity> pick_player(engine::World& world, shared::Vec2 point, engine::Entity local);

// The attack step: when the weapon is ready and `v` has a direction, starts its cooldown, sends
// Attack with the unit direction (with exactly one client sender) and shows the local swing when
// the weapon is worn (a bow only with arrows). Otherwise nothing happens.
void send_attack(engine::World& world, Weapon weapon, shared::Vec2 v, engine::Entity player);

// ---- the bots' rules (combat_bots.cpp) --------------------------------------------------

// The nearest water point on 12 rings of 24 to 288 units around c, 64 directions each; none
// when none of them is water.
[[nodiscard]] std::optional<shared::Vec2> nearest_water(shared::Vec2 c, const shared::world::WorldMap& map);
// The weapon a swing script names ("axe", "Sword" ...: ASCII case ignored), or none.
[[nodiscard]] std::optional<Weapon> swing_weapon(std::string_view name);

}  // namespace client::combat_ui
