// The party box, the invitation windows and the friends window, clicked in a headless toolkit:
// what each shows and what its buttons send, in click order.
#include <gtest/gtest.h>

#include <cmath>

#include "client/panels/social_systems.hpp"
#include "panels/social_app.hpp"

namespace {

using namespace social_test;
using client::social_ui::whisper_prefix;

// Nothing is opened here, so each test starts with its windows closed and opens what it needs by a
// message, a flag or a key.
class SocialWindows : public ::testing::Test, public SocialApp {};

// The level is fixed at 7, which lets a test tell the party state's level from a character's own.
chat::PartyMember member(std::string name, float hp, float max_hp, bool leader = false) {
    return {std::move(name), 7, hp, max_hp, leader};
}

TEST_F(SocialWindows, ThePartyBoxFollowsThePartyStateAndLeaveSendsLeave) {
    EXPECT_FALSE(gui.window("party"));
    app.receive(chat::PartyState{{member("Ann", 50, 100, true)}});
    gui.frames(2);
    ASSERT_TRUE(gui.window("party"));
    EXPECT_FLOAT_EQ(gui.window("party")->min.x, 12);
    EXPECT_FLOAT_EQ(gui.window("party")->min.y, 112);
    click("Leave party");
    EXPECT_EQ(take_sent(), (std::vector<Sent>{chat::PartyCommand{chat::PartyCommand::Leave{}}}));
    // The test plays the server's part: after the Leave request, an empty party state is what
    // takes the box away.
    app.receive(chat::PartyState{});
    gui.frames(2);
    EXPECT_FALSE(gui.window("party"));
}

// The server's party state tells levels and health only when the party changes; a member in
// sight shows what their character has now, one out of sight what the state last said.
TEST_F(SocialWindows, ThePartyBoxShowsAMemberInSightAsTheyAreNow) {
    // Three members cover three cases: Ann has a character with values of its own, Bob has a
    // character without them, and Cat has no character.
    app.receive(chat::PartyState{{member("Ann", 100, 100, true), member("Bob", 80, 100), member("Cat", 50, 100)}});
    gui.frames(2);
    app.w().spawn(shared::PlayerName{"Ann"}, shared::combat::Level{10, 0}, shared::combat::Health{30, 120});
    app.w().spawn(shared::PlayerName{"Bob"});  // in sight, nothing replicated yet of the two
    // Level and health are optional in the query, so Bob's bare character still matches and his
    // missing values must fall back to the party state.
    auto characters = app.w().query<const shared::PlayerName, engine::Opt<const shared::combat::Level>,
                                    engine::Opt<const shared::combat::Health>>();
    const auto shown = client::social_ui::party_as_shown(social(), characters);
    const struct {
        std::uint32_t level;
        // Ann's row comes wholly from her character (level 10, 30 of 120), while Bob and Cat keep
        // level 7 and the health last received.
        float hp, max_hp;
    } expected[] = {{10, 30, 120}, {7, 80, 100}, {7, 50, 100}};
    ASSERT_EQ(shown.size(), 3u);
    for (std::size_t i = 0; i < shown.size(); ++i) {
        EXPECT_EQ(shown[i].level, expected[i].level) << shown[i].name;
        EXPECT_EQ(shown[i].hp, expected[i].hp) << shown[i].name;
        EXPECT_EQ(shown[i].max_hp, expected[i].max_hp) << shown[i].name;
        EXPECT_EQ(shown[i].leader, i == 0) << shown[i].name;
    }
    // Ann is shown at level 10, yet her stored entry must still say 7: the merge builds a separate
    // list and leaves the received one alone.
    EXPECT_EQ(social().party.front().level, 7u) << "the server's state is kept as it came";
}

TEST(PartyBox, HealthBarsFillByShareClampedAndEmptyWithoutMaximum) {
    struct Case {
        float hp, max_hp, share;
    };
    // 150 of 100 would be 1.5 and is cut to 1. A maximum of 0 must not be divided by, since 10 / 0
    // is infinity and would clamp to a full bar. NaN needs its own handling because every ordered
    // comparison with it is false, so a plain clamp would let it through.
    for (const Case& c : {Case{150, 100, 1}, Case{50, 100, 0.5f}, Case{-5, 100, 0}, Case{10, 0, 0}, Case{10, -3, 0},
                          Case{std::nanf(""), 100, 0}, Case{10, std::nanf(""), 0}})
        EXPECT_EQ(client::social_ui::health_share(c.hp, c.max_hp), c.share) << c.hp << " of " << c.max_hp;
}

TEST_F(SocialWindows, InvitationsWaitForAnAnswerAndEachAnswerClosesOnlyItsOwn) {
    app.receive(chat::PartyInvite{"Ann"});
    app.receive(chat::GuildInvite{"Bob", "Marsh Wardens"});
    gui.frame();
    // Both invitations arrive before the same frame, and each window still plays its own opening
    // sound.
    EXPECT_EQ(app.sounds(), (std::vector<harness::Heard>{harness::heard("ui.window_open"), harness::heard("ui.window_open")}));
    gui.frames(2);
    ASSERT_TRUE(gui.window("Party"));
    ASSERT_TRUE(gui.window("guild invite"));

    app.receive(chat::PartyInvite{"Cat"});  // a newer invitation replaces the older
    gui.frames(2);
    EXPECT_EQ(social().party_invite, "Cat");

    // Buttons in drawing order: the party's Accept, Decline, then the guild's.
    click("Accept", 1);
    // Index 1 is the guild's Accept because the party window is drawn first. The checks below make
    // sure that the party invitation outlives this answer.
    EXPECT_EQ(take_sent(), (std::vector<Sent>{chat::GuildCommand{chat::GuildCommand::Accept{}}}));
    EXPECT_FALSE(social().guild_invite);
    EXPECT_EQ(social().party_invite, "Cat");
    gui.frames(2);
    EXPECT_FALSE(gui.window("guild invite"));
    ASSERT_TRUE(gui.window("Party"));

    // No index is needed now: with the guild window gone, one Decline is left.
    click("Decline");
    EXPECT_EQ(take_sent(), (std::vector<Sent>{chat::PartyCommand{chat::PartyCommand::Decline{}}}));
    EXPECT_FALSE(social().party_invite);
}

TEST_F(SocialWindows, FriendRowsOfferWhatTheFriendsStateAllows) {
    social().friends_open = true;
    // Two friends online and one offline make the counts differ: Whisper and Invite appear twice,
    // Remove three times.
    app.receive(chat::FriendList{{{"Ann", true}, {"Big Bob", true}, {"Cat", false}}});
    gui.frames(3);
    ASSERT_TRUE(gui.window("friends"));
    EXPECT_EQ(buttons("Whisper").size(), 2u) << "an offline friend has no Whisper";
    EXPECT_EQ(buttons("Invite").size(), 2u);
    EXPECT_EQ(buttons("Remove").size(), 3u);

    click("Invite", 0);
    // Remove stands on every row, so index 2 is Cat, who is offline and can still be removed.
    click("Remove", 2);
    EXPECT_EQ(take_sent(), (std::vector<Sent>{chat::PartyCommand{chat::PartyCommand::Invite{"Ann"}},
                                              chat::FriendCommand{chat::FriendCommand::Remove{"Cat"}}}));
    EXPECT_TRUE(app.sounds().empty()) << "the friends window is silent";
}

TEST_F(SocialWindows, WhisperFillsTheChatWithAQuotedNameWhenItHasABlank) {
    EXPECT_EQ(whisper_prefix("Bob"), "/w Bob ");
    EXPECT_EQ(whisper_prefix("Big Bob"), "/w \"Big Bob\" ");
    // A quote in the name also brings on the quoting, even without a blank, and the inner quote is
    // passed through unchanged. The closing blank lets the message be typed straight after the
    // prefix.
    EXPECT_EQ(whisper_prefix("\"Odd"), "/w \"\"Odd\" ");

    social().friends_open = true;
    app.receive(chat::FriendList{{{"Big Bob", true}}});
    gui.frames(3);
    // This text is there to be lost: Whisper replaces the whole input instead of adding to it.
    chat().input = "something half typed";
    click("Whisper");
    EXPECT_TRUE(chat().open);
    EXPECT_EQ(chat().input, "/w \"Big Bob\" ");
    gui.frames(2);  // the field takes the keyboard on the second frame
    gui.type("hello");
    gui.press_key(engine::KeyCode::Enter);
    // The quotes serve only the typed command; the request holds the bare name, and the text
    // starts after the prefix.
    EXPECT_EQ(take_sent(), (std::vector<Sent>{chat::ChatSend{{chat::Channel::Whisper{"Big Bob"}}, "hello"}}));
}

TEST_F(SocialWindows, AddFriendSendsTheTrimmedNameAndIgnoresBlanks) {
    social().friends_open = true;
    gui.frames(3);
    EXPECT_TRUE(gui.window("friends"));
    fill("friend_name", "   ");
    click("Add friend");
    EXPECT_TRUE(take_sent().empty());
    EXPECT_EQ(social().friend_name_input, "   ") << "a blank name stays in the field";

    // The blank name was kept in the field, so it is cleared before the second attempt.
    social().friend_name_input.clear();
    fill("friend_name", "  Dee  ");
    click("Add friend");
    EXPECT_EQ(take_sent(), (std::vector<Sent>{chat::FriendCommand{chat::FriendCommand::Add{"Dee"}}}));
    EXPECT_TRUE(social().friend_name_input.empty());
}

TEST_F(SocialWindows, TheCloseSquareClosesTheFriendsWindow) {
    // The window is opened by its key here, not by the flag, and appears even though no friend
    // list has arrived.
    gui.press_key(engine::KeyCode::KeyL);
    gui.frames(2);
    const auto r = gui.window("friends");
    ASSERT_TRUE(r);
    EXPECT_FLOAT_EQ(r->min.x, 250);
    EXPECT_FLOAT_EQ(r->min.y, 140);
    // The close square is found from the top right corner, 56 to the left and 42 down, so the
    // click does not depend on the window's width.
    gui.click({r->max.x - 56, r->min.y + 18 + 24});
    EXPECT_FALSE(social().friends_open);
    gui.frames(2);
    EXPECT_FALSE(gui.window("friends"));
}

}  // namespace
