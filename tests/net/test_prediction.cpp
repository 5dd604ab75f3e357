// Prediction with rollback, time synchronisation and interpolation between a server app and a
// client app, on the movement input and the position of a player.
#include <gtest/gtest.h>

#include "app_fixture.hpp"
#include "net/prediction.hpp"
#include "shared/protocol/registry.hpp"

using namespace net;
using net::testing::AppPair;
using shared::MoveInput;
using shared::Position;

namespace {

struct Mover {};  // server: walks +1 x per tick on its own

void move_players(engine::Query<Position, const ActionState<MoveInput>> q) {
    for (auto [pos, input] : q) {
        if (input.value.x == 0 && input.value.y == 0) continue;
        pos->x += 3.2f * input.value.x;
        pos->y += 3.2f * input.value.y;
    }
}

void register_play(engine::App& app) {
    register_channel<shared::ControlChannel>(app, "shared::ControlChannel", {});
    app.add_plugins(InputPlugin<MoveInput>{"shared::MoveInput", {}});
    register_component<Position>(app, "shared::Position");
    declare_predicted<Position>(app);
    declare_interpolated<Position>(app, &shared::protocol::interpolate);
    register_component<shared::Facing>(app, "shared::Facing");
    declare_predicted<shared::Facing>(app);
    app.add_systems(engine::Schedule::FixedUpdate, move_players);
}

struct PlayPair : AppPair {
    engine::Entity player, walker;
    PlayPair(std::optional<LinkConditions> c = std::nullopt)
        : AppPair(register_play,
                  [](engine::App& app) {
                      app.add_plugins(PredictionPlugin{});
                      register_play(app);
                  },
                  c) {
        server.add_systems(engine::Schedule::FixedUpdate, [](engine::Query<Position, engine::With<Mover>> q) {
            for (auto pos : q) pos->x += 1.0f;
        });
        EXPECT_TRUE(step_until([&] { return bool(server_link()); }));
        player = server.world().spawn(Replicate{1, true}, Position{0, 0}, shared::Facing::Down);
        walker = server.world().spawn(Replicate{std::nullopt, true}, Position{0, 100}, Mover{});
    }
    std::optional<engine::Entity> copy_of(engine::Entity s) {
        for (auto [e, r] : client.world().query<engine::Entity, const Replicated>())
            if (r.server_entity == to_wire(s).bits) return e;
        return std::nullopt;
    }
    std::uint64_t rollbacks() { return client.world().resource<PredictionStats>().rollbacks; }
};

MoveInput scripted(int frame) {
    static const MoveInput pattern[] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}, {0, 0}, {1, 1}, {-1, 1}};
    return pattern[(frame / 23) % 7];
}

}  // namespace

TEST(Prediction, DeterministicPlayForThirtySecondsNeedsNoRollback) {
    PlayPair pair;
    ASSERT_TRUE(pair.step_until([&] { return pair.copy_of(pair.player).has_value(); }));
    engine::Entity me = *pair.copy_of(pair.player);
    EXPECT_TRUE(pair.client.world().get<Predicted>(me));
    EXPECT_TRUE(pair.client.world().get<Controlled>(me));
    pair.step(60);
    const int frames = 30 * 60;
    for (int f = 0; f < frames; ++f) {
        pair.client.world().resource_mut<LocalInput<MoveInput>>().value = scripted(f);
        pair.step();
    }
    EXPECT_EQ(pair.rollbacks(), 0u);
    // The player really moved, on both sides alike.
    pair.client.world().resource_mut<LocalInput<MoveInput>>().value = {};
    pair.step(60);
    auto server_pos = *pair.server.world().get<Position>(pair.player);
    EXPECT_NE(server_pos, (Position{0, 0}));
    EXPECT_EQ(*pair.client.world().get<Position>(me), server_pos);
}

