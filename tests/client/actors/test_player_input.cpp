// The local player's input: the developer scripts' rows, the keyboard, click-to-move, and the
// tick order that makes the input predicted the one sent.
#include <gtest/gtest.h>

#include <cmath>

#include "actors_app.hpp"
#include "client/actors/player.hpp"
#include "client/actors/player_body.hpp"
#include "client/actors/player_input.hpp"
#include "client/hud/combat_ui.hpp"

namespace {

using client::player::BotMode;
using client::player::parse_bot;
using client::player::script_input;
using client::player::ScriptInputs;
using engine::KeyCode;
using shared::MoveInput;

// The names are matched whole where they take no argument: "fight" is its own mode but "fightx" is
// not. A word that no rule knows falls through to the square walk, and so does a goto whose point
// is incomplete, not a number or too large, like 1e999. An unset value leaves the player to the
// keyboard.
TEST(BotScript, EachValueChoosesItsRule) {
    struct Case {
        std::optional<std::string_view> value;
        BotMode mode;
    } cases[] = {
        {std::nullopt, BotMode::Keyboard}, {"fish", BotMode::Keyboard},   {"fight", BotMode::Fight},
        {"fightx", BotMode::Square},       {"chop", BotMode::Goal},       {"loop", BotMode::Goal},
        {"gather", BotMode::Goal},         {"forge:smelt", BotMode::Goal}, {"goto:10,20", BotMode::Goto},
        {"goto:10,x", BotMode::Square},    {"goto:10", BotMode::Square},  {"goto:1e999,2", BotMode::Square},
        {"north", BotMode::North},         {"idle", BotMode::Idle},       {"shop", BotMode::Idle},
        {"mall:buy", BotMode::Idle},       {"trade:mall", BotMode::Idle}, {"swing2", BotMode::Idle},
        {"house:a", BotMode::Idle},        {"walk", BotMode::Square},     {"", BotMode::Square},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? std::string(*c.value) : "unset");
        EXPECT_EQ(parse_bot(c.value).mode, c.mode);
    }
    // Fractions and a minus sign survive the parsing, so points south or west of the origin can be
    // named.
    EXPECT_FLOAT_EQ(parse_bot("goto:10.5,-20").point.x, 10.5f);
    EXPECT_FLOAT_EQ(parse_bot("goto:10.5,-20").point.y, -20.0f);
}

