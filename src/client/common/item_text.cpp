/*
 * Turns item stacks and item definitions into the texts the windows show, with the wording taken
 * from language keys. Names are built in layers: the plain name, then the level suffix, then
 * either the count or the condition. Tooltips come in two independent parts: lines that depend on
 * the definition alone, and lines that also need the stack's level and wear. Nothing is stored
 * here; look-ups by item number go through known_item, so an unknown item still yields a text or
 * an empty list.
 */
#include "client/common/item_text.hpp"

#include <cmath>
#include <type_traits>
#include <variant>

#include "client/common/item_icons.hpp"

namespace client::inventory_ui {

namespace {

using shared::items::EquipSlot;
using shared::lang::Arg;

std::string plain_name(const shared::lang::Lang& lang, const shared::items::ItemDb& db, std::uint16_t item) {
    const shared::items::ItemDef* def = inventory::known_item(db, item);
    return std::string(lang.get(def ? shared::items::name_key(def->key) : std::string("item.unknown.name")));
}

std::string condition(const shared::lang::Lang& lang, std::uint8_t wear) {
    // Wear counts up from 0 (intact). It is capped before the subtraction because the unsigned
    // result would otherwise wrap: wear 30 shows 70, wear 120 shows 0.
    return lang.format("tooltip.condition", {Arg("value", 100u - std::min<unsigned>(wear, 100u))});
}

std::string_view armour_heading(EquipSlot slot) {
    switch (slot) {
        case EquipSlot::Head: return "itemkind.head_armor";
        case EquipSlot::Body: return "itemkind.body_armor";
        case EquipSlot::Back: return "itemkind.back_armor";
        case EquipSlot::Hands: return "itemkind.hands_armor";
        case EquipSlot::Feet: return "itemkind.feet_armor";
        case EquipSlot::Ring: return "itemkind.ring_armor";
        case EquipSlot::Neck: return "itemkind.neck_armor";
        // Held items have no armour heading and fall through to the general one. Without a default
        // label, a compiler that checks enum switches can point out a slot added later.
        case EquipSlot::Weapon:
        case EquipSlot::Bow:
        case EquipSlot::Axe:
        case EquipSlot::Rod: break;
    }
    return "itemkind.armor";
}

}  // namespace

// llround has no defined result for NaN or infinity, so those become 0; 2.5 gives 3 and -2.5 gives
// -3.
long long rounded(float v) { return std::isfinite(v) ? std::llround(v) : 0; }

std::string item_name(const shared::lang::Lang& lang, const shared::items::ItemDb& db, const shared::items::ItemStack& stack) {
    std::string name = plain_name(lang, db, stack.item);
    if (stack.level > 0) name += " +" + std::to_string(stack.level);
    return name;
}

std::string item_label(const shared::lang::Lang& lang, const shared::items::ItemDb& db, const shared::items::ItemStack& stack) {
    std::string name = item_name(lang, db, stack);
    // The count is tested before the wear, so a stack of 5 with wear 20 shows only its count.
    if (stack.count >= 2) return name + " \u00D7" + std::to_string(stack.count);
    if (stack.wear == 0) return name;
    return name + " \u00B7 " + condition(lang, stack.wear);
}

TooltipText tooltip_lines(const shared::lang::Lang& lang, const shared::items::ItemDef& def) {
    namespace it = shared::items;
    TooltipText out;
    auto line = [&](std::string_view key, float value) { out.lines.push_back(lang.format(key, {Arg("value", rounded(value))})); };
    std::visit(
        [&](const auto& kind) {
            using K = std::decay_t<decltype(kind)>;
            // Each kind compiles only its own branch, which is why a branch may use fields the
            // other kinds lack.
            if constexpr (std::is_same_v<K, it::Currency>) {
                out.heading = lang.get("itemkind.currency");
            } else if constexpr (std::is_same_v<K, it::Material>) {
                out.heading = lang.get("itemkind.material");
                if (def.fuel) out.lines.emplace_back(lang.get("tooltip.fuel"));
            } else if constexpr (std::is_same_v<K, it::Consumable>) {
                out.heading = lang.get("itemkind.consumable");
                line("tooltip.heal", kind.heal);
            } else if constexpr (std::is_same_v<K, it::Food>) {
                out.heading = lang.get("itemkind.food");
                line("tooltip.heal", kind.heal);
                // Seconds become whole minutes: 90 s shows 2, and anything under 30 s shows 0.
                out.lines.push_back(lang.format("tooltip.fed", {Arg("minutes", rounded(kind.secs / 60.0f))}));
                line("tooltip.regen", kind.regen);
                // The test sees the unrounded value, so a bonus of 0.3 still gets a line, reading
                // 0.
                if (kind.max_hp > 0) line("tooltip.max_hp", kind.max_hp);
                if (kind.damage > 0) line("tooltip.damage_pct", kind.damage);
            } else if constexpr (std::is_same_v<K, it::Ammo>) {
                out.heading = lang.get("itemkind.ammo");
                line("tooltip.arrow_damage", kind.damage);
            } else if constexpr (std::is_same_v<K, it::Quiver>) {
                out.heading = lang.get("itemkind.quiver");
                // The saving is a fraction shown as a percentage: 0.25 reads 25.
                line("tooltip.arrow_save", kind.save * 100.0f);
            } else if constexpr (std::is_same_v<K, it::Tool>) {
                out.heading = lang.get("itemkind.tool");
                // A tool without power keeps its heading but gets no stat line.
                if (kind.power > 0) {
                    switch (kind.tool) {
                        case shared::combat::Weapon::Bow:
                        case shared::combat::Weapon::Sword: line("tooltip.damage", kind.power); break;
                        case shared::combat::Weapon::Axe: line("tooltip.chop", kind.power); break;
                        case shared::combat::Weapon::Rod: line("tooltip.big_fish", kind.power); break;
                    }
                }
            } else if constexpr (std::is_same_v<K, it::Armor>) {
                out.heading = lang.get(armour_heading(kind.slot));
                line("tooltip.max_hp", kind.max_hp);
                if (kind.defense > 0) line("tooltip.defense", kind.defense);
            } else {
                // Every kind not named above lands here, so a newly added kind gets this heading
                // until it has its own branch.
                out.heading = lang.get("itemkind.mall");
            }
        },
        def.kind);
    return out;
}

std::vector<std::string> enhancement_lines(const shared::lang::Lang& lang, const shared::balance::Balance& balance,
                                           const shared::items::ItemDb& db, const shared::items::ItemStack& stack) {
    const shared::items::ItemDef* def = inventory::known_item(db, stack.item);
    // This is the definition's stack limit, not the count held, so a lone piece of a stackable
    // item gets no lines either.
    if (!def || def->stack > 1) return {};
    const auto* armour = std::get_if<shared::items::Armor>(&def->kind);
    const auto* tool = std::get_if<shared::items::Tool>(&def->kind);
    if (!armour && !tool) return {};
    std::vector<std::string> lines;
    const float level = stack.level;
    if (stack.level > 0) {
        if (armour) {
            // Each armour bonus is the multiplier's gain over 1, in percent: 0.05 per level at
            // level 3 makes 1.15, shown as 15.
            lines.push_back(lang.format(
                "tooltip.enhanced_armor",
                {Arg("level", unsigned{stack.level}),
                 Arg("hp", rounded(((1.0f + balance.armor.max_hp_per_level * level) - 1.0f) * 100.0f)),
                 Arg("defense", rounded(((1.0f + level * balance.armor.defense_per_level) - 1.0f) * 100.0f))}));
        } else {
            lines.push_back(lang.format("tooltip.enhanced_tool",
                                        {Arg("level", unsigned{stack.level}),
                                         Arg("damage", rounded(level * balance.tools.damage_per_level * 100.0f))}));
        }
    }
    // Added even at wear 0, where it reads 100; item_label leaves the condition out in that case.
    lines.push_back(condition(lang, stack.wear));
    return lines;
}

std::string item_entry_label(std::optional<std::uint16_t> item, std::string fallback, const shared::lang::Lang& lang,
                             const shared::items::ItemDb& db) {
    // A given item wins even when it is unknown: the result is then the unknown-item name, not the
    // fallback.
    if (!item) return fallback;
    return plain_name(lang, db, *item);
}

}  // namespace client::inventory_ui
