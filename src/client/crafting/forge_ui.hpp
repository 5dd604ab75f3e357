// The workbench's forge: what is laid on it, the plan that turns the laid items into an
// enhancement target or the recipes they fit, the window's buttons and the forge bot.
//
// ForgeUiPlugin runs in Update after the station finder (craft_ui::UseStation), as one chain:
// bot, keep_laid, rebuild_window, press_buttons; a station opened this frame is already seen.
// The wait for a craft or enhancement sent from Go (client::pending) ends in PreUpdate, so an
// answer that arrives frees the button before the window is built again.
// The drop observer is put on the window's panel each time the window is built.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "client/actors/gather.hpp"
#include "client/common/inventory.hpp"
#include "engine/app.hpp"
#include "shared/balance_rules.hpp"
#include "shared/craft_rules.hpp"
#include "shared/items.hpp"
#include "shared/lang.hpp"

namespace client::forge_ui {

// Where a laid item came from.
enum class LaidSource : std::uint8_t { Equipment = 0, Bag = 1, Material = 255 };

// One laid item: an equipment or bag slot with the item it held when laid, or a material named
// by its item only (slot 0).
struct LaidItem {
    LaidSource source = LaidSource::Material;
    std::uint8_t slot = 0;
    std::uint16_t item = 0;
    bool operator==(const LaidItem&) const = default;
};

inline constexpr std::size_t kMaxMaterials = 4;
inline constexpr std::uint32_t kMostCrafts = 50;

// Resource: the forge window's working state. `laid` is empty, one tool or armour piece from a
// slot, or one to four different materials.
struct Forge {
    std::vector<LaidItem> laid;
    std::uint64_t pick = 0;  // the chosen match; readers clamp it to the list
    std::uint32_t count = 0;  // times to make the chosen recipe; 0 reads as 1
    std::uint32_t catalysts = 0;
    bool forging = false;     // the forge job is chosen: the forge page shows
    bool confirming = false;  // a risky enhancement was pressed once; the next press sends
    bool operator==(const Forge&) const = default;
};

// Component: what a forge-window node does when pressed.
struct ForgeButton {
    enum class Kind : std::uint8_t { Close, OpenForge, Unlay, Choose, Fewer, More, Most, Catalyst, Go };
    Kind kind = Kind::Close;
    std::uint64_t index = 0;  // Unlay: position in `laid`; Choose: position in the match list
    std::int32_t step = 0;    // Catalyst: +1 or -1
    bool operator==(const ForgeButton&) const = default;
};

// Marker of the forge window's root.
struct ForgeWindow {};

// What the laid items ask for.
struct PlanNothing {
    bool operator==(const PlanNothing&) const = default;
};
struct PlanEnhance {
    LaidSource source = LaidSource::Bag;
    std::uint8_t slot = 0;
    shared::items::ItemStack stack;
    bool operator==(const PlanEnhance&) const = default;
};
struct PlanMatches {
    std::vector<shared::craft::RecipeMatch> matches;  // fewest unfilled inputs first
    bool operator==(const PlanMatches&) const = default;
};
using ForgePlan = std::variant<PlanNothing, PlanEnhance, PlanMatches>;

[[nodiscard]] ForgePlan forge_plan(const std::vector<LaidItem>& laid, const shared::items::Inventory& inventory,
                                   const shared::items::ItemDb& db);

// How many times the chosen recipe may be asked for: 1 when the bag makes none, else at most 50.
[[nodiscard]] std::uint32_t amount_cap(std::uint32_t max_crafts);
// The quantity a forge count stands for: 1 for 0, else the count within amount_cap.
[[nodiscard]] std::uint32_t quantity(std::uint32_t count, std::uint32_t max_crafts);

// The most catalysts a piece at `level` takes: catalyst_per x round(catalyst_max / max(bonus,
// 0.01)) at a risky step (chance below 1) before the last, else 0. Saturates at the u32 top.
[[nodiscard]] std::uint32_t catalyst_cap(const shared::items::EnhanceDef& enhance, std::uint32_t level);
// The catalysts after a step of `direction` (+1, -1): moves by catalyst_per (at least 1) from the
// amount in force, kept within 0 and the cap.
[[nodiscard]] std::uint32_t step_catalysts(const shared::items::EnhanceDef& enhance, std::uint32_t level,
                                           std::uint32_t catalysts, std::int32_t direction);

// Lays the item of a bag slot (`source` Bag) or an equipment slot (`source` Equipment) on the
// forge: a tool or armour piece alone, replacing everything; a material beside the other
// materials (once each, at most four). Once the slot holds a known item the forge page shows and
// the working choice starts afresh (pick 0, count 1, no catalysts, no confirmation), then a fifth
// different material is refused with false. Returns false, changing nothing, when the slot is
// empty or beyond its list, its item unknown or the source is Material.
[[nodiscard]] bool lay_item(Forge& forge, LaidSource source, std::uint8_t slot, const inventory::LocalInventory& inventory,
                            const shared::items::ItemDb& db);

// The display names of items, in order, without enhancement or count; an item beyond the
// database is named by the key "item.unknown.name"'s text.
[[nodiscard]] std::vector<std::string> item_names(const shared::lang::Lang& lang, const shared::items::ItemDb& db,
                                                  const std::vector<std::uint16_t>& items);

// What an enhancement level does to a piece of this kind (`weapon` for a tool), as one text.
[[nodiscard]] std::string enhance_effect_line(const shared::lang::Lang& lang, const shared::balance::Balance& balance,
                                              const shared::items::ItemKind& kind, std::uint32_t level);

struct ForgeUiPlugin {
    void build(engine::App& app) const;
};

}  // namespace client::forge_ui