// Without a target the script heads south as long as y is above 330: at 330.5 it still walks, at
// 330 it stands. With a target it steers each axis on its own and stops when close, so a target at
// (70, 70) from (100, 100) gives a diagonal.
TEST(BotScript, TheFightScriptWalksToItsTargetOrSouthTo330) {
    const auto fight = parse_bot("fight");
    struct Case {
        shared::Position player;
        std::optional<shared::Position> target;
        MoveInput want;
    } cases[] = {
        {{100, 400}, std::nullopt, {0, -1}},
        {{100, 330.5f}, std::nullopt, {0, -1}},
        {{100, 330}, std::nullopt, {0, 0}},
        {{100, 100}, shared::Position{115, 100}, {0, 0}},    // 15 away: close enough
        {{100, 100}, shared::Position{100, 130}, {0, 1}},    // 30 straight above
        {{100, 100}, shared::Position{130, 96.5f}, {1, 0}},  // 3.5 below is inside the dead band
        {{100, 100}, shared::Position{70, 70}, {-1, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.player.x << "," << c.player.y);
        // The goal is empty, the time is 0 and both pointers are null, so this rule can depend on
        // nothing but the two positions.
        ScriptInputs in{c.player, c.target, std::nullopt, 0, nullptr, nullptr};
        EXPECT_EQ(script_input(fight, in), c.want);
    }
}

// The leg is the number of whole 1.5 s spans gone by, modulo 4: east, north, west, south. At 7.6 s
// five spans have passed, 5 modulo 4 is 1, and the walk goes north. The rows at 1.49 and 1.5 pin
// the edge to the later leg.
TEST(BotScript, TheSquareWalkTurnsEveryOneAndAHalfSeconds) {
    const auto square = parse_bot("anything");
    struct Case {
        double t;
        MoveInput want;
    } cases[] = {{0, {1, 0}},    {1.49, {1, 0}},  {1.5, {0, 1}},  {2.99, {0, 1}}, {3, {-1, 0}},
                 {4.5, {0, -1}}, {5.99, {0, -1}}, {6, {1, 0}},    {7.6, {0, 1}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        EXPECT_EQ(script_input(square, {{}, std::nullopt, std::nullopt, c.t, nullptr, nullptr}), c.want);
    }
}

TEST(BotScript, GoalScriptsWalkToTheBotGoalAndGotoStandsWithoutAMap) {
    // The goal is 2 units to the east and 50 to the south. The 2 fall inside the dead band, so
    // only the southward step is left.
    ScriptInputs in{{100, 100}, std::nullopt, shared::Vec2{102, 50}, 0, nullptr, nullptr};
    EXPECT_EQ(script_input(parse_bot("forge"), in), (MoveInput{0, -1}));
    // From here on the results differ in kind: a script with no goal or no map answers "stand",
    // which is an input, while "fish" answers nothing at all and so leaves the choice to the
    // keyboard.
    in.goal.reset();
    EXPECT_EQ(script_input(parse_bot("chop"), in), (MoveInput{0, 0}));
    EXPECT_EQ(script_input(parse_bot("goto:500,500"), in), (MoveInput{0, 0}));
    EXPECT_EQ(script_input(parse_bot("fish"), in), std::nullopt);

    const auto field = actors_app::open_field();
    // The walker is kept by the caller and passed by pointer, so it outlives a single call. The
    // second goto below reuses it with another target and must not go on along the old way to
    // (500, 100).
    shared::path::Walker walker;
    in.map = &field;
    in.walker = &walker;
    EXPECT_EQ(script_input(parse_bot("goto:500,100"), in), (MoveInput{1, 0}));
    EXPECT_EQ(script_input(parse_bot("goto:102,100"), in), (MoveInput{0, 0}));  // within 3: there
}

// In the isometric view the direction is turned by 45 degrees and each part is then cut to -1, 0
// or 1. D becomes (1, 1) and W becomes (-1, 1); together they add up to (0, 2), which is sent as
// (0, 1).
TEST(KeyboardInput, OppositeKeysCancelAndTheIsometricViewTurnsTheDirection) {
    using K = KeyCode;
    struct Case {
        std::vector<K> held;
        bool iso;
        MoveInput want;
    } cases[] = {
        {{K::KeyA, K::KeyD}, false, {0, 0}},
        {{K::KeyW, K::KeyS}, false, {0, 0}},
        {{K::KeyW, K::KeyD}, false, {1, 1}},
        {{K::ArrowLeft, K::ArrowDown}, false, {-1, -1}},
        {{K::KeyD}, true, {1, 1}},
        {{K::KeyW}, true, {-1, 1}},
        {{K::KeyW, K::KeyD}, true, {0, 1}},
        {{}, true, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.held.size() << " keys, iso " << c.iso);
        // A new key state for each row keeps the keys of one row from being held in the next.
        engine::ButtonInput<K> keys;
        for (K k : c.held) keys.press(k);
        EXPECT_EQ(client::player::keyboard_input(keys, c.iso), c.want);
    }
}

// The default script leaves the player to the keyboard and the mouse. The player starts at (100,
// 100) on open ground, and one update has already run when a test body begins.
struct InputTest : testing::Test {
    actors_app::ClientApp app;
    engine::Entity me;
    void SetUp() override {
        app.insert_resource(client::player::BotScript{});
        app.add_plugins(client::player::PlayerPlugin{});
        app.insert_resource(actors_app::open_field());
        me = app.spawn_local_player({100, 100});
        app.update();
    }
    // It returns a reference into the resource, so a test can set the target through it and later
    // see whether the systems cleared it.
    std::optional<shared::Vec2>& click() { return app.world().resource_mut<client::player::ClickMove>().at; }
};

TEST_F(InputTest, TheInputSentForATickIsTheOneThePredictionMovedBy) {
    app.keys().press(KeyCode::KeyD);
    const float x0 = app.world().get<shared::Position>(me)->x;
    app.update();  // chosen, filed and predicted in the same tick: no tick of lag
    EXPECT_EQ(app.input(), (MoveInput{1, 0}));
    // One tick along an axis moves the player 3.2 units. A prediction still working on the
    // previous tick's input would leave x where it was.
    EXPECT_FLOAT_EQ(app.world().get<shared::Position>(me)->x, x0 + 3.2f);
    const auto& history = app.world().resource<net::InputHistory<MoveInput>>();
    // The history is looked up under the present tick, so an input filed one tick early or late
    // fails here even if its value is right.
    EXPECT_EQ(history.at(app.world().resource<net::SimTick>().value), (MoveInput{1, 0}));
}

TEST_F(InputTest, ClickToMoveWalksUntilThereAndAKeyOrArrivalClearsIt) {
    click() = shared::Vec2{160, 100};
    app.update();
    EXPECT_EQ(app.input(), (MoveInput{1, 0}));
    EXPECT_TRUE(click().has_value());

    // The key wins over the walk still under way to the east, and it ends that walk rather than
    // pausing it: letting go of W does not bring the target back.
    app.keys().press(KeyCode::KeyW);
    app.update();
    EXPECT_EQ(app.input(), (MoveInput{0, 1}));
    EXPECT_FALSE(click().has_value());
    app.keys().release(KeyCode::KeyW);

    // The position is copied after the moves above, since the near target has to be measured from
    // where the player stands now.
    const shared::Position at = *app.world().get<shared::Position>(me);
    click() = shared::Vec2{at.x + 2, at.y};  // 2 away: already there
    app.update();
    EXPECT_EQ(app.input(), (MoveInput{0, 0}));
    EXPECT_FALSE(click().has_value());
}

TEST_F(InputTest, AClickWhereNoWayLeadsWalksAsNearAsItCanAndSaysSo) {
    // A closed fence round a field in the middle: its inside stands free but cannot be reached.
    shared::world::CollisionMap& map = app.world().resource_mut<shared::world::CollisionMap>();
    // Four bars, 10 thick, overlap at the corners, so the ring has no gap to slip through.
    map.blockers = {{{300, 300}, {700, 310}}, {{300, 690}, {700, 700}}, {{300, 300}, {310, 700}}, {{690, 300}, {700, 700}}};
    const shared::Vec2 inside{500, 500};
    click() = inside;
    auto& move = app.world().resource_mut<client::player::ClickMove>();
    // The cap turns a walk that never ends into a failed check instead of a hang. At 3.2 units a
    // tick, 400 ticks cover 1280 units, well over the way from (100, 100) to the fence.
    for (int tick = 0; tick < 400 && click(); ++tick) app.update();
    EXPECT_FALSE(click().has_value()) << "the walk ended";
    // What is kept is the point that was clicked, not the spot where the walk ended.
    EXPECT_EQ(move.no_way, std::optional<shared::Vec2>{inside});
    const shared::Position at = *app.world().get<shared::Position>(me);
    // as near as the ground allows: against the fence, in the middle of its south side
    EXPECT_NEAR(at.x, 500, 20) << at.y;
    // The south bar begins at y 300, so the player has to stop outside it and within 20 units.
    EXPECT_GT(at.y, 280);
    EXPECT_LT(at.y, 300);

    // A click on open ground clears nothing of that, but is no "no way".
    click() = shared::Vec2{at.x - 100, at.y};
    app.update();
    // The earlier point stays after a later click that works. Code that reads no_way cannot take
    // its mere presence as news about the latest click.
    EXPECT_EQ(move.no_way, std::optional<shared::Vec2>{inside});
    for (int tick = 0; tick < 100 && click(); ++tick) app.update();
    EXPECT_FALSE(click().has_value());
    // Arrival counts from a short distance away, so the player may stop a little before the exact
    // point.
    EXPECT_NEAR(app.world().get<shared::Position>(me)->x, at.x - 100, 3.0f);
    EXPECT_EQ(move.no_way, std::optional<shared::Vec2>{inside});
}

// The key is down all the same; it is the typing flag that keeps it from becoming movement.
TEST_F(InputTest, NoKeyActsWhileATextFieldHasTheKeyboard) {
    app.insert_resource(engine::InterfaceFocus{.typing = true});
    app.keys().press(KeyCode::KeyD);
    app.update();
    EXPECT_EQ(app.input(), (MoveInput{0, 0}));
}

// The target is dropped, not kept for later: a map that arrives afterwards does not set off a walk
// from an old click.
TEST_F(InputTest, WithoutACollisionMapClickToMoveStandsAndForgetsTheTarget) {
    app.world().remove_resource<shared::world::CollisionMap>();
    click() = shared::Vec2{300, 100};
    app.update();
    EXPECT_EQ(app.input(), (MoveInput{0, 0}));
    EXPECT_FALSE(click().has_value());
}

TEST_F(InputTest, TheFightScriptFollowsTheCurrentTarget) {
    // The script is swapped after the plugin has started, so it has to be read on each tick and
    // not just at the start.
    app.world().resource_mut<client::player::BotScript>() = parse_bot("fight");
    // The target is straight north of the player. With no target the fight script would stand
    // still here, as y 100 is already below 330, so a step north can only come from CurrentTarget.
    const engine::Entity mob = app.world().spawn(shared::Position{100, 200});
    app.world().insert_resource(client::combat_ui::CurrentTarget{mob});
    app.update();
    EXPECT_EQ(app.input(), (MoveInput{0, 1}));
}

}  // namespace
