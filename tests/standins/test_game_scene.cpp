// The game stand-in's scene against a client of the networking layer on real UDP over
// 127.0.0.1: what the world's data spawns arrives with its components, townsfolk follow the
// world clock, the test control lines act as they say, and the stand-in's own player walks and
// answers party, friend and trade requests.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "game_fixture.hpp"
#include "game_parts.hpp"
#include "shared/protocol/housing.hpp"
#include "shared/townsfolk_rules.hpp"

namespace standins::testing {
namespace {

using shared::Position;
using shared::combat::MobKind;

template <class C>
std::size_t count(TestClient& c) {
    std::size_t n = 0;
    for ([[maybe_unused]] engine::Entity e : c.world().query<engine::Entity, engine::With<C>>()) ++n;
    return n;
}

// Gives the first match, or a default entity when there is none, which callers tell apart by
// asking alive(). C must be named at the call, since it cannot be deduced from a lambda.
template <class C>
engine::Entity find(TestClient& c, const std::function<bool(const C&)>& match) {
    for (auto [e, v] : c.world().query<engine::Entity, const C>())
        if (match(v)) return e;
    return {};
}

engine::Entity companion_on(TestClient& c) {
    return find<shared::PlayerId>(c, [](const shared::PlayerId& id) { return id == shared::PlayerId{{shared::PeerId::Server{}}}; });
}

struct Scene : ::testing::Test {
    Loopback net;
    TestClient& a = net.join(3001);
    engine::World& server() { return net.server->app().world(); }
    const shared::world::WorldMap& map() { return server().resource<shared::world::WorldMap>(); }
    const shared::items::ItemDb& db() { return server().resource<shared::items::ItemDb>(); }
    // A refused line marks the test failed without ending it and yields an empty reply.
    std::string line(const std::string& text) {
        auto r = net.server->command(text);
        EXPECT_TRUE(r) << text << ": " << r.error();
        return r ? *r : "";
    }
    void SetUp() override { ASSERT_TRUE(net.settle(a)); }
};

TEST_F(Scene, TheWorldsDataArrivesWithTheProtocolsComponents) {
    std::map<MobKind, std::size_t> expected_mobs{{MobKind::Slime, 1}};  // the one beside the spawn
    // Several spawns of one kind add up: slime spawns of 3 and 2 with the one beside the start
    // make 6.
    for (const auto& spawn : map().mobs) expected_mobs[spawn.kind] += spawn.count;
    std::size_t mobs = 0;
    for (auto [kind, n] : expected_mobs) mobs += n;
    ASSERT_EQ(expected_mobs.size(), 7u) << "the sample world has monsters of every kind";
    const std::size_t shops = db().shops.size();  // each once: on its keeper, else on its own
    // Waits for all the counts to hold in the same step, because the entities need not arrive
    // together. The checks below look into these entities without waiting again.
    ASSERT_TRUE(net.step_until([&] {
        return count<MobKind>(a) == mobs && count<shared::townsfolk::Townsfolk>(a) == map().townsfolk.size() &&
               count<shared::workers::Worker>(a) == map().workers.size() && count<shared::housing::Plot>(a) == map().plots.size() &&
               count<shared::workers::ShopStock>(a) == shops && count<shared::items::GroundItem>(a) >= 4 &&
               a.world().alive(companion_on(a));
    })) << count<MobKind>(a) << " monsters of " << mobs;

    std::map<MobKind, std::size_t> seen;
    // The query asks for health, level and position together, so a monster that lacks one drops
    // out of the tally and the comparison with the expected counts fails.
    for (auto [e, kind, health, level, pos] :
         a.world().query<engine::Entity, const MobKind, const shared::combat::Health, const shared::combat::MobLevel, const Position>()) {
        ++seen[kind];
        const auto& balance = server().resource<shared::balance::Balance>();
        // The expected health comes from the server's own rule for this kind and level, so a
        // change in the balance data does not break the test.
        EXPECT_EQ(health, game::monster_health(balance, kind, level.level)) << static_cast<int>(kind);
        EXPECT_TRUE(a.world().get<shared::Facing>(e));
        // Holds both ways: the troll must have a boss phase and no other kind may have one.
        EXPECT_EQ(a.world().get<shared::combat::BossPhase>(e) != nullptr, kind == MobKind::CaveTroll);
    }
    EXPECT_EQ(seen, expected_mobs);
    engine::Entity troll = find<MobKind>(a, [](MobKind k) { return k == MobKind::CaveTroll; });
    EXPECT_EQ(a.world().get<shared::combat::BossPhase>(troll)->phase, 1);

    // Townsfolk: each spawn once, the keepers with their shop's stock and books.
    std::set<std::uint8_t> folk;
    std::size_t ledgers = 0;
    for (auto [e, t] : a.world().query<engine::Entity, const shared::townsfolk::Townsfolk>()) {
        // Repeated indices collapse in the set. As the number of entities already equals the
        // number of spawns, a set of the same size means that no spawn appears twice.
        folk.insert(t.index);
        EXPECT_TRUE(a.world().get<Position>(e) && a.world().get<shared::Facing>(e));
        // The replicated index leads to the map's spawn, and the spawn's id to its definition.
        // Both lookups throw on an unknown key, so a wrong index cannot pass unnoticed.
        const auto& def = db().townsfolk.at(map().townsfolk.at(t.index).id);
        const auto* stock = a.world().get<shared::workers::ShopStock>(e);
        ASSERT_TRUE(stock);
        EXPECT_EQ(stock->shop, def.shop);
        EXPECT_EQ(stock->stock.size(), db().shops.at(def.shop).stock.size());
        // Books are optional, so their absence is no failure here; the count after the loop asks
        // for at least one keeper that has them.
        if (const auto* books = a.world().get<shared::townsfolk::ShopLedger>(e)) {
            EXPECT_EQ(books->shop, def.shop);
            EXPECT_GT(books->purse, 0u);
            ++ledgers;
        }
    }
    EXPECT_EQ(folk.size(), map().townsfolk.size());
    EXPECT_GT(ledgers, 0u);
    for (auto [e, worker] : a.world().query<engine::Entity, const shared::workers::Worker>())
        EXPECT_TRUE(a.world().get<Position>(e) && a.world().get<shared::Facing>(e));

    std::set<std::uint16_t> plots;
    // The three states may be met by different plots; the sample world only has to show each of
    // them somewhere.
    bool owned = false, for_sale = false, built = false;
    for (auto plot : a.world().query<const shared::housing::Plot>()) {
        plots.insert(plot.index);
        owned |= plot.owner.has_value();
        for_sale |= plot.listing.has_value();
        built |= plot.stage == 5;
    }
    EXPECT_EQ(plots.size(), map().plots.size());
    EXPECT_TRUE(owned && for_sale && built);

    // Monsters wander and workers set out from home, by the shared movement step.
    std::map<engine::Entity, Position> was;
    // Copies all positions now, as the starting point for both movement waits below.
    for (auto [e, pos] : a.world().query<engine::Entity, const Position>()) was[e] = pos;
    // The null pointer passed in just tells the lambda which component to filter by and is never
    // followed.
    auto moved = [&]<class C>(C*) {
        for (auto [e, pos] : a.world().query<engine::Entity, const Position, engine::With<C>>())
            if (was.contains(e) && !(was[e] == pos)) return true;
        return false;
    };
    EXPECT_TRUE(net.step_until([&] { return moved(static_cast<MobKind*>(nullptr)); }, 60 * 5));
    // Workers get 900 steps against the monsters' 300, since they have to set out from home first.
    EXPECT_TRUE(net.step_until([&] { return moved(static_cast<shared::workers::Worker*>(nullptr)); }, 60 * 15));

    engine::Entity other = companion_on(a);
    EXPECT_EQ(a.world().get<shared::PlayerName>(other)->name, "Wanderer");
    EXPECT_TRUE(a.world().get<shared::combat::Holding>(other) && a.world().get<shared::stats::StatSheet>(other));
    EXPECT_FALSE(a.heard().times.empty());  // the world clock on arrival
}

TEST_F(Scene, TownsfolkFollowTheirDayPlanByTheWorldClock) {
    for (float hour : {3.0f, 10.0f}) {
        SCOPED_TRACE(hour);
        line("clock " + std::to_string(hour));
        // The line has taken effect once the client hears a time within 0.1 hour, six minutes of
        // world time. On the second round the last time heard is still near 3, so the wait cannot
        // pass early.
        ASSERT_TRUE(net.step_until([&] {
            const auto& times = a.heard().times;
            return !times.empty() && std::abs(game::day_hour(times.back().time) - hour) < 0.1f;
        }));
        // Works the hour out again on every call, because later time messages may have moved it
        // past a change in someone's plan. All townsfolk must match in the same step.
        auto doing_their_plan = [&] {
            const float now = game::day_hour(a.heard().times.back().time);
            std::size_t right = 0;
            for (auto t : a.world().query<const shared::townsfolk::Townsfolk>()) {
                const auto& def = db().townsfolk.at(map().townsfolk.at(t.index).id);
                right += t.activity == shared::townsfolk::activity_at(def.day, now);
            }
            return right == map().townsfolk.size();
        };
        EXPECT_TRUE(net.step_until(doing_their_plan));
    }
    // At ten every keeper of the sample shops; one walks to its stall and opens it.
    EXPECT_TRUE(net.step_until(
        [&] { return a.world().alive(find<shared::townsfolk::Townsfolk>(a, [](const auto& t) { return t.arrived && t.activity == shared::townsfolk::Activity::Shop; })); },
        60 * 30));
}

TEST_F(Scene, SpawnGiveHurtAndSayDoWhatTheySay) {
    const auto& balance = server().resource<shared::balance::Balance>();
    // Level 3 is what the search below recognises this wolf by, and the wolf's entity is kept for
    // the last part of the test.
    line("spawn mob Wolf 3 400 400");
    engine::Entity wolf;
    ASSERT_TRUE(net.step_until([&] {
        wolf = find<shared::combat::MobLevel>(a, [](const auto& l) { return l.level == 3; });
        return a.world().alive(wolf) && *a.world().get<MobKind>(wolf) == MobKind::Wolf;
    }));
    EXPECT_EQ(*a.world().get<shared::combat::Health>(wolf), game::monster_health(balance, MobKind::Wolf, 3));

    line("spawn item mango 7");
    // The count of 7 serves as the mark of the spawned stack.
    ASSERT_TRUE(net.step_until([&] {
        return a.world().alive(find<shared::items::GroundItem>(a, [](const auto& g) { return g.stack.count == 7; }));
    }));

    ASSERT_TRUE(net.step_until([&] { return !a.heard().snapshots.empty(); }));
    const std::uint16_t ingot = *db().index_of("iron_ingot");
    // Counted before the line is sent, so ingots already in the bag do not matter: the total has
    // to rise by exactly 5.
    const std::uint32_t had = a.heard().snapshots.back().inventory.count_item(ingot);
    line("give 3001 iron_ingot 5");
    ASSERT_TRUE(net.step_until([&] { return a.heard().snapshots.back().inventory.count_item(ingot) == had + 5; }));
    EXPECT_EQ(a.heard().notices.back(),
              (shared::items::ItemNotice{shared::items::ItemNotice::Gained{{ingot, 5, 0, 0, 0}}}));

    line("hurt 3001 30");
    // The player starts with 100, and the line's 30 comes off in full, with nothing taken away for
    // armour.
    ASSERT_TRUE(net.step_until([&] { return a.world().get<shared::combat::Health>(a.me())->hp == 70.0f; }));
    ASSERT_FALSE(a.heard().combat.empty());
    // The message names its target in wire form, which must be turned into the client's entity
    // before the two can be compared.
    EXPECT_EQ(net::from_wire(a.heard().combat.back().target), a.me());
    EXPECT_EQ(a.heard().combat.back().amount, 30.0f);

    // The boss enters its second phase with a slam warning where it stands.
    engine::Entity troll = find<MobKind>(a, [](MobKind k) { return k == MobKind::CaveTroll; });
    const float troll_hp = a.world().get<shared::combat::Health>(troll)->max;
    // Scaled from the troll's maximum so that it stays right when the balance changes: of 500
    // health it takes 200 and leaves 300, low enough for the second phase but far from death.
    line("hurt CaveTroll " + std::to_string(troll_hp * 0.4f));
    ASSERT_TRUE(net.step_until([&] { return a.world().get<shared::combat::BossPhase>(troll)->phase == 2; }));
    // The warning is a message and the phase a replicated component, so each has its own wait.
    ASSERT_TRUE(net.step_until([&] { return !a.heard().slams.empty(); }));
    EXPECT_EQ(a.heard().slams.back().radius, balance.monsters.boss.slam_radius);

    // A monster hurt to death is gone.
    line("hurt Wolf 100000");
    EXPECT_TRUE(net.step_until([&] { return !a.world().alive(wolf); }));
    EXPECT_TRUE(std::ranges::any_of(a.heard().combat, [](const auto& e) { return e.kind == shared::combat::EventKind::Death; }));

    line("say hello from the stand-in");
    ASSERT_TRUE(net.step_until([&] {
        return std::ranges::any_of(a.heard().lines, [](const auto& l) { return l.text == "hello from the stand-in"; });
    }));
    // The wait above has already found this text, so the iterator is valid without a further
    // check.
    const auto said = std::ranges::find_if(a.heard().lines, [](const auto& l) { return l.text == "hello from the stand-in"; });
    EXPECT_EQ(said->from, "Wanderer");
    ASSERT_TRUE(said->speaker);
    EXPECT_EQ(net::from_wire(*said->speaker), companion_on(a));
}

TEST_F(Scene, AnAttackHurtsTheMonsterInReachWithTheWeaponAndHoldSetsTheWeaponInHand) {
    const Position me = *a.world().get<Position>(a.me());
    // 12 to the east at the same height, so an attack aimed at {1, 0} points straight at it.
    line("spawn mob Wolf 1 " + std::to_string(me.x + 12) + " " + std::to_string(me.y));
    engine::Entity wolf;  // the one beside the player (the world has wolves of its own)
    // Being within 20 of the player tells the new wolf from the world's others; the position,
    // unlike the level, is what sets it apart here.
    ASSERT_TRUE(net.step_until([&] {
        for (auto [e, kind, p] : a.world().query<engine::Entity, const MobKind, const Position>())
            if (kind == MobKind::Wolf && std::hypot(p.x - me.x, p.y - me.y) < 20) wolf = e;
        return a.world().alive(wolf);
    }));
    // Forgets earlier blows, so that an event found below can only have come after this point.
    a.heard().combat.clear();
    a.send(shared::combat::Attack{shared::combat::Weapon::Sword, {1, 0}});  // towards it (it stands to the east)
    ASSERT_TRUE(net.step_until([&] {
        return std::ranges::any_of(a.heard().combat, [&](const auto& e) { return net::from_wire(e.target) == wolf; });
    }));
    const auto hit = std::ranges::find_if(a.heard().combat, [&](const auto& e) { return net::from_wire(e.target) == wolf; });
    EXPECT_EQ(hit->weapon, shared::combat::Weapon::Sword);
    EXPECT_EQ(hit->kind, shared::combat::EventKind::Damage);
    // The source is optional and must be present before it is translated.
    ASSERT_TRUE(hit->source);
    EXPECT_EQ(net::from_wire(*hit->source), a.me());

    // Holding changes on this request alone, without an attack. The component may be missing at
    // first, hence the null check in the wait.
    a.send(shared::combat::Hold{shared::combat::Weapon::Bow});
    ASSERT_TRUE(net.step_until([&] {
        const auto* h = a.world().get<shared::combat::Holding>(a.me());
        return h && h->weapon == shared::combat::Weapon::Bow;
    }));
}

TEST_F(Scene, AKillGivesThePlayerItsExperienceAndTheBannerLineIsAnswered) {
    const Position me = *a.world().get<Position>(a.me());
    line("spawn mob Slime 1 " + std::to_string(me.x + 12) + " " + std::to_string(me.y));
    engine::Entity slime;
    ASSERT_TRUE(net.step_until([&] {
        for (auto [e, kind, p] : a.world().query<engine::Entity, const MobKind, const Position>())
            if (kind == MobKind::Slime && std::hypot(p.x - me.x, p.y - me.y) < 20) slime = e;
        return a.world().alive(slime);
    }));
    // Swings east until it falls; the slime's experience arrives with the replicated level.
    ASSERT_TRUE(net.step_until([&] {
        if (a.world().alive(slime)) a.send(shared::combat::Attack{shared::combat::Weapon::Sword, {1, 0}});
        const auto* level = a.world().get<shared::combat::Level>(a.me());
        return level && (level->xp > 0 || level->level > 1);
    }));
    EXPECT_EQ(line("banner 0 held Reeds"), "banner 0 held");
    // Both lines must be refused: one ends in a malformed argument, the other names a banner that
    // does not exist.
    EXPECT_FALSE(net.server->command("banner 0 capture Otters 2x"));
    EXPECT_FALSE(net.server->command("banner 99 free"));
}

TEST_F(Scene, TheStandInsOwnPlayerWalksAndAnswersPartyFriendAndTradeRequests) {
    engine::Entity other;
    // Assigns inside the condition, so other holds the entity from the step in which it was first
    // alive.
    ASSERT_TRUE(net.step_until([&] { return a.world().alive(other = companion_on(a)); }));
    const Position was = *a.world().get<Position>(other);
    EXPECT_TRUE(net.step_until([&] { return !(*a.world().get<Position>(other) == was); }, 120));

    a.send(shared::chat::PartyCommand{shared::chat::PartyCommand::Invite{"Wanderer"}});
    ASSERT_TRUE(net.step_until([&] { return !a.heard().parties.empty(); }));
    const auto& members = a.heard().parties.back().members;
    ASSERT_EQ(members.size(), 2u);
    EXPECT_TRUE(members[0].leader);
    EXPECT_EQ(members[1].name, "Wanderer");

    a.send(shared::chat::FriendCommand{shared::chat::FriendCommand::Add{"Wanderer"}});
    a.send(shared::chat::FriendCommand{shared::chat::FriendCommand::Add{"Nobody"}});
    // Each command is answered with a whole list, so the second one holds both names. A name with
    // no player behind it is added all the same, with false beside it.
    ASSERT_TRUE(net.step_until([&] { return a.heard().friends.size() == 2; }));
    EXPECT_EQ(a.heard().friends.back().friends,
              (std::vector<shared::chat::Friend>{{"Wanderer", true}, {"Nobody", false}}));

    // Trade: it invites back; the partner's first stack for the player's sword, and once the
    // player is ready it is too, and the exchange is made.
    ASSERT_TRUE(net.step_until([&] { return !a.heard().snapshots.empty(); }));
    // Copied, because the exchange is judged by the difference between this bag and the one
    // afterwards.
    const shared::items::Inventory before = a.heard().snapshots.back().inventory;
    const std::uint16_t sword = *db().index_of("iron_sword"), mango = *db().index_of("mango");
    // The distance from the start of the bag is the slot number, empty slots included: a sword in
    // the third place gives 2 even when the second is empty. The presence test comes first because
    // slots are optional.
    const auto sword_slot = static_cast<std::uint8_t>(
        std::ranges::find_if(before.bag, [&](const auto& s) { return s && s->item == sword; }) - before.bag.begin());
    using shared::trade::TradeEdit;
    a.send(shared::trade::TradeRequest{net::to_wire(a.me())});  // with oneself: declined
    ASSERT_TRUE(net.step_until([&] { return !a.heard().trades_closed.empty(); }));
    EXPECT_EQ(a.heard().trades_closed.back(), shared::trade::TradeClosed::Declined);
    a.send(shared::trade::TradeRequest{net::to_wire(other)});
    ASSERT_TRUE(net.step_until([&] { return !a.heard().invites.empty(); }));
    EXPECT_EQ(a.heard().invites.back().from, "Wanderer");
    // Accepting opens the trade, and the first state heard already holds the partner's offer.
    a.send(TradeEdit{TradeEdit::Accept{}});
    ASSERT_TRUE(net.step_until([&] { return !a.heard().trades.empty(); }));
    const shared::trade::Offer theirs = a.heard().trades.back().theirs;
    ASSERT_EQ(theirs.items.size(), 1u);
    EXPECT_EQ(theirs.items[0].stack.item, mango);
    a.send(TradeEdit{TradeEdit::Add{{shared::items::SlotRef::Bag{sword_slot}}}});
    // One state came on opening and one comes for the added sword, so the second must show it.
    ASSERT_TRUE(net.step_until([&] { return a.heard().trades.size() == 2; }));
    EXPECT_EQ(a.heard().trades.back().mine.items.size(), 1u);
    // Noted before getting ready, so that the wait cannot be satisfied by a snapshot from before
    // the exchange.
    const std::size_t snapshots = a.heard().snapshots.size();
    a.send(TradeEdit{TradeEdit::Ready{true}});
    // The refused trade with oneself was the first closing, so this one is the second.
    ASSERT_TRUE(net.step_until([&] { return a.heard().trades_closed.size() == 2 && a.heard().snapshots.size() > snapshots; }));
    EXPECT_EQ(a.heard().trades_closed.back(), shared::trade::TradeClosed::Completed);
    const shared::items::Inventory after = a.heard().snapshots.back().inventory;
    EXPECT_EQ(after.count_item(sword), before.count_item(sword) - 1);
    // The whole offered stack changes hands: with 5 mangoes before and 3 offered there are 8.
    EXPECT_EQ(after.count_item(mango), before.count_item(mango) + theirs.items[0].stack.count);
}

}  // namespace
}  // namespace standins::testing
