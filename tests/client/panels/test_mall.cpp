// The item mall: history dates in UTC+7, the confirmation's texts with the bag-page rule and the
// gem remainder, request numbers, the notices, and the P key, entering the world and the
// server's messages as the Update systems run them.
#include <gtest/gtest.h>

#include <set>

#include "../../launcher/fixture.hpp"
#include "client/actors/player.hpp"
#include "client/common/inventory.hpp"
#include "client/login/oneshot.hpp"
#include "client/panels/mall.hpp"
#include "client/panels/mall_topup.hpp"
#include "harness/client_app.hpp"

namespace {

using namespace client::mall;
using shared::mall::MallAction;
using shared::mall::MallNotice;

// The offset is 25,200 s (7 h), so zero shows as 07:00 and -25,200 as midnight. One second earlier
// has to round down into the previous day, giving 23:59 of 1969-12-31; rounding towards zero would
// show 00:00. The last case is midnight on a leap day in UTC+7, which is why the offset is
// subtracted from it.
TEST(MallHistory, DatesAreWrittenInUtcPlusSeven) {
    struct Case {
        std::int64_t at;
        std::string_view text;
    } cases[] = {{0, "1970-01-01 07:00"},
                 {-25'200, "1970-01-01 00:00"},
                 {-25'201, "1969-12-31 23:59"},
                 {1'741'331'100, "2025-03-07 14:05"},
                 {951'782'400 - 25'200, "2000-02-29 00:00"}};
    for (const Case& c : cases) EXPECT_EQ(history_time(c.at), c.text) << c.at;
    // At the two ends of the range, adding the offset or converting to a date can overflow. Only
    // some non-empty text is required here, not a particular one.
    EXPECT_FALSE(history_time(std::numeric_limits<std::int64_t>::max()).empty());
    EXPECT_FALSE(history_time(std::numeric_limits<std::int64_t>::min()).empty());
    EXPECT_EQ(gem_delta(500), "+500 \u25C6");
    // Zero takes the plus sign, so the sign is added for every amount that isn't negative.
    EXPECT_EQ(gem_delta(0), "+0 \u25C6");
    EXPECT_EQ(gem_delta(-120), "-120 \u25C6");
}

// These tests call the text and rule functions directly on a hand-filled bag, so no frame has to
// run. The app is there for its item and language tables; db and lang refer into it, so app has to
// stay declared before them.
class MallRules : public ::testing::Test {
protected:
    harness::ClientApp app;
    const shared::items::ItemDb& db = app.w().resource<shared::items::ItemDb>();
    const shared::lang::Lang& lang = app.w().resource<shared::lang::Lang>();
    LocalMallBag bag;

    // An unknown key fails the test without stopping it and returns 0, so the rest of the test
    // then runs against the first product.
    std::size_t product(std::string_view key) {
        for (std::size_t i = 0; i < db.mall.size(); ++i)
            if (db.mall[i].key == key) return i;
        ADD_FAILURE() << "no product " << key;
        return 0;
    }
    // The item must exist in the table, since the lookup's result is dereferenced unchecked. The
    // stack holds a single piece.
    void hold(std::uint8_t slot, std::string_view item) {
        bag.slots[slot] = shared::items::ItemStack{*db.index_of(item), 1, 0, 0, 0};
    }
    // The default of 48 slots is two pages, at 24 slots a page. An empty result means there is no
    // dialog at all, which differs from a dialog without a request: that one is shown but can't be
    // confirmed.
    std::optional<Confirmation> ask(const Pending& p, std::size_t bag_slots = 48) {
        return confirmation(p, {&bag, &db, &lang, bag_slots, "Ann"});
    }
};

// Gems equal to the price are enough: the remainder is 0 and the request is there.
TEST_F(MallRules, APurchaseShowsWhatIsLeftAndNeedsEnoughGems) {
    const std::size_t page = product("bag_page");
    const std::uint32_t price = db.mall[page].price;
    bag.gems = price;
    auto exact = ask(PendingBuy{page});
    ASSERT_TRUE(exact);
    EXPECT_NE(exact->text.find("0 gems left"), std::string::npos) << exact->text;
    EXPECT_TRUE(exact->extra.empty());
    ASSERT_TRUE(exact->request);
    EXPECT_EQ(std::get<MallAction::Buy>(exact->request->value).product, page);
    bag.gems = price - 1;
    auto short_one = ask(PendingBuy{page});
    ASSERT_TRUE(short_one);
    // One gem short, the remainder stops at 0; plain unsigned subtraction would wrap to a huge
    // number. The text is therefore the same as for an exact purchase, and only the extra line and
    // the absent request tell the two apart.
    EXPECT_NE(short_one->text.find("0 gems left"), std::string::npos);
    EXPECT_EQ(short_one->extra, std::vector<std::string>{"Not enough gems"});
    EXPECT_FALSE(short_one->request);
    EXPECT_FALSE(ask(PendingBuy{db.mall.size()})) << "a product beyond the list drops the dialog";
}

// Pages hold 24 slots, so 48 is 2 pages and 96 is exactly 4, which may still grow to 5. A started
// page counts as a whole one: 97 slots is already the fifth page, so the limit applies from there
// and not only at 120.
TEST_F(MallRules, ABagPageGrowsTheBagUpToFivePages) {
    hold(3, "mall_bag_page");
    struct Case {
        std::size_t slots;
        std::string extra;
        bool request;
    } cases[] = {
        {48, "This character's bag grows from 2 to 3 pages for good. It can't move to another character, and the item can't be taken back.", true},
        {96, "This character's bag grows from 4 to 5 pages for good. It can't move to another character, and the item can't be taken back.", true},
        {97, "Your bag already has 5 pages", false},
        {120, "Your bag already has 5 pages", false},
    };
    for (const Case& c : cases) {
        auto dialog = ask(PendingUse{3}, c.slots);
        ASSERT_TRUE(dialog);
        EXPECT_EQ(dialog->text, "Use " + std::string(lang.get("item.mall_bag_page.name")) + " on \"Ann\"?");
        EXPECT_EQ(dialog->extra, std::vector<std::string>{c.extra}) << c.slots;
        EXPECT_EQ(dialog->request.has_value(), c.request) << c.slots;
        if (c.request) {
            // The request names the bag slot that was asked about, not the item in it.
            EXPECT_EQ(*dialog->request, (MallAction{MallAction::Use{3}}));
        }
    }
}

// Three outcomes are kept apart: an item with no use from here still gets a dialog but no request,
// a slot with nothing in it gets no dialog, and an item id outside the table gets a dialog with a
// placeholder name instead of a read past the table's end.
TEST_F(MallRules, OtherItemsAndEmptyOrUnknownSlots) {
    hold(1, "mall_elixir");
    auto other = ask(PendingUse{1});
    ASSERT_TRUE(other);
    EXPECT_TRUE(other->extra.empty());
    EXPECT_FALSE(other->request);
    EXPECT_FALSE(ask(PendingUse{2})) << "an empty slot drops the dialog";
    EXPECT_FALSE(ask(PendingUse{200})) << "a slot beyond the bag drops the dialog";
    bag.slots[4] = shared::items::ItemStack{60000, 1, 0, 0, 0};  // beyond the item table
    auto unknown = ask(PendingUse{4});
    ASSERT_TRUE(unknown);
    EXPECT_NE(unknown->text.find("Unknown item"), std::string::npos) << unknown->text;
    EXPECT_FALSE(unknown->request);
}

// A product number outside the list, such as 9999, leaves the name blank but still gives a good
// line, because the purchase itself went through.
TEST_F(MallRules, NoticesNameTheProductAndPlayTheirSound) {
    const std::size_t page = product("bag_page");
    const std::string page_name(lang.get("item.mall_bag_page.name"));
    struct Case {
        MallNotice n;
        std::string text;
        bool good;
    } cases[] = {
        {{MallNotice::Bought{static_cast<std::uint16_t>(page)}}, "Bought " + page_name + "; it is in your mall storage (B)", true},
        {{MallNotice::Bought{9999}}, "Bought ; it is in your mall storage (B)", true},
        {{MallNotice::BagGrew{3}}, "Your bag now has 3 pages", true},
        {{MallNotice::NotEnough{}}, "Not enough gems", false},
        {{MallNotice::OffSale{}}, "That is no longer on sale", false},
        {{MallNotice::Full{}}, "Your mall bag is full", false},
        {{MallNotice::AtLimit{}}, "Your bag already has 5 pages", false},
        {{MallNotice::Guest{}}, "Guests can't use the item mall", false},
        {{MallNotice::Locked{}}, "Purchases are stopped on this account; contact a GM", false},
        {{MallNotice::Failed{}}, "That didn't go through; try again", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(notice_line(c.n, db, lang), (NoticeLine{c.text, c.good, c.good ? "item.coins" : "ui.error"})) << c.text;
}

// The entry stores the product's key, and the name shown is that of the item the product gives. An
// unknown product leaves the name blank, while an unknown kind of entry shows its own language
// key, so a new kind stays readable as "mall.history.mystery".
TEST_F(MallRules, HistoryLinesNameTheProductsItem) {
    EXPECT_EQ(history_text({0, -90, "mall_buy", std::string("bag_page")}, db, lang),
              "Bought " + std::string(lang.get("item.mall_bag_page.name")));
    EXPECT_EQ(history_text({0, -90, "mall_buy", std::string("no_such_product")}, db, lang), "Bought ");
    EXPECT_EQ(history_text({0, 500, "topup", std::nullopt}, db, lang), "Top-up");
    EXPECT_EQ(history_text({0, 5, "mystery", std::nullopt}, db, lang), "mall.history.mystery");
}

// The set swallows duplicates, so a single repeated number would leave its size below 10,000.
TEST(MallRequests, EveryPurchaseGetsItsOwnNumber) {
    std::set<std::uint64_t> seen;
    for (int i = 0; i < 10'000; ++i) seen.insert(client::mall::new_nonce());
    EXPECT_EQ(seen.size(), 10'000u);
}

// The address is cut at the first "?" or "#", since either part can carry the token, and an
// address with neither comes back whole.
TEST(MallTopUp, TheLogKeepsThePagesAddressWithoutItsQuery) {
    EXPECT_EQ(without_query("https://shop.example/topup?token=abc"), "https://shop.example/topup");
    EXPECT_EQ(without_query("https://shop.example/topup#t=1"), "https://shop.example/topup");
    EXPECT_EQ(without_query("https://shop.example/topup"), "https://shop.example/topup");
}

// The top-up's answer in the log; a worker gone without one is a failure too, and either way the
// button is free again.
TEST(MallTopUp, EveryEndOfTheRequestIsLoggedAndFreesTheButton) {
    harness::ClientApp app;
    app.add_plugins(TopUpPlugin{});
    // Plays one request through: the receiver is put in place as if a worker had started, a frame
    // without an answer must leave it pending, and the frame after the worker's end must clear it.
    // The log is emptied before returning, so each call gives back only its own lines.
    auto answer = [&](std::optional<TopUpOutcome> outcome) {
        auto [tx, rx] = client::oneshot::channel<TopUpOutcome>();
        app.w().resource_mut<TopUp>().pending = std::move(rx);
        app.frame();
        EXPECT_TRUE(app.w().resource<TopUp>().pending) << "waiting while the worker runs";
        // Without an outcome, the sender is moved into a local that dies at the end of its block,
        // which closes the channel with nothing sent, as a vanished worker would.
        if (outcome) tx.send(std::move(*outcome));
        else { auto gone = std::move(tx); }
        app.frame();
        EXPECT_FALSE(app.w().resource<TopUp>().pending);
        const auto lines = app.log_texts();
        app.clear_log();
        return lines;
    };
    EXPECT_EQ(answer(TopUpOutcome(client::login::Opened{"https://shop.example/topup?token=abc"})),
              std::vector<std::string>{"The top-up page opened in your browser"});
    EXPECT_EQ(answer(TopUpOutcome(client::login::FailedOutcome{"log in again"})),
              std::vector<std::string>{"Could not open the top-up page: log in again"});
    EXPECT_EQ(answer(std::nullopt), std::vector<std::string>{"Could not open the top-up page: no answer"});
}

// Here the plugin's systems run for real. SetUp runs one frame with no player in the world, so a
// test decides for itself when entering happens.
class MallSystems : public ::testing::Test {
protected:
    harness::ClientApp app;
    void SetUp() override {
        app.insert_resource(client::inventory::LocalInventory{});
        app.add_plugins(MallPlugin{});
        app.frame();
    }
    MallView& view() { return app.w().resource_mut<MallView>(); }
    // The frame after the spawn lets the systems notice the new player, so what entering sends is
    // already waiting when this returns.
    engine::Entity enter() {
        const engine::Entity me = app.w().spawn(client::player::LocalPlayer{}, shared::PlayerName{"Ann"});
        app.frame();
        return me;
    }
};

TEST_F(MallSystems, PToggleTheWindowOnlyOnceThePlayerIsInTheWorld) {
    app.key(engine::KeyCode::KeyP);
    EXPECT_FALSE(view().open);
    enter();
    // Taking the sent messages also empties the list, so the check after the next key press sees
    // only what that press sent.
    EXPECT_EQ(app.take_sent<MallAction>(), std::vector<MallAction>{MallAction{MallAction::Open{}}}) << "entering refreshes";
    app.key(engine::KeyCode::KeyP);
    EXPECT_TRUE(view().open);
    EXPECT_EQ(app.take_sent<MallAction>(), std::vector<MallAction>{MallAction{MallAction::Open{}}});
    app.key(engine::KeyCode::KeyP);
    EXPECT_FALSE(view().open);
    EXPECT_TRUE(app.take_sent<MallAction>().empty());
    // Only two sounds for three presses: the one before entering the world was silent as well as
    // without effect.
    EXPECT_EQ(app.sounds(), (std::vector<harness::Heard>{harness::heard("ui.window_open"), harness::heard("ui.window_close")}));
    // On the History tab, opening asks for the history too; P while typing does nothing.
    view().tab = Tab::History;
    app.key(engine::KeyCode::KeyP);
    EXPECT_EQ(app.take_sent<MallAction>(),
              (std::vector<MallAction>{MallAction{MallAction::Open{}}, MallAction{MallAction::History{}}}));
    app.w().resource_mut<engine::InterfaceFocus>().typing = true;
    app.key(engine::KeyCode::KeyP);
    // The window was open before this press, so a P that got through would have closed it.
    EXPECT_TRUE(view().open);
}

// Each value gets an app of its own, because the switch acts at the moment of entering. Matching
// is exact, including case: "History" does nothing, while "history" opens that tab.
TEST_F(MallSystems, TheOpenMallSwitchIsReadExactlyOnEntering) {
    struct Case {
        std::string value;
        bool open;
        Tab tab;
        bool use;
        bool bag;
    } cases[] = {{"1", true, Tab::Shop, false, false},
                 {"history", true, Tab::History, false, false},
                 {"use", false, Tab::Shop, true, false},
                 {"bag", false, Tab::Shop, false, true},
                 {"History", false, Tab::Shop, false, false}};
    for (const Case& c : cases) {
        harness::ClientApp fresh;
        fresh.insert_resource(client::inventory::LocalInventory{});
        fresh.add_plugins(MallPlugin{});
        // The variable has to be set before the frame that first sees the player.
        fixture::EnvGuard open("TOVEL_OPEN_MALL", c.value);
        fresh.w().spawn(client::player::LocalPlayer{});
        fresh.frame();
        const MallView& v = fresh.w().resource<MallView>();
        EXPECT_EQ(v.open, c.open) << c.value;
        EXPECT_EQ(v.tab, c.tab) << c.value;
        // "use" asks about slot 0 even though nothing was put in the bag.
        EXPECT_EQ(v.confirm == std::optional<Pending>(PendingUse{0}), c.use) << c.value;
        EXPECT_EQ(v.open_bag, c.bag) << c.value;
    }
}

TEST_F(MallSystems, TheLastMallBagOfAFrameStandsAndNoticesAreLogged) {
    shared::mall::MallBag first, second;
    first.cash = 10;
    second.cash = 20;
    second.locked = true;
    app.receive(first);
    app.receive(second);
    app.receive(shared::mall::MallHistory{{{0, 500, "topup", std::nullopt}}});
    app.receive(MallNotice{MallNotice::NotEnough{}});
    app.frame();
    // The later message replaces the earlier one whole: 20 gems, not 30, and the lock comes with
    // it.
    EXPECT_EQ(app.w().resource<LocalMallBag>().gems, 20u);
    EXPECT_TRUE(app.w().resource<LocalMallBag>().locked);
    EXPECT_EQ(view().history.size(), 1u);
    EXPECT_EQ(app.log_texts(), std::vector<std::string>{"Not enough gems"});
    EXPECT_EQ(app.sounds(), std::vector<harness::Heard>{harness::heard("ui.error")});
}

TEST_F(MallSystems, TheMallBotUsesAHeldPageAndBuysTheNext) {
    fixture::EnvGuard bot("TOVEL_BOT", "mall");
    enter();
    // Drops the refresh sent on entering, so the checks below see only the bot's own messages.
    app.take_sent<MallAction>();
    shared::mall::MallBag bag;
    bag.cash = 1000;
    bag.slots[5] = shared::items::ItemStack{*app.w().resource<shared::items::ItemDb>().index_of("mall_bag_page"), 1, 0, 0, 0};
    app.receive(bag);
    app.seconds(2.05);
    // A held page is used before another is bought, although the gems would allow buying. 2.05
    // seconds is enough for one action and too short for a second.
    EXPECT_EQ(app.take_sent<MallAction>(), std::vector<MallAction>{MallAction{MallAction::Use{5}}});
    // Stands in for the server's answer after the page was used up; with none held, the bot turns
    // to buying.
    bag.slots[5].reset();
    app.receive(bag);
    app.seconds(2.05);
    const auto sent = app.take_sent<MallAction>();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<MallAction::Buy>(sent[0].value));
    // At five pages it is done for good.
    app.w().resource_mut<client::inventory::LocalInventory>().inventory.bag.resize(120);
    // 120 slots are five pages. The bag still shows 1000 gems, so the silence over these six
    // seconds comes from the page limit and not from lack of gems.
    app.seconds(2.05);
    app.seconds(4.1);
    EXPECT_TRUE(app.take_sent<MallAction>().empty());
}

}  // namespace
