// The forge's state and actions: laying items, the plan the laid items make, the amount and
// catalyst caps, the buttons' presses, keeping the laid items valid while the bag changes, the
// drop onto the window and the forge bot.
//
// Sections: rules · laying · presses · keeping and dropping · bot · plugin.
#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>

#include "client/common/inventory.hpp"
#include "client/common/item_icons.hpp"
#include "client/crafting/forge_systems.hpp"
#include "engine/log.hpp"
#include "shared/env.hpp"
#include "shared/items_rules.hpp"

namespace client::forge_ui {

namespace {

using shared::items::EquipSlot;
using shared::items::SlotRef;
using shared::world::PropKind;
using craft_nodes::play;

constexpr std::uint32_t kU32Max = std::numeric_limits<std::uint32_t>::max();

// A Material entry has no slot and gives nothing, as does an equipment number past the last slot.
// A bag number is passed on unchecked, so forge_plan compares it with the bag's size itself.
std::optional<SlotRef> slot_ref(LaidSource source, std::uint8_t slot) {
    if (source == LaidSource::Bag) return SlotRef{SlotRef::Bag{slot}};
    if (source == LaidSource::Equipment && slot < shared::items::kEquipSlots)
        return SlotRef{SlotRef::Equipped{static_cast<EquipSlot>(slot)}};
    return std::nullopt;
}

// The pointer leads into the inventory, so it must not be kept across a change of the bag;
// forge_plan copies the stack into its plan for that reason.
const shared::items::ItemStack* laid_stack(const LaidItem& l, const shared::items::Inventory& inv) {
    const auto ref = slot_ref(l.source, l.slot);
    return ref ? inv.slot(*ref) : nullptr;
}

bool is_piece(const shared::items::ItemDef& def) {
    return std::holds_alternative<shared::items::Tool>(def.kind) || std::holds_alternative<shared::items::Armor>(def.kind);
}

// Looks at the step's own chance, before any catalyst. A piece at the top has no step and so
// counts as not risky.
bool risky_step(const shared::items::EnhanceDef& e, std::uint32_t level) {
    return level < e.steps.size() && e.steps[level].chance < 1.0f;
}

}  // namespace

// ---- rules -----------------------------------------------------------------------------------------

ForgePlan forge_plan(const std::vector<LaidItem>& laid, const shared::items::Inventory& inventory,
                     const shared::items::ItemDb& db) {
    // A laid piece decides the plan wherever it stands in the list. When its slot no longer holds
    // anything, the loop breaks and the materials are tried; since lay_item keeps a piece alone in
    // the list, that normally ends in PlanNothing.
    for (const LaidItem& l : laid) {
        if (l.source == LaidSource::Material) continue;
        if (l.source == LaidSource::Bag && l.slot >= inventory.bag.size()) break;
        const shared::items::ItemStack* stack = laid_stack(l, inventory);
        if (!stack) break;
        return PlanEnhance{l.source, l.slot, *stack};
    }
    std::vector<std::uint16_t> materials;
    for (const LaidItem& l : laid)
        if (l.source == LaidSource::Material) materials.push_back(l.item);
    if (materials.empty()) return PlanNothing{};
    // The list of matches may be empty, which is not the same as PlanNothing: materials are laid
    // but no recipe fits. `chosen` returns null in that case.
    return PlanMatches{shared::craft::match_recipes(db, PropKind(PropKind::Workbench), materials)};
}

// Gives at least 1 even when nothing can be made, so that the amount on the page does not fall to
// 0. Whether a craft is possible is tested separately when Go is pressed.
std::uint32_t amount_cap(std::uint32_t max_crafts) { return max_crafts == 0 ? 1 : std::min(max_crafts, kMostCrafts); }

// Brings a stored amount into range: 0 becomes 1, 5 with 3 possible becomes 3, and 5 with none
// possible becomes 1.
std::uint32_t quantity(std::uint32_t count, std::uint32_t max_crafts) {
    return count == 0 ? 1 : std::min(count, amount_cap(max_crafts));
}

// Works out how many bonus steps fit into the largest allowed bonus, times the catalysts each step
// takes. With a catalyst_max of 0.3, a catalyst_bonus of 0.05 and a catalyst_per of 2, that is 6
// steps and a cap of 12. A step that cannot fail takes none.
std::uint32_t catalyst_cap(const shared::items::EnhanceDef& e, std::uint32_t level) {
    if (!risky_step(e, level)) return 0;
    // Rounding keeps a quotient such as 5.9999 from losing a step to binary fractions. The floor
    // of 0.01 avoids a division by zero when the data gives no bonus.
    const double q = std::round(static_cast<double>(e.catalyst_max) / std::max(static_cast<double>(e.catalyst_bonus), 0.01));
    // The limits are applied before the cast, because converting a double outside the integer's
    // range is undefined. Writing the test as !(q > 0) also sends a NaN to 0.
    const std::uint64_t rounded = !(q > 0) ? 0 : q >= static_cast<double>(kU32Max) ? kU32Max : static_cast<std::uint64_t>(q);
    const std::uint64_t cap = rounded * static_cast<std::uint64_t>(e.catalyst_per);
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(cap, kU32Max));
}

