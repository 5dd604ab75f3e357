// The game stand-in's house building against a client of the networking layer on real UDP over
// 127.0.0.1: the plot control line, hammer blows that finish a stage and raise its walls, and
// the refusals.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "game_fixture.hpp"
#include "game_parts.hpp"
#include "shared/protocol/housing.hpp"

namespace standins::testing {
namespace {

using shared::housing::HousingAction;
using shared::housing::Plot;

// Plays house building on the map's plots: control lines set a plot's state, the client sends
// hammer blows, and the results are read from two sides. Stage, work and style are checked on the
// client's replicated Plot, while walls and body positions are checked in the server's collision
// map and world. Players are moved by writing their Position on the server, followed by a few
// steps before the next request. SetUp settles the client first, since me() needs the player to be
// registered.
struct Housing : ::testing::Test {
    Loopback net;
    TestClient& a = net.join(3101);
    engine::World& server() { return net.server->app().world(); }
    void SetUp() override { ASSERT_TRUE(net.settle(a)); }
    // Null until the plot has been replicated, so the first wait of a test checks the pointer
    // before using it. The pointer goes into the client's world; it is looked up afresh for each
    // check and not kept across steps.
    const Plot* client_plot(std::uint16_t index) {
        for (const Plot& p : a.world().query<const Plot>())
            if (p.index == index) return &p;
        return nullptr;
    }
    engine::Entity me() { return server().resource<game::GameState>().players.at(3101); }
    // Just below the plot, or in its middle.
    void stand_on(std::uint16_t index, bool inside = false) {
        // The lower edge is min.y, so 4 less than that is just outside the plot, level with its
        // middle in x. An index the map does not have throws.
        const auto& r = server().resource<shared::world::WorldMap>().plots.at(index).rect;
        *server().get_mut<shared::Position>(me()) =
            shared::Position{(r.min.x + r.max.x) / 2, inside ? (r.min.y + r.max.y) / 2 : r.min.y - 4};
    }
    // Hammer blows until the laid-out stage's work is done.
    void hammer_stage(std::uint16_t index, std::size_t stage) {
        // The stage argument is an index into the style's stages. Index 1 holds the work done
        // while the plot shows stage 1, and finishing it brings the plot to stage 2.
        const std::uint32_t work =
            server().resource<shared::housing::HouseDb>().style(shared::housing::HouseStyle::Cottage).stages[stage].work;
        // Counts on 5 work a blow and rounds up: for a work of 12 the blows start at 0, 5 and 10,
        // which makes three. The two steps after a blow keep the requests from all going out at
        // once.
        for (std::uint32_t blow = 0; blow * 5 < work; ++blow) {
            a.send(HousingAction{HousingAction::Work{index}});
            net.step(2);
        }
    }
    std::size_t walls(std::uint16_t index) {
        std::size_t n = 0;
        // Adds the comparison's result, so this is the number of blocking rectangles that belong
        // to the plot.
        for (const auto& b : server().resource<shared::world::CollisionMap>().owner_blockers) n += b.owner == index;
        return n;
    }
};

TEST_F(Housing, HammerBlowsFinishAStageAndItsWallsStand) {
    auto r = net.server->command("plot 0 1 cottage");
    ASSERT_TRUE(r) << r.error();
    // The style is awaited together with the stage, because the completeness check below depends
    // on the plot's replicated state.
    ASSERT_TRUE(net.step_until([&] { return client_plot(0) && client_plot(0)->stage == 1 && client_plot(0)->style; }));
    EXPECT_TRUE(client_plot(0)->stage_complete(server().resource<shared::housing::HouseDb>()));
    EXPECT_EQ(walls(0), 0u);

    stand_on(0);
    // Lets the server run with the new position before the first blow is judged.
    net.step(5);
    hammer_stage(0, 1);
    ASSERT_TRUE(net.step_until([&] { return client_plot(0)->stage == 2; }));
    EXPECT_EQ(client_plot(0)->work, 0u);
    // The finished work moved the plot on and began its count again at 0, so stage 2 is open and
    // not complete.
    EXPECT_FALSE(client_plot(0)->stage_complete(server().resource<shared::housing::HouseDb>()));
    EXPECT_EQ(walls(0), 1u);

    // Nothing laid out for the next stage: a blow asks for materials and builds nothing.
    a.send(HousingAction{HousingAction::Work{0}});
    // A refusal changes nothing on the plot that could be waited for, so a fixed ten steps pass
    // before the work is compared.
    net.step(10);
    EXPECT_EQ(client_plot(0)->work, 0u);
}

TEST_F(Housing, ABuilderWalledInByTheWallsItRaisedWalksOut) {
    ASSERT_TRUE(net.server->command("plot 0 1 cottage"));
    ASSERT_TRUE(net.step_until([&] { return client_plot(0) && client_plot(0)->stage == 1; }));
    // In the middle of the plot, so that the walls rise around the builder.
    stand_on(0, true);
    net.step(5);
    hammer_stage(0, 1);
    ASSERT_TRUE(net.step_until([&] { return client_plot(0)->stage == 2; }));
    ASSERT_EQ(walls(0), 1u);
    const auto& map = server().resource<shared::world::CollisionMap>();
    // A copy, since the position in the world changes during the walk and the start is compared at
    // the end.
    const shared::Position walled_in = net.on_server<shared::Position>(me());
    // Without this the walk would prove nothing: the whole body, not just its centre, must be
    // blocked at the start.
    ASSERT_TRUE(map.blocked(walled_in.x, walled_in.y, shared::kBodyHalfWidth, shared::kBodyHalfHeight));

    // The direction stays held until the move(0, 0) below, so one call is enough for the whole
    // walk.
    a.move(0, -1);
    EXPECT_TRUE(net.step_until([&] {
        const auto& p = net.on_server<shared::Position>(me());
        return !map.blocked(p.x, p.y, shared::kBodyHalfWidth, shared::kBodyHalfHeight);
    })) << "still inside the walls";
    a.move(0, 0);
    // Being free is not enough; the player must have come out downwards, the way it walked.
    EXPECT_LT(net.on_server<shared::Position>(me()).y, walled_in.y);
}

TEST_F(Housing, AWalkIntoAFinishedHousesFrontOrSideStopsAtItsWall) {
    // Stage 5 is the finished house, set directly so that no hammering is needed.
    ASSERT_TRUE(net.server->command("plot 0 5 cottage"));
    ASSERT_TRUE(net.step_until([&] { return client_plot(0) && client_plot(0)->stage == 5; }));
    const auto& map = server().resource<shared::world::CollisionMap>();
    shared::world::Rect wall;
    // Keeps the last rectangle of plot 0. The count asserted after the loop makes sure there is
    // exactly one, so the choice is not a matter of order.
    for (const auto& b : map.owner_blockers)
        if (b.owner == 0) wall = b.rect;
    ASSERT_EQ(walls(0), 1u);
    // Where the cottage's picture stands: its footing 69.5 to either side of the plot's middle, its
    // lowest drawn row 4.5 above the picture's foot at the plot's lower edge + 32.
    const auto& site = server().resource<shared::world::WorldMap>().plots.at(0).rect;
    // The middle of the site places the walls sideways; the middle of the wall's own height is
    // where the two side walks run.
    const float cx = (site.min.x + site.max.x) / 2, mid = (wall.min.y + wall.max.y) / 2;
    EXPECT_FLOAT_EQ(wall.min.x, cx - 69.5f);
    EXPECT_FLOAT_EQ(wall.max.x, cx + 69.5f);
    // With a plot's lower edge at 100, the wall's lower edge is at 136.5, inside the plot and not
    // on its border.
    EXPECT_FLOAT_EQ(wall.min.y, site.min.y + 32 + 4.5f);
    const float hw = shared::kBodyHalfWidth, hh = shared::kBodyHalfHeight;
    // One walk: where it starts, the direction held, and a signed distance that is positive
    // outside, zero when touching and negative once the body is in the wall.
    struct Case {
        const char* name;
        shared::Position from;
        std::int8_t x, y;
        // how far the body's leading edge stays from the wall
        std::function<float(const shared::Position&)> gap;
    };
    // The gaps measure from the body's edge, not its centre. With a wall side at 100 and a half
    // width of 5, a body at x = 90 has its east edge at 95 and a gap of 5. The functions refer to
    // this test's locals and must not outlive it.
    const std::vector<Case> cases = {
        {"up into the front", {cx, wall.min.y - 30}, 0, 1, [&](const shared::Position& p) { return wall.min.y - (p.y + hh); }},
        {"east into the west side", {wall.min.x - 30, mid}, 1, 0, [&](const shared::Position& p) { return wall.min.x - (p.x + hw); }},
        {"west into the east side", {wall.max.x + 30, mid}, -1, 0, [&](const shared::Position& p) { return p.x - hw - wall.max.x; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The old walk is stopped and stepped out before the player is moved; otherwise the
        // direction of the case before would carry it off from the new start.
        a.move(0, 0);
        net.step(3);
        *server().get_mut<shared::Position>(me()) = c.from;
        net.step(3);
        a.move(c.x, c.y);
        // Records a failure and also returns the result, so the loops using it can stop at the
        // first breach instead of reporting one for each further step.
        auto outside = [&] {
            const shared::Position& p = net.on_server<shared::Position>(me());
            EXPECT_GE(c.gap(p), 0.0f) << "inside the walls at " << p.x << ", " << p.y;
            return c.gap(p) >= 0.0f;
        };
        // Less than one move step counts as reaching the wall, because a further full step would
        // not fit and the body may stop short of touching. A breach ends the wait too, with its
        // failure already recorded.
        ASSERT_TRUE(net.step_until([&] { return !outside() || c.gap(net.on_server<shared::Position>(me())) < shared::kMoveStep; }))
            << "never reached the wall";
        // Pressing on against it gets no further.
        for (int i = 0; i < 60 && outside(); ++i) net.step();
    }
    a.move(0, 0);
}

TEST_F(Housing, ThePlotLineSetsEveryStateAndRefusesNonsense) {
    // The lines all act on plot 1, one after the other, so their order matters: the wait below
    // sees what the last one leaves, stage 0 with a style although that line names none.
    for (const char* line : {"plot 1 free", "plot 1 sale", "plot 1 5 thaihouse", "plot 1 0"}) {
        auto r = net.server->command(line);
        EXPECT_TRUE(r) << line << ": " << r.error();
    }
    ASSERT_TRUE(net.step_until([&] { return client_plot(1) && client_plot(1)->stage == 0 && client_plot(1)->style; }));
    // In turn: no state given, a plot the map lacks, a stage above 5, an unknown style, and a plot
    // that is no number.
    for (const char* line : {"plot 1", "plot 99 free", "plot 1 6", "plot 1 2 castle", "plot x free"})
        EXPECT_FALSE(net.server->command(line)) << line;
}

TEST_F(Housing, ABlowOnAnOwnersOnlyPlotByAnotherPlayerOrFromAfarBuildsNothing) {
    ASSERT_TRUE(net.server->command("plot 0 1"));
    net.step(5);
    // The query gives a read-only Plot, so the change goes through get_mut on its entity.
    for (auto [e, p] : server().query<engine::Entity, const Plot>())
        if (p.index == 0) server().get_mut<Plot>(e)->helpers = shared::housing::Helpers::Owner;
    // Standing where blows normally count leaves the helper rule as the reason for the refusal.
    stand_on(0);
    net.step(5);
    a.send(HousingAction{HousingAction::Work{0}});  // not the owner
    net.step(10);
    EXPECT_EQ(client_plot(0)->work, 0u);
    ASSERT_TRUE(net.server->command("plot 0 1"));  // anyone may help again, but from across the map
    // This local hides the fixture's me() for the rest of the test.
    const engine::Entity me = server().resource<game::GameState>().players.at(3101);
    *server().get_mut<shared::Position>(me) = shared::Position{10, 10};
    net.step(5);
    a.send(HousingAction{HousingAction::Work{0}});
    net.step(10);
    EXPECT_EQ(client_plot(0)->work, 0u);
}

}  // namespace
}  // namespace standins::testing
