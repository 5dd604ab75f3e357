// Every player's body: the hero sheet with its walk animation and ground shadow when the player
// comes into view, the name label with its tags and colour, and the poses of weapon use.
// Registered by PlayerPlugin: poses in Update (they react to this frame's swings), the labels in
// PostUpdate's Overlays stage after the camera moved.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/app.hpp"
#include "engine/ui/node.hpp"
#include "shared/data.hpp"
#include "shared/enums.hpp"

namespace client::player {

// A name label over a player: its owner, the tags its text carries and the name they go before.
struct NameLabel {
    engine::Entity owner;
    bool gm = false;
    bool npc = false;
    std::string name;
};

// The label text: "[NPC] " before "[GM] " before the name, for the tags the owner has.
[[nodiscard]] std::string label_text(std::string_view name, bool gm, bool npc);
// The label colour by the owner's flags: PvP before GM before NPC, else white.
[[nodiscard]] engine::ui::Colour label_colour(bool pvp, bool gm, bool npc);
// The first walk row of the weapon in hand (none: the sword's rows).
[[nodiscard]] std::uint64_t held_rows(std::optional<shared::combat::Weapon> weapon);
// The action block of a weapon's use, and the facing of a swing direction (zero faces Up).
[[nodiscard]] std::uint8_t action_block(shared::combat::Weapon weapon);
[[nodiscard]] shared::Facing swing_facing(shared::Vec2 dir);

// The name label of the default view: its box's width and how far its top stands above its
// point, in interface pixels, and that point's lift above the feet, in world units.
inline constexpr float kLabelWidth = 160;
inline constexpr float kLabelRise = 18;
inline constexpr float kLabelLift = 46;
// How far the hero's figure reaches from its feet in the default view, in world units, over
// every pose of the sheet (a weapon held out included).
inline constexpr float kFigureHalfWidth = 41;
inline constexpr float kFigureBelow = 2;
inline constexpr float kFigureAbove = 50;

// The hero sheets of the default and the isometric view.
inline constexpr std::string_view kHeroSheet = "game/art/hd_hero_walk.png";
inline constexpr std::string_view kIsoHeroSheet = "game/iso/px/hero_walk.png";

namespace detail {
void add_body_systems(engine::App& app);
}

}  // namespace client::player