std::uint32_t step_catalysts(const shared::items::EnhanceDef& e, std::uint32_t level, std::uint32_t catalysts,
                             std::int32_t direction) {
    const std::uint32_t cap = catalyst_cap(e, level);
    // The old amount is cut to the cap before the step, so the first press on minus has a visible
    // effect. With a cap of 12, 2 per step and 20 stored, minus gives 10, not 18. The arithmetic
    // is signed and 64 bits wide, so going below 0 can be seen and held at 0; a catalyst_per of 0
    // moves by 1.
    const std::int64_t next = static_cast<std::int64_t>(std::min(catalysts, cap)) +
                              static_cast<std::int64_t>(direction) * std::max<std::int64_t>(e.catalyst_per, 1);
    return next < 0 ? 0 : static_cast<std::uint32_t>(std::min<std::int64_t>(next, cap));
}

// ---- laying ----------------------------------------------------------------------------------------

bool lay_item(Forge& forge, LaidSource source, std::uint8_t slot, const inventory::LocalInventory& inventory,
              const shared::items::ItemDb& db) {
    const shared::items::Inventory& inv = inventory.inventory;
    // Stays null for a Material source or a slot number out of range. Those cases, an empty slot
    // and an unknown item all return false with the forge untouched.
    const shared::items::Slot* held = nullptr;
    if (source == LaidSource::Bag && slot < inv.bag.size()) held = &inv.bag[slot];
    if (source == LaidSource::Equipment && slot < inv.equipment.size()) held = &inv.equipment[slot];
    if (!held || !*held) return false;
    const std::uint16_t item = (*held)->item;
    const shared::items::ItemDef* def = inventory::known_item(db, item);
    if (!def) return false;

    const bool piece = is_piece(*def);
    // This is also true for an empty list, which is how the first material reaches the push_back
    // below.
    const bool only_materials = std::ranges::all_of(forge.laid, [](const LaidItem& l) { return l.source == LaidSource::Material; });
    const bool already = std::ranges::any_of(forge.laid, [&](const LaidItem& l) {
        return l.source == LaidSource::Material && l.item == item;
    });
    // Any lay from a filled slot starts the working choice afresh, even one the full list refuses.
    forge.pick = 0;
    forge.count = 1;
    forge.catalysts = 0;
    forge.confirming = false;
    forge.forging = true;
    // Only a new material is refused at the limit. One already laid is accepted without a second
    // entry, and a piece replaces the whole list, so neither needs room.
    if (!piece && only_materials && !already && forge.laid.size() >= kMaxMaterials) return false;
    if (piece) {
        // A piece is laid alone. Its item is stored along with the slot so that keep_laid can tell
        // when the slot has come to hold something else.
        forge.laid = {LaidItem{source, slot, item}};
    } else if (!only_materials) {
        // A material takes the place of a laid piece. Its slot of 0 has no meaning, because
        // materials are followed by item and not by position.
        forge.laid = {LaidItem{LaidSource::Material, 0, item}};
    } else if (!already) {
        forge.laid.push_back(LaidItem{LaidSource::Material, 0, item});
    }
    return true;
}

