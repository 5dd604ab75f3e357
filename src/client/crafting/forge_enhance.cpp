// The forge page's enhance state: the laid piece now and one level up with what each level does,
// the chance, the materials and catalysts, the go button with its cost, or the page of a piece
// that can go no higher; and the effect line that says what a level does to a piece.
#include <cmath>

#include "client/common/item_text.hpp"
#include "client/crafting/forge_parts.hpp"
#include "shared/items_rules.hpp"

namespace client::forge_ui {

namespace {

using namespace craft_nodes;
using ui::px;

// The name box is 23 high and the effect box 19, so the effect ends at 269, just past the 266
// where notice_bar's 30 high row starts. The bar's frame is centred in that row and no taller than
// its text needs, which leaves the gap.
constexpr float kNameTop = 232, kEffectTop = 250;

// Rounded half away from zero, as a whole number for the player.
long long whole(float v) { return std::llround(v); }

// Without a language the result is built from the name key, with " +3" added for level 3 and
// nothing added for level 0.
std::string piece_name(const ForgeBuild& b, shared::items::ItemStack stack) {
    if (b.lang) return inventory_ui::item_name(*b.lang, b.db, stack);
    return b.item_name(stack.item) + (stack.level > 0 ? " +" + std::to_string(stack.level) : std::string());
}

}  // namespace

// The figures are totals against level 0, not the gain over the level before. With a
// damage_per_level of 0.05, level 3 gives 0.05 * 3 * 100, shown as 15. That lets build_enhance
// call it once for the current level and once for the next, and the player compares the two lines.
std::string enhance_effect_line(const shared::lang::Lang& lang, const shared::balance::Balance& balance,
                                const shared::items::ItemKind& kind, std::uint32_t level) {
    const float l = static_cast<float>(level);
    const float damage = balance.tools.damage_per_level * l * 100.0f;
    if (const auto* tool = std::get_if<shared::items::Tool>(&kind)) {
        using shared::combat::Weapon;
        switch (tool->tool) {
            case Weapon::Bow:
                return lang.format("enhance.effect_bow",
                                   {{"damage", whole(damage)}, {"range", whole(l * balance.tools.bow_reach_per_level * 100.0f)}});
            case Weapon::Sword: return lang.format("enhance.effect_sword", {{"damage", whole(damage)}});
            case Weapon::Axe:
                return lang.format("enhance.effect_axe", {{"damage", whole(damage)}, {"chop", whole(l * balance.gather.per_tool_level)}});
            // The 3 per level is written here, while the other effects read the balance data:
            // level 4 shows 12.
            case Weapon::Rod: return lang.format("enhance.effect_rod", {{"big", 3ull * level}});
        }
    }
    // Every kind that is not a Tool ends here. Each figure is the stat's multiplier less one, as a
    // percentage: 0.04 per level at level 5 makes a multiplier of 1.2, shown as 20.
    const float hp = ((1.0f + l * balance.armor.max_hp_per_level) - 1.0f) * 100.0f;
    const float defense = ((1.0f + l * balance.armor.defense_per_level) - 1.0f) * 100.0f;
    return lang.format("enhance.effect_armor", {{"hp", whole(hp)}, {"defense", whole(defense)}});
}

void build_enhance(ForgeBuild& b, engine::Entity materials, engine::Entity go_row, const PlanEnhance& plan, const Forge& forge,
                   const shared::items::Inventory& inv) {
    const shared::items::EnhanceDef& e = b.db.enhance;
    const shared::items::ItemStack& stack = plan.stack;
    // The current level is also the index of the step that raises it: steps[2] takes a +2 piece to
    // +3. With ten steps, a +10 piece has no step left and gets the closing page.
    const std::uint32_t level = stack.level;
    const auto* def = b.db.def(stack.item);
    // An item missing from the data keeps a default kind, so the effect lines can still be built
    // without a definition.
    const shared::items::ItemKind kind = def ? def->kind : shared::items::ItemKind{};
    auto effect = [&](std::uint32_t at) { return b.lang ? enhance_effect_line(*b.lang, b.balance, kind, at) : std::string(); };

    // Both lines sit a little higher than the craft state's names line, so that the current
    // effect clears the notice bar below it (at 262 the bar's frame would cover it).
    b.caption(b.panel, piece_name(b, stack), 17, colour::kLight, absolute(24, kNameTop, 412, 23));
    b.caption(b.panel, level > 0 ? effect(level) : b.t("forge.not_enhanced"), 13, colour::kMuted,
              absolute(24, kEffectTop, 412, 19));
    // The top is where the data's steps end.
    const bool more = level < e.steps.size();
    const engine::Entity result = result_frame(b, more);
    item_icon(b, result, stack.item, 64, 1);

    // This return has to stay ahead of the code below, which indexes steps[level] and would read
    // past the end for a piece at the top.
    if (!more) {
        b.caption(b.panel, b.t("forge.max"), 17, colour::kGold, absolute(24, 414, 412, 23));
        const engine::Entity content = section(b, materials, "forge.mats", std::nullopt);
        spawn_in(b.commands, content,
                 text(b.f("forge.max_note", {{"level", level}}), 14, colour::kDim, sized(370, 0), b.font, ui::TextShadow{}));
        go_button(b, go_row, b.t("forge.max"), false, colour::kGold);
        return;
    }

    const std::uint32_t cap = catalyst_cap(e, level);
    // The stored choice may exceed what this step takes, so it is cut to the cap here.
    // press_buttons makes the same cut before sending, which keeps the shown chance equal to the
    // chance of the request.
    const std::uint32_t m = std::min(cap, forge.catalysts);
    const float chance = e.chance(level, m);
    const std::uint32_t gold = e.steps[level].gold;
    const std::optional<shared::combat::Weapon> weapon =
        def && std::holds_alternative<shared::items::Tool>(def->kind)
            ? std::optional(std::get<shared::items::Tool>(def->kind).tool)
            : std::nullopt;
    const std::vector<shared::ItemAmount> mats = e.materials(weapon, level);
    std::vector<MaterialNeed> needs;
    // The icon comes from the first item the spec resolves to, while the amount held is counted
    // over the spec itself. A spec that resolves to nothing gets no slot.
    for (const auto& [spec, count] : mats)
        if (const auto first = b.db.resolve_first(spec)) needs.push_back({*first, inv.count_spec(b.db, spec), count});
    // Joining has to come before the shortage test. With 1 ingot held and two lines needing 1
    // each, both lines would pass alone, while the joined line compares 1 with 2 and is short.
    needs = one_line_each(needs);
    const bool short_of = std::ranges::any_of(needs, [](const MaterialNeed& n) { return n.have < n.need; });
    // Any source other than the bag is read as an equipment slot. That holds because forge_plan
    // does not make a PlanEnhance from a Material entry.
    const std::optional<shared::items::SlotRef> ref =
        plan.source == LaidSource::Bag ? std::optional(shared::items::SlotRef{shared::items::SlotRef::Bag{plan.slot}})
                                       : std::optional(shared::items::SlotRef{shared::items::SlotRef::Equipped{
                                             static_cast<shared::items::EquipSlot>(plan.slot)}});
    // This is the same trial call that press_buttons makes before it sends, with the same
    // catalysts, so the button's look and the outcome of a press follow one rule.
    const bool feasible = static_cast<bool>(shared::items::try_enhance(b.db, inv, *ref, m, 0.0f));

    b.corner_label(result, "+" + std::to_string(level + 1), 18, colour::kGold);
    shared::items::ItemStack next = stack;
    next.level = static_cast<std::uint8_t>(level + 1);
    b.caption(b.panel, piece_name(b, next), 17, colour::kGold, absolute(24, 414, 412, 23));
    b.caption(b.panel, effect(level + 1), 13, colour::kGreen, absolute(24, 434, 412, 19));
    // The test uses the exact chance and the text a rounded one: 0.75 reads 75, and 0.996 reads
    // 100 but still gets the warning.
    if (chance >= 1.0f)
        notice_bar(b, b.t("forge.enhance_safe"), colour::kGreen);
    else
        notice_bar(b, b.f("forge.enhance_risk", {{"chance", whole(chance * 100.0f)}}), colour::kWarn);

    const engine::Entity content =
        section(b, materials, "forge.mats_bag", short_of ? std::optional(b.t("forge.short")) : std::nullopt);
    for (const MaterialNeed& n : needs) material_slot(b, content, n.item, true, n.have, n.need, std::nullopt);
    // The second condition keeps the catalyst controls on the page once the chosen catalysts have
    // lifted the chance to 1. Without it the minus button would vanish and the player could not
    // take any back.
    if (chance < 1.0f || m > 0) {
        if (const auto catalyst = b.db.resolve_first(e.catalyst))
            material_slot(b, content, *catalyst, true, inv.count_spec(b.db, e.catalyst), m, std::nullopt);
        ui::Node column;
        column.direction = ui::Direction::Column;
        column.row_gap = 4;
        const engine::Entity steps = spawn_parts(b.commands, content, std::tuple{ui::IgnorePicking{}, column});
        // The last value is a direction, not an amount: step_catalysts multiplies it by the
        // catalysts one step takes.
        b.commands.entity(text_button(b, steps, "\u2212", 18)).insert(ForgeButton{ForgeButton::Kind::Catalyst, 0, -1});
        b.commands.entity(text_button(b, steps, "+", 18)).insert(ForgeButton{ForgeButton::Kind::Catalyst, 0, 1});
    }

    // Gold is tested first so that its lack is named; any other reason try_enhance refuses falls
    // under the general shortage text. The confirm label can appear only when the step is
    // feasible.
    const std::string label = inv.gold < gold ? b.t("loot.no_gold")
                              : !feasible     ? b.t("forge.short")
                              : forge.confirming ? b.t("enhance.confirm")
                                                 : b.t("forge.go");
    go_button(b, go_row, label, feasible, forge.confirming ? colour::kWarn : colour::kGold);
    ui::Node cost;
    cost.align_items = ui::AlignItems::Centre;
    cost.flex_shrink = 0;
    cost.column_gap = 4;
    const engine::Entity group = spawn_parts(b.commands, go_row, std::tuple{ui::IgnorePicking{}, cost});
    spawn_parts(b.commands, group, std::tuple{ui::IgnorePicking{}, sized(24, 24)}, atlas_cell(b.icons, 0));
    spawn_in(b.commands, group,
             text(std::to_string(gold), 17, inv.gold >= gold ? colour::kGold : colour::kRed, {}, b.font, ui::TextShadow{}));
    spawn_in(b.commands, group, text("/ " + std::to_string(inv.gold), 13, colour::kMuted, {}, b.font, ui::TextShadow{}));
}

}  // namespace client::forge_ui
