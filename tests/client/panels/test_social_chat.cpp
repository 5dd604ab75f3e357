// The chat: typed lines turned into requests (the command table), lines from the server turned
// into log entries, the log's cap and fade, the box opening and closing, the hot keys, bubbles,
// the restart and kick notices, and the game-master line at start.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "client/login/reconnect.hpp"
#include "client/world_view/render.hpp"
#include "engine/scene/transform.hpp"
#include "engine/scene/window.hpp"
#include "net/entity_map.hpp"
#include "panels/social_app.hpp"
#include "shared/movement.hpp"

namespace {

using namespace social_test;
using client::social_ui::Bubble;
using client::social_ui::Chat;
using client::social_ui::ChatEntry;
using client::social_ui::Rgba;
using C = chat::Channel;

// One row of the command table: what is typed, the requests it must send, and what it must add to
// the log. A line refused on the client has no requests, only a notice.
struct Typed {
    std::string line;
    std::vector<Sent> sent;
    std::vector<std::string> notices;  // English texts added to the log
};

// Inheriting from the app as well lets the tests call its helpers directly; GoogleTest builds a
// new object for each test, so no chat state is shared between them.
class ChatBox : public ::testing::Test, public SocialApp {};

TEST_F(ChatBox, TypedLinesBecomeTheRequestsOfTheCommandTable) {
    const std::string invalid = "Unknown command, type /help";
    // The command word ignores case, as /W shows, but the words after it do not: "Add" and "ON"
    // are refused. Quotes let a name hold blanks and must be closed. Commands without an argument
    // ignore what follows them, while a new guild's name takes the rest of the line.
    const std::vector<Typed> cases = {
        {"hello there", {chat::ChatSend{{C::Say{}}, "hello there"}}, {}},
        {"  /s   hi  ", {chat::ChatSend{{C::Say{}}, "hi"}}, {}},
        {"/g sale at the square", {chat::ChatSend{{C::World{}}, "sale at the square"}}, {}},
        {"/party come", {chat::ChatSend{{C::Party{}}, "come"}}, {}},
        {"/gc hi all", {chat::ChatSend{{C::Guild{}}, "hi all"}}, {}},
        {"/W Bob hi", {chat::ChatSend{{C::Whisper{"Bob"}}, "hi"}}, {}},
        {"/w Bob hi", {chat::ChatSend{{C::Whisper{"Bob"}}, "hi"}}, {}},
        {"/w \"Big Bob\" hello you", {chat::ChatSend{{C::Whisper{"Big Bob"}}, "hello you"}}, {}},
        {"/w \"Big Bob hello", {}, {invalid}},
        {"/w Bob", {}, {invalid}},
        {"/w", {}, {invalid}},
        {"/invite \"Ann\"", {chat::PartyCommand{chat::PartyCommand::Invite{"Ann"}}}, {}},
        {"/accept whatever", {chat::PartyCommand{chat::PartyCommand::Accept{}}}, {}},
        {"/kick", {}, {invalid}},
        {"/friend add Bob", {chat::FriendCommand{chat::FriendCommand::Add{"Bob"}}}, {}},
        {"/friend add \"Bob\"", {chat::FriendCommand{chat::FriendCommand::Add{"Bob"}}}, {}},
        {"/friend Add Bob", {}, {invalid}},
        {"/f del Bob", {chat::FriendCommand{chat::FriendCommand::Remove{"Bob"}}}, {}},
        {"/guild create Marsh Wardens", {chat::GuildCommand{chat::GuildCommand::Create{"Marsh Wardens"}}}, {}},
        {"/guild promote Ann", {chat::GuildCommand{chat::GuildCommand::Promote{"Ann"}}}, {}},
        {"/guild leave now", {chat::GuildCommand{chat::GuildCommand::Leave{}}}, {}},
        {"/pvp on", {shared::pvp::SetPvp{true}}, {}},
        {"/pvp off", {shared::pvp::SetPvp{false}}, {}},
        {"/pvp ON", {}, {invalid}},
        {"/gm", {chat::GmCommand{""}}, {}},
        {"/gm land", {chat::GmCommand{"land"}}, {}},
        {"/", {}, {invalid}},
        {"/dance", {}, {invalid}},
        {"/r thanks", {}, {"Nobody has whispered to you yet"}},
        {"/help",
         {},
         {"/w name text = whisper · /r text = reply", "/g = world · /p = party · /gc = guild",
          "/invite name · /leave · /kick name = party", "/friend add name · /guild create name · L friends · G guild",
          "/pvp on · /pvp off = fight other players anywhere"}},
    };
    for (const Typed& c : cases) {
        SCOPED_TRACE(c.line);
        // All rows share one chat, so the log length is noted first and only the lines added after
        // it are compared.
        const std::size_t before = chat().lines.size();
        say(c.line);
        EXPECT_EQ(take_sent(), c.sent);
        const std::vector<std::string> all = log_texts();
        // Slicing by the old length works only while the log drops nothing from its front. All
        // rows together add 14 lines, far below the cap of 80; a much longer table would break
        // this.
        const std::vector<std::string> added(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
        EXPECT_EQ(added, c.notices);
        EXPECT_FALSE(chat().open) << "a submission closes the box";
        EXPECT_TRUE(chat().input.empty());
    }
}

// The commands flip the same flags as the hot keys, but without the window sounds.
TEST_F(ChatBox, WindowCommandsFlipTheFlagsSilentlyAndBlankLinesOnlyClose) {
    // Drops whatever was played during set-up, so the empty list at the end speaks for these
    // commands alone.
    app.clear_sounds();
    say("/guild");
    EXPECT_TRUE(social().guild_open);
    // The extra words after /friends are ignored, whereas an unknown word after /friend makes the
    // line invalid.
    say("/friends of mine");
    EXPECT_TRUE(social().friends_open);
    // A bare /f flips the same window, which is open by now, so it closes.
    say("/f");
    EXPECT_FALSE(social().friends_open);
    say("   ");
    EXPECT_FALSE(chat().open);
    EXPECT_TRUE(take_sent().empty());
    EXPECT_TRUE(chat().lines.empty());
    EXPECT_TRUE(app.sounds().empty());
}

TEST_F(ChatBox, ReplyGoesToTheLastWhispererWithASound) {
    app.receive(chat::ChatLine{chat::LineKind::WhisperFrom, "Ann", "psst", {}, {}, false, false});
    // Both whispers arrive in one frame; the reply target must be the later sender, yet each
    // whisper plays its own sound.
    app.receive(chat::ChatLine{chat::LineKind::WhisperFrom, "Big Bob", "over here", {}, {}, false, false});
    gui.frame();
    EXPECT_EQ(chat().reply_to, "Big Bob");
    EXPECT_EQ(std::count(app.sounds().begin(), app.sounds().end(), harness::heard("ui.target")), 2);
    // The target's name contains a blank, but /r needs no quotes because the name comes from the
    // stored whisper, not from the typed line.
    say("/r on my way");
    EXPECT_EQ(take_sent(), (std::vector<Sent>{chat::ChatSend{{C::Whisper{"Big Bob"}}, "on my way"}}));
}

// Enter has two meanings, depending on the box: it opens a closed one and submits an open one.
// Escape closes without sending and keeps the draft.
TEST_F(ChatBox, EscapeClosesKeepingTheTextAndEnterOpensItAgain) {
    gui.press_key(engine::KeyCode::Enter);
    EXPECT_TRUE(chat().open);
    gui.type("half a thought");
    EXPECT_EQ(chat().input, "half a thought");
    gui.press_key(engine::KeyCode::Escape);
    EXPECT_FALSE(chat().open);
    EXPECT_EQ(chat().input, "half a thought");
    gui.press_key(engine::KeyCode::Enter);
    EXPECT_TRUE(chat().open);
    // The new text must land after the kept draft. If reopening selected the old text or put the
    // caret at its start, the line sent below would differ.
    gui.type(" done");
    gui.press_key(engine::KeyCode::Enter);
    EXPECT_EQ(take_sent(), (std::vector<Sent>{chat::ChatSend{{C::Say{}}, "half a thought done"}}));
}

TEST_F(ChatBox, ClickingAwayFromTheFieldClosesTheBox) {
    gui.press_key(engine::KeyCode::Enter);
    gui.type("later");
    // A point on the world outside the chat box. Losing the field this way keeps the draft, as
    // Escape does.
    gui.click({900, 100});
    EXPECT_FALSE(chat().open);
    EXPECT_EQ(chat().input, "later");
}

// A long log left from before makes the open box taller than the closed one, and the box takes
// its size from the frame before: in the frame the field first asks for the keyboard it lies
// below the box's edge. The request holds until the field has the keyboard, whichever way the
// box was opened, and what is typed meanwhile reaches the field.
TEST_F(ChatBox, TheFieldTakesTheKeyboardWhenTheOpeningBoxCutsItOffAtFirst) {
    // Each row gives a way to open the box, the text typed once it is open, and the request that
    // must result if no letter was lost on the way.
    struct Case {
        std::string_view how;
        std::function<void()> open;
        std::string_view line;
        Sent sent;
    };
    const Case cases[] = {
        {"Enter, typing at once", [&] {
             // The key goes in twice, as a window event for the game and as a key of the toolkit
             // frame. Doing it by hand leaves no spare frame between the Enter and the first
             // letters, so "he" arrives while the field is still cut off.
             app.window_event(engine::KeyboardInput{engine::KeyCode::Enter, engine::ButtonState::Pressed, false});
             gui.frame({ImGuiKey_Enter});
             app.window_event(engine::KeyboardInput{engine::KeyCode::Enter, engine::ButtonState::Released, false});
             gui.frame({}, "he");  // the field asks in this frame, cut off
         },
         "llo", chat::ChatSend{{C::Say{}}, "hello"}},
        {"Enter", [&] { gui.press_key(engine::KeyCode::Enter); }, "hello", chat::ChatSend{{C::Say{}}, "hello"}},
        {"the friends window's Whisper", [&] {
             // The button addresses the line to that friend, so typing only "psst" afterwards must
             // end as a whisper to Ann.
             click("Whisper");
             gui.frames(2);
         },
         "psst", chat::ChatSend{{C::Whisper{"Ann"}}, "psst"}},
    };
    // The friends window needs to be open with Ann listed, or the third row would have no Whisper
    // button to click.
    social().friends_open = true;
    app.receive(chat::FriendList{{{"Ann", true}}});
    for (const Case& c : cases) {
        // Lines too old for the closed box, then a click on the world: the field is not the
        // toolkit's navigation item, which would keep it from being cut off.
        for (int i = 0; i < 40; ++i) chat().add({"old news", -100, {}});
        gui.frames(3);
        gui.click({900, 100});
        c.open();
        ASSERT_TRUE(chat().open) << c.how;
        gui.type(c.line);
        // Enter submits only if the field really has the keyboard, so the closed box and the exact
        // request below prove that it took the focus.
        gui.press_key(engine::KeyCode::Enter);
        EXPECT_FALSE(chat().open) << c.how;
        EXPECT_EQ(take_sent(), std::vector<Sent>{c.sent}) << c.how;
    }
}

// Both windows are opened first, so a letter that leaked out of the chat box would close one of
// them and show up in the flags.
TEST_F(ChatBox, HotKeysFlipWindowsWithSoundsButNotWhileTheBoxHasTheKeyboard) {
    gui.press_key(engine::KeyCode::KeyL);
    gui.press_key(engine::KeyCode::KeyG);
    EXPECT_TRUE(social().friends_open);
    EXPECT_TRUE(social().guild_open);
    EXPECT_EQ(app.sounds(), (std::vector<harness::Heard>{harness::heard("ui.window_open"), harness::heard("ui.window_open")}));

    // Typing "lg" into the chat box: the letters go into the field, no window flips.
    app.clear_sounds();
    gui.press_key(engine::KeyCode::Enter);
    // The key press and the character it types are fed separately, as the game listens to the
    // first and the text field to the second.
    gui.press_key(engine::KeyCode::KeyL);
    gui.type("l");
    gui.press_key(engine::KeyCode::KeyG);
    gui.type("g");
    EXPECT_TRUE(social().friends_open);
    EXPECT_TRUE(social().guild_open);
    EXPECT_TRUE(chat().open);
    EXPECT_EQ(chat().input, "lg");
    EXPECT_TRUE(app.sounds().empty());

    gui.press_key(engine::KeyCode::Enter);  // sends "lg" and closes
    // The box is closed again, so the same key now reaches the game and flips the friends window
    // from open to closed.
    gui.press_key(engine::KeyCode::KeyL);
    EXPECT_FALSE(social().friends_open);
    EXPECT_EQ(app.sounds(), std::vector<harness::Heard>{harness::heard("ui.window_close")});
}

TEST_F(ChatBox, NoGameKeyActsFromTheFrameEnterOpensTheBox) {
    int seen = 0;  // presses of I that reached the game
    app.add_systems(engine::Schedule::Update,
                    engine::systems([&seen](engine::Res<engine::ButtonInput<engine::KeyCode>> keys) {
                        // True only in the frame a key goes down, so a press spanning several
                        // frames counts once.
                        if (keys->just_pressed(engine::KeyCode::KeyI)) ++seen;
                    }));
    // Feeds only the game's side of the input; what the toolkit sees is passed to the frame call
    // separately, which lets the test place each event in an exact frame.
    auto event = [&](engine::KeyCode key, engine::ButtonState state) {
        app.window_event(engine::KeyboardInput{key, state, false});
    };
    gui.press_key(engine::KeyCode::KeyI);
    EXPECT_EQ(seen, 1) << "a closed box leaves the keys to the game";

    // I pressed in the frame right after Enter, before the field has taken the focus.
    event(engine::KeyCode::Enter, engine::ButtonState::Pressed);
    // The box opens in this frame, but its field does not have the keyboard yet. A guard that
    // asked only whether the field has focus would let the next key through.
    gui.frame({ImGuiKey_Enter});
    event(engine::KeyCode::Enter, engine::ButtonState::Released);
    event(engine::KeyCode::KeyI, engine::ButtonState::Pressed);
    gui.frame();
    event(engine::KeyCode::KeyI, engine::ButtonState::Released);
    gui.frame();
    ASSERT_TRUE(chat().open);
    // By now the box has been open for a few frames, and the key must still be withheld; the count
    // stays at the one press made before it opened.
    gui.press_key(engine::KeyCode::KeyI);
    EXPECT_EQ(seen, 1);

    gui.press_key(engine::KeyCode::Escape);
    // A frame passes between closing and the next press, so this test does not settle whether keys
    // return in the very frame of the Escape.
    gui.frame();
    gui.press_key(engine::KeyCode::KeyI);
    EXPECT_EQ(seen, 2) << "a closed box gives the keys back";
}

TEST_F(ChatBox, LinesFromTheServerAreFormattedByKind) {
    // The last two flags of a chat line choose the tag before the name: the first gives [GM], the
    // second [NPC], and [GM] wins when both are set. The tag belongs to the named person, so an
    // outgoing whisper reads "To [GM] Bob".
    struct Case {
        chat::ChatLine line;
        std::string text;
        Rgba colour;
    };
    using K = chat::LineKind;
    // A system line carries a language key as its text and fills the sentence from its named
    // values. A key missing from the language is shown as it stands, so the player still sees
    // something.
    const std::vector<Case> cases = {
        {{K::Say, "Ann", "hi", {}, {}, false, false}, "Ann: hi", {240, 232, 214, 255}},
        {{K::Say, "Mod", "behave", {}, {}, true, true}, "[GM] Mod: behave", {240, 232, 214, 255}},
        {{K::Say, "Baker", "bread!", {}, {}, false, true}, "[NPC] Baker: bread!", {240, 232, 214, 255}},
        {{K::World, "Ann", "sale", {}, {}, false, false}, "[World] Ann: sale", {240, 196, 110, 255}},
        {{K::Party, "Ann", "go", {}, {}, false, false}, "[Party] Ann: go", {120, 200, 240, 255}},
        {{K::Guild, "Ann", "gm", {}, {}, false, false}, "[Guild] Ann: gm", {130, 220, 120, 255}},
        {{K::WhisperFrom, "Ann", "psst", {}, {}, false, false}, "Ann whispers: psst", {240, 150, 210, 255}},
        {{K::WhisperTo, "Bob", "yo", {}, {}, true, false}, "To [GM] Bob: yo", {240, 150, 210, 255}},
        // A value that looks like a key is looked up; one with a blank, or without a dot, is not.
        {{K::System, "", "friend.online", {{"name", "item.fish.name"}}, {}, false, false}, "Fish is online",
         {205, 190, 140, 255}},
        {{K::System, "", "friend.online", {{"name", "Mr. Fish"}}, {}, false, false}, "Mr. Fish is online",
         {205, 190, 140, 255}},
        {{K::System, "", "server.restart", {{"secs", "60"}}, {}, false, false},
         "The server restarts for an update in 60 seconds; the game will reconnect by itself", {205, 190, 140, 255}},
        {{K::System, "", "no.such.key", {}, {}, false, false}, "no.such.key", {205, 190, 140, 255}},
    };
    for (const Case& c : cases) app.receive(c.line);
    gui.frame();
    // Stops the test on a wrong count, since the loop below indexes the log by row.
    ASSERT_EQ(chat().lines.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(chat().lines[i].text, cases[i].text);
        EXPECT_EQ(chat().lines[i].colour, cases[i].colour) << cases[i].text;
    }
}

TEST_F(ChatBox, TheLogKeepsTheNewest80) {
    // One line more than the cap of 80, so exactly the oldest, number 1, has to go.
    for (int i = 1; i <= 81; ++i) app.receive(chat::ChatLine{chat::LineKind::World, "Ann", std::to_string(i), {}, {}, false, false});
    gui.frame();
    ASSERT_EQ(chat().lines.size(), 80u);
    EXPECT_EQ(chat().lines.front().text, "[World] Ann: 2");
    EXPECT_EQ(chat().lines.back().text, "[World] Ann: 81");
}

TEST(ChatLog, AClosedBoxShowsTheSevenNewestRecentLinesFading) {
    Chat box;
    // A fixed clock makes the ages exact; the log compares its lines with the time passed in and
    // needs no app here.
    const double now = 100;
    // Ages in seconds, oldest first.
    for (double age : {30.0, 5.0, 4.0, 3.0, 2.0, 1.0, 20.0, 18.5, 17.0, 0.0}) box.add(ChatEntry{std::to_string(age), now - age, {}});
    // Pairs each shown line with its strength. The text is the age itself as printed by
    // std::to_string, which is why the expected names have six decimals.
    auto strengths = [&] {
        std::vector<std::pair<std::string, float>> out;
        for (const auto& s : client::social_ui::shown_lines(box, now)) out.emplace_back(s.entry->text, s.strength);
        return out;
    };
    // Of the newest seven, the 20-second one is gone; 18.5 s is at half strength.
    EXPECT_EQ(strengths(), (std::vector<std::pair<std::string, float>>{{"3.000000", 1.0f},
                                                                        {"2.000000", 1.0f},
                                                                        {"1.000000", 1.0f},
                                                                        {"18.500000", 0.5f},
                                                                        {"17.000000", 1.0f},
                                                                        {"0.000000", 1.0f}}));
    // Neither the limit of seven nor the age applies to an open box, so even the 30-second line
    // returns.
    box.open = true;
    EXPECT_EQ(strengths().size(), 10u) << "an open box shows every line at full strength";
}

TEST_F(ChatBox, ASayLineWithASpeakerGetsABubbleThatGoesAfterItsTime) {
    // The bubble hangs on an entity, so the line has to carry the speaker's network id; a name
    // alone is not enough, as Bob's line shows.
    const engine::Entity speaker = app.remote(shared::Position{10, 20});
    app.receive(chat::ChatLine{chat::LineKind::Say, "Ann", "hello", {}, net::to_wire(speaker), false, false});
    app.receive(chat::ChatLine{chat::LineKind::Say, "Bob", "no bubble", {}, {}, false, false});
    app.receive(chat::ChatLine{chat::LineKind::World, "Cat", "nor here", {}, net::to_wire(speaker), false, false});
    gui.frame();
    // Only the first line qualifies: the second names no speaker and the third is on the world
    // channel. All three still reach the log.
    ASSERT_EQ(app.count<engine::With<Bubble>>(), 1u);
    EXPECT_EQ(chat().lines.size(), 3u);
    // About four seconds at 60 frames a second, short of the 4.5 the bubble lasts; the 40 frames
    // after it bring the total to 281, past the 270 that 4.5 seconds take.
    gui.frames(4 * 60);
    EXPECT_EQ(app.count<engine::With<Bubble>>(), 1u);
    gui.frames(40);
    EXPECT_EQ(app.count<engine::With<Bubble>>(), 0u) << "gone after 4.5 s";

    app.receive(chat::ChatLine{chat::LineKind::Say, "Ann", "bye", {}, net::to_wire(speaker), false, false});
    gui.frame();
    ASSERT_EQ(app.count<engine::With<Bubble>>(), 1u);
    app.w().despawn(speaker);
    // Two frames are far too few for the bubble to time out, so its removal can only come from the
    // speaker's.
    gui.frames(2);
    EXPECT_EQ(app.count<engine::With<Bubble>>(), 0u) << "gone with its speaker";
}

// A 1280 x 720 window whose world camera looks at (0, 0) one pixel per world unit: a speaker at
// (x, y) has its bubble's point at (640 + x, 360 - y - 52).
TEST_F(ChatBox, ABubbleIsOnlyEverShownAboveItsSpeakerOnTheScreenOrOffIt) {
    engine::Window window;
    window.physical_width = 1280;
    window.physical_height = 720;
    app.w().spawn(window, engine::PrimaryWindow{});
    app.w().spawn(engine::Transform{}, client::render::WorldCamera{});
    app.w().spawn(engine::Transform{}, client::render::Canvas{});
    gui.frame();
    // The last four rows put the bubble's point outside the window on the right, left, top and
    // bottom: x 1540, x -260, y -292 and y 908.
    const struct {
        shared::Position at;
        bool on_screen;
    } cases[] = {{{10, 20}, true}, {{900, 20}, false}, {{-900, 20}, false}, {{0, 600}, false}, {{0, -600}, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "speaker at " << c.at.x << ", " << c.at.y);
        const engine::Entity speaker = app.remote(c.at);
        app.receive(chat::ChatLine{chat::LineKind::Say, "Ann", "hello there", {}, net::to_wire(speaker), false, false});
        const float px = 640 + c.at.x, py = 360 - c.at.y - 52;
        int shown = 0;
        // Every frame is checked, not just the last, so a bubble that flashes in a wrong place
        // before it is laid out fails the test.
        for (int frame = 0; frame < 30; ++frame) {
            gui.frame();
            ASSERT_EQ(app.count<engine::With<Bubble>>(), 1u);
            const engine::Entity bubble = app.nodes<Bubble>().front();
            // Being hidden is allowed in any frame; what is not allowed is being visible anywhere
            // but at the speaker's point.
            if (!app.visible(bubble)) continue;
            ++shown;
            const engine::ui::Rect r = app.rect(bubble);
            EXPECT_NEAR((r.x0 + r.x1) / 2, px, 0.5f) << "frame " << frame << ": left edge at " << r.x0;
            // Screen y grows downwards, so y1 is the bottom edge, and it sits 4 pixels above the
            // point. For the speaker at (10, 20) the point is (650, 288) and the edge 284.
            EXPECT_NEAR(r.y1, py - 4, 0.5f) << "frame " << frame << ": top edge at " << r.y0;
        }
        if (c.on_screen) {
            // Keeps the test from passing with a bubble that is hidden throughout; up to four of
            // the 30 frames may be without it.
            EXPECT_GT(shown, 25) << "shown from its second frame on";
        }
        app.w().despawn(speaker);
        // Lets the bubble go with its speaker, or the next row would find two and fail its count
        // of one.
        gui.frames(2);
    }
}

TEST_F(ChatBox, RestartAndKickLinesSetTheNoticesTheCurtainReads) {
    app.receive(chat::ChatLine{chat::LineKind::System, "", "server.restart", {{"secs", "30"}}, {}, false, false});
    gui.frame();
    // Read after the frame, so it is the time of the frame that handled the line, and the notice
    // must carry exactly that.
    const engine::Duration at = app.w().resource<engine::Time>().elapsed;
    EXPECT_EQ(app.w().resource<client::reconnect::RestartNotice>().at, at);
    // The kick notice may not exist yet, or may exist without a time; either way a restart line
    // must not have set it.
    const auto* kick = app.w().get_resource<client::reconnect::KickNotice>();
    EXPECT_TRUE(!kick || !kick->at);
    app.receive(chat::ChatLine{chat::LineKind::System, "", "server.kicked", {}, {}, false, false});
    gui.frame();
    EXPECT_EQ(app.w().resource<client::reconnect::KickNotice>().at, app.w().resource<engine::Time>().elapsed);
    // The kick also goes through the ordinary log, so the player can read the reason besides the
    // notice being set.
    EXPECT_EQ(log_texts().back(), "You are being disconnected from the server");
}

TEST(GmSay, TheSwitchIsSentOnceWhenTheClientComesUpEvenEmpty) {
    // An empty value is still a set variable and must send an empty command, just as typing /gm
    // alone does; only an unset one sends nothing.
    for (const std::string value : {"spawn slime", ""}) {
        SCOPED_TRACE(value);
        // Has to happen before the app is built, because its constructor already runs the frame
        // that reads the switch.
        setenv("TOVEL_GM_SAY", value.c_str(), 1);
        SocialApp social;  // its first frame meets the new client entity
        unsetenv("TOVEL_GM_SAY");
        // Further frames with the variable gone must add nothing, so the single command below
        // shows both that it was sent and that it was not repeated.
        social.gui.frames(3);
        EXPECT_EQ(social.take_sent(), std::vector<Sent>{chat::GmCommand{value}});
    }
    SocialApp quiet;
    quiet.gui.frames(2);
    EXPECT_TRUE(quiet.take_sent().empty()) << "nothing without the switch";
}

}  // namespace
