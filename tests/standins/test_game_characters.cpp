// The game stand-in's characters over real UDP: a character comes back as it was left through a
// rejoin (before the stand-in noticed the drop) and a second login, nothing lost or doubled; worn
// armour counts in health and defence; a friend coming online is announced.
#include <gtest/gtest.h>

#include <algorithm>

#include "game_fixture.hpp"
#include "game_parts.hpp"
#include "shared/stats_rules.hpp"

namespace standins::testing {
namespace {

using shared::chat::ChatLine;
using shared::chat::LineKind;
using shared::combat::Health;
using shared::items::Inventory;
using shared::items::InventoryAction;

// Looks the player up on the server side, by the id given to join.
engine::Entity server_player(Loopback& net, std::uint64_t client_id) {
    return game::player_of(net.server->app().world(), client_id);
}

// Counts over all players the server holds, so a character left behind by an old link shows up as
// 2.
std::size_t players_named(Loopback& net, const std::string& name) {
    std::size_t n = 0;
    for (const auto& player : net.server->app().world().query<const shared::PlayerName, engine::With<game::Player>>())
        n += player.name == name;
    return n;
}

// The first slot holding the item. When there is none the result is the bag's size, which is no
// slot, so callers must know that the item is there.
std::uint8_t bag_slot_of(const Inventory& inv, std::uint16_t item) {
    return static_cast<std::uint8_t>(std::ranges::find_if(inv.bag, [&](const auto& s) { return s && s->item == item; }) -
                                     inv.bag.begin());
}

// The character as the stand-in holds it for a connected player.
struct Seen {
    Inventory inventory;
    shared::combat::Level level;
    shared::stats::StatSheet sheet;
    game::Professions professions;
    // Lets one EXPECT_EQ compare the whole character, so a lost or doubled part anywhere in these
    // four fields fails the test.
    bool operator==(const Seen&) const = default;
};

// Returns copies, which stay as they were while the server steps on. The components are
// dereferenced unchecked, so the player must be connected.
Seen seen(Loopback& net, std::uint64_t client_id) {
    engine::World& w = net.server->app().world();
    const engine::Entity p = server_player(net, client_id);
    return {w.get<game::Player>(p)->inventory, *w.get<shared::combat::Level>(p), *w.get<shared::stats::StatSheet>(p),
            w.get<game::Player>(p)->professions};
}

// Wants the exact total in some message this client has received, so a doubled amount does not
// pass.
bool heard_xp(TestClient& c, shared::craft::Profession p, std::uint32_t total) {
    return std::ranges::any_of(c.heard().xp, [&](const auto& x) { return x.profession == p && x.xp == total; });
}

// The same name joins three times under different client ids: once to build the character up, once
// while the old link is still held, and once after a proper close. State is compared with what the
// previous link left.
TEST(GameStandinCharacters, ACharacterComesBackAsItWasLeftThroughARejoinAndASecondLogin) {
    Loopback net;
    TestClient& first = net.join(9101, 37, "Somchai");
    ASSERT_TRUE(net.settle(first));
    ASSERT_TRUE(net.step_until([&] { return !first.heard().snapshots.empty(); }));
    const auto& db = net.server->app().world().resource<shared::items::ItemDb>();
    const std::uint16_t helmet = *db.index_of("iron_helmet");
    const std::uint16_t mango = *db.index_of("mango");

    // A character made something of: a level with points spent, an item given, the helmet worn,
    // a guild founded for gold, woodcutting begun.
    ASSERT_TRUE(net.server->command("level 9101 6"));
    ASSERT_TRUE(net.server->command("give 9101 crystal_shard 4"));
    first.send(shared::stats::StatAction{shared::stats::StatAction::Spend{2, 0, 3, 0}});
    // The slot is read from the server's inventory at this moment. The helmet is not given in this
    // test, so it has to be in the starting bag.
    first.send(InventoryAction{InventoryAction::Use{bag_slot_of(seen(net, 9101).inventory, helmet)}});
    first.send(shared::chat::GuildCommand{shared::chat::GuildCommand::Create{"Riverfolk"}});
    // Goes straight into the server's world, with no message from the client.
    game::gain_profession_xp(net.server->app().world(), 9101, first.link, shared::craft::Profession::Woodcutting, 40);
    // The messages take effect some steps after they are sent. This waits until all three have:
    // points spent, the first equipment slot filled, and gold below 5000 once the guild is paid
    // for.
    ASSERT_TRUE(net.step_until([&] {
        const Seen now = seen(net, 9101);
        return now.sheet.strength == 3 && now.inventory.equipment[0] && now.inventory.gold < 5000;
    }));
    net.step(10);
    const Seen left = seen(net, 9101);
    // Makes sure that the character really differs from a fresh one; otherwise the comparisons
    // after the rejoin could pass with nothing restored.
    ASSERT_EQ(left.level.level, 6u);
    ASSERT_EQ(left.inventory.equipment[0]->item, helmet);

    // A rejoin while the stand-in still holds the dropped link: the new link takes the character
    // over and the old one is ended.
    TestClient& rejoined = net.join(9102, 37, "Somchai");
    ASSERT_TRUE(net.settle(rejoined));
    ASSERT_TRUE(net.step_until([&] { return first.disconnected() != nullptr; }));
    net.step(10);
    EXPECT_EQ(seen(net, 9102), left);
    // Equality alone would not reveal a second copy of the character under the old link.
    EXPECT_EQ(players_named(net, "Somchai"), 1u);
    ASSERT_FALSE(rejoined.heard().snapshots.empty());
    // The front is the first snapshot the new client received, so the restored inventory must be
    // there from the start and not arrive by a later correction.
    EXPECT_EQ(rejoined.heard().snapshots.front().inventory, left.inventory);
    // Read from the client's own world, which shows that the restored level was also replicated.
    EXPECT_EQ(*rejoined.world().get<shared::combat::Level>(rejoined.me()), left.level);
    EXPECT_EQ(*rejoined.world().get<shared::stats::StatSheet>(rejoined.me()), left.sheet);
    EXPECT_TRUE(heard_xp(rejoined, shared::craft::Profession::Woodcutting, 40));

    // One mango more, then the game closed and a second login: the mango once, nothing else changed.
    ASSERT_TRUE(net.server->command("give 9102 mango 1"));
    net.step(5);
    const Seen later = seen(net, 9102);
    // Compared with the earlier count rather than with 1, so the test holds whatever number of
    // mangos the character had.
    ASSERT_EQ(later.inventory.count_item(mango), left.inventory.count_item(mango) + 1);
    ASSERT_TRUE(net.server->command("close 9102"));
    // Waits until the server holds no player of that name. The next login then cannot take over a
    // live character, as the rejoin did, and has to get it from what was kept.
    ASSERT_TRUE(net.step_until([&] { return rejoined.disconnected() != nullptr && players_named(net, "Somchai") == 0; }));

    TestClient& again = net.join(9103, 37, "Somchai");
    ASSERT_TRUE(net.settle(again));
    ASSERT_TRUE(net.step_until([&] { return !again.heard().snapshots.empty(); }));
    EXPECT_EQ(seen(net, 9103), later);
    EXPECT_EQ(again.heard().snapshots.front().inventory, later.inventory);
    EXPECT_TRUE(heard_xp(again, shared::craft::Profession::Woodcutting, 40));

    // Another character starts afresh.
    TestClient& other = net.join(9104, 37, "Nok");
    ASSERT_TRUE(net.settle(other));
    EXPECT_EQ(seen(net, 9104).inventory, game::starting_inventory(db));
    EXPECT_EQ(seen(net, 9104).level.level, 1u);
}

TEST(GameStandinCharacters, WornArmourRaisesMostHealthAndTakesItsShareOffABlow) {
    Loopback net;
    TestClient& me = net.join(9201, 37, "Somchai");
    ASSERT_TRUE(net.settle(me));
    ASSERT_TRUE(net.step_until([&] { return !me.heard().snapshots.empty(); }));
    engine::World& w = net.server->app().world();
    const auto& db = w.resource<shared::items::ItemDb>();
    const std::uint16_t helmet = *db.index_of("iron_helmet");
    // Reads the client's copy, so the checks below cover replication as well as the rule.
    auto health = [&] { return *me.world().get<Health>(me.me()); };
    EXPECT_EQ(health(), (Health{100, 100}));

    me.send(InventoryAction{InventoryAction::Use{bag_slot_of(seen(net, 9201).inventory, helmet)}});
    // The helmet adds 15 to both numbers: a character at full health stays at full health.
    EXPECT_TRUE(net.step_until([&] { return health() == Health{115, 115}; })) << health().hp << "/" << health().max;

    // A monster's blow loses defence / (defence + scale) of itself: the helmet's 3 at scale 100.
    const auto& balance = w.resource<shared::balance::Balance>();
    const shared::Position at = *w.get<shared::Position>(server_player(net, 9201));
    // Remembers how many events there were, so that first_blow looks only at those after the slime
    // appears.
    const std::size_t events = me.heard().combat.size();
    // Placed 4 units beside the player, so that it has hardly any way to go before it strikes.
    ASSERT_TRUE(net.server->command("spawn mob Slime 1 " + std::to_string(at.x + 4) + " " + std::to_string(at.y)));
    // Searches again on each call, because the list can grow and move while stepping; the pointer
    // is used before the next step.
    auto first_blow = [&]() -> const shared::combat::CombatEvent* {
        const auto& all = me.heard().combat;
        for (std::size_t i = events; i < all.size(); ++i)
            if (all[i].kind == shared::combat::EventKind::Damage) return &all[i];
        return nullptr;
    };
    ASSERT_TRUE(net.step_until([&] { return first_blow() != nullptr; }));
    const float slime = balance.monsters.mobs.at(shared::combat::MobKind::Slime).damage;
    // 3 / (3 + 100) of the blow is taken off, leaving 100 / 103: a blow of 10 would arrive as
    // about 9.71. The result does not go below 1.
    EXPECT_FLOAT_EQ(first_blow()->amount, std::max(slime * 100.0f / 103.0f, 1.0f));

    // Taken off, the most falls back and what was above it goes.
    me.send(InventoryAction{InventoryAction::Unequip{shared::items::EquipSlot::Head}});
    // Health is only bounded, not compared with 100, because the slime's blow has already taken
    // some and it may strike again.
    EXPECT_TRUE(net.step_until([&] { return health().max == 100.0f && health().hp <= 100.0f; }))
        << health().hp << "/" << health().max;
}

TEST(GameStandinCharacters, AFriendComingOnlineIsAnnouncedAndNobodyHearsAboutThemselves) {
    Loopback net;
    TestClient& a = net.join(9301, 37, "Somchai");
    ASSERT_TRUE(net.settle(a));
    a.send(shared::chat::FriendCommand{shared::chat::FriendCommand::Add{"Nok"}});
    a.send(shared::chat::ChatSend{{shared::chat::Channel::Say{}}, "anyone here?"});
    ASSERT_TRUE(net.step_until([&] { return !a.heard().friends.empty(); }));
    // An announcement that should not come cannot be waited for, so a wrong one is given 20 steps
    // to arrive before the check.
    net.step(20);
    auto online = [](TestClient& c) {
        std::vector<std::string> names;
        for (const ChatLine& l : c.heard().lines)
            if (l.kind == LineKind::System && l.text == "friend.online") names.push_back(l.args.empty() ? "" : l.args[0].second);
        return names;
    };
    EXPECT_TRUE(online(a).empty());

    TestClient& b = net.join(9302, 37, "Nok");
    ASSERT_TRUE(net.settle(b));
    ASSERT_TRUE(net.step_until([&] { return !online(a).empty(); }));
    EXPECT_EQ(online(a), std::vector<std::string>{"Nok"});
    // The first list answered the adding of Nok; a second one must follow now that Nok is online.
    ASSERT_TRUE(net.step_until([&] { return a.heard().friends.size() >= 2; }));
    EXPECT_EQ(a.heard().friends.back().friends.front().name, "Nok");
    EXPECT_TRUE(a.heard().friends.back().friends.front().online);

    b.send(shared::chat::ChatSend{{shared::chat::Channel::Say{}}, "hi"});
    // Seeing its own line come back proves that chat reaches this client, so the empty list
    // checked below is not just a lack of traffic.
    ASSERT_TRUE(net.step_until([&] { return std::ranges::any_of(b.heard().lines, [](const ChatLine& l) { return l.text == "hi"; }); }));
    net.step(10);
    EXPECT_TRUE(online(b).empty());
    // Still one: neither Nok's talking nor the extra steps repeat the announcement.
    EXPECT_EQ(online(a).size(), 1u);
}

}  // namespace
}  // namespace standins::testing
