// Typed chat lines and character names.
#include <gtest/gtest.h>

#include "shared/chat.hpp"

namespace shared::chat {
namespace {

// Builds the expected send for any channel, not only Say: the whisper, party, guild and world rows
// use it too.
ChatInput say(Channel channel, std::string text) { return {ChatSend{std::move(channel), std::move(text)}}; }
// Covers invitations only; the other party commands are written out in their rows.
ChatInput party(PartyCommand::Invite v) { return {PartyCommand{std::move(v)}}; }
const ChatInput kInvalid{ChatInput::Invalid{}};

// One line as typed and the action it must give, compared as a whole, so channel, target and text
// all have to match.
struct ParseCase {
    std::string line;
    ChatInput expect;
};

class Parse : public ::testing::TestWithParam<ParseCase> {};

// EXPECT_TRUE can't show the two values, so the typed line is added to tell which row failed.
TEST_P(Parse, GivesTheAction) { EXPECT_TRUE(parse_input(GetParam().line) == GetParam().expect) << GetParam().line; }

using G = GuildCommand;
using F = FriendCommand;
using P = PartyCommand;

// The command word ignores case, but the words after it don't: "/PVP off" works and "/pvp On" is
// invalid. Outer white space goes, inner spacing in a message stays. A whisper needs both a name
// and a text, and its name needs quotes if it has a space; "/invite Ann Lee" takes the whole rest
// as the name. Commands without arguments ignore extra words, as in "/accept now". An empty
// argument is invalid for "/say" but allowed for "/gm".
INSTANTIATE_TEST_SUITE_P(
    Lines, Parse,
    ::testing::Values(
        ParseCase{" \t\u3000 ", {ChatInput::Nothing{}}},
        ParseCase{"  hello  ", say({Channel::Say{}}, "hello")},
        ParseCase{"hello /there", say({Channel::Say{}}, "hello /there")},
        ParseCase{"/", kInvalid},
        ParseCase{"/ hi", kInvalid},
        ParseCase{"/dance", kInvalid},
        ParseCase{"/say", kInvalid},
        ParseCase{"/say   ", kInvalid},
        ParseCase{"/s  Hello  World ", say({Channel::Say{}}, "Hello  World")},
        ParseCase{"/SAY hi", say({Channel::Say{}}, "hi")},
        ParseCase{"/g hi all", say({Channel::World{}}, "hi all")},
        ParseCase{"/world hi", say({Channel::World{}}, "hi")},
        ParseCase{"/p hi", say({Channel::Party{}}, "hi")},
        ParseCase{"/gc hi", say({Channel::Guild{}}, "hi")},
        ParseCase{"/GuildChat hi", say({Channel::Guild{}}, "hi")},
        // the command word ends at any white space, the arguments keep their case
        ParseCase{"/say\tHi There", say({Channel::Say{}}, "Hi There")},
        ParseCase{"/W Ann hi", say({Channel::Whisper{"Ann"}}, "hi")},
        ParseCase{"/tell Ann   how are you ", say({Channel::Whisper{"Ann"}}, "how are you")},
        ParseCase{"/whisper \"Ann Lee\" hi", say({Channel::Whisper{"Ann Lee"}}, "hi")},
        ParseCase{"/w \" Ann \"hi", say({Channel::Whisper{"Ann"}}, "hi")},
        ParseCase{"/w Ann", kInvalid},
        ParseCase{"/w \"Ann Lee hi", kInvalid},
        ParseCase{"/w \"Ann\"", kInvalid},
        ParseCase{"/w \"\" hi", kInvalid},
        ParseCase{"/r thanks", {ChatInput::Reply{"thanks"}}},
        ParseCase{"/reply", kInvalid},
        ParseCase{"/invite \"Ann\"", party(P::Invite{"Ann"})},
        ParseCase{"/invite Ann Lee", party(P::Invite{"Ann Lee"})},
        ParseCase{"/invite \"\"", kInvalid},
        ParseCase{"/invite", kInvalid},
        ParseCase{"/kick Bo", {P{P::Kick{"Bo"}}}},
        ParseCase{"/accept now", {P{P::Accept{}}}},
        ParseCase{"/decline", {P{P::Decline{}}}},
        ParseCase{"/leave", {P{P::Leave{}}}},
        ParseCase{"/f", {ChatInput::FriendsWindow{}}},
        ParseCase{"/friends x", {ChatInput::FriendsWindow{}}},
        ParseCase{"/friend add Ann", {F{F::Add{"Ann"}}}},
        ParseCase{"/friend add", kInvalid},
        ParseCase{"/friend del Ann", {F{F::Remove{"Ann"}}}},
        ParseCase{"/f remove \"Ann\"", {F{F::Remove{"Ann"}}}},
        ParseCase{"/friend Add Ann", kInvalid},
        ParseCase{"/friend list", kInvalid},
        ParseCase{"/guild", {ChatInput::GuildWindow{}}},
        ParseCase{"/guild create", kInvalid},
        ParseCase{"/guild Create x", kInvalid},
        ParseCase{"/guild create Night Owls", {G{G::Create{"Night Owls"}}}},
        ParseCase{"/guild invite Ann", {G{G::Invite{"Ann"}}}},
        ParseCase{"/guild kick Ann", {G{G::Kick{"Ann"}}}},
        ParseCase{"/guild promote Ann", {G{G::Promote{"Ann"}}}},
        ParseCase{"/guild demote Ann", {G{G::Demote{"Ann"}}}},
        ParseCase{"/guild accept", {G{G::Accept{}}}},
        ParseCase{"/guild decline Ann", {G{G::Decline{}}}},
        ParseCase{"/guild leave now", {G{G::Leave{}}}},
        ParseCase{"/guild deposit 3", kInvalid},
        ParseCase{"/pvp on", {ChatInput::Pvp{true}}},
        ParseCase{"/PVP  off ", {ChatInput::Pvp{false}}},
        ParseCase{"/pvp On", kInvalid},
        ParseCase{"/pvp", kInvalid},
        ParseCase{"/gm", {ChatInput::Gm{""}}},
        ParseCase{"/gm  spawn Wolf 3 ", {ChatInput::Gm{"spawn Wolf 3"}}},
        ParseCase{"/help me", {ChatInput::Help{}}},
        ParseCase{"/?", {ChatInput::Help{}}}));

// White space is trimmed both outside and inside the quotes, so "\" Ann Lee \"" gives Ann Lee.
// Quotes at the ends go however many there are and need not pair up; one inside the name stays. If
// nothing is left, the result is nullopt and not an empty string.
TEST(CleanArgument, StripsQuotesAndWhiteSpace) {
    struct Case {
        std::string in;
        std::optional<std::string> out;
    };
    for (const Case& c : {Case{"  Ann ", "Ann"}, Case{"\"\"Ann\"", "Ann"}, Case{"\" Ann Lee \"", "Ann Lee"},
                          Case{"An\"n", "An\"n"}, Case{"\"\"", std::nullopt}, Case{"  ", std::nullopt},
                          Case{"", std::nullopt}})
        EXPECT_EQ(clean_argument(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace shared::chat

namespace shared {
namespace {

// The expected value is either the name as it will be kept or the reason for refusing it. A plain
// string literal picks the string alternative.
struct NameCase {
    std::string name;
    std::variant<std::string, NameError> expect;
    std::vector<std::string> banned = {};
};

class Names : public ::testing::TestWithParam<NameCase> {};

// On success the result is the trimmed name with its case unchanged, so "  Ann " gives Ann.
TEST_P(Names, AreCheckedAsTyped) {
    EXPECT_EQ(validate_name(GetParam().name, GetParam().banned), GetParam().expect) << GetParam().name;
}

// Sixteen characters, the longest name allowed; the row that adds a "q" is one too many.
const std::string k16 = "abcdefghijklmnop";

// Length runs from 3 to 16 code points, not bytes, after trimming: a Thai letter with one mark is
// 2 and too short. Single spaces and underscores are allowed, double spaces, tabs and hyphens are
// not. Reserved and banned words are searched for anywhere in the folded name, so "Sigma" is
// refused for its "gm" and "B_a d word" for "bad". Banned words are folded too; " _ " folds to
// nothing and must be skipped, or it would match every name.
INSTANTIATE_TEST_SUITE_P(
    Rules, Names,
    ::testing::Values(
        NameCase{"ab", NameError::Length},
        NameCase{"abc", "abc"},
        NameCase{k16, k16},
        NameCase{k16 + "q", NameError::Length},
        NameCase{"  Ann ", "Ann"},
        NameCase{"   ", NameError::Length},
        NameCase{"Ann  Lee", NameError::Characters},
        NameCase{"Ann Lee", "Ann Lee"},
        NameCase{"Ann-Lee", NameError::Characters},
        NameCase{"Ann_Lee", "Ann_Lee"},
        NameCase{"Ann\tLee", NameError::Characters},
        NameCase{"Zoë99", "Zoë99"},
        NameCase{"Ann\xFF", NameError::Characters},
        // Thai marks are neither letters nor digits, and each counts as a character
        NameCase{"ผู้เล่น", "ผู้เล่น"},
        NameCase{"ปิ่น", "ปิ่น"},
        NameCase{"น้ำ", "น้ำ"},
        NameCase{"ก้", NameError::Length},
        NameCase{"ผู้เล่นผู้เล่นผู้เล่น", NameError::Length},
        NameCase{"Sigma", NameError::Reserved},
        NameCase{"G m", NameError::Reserved},
        NameCase{"g_m", NameError::Reserved},
        NameCase{"\uFF27\uFF2Dx", NameError::Reserved},
        NameCase{"Ragnar", "Ragnar"},
        NameCase{"Badword", NameError::Banned, {"BAD"}},
        NameCase{"B_a d word", NameError::Banned, {"bad"}},
        NameCase{"B_ad_word", NameError::Banned, {"b a d"}},
        NameCase{"Goodword", "Goodword", {"bad", " _ "}},
        NameCase{"Goodword", "Goodword", {}}));

TEST(Names, FoldAndErrorKeys) {
    // Folding drops spaces and underscores, turns full-width forms into plain ones and lowers the
    // case. The three escapes are a full-width D, underscore and e, which leave "de".
    EXPECT_EQ(fold_name("A_b C\uFF24\uFF3F\uFF45"), "abcde");
    EXPECT_EQ(fold_name("ΣΑΣ"), "σασ");  // letter by letter: no final form
    EXPECT_EQ(name_error_key(NameError::Length), "name.error.length");
    EXPECT_EQ(name_error_key(NameError::Characters), "name.error.characters");
    // The keys for Reserved and Banned don't follow the enumerator names, so they can't be derived
    // from them.
    EXPECT_EQ(name_error_key(NameError::Reserved), "name.error.gm");
    EXPECT_EQ(name_error_key(NameError::Banned), "name.error.rude");
}

}  // namespace
}  // namespace shared
