// The keeper rules (buy price, buy limit, sale price by stock) and the day plan.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "fixtures.hpp"
#include "shared/items.hpp"
#include "shared/townsfolk_rules.hpp"

namespace shared::townsfolk {
namespace {

// The largest value and purse type amount, used to see that prices saturate.
constexpr std::uint32_t kMax = std::numeric_limits<std::uint32_t>::max();

TEST(KeeperRules, BuyPrice) {
    balance::TownBalance town;
    town.want_pay = 0.5f;
    struct Case {
        std::uint32_t value, want;
    };
    // The price is value x want_pay, rounded, and at least 1: a value of 0 still costs 1, and 3 x
    // 0.5 = 1.5 becomes 2. Half of kMax ends in .5 and rounds up to 2,147,483,648.
    for (const auto& c : {Case{0, 1}, Case{1, 1}, Case{3, 2}, Case{10, 5}, Case{kMax, 2'147'483'648u}})
        EXPECT_EQ(scaled_price(c.value, town), c.want) << c.value;
    town.want_pay = 2.0f;
    // Twice kMax does not fit, so the price stays at kMax.
    EXPECT_EQ(scaled_price(kMax, town), kMax);
}

// Items: 0 small fish and 1 big fish (group fish, tiers 1 and 2), 2 herb (worth nothing),
// 3 gem (wanted by nobody), 4 rope (wanted, but on no stock line).
items::ItemDb keeper_items() {
    // The order of the add calls fixes the item indices that the cases below pass as bare numbers.
    // Inserting an item in the middle would shift them, and appending one would make index 5
    // valid, which the death test needs to be out of range.
    return fixtures::ItemDbBuilder()
        .add("fish_small", 4, {{"fish", 1}}).add("fish_big", 10, {{"fish", 2}}).add("herb", 0)
        .add("gem", 100).add("rope", 3)
        .build();
}

workers::ShopDef keeper_shop() {
    workers::ShopDef shop;
    // Items with a stock line are limited by the free room on the shelf, max less the units shown.
    // Rope has no line here, so its room is measured against the loose goods cap of 200 instead.
    shop.stock = {{.item = "fish_small", .max = 10, .price = 4}, {.item = "herb", .max = 30, .price = 1}};
    workers::Keeper keeper;
    // The first want that covers an item decides: the big fish counts toward fish:1.
    keeper.wants = {{"fish:1", 20}, {"herb", 50}, {"fish_big", 5}, {"rope", 300}};
    shop.keeper = keeper;
    return shop;
}

// The defaults leave room for 50 ropes and 15 fish. The 999 gems do not use up the rope's room, so
// the cap holds for each item separately. Purchases are looked up under the want that matched, so
// for a big fish the "fish:1" entry counts and the "fish_big" entry is ignored.
ShopLedger ledger(std::uint32_t purse, std::uint32_t rope_held = 150, std::uint32_t fish_bought = 5) {
    ShopLedger l;
    l.purse = purse;
    l.stock = {{"gem", 999}, {"rope", rope_held}};
    l.bought = {{"fish_big", 1}, {"fish:1", fish_bought}};
    return l;
}

TEST(KeeperRules, BuyLimit) {
    balance::TownBalance town;
    town.want_pay = 0.5f;
    const auto items = keeper_items();
    const workers::ShopDef shop = keeper_shop();
    struct Case {
        std::string name;
        std::uint16_t item;
        std::uint32_t shown;
        ShopLedger books;
        std::uint32_t want;
    };
    // The result is the smallest of three limits: units still wanted, room, and what the purse can
    // pay. A big fish costs 10 x 0.5 = 5, so a purse of 24 buys 4. A herb costs the minimum of 1,
    // so 7 coins buy 7. Having bought 25 of 20 wanted gives 0 and must not wrap around.
    const std::vector<Case> cases = {
        // 20 wanted less 5 bought; 200 loose goods of room; 100 / 5 affordable.
        {"wanted is the limit", 1, 0, ledger(100), 15},
        {"shelf room is the limit", 0, 7, ledger(100), 3},
        {"shelf shows more than its max", 0, 12, ledger(100), 0},
        {"purse is the limit", 1, 0, ledger(24), 4},
        {"empty purse", 0, 0, ledger(0), 0},
        {"worthless item: the purse counts units", 2, 0, ledger(7), 7},
        {"not wanted", 3, 0, ledger(100), 0},
        {"more bought than wanted", 0, 0, ledger(100, 150, 25), 0},
        {"loose goods: room below the cap", 4, 0, ledger(1000), 50},
        {"loose goods at the cap", 4, 0, ledger(1000, 200), 0},
        {"loose goods beyond the cap", 4, 0, ledger(1000, 250), 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(keeper_buy_limit(shop, c.books, items, c.item, c.shown, town), c.want) << c.name;

    workers::ShopDef no_keeper = shop;
    // Without a keeper nobody buys, even with a full purse and free shelf room.
    no_keeper.keeper.reset();
    EXPECT_EQ(keeper_buy_limit(no_keeper, ledger(100), items, 0, 0, town), 0u);
    EXPECT_DEATH((void)keeper_buy_limit(shop, ledger(100), items, 5, 0, town), "item index out of range");
}

TEST(KeeperRules, SalePriceByStock) {
    const workers::ShopDef shop = keeper_shop();
    workers::ShopDef no_keeper = shop;
    no_keeper.keeper.reset();
    struct Case {
        std::string name;
        bool keeper;
        std::uint32_t max, count, want;
    };
    // The markup grows in a straight line from none at a full shelf to the full factor at one
    // left. With 5 of 10 there, (10 - 5) / (10 - 1) = 5/9, so the price is 12.78, rounded to 13.
    // Empty and overfull shelves are held to the ends of that range. A max of 1 would divide by
    // zero, so it keeps the plain price, as does a shop without a keeper.
    const std::vector<Case> cases = {
        {"full shelf", true, 10, 10, 10},
        {"over full", true, 10, 20, 10},
        {"one left", true, 10, 1, 15},
        {"none left", true, 10, 0, 15},
        {"halfway: (0.5 x 5/9 + 1) x 10", true, 10, 5, 13},
        {"two at most, one left", true, 2, 1, 15},
        {"two at most, both there", true, 2, 2, 10},
        {"one at most", true, 1, 0, 10},
        {"no keeper", false, 10, 1, 10},
    };
    for (const auto& c : cases) {
        // The line is handed over separately, so its max and price count, not those of the shop's
        // own fish_small line.
        const workers::StockDef line{.item = "fish_small", .max = c.max, .price = 10};
        EXPECT_EQ(stock_price(c.keeper ? shop : no_keeper, line, c.count, 1.5f), c.want) << c.name;
    }
    const workers::StockDef dear{.item = "fish_small", .max = 10, .price = kMax};
    EXPECT_EQ(stock_price(shop, dear, 0, 1.5f), kMax);
    // An empty shelf applies the whole factor, and a negative price must come out as 0 rather than
    // wrap when made unsigned.
    EXPECT_EQ(stock_price(shop, dear, 0, -1.0f), 0u);
}

TEST(DayPlan, ActivityAtAnHour) {
    using A = Activity;
    const std::vector<DayEntry> day = {{6.0f, A::Work}, {12.0f, A::Meal}, {22.0f, A::Sleep}};
    const std::vector<DayEntry> unsorted = {{20.0f, A::Shop}, {8.0f, A::Work}};
    struct Case {
        std::string name;
        // Points at the vectors declared around it, so these have to outlive the table.
        const std::vector<DayEntry>* plan;
        float hour;
        Activity want;
    };
    const std::vector<DayEntry> empty;
    // The last entry in written order whose start is not after the hour wins, and if none has
    // started, the last entry of the plan does. That is why 21.0 in the unsorted plan gives Work:
    // both have started and Work is written later. Comparisons with NaN are false, so no entry
    // counts as started. An empty plan means Sleep.
    const std::vector<Case> cases = {
        {"before the first start: yesterday's last", &day, 3.0f, A::Sleep},
        {"at a start", &day, 6.0f, A::Work},
        {"between starts", &day, 13.0f, A::Meal},
        {"late", &day, 23.5f, A::Sleep},
        {"not a number", &day, NAN, A::Sleep},
        {"empty plan", &empty, 9.0f, A::Sleep},
        {"written order, not sorted", &unsorted, 21.0f, A::Work},
        {"written order, one started", &unsorted, 10.0f, A::Work},
    };
    for (const auto& c : cases) EXPECT_EQ(activity_at(*c.plan, c.hour), c.want) << c.name;
}

TEST(DayPlan, NextShopOpening) {
    using A = Activity;
    const std::vector<DayEntry> day = {{14.0f, A::Shop}, {12.0f, A::Meal}, {8.0f, A::Shop}, {20.0f, A::Sleep}};
    struct Case {
        float hour;
        std::optional<float> want;
    };
    // The opening must be strictly later than the hour, so 8.0 gives 14.0. When none is left
    // today, the earliest one is returned for tomorrow: 14.0 and 15.0 give 8.0. The plan lists
    // 14.0 first, so written order does not matter here.
    for (const auto& c : {Case{9.0f, 14.0f}, Case{15.0f, 8.0f}, Case{8.0f, 14.0f}, Case{7.0f, 8.0f}, Case{14.0f, 8.0f}})
        EXPECT_EQ(next_shop_open(day, c.hour), c.want) << c.hour;

    // A plan without a Shop entry has no opening to return, just like an empty plan.
    EXPECT_EQ(next_shop_open(std::vector<DayEntry>{{8.0f, A::Work}}, 1.0f), std::nullopt);
    EXPECT_EQ(next_shop_open(std::vector<DayEntry>{}, 1.0f), std::nullopt);
    // Start hours compare by total order: -0 comes before +0.
    auto zero = next_shop_open(std::vector<DayEntry>{{0.0f, A::Shop}, {-0.0f, A::Shop}}, 5.0f);
    ASSERT_TRUE(zero);
    // Plain comparison treats -0 and +0 as equal, so only the sign bit shows which entry was
    // chosen.
    EXPECT_TRUE(std::signbit(*zero));
}

}  // namespace
}  // namespace shared::townsfolk
