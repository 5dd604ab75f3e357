// The combat display: the health panel and its folded button, the food line, the weapon hotbar,
// floating combat numbers, hit flashes, bars over fighters, clicks on the world and the combat
// bots. CombatUiPlugin spawns the tree in Startup, runs its logic as one chain in Update (the
// receivers after the pointer actions, so a click and the server's answer land in one frame), and
// places the world-following nodes in PostUpdate's Overlays stage, after the cameras moved.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "client/actors/effects.hpp"
#include "client/common/combat_hud.hpp"
#include "client/common/floater.hpp"
#include "engine/app.hpp"
#include "engine/scene/image.hpp"
#include "engine/ui/node.hpp"
#include "shared/balance_rules.hpp"
#include "shared/protocol/session.hpp"
#include "shared/rect.hpp"

namespace client::combat_ui {

using shared::combat::Weapon;
inline constexpr std::array<Weapon, 4> kWeapons = {Weapon::Bow, Weapon::Sword, Weapon::Axe, Weapon::Rod};
inline constexpr std::size_t index_of(Weapon w) { return static_cast<std::size_t>(w); }

// ---- resources ---------------------------------------------------------------------------

// CurrentTarget, the fight bot's target: common/combat_hud.hpp.

// What the last click on the world asked for, kept until done.
struct TargetIntent {
    engine::Entity entity;
    bool operator==(const TargetIntent&) const = default;
};
struct TreeIntent {
    std::uint32_t node = 0;  // the prop's index in the world map's prop list
    shared::world::Rect bounds;
    bool operator==(const TreeIntent&) const = default;
};
struct ItemIntent {
    engine::Entity entity;
    bool operator==(const ItemIntent&) const = default;
};
struct FishIntent {
    shared::Vec2 point;
    bool operator==(const FishIntent&) const = default;
};
using Intent = std::variant<TargetIntent, TreeIntent, ItemIntent, FishIntent>;
struct ClickIntent {
    std::optional<Intent> intent;
};

// The ring drawn where a click found nothing; `no_way` once the walker found no way there.
struct ClickMarker {
    bool shown = false;
    shared::Vec2 at;
    float age = 0;
    bool no_way = false;
};

// Per weapon, seconds until it may attack again; absent or at most 0 is ready.
struct LocalCooldowns {
    std::map<Weapon, float> left;
    [[nodiscard]] bool ready(Weapon w) const {
        auto it = left.find(w);
        return it == left.end() || it->second <= 0.0f;
    }
};

// What the equipment allows, per weapon (indexed by Weapon), and the arrows in the bag.
struct Loadout {
    std::array<bool, 4> worn{};
    std::uint32_t arrows = 0;
    std::array<std::uint8_t, 4> level{};
    std::array<float, 4> reach{};
    std::array<float, 4> cooldown{};
    bool operator==(const Loadout&) const = default;
};

// ---- the tree's markers ------------------------------------------------------------------

struct HpHide {};
enum class HudTextKind : std::uint8_t { NameText, LevelText, HpText, HpShortText, PointsText };
struct HudText {
    HudTextKind kind = HudTextKind::NameText;
};
enum class HudBarKind : std::uint8_t { HpFill, TrailFill, XpFill };
struct HudBar {
    HudBarKind kind = HudBarKind::HpFill;
};
struct HudFed {};
struct HudFedIcon {};
struct HudFedText {};
struct HotbarSlot {
    Weapon weapon = Weapon::Sword;
};
struct HotbarIcon {
    Weapon weapon = Weapon::Sword;
};
struct HotbarLevel {
    Weapon weapon = Weapon::Sword;
};
struct HotbarCount {
    Weapon weapon = Weapon::Sword;
};
// The bar over a monster or another player.
struct OverheadBar {
    engine::Entity entity;
};
struct BarFill {};
// Seconds left of a sprite's hit flash.
struct Flash {
    float left = 0;
};

// ---- shared rules ------------------------------------------------------------------------

// Half width and height of a monster kind's body, world units.
struct MobSize {
    float half_width = 0;
    float height = 0;
};
[[nodiscard]] MobSize mob_size(shared::combat::MobKind kind);
// Height above the position where floaters start and the bar sits; a player (no kind) 46.
[[nodiscard]] float lift_of(std::optional<shared::combat::MobKind> kind);

// A number as the player reads it: rounded half away from zero; 0 for what is not finite.
[[nodiscard]] long long rounded(double v);

// The experience bar's fill, 0..1: experience over level^2 x per_level_sq + base, in 64 bits (a
// large level would wrap 32); full at the top level; 0 when the need is 0.
[[nodiscard]] float xp_fill(const shared::balance::Balance& balance, const shared::combat::Level& level);

// The trailing damage bar: holds for 0.5 s after a hit, then shrinks half a bar a second to the
// health; healing above it lifts it at once.
struct Trail {
    float shown = 0;
    float hold = 0;
    void step(float frac, float dt);
};

// Beside a combat floater: the actor it started on, how far above the point it floats (over
// the floaters that started on that actor a moment before it) and how long it shows.
struct FloaterStack {
    engine::Entity on;
    float lift = 0;     // interface pixels
    float life = 0.9f;  // seconds
};

// The floater text, colour and size for a combat event, or none when it shows nothing (another
// fighter's death). `on_local`: the target is the local player; `you_died`: the text of
// "combat.you_died".
struct FloaterStyle {
    std::string text;
    engine::ui::Colour colour;
    float size = 16;
    float life = 0.9f;  // seconds
};
[[nodiscard]] std::optional<FloaterStyle> floater_style(const shared::combat::CombatEvent& e, bool on_local,
                                                        std::string_view you_died);

// The reach a swing of `weapon` may show: the server's value when finite and not negative,
// held to the longest reach the weapon can have (its balance reach at the highest enhancement);
// none when the value is not a number at all.
[[nodiscard]] std::optional<float> swing_reach(Weapon weapon, float reach, const shared::balance::Balance* balance);
// The swing an AttackFx shows, or none when its direction or reach is not finite.
[[nodiscard]] std::optional<effects::SwingFx> swing_of(engine::Entity attacker, const shared::combat::AttackFx& fx,
                                                       const shared::balance::Balance* balance);

// A framed bar, unspawned: the frame shows `art` nine-sliced with 5 px borders, `width` wide with
// 8 px padding; its one child, the fill, is 100 % wide and `height` high in `fill`'s colour.
struct BarFrame {
    engine::ui::Node frame;
    engine::ui::UiImage picture;
    engine::Handle<engine::Image> art;
    engine::ui::Node fill;
    engine::ui::BackgroundColour colour;
};
[[nodiscard]] BarFrame bar_frame(engine::Handle<engine::Image> art, engine::ui::Colour fill, float width, float height);

struct CombatUiPlugin {
    void build(engine::App& app) const;
};

}  // namespace client::combat_ui