TEST(Prediction, AfterTheServerMovesThePlayerTheClientConvergesWithinTwentyTicks) {
    PlayPair pair(LinkConditions{std::chrono::milliseconds(50), std::chrono::milliseconds(0), 0});
    ASSERT_TRUE(pair.step_until([&] { return pair.copy_of(pair.player).has_value(); }));
    engine::Entity me = *pair.copy_of(pair.player);
    pair.step(60);  // the clock settles first
    for (int f = 0; f < 120; ++f) {
        pair.client.world().resource_mut<LocalInput<MoveInput>>().value = {1, 0};
        pair.step();
    }
    pair.client.world().resource_mut<LocalInput<MoveInput>>().value = {};
    pair.step(60);
    ASSERT_EQ(pair.rollbacks(), 0u);
    pair.server.world().get_mut<Position>(pair.player)->y += 40.0f;  // the server's word differs now
    Position target = *pair.server.world().get<Position>(pair.player);
    std::uint32_t start = pair.client.world().resource<SimTick>().value;
    ASSERT_TRUE(pair.step_until([&] { return *pair.client.world().get<Position>(me) == target; }, 60));
    EXPECT_LE(pair.client.world().resource<SimTick>().value - start, 20u);
    EXPECT_GE(pair.rollbacks(), 1u);
    // The drawn position does not jump: it starts near where it was and is pulled over.
    ASSERT_TRUE(pair.client.world().get<Visual<Position>>(me));
    pair.step(40);
    Position drawn = pair.client.world().get<Visual<Position>>(me)->value;
    EXPECT_NEAR(drawn.x, target.x, 1e-3);
    EXPECT_NEAR(drawn.y, target.y, 1e-3);
}

TEST(Prediction, AConfirmedValueOneFloatStepOffTriggersARollbackAndAnEqualOneDoesNot) {
    PlayPair pair;
    ASSERT_TRUE(pair.step_until([&] { return pair.copy_of(pair.player).has_value(); }));
    pair.step(60);
    ASSERT_EQ(pair.rollbacks(), 0u);
    auto& pos = *pair.server.world().get_mut<Position>(pair.player);
    pos.x = std::nextafter(pos.x, 1.0f);
    pair.step(20);
    EXPECT_EQ(pair.rollbacks(), 1u);
    pair.step(60);
    EXPECT_EQ(pair.rollbacks(), 1u);
}

TEST(Interpolation, AnInterpolatedEntityIsDrawnBetweenItsSnapshots) {
    PlayPair pair(LinkConditions{std::chrono::milliseconds(30), std::chrono::milliseconds(10), 0.05f});
    ASSERT_TRUE(pair.step_until([&] { return pair.copy_of(pair.walker).has_value(); }));
    engine::Entity other = *pair.copy_of(pair.walker);
    EXPECT_TRUE(pair.client.world().get<Interpolated>(other));
    pair.step(60);
    float last = -1;
    int between = 0;
    for (int f = 0; f < 300; ++f) {
        pair.step();
        float x = pair.client.world().get<Position>(other)->x;
        const auto& snaps = pair.client.world().get<Snapshots<Position>>(other)->values;
        bool inside = false;
        for (std::size_t i = 0; i + 1 < snaps.size(); ++i)
            if (snaps[i].second.x <= x && x <= snaps[i + 1].second.x) inside = true;
        EXPECT_TRUE(inside) << "frame " << f << " drawn at " << x;
        EXPECT_GE(x, last) << "frame " << f;
        if (x != std::floor(x)) ++between;  // drawn strictly between two server values
        last = x;
        EXPECT_NEAR(pair.client.world().get<Position>(other)->y, 100.0f, 1e-4);
    }
    EXPECT_GT(between, 100);
}

TEST(Prediction, AMissingInputHoldsThePreviousTicksNeverALaterOne) {
    InputHistory<MoveInput> h;
    h.put(10, {1, 0});
    h.put(11, {0, 1});
    h.put(15, {-1, 0});  // arrived early, for its own tick
    struct Case {
        std::uint32_t tick;
        std::optional<MoveInput> held;
    } cases[] = {{9, std::nullopt}, {10, MoveInput{1, 0}}, {11, MoveInput{0, 1}},
                 {13, MoveInput{0, 1}}, {15, MoveInput{-1, 0}}, {16, MoveInput{-1, 0}},
                 {15 + InputHistory<MoveInput>::kSize, std::nullopt}};
    for (const Case& c : cases) EXPECT_EQ(h.held(c.tick), c.held) << "tick " << c.tick;
}