std::vector<std::string> item_names(const shared::lang::Lang& lang, const shared::items::ItemDb& db,
                                    const std::vector<std::uint16_t>& items) {
    std::vector<std::string> names;
    names.reserve(items.size());
    for (const std::uint16_t item : items) {
        const shared::items::ItemDef* def = inventory::known_item(db, item);
        names.emplace_back(lang.get(def ? shared::items::name_key(def->key) : std::string("item.unknown.name")));
    }
    return names;
}

// ---- presses ---------------------------------------------------------------------------------------

namespace {

// Empties the forge after a request went out; the forge page stays.
void after_send(Forge& f) {
    f.laid.clear();
    f.pick = 0;
    f.count = 1;
    f.catalysts = 0;
    f.confirming = false;
}

// A pick past the end falls back to the last match: 5 among 3 matches gives index 2. The pointer
// leads into the plan, so the plan must outlive it.
const shared::craft::RecipeMatch* chosen(const ForgePlan& plan, std::uint64_t pick) {
    const auto* m = std::get_if<PlanMatches>(&plan);
    if (!m || m->matches.empty()) return nullptr;
    return &m->matches[std::min<std::uint64_t>(pick, m->matches.size() - 1)];
}

}  // namespace

void press_buttons(engine::Query<const engine::ui::Interaction, const ForgeButton, engine::Changed<engine::ui::Interaction>> buttons,
                   engine::ResMut<craft_ui::OpenStation> open, engine::ResMut<Forge> forge,
                   engine::Res<inventory::LocalInventory> inventory, engine::Res<shared::items::ItemDb> db,
                   engine::Res<gather::LocalProfessions> professions, craft_nodes::Senders<shared::craft::Craft> crafts,
                   craft_nodes::Senders<shared::items::Enhance> enhances, craft_nodes::SfxWriter sfx,
                   engine::ResMut<ForgePending> wait, engine::Res<engine::Time> time) {
    const shared::items::Inventory& inv = inventory->inventory;
    const shared::items::EnhanceDef& enhance = db->enhance;
    for (auto [state, button] : buttons) {
        if (state != engine::ui::Interaction::Pressed) continue;
        // Each press works on a copy. A case that ends in `break` reaches the store at the bottom
        // of the loop, and one that ends in `continue` drops its edits. A new case has to choose
        // between the two with care. The plan is made afresh too, so a second press in one run
        // sees what the first one changed.
        Forge f = forge.read();
        const ForgePlan plan = forge_plan(f.laid, inv, *db);
        const auto* target = std::get_if<PlanEnhance>(&plan);
        const shared::craft::RecipeMatch* match = chosen(plan, f.pick);
        using K = ForgeButton::Kind;
        switch (button.kind) {
            case K::Close:
                // Closing only clears the station. The laid items go when keep_laid next runs and
                // finds the workbench closed.
                open->station.reset();
                continue;
            case K::OpenForge:
                f.forging = true;
                play(sfx, "ui.press");
                break;
            case K::Unlay:
                // The index was fixed when the button was built and the list may have shrunk
                // since; erasing past the end would be undefined.
                if (button.index >= f.laid.size()) continue;
                f.laid.erase(f.laid.begin() + static_cast<std::ptrdiff_t>(button.index));
                f.pick = 0;
                f.confirming = false;
                play(sfx, "ui.press");
                break;
            case K::Choose:
                // The index is stored unchecked, since `chosen` limits it each time it is used.
                f.pick = button.index;
                f.count = 1;
                play(sfx, "ui.press");
                break;
            case K::Fewer:
            case K::More:
            case K::Most: {
                if (!match) continue;
                // The cap is taken from the bag as it is at the press, not from what the page
                // showed when it was drawn.
                const std::uint32_t cap = amount_cap(shared::craft::max_crafts(inv, *db, db->recipes[match->recipe]));
                if (button.kind == K::Fewer) f.count = f.count > 1 ? f.count - 1 : 1;
                // The largest value is left as it is before the cap applies, because adding 1 to
                // it would wrap to 0.
                if (button.kind == K::More) f.count = std::min(f.count == kU32Max ? kU32Max : f.count + 1, cap);
                if (button.kind == K::Most) f.count = cap;
                play(sfx, "ui.press");
                break;
            }
            case K::Catalyst:
                if (!target) continue;
                f.catalysts = step_catalysts(enhance, target->stack.level, f.catalysts, button.step);
                // Other catalysts mean another chance, so an earlier confirmation no longer covers
                // the step and has to be given again.
                f.confirming = false;
                play(sfx, "ui.press");
                break;
            case K::Go: {
                // One request at a time: the Go button shows it waiting until the answer.
                if (wait.read().waiting()) continue;
                if (std::holds_alternative<PlanNothing>(plan)) {
                    play(sfx, "ui.error");
                    continue;
                }
                if (target) {
                    const std::uint32_t level = target->stack.level;
                    const std::uint32_t used = std::min(f.catalysts, catalyst_cap(enhance, level));
                    // The dereference relies on forge_plan: it makes a PlanEnhance only after the
                    // same source and slot have given a stack.
                    const SlotRef ref = *slot_ref(target->source, target->slot);
                    if (!shared::items::try_enhance(*db, inv, ref, used, 0.0f)) {
                        play(sfx, "ui.error");
                        continue;
                    }
                    // A step that can fail takes two presses. At a chance of 0.7 the first press
                    // sets the flag and breaks, so the flag is stored and the label changes; the
                    // second one sends. At a chance of 1 the first press sends.
                    if (enhance.chance(level, used) < 1.0f && !f.confirming) {
                        f.confirming = true;
                        play(sfx, "ui.press");
                        break;
                    }
                    // Only a request on its way empties the forge; without a connection it waits.
                    if (!pending::send(wait, enhances, shared::items::Enhance{ref, used}, time->elapsed_secs())) continue;
                    play(sfx, "ui.click");
                    after_send(f);
                    break;
                }
                if (!match) continue;
                const shared::craft::Recipe& recipe = db->recipes[match->recipe];
                // Unlike amount_cap this can be 0, while the quantity below is at least 1. That
                // makes `most < n` the test for a recipe the bag cannot supply even once. When it
                // can, the amount is cut to fit: 5 wanted with 3 possible sends 3.
                const std::uint32_t most = std::min(shared::craft::max_crafts(inv, *db, recipe), kMostCrafts);
                const std::uint32_t n = quantity(f.count, most);
                const bool unfilled = std::ranges::any_of(match->inputs, [](const auto& in) { return !in.has_value(); });
                if (unfilled || most < n || craft_ui::crafting_level(*professions) < recipe.level) {
                    play(sfx, "ui.error");
                    continue;
                }
                const shared::craft::Craft craft{static_cast<std::uint16_t>(match->recipe), n};
                if (!pending::send(wait, crafts, craft, time->elapsed_secs())) continue;
                play(sfx, "ui.click");
                after_send(f);
                break;
            }
        }
        forge.set_if_neq(std::move(f));
    }
}

