// Replication from a server app to a client app over the in-memory link.
#include <gtest/gtest.h>

#include "app_fixture.hpp"
#include "net/replication.hpp"
#include "shared/protocol/session.hpp"

using namespace net;
using net::testing::AppPair;

namespace {

// ReplicationPair hands this to AppPair twice, once for each app, so server and client register
// the same components under the same names in the same order. A component that a test here wants
// to see on the client has to be added to this list.
void register_world(engine::App& app) {
    register_component<shared::Position>(app, "shared::Position");
    register_component<shared::GmTag>(app, "shared::GmTag");
    register_component<shared::PlayerName>(app, "shared::PlayerName");
}

struct ReplicationPair : AppPair {
    ReplicationPair(std::optional<LinkConditions> c = std::nullopt) : AppPair(register_world, register_world, c) {}
    // Matches through the wire form of the server entity kept in Replicated, so the client's own
    // entity id never enters the comparison. Gives nullopt while no copy exists, which lets
    // callers poll it from step_until.
    std::optional<engine::Entity> client_copy(engine::Entity server_entity) {
        for (auto [e, r] : client.world().query<engine::Entity, const Replicated>())
            if (r.server_entity == to_wire(server_entity).bits) return e;
        return std::nullopt;
    }
};

}  // namespace

TEST(Replication, SpawnInsertUpdateRemoveAndDespawnReachTheClient) {
    ReplicationPair pair;
    int added = 0, removed_markers = 0;
    // Both observers go in before the spawn, so the very first insert on the client is counted.
    pair.client.add_observer([&](engine::Trigger<engine::OnAdd<shared::Position>>) { ++added; });
    pair.client.add_observer([&](engine::Trigger<engine::OnRemove<shared::GmTag>>) { ++removed_markers; });
    engine::Entity s = pair.server.world().spawn(Replicate{}, shared::Position{1, 2}, shared::PlayerName{"ann"});

    std::optional<engine::Entity> c;
    // The predicate also stores the found entity in c, and the ASSERT ends the test before an
    // empty c could be dereferenced.
    ASSERT_TRUE(pair.step_until([&] { return (c = pair.client_copy(s)).has_value(); }));
    auto& cw = pair.client.world();
    EXPECT_EQ(*cw.get<shared::Position>(*c), (shared::Position{1, 2}));
    EXPECT_EQ(cw.get<shared::PlayerName>(*c)->name, "ann");
    EXPECT_TRUE(cw.get<Interpolated>(*c));  // not controlled by this client
    EXPECT_EQ(added, 1);

    // A zero-size marker travels by its presence; an update follows a change.
    pair.server.world().insert(s, shared::GmTag{});
    *pair.server.world().get_mut<shared::PlayerName>(s) = {"bea"};
    // Marker and new name are awaited together, so it does not matter which of them arrives first.
    ASSERT_TRUE(pair.step_until([&] { return cw.get<shared::GmTag>(*c) && cw.get<shared::PlayerName>(*c)->name == "bea"; }));

    pair.server.world().remove<shared::GmTag>(s);
    ASSERT_TRUE(pair.step_until([&] { return !cw.get<shared::GmTag>(*c); }));
    EXPECT_EQ(removed_markers, 1);

    pair.server.world().despawn(s);
    // Asks about the stored client entity itself, so a copy that merely lost its Replicated
    // component would not pass.
    ASSERT_TRUE(pair.step_until([&] { return !cw.alive(*c); }));
}

TEST(Replication, ValuesConvergeOverALossyJitteryLink) {
    ReplicationPair pair(LinkConditions{std::chrono::milliseconds(60), std::chrono::milliseconds(20), 0.2f});
    std::vector<engine::Entity> server_entities;
    for (int i = 0; i < 50; ++i)
        server_entities.push_back(pair.server.world().spawn(Replicate{}, shared::PlayerName{"n" + std::to_string(i)}));
    pair.step(60);
    // Entity 7 goes from "n7" through "r0-7" and "r1-7" to "r2-7". Nothing is checked between
    // rounds: a value overtaken by a newer one may be skipped, but the last one must arrive.
    for (int round = 0; round < 3; ++round) {
        for (std::size_t i = 0; i < server_entities.size(); ++i)
            *pair.server.world().get_mut<shared::PlayerName>(server_entities[i]) = {"r" + std::to_string(round) + "-" + std::to_string(i)};
        pair.step(5);
    }
    // A copy that has not arrived yet counts as not final instead of failing the test, so late
    // spawns are covered by the same wait.
    auto all_final = [&] {
        for (std::size_t i = 0; i < server_entities.size(); ++i) {
            auto c = pair.client_copy(server_entities[i]);
            if (!c || pair.client.world().get<shared::PlayerName>(*c)->name != "r2-" + std::to_string(i)) return false;
        }
        return true;
    };
    EXPECT_TRUE(pair.step_until(all_final, 900));
}

TEST(Replication, ChangesAreSeenByChangedFiltersOnTheClient) {
    ReplicationPair pair;
    engine::Entity s = pair.server.world().spawn(Replicate{}, shared::PlayerName{"a"});
    int changes = 0;
    // The system runs inside the client's own update and adds one for each PlayerName that the
    // Changed filter lets through.
    pair.client.add_systems(engine::Schedule::Update,
                            [&](engine::Query<const shared::PlayerName, engine::Changed<shared::PlayerName>> q) {
                                for ([[maybe_unused]] auto& n : q) ++changes;
                            });
    // The arrival of the first value is itself a change. Waiting for it before the server writes
    // "b" makes the second count belong to that write.
    ASSERT_TRUE(pair.step_until([&] { return changes == 1; }));
    *pair.server.world().get_mut<shared::PlayerName>(s) = {"b"};
    EXPECT_TRUE(pair.step_until([&] { return changes == 2; }));
}
