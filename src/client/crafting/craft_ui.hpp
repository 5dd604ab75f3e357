// The crafting stations: which one is open (E beside a campfire or workbench), the campfire's
// craft window with its recipe list, and the developer craft and loop bots.
//
// CraftUiPlugin runs in Update, after the NpcTalk set (a press of E that talks to a keeper does
// not also open a station), as one chain: use_station, bot_loop, rebuild_window, press_buttons,
// scroll_list, bot. The forge's systems run after use_station.
#pragma once

#include <cstdint>
#include <optional>

#include "client/actors/gather.hpp"
#include "client/common/open_station.hpp"
#include "engine/app.hpp"
#include "shared/enums.hpp"
#include "shared/geometry.hpp"
#include "shared/items.hpp"
#include "shared/items_rules.hpp"
#include "shared/world.hpp"

namespace client::craft_ui {

inline constexpr float kUseReach = 72.0f;   // a station is found this close (inclusive)
inline constexpr float kWalkAway = 88.0f;   // an open station closes beyond this
inline constexpr std::uint32_t kShiftCrafts = 5;

// Station and OpenStation, the open station: common/open_station.hpp.

// Resource: the recipe list's scroll offset in logical pixels; kept across rebuilds.
struct ListScroll {
    float y = 0;
    bool operator==(const ListScroll&) const = default;
};

// Component: what a craft-window button does.
struct CraftButton {
    enum class Kind : std::uint8_t { Make, Close };
    Kind kind = Kind::Close;
    std::uint16_t recipe = 0;  // Make only: index in the recipe list
    bool operator==(const CraftButton&) const = default;
};

// System set of the station finder; the forge's systems run after it.
struct UseStation {
    bool operator==(const UseStation&) const = default;
};

// Markers: the craft window's root, and its scrolling recipe list.
struct CraftWindow {};
struct CraftList {};

// The player's crafting level, from the Crafting experience.
[[nodiscard]] std::uint32_t crafting_level(const gather::LocalProfessions& professions);

// Whether the recipe may be made now: the level is high enough and the bag makes it at least once.
[[nodiscard]] bool craftable(const shared::craft::Recipe& recipe, std::uint32_t level,
                             const shared::items::Inventory& inventory, const shared::items::ItemDb& db);

// The count a Make press sends: 1, or with Shift min(max_crafts, 5).
[[nodiscard]] std::uint32_t make_count(bool shift, std::uint32_t max_crafts);

// The nearest Campfire or Workbench prop within kUseReach of `player` (the first listed wins a
// tie); none without one.
[[nodiscard]] std::optional<Station> station_near(const shared::world::WorldMap& map, shared::Vec2 player);

// ---- used by the bots --------------------------------------------------------------------------

// The first recipe whose output is "grilled_fish".
[[nodiscard]] std::optional<std::uint16_t> grilled_fish_recipe(const shared::items::ItemDb& db);
// The first bag slot holding grilled fish.
[[nodiscard]] std::optional<std::uint8_t> grilled_fish_slot(const shared::items::ItemDb& db,
                                                           const shared::items::Inventory& inventory);

// Steers the bot to the nearest prop of `kind` (first listed wins a tie): farther than 60 units
// it sets `goal` 34 units below it and answers false; otherwise it clears `goal`, opens that
// station when another (or none) is open, and answers true. No such prop: false, nothing
// changed.
bool go_to_station(shared::Vec2 player, const shared::world::WorldMap& map, shared::world::PropKind::Variant kind,
                   OpenStation& open, std::optional<shared::Vec2>& goal);

struct CraftUiPlugin {
    void build(engine::App& app) const;
};

}  // namespace client::craft_ui
