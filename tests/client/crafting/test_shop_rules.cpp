// The shop's numbers: sale and purchase quotes, the limits derived from a shop's stock and its
// keeper's books, and the wants line.
#include <gtest/gtest.h>

#include "client/crafting/shop_ui.hpp"
#include "crafting/shop_fixture.hpp"

namespace {

using namespace client::shop_ui;
using namespace shop_fixture;
using shared::items::Inventory;

// Every slot not listed stays empty. Slots are indexed without a check, so each must lie inside
// the bag a default Inventory starts with; a slot listed twice keeps the later stack.
Inventory bag_with(std::initializer_list<std::pair<std::size_t, ItemStack>> stacks, std::uint32_t gold = 0) {
    Inventory inv;
    inv.gold = gold;
    for (const auto& [slot, s] : stacks) inv.bag[slot] = s;
    return inv;
}

// The number here is a bag slot, while the one `buy` takes is an item index: sell(2) offers
// whatever lies in slot 2, buy(2) asks for item 2.
ShopPick sell(std::uint8_t slot) { return ShopPick{ShopPick::Sell{slot}, 0}; }
ShopPick buy(std::uint16_t item) { return ShopPick{ShopPick::Buy{item}, 0}; }

// `stack` and `wanted` go into the quote and the rest is expected back. There is no field for the
// step, which must equal `least` in every row.
struct SaleCase {
    const char* name;
    ItemStack stack;
    std::uint32_t wanted;
    std::uint32_t least, most, count, total;
    bool ok;
};

// Three pebbles make one gold, so counts round down to threes: 4 asked gives 3 for 1 gold. The
// whole stack is the exception: all 7 may go at once, though 7 is no multiple of 3, and pay 7 / 3
// = 2. A wanted count of 0 means the smallest batch.
TEST(ShopQuote, SalesByValueGoInBatchesThatPayAtLeastOneGold) {
    const ItemDb items = db();
    const SaleCase cases[] = {
        {"a single pebble pays nothing", stack(kPebble, 1), 0, 1, 1, 1, 0, false},
        {"seven pebbles start at a batch of three", stack(kPebble, 7), 0, 3, 7, 3, 1, true},
        {"four pebbles round down to the batch", stack(kPebble, 7), 4, 3, 7, 3, 1, true},
        {"six pebbles are two batches", stack(kPebble, 7), 6, 3, 7, 6, 2, true},
        {"all seven pebbles pay two", stack(kPebble, 7), 7, 3, 7, 7, 2, true},
        {"asking past the stack sells the stack", stack(kPebble, 7), 50, 3, 7, 7, 2, true},
        {"a gem sells one at a time for three", stack(kGem, 5), 0, 1, 5, 1, 3, true},
        {"a worthless feather never sells", stack(kFeather, 9), 9, 3, 9, 9, 0, false},
    };
    // The empty ShopLimits matters: with no line for the item the shop's own pay is out of play,
    // and the sale goes by the item's value.
    for (const SaleCase& c : cases) {
        const auto q = quote(sell(2), c.wanted, bag_with({{2, c.stack}}), items, ShopLimits{});
        ASSERT_TRUE(q) << c.name;
        EXPECT_EQ(q->least, c.least) << c.name;
        EXPECT_EQ(q->step, c.least) << c.name;
        EXPECT_EQ(q->most, c.most) << c.name;
        EXPECT_EQ(q->count, c.count) << c.name;
        EXPECT_EQ(q->total, c.total) << c.name;
        EXPECT_EQ(q->ok, c.ok) << c.name;
    }
}

TEST(ShopQuote, AWantedItemSellsAtTheShopsPayUpToWhatItStillTakes) {
    ShopLimits limits;
    // Limit reads price, left, buys, pay. The shop still takes 4 at 5 gold each, so asking 9 out
    // of a stack of 6 is cut to 4 and pays 4 x 5 = 20 instead of the 3 a gem brings by value.
    limits.limits[kGem] = Limit{0, 0, 4, 5};
    const auto q = quote(sell(0), 9, bag_with({{0, stack(kGem, 6)}}), db(), limits);
    ASSERT_TRUE(q);
    EXPECT_EQ(q->least, 1u);
    EXPECT_EQ(q->most, 4u);
    EXPECT_EQ(q->count, 4u);
    EXPECT_EQ(q->total, 20u);
    EXPECT_TRUE(q->ok);
}

// These picks give no quote at all. That differs from the single pebble above, which gets a quote
// with `ok` false, so callers must test the result before reading it.
TEST(ShopQuote, NothingToSellQuotesNothing) {
    const ItemDb items = db();
    ShopLimits woken;
    woken.knock = true;
    const Inventory inv = bag_with({{0, stack(kGem, 1)}, {1, stack(999, 1)}});
    EXPECT_FALSE(quote(sell(5), 0, inv, items, {})) << "an empty slot";
    EXPECT_FALSE(quote(sell(200), 0, inv, items, {})) << "a slot past the bag";
    EXPECT_FALSE(quote(sell(1), 0, inv, items, {})) << "an item beyond the table";
    EXPECT_FALSE(quote(sell(0), 0, inv, items, woken)) << "a woken keeper buys nothing";
    EXPECT_FALSE(quote(ShopPick{}, 0, inv, items, {})) << "nothing picked";
}

// A blocked purchase still returns a quote, with `most` and `count` held at 1 so that the total
// shows the price of one. With 95 gold at 10 each, 95 / 10 = 9 caps the 50 asked for.
TEST(ShopQuote, PurchasesStayWithinGoldRoomAndStockAndSayWhyNot) {
    const ItemDb items = db();
    Inventory full;
    full.gold = 1000;
    // Swords in every slot leave neither a free slot nor a gem stack to top up, and 1000 gold
    // rules out the price as the reason.
    for (auto& slot : full.bag) slot = stack(kSword, 1);
    ShopLimits sold_out;
    sold_out.limits[kGem] = Limit{10, 0, 0, 0};
    ShopLimits wanted_only;  // a keeper's want of an item it does not sell
    wanted_only.limits[kGem] = Limit{0, 0, 3, 5};
    ShopLimits huge;
    huge.limits[kGem] = Limit{0xFFFFFFFFu, kUnlimited, 0, 0};

    struct Case {
        const char* name;
        Inventory inv;
        ShopLimits limits;
        std::uint32_t wanted, most, count, total;
        Blocked blocked;
    } cases[] = {
        {"95 gold buys at most 9 at 10 each", bag_with({}, 95), {}, 50, 9, 9, 90, Blocked::None},
        {"a partial stack of the item leaves room", bag_with({{0, stack(kGem, 19)}}, 95), {}, 0, 9, 1, 10, Blocked::None},
        {"a full bag leaves no room", full, {}, 3, 1, 1, 10, Blocked::BagFull},
        {"too little gold", bag_with({}, 5), {}, 0, 1, 1, 10, Blocked::NoGold},
        {"a sold-out line", bag_with({}, 500), sold_out, 0, 1, 1, 10, Blocked::SoldOut},
        {"a price of 0 is no purchase, not a division by 0", bag_with({}, 500), wanted_only, 0, 1, 1, 0,
         Blocked::NotForSale},
        {"the total saturates", bag_with({}, 0xFFFFFFFFu), huge, 0, 1, 1, 0xFFFFFFFFu, Blocked::None},
    };
    for (const Case& c : cases) {
        const auto q = quote(buy(kGem), c.wanted, c.inv, items, c.limits);
        ASSERT_TRUE(q) << c.name;
        EXPECT_EQ(q->most, c.most) << c.name;
        EXPECT_EQ(q->count, c.count) << c.name;
        EXPECT_EQ(q->total, c.total) << c.name;
        EXPECT_EQ(q->blocked, c.blocked) << c.name;
        EXPECT_EQ(q->ok, c.blocked == Blocked::None) << c.name;
    }
    // The empty braces give a bag with no slots at all, unlike a default Inventory. The 100 gold
    // covers the price of 10, so only the lack of room can refuse the purchase.
    const auto none_bag = quote(buy(kGem), 0, Inventory{{}, {}, 100, {}}, items, {});
    ASSERT_TRUE(none_bag);
    EXPECT_FALSE(none_bag->ok);
    EXPECT_EQ(none_bag->total, 10u);
}

shared::workers::ShopStock stock_of(std::string shop, std::vector<std::pair<std::string, std::uint32_t>> counts) {
    return {std::move(shop), std::move(counts)};
}

// With 3 gems left the shop buys 7, back up to a full 10. At 5 it is exactly half full, no longer
// under half, and buys none.
TEST(ShopLimitsRules, APlainShopBuysItsStockBackWhileUnderHalfFull) {
    const ItemDb items = db();
    const shared::balance::TownBalance town;
    // build_limits takes the stock and the books by pointer, with null for none, so each test
    // keeps them in a named local.
    const auto at3 = stock_of("plain", {{"gem", 3}});
    const ShopLimits three = build_limits("plain", false, &at3, nullptr, items, town);
    // By day only stocked lines get a limit; the unlimited goods the shop also sells gain entries
    // at night, when their price changes.
    EXPECT_EQ(three.limits.size(), 1u);
    EXPECT_EQ(*three.find(kGem), (Limit{30, 3, 7, 10}));
    const auto at5 = stock_of("plain", {{"gem", 5}});
    EXPECT_EQ(build_limits("plain", false, &at5, nullptr, items, town).find(kGem)->buys, 0u);
    EXPECT_EQ(build_limits("plain", false, nullptr, nullptr, items, town).find(kGem)->left, 0u) << "no stock: every count 0";
    // An unknown shop yields no limits even when a stock and the night flag are passed.
    EXPECT_TRUE(build_limits("nowhere", true, &at3, nullptr, items, town).limits.empty());
}

TEST(ShopLimitsRules, AKeepersPriceRisesAsItsStockEmptiesAndMoreSoAtNight) {
    const ItemDb items = db();
    const shared::balance::TownBalance town;  // last unit at 1.5 times, night at 1.25 times
    // The prices fit a straight line from 4 at 11 left to 4 x 1.5 = 6 at the last unit: 6 left is
    // halfway, 4 x 1.25 = 5. An empty line stays at the last unit's price.
    const struct {
        std::uint32_t left;
        bool knock;
        std::uint32_t price;
    } cases[] = {{11, false, 4}, {6, false, 5}, {1, false, 6}, {0, false, 6}};
    for (const auto& c : cases) {
        const auto stock = stock_of("stall", {{"mango", c.left}});
        EXPECT_EQ(build_limits("stall", c.knock, &stock, nullptr, items, town).find(kMango)->price, c.price) << c.left;
    }
    // At night: stock lines and sold items alike cost ceil(price x 1.25), sold items without limit,
    // and the woken keeper neither buys nor quotes a sale.
    const auto stock = stock_of("plain", {{"gem", 10}});
    const ShopLimits night = build_limits("plain", true, &stock, nullptr, items, town);
    EXPECT_TRUE(night.knock);
    // 30 x 1.25 = 37.5 rounds up to 38. `buys` drops to 0 but the pay of 10 stays in the entry, so
    // read `buys` to learn whether the shop takes the item.
    EXPECT_EQ(*night.find(kGem), (Limit{38, 10, 0, 10}));
    EXPECT_EQ(*night.find(kPebble), (Limit{2, kUnlimited, 0, 0}));
    EXPECT_EQ(*night.find(kSword), (Limit{32, kUnlimited, 0, 0}));
}

// `bought` pairs a want, written as an item key or as kind:tier, with the number already bought,
// which counts against that want. The shop is fixed to "stall", so pass these books only with that
// shop.
shared::townsfolk::ShopLedger books(std::uint32_t purse, std::vector<std::pair<std::string, std::uint32_t>> bought) {
    shared::townsfolk::ShopLedger l;
    l.shop = "stall";
    l.purse = purse;
    l.bought = std::move(bought);
    return l;
}

// Mango is left without a name on purpose: the last check of the wants test expects its bare key
// back.
shared::lang::Lang texts() {
    shared::lang::Lang lang;
    lang.code = "en";
    lang.current = {{"item.jackfruit.name", "Jackfruit"}, {"item.gem.name", "Gem"},
                    {"shop.want", "{item} ×{count}"},     {"shop.want_any", "{item} (any kind)"}};
    return lang;
}

TEST(ShopLimitsRules, AKeepersWantsAreBoughtAtHalfValueAndNamedInTheWantsLine) {
    const ItemDb items = db();
    const shared::balance::TownBalance town;
    // Two of the five wanted are already bought, so 5 - 2 = 3 remain for each item that fits, and
    // the purse of 100 covers them.
    const auto ledger = books(100, {{"fruit:2", 2}});
    const ShopLimits limits = build_limits("stall", false, nullptr, &ledger, items, town);
    // Jackfruit and durian are tier 2 and up. The keeper does not sell jackfruit, which gets
    // price 0 (no purchase); durian it sells at its plain price, without limit.
    EXPECT_EQ(*limits.find(kJackfruit), (Limit{0, 0, 3, 4}));
    EXPECT_EQ(*limits.find(kDurian), (Limit{12, kUnlimited, 3, 6}));
    EXPECT_FALSE(limits.find(kMango)->buys) << "tier 1 is not wanted";
    const auto lang = texts();
    // The count shown is the 3 still open in the limits, not the 5 of the want. The "any kind"
    // text is built first and then put into the counted one as its item.
    EXPECT_EQ(want_line({"fruit:2", 5}, limits, items, lang), "Jackfruit (any kind) ×3");
    EXPECT_EQ(want_line({"gem", 2}, limits, items, lang), "Gem ×2");
    EXPECT_EQ(want_line({"fruit:9", 5}, limits, items, lang), std::nullopt) << "names nothing";

    // Nothing is bought yet in these books, so the empty purse alone silences the line.
    const auto broke = books(0, {});
    const ShopLimits none = build_limits("stall", false, nullptr, &broke, items, town);
    EXPECT_EQ(want_line({"fruit:2", 5}, none, items, lang), std::nullopt) << "an empty purse buys nothing";
    EXPECT_EQ(build_limits("stall", true, nullptr, &ledger, items, town).find(kJackfruit), nullptr)
        << "a woken keeper wants nothing";
    EXPECT_EQ(build_limits("stall", false, nullptr, nullptr, items, town).find(kJackfruit), nullptr)
        << "without its books a keeper has no wants";
    EXPECT_EQ(spec_name("fruit:1", items, lang), "item.mango.name");
}

}  // namespace
