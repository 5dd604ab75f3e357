// The game stand-in's shops and trades against clients of the networking layer on real UDP over
// 127.0.0.1: buying, selling and repairing move gold, items, wear, the shop's stock and its
// keeper's books; two players trade through it; its control lines decline and close trades.
#include <gtest/gtest.h>

#include <algorithm>

#include "game_fixture.hpp"
#include "game_parts.hpp"
#include "shared/protocol/housing.hpp"
#include "shared/saturate.hpp"
#include "shared/townsfolk_rules.hpp"

namespace standins::testing {
namespace {

using shared::items::ItemNotice;
using shared::items::ShopAction;
using shared::trade::TradeClosed;
using shared::trade::TradeEdit;

// Plays shop deals and trades and checks that gold and items balance on both sides of them. A
// client sends an action and waits for its notice or trade state; its bag is then read from the
// last snapshot heard, while a shop's stock and ledger are read from the server's world. Tests
// take a copy of the bag before acting and compare differences, so they do not depend on the
// starting amounts. The world clock matters to shops with a townsfolk keeper, so tests that use
// one set the hour first.
struct ShopsAndTrade : ::testing::Test {
    Loopback net;
    TestClient& a = net.join(4001);
    engine::World& server() { return net.server->app().world(); }
    const shared::items::ItemDb& db() { return server().resource<shared::items::ItemDb>(); }
    // The key must exist in the item data, since the result is used without a check.
    std::uint16_t item(std::string_view key) { return *db().index_of(key); }
    void SetUp() override { ASSERT_TRUE(net.settle(a)); }
    // Sends the action and waits for the new inventory; the notice that came with it.
    std::optional<ItemNotice> act(TestClient& c, ShopAction action) {
        // Counted before sending, so an older notice cannot be taken for the answer. Refusals come
        // as notices too: a result means the shop answered, not that it agreed, and nothing comes
        // back if the wait runs out.
        const std::size_t notices = c.heard().notices.size();
        c.send(std::move(action));
        if (!net.step_until([&] { return c.heard().notices.size() > notices; })) return std::nullopt;
        // The snapshot travels apart from the notice. These four steps let it arrive, so that
        // inventory() shows the bag after the action.
        net.step(4);
        return c.heard().notices.back();
    }
    // Needs at least one snapshot, which is why tests wait for the first before they call it. The
    // copy stays as it was while later ones come in.
    shared::items::Inventory inventory(TestClient& c) { return c.heard().snapshots.back().inventory; }
    template <class C>
    C books(std::string_view shop) {
        // Works for both the stock and the ledger, as each names its shop. A missing shop marks
        // the test failed and gives an empty record, so the caller carries on.
        for (auto [e, c] : server().query<engine::Entity, const C>())
            if (c.shop == shop) return c;
        ADD_FAILURE() << "no books of " << shop;
        return {};
    }
};

TEST_F(ShopsAndTrade, BuyingAndSellingMoveGoldItemsAndTheShopsStock) {
    ASSERT_TRUE(net.server->command("clock 10"));  // the fruit keeper at her stall
    ASSERT_TRUE(net.step_until([&] { return !a.heard().snapshots.empty(); }));
    const auto before = inventory(a);
    const std::uint16_t potion = item("potion_small");
    ASSERT_TRUE(act(a, ShopAction{ShopAction::Buy{"herbalist", potion, 2}}));
    // Two small potions at 8 each.
    EXPECT_EQ(inventory(a).gold, before.gold - 16);
    EXPECT_EQ(inventory(a).count_item(potion), before.count_item(potion) + 2);

    // A stock line: its count goes down, and past it the shop says so.
    const std::uint16_t large = item("potion_large");
    const std::uint32_t left = shared::items::listed_count(books<shared::workers::ShopStock>("herbalist").stock, "potion_large");
    ASSERT_GT(left, 0u);
    ASSERT_TRUE(act(a, ShopAction{ShopAction::Buy{"herbalist", large, 1}}));
    EXPECT_EQ(shared::items::listed_count(books<shared::workers::ShopStock>("herbalist").stock, "potion_large"), left - 1);
    // 99 is meant to be more than the line has left, so the refusal comes from the stock and not
    // from the purse.
    const auto refused = act(a, ShopAction{ShopAction::Buy{"herbalist", large, 99}});
    ASSERT_TRUE(refused);
    EXPECT_TRUE(std::holds_alternative<ItemNotice::StockLimit>(refused->value));

    // Selling to a keeper that wants fruit pays its rate and fills its books.
    const auto mid = inventory(a);
    const std::uint16_t mango = item("mango");
    // A sale names a bag slot and not an item, so the mangoes' place is worked out from the bag as
    // it was last heard.
    const auto slot = static_cast<std::uint8_t>(
        std::ranges::find_if(mid.bag, [&](const auto& s) { return s && s->item == mango; }) - mid.bag.begin());
    const std::uint32_t purse = books<shared::townsfolk::ShopLedger>("fruitstall").purse;
    const auto sold = act(a, ShopAction{ShopAction::Sell{"fruitstall", slot, 2}});
    ASSERT_TRUE(sold);
    ASSERT_TRUE(std::holds_alternative<ItemNotice::Sold>(sold->value));
    const std::uint32_t paid = std::get<ItemNotice::Sold>(sold->value).gold;
    // The price of one piece is scaled first and then doubled: a scaled price of 3 pays 6.
    EXPECT_EQ(paid, 2 * shared::townsfolk::scaled_price(db().items[mango].value, server().resource<shared::balance::Balance>().townsfolk));
    EXPECT_EQ(inventory(a).gold, mid.gold + paid);
    EXPECT_EQ(inventory(a).count_item(mango), mid.count_item(mango) - 2);
    // The keeper's purse falls by the very sum the player gains, so no gold is made or lost.
    EXPECT_EQ(books<shared::townsfolk::ShopLedger>("fruitstall").purse, purse - paid);
    // The counters tell the shop's requests apart, refused ones too.
    const std::string counters = net.server->command("counters").value();
    // The three purchases are the two that went through and the one refused for stock. Searching
    // for both lines as one text also fixes their order, and the check after it shows that a
    // request never made has no line.
    EXPECT_NE(counters.find("asked ShopAction.Buy 3\nasked ShopAction.Sell 1\n"), std::string::npos) << counters;
    EXPECT_EQ(counters.find("asked ShopAction.Repair"), std::string::npos) << counters;
}

TEST_F(ShopsAndTrade, AKeeperWokenAtNightChargesTheMarkupAndBuysNothing) {
    ASSERT_TRUE(net.server->command("clock 2"));
    ASSERT_TRUE(net.step_until([&] { return !a.heard().snapshots.empty(); }));
    net.step(4);  // the townsfolk go to bed
    const auto before = inventory(a);
    const std::uint16_t mango = item("mango");
    const auto& town = server().resource<shared::balance::Balance>().townsfolk;
    // Mangoes are on sale and on a stock line: at night the sale counts, at ceil(4 x 1.25).
    const auto bought = act(a, ShopAction{ShopAction::Buy{"fruitstall", mango, 2}});
    ASSERT_TRUE(bought);
    ASSERT_TRUE(std::holds_alternative<ItemNotice::Bought>(bought->value));
    // Rounded up for one piece and then multiplied. At a price of 4 and a markup of 1.25 a mango
    // costs 5 and two cost 10; at a price of 5 it would be 7 and 14, not the 13 from rounding the
    // sum.
    const std::uint32_t each = shared::ceil_u32(static_cast<float>(db().items[mango].price()) * town.knock_markup);
    EXPECT_EQ(std::get<ItemNotice::Bought>(bought->value).gold, 2 * each);
    EXPECT_EQ(inventory(a).gold, before.gold - 2 * each);

    // Found in the bag from before the purchase; buying takes nothing out, so the slot still holds
    // mangoes.
    const auto slot = static_cast<std::uint8_t>(
        std::ranges::find_if(before.bag, [&](const auto& s) { return s && s->item == mango; }) - before.bag.begin());
    const auto refused = act(a, ShopAction{ShopAction::Sell{"fruitstall", slot, 1}});
    ASSERT_TRUE(refused);
    EXPECT_TRUE(std::holds_alternative<ItemNotice::ShopClosed>(refused->value));
    // A shop with no townsfolk keeper is open all night at its day prices.
    const auto potion = act(a, ShopAction{ShopAction::Buy{"herbalist", item("potion_small"), 1}});
    ASSERT_TRUE(potion);
    // The plain price, without the markup, although the hour is the same.
    EXPECT_EQ(std::get<ItemNotice::Bought>(potion->value).gold, db().items[item("potion_small")].price());
}

TEST_F(ShopsAndTrade, RepairPaysForTheWearAndClearsIt) {
    ASSERT_TRUE(net.step_until([&] { return !a.heard().snapshots.empty(); }));
    const auto before = inventory(a);
    // Worked out from the client's bag before the repair, so the price charged must agree with
    // what the client can calculate for itself.
    const std::uint32_t cost = before.repair_cost(db());
    ASSERT_GT(cost, 0u) << "the starting bag has a worn helmet";
    // No item is named: one request covers the whole bag, which is why the remaining cost must be
    // 0 afterwards.
    const auto repaired = act(a, ShopAction{ShopAction::Repair{"weapons"}});
    ASSERT_TRUE(repaired);
    EXPECT_EQ(std::get<ItemNotice::Repaired>(repaired->value).gold, cost);
    EXPECT_EQ(inventory(a).gold, before.gold - cost);
    EXPECT_EQ(inventory(a).repair_cost(db()), 0u);
}

TEST_F(ShopsAndTrade, TwoPlayersTradeThroughTheStandIn) {
    TestClient& b = net.join(4002);
    ASSERT_TRUE(net.settle(b));
    ASSERT_TRUE(net.step_until([&] { return !a.heard().snapshots.empty() && !b.heard().snapshots.empty(); }));
    // B's player as A sees it.
    engine::Entity b_on_a;
    ASSERT_TRUE(net.step_until([&] {
        for (auto [e, name] : a.world().query<engine::Entity, const shared::PlayerName, engine::With<net::Interpolated>>())
            if (name.name != "Wanderer") b_on_a = e;
        return a.world().alive(b_on_a);
    }));
    const auto a_before = inventory(a), b_before = inventory(b);
    a.send(shared::trade::TradeRequest{net::to_wire(b_on_a)});
    ASSERT_TRUE(net.step_until([&] { return !b.heard().invites.empty(); }));
    b.send(TradeEdit{TradeEdit::Accept{}});
    // Both sides must have the trade open before either edits it.
    ASSERT_TRUE(net.step_until([&] { return !a.heard().trades.empty() && !b.heard().trades.empty(); }));

    // Takes the first filled slot, whatever it holds, so the test does not depend on what the
    // starting bag contains.
    const auto first = static_cast<std::uint8_t>(
        std::ranges::find_if(a_before.bag, [](const auto& s) { return s.has_value(); }) - a_before.bag.begin());
    a.send(TradeEdit{TradeEdit::Add{{shared::items::SlotRef::Bag{first}}}});
    b.send(TradeEdit{TradeEdit::Gold{25}});
    // Each client checks the other's half of the offer. Both edits have thus arrived before anyone
    // gets ready.
    ASSERT_TRUE(net.step_until([&] {
        return !b.heard().trades.back().theirs.items.empty() && a.heard().trades.back().theirs.gold == 25;
    }));
    a.send(TradeEdit{TradeEdit::Ready{true}});
    // B waits until it sees that A is ready, so the second Ready is the one that completes the
    // trade.
    ASSERT_TRUE(net.step_until([&] { return b.heard().trades.back().theirs_ready; }));
    b.send(TradeEdit{TradeEdit::Ready{true}});
    ASSERT_TRUE(net.step_until([&] { return !a.heard().trades_closed.empty() && !b.heard().trades_closed.empty(); }));
    EXPECT_EQ(a.heard().trades_closed.back(), TradeClosed::Completed);
    EXPECT_EQ(b.heard().trades_closed.back(), TradeClosed::Completed);
    // Gives the new bags time to reach both clients after the closing message.
    net.step(6);
    const std::uint16_t given = a_before.bag[first]->item;
    EXPECT_EQ(inventory(a).gold, a_before.gold + 25);
    EXPECT_EQ(inventory(b).gold, b_before.gold - 25);
    // The whole stack moves, so B gains the slot's count and not a single piece.
    EXPECT_EQ(inventory(b).count_item(given), b_before.count_item(given) + a_before.bag[first]->count);
    const std::string counters = net.server->command("counters").value();
    // The counters add up the requests of both players: Ready stands at 2, one from each, and the
    // others at 1.
    for (const char* line : {"asked TradeEdit.Accept 1\n", "asked TradeEdit.Add 1\n", "asked TradeEdit.Gold 1\n", "asked TradeEdit.Ready 2\n"})
        EXPECT_NE(counters.find(line), std::string::npos) << line << counters;
}

TEST_F(ShopsAndTrade, ControlLinesDeclineAndCloseTradesWithEveryReason) {
    engine::Entity wanderer;
    ASSERT_TRUE(net.step_until([&] {
        for (auto [e, name] : a.world().query<engine::Entity, const shared::PlayerName>())
            if (name.name == "Wanderer") wanderer = e;
        return a.world().alive(wanderer);
    }));
    ASSERT_TRUE(net.server->command("trade decline on"));
    a.send(shared::trade::TradeRequest{net::to_wire(wanderer)});
    ASSERT_TRUE(net.step_until([&] { return !a.heard().trades_closed.empty(); }));
    EXPECT_EQ(a.heard().trades_closed.back(), TradeClosed::Declined);
    ASSERT_TRUE(net.server->command("trade decline off"));

    const std::pair<const char*, TradeClosed> reasons[] = {
        {"completed", TradeClosed::Completed}, {"cancelled", TradeClosed::Cancelled}, {"declined", TradeClosed::Declined},
        {"too_far", TradeClosed::TooFar},      {"bag_full", TradeClosed::BagFull},    {"busy", TradeClosed::Busy},
        {"mall_guest", TradeClosed::MallGuest}, {"mall_failed", TradeClosed::MallFailed}};
    for (const auto& [word, reason] : reasons) {
        // The list already ends in a closing, and the same reason could come twice (Declined
        // does), so a longer list is the sign of the new message.
        const std::size_t closed = a.heard().trades_closed.size();
        // No trade is open at this point; the line still sends the closing with its reason to the
        // player with that id.
        ASSERT_TRUE(net.server->command(std::string("trade close 4001 ") + word));
        ASSERT_TRUE(net.step_until([&] { return a.heard().trades_closed.size() > closed; })) << word;
        EXPECT_EQ(a.heard().trades_closed.back(), reason) << word;
    }
    // An unknown reason and a switch that is neither on nor off are refused.
    EXPECT_FALSE(net.server->command("trade close 4001 lost"));
    EXPECT_FALSE(net.server->command("trade decline maybe"));
}

}  // namespace
}  // namespace standins::testing
