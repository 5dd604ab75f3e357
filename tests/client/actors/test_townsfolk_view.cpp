// Townsfolk: talkers at the stall and knocks at the door, closing a shop whose keeper left, the
// labels' ranges and prompts, the closed-stall signs and their opening times, chatter timing,
// the walk and work cells, the carried delivery and the shared sheet layout.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "actors_app.hpp"
#include "client/actors/npc.hpp"
#include "client/actors/player.hpp"
#include "client/actors/sheets.hpp"
#include "client/actors/townsfolk_view.hpp"
#include "client/inventory/inventory_plugin.hpp"
#include "client/panels/social_ui.hpp"
#include "client/world_view/lighting.hpp"
#include "client/world_view/render.hpp"
#include "engine/scene/sprite.hpp"
#include "engine/scene/transform.hpp"
#include "engine/scene/window.hpp"
#include "engine/ui/node.hpp"
#include "shared/env.hpp"
#include "shared/items.hpp"

namespace {

using namespace client::townsfolk_view;
using client::npc::OpenShop;
using client::npc::TownTalker;
using shared::townsfolk::Activity;
using shared::townsfolk::Townsfolk;

// Home and stall lie 500 units apart, and so do home and work. The label and sign ranges of 180
// and 200 therefore never reach two of these places at once.
constexpr shared::Vec2 kHome{100, 100}, kStall{600, 100}, kWork{100, 600};

// The sample's Uncle Lek (the smithy's keeper: asleep until 6, shop from 9) living in the
// harness's field at index 0.
struct TownsfolkTest : testing::Test {
    // Each frame reads the replicated Townsfolk, whose index points into the world map's list,
    // where the name and the places come from. The map is filled before the plugins are added, and
    // clearing it first makes Lek index 0.
    actors_app::ClientApp app{harness::kFrame};
    engine::Entity player;
    void SetUp() override {
        auto& world = app.w().resource_mut<shared::world::WorldMap>();
        world.townsfolk.clear();
        world.townsfolk.push_back({"lek", kHome, kWork, shared::Facing::Up, kStall, std::nullopt, std::nullopt});
        app.add_plugins(client::npc::NpcPlugin{}, TownsfolkViewPlugin{});
    }
    // The last field is the carrying flag, off for everyone until a test turns it on. Position and
    // activity are given separately, so a test may put a sleeper anywhere.
    engine::Entity folk(Activity activity, bool arrived, shared::Vec2 at, std::uint8_t index = 0) {
        return app.remote(shared::Position{at.x, at.y}, shared::Facing::Down, Townsfolk{index, activity, arrived, false});
    }
    // The component is changed in place and the position is left alone; a test that needs the
    // keeper to have moved has to move it as well.
    void set(engine::Entity e, Activity activity, bool arrived) {
        auto t = app.w().get_mut<Townsfolk>(e);
        t->activity = activity;
        t->arrived = arrived;
    }
    void stand_at(shared::Vec2 at) {
        // The player is spawned by the first call and moved by later ones, so a test that never
        // calls this runs without a local player.
        if (!app.w().alive(player)) player = app.w().spawn(shared::Position{at.x, at.y}, client::player::LocalPlayer{});
        *app.w().get_mut<shared::Position>(player) = shared::Position{at.x, at.y};
    }
    const TownTalker* talker(engine::Entity e) { return app.w().get<TownTalker>(e); }
    // Two kinds of "no text" are kept apart: no value means that no label entity was made, while
    // an empty string means that the label exists and shows nothing.
    std::optional<std::string> label(engine::Entity e) {
        const auto* view = app.w().get<TownsfolkView>(e);
        if (!view || !view->label) return std::nullopt;
        return app.w().get<engine::ui::Text>(*view->label)->value;
    }
    std::vector<std::string> signs() {
        std::vector<std::string> out;
        for (const auto& t : app.w().query<const engine::ui::Text, engine::With<StallSign>>()) out.push_back(t.value);
        return out;
    }
    // The world clock pinned so the day stands at `hour` (it moves 1.2 game minutes a real second).
    void clock_at(float hour) {
        // The day lasts 1200 s and starts 0.35 of a day in, so this is the second at which the
        // clock shows the hour. Hour 23 gives (0.9583 - 0.35 + 1) * 1200 = 1930. The added whole
        // day keeps early hours from going negative, as hour 0 would at -420, and does not change
        // the time of day.
        const double want = (hour / 24.0 - 0.35 + 1.0) * 1200.0;
        const double now = std::fmod(shared::unix_time(), 1200.0);
        // The offset makes up the difference between that second and the real time, so the result
        // does not depend on when the test runs.
        app.insert_resource(client::lighting::ClockOffset{want - now});
    }
    std::size_t bubbles() { return app.count<engine::With<client::social_ui::Bubble>>(); }
};

TEST_F(TownsfolkTest, AKeeperTalksAtItsStallOnceThereAndAsleepOnlyByAKnockAtItsDoor) {
    // The body stays at (500, 100) in every row. The expected points are the stall and the home,
    // so the talker's place is taken from the map and the arrived flag alone says whether the
    // keeper is there.
    const engine::Entity lek = folk(Activity::Shop, false, {500, 100});
    struct Case {
        Activity activity;
        bool arrived;
        std::optional<TownTalker> want;
    } cases[] = {
        {Activity::Shop, false, std::nullopt},
        {Activity::Shop, true, TownTalker{"smithy", "townsfolk.lek.name", kStall, false}},
        {Activity::Sleep, false, std::nullopt},
        {Activity::Sleep, true, TownTalker{"smithy", "townsfolk.lek.name", kHome, true}},
        {Activity::Work, true, std::nullopt},
        {Activity::Meal, true, std::nullopt},
    };
    // One entity runs through all rows in order, so a row that expects nothing after one that
    // expects a talker also proves that the old talker is taken away.
    for (const Case& c : cases) {
        set(lek, c.activity, c.arrived);
        app.frame();
        const TownTalker* t = talker(lek);
        EXPECT_EQ(t ? std::optional<TownTalker>(*t) : std::nullopt, c.want) << static_cast<int>(c.activity) << c.arrived;
    }
}

TEST_F(TownsfolkTest, AnAsleepKeeperHidesAndItsDoorLabelPromptsAKnockOnlyWithinReach) {
    const engine::Entity lek = folk(Activity::Sleep, true, kHome);
    stand_at({kHome.x + 200, kHome.y});  // beyond 180: no label is made
    app.frames(2);
    EXPECT_EQ(*app.w().get<engine::Visibility>(lek), engine::Visibility::Hidden);
    // No label entity exists yet, as the player has not been near enough; this is not the empty
    // text checked next.
    EXPECT_FALSE(label(lek));
    stand_at({kHome.x + 150, kHome.y});
    app.frame();
    EXPECT_EQ(label(lek), "");  // near enough for a label, too far to knock
    // At 72 units the knock is offered and at 150 it is not, although both are inside the label's
    // range of 180.
    stand_at({kHome.x + 72, kHome.y});
    app.frame();
    EXPECT_EQ(label(lek), "[E] Knock on Uncle Lek's door");
    set(lek, Activity::Work, false);  // up and away: visible, named
    stand_at({kHome.x + 10, kHome.y});
    app.frames(2);
    // The body inherits its visibility again rather than being forced visible. Its label has no
    // key prompt, since a keeper at work cannot be talked to.
    EXPECT_EQ(*app.w().get<engine::Visibility>(lek), engine::Visibility::Inherited);
    EXPECT_EQ(label(lek), "Uncle Lek");
}

TEST_F(TownsfolkTest, AKeeperOnItsWayLeavesTheSignUpAndArrivingTakesItDownForTheTalkPrompt) {
    clock_at(10.0f);  // shop hours by the plan
    // Lek is 160 units from the player, inside the name range, while the player is 60 from the
    // stall and sees its sign.
    const engine::Entity lek = folk(Activity::Shop, false, {kStall.x - 100, kStall.y});
    stand_at({kStall.x + 60, kStall.y});
    app.frames(2);
    // The clock says shop hours but the stall is still unmanned, so the sign stays. It names no
    // opening time because by the plan the stall is open already.
    EXPECT_EQ(signs(), std::vector<std::string>{"Closed · at work"});
    EXPECT_EQ(label(lek), "Uncle Lek");
    set(lek, Activity::Shop, true);
    *app.w().get_mut<shared::Position>(lek) = shared::Position{kStall.x, kStall.y};
    app.frames(2);
    EXPECT_TRUE(signs().empty());
    EXPECT_EQ(label(lek), "[E] Uncle Lek");
    // At night the closed stall says why and when it opens, only within 200 units.
    set(lek, Activity::Sleep, true);
    clock_at(23.0f);
    app.frame();
    // The reason comes from the keeper's present activity and the time from its day plan: the next
    // shop entry after 23:00 is at 9 the next morning.
    EXPECT_EQ(signs(), std::vector<std::string>{"Closed · asleep, knock on the door · opens at 09:00"});
    // Half a unit beyond the range is enough to remove the sign.
    stand_at({kStall.x + 200.5f, kStall.y});
    app.frame();
    EXPECT_TRUE(signs().empty());
}

TEST_F(TownsfolkTest, TheDoorLabelAndTheStallSignAreCentredOnTheirPointsAtAnyInterfaceScale) {
    // The camera on the home door, a canvas of 2 pixels a unit; the stall lies 500 units east.
    app.w().spawn(client::render::WorldCamera{}, engine::Transform::from_xyz(kHome.x, kHome.y, 0));
    app.w().spawn(client::render::Canvas{}, engine::Transform{}.with_scale({1, 1, 2}));
    engine::Window window;
    window.physical_width = 1280;
    window.physical_height = 720;
    app.w().spawn(window, engine::PrimaryWindow{});
    // With an interface scale of 2, a screen pixel is half an interface unit. Screen positions
    // must be halved before they are written to a node, while offsets already in interface units
    // must not.
    app.insert_resource(engine::ui::UiScale{2});
    const engine::Entity lek = folk(Activity::Sleep, true, kHome);
    stand_at({kHome.x + 150, kHome.y});  // within 180 of the door
    clock_at(23.0f);
    app.frames(2);
    const auto& label = *app.w().get<engine::ui::Node>(*app.w().get<TownsfolkView>(lek)->label);
    // The door is at the window's centre, pixel 640, which is 320 in interface units; taking 90
    // off puts the left edge at 230. Dividing the 90 as well would push the label to the right at
    // this scale.
    EXPECT_EQ(label.left, engine::ui::px(640.0f / 2 - 90));  // over the door, 84 up
    // The 84 world units are doubled to pixels and then halved with the rest: (360 - 168) / 2 is
    // 96, less 16 gives 80.
    EXPECT_EQ(label.top, engine::ui::px((360.0f - 84 * 2) / 2 - 16));
    // Only the player moves; the camera stays on the door. That is why the stall's point is
    // expected 1000 pixels to the right of the centre.
    stand_at({kStall.x + 100, kStall.y});  // within 200 of the stall
    app.frame();
    std::vector<engine::ui::Node> signs;
    for (const auto& n : app.w().query<const engine::ui::Node, engine::With<StallSign>>()) signs.push_back(n);
    ASSERT_EQ(signs.size(), 1u);
    // (640 + 1000) / 2 is 820, and half of the sign's width of 220 comes off, leaving 710.
    EXPECT_EQ(signs[0].left, engine::ui::px((640.0f + 500 * 2) / 2 - 110));  // over the stall, 64 up
    EXPECT_EQ(signs[0].top, engine::ui::px((360.0f - 64 * 2) / 2 - 18));
    EXPECT_EQ(signs[0].width, engine::ui::px(220));
}

// Two stalls 100 units apart, seen at one pixel a unit: their 220 px signs would lie over each
// other. The one lower on the screen stays over its stall; the other is lifted clear of it.
TEST(StallSign, SignsOfStallsSideBySideAreLiftedApart) {
    // This test compares measured rectangles, so it needs an app that really lays nodes out, and
    // it repeats the set-up that the fixture does elsewhere.
    harness::ClientApp app;  // laid out, in the interface's font
    auto& world = app.w().resource_mut<shared::world::WorldMap>();
    world.townsfolk.clear();
    world.townsfolk.push_back({"lek", kHome, kWork, shared::Facing::Up, {600, 100}, std::nullopt, std::nullopt});
    // The second stall is 10 units farther north, so its sign starts out 10 pixels higher on the
    // screen. This settles which of the two keeps its place.
    world.townsfolk.push_back({"pen", kHome, kWork, shared::Facing::Up, {700, 110}, std::nullopt, std::nullopt});
    app.add_plugins(client::npc::NpcPlugin{}, TownsfolkViewPlugin{});
    // The camera is midway between the stalls, so they appear 50 pixels to either side of pixel
    // 640.
    app.w().spawn(client::render::WorldCamera{}, engine::Transform::from_xyz(650, 100, 0));
    app.w().spawn(client::render::Canvas{}, engine::Transform{});
    engine::Window window;
    window.physical_width = 1280;
    window.physical_height = 720;
    app.w().spawn(window, engine::PrimaryWindow{});
    for (std::uint8_t i = 0; i < 2; ++i)
        app.remote(shared::Position{kHome.x, kHome.y}, shared::Facing::Down, Townsfolk{i, Activity::Sleep, true, false});
    app.w().spawn(shared::Position{650, 100}, client::player::LocalPlayer{});
    // Pinned to 23:00 by the same sum as in the fixture, so both keepers are in bed and both
    // stalls carry a sign.
    const double want = (23.0 / 24.0 - 0.35 + 1.0) * 1200.0;
    app.insert_resource(client::lighting::ClockOffset{want - std::fmod(shared::unix_time(), 1200.0)});
    // Several frames pass so that the signs are made and laid out before their rectangles are
    // read.
    app.frames(4);

    std::vector<engine::Entity> signs = app.nodes<StallSign>();
    ASSERT_EQ(signs.size(), 2u);
    // The order in which the nodes come back says nothing about the stalls, so they are sorted by
    // index: Lek's sign first, Pen's second.
    std::sort(signs.begin(), signs.end(), [&](engine::Entity a, engine::Entity b) {
        return app.w().get<StallSign>(a)->index < app.w().get<StallSign>(b)->index;
    });
    const engine::ui::Rect lek = app.rect(signs[0]), pen = app.rect(signs[1]);
    // A sign that was never laid out would have no height, and the checks for overlap below would
    // then mean little.
    ASSERT_GT(lek.height(), 10);
    EXPECT_EQ(app.w().get<engine::ui::Node>(signs[0])->top, engine::ui::px(360 - 64 - 18)) << "where it belongs";
    // The signs span 480 to 700 and 580 to 800 across, an overlap of 120 pixels. Only the height
    // may change to part them; the left edges stay as they are.
    EXPECT_EQ(app.w().get<engine::ui::Node>(signs[0])->left, engine::ui::px(640 - 50 - 110));
    EXPECT_EQ(app.w().get<engine::ui::Node>(signs[1])->left, engine::ui::px(640 + 50 - 110)) << "still over its stall";
    // Screen y grows downwards, so y1 is the bottom of the upper sign and y0 the top of the lower
    // one. Together the two checks allow a gap of 0 to 4 pixels.
    EXPECT_LE(pen.y1, lek.y0) << "lifted above the other sign";
    EXPECT_GE(pen.y1, lek.y0 - 4) << "and no further than it must";
}

TEST(StallSign, OpeningTimesRoundToTheMinuteAndCarry) {
    struct Case {
        float hour;
        const char* want;
    } cases[] = {{6.5f, "06:30"}, {6.999f, "07:00"}, {9.25f, "09:15"}, {0.0f, "00:00"}, {23.999f, "00:00"}, {13.0f / 60.0f, "00:13"}};
    for (const Case& c : cases) EXPECT_EQ(clock_text(c.hour), c.want) << c.hour;

    shared::lang::Lang lang;
    lang.fallback = {{"townsfolk.sign.sleep", "Asleep"}, {"townsfolk.sign.work", "Away"},
                     {"townsfolk.sign.opens", "{sign} · opens at {time}"}};
    // Entries are in order of their starting hour, and each lasts until the next one begins.
    const std::vector<shared::townsfolk::DayEntry> day = {{0.0f, Activity::Sleep}, {6.5f, Activity::Shop}, {12.0f, Activity::Work}, {20.0f, Activity::Sleep}};
    // At 23:59 no shop entry is left today, so the search has to go on from the start of the plan
    // and finds 6.5, which is 06:30.
    EXPECT_EQ(sign_text(lang, day, 23.0f + 59.0f / 60.0f), "Asleep · opens at 06:30");  // wraps to tomorrow
    EXPECT_EQ(sign_text(lang, day, 7.0f), "Away");  // shopping by the plan: no time
    // A plan without any shop entry must end the search and leave the time out instead of going
    // round for ever.
    EXPECT_EQ(sign_text(lang, std::vector<shared::townsfolk::DayEntry>{{0.0f, Activity::Work}}, 3.0f), "Away");
}

TEST_F(TownsfolkTest, AShopWindowClosesWhenItsKeeperLeavesOrWakesButAnNpcShopStays) {
    const engine::Entity lek = folk(Activity::Sleep, true, kHome);
    // A frame has to pass before the talker exists; without it the next line would dereference
    // null.
    app.frame();
    app.w().resource_mut<OpenShop>().shop = *talker(lek);  // knocked up
    app.frame();
    // The window must survive a frame in which nothing changed, or the closing checked below would
    // prove nothing.
    EXPECT_TRUE(app.w().resource<OpenShop>().shop);
    set(lek, Activity::Work, false);  // it wakes: the knocked-up window goes
    app.frames(2);
    EXPECT_FALSE(app.w().resource<OpenShop>().shop);

    set(lek, Activity::Shop, true);
    app.frame();
    // This window was opened at the stall, the one above at the door. Both have to close once the
    // keeper no longer offers that talk.
    app.w().resource_mut<OpenShop>().shop = *talker(lek);
    app.frame();
    set(lek, Activity::Meal, false);  // off to eat: the stall's window goes
    app.frames(2);
    EXPECT_FALSE(app.w().resource<OpenShop>().shop);

    // This shop belongs to no townsfolk at all, and no entity here offers it. Closing every window
    // without a matching townsfolk would wrongly shut it.
    app.w().resource_mut<OpenShop>().shop = TownTalker{"herbalist", "npc.herbalist", {384, 192}, false};
    app.frames(2);
    EXPECT_TRUE(app.w().resource<OpenShop>().shop);
}

TEST_F(TownsfolkTest, NamesShowWithin180AndStayAsEmptyLabelsFartherOut) {
    const engine::Entity lek = folk(Activity::Work, true, kWork);
    // The limit is inclusive: nothing at 180.01, the name at exactly 180.
    stand_at({kWork.x + 180.01f, kWork.y});
    app.frame();
    EXPECT_FALSE(label(lek));
    stand_at({kWork.x + 180, kWork.y});
    app.frame();
    EXPECT_EQ(label(lek), "Uncle Lek");
    stand_at({kWork.x + 400, kWork.y});
    app.frame();
    // Once made, the label is kept and only its text is emptied, in contrast to the first check,
    // where the player had never been in range.
    EXPECT_EQ(label(lek), "");
    // The label is a separate entity, so it has to be cleaned up when its owner goes, or it would
    // be left behind empty.
    app.w().despawn(lek);  // the label goes with its townsfolk
    app.frame();
    EXPECT_EQ(app.count<engine::With<TownsfolkLabel>>(), 0u);
}

TEST_F(TownsfolkTest, TheFirstLineComesAfterEightSecondsThenEveryFortyAndNeverInBed) {
    // The player stands in reach from the start, so the first line is held back by the timer
    // alone.
    stand_at({kWork.x + 30, kWork.y});
    const engine::Entity lek = folk(Activity::Work, true, kWork);
    app.seconds(7.9);
    EXPECT_EQ(bubbles(), 0u);
    // 7.9 s and 0.2 s make 8.1 s, just past the first wait of 8.
    app.seconds(0.2);
    ASSERT_EQ(bubbles(), 1u);
    for (auto [bubble, text] : app.w().query<const client::social_ui::Bubble, const engine::ui::Text>()) {
        EXPECT_EQ(bubble.speaker, lek);
        EXPECT_EQ(text.value, "Best to forge early, while the hearth is hot.");
    }
    // The second line is due at 8 + 40 = 48 s. This step ends at 47.9 s and the next one at 48.2
    // s.
    app.seconds(39.8);
    EXPECT_EQ(bubbles(), 1u);
    app.seconds(0.3);
    // Old bubbles are not removed in this test, so the count works as a running total of lines
    // spoken.
    EXPECT_EQ(bubbles(), 2u);
    // Out of reach the timer waits at zero; a sleeper never speaks, even beside the player.
    stand_at({kWork.x + 64.5f, kWork.y});
    // 45 s is longer than the wait of 40, so the timer has certainly run out while the player is
    // too far away to hear.
    app.seconds(45);
    EXPECT_EQ(bubbles(), 2u);
    set(lek, Activity::Sleep, false);
    stand_at({kWork.x, kWork.y});
    app.seconds(1);
    EXPECT_EQ(bubbles(), 2u);
    set(lek, Activity::Meal, false);
    // A single frame is enough because the timer was already at zero. Had it started again in bed
    // or out of reach, the line would still be far off.
    app.frame();
    EXPECT_EQ(bubbles(), 3u);
}

TEST(TownsfolkCells, WalkingCyclesEightFramesAt15InItsRowAndAWorkerAtWorkBobs) {
    using shared::Facing;
    // A row has nine cells: the first is the standing pose, the other eight are the walk. Facing
    // left starts at 9, right at 18 and up at 27. At 7/15 s the walk is in its eighth frame, so 9
    // + 8, and at 8/15 s it is back at 9 + 1. The small extra time keeps rounding from landing
    // just before a frame's edge. An idle time of 0.1 still walks, 0.12 stands.
    struct Case {
        Facing facing;
        float idle, clock;
        std::uint32_t want;
    } cases[] = {
        {Facing::Down, 0.0f, 0.0f, 1},       {Facing::Down, 0.0f, 1.0f / 15.0f + 1e-4f, 2},
        {Facing::Left, 0.1f, 7.0f / 15.0f + 1e-4f, 9 + 8}, {Facing::Left, 0.0f, 8.0f / 15.0f + 1e-4f, 9 + 1},
        {Facing::Up, 0.12f, 0.3f, 27},       {Facing::Right, 5.0f, 0.0f, 18},
    };
    for (const Case& c : cases) EXPECT_EQ(body_cell(c.facing, c.idle, c.clock), c.want) << c.idle << " " << c.clock;

    const Townsfolk working{0, Activity::Work, true, false};
    int low = 0;
    constexpr int kSteps = 625;  // one 0.625 s rhythm in milliseconds
    // Each true comparison adds one, so low counts the milliseconds in which the body is sunk by
    // one unit.
    for (int i = 0; i < kSteps; ++i) low += work_bob(working, 1.0f, static_cast<float>(i) / 1000.0f) == 1.0f;
    // The body is down for 35 percent of the rhythm, or 218.75 of 625 steps; the margin of 2 takes
    // up the rounding at the edges.
    EXPECT_NEAR(low, 0.35 * kSteps, 2);
    // An idle time of 0.05 is below the 0.12 at which a body counts as standing, so it does not
    // bob even at its place of work.
    EXPECT_EQ(work_bob(working, 0.05f, 0.1f), 0.0f);  // walking
    EXPECT_EQ(work_bob({0, Activity::Work, false, false}, 1.0f, 0.1f), 0.0f);  // not there yet
    EXPECT_EQ(work_bob({0, Activity::Shop, true, false}, 1.0f, 0.1f), 0.0f);
}

TEST_F(TownsfolkTest, ABodyWalksItsCyclePlacedOnWholeUnitsAndSinksAtWork) {
    // Fractions are chosen so that rounding shows: x goes down to 200 and y up to 301.
    const engine::Entity lek = folk(Activity::Work, true, {200.4f, 300.6f});
    app.frames(3);
    const auto* t = app.w().get<engine::Transform>(lek);
    EXPECT_EQ(t->translation.x, 200.0f);
    // Both values are right, as the body may be in the low part of its bob, one unit down.
    EXPECT_TRUE(t->translation.y == 301.0f || t->translation.y == 300.0f);
    // The sort key keeps the exact y, without rounding or bob; otherwise a worker could change its
    // drawing order with each stroke.
    EXPECT_FLOAT_EQ(app.w().get<client::render::YSort>(lek)->key, 300.6f);
    std::set<std::uint32_t> cells;
    for (int i = 0; i < 40; ++i) {
        // The body moves in every frame, so it never idles long enough for the standing cell 0 to
        // turn up in the set. It moves east while still facing Down, which shows that the row
        // comes from Facing and not from the movement.
        app.w().get_mut<shared::Position>(lek)->x += 1;
        app.frame();
        cells.insert(app.w().get<engine::Sprite>(lek)->atlas->index);
    }
    EXPECT_EQ(cells, (std::set<std::uint32_t>{1, 2, 3, 4, 5, 6, 7, 8}));  // facing Down: row 0
}

TEST_F(TownsfolkTest, ADeliveryRidesOverTheHeadUnlessItsItemIsUnknown) {
    app.insert_resource(client::inventory::ItemIcons{});
    auto& world = app.w().resource_mut<shared::world::WorldMap>();
    // The new entry is the second in the list, which is why the entity is made with index 1.
    world.townsfolk.push_back({"pla", kHome, kWork, shared::Facing::Left, kStall, std::nullopt, std::nullopt});
    const engine::Entity pla = folk(Activity::Deliver, false, {300, 300}, 1);
    app.frame();
    // Being on a delivery is not enough: the item appears only with the carrying flag.
    EXPECT_EQ(app.count<engine::With<CarriedItem>>(), 0u);
    app.w().get_mut<Townsfolk>(pla)->carrying = true;
    app.frames(2);
    ASSERT_EQ(app.count<engine::With<CarriedItem>>(), 1u);
    for (auto [t, key] : app.w().query<const engine::Transform, const client::render::YSort, engine::With<CarriedItem>>()) {
        EXPECT_EQ(t.translation.x, 300.0f);
        EXPECT_EQ(t.translation.y, 344.0f);
        // The body sorts by its own y of 300. One less for the item keeps the two from tying, so
        // their order does not flicker.
        EXPECT_EQ(key.key, 299.0f);
    }
    app.w().get_mut<Townsfolk>(pla)->carrying = false;
    app.frames(2);
    EXPECT_EQ(app.count<engine::With<CarriedItem>>(), 0u);

    // The item to carry is looked up by the townsfolk's id in the item data, so the entry is
    // spoiled there. An unknown item must lead to no sprite at all, and to no failure.
    app.w().resource_mut<shared::items::ItemDb>().townsfolk.at("pla").delivers.front().item = "no_such_item";
    app.w().get_mut<Townsfolk>(pla)->carrying = true;
    app.frames(2);
    EXPECT_EQ(app.count<engine::With<CarriedItem>>(), 0u);
}

TEST_F(TownsfolkTest, ArrivalsShareOneSheetLayoutAndAnUnknownIndexGetsNoBody) {
    // The count is taken before anyone arrives, so layouts that other parts have already added do
    // not disturb the comparison.
    const auto before = app.w().resource<engine::Assets<engine::TextureAtlasLayout>>().len();
    const engine::Entity a = folk(Activity::Work, true, kWork);
    const engine::Entity b = folk(Activity::Work, true, kWork);
    // The list has a single entry, so index 7 points past its end. Such an entity has to be
    // skipped before the list is read.
    const engine::Entity stranger = folk(Activity::Work, true, kWork, 7);
    app.frame();
    // All three arrive in the same frame, so the layout made for the first has to be at hand for
    // the second at once, not only from the next frame on.
    EXPECT_EQ(app.w().resource<engine::Assets<engine::TextureAtlasLayout>>().len(), before + 1);
    EXPECT_EQ(app.w().get<engine::Sprite>(a)->atlas->layout, app.w().get<engine::Sprite>(b)->atlas->layout);
    EXPECT_FALSE(app.w().get<engine::Sprite>(stranger));
    // The stranger gets no view either, so nothing later tries to label it.
    EXPECT_FALSE(app.w().get<TownsfolkView>(stranger));
}

}  // namespace
