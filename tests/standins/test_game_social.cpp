// The game stand-in's social answers over real UDP: whispers both ways, a party and a guild
// formed with the stand-in's own player by its invitations, and a guild founded, run and banked.
#include <gtest/gtest.h>

#include <algorithm>

#include "game_fixture.hpp"
#include "game_parts.hpp"

namespace standins::testing {
namespace {

using shared::chat::ChatLine;
using shared::chat::GuildCommand;
using shared::chat::GuildRank;
using shared::chat::LineKind;

bool heard_line(TestClient& c, LineKind kind, std::string_view from, std::string_view text) {
    return std::ranges::any_of(c.heard().lines, [&](const ChatLine& l) {
        return l.kind == kind && l.from == from && l.text.find(text) != std::string::npos;
    });
}

TEST(GameStandinSocial, WhispersReachTheirAddresseeAndTheStandInsPlayerAnswers) {
    Loopback net;
    TestClient& a = net.join(801);
    TestClient& b = net.join(802);
    ASSERT_TRUE(net.settle(a) && net.settle(b));
    const std::string a_name = a.world().get<shared::PlayerName>(a.me())->name;
    const std::string b_name = b.world().get<shared::PlayerName>(b.me())->name;
    a.send(shared::chat::ChatSend{{shared::chat::Channel::Whisper{b_name}}, "psst"});
    a.send(shared::chat::ChatSend{{shared::chat::Channel::Whisper{"Wanderer"}}, "hello"});
    ASSERT_TRUE(net.step_until([&] {
        return heard_line(b, LineKind::WhisperFrom, a_name, "psst") && heard_line(a, LineKind::WhisperFrom, "Wanderer", a_name);
    }));
    // In a WhisperTo line `from` carries the addressee, so a's echo is looked up under b's name
    // and not under its own.
    EXPECT_TRUE(heard_line(a, LineKind::WhisperTo, b_name, "psst"));
    EXPECT_FALSE(heard_line(b, LineKind::WhisperTo, b_name, "psst")) << "the echo is the sender's alone";
}

TEST(GameStandinSocial, TheStandInsPlayerInvitesToItsPartyAndGuild) {
    Loopback net;
    TestClient& a = net.join(811);
    ASSERT_TRUE(net.settle(a));
    EXPECT_FALSE(net.server->command("invite party 999"));
    EXPECT_FALSE(net.server->command("invite raid 811"));
    ASSERT_TRUE(net.server->command("invite party 811"));
    ASSERT_TRUE(net.server->command("invite guild 811"));
    // Accept{} names no invitation, so both must have arrived before either is accepted.
    ASSERT_TRUE(net.step_until([&] { return !a.heard().party_invites.empty() && !a.heard().guild_invites.empty(); }));
    EXPECT_EQ(a.heard().party_invites.back().from, "Wanderer");
    EXPECT_EQ(a.heard().guild_invites.back(), (shared::chat::GuildInvite{"Wanderer", "Wanderers' Lodge"}));

    a.send(shared::chat::PartyCommand{shared::chat::PartyCommand::Accept{}});
    a.send(GuildCommand{GuildCommand::Accept{}});
    ASSERT_TRUE(net.step_until([&] { return !a.heard().parties.empty() && !a.heard().guilds.empty(); }));
    const auto& party = a.heard().parties.back().members;
    ASSERT_EQ(party.size(), 2u);
    // The two lists run in different orders: the party puts the client at 0 and its leader at 1,
    // the guild puts its leader at 0.
    EXPECT_FALSE(party[0].leader);
    EXPECT_EQ(party[1].name, "Wanderer");
    EXPECT_TRUE(party[1].leader);
    const auto& guild = a.heard().guilds.back();
    EXPECT_EQ(guild.name, "Wanderers' Lodge");
    EXPECT_EQ(guild.rank, GuildRank::Member);
    ASSERT_EQ(guild.members.size(), 2u);
    EXPECT_EQ(guild.members[0].name, "Wanderer");
    EXPECT_EQ(guild.members[0].rank, GuildRank::Leader);

    a.send(GuildCommand{GuildCommand::Leave{}});
    // Leaving is announced by a guild state with an empty name, so the wait is on the newest
    // state's name and not on the list becoming empty.
    ASSERT_TRUE(net.step_until([&] { return a.heard().guilds.back().name.empty(); }));
}

TEST(GameStandinSocial, AGuildIsFoundedForItsPriceAndRunByRank) {
    Loopback net;
    TestClient& a = net.join(821);
    ASSERT_TRUE(net.settle(a));
    ASSERT_TRUE(net.step_until([&] { return !a.heard().snapshots.empty(); }));
    const std::uint32_t gold = a.heard().snapshots.back().inventory.gold;
    a.send(GuildCommand{GuildCommand::Create{"ab"}});  // too short: refused
    a.send(GuildCommand{GuildCommand::Create{"Reed Runners"}});
    ASSERT_TRUE(net.step_until([&] { return !a.heard().guilds.empty(); }));
    // One state after two Create commands shows that the refused name produced no guild state.
    EXPECT_EQ(a.heard().guilds.size(), 1u);
    EXPECT_EQ(a.heard().guilds.back().name, "Reed Runners");
    EXPECT_EQ(a.heard().guilds.back().rank, GuildRank::Leader);
    // The price shows in an inventory snapshot, apart from the guild state, so it needs its own
    // wait. A start of 500 gold, say, must become 400, which also shows the refused attempt cost
    // nothing.
    ASSERT_TRUE(net.step_until([&] { return a.heard().snapshots.back().inventory.gold == gold - 100; }));

    // The stand-in's player joins at once; the leader promotes it, then banks the first bag item.
    a.send(GuildCommand{GuildCommand::Invite{"Wanderer"}});
    a.send(GuildCommand{GuildCommand::Promote{"Wanderer"}});
    // `bag` and `first` point into the newest snapshot, so the slot index is taken before the next
    // step can bring another; the stack itself is copied because it is compared later.
    const auto& bag = a.heard().snapshots.back().inventory.bag;
    const auto first = std::ranges::find_if(bag, [](const auto& slot) { return slot.has_value(); });
    ASSERT_NE(first, bag.end());
    const shared::items::ItemStack banked = **first;
    a.send(GuildCommand{GuildCommand::Deposit{static_cast<std::uint8_t>(first - bag.begin())}});
    // Founding gave state 1; joining, promotion and deposit bring 2, 3 and 4, so the fourth shows
    // all three results together.
    ASSERT_TRUE(net.step_until([&] { return a.heard().guilds.size() >= 4; }));
    const auto& state = a.heard().guilds.back();
    ASSERT_EQ(state.members.size(), 2u);
    EXPECT_EQ(state.members[1].rank, GuildRank::Officer);
    ASSERT_FALSE(state.bank.empty());
    EXPECT_EQ(state.bank[0], banked);

    a.send(GuildCommand{GuildCommand::Withdraw{0}});
    ASSERT_TRUE(net.step_until([&] { return a.heard().guilds.size() >= 5; }));
    // A withdrawn slot stays in the bank as an empty optional, so index 0 can still be read.
    EXPECT_FALSE(a.heard().guilds.back().bank[0]);
}

}  // namespace
}  // namespace standins::testing
