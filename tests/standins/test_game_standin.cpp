// The game stand-in against clients of the networking layer on real UDP over 127.0.0.1: the
// welcome, spawning and movement by the shared step, what a second client sees, the scripted
// answers, every control, the conditions on what it sends, and the program's own limits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

#include "game_fixture.hpp"
#include "game_parts.hpp"
#include "process.hpp"

namespace standins::testing {
namespace {

using shared::Position;
using shared::chat::ChatLine;
using shared::chat::LineKind;
using shared::items::ItemNotice;

// Gives a default entity for an id the server does not know, so callers can pass the result
// straight to alive(). The map is read afresh on each call, which lets a polling condition notice
// a player being removed.
engine::Entity server_player(Loopback& net, std::uint64_t client_id) {
    const auto& players = net.server->app().world().resource<game::GameState>().players;
    auto it = players.find(client_id);
    return it == players.end() ? engine::Entity() : it->second;
}

// The client's entity whose component C satisfies `match`.
template <class C>
engine::Entity find(TestClient& c, const std::function<bool(const C&)>& match) {
    // Returns the first match in query order, so a predicate that fits several entities picks
    // whichever comes first.
    for (auto [e, v] : c.world().query<engine::Entity, const C>())
        if (match(v)) return e;
    // Callers tell "not found" by alive() being false for this default entity.
    return {};
}

// Compares the whole text, so a notice key matches only a line that consists of exactly that key.
bool has_line(TestClient& c, LineKind kind, const std::string& text) {
    return std::ranges::any_of(c.heard().lines, [&](const ChatLine& l) { return l.kind == kind && l.text == text; });
}

// Runs the client's ticks until `n` more have passed.
void run_ticks(Loopback& net, TestClient& c, std::uint32_t n) {
    // The target is absolute and counted on the client's own tick: at tick 40 with n = 20 it waits
    // for 60, however many steps of the loopback that takes.
    const std::uint32_t until = c.world().resource<net::SimTick>().value + n;
    net.step_until([&] { return c.world().resource<net::SimTick>().value >= until; });
}

TEST(GameStandin, APlayerIsWelcomedSpawnedAndEndsWhereTheMovementStepSays) {
    Loopback net;
    TestClient& a = net.join(101);
    ASSERT_TRUE(net.settle(a));
    const auto* welcome = std::get_if<shared::ServerWelcome::Welcome>(&a.heard().welcomes.front().value);
    ASSERT_TRUE(welcome);
    EXPECT_EQ(welcome->text, "Welcome to Dunmarsh");

    const shared::Vec2 spawn = net.server->app().world().resource<shared::world::WorldMap>().spawn;
    engine::World& w = a.world();
    engine::Entity me = a.me();
    EXPECT_TRUE(w.get<net::Predicted>(me));
    EXPECT_FALSE(w.get<net::Interpolated>(me));
    EXPECT_EQ(*w.get<shared::PlayerId>(me), (shared::PlayerId{{shared::PeerId::Netcode{101}}}));
    // This join passes no character name, so the server falls back to a numbered one.
    EXPECT_EQ(w.get<shared::PlayerName>(me)->name, "Player 1");
    EXPECT_EQ(*w.get<Position>(me), (Position{spawn.x, spawn.y}));
    EXPECT_EQ(*w.get<shared::Facing>(me), shared::Facing::Down);
    EXPECT_EQ(*w.get<shared::combat::Health>(me), (shared::combat::Health{100, 100}));
    EXPECT_EQ(*w.get<shared::combat::Level>(me), (shared::combat::Level{1, 0}));
    EXPECT_TRUE(w.get<shared::stats::StatSheet>(me));

    // A path with a diagonal; the expected end folds the inputs the client filed by tick.
    const std::uint32_t first = w.resource<net::SimTick>().value + 1;
    // The path ends with ten idle ticks. Inputs filed after `last` is read are idle too, so the
    // end position stays put while the server catches up.
    struct Leg {
        std::int8_t x, y;
        std::uint32_t ticks;
    } path[] = {{1, 0, 20}, {0, 1, 15}, {-1, -1, 10}, {0, 0, 10}};
    for (const Leg& leg : path) {
        a.move(leg.x, leg.y);
        run_ticks(net, a, leg.ticks);
    }
    const std::uint32_t last = w.resource<net::SimTick>().value;
    const auto& history = w.resource<net::InputHistory<shared::MoveInput>>();
    const auto& collision = net.server->app().world().resource<shared::world::CollisionMap>();
    // The fold starts from the position and facing the client was just checked to have.
    Position expected{spawn.x, spawn.y};
    shared::Facing facing = shared::Facing::Down;
    // apply_move updates position and facing in place, so each tick builds on the one before; a
    // skipped or repeated tick would give another end. A missing input stops the test instead of
    // counting as standing still.
    for (std::uint32_t t = first; t <= last; ++t) {
        auto in = history.at(t);
        ASSERT_TRUE(in) << "tick " << t;
        shared::apply_move(expected, facing, in->x, in->y, collision);
    }
    // Without real movement the comparisons below would hold even if no input had reached the
    // server.
    ASSERT_NE(expected, (Position{spawn.x, spawn.y}));

    engine::Entity mine = server_player(net, 101);
    // The server runs behind the client's ticks, so the equality has to be awaited. It can be
    // exact because both ends use the same movement step on the same inputs.
    ASSERT_TRUE(net.step_until([&] { return net.on_server<Position>(mine) == expected; }))
        << net.on_server<Position>(mine).x << "," << net.on_server<Position>(mine).y << " vs " << expected.x << ","
        << expected.y;
    EXPECT_EQ(net.on_server<shared::Facing>(mine), facing);
    EXPECT_TRUE(net.step_until([&] { return *w.get<Position>(me) == expected; }));
    // Confirmed holds the server's last word beside the predicted Position, so this shows that the
    // client's agreement comes from the server and not from prediction alone.
    EXPECT_EQ(w.get<net::Confirmed<Position>>(me)->value, expected);
}

TEST(GameStandin, TheCharacterNamedInTheTokenNamesThePlayer) {
    Loopback net;
    TestClient& a = net.join(102, 37, "Traveller");
    ASSERT_TRUE(net.settle(a));
    EXPECT_EQ(a.world().get<shared::PlayerName>(a.me())->name, "Traveller");
    // Bytes a token's issuer did not write as a name fall back to the numbered name.
    const std::uint8_t not_utf8[] = {2, 0xC3, 0x28};
    // The first byte states the length: here nine bytes are promised and one follows. In the array
    // above the length is right, but 0xC3 opens a two-byte UTF-8 sequence that 0x28 cannot
    // continue.
    const std::uint8_t overlong[] = {9, 'a'};
    EXPECT_EQ(standins::character_of(not_utf8), "");
    EXPECT_EQ(standins::character_of(overlong), "");
}

TEST(GameStandin, ASecondClientSeesTheFirstAndTheBotInterpolated) {
    Loopback net;
    TestClient& a = net.join(201);
    TestClient& b = net.join(202);
    ASSERT_TRUE(net.settle(a));
    ASSERT_TRUE(net.settle(b));
    // Entity numbers differ between worlds, so b has to find a's player by its PlayerId.
    auto is_a = [](const shared::PlayerId& id) { return id == shared::PlayerId{{shared::PeerId::Netcode{201}}}; };
    engine::Entity a_on_b;
    // The entity is assigned inside the condition, so the wait leaves it set; until a's player has
    // been replicated to b, find gives a default entity and alive() is false.
    ASSERT_TRUE(net.step_until([&] { return b.world().alive(a_on_b = find<shared::PlayerId>(b, is_a)); }));
    EXPECT_TRUE(b.world().get<net::Interpolated>(a_on_b));
    EXPECT_FALSE(b.world().get<net::Predicted>(a_on_b));
    EXPECT_FALSE(b.world().get<net::Controlled>(a_on_b));

    // A set keeps each drawn x once, so repeated frames at one place do not count as movement.
    std::set<float> shown;
    a.move(1, 0);
    const std::uint32_t until = a.world().resource<net::SimTick>().value + 30;
    // The condition also takes a sample each time it is evaluated, which is how b's drawn
    // positions are collected while a walks.
    net.step_until([&] {
        shown.insert(b.world().get<Position>(a_on_b)->x);
        return a.world().resource<net::SimTick>().value >= until;
    });
    a.move(0, 0);
    engine::Entity a_on_server = server_player(net, 201);
    // b draws a's player later than the server moves it, so sampling goes on after a stops until
    // the drawn position reaches the server's.
    ASSERT_TRUE(net.step_until([&] {
        shown.insert(b.world().get<Position>(a_on_b)->x);
        return *b.world().get<Position>(a_on_b) == net.on_server<Position>(a_on_server) && shown.size() > 30;
    }));
    // Drawn between the server's values too: more places than ticks moved.
    EXPECT_GT(shown.size(), 30u);

    engine::Entity bot = find<shared::PlayerName>(b, [](const shared::PlayerName& n) { return n.name == "Wanderer"; });
    ASSERT_TRUE(b.world().alive(bot));
    EXPECT_TRUE(b.world().get<net::Interpolated>(bot));
    // Copied by value, since the component itself changes as the bot walks.
    const Position bot_was = *b.world().get<Position>(bot);
    EXPECT_TRUE(net.step_until([&] { return !(*b.world().get<Position>(bot) == bot_was); }, 120));

    engine::Entity monster = find<shared::combat::MobKind>(b, [](shared::combat::MobKind k) { return k == shared::combat::MobKind::Slime; });
    ASSERT_TRUE(b.world().alive(monster));
    // The expected health comes from the server's own balance data for a level 1 slime, so changed
    // balance numbers do not break this check.
    EXPECT_EQ(*b.world().get<shared::combat::Health>(monster),
              game::monster_health(net.server->app().world().resource<shared::balance::Balance>(), shared::combat::MobKind::Slime, 1));
    EXPECT_TRUE(b.world().alive(find<shared::items::GroundItem>(b, [](const auto&) { return true; })));
}

TEST(GameStandin, ChatIsEchoedToEveryoneAndToTheSenderWithoutAnOnlineNoticeAboutItself) {
    Loopback net;
    TestClient& a = net.join(301);
    TestClient& b = net.join(302);
    ASSERT_TRUE(net.settle(a) && net.settle(b));
    const std::string a_name = a.world().get<shared::PlayerName>(a.me())->name;
    a.send(shared::chat::ChatSend{{shared::chat::Channel::Say{}}, "hello there"});
    ASSERT_TRUE(net.step_until([&] { return has_line(b, LineKind::Say, "hello there") && has_line(a, LineKind::Say, "hello there"); }));
    // Further steps give an unwanted repeat or a late friend.online time to arrive before the
    // absence checks below.
    net.step(10);
    for (const ChatLine& l : a.heard().lines) {
        if (l.kind == LineKind::Say) {
            EXPECT_EQ(l.from, a_name);
            ASSERT_TRUE(l.speaker);
            EXPECT_EQ(net::from_wire(*l.speaker), a.me());  // the speaker in the client's numbering
        }
    }
    EXPECT_FALSE(has_line(a, LineKind::System, "friend.online"));
    EXPECT_FALSE(has_line(b, LineKind::System, "friend.online"));
    const std::string counters = net.server->command("counters").value();
    // The trailing newline ends the number: without it "ChatSend 1" would also match a count of
    // 12.
    EXPECT_NE(counters.find("received shared::chat::ChatSend 1\n"), std::string::npos) << counters;
    EXPECT_NE(counters.find("connections 2\n"), std::string::npos) << counters;
    EXPECT_NE(counters.find("decode_errors 0\n"), std::string::npos) << counters;
}

TEST(GameStandin, SortEnhanceAndPickUpAreAnsweredWithTheInventory) {
    Loopback net;
    TestClient& a = net.join(401);
    ASSERT_TRUE(net.settle(a));
    ASSERT_TRUE(net.step_until([&] { return !a.heard().snapshots.empty(); }));
    const auto& db = net.server->app().world().resource<shared::items::ItemDb>();
    // Returns a copy, so an inventory taken from it does not change when later snapshots arrive.
    auto latest = [&] { return a.heard().snapshots.back().inventory; };
    // Waits until more than `before` snapshots have come in. The starting inventory is the first,
    // so the calls below pass 1, 2 and 3, and each action has to add one snapshot.
    auto answered = [&](std::size_t before) {
        return net.step_until([&] { return a.heard().snapshots.size() > before; });
    };

    // Sort closes the gaps, items in database order.
    a.send(shared::items::InventoryAction{shared::items::InventoryAction::Sort{}});
    ASSERT_TRUE(answered(1));
    shared::items::Inventory inv = latest();
    const auto filled = static_cast<std::size_t>(std::ranges::count_if(inv.bag, [](const auto& s) { return s.has_value(); }));
    // With five items, say, slot 4 must be filled and slot 5 empty. This needs at least one item
    // and one free slot, or the indexes leave the bag.
    ASSERT_TRUE(inv.bag[filled - 1] && !inv.bag[filled]);
    // Two stacks of the same item may lie side by side, hence less-or-equal.
    for (std::size_t i = 1; i < filled; ++i) EXPECT_LE(inv.bag[i - 1]->item, inv.bag[i]->item);

    // Enhancement through the shared rule: the first step always succeeds.
    const std::uint16_t sword = *db.index_of("iron_sword");
    // The slot is looked up in the sorted inventory because sorting may have moved the sword from
    // where it started.
    auto slot = static_cast<std::uint8_t>(std::ranges::find_if(inv.bag, [&](const auto& s) { return s && s->item == sword; }) - inv.bag.begin());
    const shared::items::SlotRef target{shared::items::SlotRef::Bag{slot}};
    // The expected result is computed from the client's snapshot with the shared function, so
    // comparing whole inventories also catches a change in anything besides the sword.
    auto expected = shared::items::try_enhance(db, inv, target, 0, 0.0f);
    ASSERT_TRUE(expected);
    a.send(shared::items::Enhance{target, 0});
    ASSERT_TRUE(answered(2));
    ASSERT_FALSE(a.heard().notices.empty());
    EXPECT_EQ(a.heard().notices.back(), (ItemNotice{ItemNotice::Enhanced{sword, 1}}));
    EXPECT_EQ(latest(), expected->inventory);

    // The ground item, named by the client's own entity for it.
    engine::Entity item = find<shared::items::GroundItem>(a, [](const auto&) { return true; });
    ASSERT_TRUE(a.world().alive(item));
    // Copied before the pick-up, because the entity disappears once the item is taken.
    const shared::items::ItemStack lying = a.world().get<shared::items::GroundItem>(item)->stack;
    const std::uint32_t had = latest().count_item(lying.item);
    // The entity is sent in the client's own numbering; the server has to find its own entity for
    // the same item.
    a.send(shared::items::PickUp{net::to_wire(item)});
    ASSERT_TRUE(answered(3));
    EXPECT_EQ(a.heard().notices.back(), (ItemNotice{ItemNotice::Gained{lying}}));
    // The whole stack must be gained: with 3 held and 2 lying, the count becomes 5.
    EXPECT_EQ(latest().count_item(lying.item), had + lying.count);
    // The entity's removal is awaited apart from the snapshot, as the answer may arrive first.
    EXPECT_TRUE(net.step_until([&] { return !a.world().alive(item); }));
}

TEST(GameStandin, ANewPlayerWearsAWeaponForEachHotbarPlaceAndAPotionHealsByItsAmount) {
    Loopback net;
    TestClient& a = net.join(403);
    ASSERT_TRUE(net.settle(a));
    ASSERT_TRUE(net.step_until([&] { return !a.heard().snapshots.empty(); }));
    const auto& db = net.server->app().world().resource<shared::items::ItemDb>();
    using shared::items::EquipSlot;
    // Kept as a copy because both the worn weapons and the potion's slot are read from this first
    // inventory.
    const shared::items::Inventory first = a.heard().snapshots.back().inventory;
    for (auto [slot, key] : {std::pair{EquipSlot::Bow, "training_bow"}, std::pair{EquipSlot::Weapon, "rusty_sword"},
                             std::pair{EquipSlot::Axe, "stone_axe"}, std::pair{EquipSlot::Rod, "fishing_rod"}}) {
        SCOPED_TRACE(key);
        const auto& worn = first.equipment[static_cast<std::size_t>(slot)];
        ASSERT_TRUE(worn);
        EXPECT_EQ(worn->item, *db.index_of(key));
    }

    const engine::Entity me = net.server->app().world().resource<game::GameState>().players.at(403);
    const shared::combat::Health full = net.on_server<shared::combat::Health>(me);
    // The 50 points of damage below must leave the player alive, or there would be nothing to
    // heal.
    ASSERT_GT(full.max, 50.0f);
    ASSERT_TRUE(net.server->command("hurt 403 50"));
    const auto potion = *db.index_of("potion_small");
    // std::get throws if the potion is not a Consumable, so a changed item definition fails here
    // and not in the arithmetic below.
    const float heal = std::get<shared::items::Consumable>(db.def(potion)->kind).heal;
    // One slot number serves all three drinks, which relies on the potion stack staying where it
    // is.
    const auto slot = static_cast<std::uint8_t>(
        std::ranges::find_if(first.bag, [&](const auto& s) { return s && s->item == potion; }) - first.bag.begin());
    // A drink is answered with a snapshot even when it heals nothing, so the snapshot is what gets
    // awaited. The extra five steps let the Heal event and the health change show up too.
    const auto drink = [&] {
        const std::size_t before = a.heard().snapshots.size();
        a.send(shared::items::InventoryAction{shared::items::InventoryAction::Use{slot}});
        EXPECT_TRUE(net.step_until([&] { return a.heard().snapshots.size() > before; }));
        net.step(5);
    };
    // Gathers the amounts from all combat events so far, so its result grows over the test: two
    // entries after the second drink, and still two after the third.
    const auto heals = [&] {
        std::vector<float> out;
        for (const auto& e : a.heard().combat)
            if (e.kind == shared::combat::EventKind::Heal) out.push_back(e.amount);
        return out;
    };
    drink();
    // With a maximum of 100 and a heal of 30, say, health goes from 50 to 80, and the next drink
    // adds 20.
    EXPECT_EQ(net.on_server<shared::combat::Health>(me).hp, full.max - 50 + heal);
    drink();  // the rest of the way, no further
    EXPECT_EQ(net.on_server<shared::combat::Health>(me).hp, full.max);
    // The event reports the health really gained, not the potion's nominal amount. The sum works
    // only for a heal of at least 25 and below 50, so that the second drink is the one that fills
    // up.
    EXPECT_EQ(heals(), (std::vector<float>{heal, 50 - heal}));
    drink();
    EXPECT_EQ(heals().size(), 2u) << "nothing to heal at full health";
}

TEST(GameStandin, MoveUseUnequipAndDropAreAnsweredWithTheInventory) {
    GameOptions options = test_options();
    options.ground_item = false;  // the only ground item is the one dropped here
    Loopback net(options);
    TestClient& a = net.join(402);
    ASSERT_TRUE(net.settle(a));
    ASSERT_TRUE(net.step_until([&] { return !a.heard().snapshots.empty(); }));
    const auto& db = net.server->app().world().resource<shared::items::ItemDb>();
    using A = shared::items::InventoryAction;
    // Sends one action, waits for its snapshot and returns a copy of the inventory in it. As each
    // call waits for its answer, the next action can rely on the slots just returned.
    auto act = [&](auto action) {
        const std::size_t before = a.heard().snapshots.size();
        a.send(A{action});
        EXPECT_TRUE(net.step_until([&] { return a.heard().snapshots.size() > before; }));
        return a.heard().snapshots.back().inventory;
    };
    // The index holds for the inventory passed in and must be looked up again once the item has
    // moved.
    const auto slot_of = [&](const shared::items::Inventory& inv, std::string_view key) {
        const auto item = *db.index_of(key);
        return static_cast<std::uint8_t>(std::ranges::find_if(inv.bag, [&](const auto& s) { return s && s->item == item; }) -
                                         inv.bag.begin());
    };
    shared::items::Inventory inv = a.heard().snapshots.back().inventory;
    const std::uint8_t sword = slot_of(inv, "iron_sword"), potion = slot_of(inv, "potion_small");
    // The move below needs an empty target; with an item there it would not test moving into a
    // gap.
    ASSERT_FALSE(inv.bag[sword + 1]);

    // Move into the gap beside it, then wear it from there; taking it off puts it in the first gap.
    inv = act(A::Move{sword, static_cast<std::uint8_t>(sword + 1)});
    EXPECT_FALSE(inv.bag[sword]);
    ASSERT_TRUE(inv.bag[sword + 1]);
    inv = act(A::Use{static_cast<std::uint8_t>(sword + 1)});
    ASSERT_TRUE(inv.bag[sword + 1]) << "the starting sword, swapped out";
    EXPECT_EQ(inv.bag[sword + 1]->item, *db.index_of("rusty_sword"));
    // This refers into `inv`, so it is read before the Unequip below assigns a new inventory to
    // `inv`.
    const auto& worn = inv.equipment[static_cast<std::size_t>(shared::items::EquipSlot::Weapon)];
    ASSERT_TRUE(worn);
    EXPECT_EQ(worn->item, *db.index_of("iron_sword"));
    inv = act(A::Unequip{shared::items::EquipSlot::Weapon});
    EXPECT_FALSE(inv.equipment[static_cast<std::size_t>(shared::items::EquipSlot::Weapon)]);
    // The sword does not return to the slot it was worn from; slot 0 is taken, so slot 1 is the
    // first gap.
    EXPECT_EQ(slot_of(inv, "iron_sword"), 1) << "the first empty bag slot";

    // A potion is drunk one at a time; a dropped stack leaves the bag and lies on the ground.
    const std::uint32_t potions = inv.bag[potion]->count;
    inv = act(A::Use{potion});
    // A stack of 5 must become 4. At least two potions are needed at the start, since the slot is
    // dereferenced again for the drop.
    EXPECT_EQ(inv.bag[potion]->count, potions - 1);
    // Taken before the drop empties the slot. The ground item is compared with it as a whole,
    // count included, so dropping part of the stack would fail.
    const shared::items::ItemStack dropped = *inv.bag[potion];
    inv = act(A::Drop{potion});
    EXPECT_FALSE(inv.bag[potion]);
    EXPECT_TRUE(net.step_until([&] {
        return a.world().alive(find<shared::items::GroundItem>(a, [&](const auto& g) { return g.stack == dropped; }));
    }));
}

TEST(GameStandin, NoticesReachTheirClientsAsSystemLinesOnChannelSix) {
    Loopback net;
    TestClient& a = net.join(501);
    TestClient& b = net.join(502);
    ASSERT_TRUE(net.settle(a) && net.settle(b));
    // The restart is announced before the kick, so b is still connected and hears both notices,
    // which the check after the wait relies on.
    ASSERT_TRUE(net.server->command("restart 30"));
    ASSERT_TRUE(net.server->command("kick 502"));
    ASSERT_TRUE(net.step_until([&] { return has_line(a, LineKind::System, "server.restart") && has_line(b, LineKind::System, "server.kicked"); }));
    EXPECT_TRUE(has_line(b, LineKind::System, "server.restart"));
    EXPECT_FALSE(has_line(a, LineKind::System, "server.kicked"));
    auto restart = std::ranges::find_if(a.heard().lines, [](const ChatLine& l) { return l.text == "server.restart"; });
    // The line carries a key and named string arguments, not finished text, so the 30 seconds
    // arrive as the string "30".
    EXPECT_EQ(restart->args, (std::vector<std::pair<std::string, std::string>>{{"secs", "30"}}));
    // Pins the number behind LineKind::System, so reordering the enumeration fails here.
    EXPECT_EQ(static_cast<int>(restart->kind), 6);
}

TEST(GameStandin, ClosingAConnectionIsSeenAsClosedByThePeerAndTakesThePlayer) {
    Loopback net;
    TestClient& a = net.join(601);
    ASSERT_TRUE(net.settle(a));
    ASSERT_TRUE(net.server->command("close 601"));
    ASSERT_TRUE(net.step_until([&] { return a.disconnected() != nullptr; }));
    EXPECT_EQ(a.disconnected()->reason.kind, net::DisconnectReason::Kind::ByPeer);
    // Passes whether the id has left the player map or still points to a despawned entity, because
    // alive() is false for both.
    EXPECT_TRUE(net.step_until([&] { return !net.server->app().world().alive(server_player(net, 601)); }));
}

TEST(GameStandin, DeniedConnectionsAreRefusedWhileOthersStay) {
    Loopback net;
    TestClient& a = net.join(701);
    ASSERT_TRUE(net.settle(a));
    ASSERT_TRUE(net.server->command("deny on"));
    TestClient& refused = net.join(702);
    ASSERT_TRUE(net.step_until([&] { return refused.disconnected() != nullptr; }));
    // A denied client never gets a working link, so it sees LinkFailed and not the ByPeer of a
    // closed connection.
    EXPECT_EQ(refused.disconnected()->reason.kind, net::DisconnectReason::Kind::LinkFailed);
    EXPECT_NE(refused.disconnected()->reason.detail.find("denied"), std::string::npos) << refused.disconnected()->reason.text();
    // Denial applies to new connections: a joined earlier and must stay connected.
    EXPECT_TRUE(a.connected());
    ASSERT_TRUE(net.server->command("deny off"));
    TestClient& later = net.join(703);
    EXPECT_TRUE(net.settle(later));
}

TEST(GameStandin, ASilentServerTimesItsClientsOut) {
    Loopback net;
    TestClient& a = net.join(801);
    ASSERT_TRUE(net.settle(a));
    ASSERT_TRUE(net.server->command("silent on"));
    // The client has to go without packets until its own time-out runs out, so this wait gets an
    // explicit limit.
    ASSERT_TRUE(net.step_until([&] { return a.disconnected() != nullptr; }, 60 * 5));
    EXPECT_EQ(a.disconnected()->reason.kind, net::DisconnectReason::Kind::LinkFailed);
    EXPECT_NE(a.disconnected()->reason.detail.find("timed out"), std::string::npos) << a.disconnected()->reason.text();
}

TEST(GameStandin, ADesyncShiftForcesARollbackAndTheClientFollows) {
    Loopback net;
    TestClient& a = net.join(901);
    ASSERT_TRUE(net.settle(a));
    a.move(1, 0);
    // Gets the player moving first, so the shift lands in the middle of predicted movement.
    run_ticks(net, a, 5);
    // Taken as a baseline, so a rollback that happened while joining cannot satisfy the wait
    // below.
    const std::uint64_t rollbacks = a.world().resource<net::PredictionStats>().rollbacks;
    // The shift is 0 in x and 24 in y while the player walks along x, so its prediction cannot
    // reach the server's position without a correction.
    ASSERT_TRUE(net.server->command("desync 901 0 24"));
    engine::Entity mine = server_player(net, 901);
    ASSERT_TRUE(net.step_until([&] { return a.world().resource<net::PredictionStats>().rollbacks > rollbacks; }));
    // The player must stop before positions are compared: while it walks, the client's prediction
    // runs ahead of the server.
    a.move(0, 0);
    ASSERT_TRUE(net.step_until([&] { return *a.world().get<Position>(a.me()) == net.on_server<Position>(mine); }));
    EXPECT_NE(net.server->command("counters").value().find("rollbacks 1\n"), std::string::npos);
}

TEST(GameStandin, AnotherProtocolNumberOrRegistrationIsReportedToTheClient) {
    {
        GameOptions o = test_options();
        o.protocol = 38;
        Loopback net(o);
        TestClient& a = net.join(1001);
        ASSERT_TRUE(net.step_until([&] { return !a.heard().welcomes.empty(); }));
        // The link itself still opens here, and the welcome carries the server's number, 38, so
        // the client can be told to update.
        EXPECT_EQ(a.heard().welcomes.front(), (shared::ServerWelcome{shared::ServerWelcome::UpdateRequired{38}}));
    }
    {
        GameOptions o = test_options();
        o.swap_registration = true;
        Loopback net(o);
        TestClient& a = net.join(1002);
        ASSERT_TRUE(net.step_until([&] { return a.disconnected() != nullptr; }));
        EXPECT_NE(a.disconnected()->reason.detail.find("protocol mismatch"), std::string::npos) << a.disconnected()->reason.text();
        // A differing registration ends the connection before any welcome is delivered, unlike the
        // differing protocol number above.
        EXPECT_TRUE(a.heard().welcomes.empty());
    }
}

TEST(GameStandin, ControlLinesThatCannotBeDoneSayWhy) {
    Loopback net;
    // No client joins, so the cases also fix the order of checks: "close 99" parses and fails at
    // the lookup, "kick bob" fails while parsing. "give 3001 nothing" complains of the item
    // although client 3001 is absent too, so the item is checked before the player.
    struct Case {
        const char* line;
        const char* error;
    } cases[] = {
        {"", "empty command"},
        {"dance", "unknown command: dance"},
        {"deny maybe", "deny: expected on or off"},
        {"loss 1.5", "loss: expected a fraction from 0 to 1"},
        {"duplicate x", "duplicate: expected a fraction from 0 to 1"},
        {"latency -5", "latency: expected milliseconds from 0 to 60000"},
        {"restart soon", "usage: restart SECS"},
        {"close 99", "no client 99"},
        {"kick bob", "not a client id: bob"},
        {"desync 1 2 x", "usage: desync [ID] [DX DY]"},
        {"token -1", "usage: token ID"},
        {"spawn dragon 1", "usage: spawn mob KIND [LEVEL] [X Y] | spawn item KEY [COUNT] [X Y]"},
        {"spawn mob Dragon", "no monster kind Dragon"},
        {"spawn item nothing", "no item nothing"},
        {"spawn item mango 0 1 2", "usage: spawn mob KIND [LEVEL] [X Y] | spawn item KEY [COUNT] [X Y]"},
        {"give 3001", "usage: give ID ITEM [COUNT [LEVEL]]"},
        {"give 77 mango", "no player for client 77"},
        {"give 3001 nothing", "no item nothing"},
        {"hurt 3001", "usage: hurt ID|KIND|companion AMOUNT"},
        {"hurt bob 5", "not a client id: bob"},
        {"say", "usage: say TEXT"},
        {"clock 25", "usage: clock HOUR (0 to 24)"},
    };
    for (const Case& c : cases) {
        auto r = net.server->command(c.line);
        // The error may be read only if the command failed, so a line that unexpectedly succeeds
        // ends the test here.
        ASSERT_FALSE(r) << c.line;
        EXPECT_EQ(r.error(), c.error) << c.line;
    }
}

// ---- conditions on what is sent, over the in-memory hub --------------------------------------

TEST(GameStandinConditions, EachConditionHasTheEffectItNames) {
    using std::chrono::milliseconds;
    struct Case {
        const char* name;
        // The inner braces hold latency, jitter and loss in that order; the number after them is
        // the share of packets to duplicate.
        game::SendConditions conditions;
        bool silent = false;
    } cases[] = {
        {"none", {}},
        {"loss", {{milliseconds(0), milliseconds(0), 0.5f}, 0}},
        {"duplication", {{}, 1.0}},
        {"latency", {{milliseconds(100), milliseconds(0), 0}, 0}},
        {"jitter reorders", {{milliseconds(50), milliseconds(30), 0}, 0}},
        {"silence", {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new hub for each case keeps delayed or duplicated packets from reaching the next one.
        auto hub = std::make_shared<net::MemoryHub>();
        auto client = hub->client(7);
        client->connect();
        game::ConditionedTransport t(hub);
        t.set_conditions(c.conditions);
        t.set_silent(c.silent);
        // Time is a plain number of seconds moved by hand, so delays are tested without sleeping:
        // the updates run at 1.0, 1.09 and 1.29.
        double now = 1.0;
        std::vector<int> got;
        // Rebuilds the number from its low and high byte; reading p[0] alone would be enough for 0
        // to 199, but not for a longer run.
        auto drain = [&] {
            while (auto p = client->receive()) got.push_back((*p)[0] | ((*p)[1] << 8));
        };
        // send() takes no time argument, so the transport must learn the time before the packets
        // are sent.
        t.update(now);
        for (int i = 0; i < 200; ++i) {
            const net::Bytes payload{static_cast<std::uint8_t>(i & 0xFF), static_cast<std::uint8_t>(i >> 8)};
            t.send(7, payload);
        }
        // 90 ms is just short of the 100 ms latency case, so nothing may have arrived there yet;
        // the next update, at 290 ms, is past the delays in the table.
        t.update(now += 0.09);
        drain();
        const std::size_t early = got.size();
        t.update(now += 0.2);
        drain();
        std::vector<int> sorted = got;
        std::ranges::sort(sorted);
        const bool in_order = std::ranges::is_sorted(got);
        const std::set<int> distinct(got.begin(), got.end());
        if (c.silent) {
            EXPECT_TRUE(got.empty());
        } else if (c.conditions.link.loss > 0) {
            // Half of 200 is 100 with a standard deviation of about 7, so the bounds lie more than
            // five deviations away and chance will hardly ever break them.
            EXPECT_GT(got.size(), 60u);
            EXPECT_LT(got.size(), 140u);
            EXPECT_EQ(distinct.size(), got.size());
        } else if (c.conditions.duplicate > 0) {
            // With a share of 1.0 each of the 200 packets comes twice: 400 received, 200 distinct.
            EXPECT_EQ(got.size(), 400u);
            EXPECT_EQ(distinct.size(), 200u);
        } else {
            EXPECT_EQ(got.size(), 200u);
            EXPECT_EQ(distinct.size(), 200u);
        }
        if (c.conditions.link.latency.count() > 0 && c.conditions.link.jitter.count() == 0) {
            EXPECT_EQ(early, 0u);
        }
        if (c.conditions.link.jitter.count() > 0) {
            // All 200 packets are sent at the same moment with varying delays, so arriving in
            // perfect order by chance is practically impossible.
            EXPECT_FALSE(in_order);
        } else if (!c.silent) {
            // Without jitter the order must hold, even with losses. Duplication is exempt because
            // a second copy may arrive after later packets.
            EXPECT_TRUE(std::ranges::is_sorted(distinct) && (in_order || c.conditions.duplicate > 0));
        }
    }
}

// ---- the program ---------------------------------------------------------------------------

std::string program() {
    // getenv returns null when the variable is unset, and a std::string must not be built from
    // null; the empty string lets the first program test report the missing path.
    const char* p = std::getenv("DM_GAME_STANDIN");
    return p ? p : "";
}

// A file that cannot be opened reads as an empty string, so a missing output fails in the caller's
// check of the content.
std::string read_text(const std::filesystem::path& p) {
    std::ifstream in(p);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(GameStandinProgram, StopsAtItsTimeLimitOrOnTheStopLine) {
    ASSERT_FALSE(program().empty());
    // The process id keeps test runs going on at the same time out of each other's directory.
    const auto dir = std::filesystem::temp_directory_path() / ("game_standin_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto started = std::chrono::steady_clock::now();
    // Port 0 lets the system choose a free port, so the program has to write the real one to the
    // port file.
    auto status = process::run({program(), "--addr", "127.0.0.1:0", "--lifetime", "1", "--port-file", (dir / "port").string()},
                               {}, std::chrono::seconds(20));
    const auto took = std::chrono::steady_clock::now() - started;
    ASSERT_TRUE(status);
    EXPECT_EQ(*status, 0);
    // Leaves room for a slow start beyond the one-second lifetime, yet stays well below the 20
    // seconds at which the run itself is cut off.
    EXPECT_LT(took, std::chrono::seconds(8));
    EXPECT_GT(std::stoi(read_text(dir / "port")), 0);

    // The 60-second lifetime is longer than the 20 seconds allowed for the run, so a normal exit
    // cannot come from the time limit. The doubled backslashes leave the \n for printf to turn
    // into line ends.
    const std::string stop = "printf 'counters\\nstop\\n' | '" + program() + "' --addr 127.0.0.1:0 --lifetime 60 > '" +
                             (dir / "out").string() + "'";
    status = process::run({"/bin/sh", "-c", stop}, {}, std::chrono::seconds(20));
    ASSERT_TRUE(status);
    // A pipeline's status is that of its last command, so this is the program's exit code and not
    // printf's.
    EXPECT_EQ(*status, 0);
    // rfind with position 0 can match only at the start, so this checks that the counters are the
    // first thing printed.
    EXPECT_EQ(read_text(dir / "out").rfind("connections 0\n", 0), 0u) << read_text(dir / "out");
    std::filesystem::remove_all(dir);
}

TEST(GameStandinProgram, PrintsTokensAndListensOnLoopbackOnly) {
    const auto out = std::filesystem::temp_directory_path() / ("game_token_" + std::to_string(::getpid()));
    auto status = process::run({"/bin/sh", "-c", "'" + program() + "' token 42 --addr 127.0.0.1:5123 > '" + out.string() + "'"});
    ASSERT_TRUE(status);
    EXPECT_EQ(*status, 0);
    std::string text = read_text(out);
    std::filesystem::remove(out);
    // The token is the first line of the output; whatever follows the newline is left out of the
    // decoding.
    auto bytes = net::netcode::from_base64(text.substr(0, text.find('\n')));
    ASSERT_TRUE(bytes) << text;
    auto token = net::netcode::read_connect_token(*bytes);
    ASSERT_TRUE(token) << token.error();
    EXPECT_EQ(token->protocol_id, net::netcode::protocol_id_from_name("tovel_mm"));
    // The token must name the address given on the command line and no other.
    EXPECT_EQ(token->servers, std::vector<net::Address>{net::Address::loopback(5123)});

    status = process::run({program(), "--addr", "10.1.2.3:5000", "--lifetime", "1"});
    ASSERT_TRUE(status);
    // If the address were accepted, the program would end after its one second with 0, so 1 shows
    // that it refused to listen outside loopback.
    EXPECT_EQ(*status, 1);
}

}  // namespace
}  // namespace standins::testing
