// The harness itself: a button driven through the engine's picking path (a click, a 3 px wobble,
// a 10 px drag onto another node), the fake client's senders and receivers, the recorders,
// the clocks and the fixture's data.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "client_app.hpp"
#include "client/actors/player.hpp"
#include "client/shell/audio.hpp"
#include "engine/ui/node.hpp"
#include "net/layer.hpp"
#include "shared/lang.hpp"
#include "shared/protocol/chat.hpp"
#include "shared/protocol/session.hpp"

namespace {

namespace ui = engine::ui;
using harness::ClientApp;
using Kind = harness::PointerEvent::Kind;

// Checks the test harness against small scenes, comparing exact event lists, message lists and
// clock values. The ButtonUi tests drive the pointer over a laid-out button and slot, then drain
// the recorded events through events(), so each comparison covers what happened since the previous
// drain. The other tests add systems that note what each frame saw, or read the harness's
// recorders and resources directly. Each test has its own ClientApp, so nothing recorded in one
// reaches another. The empty structs are markers by which nodes are looked up.
struct Button {};
struct Slot {};
struct Caption {};
struct Nothing {};
struct Numbered {
    int n = 0;
};

// Absolute placement fixes the rectangle in window pixels, so tests can work out by hand where the
// pointer lands.
ui::Node box(float left, float top, float width, float height) {
    ui::Node n;
    n.position = ui::Position::Absolute;
    n.left = ui::px(left);
    n.top = ui::px(top);
    n.width = ui::px(width);
    n.height = ui::px(height);
    return n;
}

// A 100 x 40 button at (100, 100) that clicks when clicked, and a slot at (300, 100) to drop on.
// Its label fills its height and covers its centre: the label is what the pointer is over, and
// its events bubble up to the button.
struct ButtonUi : ::testing::Test {
    ClientApp app;
    engine::Entity button, slot, caption;