// The reconnection drops the client entity and dials again. What the old link's replication made
// (the controlled player with its prediction records, the others) goes with it, and the inputs
// filed under its ticks are not sent on the new link.
TEST(Prediction, ANewLinkStartsWithoutTheOldLinksEntitiesOrInputs) {
    PlayPair pair;
    ASSERT_TRUE(pair.step_until([&] { return pair.copy_of(pair.player) && pair.copy_of(pair.walker); }));
    const engine::Entity me = *pair.copy_of(pair.player), walker = *pair.copy_of(pair.walker);
    pair.client.world().resource_mut<LocalInput<MoveInput>>().value = {1, 0};
    pair.step(10);
    ASSERT_TRUE(pair.client.world().get<PredictionHistory<Position>>(me));
    const std::uint32_t old_tick = pair.client.world().resource<SimTick>().value;
    ASSERT_TRUE(pair.client.world().resource<InputHistory<MoveInput>>().at(old_tick));

    pair.client.world().despawn(pair.client_entity);
    pair.client.update();  // the despawns it queued are applied
    EXPECT_FALSE(pair.client.world().alive(me));
    EXPECT_FALSE(pair.client.world().alive(walker));
    EXPECT_EQ(pair.client.world().query<const Replicated>().count(), 0u);

    pair.client_entity = pair.client.world().spawn(ClientMarker{}, Link(pair.hub->client(2)));
    pair.client.world().trigger(Connect{}, pair.client_entity);
    ASSERT_TRUE(pair.step_until([&] { return pair.client.world().get<Connected>(pair.client_entity) != nullptr; }));
    EXPECT_FALSE(pair.client.world().resource<InputHistory<MoveInput>>().at(old_tick)) << "the old link's inputs";
    // The new link gets its own copies (client 2 controls nothing here).
    ASSERT_TRUE(pair.step_until([&] { return pair.client.world().query<const Replicated>().count() == 2; }));
    EXPECT_EQ(pair.client.world().query<const Controlled>().count(), 0u);
}

// The server moves the player while the two clocks disagree: the client stalls (a long frame, a
// dragged window) while the server goes on, or one side's frames last longer than the other's,
// so the client's tick jumps forward past ticks it never predicted, or back over ticks it
// predicted before. However the server's word arrives, the client takes it; the player standing
// still means the server sends it only until the client acknowledges it.
TEST(Prediction, TheClientTakesAPositionTheServerSetsHoweverItsClockJumped) {
    struct Case {
        const char* what;
        int stall;                       // server frames run while the client's stand still
        engine::Duration server_frame;   // the server's frame; the client's is kFrame
    } cases[] = {
        {"clocks alike", 0, net::testing::kFrame},
        {"the client stalls for a few ticks", 12, net::testing::kFrame},
        {"the client stalls for longer than a rollback reaches", 60, net::testing::kFrame},
        {"the server runs twice as fast", 0, 2 * net::testing::kFrame},
        {"the server runs at a third of the speed", 0, net::testing::kFrame / 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PlayPair pair;
        pair.server.world().resource_mut<engine::TimeSource>().manual_step = c.server_frame;
        ASSERT_TRUE(pair.step_until([&] { return pair.copy_of(pair.player).has_value(); }));
        const engine::Entity me = *pair.copy_of(pair.player);
        pair.step(120);  // the clock settles (or keeps jumping, when the paces differ)
        for (int shift = 0; shift < 30; ++shift) {
            // Each frame of the next ones in turn: the server's move lands at every point of the
            // client's jumps.
            pair.step(shift == 0 ? 0 : 1);
            pair.server.world().get_mut<Position>(pair.player)->y += 40.0f;
            for (int s = 0; s < c.stall; ++s) pair.server.update();
            const Position target = *pair.server.world().get<Position>(pair.player);
            EXPECT_TRUE(pair.step_until([&] { return *pair.client.world().get<Position>(me) == target; }, 120))
                << "move " << shift << ": the client stays at " << pair.client.world().get<Position>(me)->y << ", the server at "
                << target.y;
        }
    }
}