// ---- keeping and dropping --------------------------------------------------------------------------

void keep_laid(engine::Local<bool> was_open, engine::Res<craft_ui::OpenStation> open,
               engine::Res<inventory::LocalInventory> inventory, engine::ResMut<Forge> forge) {
    const bool now_open = open->is_workbench();
    // The forge is reset on opening as well as on closing, so each visit starts empty. The run
    // ends here because nothing is laid any more.
    if (now_open != *was_open) {
        *was_open = now_open;
        forge.set_if_neq(Forge{});
        return;
    }
    if (!now_open || forge.read().laid.empty()) return;
    const shared::items::Inventory& inv = inventory->inventory;
    // A material needs just one left in the bag, whatever a recipe takes, so running low does not
    // remove it from the forge. A piece must still be the same item in the same slot.
    const auto holds = [&](const LaidItem& l) {
        if (l.source == LaidSource::Material) return inv.count_item(l.item) > 0;
        const shared::items::ItemStack* stack = laid_stack(l, inv);
        return stack && stack->item == l.item;
    };
    // With everything still in place the function leaves before it asks for write access to the
    // forge.
    if (std::ranges::all_of(forge.read().laid, holds)) return;
    std::vector<shared::items::RememberedRef> refs;
    for (const LaidItem& l : forge.read().laid) {
        if (l.source != LaidSource::Material && !slot_ref(l.source, l.slot)) continue;  // no such slot
        refs.push_back({l.source == LaidSource::Material ? std::nullopt : slot_ref(l.source, l.slot), l.item});
    }
    // The list is edited in place and then turned back into laid items. An entry without a slot is
    // a material, and the others take their source from the kind of slot they hold.
    inv.retain_valid_refs(refs);
    std::vector<LaidItem> kept;
    for (const auto& r : refs) {
        if (!r.slot) {
            kept.push_back({LaidSource::Material, 0, r.item});
        } else if (const auto* bag = std::get_if<SlotRef::Bag>(&r.slot->value)) {
            kept.push_back({LaidSource::Bag, bag->slot, r.item});
        } else if (const auto* worn = std::get_if<SlotRef::Equipped>(&r.slot->value)) {
            kept.push_back({LaidSource::Equipment, static_cast<std::uint8_t>(worn->slot), r.item});
        }
    }
    forge->laid = std::move(kept);
    // Fewer materials can match other recipes, so the old pick could point at a different one.
    // Amount and catalysts are kept, since both are cut to their limits when used.
    forge->pick = 0;
    forge->confirming = false;
}