    void SetUp() override {
        auto& w = app.w();
        button = w.spawn(box(100, 100, 100, 40), ui::Interaction::None, Button{});
        caption = w.spawn(ui::Node{}, ui::Text{"press me"}, Caption{});
        // Being a child is what lets the caption's clicks reach the button's observer and what
        // hides the caption along with the button.
        w.add_child(button, caption);
        slot = w.spawn(box(300, 100, 40, 40), Slot{});
        // The sound is the evidence of a click at the button, as the recorded events name the
        // caption as their target.
        w.observe(button, [](engine::Trigger<ui::Click>, engine::MessageWriter<client::audio::Sfx> sfx) {
            sfx.write({"ui.click", std::nullopt});
        });
        // One frame lays the nodes out; before it there are no rectangles to aim the pointer at.
        app.frame();
    }
    // The events since the last call; `drags`: only those of dragging and dropping.
    std::vector<harness::PointerEvent> events(bool drags = false) {
        std::vector<harness::PointerEvent> out;
        for (const auto& e : app.pointer_events())
            if (!drags || (e.kind != Kind::Over && e.kind != Kind::Out)) out.push_back(e);
        // Everything is cleared, including the Over and Out events that the filter left out, so a
        // filtered call also discards them.
        app.clear_pointer_events();
        return out;
    }
};

TEST_F(ButtonUi, NodesAreFoundByMarkerAndReadAsLaidOut) {
    EXPECT_EQ(app.node<Button>(), button);
    EXPECT_EQ(app.node<Caption>(), caption);
    EXPECT_EQ(app.text(caption), "press me");
    EXPECT_GT(app.rect(caption).width(), 20) << "shaped in the harness's font";
    EXPECT_TRUE(app.rect(button).contains({150, 120}) && app.rect(caption).contains({150, 120}));
    // The rectangle holds edges, not a size: 100 + 100 gives the right edge 200 and 100 + 40 the
    // bottom edge 140.
    EXPECT_EQ(app.rect(button), (ui::Rect{100, 100, 200, 140}));
    EXPECT_TRUE(app.visible(button));
    // Hiding the button and then asking about the caption shows that visibility is inherited, as
    // the caption's own setting is untouched.
    app.w().insert(button, ui::Visibility::Hidden);
    app.frame();
    EXPECT_FALSE(app.visible(caption)) << "hidden with its parent";
    EXPECT_TRUE(app.nodes<Nothing>().empty());
    // Two nodes carry the same marker type, so the lookup has to go by the value inside it.
    const auto second = app.w().spawn(ui::Node{}, Numbered{2});
    app.w().spawn(ui::Node{}, Numbered{1});
    EXPECT_EQ(app.node_where<Numbered>([](const Numbered& m) { return m.n == 2; }), second);
}

TEST_F(ButtonUi, AClickIsOverPressAndReleaseOnTheSameNode) {
    app.pointer().over(button);
    EXPECT_EQ(events(), (std::vector<harness::PointerEvent>{{Kind::Over, caption, {}}}));
    EXPECT_EQ(app.interaction(button), ui::Interaction::Hovered);
    app.pointer().press();
    EXPECT_EQ(app.interaction(button), ui::Interaction::Pressed);
    EXPECT_TRUE(events().empty()) << "a press alone makes no event";
    app.pointer().release();
    EXPECT_EQ(events(), (std::vector<harness::PointerEvent>{{Kind::Click, caption, {}}}));
    EXPECT_EQ(app.sounds(), (std::vector<harness::Heard>{harness::heard("ui.click")}));
}

// The press is at the button's centre, x 150, and the button ends at x 200. Moves of 3 and 10 px
// end at 153 and 160, still inside; 80 px ends at 230, in the gap before the slot at 300. The drag
// begins in every case, so what separates a click from no click is the node under the pointer at
// release.
TEST_F(ButtonUi, AnyMoveWithTheButtonHeldIsADragAndTheReleaseDecidesTheClick) {
    struct Case {
        const char* name;
        float move;       // along x, after the press
        bool back;        // back onto the button before the release
        bool clicked;
    };
    const Case cases[] = {
        {"a 3 px wobble stays on the button", 3, false, true},
        {"10 px stay on the button", 10, false, true},
        {"80 px leave it", 80, false, false},
        {"80 px and back", 80, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        app.pointer().over(button);
        app.pointer().press();
        // Drops the Over event from the approach, so the next comparison starts at the press.
        events();
        app.pointer().move_by({c.move, 0});
        EXPECT_EQ(events(true), (std::vector<harness::PointerEvent>{{Kind::DragStart, caption, {}},
                                                                    {Kind::Drag, caption, {c.move, 0}}}));
        if (c.back) app.pointer().over(button);
        // Drops the events of the way back, leaving those of the release alone to be examined
        // below.
        events();
        app.clear_sounds();
        app.pointer().release();
        auto released = events(true);
        ASSERT_FALSE(released.empty());
        EXPECT_EQ(released.back().kind, Kind::DragEnd);
        // A click is reported ahead of the DragEnd. Without a click the first event left is of
        // another kind, so this one comparison covers both outcomes.
        EXPECT_EQ(released.front().kind == Kind::Click, c.clicked);
        EXPECT_EQ(app.sounds().size(), c.clicked ? 1u : 0u);
        // Takes the pointer off the button so that the next case begins with a fresh approach.
        app.pointer().leave();
    }
}

TEST_F(ButtonUi, ADragFromTheButtonDropsOnTheNodeUnderThePointer) {
    // The drag distances count from the press rather than from the previous move: first 10, then
    // 320 - 150 = 170. The drop is reported on the slot, while the drag's own events stay with the
    // caption where it began.
    app.pointer().drag(button, slot);
    // From the button's centre (150, 120) to the slot's (320, 120).
    EXPECT_EQ(events(true), (std::vector<harness::PointerEvent>{{Kind::DragStart, caption, {}},
                                                                {Kind::Drag, caption, {10, 0}},
                                                                {Kind::Drag, caption, {170, 0}},
                                                                {Kind::DragDrop, slot, {}},
                                                                {Kind::DragEnd, caption, {170, 0}}}))
        << "no click: released away from the button";
}

// The system answers each line it receives, so one exchange tests both directions. It also stores
// one entry per frame, empty ones included, which makes the index in seen the frame number.
TEST(FakeClient, RecordsWhatModulesSendAndFeedsWhatTheServerSends) {
    ClientApp app;
    std::vector<std::vector<shared::chat::ChatLine>> seen;  // per frame
    app.add_systems(engine::Schedule::Update,
                    [&](engine::Query<net::MessageReceiver<shared::chat::ChatLine>, engine::With<net::ClientMarker>> in,
                        engine::Query<net::MessageSender<shared::chat::ChatSend>, engine::With<net::Connected>> out) {
                        std::vector<shared::chat::ChatLine> frame;
                        for (auto r : in)
                            for (const auto& line : r.read().received) {
                                frame.push_back(line);
                                for (auto s : out) s->send<shared::ControlChannel>({{}, "heard " + line.text});
                            }
                        seen.push_back(frame);
                    });
    ASSERT_TRUE(app.client());
    EXPECT_TRUE(app.w().has<net::ClientMarker>(app.client()));
    app.frame();
    shared::chat::ChatLine line;
    line.text = "hello";
    app.receive(line);
    // Two frames are needed: one to deliver the line and one to show that it is not delivered
    // again.
    app.frames(2);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_TRUE(seen[0].empty());
    EXPECT_EQ(seen[1], (std::vector<shared::chat::ChatLine>{line})) << "arrives in the next frame";
    EXPECT_TRUE(seen[2].empty()) << "and is gone the frame after";
    // take_sent hands over the messages and empties the record, which the next check relies on.
    EXPECT_EQ(app.take_sent<shared::chat::ChatSend>(), (std::vector<shared::chat::ChatSend>{{{}, "heard hello"}}));
    EXPECT_TRUE(app.sent<shared::chat::ChatSend>().empty());
}

// The harness reports misuse as a test failure, so the failure is caught here and its text
// compared. A hello travels from client to server and a chat line from server to client, and each
// is used the wrong way round.
TEST(FakeClient, MessagesOfTheWrongDirectionAreTestFailures) {
    ClientApp app;
    EXPECT_NONFATAL_FAILURE(app.receive(shared::ClientHello{37}), "is not received by the client");
    EXPECT_NONFATAL_FAILURE((void)app.sent<shared::chat::ChatLine>(), "is not sent by the client");
}

TEST(FakeClient, SpawnsRemoteEntitiesAndTheOwnPlayerAsReplicationWould) {
    ClientApp app;
    app.add_plugins(client::player::PlayerPlugin{});
    const auto slime = app.remote(shared::Position{400, 100}, shared::combat::MobKind::Slime);
    const auto me = app.own_player(shared::Position{160, 256});
    app.frames(10);
    // Both entities need distinct server identities, or one could be taken for the other.
    EXPECT_NE(app.w().get<net::Replicated>(slime)->server_entity, app.w().get<net::Replicated>(me)->server_entity);
    EXPECT_TRUE(app.w().has<client::player::LocalPlayer>(me));
    EXPECT_FALSE(app.w().has<client::player::LocalPlayer>(slime));
    // Input messages are sent even while standing still, so ten frames must leave the position
    // exactly as spawned.
    EXPECT_EQ(*app.w().get<shared::Position>(me), (shared::Position{160, 256})) << "no input, no move";
    EXPECT_FALSE(app.sent<shared::InputMessageOf<shared::MoveInput>>().empty()) << "its inputs go to the server";
}

TEST(Recorders, KeepTheOnScreenLogInOrder) {
    ClientApp app(harness::Options::bare(harness::kFrame));
    app.w().write_message(client::loot::LogMessage{"one", {}});
    app.frame();
    app.w().write_message(client::loot::LogMessage{"two", {}});
    // The extra frames would show a message recorded twice, or an earlier one lost.
    app.frames(3);
    EXPECT_EQ(app.log_texts(), (std::vector<std::string>{"one", "two"}));
}

TEST(Clock, FramesLastASixtiethAndTicksRunEverySecondFrame) {
    ClientApp app;
    app.seconds(1.0);
    // One second is 60 frames, and a tick every second frame gives 30. Both tick counters must
    // agree on it.
    EXPECT_EQ(app.w().resource<engine::FixedTime>().tick, 30u);
    EXPECT_EQ(app.w().resource<net::SimTick>().value, 30u);
    EXPECT_NEAR(app.w().resource<engine::Time>().elapsed_secs(), 1.0, 1e-6);
}

TEST(Keyboard, AKeyIsPressedInOneFrameAndReleasedInTheNextTextArrivesTypedAndTheWheelTurns) {
    ClientApp app;
    std::vector<std::string> seen;  // per frame: what was just pressed or released, and typed
    app.add_systems(engine::Schedule::Update, [&](engine::Res<engine::ButtonInput<engine::KeyCode>> keys,
                                                  engine::MessageReader<engine::ReceivedText> text) {
        std::string frame;
        if (keys->just_pressed(engine::KeyCode::KeyO)) frame += "O down";
        if (keys->just_released(engine::KeyCode::KeyO)) frame += "O up";
        for (const auto& t : text.read()) frame += t.text;
        // One entry per frame, even when nothing happened, so the expected list also fixes the
        // number of frames: two for the key and one for the text.
        seen.push_back(frame);
    });
    app.key(engine::KeyCode::KeyO);
    app.type("ปิ่น");
    EXPECT_EQ(seen, (std::vector<std::string>{"O down", "O up", "ปิ่น"}));

    float wheel = 0;
    app.add_systems(engine::Schedule::Update, [&](engine::MessageReader<engine::MouseWheel> turns) {
        // Summing the turns exposes a repeated delivery: seen twice, the turn would give -4.
        for (const auto& t : turns.read()) wheel += t.y;
    });
    app.pointer().wheel(-2);
    EXPECT_EQ(wheel, -2);
}

TEST(Fixture, IsTheSmallFieldWithTheSamplesItemsAndEnglishTexts) {
    ClientApp app;
    const auto& map = app.w().resource<shared::world::WorldMap>();
    ASSERT_EQ(map.sections.size(), 1u);
    EXPECT_EQ(map.sections.front().name, "field");
    EXPECT_EQ(map.spawn, (shared::Vec2{160, 256}));
    EXPECT_EQ(map.plots.size(), 1u);
    EXPECT_FALSE(app.w().resource<shared::items::ItemDb>().items.empty()) << "the sample's items";
    EXPECT_EQ(app.w().resource<shared::lang::Lang>().get("item.fish.name"), "Fish");
    // A second app beside the first shows that the language belongs to each app and is not shared.
    ClientApp thai({.lang = "th"});
    EXPECT_EQ(thai.w().resource<shared::lang::Lang>().code, "th");
}

}  // namespace
