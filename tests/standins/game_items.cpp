// The game stand-in's items: a new player's bag, and the answers to inventory actions,
// enhancement and pick-up.
#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>
#include <variant>

#include "game_parts.hpp"
#include "shared/protocol/items.hpp"

namespace standins::game {
namespace {

using shared::items::Inventory;
using shared::items::ItemNotice;
using shared::items::ItemStack;
using shared::items::Slot;

constexpr float kPickUpReach = 64.0f;  // world units between the player and the item

// Filled slots first, by item, then higher level, then larger stack; empty slots last.
void sort_bag(shared::items::SlotList& bag) {
    std::stable_sort(bag.begin(), bag.end(), [](const Slot& a, const Slot& b) {
        if (!a || !b) return a.has_value() && !b.has_value();
        if (a->item != b->item) return a->item < b->item;
        if (a->level != b->level) return a->level > b->level;
        return a->count > b->count;
    });
}

// Use: a piece is worn (swapping with what was worn), food and potions are taken one at a time; a
// potion heals by its amount, up to full health.
void use_slot(Session& s, Player& p, std::uint8_t slot) {
    auto& bag = p.inventory.bag;
    if (slot >= bag.size() || !bag[slot]) return;
    const shared::items::ItemDef* def = s.world.resource<shared::items::ItemDb>().def(bag[slot]->item);
    if (!def) return;
    if (auto worn = shared::items::equip_slot_of(*def)) return std::swap(bag[slot], p.inventory.equipment[static_cast<std::size_t>(*worn)]);
    const auto* food = std::get_if<shared::items::Food>(&def->kind);
    if (!food && !std::holds_alternative<shared::items::Consumable>(def->kind)) return;
    if (food) {
        p.inventory.fed = shared::items::Fed{bag[slot]->item, food->secs};
        s.reply(ItemNotice{ItemNotice::Ate{bag[slot]->item}});
    } else {
        heal(s.world, s.player, std::get<shared::items::Consumable>(def->kind).heal);
    }
    if (--bag[slot]->count == 0) bag[slot].reset();
}

void act_on_inventory(Session& s, const shared::items::InventoryAction& action) {
    Player* p = s.player_state();
    if (!p) return;
    using A = shared::items::InventoryAction;
    auto& bag = p->inventory.bag;
    std::visit(
        [&](const auto& a) {
            using T = std::decay_t<decltype(a)>;
            if constexpr (std::is_same_v<T, A::Use>) {
                use_slot(s, *p, a.slot);
            } else if constexpr (std::is_same_v<T, A::Unequip>) {
                auto& worn = p->inventory.equipment[static_cast<std::size_t>(a.slot)];
                if (!worn) return;
                const auto free = std::ranges::find_if(bag, [](const Slot& b) { return !b.has_value(); });
                if (free == bag.end()) return s.reply(ItemNotice{ItemNotice::BagFull{}});
                *free = std::exchange(worn, std::nullopt);
            } else if constexpr (std::is_same_v<T, A::Move>) {
                if (a.from < bag.size() && a.to < bag.size()) std::swap(bag[a.from], bag[a.to]);
            } else if constexpr (std::is_same_v<T, A::Drop>) {
                if (a.slot >= bag.size() || !bag[a.slot]) return;
                const shared::Position& me = *s.world.get<shared::Position>(s.player);
                spawn_ground_item(s.world, *std::exchange(bag[a.slot], std::nullopt), {me.x, me.y - 12.0f});
            } else {
                sort_bag(bag);
            }
        },
        action.value);
    s.reply(shared::items::InventorySnapshot{p->inventory});
}

void enhance(Session& s, const shared::items::Enhance& m) {
    Player* p = s.player_state();
    if (!p) return;
    const auto& db = s.world.resource<shared::items::ItemDb>();
    const float roll = static_cast<float>(s.state.rolls.unit());
    auto outcome = shared::items::try_enhance(db, p->inventory, m.target, m.catalysts, roll);
    if (outcome) {
        p->inventory = outcome->inventory;
        ItemNotice notice;
        if (outcome->success)
            notice.value = ItemNotice::Enhanced{outcome->item, static_cast<std::uint8_t>(outcome->level_before + 1)};
        else
            notice.value = ItemNotice::EnhanceFailed{outcome->item, outcome->level_before};
        s.reply(std::move(notice));
    }
    s.reply(shared::items::InventorySnapshot{p->inventory});  // a refusal resets the client's copy
}

void pick_up(Session& s, const shared::items::PickUp& m) {
    Player* p = s.player_state();
    if (!p) return;
    const engine::Entity item = net::from_wire(m.item);
    const auto* ground = s.world.alive(item) ? s.world.get<shared::items::GroundItem>(item) : nullptr;
    if (!ground) return;  // gone already, or never an item
    const shared::Position& at = *s.world.get<shared::Position>(item);
    const shared::Position& me = *s.world.get<shared::Position>(s.player);
    if (std::hypot(at.x - me.x, at.y - me.y) > kPickUpReach) return s.reply(ItemNotice{ItemNotice::TooFar{}});
    const ItemStack stack = ground->stack;
    if (!add_to_bag(p->inventory, stack, s.world.resource<shared::items::ItemDb>()))
        return s.reply(ItemNotice{ItemNotice::BagFull{}});
    s.reply(ItemNotice{ItemNotice::Gained{stack}});
    s.reply(shared::items::InventorySnapshot{p->inventory});
    s.world.despawn(item);
}

// give ID ITEM [COUNT [LEVEL]]: into the client's bag, told as a pick-up is.
base::Result<std::string> give_line(engine::World& w, const std::vector<std::string>& args) {
    const char* usage = "usage: give ID ITEM [COUNT [LEVEL]]";
    if (args.size() < 2 || args.size() > 4) return base::error(usage);
    auto count = args.size() > 2 ? number_word(args[2]) : std::optional<std::uint64_t>(1);
    auto level = args.size() > 3 ? number_word(args[3]) : std::optional<std::uint64_t>(0);
    if (!count || *count == 0 || *count > 1'000'000 || !level || *level > 255) return base::error(usage);
    const auto& db = w.resource<shared::items::ItemDb>();
    auto item = db.index_of(args[1]);
    if (!item) return base::error("no item " + args[1]);
    auto player = player_named(w, args[0]);
    if (!player) return base::error(player.error());
    const ItemStack stack{*item, static_cast<std::uint32_t>(*count), static_cast<std::uint8_t>(*level), 0, 0};
    auto p = w.get_mut<Player>(*player);
    if (!add_to_bag(p->inventory, stack, db)) {
        send(w, p->link, ItemNotice{ItemNotice::BagFull{}});
        return base::error("bag full");
    }
    send(w, p->link, ItemNotice{ItemNotice::Gained{stack}});
    send(w, p->link, shared::items::InventorySnapshot{p->inventory});
    return "gave " + args[1] + " x" + std::to_string(*count);
}

}  // namespace

bool add_to_bag(Inventory& inv, const ItemStack& stack, const shared::items::ItemDb& db) {
    const shared::items::ItemDef* def = db.def(stack.item);
    const std::uint32_t limit = def ? def->stack : 1;
    if (stack.level == 0)
        for (Slot& slot : inv.bag)
            if (slot && slot->item == stack.item && slot->level == 0 && slot->count + stack.count <= limit) {
                slot->count += stack.count;
                return true;
            }
    for (Slot& slot : inv.bag)
        if (!slot) {
            slot = stack;
            return true;
        }
    return false;
}

shared::items::Inventory starting_inventory(const shared::items::ItemDb& db) {
    shared::items::Inventory inv;
    inv.gold = 5000;
    // Something to sort, enhance and enhance with; weapons, armour, food, potions and stacks to
    // equip, eat, drink, move and drop, one piece enhanced and one worn.
    struct Start {
        const char* key;
        std::uint32_t count;
        std::uint8_t level, wear;
    };
    const Start stacks[] = {{"mango", 3, 0, 0},        {"iron_sword", 1, 0, 0},    {"iron_ingot", 30, 0, 0},
                            {"crystal_shard", 10, 0, 0}, {"wolf_pelt", 2, 0, 0},     {"hunting_bow", 1, 3, 0},
                            {"iron_helmet", 1, 0, 35},   {"leather_gloves", 1, 0, 0}, {"grilled_fish", 4, 0, 0},
                            {"potion_small", 5, 0, 0},   {"arrow", 60, 0, 0},         {"quiver", 1, 0, 0}};
    std::size_t slot = 0;
    for (const Start& st : stacks) {
        if (auto item = db.index_of(st.key)) inv.bag[slot] = shared::items::ItemStack{*item, st.count, st.level, st.wear, 0};
        slot += 2;  // gaps, so a sort has something to close
    }
    // A weapon worn for each of the hotbar's four, so the first click on a monster is a swing;
    // the bag's better sword and bow are there to change to.
    for (const char* key : {"training_bow", "rusty_sword", "stone_axe", "fishing_rod"}) {
        const auto item = db.index_of(key);
        const shared::items::ItemDef* def = item ? db.def(*item) : nullptr;
        if (const auto worn = def ? shared::items::equip_slot_of(*def) : std::nullopt)
            inv.equipment[static_cast<std::size_t>(*worn)] = shared::items::ItemStack{*item, 1, 0, 0, 0};
    }
    return inv;
}

void add_items(engine::App& app) {
    answer(app, act_on_inventory);
    answer(app, enhance);
    answer(app, pick_up);
    control_line(app, "give", give_line);
}

}  // namespace standins::game
