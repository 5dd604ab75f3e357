// The guild window, clicked in a headless toolkit: founding, what each rank is offered on the
// member rows, the invite row, the bank and bag lists, and the requests in click order.
#include <gtest/gtest.h>

#include "client/common/inventory.hpp"
#include "panels/social_app.hpp"

namespace {

using namespace social_test;
using Rank = chat::GuildRank;
using G = chat::GuildCommand;

// Each test works through the same loop: state is set directly or received as a server message,
// frames are run so the window is drawn, buttons are clicked, and take_sent() is compared with the
// expected requests.
class GuildWindow : public ::testing::Test, public SocialApp {
protected:
    void SetUp() override {
        // The flag is set before the frames run, so the window is already drawn when a test body
        // starts. Without a guild state it shows the founding form.
        social().guild_open = true;
        gui.frames(2);
    }
    // A guild of four, the player ranking `mine`, with the given bank.
    void in_guild(Rank mine, shared::items::SlotList bank = {}) {
        chat::GuildState state;
        state.name = "Marsh Wardens";
        state.rank = mine;
        // `mine` changes only the state's rank; this roster stays fixed, and the button counts and
        // row indexes in the tests depend on its order and ranks.
        state.members = {{"Lea", Rank::Leader, true}, {"Oli", Rank::Officer, false}, {"Mia", Rank::Member, true},
                         {"Max", Rank::Member, false}};
        state.bank = std::move(bank);
        app.receive(state);
        gui.frames(3);
    }
    std::size_t count(std::string_view label) { return buttons(label).size(); }
};

TEST_F(GuildWindow, FoundingSendsTheNameAsTypedAndEmptiesTheField) {
    ASSERT_TRUE(gui.window("guild"));
    click("Found (100 gold)");
    EXPECT_EQ(take_sent(), (std::vector<Sent>{G{G::Create{""}}})) << "an empty name goes too: the server judges";
    fill("guild_name", "  Reed Runners ");
    click("Found (100 gold)");
    // take_sent() empties the record, so this list holds only the second request. The blanks at
    // both ends survive, unlike those of an invited name.
    EXPECT_EQ(take_sent(), (std::vector<Sent>{G{G::Create{"  Reed Runners "}}}));
    EXPECT_TRUE(social().guild_name_input.empty());
}

TEST_F(GuildWindow, EachRankIsOfferedItsOwnButtons) {
    // The numbers are buttons over the whole window. For a leader, Oli, Mia and Max give 3 Promote
    // and 3 Kick, and only Oli can be demoted; an officer may kick just the two plain members.
    struct Offer {
        Rank rank;
        std::size_t promote, demote, kick, invite_rows, take;
    };
    // One filled slot is needed: with an empty bank, Take would count 0 for every rank and prove
    // nothing.
    const shared::items::SlotList bank{shared::items::ItemStack{1, 3, 0, 0, 0}};
    for (const Offer& o : {Offer{Rank::Leader, 3, 1, 3, 1, 1}, Offer{Rank::Officer, 0, 0, 2, 1, 1},
                           Offer{Rank::Member, 0, 0, 0, 0, 0}}) {
        SCOPED_TRACE(static_cast<int>(o.rank));
        in_guild(o.rank, bank);
        EXPECT_EQ(count("Promote"), o.promote);
        EXPECT_EQ(count("Demote"), o.demote);
        EXPECT_EQ(count("Kick"), o.kick);
        EXPECT_EQ(count("Invite"), o.invite_rows);
        EXPECT_EQ(count("Take"), o.take);
        EXPECT_EQ(count("Leave guild"), 1u);
    }
}

TEST_F(GuildWindow, RowButtonsSendTheirMembersNamesInClickOrder) {
    in_guild(Rank::Leader);
    // Rows in order Oli (Officer), Mia, Max: Promote on each, Demote on Oli, Kick on each.
    click("Kick", 2);
    // An index counts buttons with that label, not rows: Demote 0 is Oli, while Promote 1 is Mia
    // because Lea's row has no Promote.
    click("Demote", 0);
    click("Promote", 1);
    click("Leave guild");
    EXPECT_EQ(take_sent(), (std::vector<Sent>{G{G::Kick{"Max"}}, G{G::Demote{"Oli"}}, G{G::Promote{"Mia"}},
                                              G{G::Leave{}}}));
}

TEST_F(GuildWindow, InviteTrimsTheNameAndIgnoresBlanks) {
    in_guild(Rank::Officer);
    fill("guild_invite", "   ");
    click("Invite");
    EXPECT_TRUE(take_sent().empty());
    EXPECT_EQ(social().guild_invite_input, "   ");
    // The refused blanks are still in the field, so it is emptied before the next name is typed.
    social().guild_invite_input.clear();
    fill("guild_invite", "  Zed ");
    click("Invite");
    EXPECT_EQ(take_sent(), (std::vector<Sent>{G{G::Invite{"Zed"}}}));
    EXPECT_TRUE(social().guild_invite_input.empty());
}

TEST_F(GuildWindow, BankAndBagRowsNameTheirSlotsCountingEmptyOnes) {
    client::inventory::LocalInventory mine;
    mine.inventory.bag = {std::nullopt, shared::items::ItemStack{1, 2, 0, 0, 0}, std::nullopt,
                          shared::items::ItemStack{2, 1, 0, 0, 0}};
    // The bag goes in before in_guild, whose frames then draw the Deposit rows from it.
    app.insert_resource(mine);
    // An item number beyond the item table shows as an unknown item rather than failing.
    in_guild(Rank::Leader, {std::nullopt, std::nullopt, shared::items::ItemStack{1, 5, 0, 0, 0},
                            shared::items::ItemStack{60000, 1, 0, 0, 0}});
    EXPECT_EQ(count("Take"), 2u);
    EXPECT_EQ(count("Deposit"), 2u);
    click("Take", 0);
    click("Take", 1);
    click("Deposit", 1);
    // Requests carry slot indexes, not button indexes: the second Deposit button belongs to bag
    // slot 3, since slots 0 and 2 are empty.
    EXPECT_EQ(take_sent(), (std::vector<Sent>{G{G::Withdraw{2}}, G{G::Withdraw{3}}, G{G::Deposit{3}}}));
}

TEST_F(GuildWindow, TheTitleFollowsTheGuildWhileTheWindowKeepsItsPlaceAndCloseKeepsTexts) {
    const auto before = gui.window("guild");
    ASSERT_TRUE(before);
    EXPECT_FLOAT_EQ(before->min.x, 520);
    // The pointer moves by -100 and -50, which takes the left edge from 520 to 420. The new state
    // arrives afterwards and must not put the window back.
    gui.drag({before->min.x + 60, before->min.y + 40}, {before->min.x - 40, before->min.y - 10});
    social().guild_name_input = "Half";
    in_guild(Rank::Member);
    const auto after = gui.window("guild");
    ASSERT_TRUE(after);
    EXPECT_FLOAT_EQ(after->min.x, 420);
    EXPECT_FLOAT_EQ(after->min.y, 70);
    // Earlier sounds are dropped so that the last check hears only the closing click.
    app.clear_sounds();
    gui.click({after->max.x - 56, after->min.y + 18 + 24});
    EXPECT_FALSE(social().guild_open);
    EXPECT_EQ(social().guild_name_input, "Half");
    EXPECT_TRUE(app.sounds().empty());
}

}  // namespace