void drop_to_lay(engine::Trigger<engine::ui::DragDrop> trigger, engine::Res<inventory_ui::Dragging> dragging,
                 engine::Res<inventory::LocalInventory> inventory, engine::Res<shared::items::ItemDb> db,
                 engine::ResMut<Forge> forge, craft_nodes::SfxWriter sfx) {
    (void)trigger;
    const auto& drag = dragging->drag;
    // A press that did not move is a click and not a drop, and only items from the bag can be laid
    // this way.
    if (!drag || !drag->moved || drag->source != inventory_ui::SlotSource::Bag) return;
    Forge f = forge.read();
    const bool laid = lay_item(f, LaidSource::Bag, drag->index, *inventory, *db);
    // The copy is stored even when the lay was refused, because a full list still resets the
    // working choice.
    forge.set_if_neq(std::move(f));
    play(sfx, laid ? "ui.drop_slot" : "ui.error");
}

// ---- bot -------------------------------------------------------------------------------------------

void bot(engine::Local<ForgeBotState> state, engine::Res<engine::Time> time,
         engine::Query<const shared::Position, engine::With<player::LocalPlayer>> players,
         engine::OptRes<shared::world::WorldMap> map, engine::Res<inventory::LocalInventory> inventory,
         engine::Res<shared::items::ItemDb> db, engine::ResMut<craft_ui::OpenStation> open, engine::ResMut<Forge> forge,
         engine::ResMut<player::BotGoal> goal) {
    const auto value = shared::dev_env_var("TOVEL_BOT");
    if (!value || !value->starts_with("forge")) return;
    ForgeBotState& s = *state;
    // The bot works once per session: the finished state is not left again.
    if (s.stage == 1 && s.timer < 0) return;
    auto player = players.single();
    if (!player || !map) return;
    const shared::world::PropSpawn* bench = nullptr;
    float best = 0;
    for (const auto& prop : map->props) {
        if (prop.kind.variant != PropKind::Workbench) continue;
        // Keeps the nearest workbench. The null test accepts the first one whatever its distance,
        // so the starting 0 in `best` is not compared.
        const float d = std::hypot(prop.pos.x - player->x, prop.pos.y - player->y);
        if (!bench || d < best) bench = &prop, best = d;
    }
    if (!bench) return;
    // Farther than 60 units away, the bot walks to a point 34 below the bench's centre and tries
    // again at the next run. The goal is written only when it differs.
    if (best > 60.0f) {
        const shared::Vec2 below{bench->pos.x, bench->pos.y - 34.0f};
        if (goal.read().at != below) goal->at = below;
        return;
    }
    // Within reach the goal is cleared, or the player would go on walking towards the bench.
    if (goal.read().at) goal->at.reset();
    // Nothing may be laid in the run that opens the workbench: keep_laid comes next in the chain,
    // sees the opening and resets the forge. Closing the window during the wait brings the bot
    // back here, and the two seconds start again.
    if (!open->is_workbench()) {
        open->station = craft_ui::Station{bench->pos, bench->kind};
        s.stage = 1;
        s.timer = 2.0f;
        engine::log::info("client::forge_ui", "forge bot: workbench open");
        return;
    }
    if (s.stage == 0) return;
    s.timer -= time->delta_secs();
    if (s.timer > 0) return;
    s.timer = -1;
    // 5 is the length of "forge". From "forge:sword,x" this leaves ":sword,x", the colon is
    // stripped, and the loop lays "sword" and then "x". Empty parts, as in "a,,b", are skipped.
    std::string_view rest = std::string_view(*value).substr(5);
    while (!rest.empty() && rest.front() == ':') rest.remove_prefix(1);
    Forge f = forge.read();
    while (!rest.empty()) {
        const std::size_t comma = rest.find(',');
        const std::string_view part = rest.substr(0, comma);
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
        if (part.empty()) continue;
        bool laid = false;
        // This word means whatever the weapon slot holds. Any other part is looked up as an item
        // and laid from the first bag slot that has it. Order matters, since a piece laid after
        // materials replaces them.
        if (part == "sword") {
            laid = lay_item(f, LaidSource::Equipment, static_cast<std::uint8_t>(EquipSlot::Weapon), *inventory, *db);
        } else if (const auto item = db->index_of(part)) {
            const auto& bag = inventory->inventory.bag;
            // The second bound keeps the index within the 8 bits of a slot number; a higher one
            // would be cut to a different slot.
            for (std::size_t i = 0; i < bag.size() && i <= 0xFF; ++i)
                if (bag[i] && bag[i]->item == *item) {
                    laid = lay_item(f, LaidSource::Bag, static_cast<std::uint8_t>(i), *inventory, *db);
                    break;
                }
        }
        engine::log::info("client::forge_ui", "forge bot: laid {}: {}", part, laid ? "true" : "false");
    }
    forge.set_if_neq(std::move(f));
}

// ---- plugin ----------------------------------------------------------------------------------------

void ForgeUiPlugin::build(engine::App& app) const {
    app.init_resource<Forge>().init_resource<craft_ui::OpenStation>().init_resource<gather::LocalProfessions>();
    app.init_resource<player::BotGoal>().init_resource<inventory_ui::Dragging>();
    pending::add<ForgeWait, shared::items::ItemNotice>(app);
    // The chain order matters. The bot may open the workbench, keep_laid then resets or trims the
    // forge, the window is rebuilt from that state, and presses come last, so what they change is
    // drawn in the next update.
    app.add_systems(engine::Schedule::Update,
                    engine::systems(bot, keep_laid, rebuild_window, press_buttons).chain().after(craft_ui::UseStation{}));
}

}  // namespace client::forge_ui
