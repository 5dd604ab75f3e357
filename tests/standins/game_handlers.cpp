// The game stand-in's scripted answers: one small function per request it answers, added in
// add_answers. A new answer is a function of (Session&, const Message&) and one answer() line.
#include <algorithm>
#include <cmath>

#include "game_parts.hpp"
#include "shared/protocol/chat.hpp"
#include "shared/protocol/items.hpp"

namespace standins::game {
namespace {

using shared::chat::ChatLine;
using shared::chat::LineKind;
using shared::items::Inventory;
using shared::items::ItemNotice;
using shared::items::ItemStack;
using shared::items::Slot;

constexpr float kPickUpReach = 64.0f;  // world units between the player and the item

// Welcome on the protocol it speaks, else the number it speaks.
void answer_hello(Session& s, const shared::ClientHello& hello) {
    shared::ServerWelcome w;
    if (hello.protocol == s.state.protocol)
        w.value = shared::ServerWelcome::Welcome{s.state.welcome};
    else
        w.value = shared::ServerWelcome::UpdateRequired{s.state.protocol};
    s.reply(std::move(w));
}

LineKind line_kind(const shared::chat::Channel& channel) {
    using C = shared::chat::Channel;
    if (std::holds_alternative<C::World>(channel.value)) return LineKind::World;
    if (std::holds_alternative<C::Party>(channel.value)) return LineKind::Party;
    if (std::holds_alternative<C::Guild>(channel.value)) return LineKind::Guild;
    if (std::holds_alternative<C::Whisper>(channel.value)) return LineKind::WhisperTo;
    return LineKind::Say;
}

// The line back to everyone (a whisper's echo to its sender only), then a System line with an
// argument, as the server's own answers come.
void echo_chat(Session& s, const shared::chat::ChatSend& m) {
    const shared::PlayerName* name = s.world.alive(s.player) ? s.world.get<shared::PlayerName>(s.player) : nullptr;
    ChatLine line;
    line.kind = line_kind(m.channel);
    line.from = name ? name->name : "";
    line.text = m.text;
    if (s.world.alive(s.player)) line.speaker = net::to_wire(s.player);
    if (const auto* whisper = std::get_if<shared::chat::Channel::Whisper>(&m.channel.value)) {
        line.from = whisper->to;
        s.reply(line);
    } else {
        broadcast(s.world, line);
    }
    ChatLine system;
    system.kind = LineKind::System;
    system.text = "friend.online";
    system.args = {{"name", name ? name->name : ""}};
    s.reply(std::move(system));
}

// Filled slots first, by item, then higher level, then larger stack; empty slots last.
void sort_bag(shared::items::SlotList& bag) {
    std::stable_sort(bag.begin(), bag.end(), [](const Slot& a, const Slot& b) {
        if (!a || !b) return a.has_value() && !b.has_value();
        if (a->item != b->item) return a->item < b->item;
        if (a->level != b->level) return a->level > b->level;
        return a->count > b->count;
    });
}

void act_on_inventory(Session& s, const shared::items::InventoryAction& action) {
    Player* p = s.player_state();
    if (!p) return;
    // Only the sort is scripted; any other action is answered with the unchanged inventory.
    if (std::holds_alternative<shared::items::InventoryAction::Sort>(action.value)) sort_bag(p->inventory.bag);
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

// Into a plain stack of the same item with room, else the first empty slot; false when full.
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

}  // namespace

void add_answers(engine::App& app) {
    answer(app, answer_hello);
    answer(app, echo_chat);
    answer(app, act_on_inventory);
    answer(app, enhance);
    answer(app, pick_up);
}

}  // namespace standins::game
