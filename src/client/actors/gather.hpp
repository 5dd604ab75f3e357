// Gathering: F at the nearest gathering node sends the request, the server's answers and
// profession experience become log lines and the profession panel, the PvP line, the gathering
// bot, and the node effects (hit numbers, shakes, chips and puffs, used-up nodes redrawn).
//
// GatherPlugin's Update chain runs after the map view's set (it reads the prop entities the map
// view made this frame): start, receive, node_hits, professions, show_depleted, shake_nodes,
// move_bits, bot; the panel and PvP systems are unordered.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/app.hpp"
#include "engine/scene/asset.hpp"
#include "engine/scene/image.hpp"
#include "engine/scene/sprite.hpp"
#include "shared/craft.hpp"
#include "shared/data.hpp"
#include "shared/items.hpp"
#include "shared/lang.hpp"
#include "shared/world.hpp"

namespace shared::craft {
struct GatherState;
}

namespace client::gather {

inline constexpr float kGatherReach = 52.0f;
inline constexpr float kItemPriority = 36.0f;  // a ground item this near takes F instead
inline constexpr float kNearNodeFlash = 96.0f;

// The player's profession experience, indexed by shared::craft::Profession.
struct LocalProfessions {
    std::array<std::uint32_t, 5> xp{};
    bool operator==(const LocalProfessions&) const = default;
};

// The last gain worth showing on the panel: profession 255 = none yet.
struct LastGain {
    std::uint8_t profession = 255;
    float at = 0;
};

// The player's own gathering, as the server reports it.
struct Work {
    std::optional<std::uint32_t> node;   // working on it now
    std::uint32_t done = 0;              // finished works since start
    // The profession of the player's last try (a gathering request, or an axe swing at a tree),
    // which names the level a NeedLevel answer asks for.
    std::optional<shared::craft::Profession> asked;
};

// Trees felled a moment ago, shown as stumps until the server's used-up mark arrives: seconds left by node.
struct Felled {
    std::unordered_map<std::uint32_t, float> left;
};

// The chip and puff sheet: 32-pixel cells, 4 x 2.
struct ChopAtlas {
    engine::Handle<engine::Image> image;
    engine::Handle<engine::TextureAtlasLayout> layout;
};
inline constexpr const char* kChopSheet = "game/fx/chop_fx.png";

// Interface markers.
struct ProfessionHud {};
struct ProfessionText {};
struct ProfessionFill {};
struct PvpHud {};

// A node sprite shaking after a hit.
struct Shaking {
    float t = 0;
    float base_x = 0;
};
// A chip or puff.
struct Bit {
    shared::Vec2 vel;
    float vz = 0;
    shared::Vec2 pos;
    float height = 0;
    float age = 0;
    float life = 0;
    bool burst = false;
};

// ---- rules

// The level of an experience total: floor(sqrt(xp / 25)) + 1, exactly.
[[nodiscard]] std::uint32_t level_of(std::uint32_t xp);
// How far through its level an experience total is, in percent (0 to below 100).
[[nodiscard]] double level_fill(std::uint32_t xp);

struct NodePick {
    std::uint32_t number = 0;
    shared::Vec2 at;
    const shared::craft::GatherDef* def = nullptr;
    bool operator==(const NodePick& o) const { return number == o.number && at == o.at; }
};
// The nearest gathering node within `reach` of `from` that is not used up: woodcutting nodes only
// when `woodcutting`, the others only when not. Ties go to the lower number.
[[nodiscard]] std::optional<NodePick> nearest_node(const std::vector<shared::world::PropSpawn>& props,
                                                   const shared::items::ItemDb& db,
                                                   const std::unordered_set<std::uint32_t>& depleted, shared::Vec2 from,
                                                   float reach, bool woodcutting);

// The gathering entry of node `number`, or null when it is not a gathering node.
[[nodiscard]] const shared::craft::GatherDef* node_def(const shared::world::WorldMap& world, const shared::items::ItemDb& db,
                                                       std::uint32_t number);

// The log line of a gathering answer (none for the answers that show nothing); `profession` is
// that of the player's last try, for the level text.
[[nodiscard]] std::optional<std::string> answer_line(const shared::craft::GatherState& state, const shared::lang::Lang& lang,
                                                     std::optional<shared::craft::Profession> profession);

// The chip cell of hit chip `i` for a profession.
[[nodiscard]] std::uint32_t chip_cell(shared::craft::Profession p, std::uint32_t i);

// What a used-up (or grown back) node is drawn with.
struct NodeLook {
    enum class Kind : std::uint8_t { Picture, Faded } kind = Kind::Picture;
    std::string path;                 // Picture
    std::optional<engine::Vec2> size;  // Picture: none keeps the picture's own size
    float alpha = 1;                  // Faded
};
// `hd` is the map view's high-detail picture for the kind when it has one; `iso` the isometric
// switch.
[[nodiscard]] NodeLook depleted_look(shared::world::PropKind kind, bool gone, bool iso);
// The mesh tag for an opacity, keeping bit 8 of the old tag; none when the tag already holds it.
[[nodiscard]] std::optional<std::uint32_t> faded_tag(std::uint32_t tag, bool gone);

struct GatherPlugin {
    void build(engine::App& app) const;
};

namespace detail {
void add_node_systems(engine::App& app);
}

}  // namespace client::gather
