/*
 * Computes item prices, enhancement odds and costs, counts and removes stacks in an inventory, and
 * runs enhancement attempts. Item specs become indices through the ItemDb, and those indices are
 * matched against bag slots. An attempt ties the parts together: it finds the piece by reference,
 * asks the table for materials, takes them from a copy of the inventory and writes the new level
 * there. The caller's inventory stays untouched, so the returned copy must be adopted for the
 * result to take effect.
 */
#include "shared/items_rules.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

namespace shared::items {

namespace {

constexpr std::uint32_t kU32Max = std::numeric_limits<std::uint32_t>::max();

// The two helpers below widen to 64 bits before the arithmetic, so the true result arrives here:
// 4294967295 + 1 gives 4294967295, not 0.
std::uint32_t saturate(std::uint64_t v) { return v > kU32Max ? kU32Max : static_cast<std::uint32_t>(v); }

std::uint32_t add_sat(std::uint32_t a, std::uint32_t b) { return saturate(std::uint64_t{a} + b); }

std::uint32_t mul_sat(std::uint32_t a, std::uint32_t b) { return saturate(std::uint64_t{a} * b); }

// A float to u32: NaN and negatives give 0, values past the range the largest u32.
std::uint32_t to_u32_sat(float f) {
    // The negated comparison also catches NaN. Both checks must precede the cast, since converting
    // a float outside the u32 range is undefined.
    if (!(f > 0.0f)) return 0;
    if (f >= 4294967296.0f) return kU32Max;
    return static_cast<std::uint32_t>(f);
}

// The key of the total order of floats: -NaN < -inf < ... < -0 < +0 < ... < +inf < +NaN.
std::int32_t total_order_key(float f) {
    auto bits = std::bit_cast<std::int32_t>(f);
    // For a negative float the mask flips every bit but the sign, so larger magnitudes sort lower;
    // a positive one is unchanged. -0.0 becomes -1, just below the 0 of +0.0.
    return bits ^ static_cast<std::int32_t>(static_cast<std::uint32_t>(bits >> 31) >> 1);
}

bool is_plain_of(const Slot& s, std::uint16_t item) { return s && s->level == 0 && s->item == item; }

}  // namespace

// ---- prices ----------------------------------------------------------------------------------

std::uint32_t ItemDef::price() const { return std::max<std::uint32_t>(value, 1); }

// Rounds 3 / price up: price 2 gives (2 + 2) / 2 = 2 items, price 1 gives 3.
std::uint32_t ItemDef::sell_batch() const { return price() >= 3 ? 1 : (price() + 2) / price(); }

// ---- enhancement table -------------------------------------------------------------------------

float EnhanceDef::chance(std::uint32_t level, std::uint32_t catalysts) const {
    if (level >= steps.size()) return 0.0f;
    const float c = steps[level].chance;
    // A certain step ignores catalysts, matching try_enhance, which takes none for it.
    if (c >= 1.0f) return 1.0f;
    // Catalysts count only in full groups of catalyst_per.
    const std::uint32_t groups = catalysts / std::max<std::uint32_t>(catalyst_per, 1);
    // With 3 full groups, a bonus of 0.05 and a limit of 0.12, the 0.15 is cut to 0.12; a step
    // chance of 0.5 then becomes 0.62.
    const float bonus = std::fmin(static_cast<float>(groups) * catalyst_bonus, catalyst_max);
    return std::fmin(c + bonus, 1.0f);
}

std::vector<ItemAmount> EnhanceDef::materials(std::optional<combat::Weapon> tool, std::uint32_t level) const {
    if (level >= steps.size()) return {};
    std::vector<ItemAmount> out = steps[level].materials;
    if (tool) {
        // The factor level / 2 + 1 is 1 at levels 0 and 1 and 2 at levels 2 and 3; an extra of 3
        // units at level 4 asks for 9.
        if (auto it = extra.find(*tool); it != extra.end())
            out.emplace_back(it->second.first, mul_sat(level / 2 + 1, it->second.second));
    }
    return out;
}

// ---- the inventory ---------------------------------------------------------------------------

std::size_t Inventory::free_slots() const {
    return static_cast<std::size_t>(std::count_if(bag.begin(), bag.end(), [](const Slot& s) { return !s; }));
}

std::uint32_t Inventory::count_item(std::uint16_t item) const {
    std::uint32_t n = 0;
    for (const auto& s : bag)
        if (is_plain_of(s, item)) n = add_sat(n, s->count);
    return n;
}

std::uint32_t Inventory::count_spec(const ItemDb& db, std::string_view spec) const {
    std::uint32_t n = 0;
    for (auto item : db.resolve(spec)) n = add_sat(n, count_item(item));
    return n;
}

std::uint32_t Inventory::fuel_count(const ItemDb& db) const {
    std::uint32_t n = 0;
    for (const auto& s : bag) {
        if (!s || s->level != 0) continue;
        if (const ItemDef* d = db.def(s->item); d && d->fuel) n = add_sat(n, s->count);
    }
    return n;
}

bool Inventory::take_spec(const ItemDb& db, std::string_view spec, std::uint32_t n) {
    std::uint32_t remaining = n;
    for (auto item : db.resolve(spec)) {
        if (remaining == 0) break;
        std::uint32_t left = std::min(count_item(item), remaining);
        // The whole share is booked before the walk, which can fill it because count_item counted
        // the same plain stacks. With 5 wanted, 3 in slot 0 and 4 in slot 7, slot 7 gives 4 and
        // slot 0 gives 1.
        remaining -= left;
        for (auto s = bag.rbegin(); s != bag.rend() && left > 0; ++s) {
            if (!is_plain_of(*s, item)) continue;
            const std::uint32_t t = std::min((*s)->count, left);
            (*s)->count -= t;
            left -= t;
            // A stack left at count 0 would still occupy its slot and be missed by free_slots().
            if ((*s)->count == 0) s->reset();
        }
    }
    return remaining == 0;
}

std::uint32_t Inventory::ammo_count(const ItemDb& db) const {
    std::uint32_t n = 0;
    for (const auto& s : bag) {
        if (!s) continue;
        if (const ItemDef* d = db.def(s->item); d && std::holds_alternative<Ammo>(d->kind)) n = add_sat(n, s->count);
    }
    return n;
}

std::optional<BestAmmo> Inventory::best_ammo(const ItemDb& db) const {
    std::optional<BestAmmo> best;
    for (std::size_t i = 0; i < bag.size(); ++i) {
        if (!bag[i]) continue;
        const ItemDef* d = db.def(bag[i]->item);
        const Ammo* ammo = d ? std::get_if<Ammo>(&d->kind) : nullptr;
        if (!ammo) continue;
        // The strict comparison keeps the earlier slot on a tie. The integer keys give NaN a fixed
        // rank, where comparing floats directly would make the result depend on slot order.
        if (!best || total_order_key(ammo->damage) > total_order_key(best->damage)) best = BestAmmo{i, ammo->damage};
    }
    return best;
}

EquipSlot weapon_slot(combat::Weapon weapon) {
    switch (weapon) {
        case combat::Weapon::Bow: return EquipSlot::Bow;
        case combat::Weapon::Sword: return EquipSlot::Weapon;
        case combat::Weapon::Axe: return EquipSlot::Axe;
        case combat::Weapon::Rod: return EquipSlot::Rod;
    }
    return EquipSlot::Weapon;
}

std::uint8_t Inventory::equipped_level(combat::Weapon weapon) const {
    const Slot& s = equipment[static_cast<std::size_t>(weapon_slot(weapon))];
    return s ? s->level : 0;
}

std::vector<ItemStack> Inventory::stacks() const {
    std::vector<ItemStack> out;
    for (const auto& s : equipment)
        if (s) out.push_back(*s);
    for (const auto& s : bag)
        if (s) out.push_back(*s);
    return out;
}

const ItemStack* Inventory::slot(const SlotRef& ref) const {
    const Slot* s = nullptr;
    if (const auto* e = std::get_if<SlotRef::Equipped>(&ref.value)) {
        const auto i = static_cast<std::size_t>(e->slot);
        if (i < equipment.size()) s = &equipment[i];
    } else if (const auto* b = std::get_if<SlotRef::Bag>(&ref.value)) {
        if (b->slot < bag.size()) s = &bag[b->slot];
    }
    // s is null for an index out of range or a mall-bag reference; the second test covers a slot
    // that exists but is empty.
    return s && *s ? &**s : nullptr;
}

ItemStack* Inventory::slot(const SlotRef& ref) {
    // This overload runs on a non-const Inventory, so the stack found is itself modifiable and the
    // cast is allowed.
    return const_cast<ItemStack*>(static_cast<const Inventory&>(*this).slot(ref));
}

std::uint32_t Inventory::repair_cost(const ItemDb& db) const {
    // wear x value passes the u32 range for dear items; sum in 64 bits and saturate once.
    std::uint64_t sum = 0;
    for (const auto& s : stacks()) {
        const ItemDef* d = db.def(s.item);
        if (!d) continue;
        // Adding 99 rounds each stack up on its own: wear 33 at value 10 gives (330 + 99) / 100 =
        // 4. The stack's count plays no part.
        sum += (std::uint64_t{s.wear} * d->value + 99) / 100;
    }
    return saturate(sum);
}

void Inventory::retain_valid_refs(std::vector<RememberedRef>& refs) const {
    std::erase_if(refs, [&](const RememberedRef& r) {
        if (r.slot) {
            const ItemStack* s = slot(*r.slot);
            return !s || s->item != r.item;
        }
        return std::none_of(bag.begin(), bag.end(), [&](const Slot& s) { return is_plain_of(s, r.item); });
    });
}

std::uint32_t listed_count(const std::vector<std::pair<std::string, std::uint32_t>>& stock, std::string_view item_key) {
    for (const auto& [key, count] : stock)
        if (key == item_key) return count;
    return 0;
}

// ---- enhancement -----------------------------------------------------------------------------

base::Expected<Enhanced, EnhanceRefusal> try_enhance(const ItemDb& db, const Inventory& inventory, const SlotRef& target,
                                                     std::uint32_t catalysts, float roll) {
    const ItemStack* piece = inventory.slot(target);
    const ItemDef* def = piece ? db.def(piece->item) : nullptr;
    if (!def) return EnhanceRefusal::NoItem;
    std::optional<combat::Weapon> tool;
    if (const auto* t = std::get_if<Tool>(&def->kind)) {
        tool = t->tool;
    } else if (!std::holds_alternative<Armor>(def->kind)) {
        return EnhanceRefusal::NoItem;
    }

    const EnhanceDef& table = db.enhance;
    const std::uint8_t level = piece->level;
    if (level >= table.steps.size()) return EnhanceRefusal::MaxLevel;
    const EnhanceStep& step = table.steps[level];

    std::vector<ItemAmount> taken = table.materials(tool, level);
    std::uint32_t used = 0;
    if (step.chance < 1.0f) {
        // No more catalysts than already reach the bonus limit.
        const std::uint32_t groups = to_u32_sat(std::round(table.catalyst_max / std::fmax(table.catalyst_bonus, 0.01f)));
        // With catalyst_max 0.2 and catalyst_bonus 0.05 there are 4 groups; at 3 per group, an
        // offer of 20 is cut to 12. The 0.01 floor prevents division by zero.
        used = std::min(catalysts, mul_sat(groups, table.catalyst_per));
        if (used > 0) taken.emplace_back(table.catalyst, used);
    }

    // Checked before materials, so an attempt short of both reports Gold; it also keeps the
    // subtraction below from wrapping.
    if (inventory.gold < step.gold) return EnhanceRefusal::Gold;

    Enhanced out{inventory, {}, step.gold, piece->item, false, level};
    Inventory& after = out.inventory;
    after.gold -= step.gold;
    for (const auto& [spec, count] : taken)
        if (!after.take_spec(db, spec, count)) return EnhanceRefusal::Materials;
    // A plain piece can itself match a material spec and be taken. Comparing the whole stack,
    // count included, with the original in the caller's inventory catches that.
    ItemStack* still = after.slot(target);
    if (!still || *still != *piece) return EnhanceRefusal::Materials;

    out.success = roll < table.chance(level, used);
    // Wear and uid carry over; a failure at level 7 goes straight to 0, not 6.
    still->level = out.success ? static_cast<std::uint8_t>(level + 1) : 0;
    out.taken = std::move(taken);
    return out;
}

// Tools map as in weapon_slot, which equipped_level reads by, so the two switches must change
// together.
std::optional<EquipSlot> equip_slot_of(const ItemDef& def) {
    if (std::holds_alternative<Quiver>(def.kind)) return EquipSlot::Back;
    if (const auto* armour = std::get_if<Armor>(&def.kind)) return armour->slot;
    if (const auto* tool = std::get_if<Tool>(&def.kind)) {
        switch (tool->tool) {
            case combat::Weapon::Bow: return EquipSlot::Bow;
            case combat::Weapon::Sword: return EquipSlot::Weapon;
            case combat::Weapon::Axe: return EquipSlot::Axe;
            case combat::Weapon::Rod: return EquipSlot::Rod;
        }
    }
    return std::nullopt;
}

}  // namespace shared::items
