// The land office's and plot window's rules (map layout, detail lines per plot state, tax
// arithmetic at its bounds, the sale price and preview, the plot window's opening rules), the
// 28 housing notices, and the replies and scripts as the Update systems run them.
#include <gtest/gtest.h>

#include <limits>

#include "../../launcher/fixture.hpp"
#include "client/actors/gather.hpp"
#include "client/actors/housing_view.hpp"
#include "client/actors/npc.hpp"
#include "client/actors/player.hpp"
#include "client/common/inventory.hpp"
#include "client/panels/housing_ui.hpp"
#include "harness/client_app.hpp"
#include "shared/housing_rules.hpp"
#include "social_app.hpp"

namespace {

using namespace client::housing_ui;
using shared::housing::PlotListing;
using shared::world::PlotSite;
using shared::world::PlotSize;

constexpr std::int64_t kI64Max = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kI64Min = std::numeric_limits<std::int64_t>::min();

// The texts are loaded once, on the first call. The lambda returns the Lang by value, so the copy
// kept here outlives the harness app it came from, which is destroyed as the lambda ends. Callers
// may hold the reference until the program exits.
const shared::lang::Lang& english() {
    static const shared::lang::Lang lang = [] {
        harness::ClientApp texts({harness::kFrame, false, false, "en", false});
        return texts.w().resource<shared::lang::Lang>();
    }();
    return lang;
}

PlotSite site(std::string key, float x0, float y0, float x1, float y1, PlotSize size = PlotSize::Small) {
    return {std::move(key), {{x0, y0}, {x1, y1}}, size};
}

Plot plot(std::uint16_t index, std::optional<std::string> owner = std::nullopt) {
    Plot p;
    p.index = index;
    p.owner = std::move(owner);
    return p;
}

TEST(PlotMap, ScalesThePlotsTo440PointsWithNorthUp) {
    const std::vector<PlotSite> sites{site("A1", 100, 200, 200, 300), site("A2", 300, 400, 500, 600)};
    const auto layout = map_layout(sites);
    ASSERT_TRUE(layout);
    // The sites span 100 to 500 from west to east, so 440 points cover 400 units at 1.1 points a
    // unit. The height is the north-south span at that scale, 440, plus 4.
    EXPECT_FLOAT_EQ(layout->scale, 440.0f / 400.0f);
    EXPECT_FLOAT_EQ(layout->height, 400.0f * layout->scale + 4.0f);
    // The southern plot sits at the bottom of the area, the northern one at the top.
    const ScreenRect south = plot_on_map(*layout, sites[0], 10, 500);
    // The last two arguments are the map's left and bottom edges. World y grows to the north and
    // screen y downwards, so the y is flipped. Plots are drawn 1 point inside their true outline:
    // the northern top is 500 - 440 + 1 = 61, and its bottom, 279, stays above the southern top,
    // 391.
    const ScreenRect north = plot_on_map(*layout, sites[1], 10, 500);
    EXPECT_FLOAT_EQ(south.left, 11.0f);
    EXPECT_FLOAT_EQ(south.bottom, 500.0f - 1.0f);
    EXPECT_FLOAT_EQ(north.top, 500.0f - 400.0f * layout->scale + 1.0f);
    EXPECT_FLOAT_EQ(north.right, 10.0f + 440.0f - 1.0f);
    EXPECT_LT(north.bottom, south.top);
}

TEST(PlotMap, IsAbsentWithoutPlotsAndNeverDividesByZero) {
    EXPECT_FALSE(map_layout({}));
    // The site is half a unit wide, and 440 / 0.5 would give 880. The expected 440 shows that the
    // width counts as at least 1, which also keeps a site of no width from dividing by zero.
    const auto narrow = map_layout({site("A", 5, 0, 5.5f, 10)});
    ASSERT_TRUE(narrow);
    EXPECT_FLOAT_EQ(narrow->scale, 440.0f);
}

TEST(PlotMap, ShadesFreeFirstThenMineThenOnSale) {
    // A sale is set on a free plot and on the player's own as well, so the order of the tests
    // decides: no owner first, then the player's name, then the listing.
    Plot free_with_stale_sale = plot(0);
    free_with_stale_sale.listing = PlotListing{10, std::nullopt, 0, 0};
    Plot mine_on_sale = plot(1, "Ann");
    mine_on_sale.listing = PlotListing{10, std::nullopt, 0, 0};
    Plot theirs_on_sale = plot(2, "Bob");
    theirs_on_sale.listing = PlotListing{10, std::nullopt, 0, 0};
    // The last two rows bind the reference to temporaries. Brace initialisation of an aggregate
    // keeps them alive as long as the array; giving Case a constructor would leave the references
    // dangling.
    struct Case {
        const Plot& p;
        PlotShade shade;
    } cases[] = {{free_with_stale_sale, PlotShade::Free},
                 {mine_on_sale, PlotShade::Mine},
                 {theirs_on_sale, PlotShade::ForSale},
                 {plot(3, "Bob"), PlotShade::Owned},
                 {plot(4, "ann"), PlotShade::Owned}};  // the owner test is exact
    for (const Case& c : cases) EXPECT_EQ(plot_shade(c.p, "Ann"), c.shade) << c.p.index;
}

TEST(TaxArithmetic, CountsOverdueMonthsAndPaidDaysAtTheirBounds) {
    struct Case {
        std::int64_t now, paid_until, months, days;
    } cases[] = {
        {1000, 1000, 1, 0},                          // paid time runs out: one month due
        {999, 1000, 0, 0},                           // a second before: nothing due
        {1000 + kMonthSecs, 1000, 2, 0},             // a whole month later: two
        {0, 86'399, 0, 0},                           // less than a day ahead shows 0 days
        {0, 86'400 * 3, 0, 3},
        {kI64Max, kI64Min, kI64Max / kMonthSecs + 1, 0},  // far apart: saturates, never wraps
    };
    // Overdue time counts a month from its first second: at the due second it is 1, a whole month
    // later 2. In the last row the distance is clamped to the largest value before the division,
    // so the 1 added afterwards cannot overflow.
    for (const Case& c : cases) {
        EXPECT_EQ(months_overdue(c.now, c.paid_until), c.months) << c.now << " " << c.paid_until;
        // days_paid is asked only while paid time is left; the days column of the overdue rows is
        // not read. Days are rounded down, so 86,399 s show as 0.
        if (c.now < c.paid_until) {
            EXPECT_EQ(days_paid(c.now, c.paid_until), c.days) << c.paid_until;
        }
    }
    EXPECT_EQ(days_paid(kI64Min, kI64Max), kI64Max / kDaySecs);
    // The product needs 64 bits: 12 x 4294967295 is 51539607540, and 32-bit arithmetic would wrap
    // to 4294967284.
    EXPECT_EQ(tax_for(12, std::numeric_limits<std::uint32_t>::max()), 12ull * 4294967295ull);
    // Casting a NaN or a double beyond the integer range is undefined in C++, so both have to be
    // caught before the cast: NaN becomes 0, a huge value the largest integer. Ordinary values
    // lose their fraction.
    EXPECT_EQ(whole_seconds(std::numeric_limits<double>::quiet_NaN()), 0);
    EXPECT_EQ(whole_seconds(1e30), kI64Max);
    EXPECT_EQ(whole_seconds(12.9), 12);
}

TEST(SalePrice, ReadsTrimmedDigitsFromOneToAMillion) {
    struct Case {
        std::string_view text;
        std::optional<std::uint32_t> price;
    } cases[] = {{" 250 ", 250u}, {"+250", 250u}, {"1", 1u}, {"1000000", 1000000u}, {"0", std::nullopt},
                 {"1000001", std::nullopt}, {"-5", std::nullopt}, {"1,000", std::nullopt},
                 {"4294967296", std::nullopt}, {"+", std::nullopt}, {"", std::nullopt}, {"12a", std::nullopt}};
    // Spaces around the number and one leading plus are accepted, separators and trailing letters
    // are not. 4294967296 is one more than 32 bits hold and has to give no price instead of a
    // wrapped one.
    for (const Case& c : cases) EXPECT_EQ(sale_price(c.text), c.price) << "'" << c.text << "'";
}

TEST(SalePrice, PreviewShowsTheTaxWhatTheSellerGetsAndAnyReserve) {
    shared::balance::HousingBalance housing;
    housing.transfer_tax = 0.05f;
    // Tax on the appraisal (1000) is 50.
    EXPECT_EQ(sale_preview(2000, 1000, housing), (SalePreview{100, 1900, std::nullopt}));
    // Tax is taken on the larger of price and appraisal. At 2000 it is 5% of the price, 100. At 30
    // it is the 50 due on the appraisal: the price covers 30, the seller gets nothing, and the
    // missing 20 is the reserve.
    EXPECT_EQ(sale_preview(30, 1000, housing), (SalePreview{50, 0, 20u}));
    EXPECT_EQ(sale_preview(50, 1000, housing), (SalePreview{50, 0, std::nullopt}));
}

class OfficeDetail : public ::testing::Test {
protected:
    PlotSite a1 = site("A1", 0, 0, 192, 192);
    // The level sits on the edge of being allowed, equal to the minimum, while the purse is well
    // above the appraisal. The site is a pointer into the fixture, so a context must not outlive
    // its test.
    DetailContext context(std::int64_t now = 1'000'000) {
        DetailContext c;
        c.site = &a1;
        c.me = "Ann";
        c.level = 10;
        c.purse = 5000;
        c.now = now;
        c.appraisal = 500;
        c.monthly_tax = 1;
        c.min_level = 10;
        return c;
    }
    std::vector<std::string> texts(const std::vector<Line>& lines) {
        std::vector<std::string> out;
        for (const Line& l : lines) out.push_back(l.text);
        return out;
    }
};

TEST_F(OfficeDetail, AFreePlotOffersTheAppraisalToAPlayerOfTheLevel) {
    const Detail d = office_detail(plot(0), context(), english());
    EXPECT_EQ(texts(d.lines), (std::vector<std::string>{"Plot A1 · small 6×6", "Owner: the town (for sale)",
                                                        "No house yet", "Appraised at 500 gold",
                                                        "Land tax 1 gold a month"}));
    EXPECT_EQ(d.offer, Offer::BuyFree);
    EXPECT_EQ(d.buy_price, 500u);
    EXPECT_TRUE(d.buy_enabled);
    DetailContext low = context();
    low.level = 9;
    const Detail refused = office_detail(plot(0), low, english());
    EXPECT_EQ(texts(refused.offer_lines), std::vector<std::string>{"You need level 10 to buy land"});
    EXPECT_FALSE(refused.buy_enabled);
    DetailContext poor = context();
    poor.purse = 499;
    EXPECT_FALSE(office_detail(plot(0), poor, english()).buy_enabled);
}

TEST_F(OfficeDetail, AnOwnedPlotShowsPaidDaysOrMonthsDue) {
    Plot mine = plot(0, "Ann");
    mine.style = shared::housing::HouseStyle::Cottage;
    mine.stage = 2;
    mine.paid_until = 1'000'000 + 3 * kDaySecs + 5;
    const Detail paid = office_detail(mine, context(), english());
    EXPECT_EQ(paid.lines.at(2).text, "House: Cottage, 2/5 stages built");
    EXPECT_EQ(paid.lines.back(), (Line{"Tax paid for 3 more days", Tone::Muted}));
    EXPECT_EQ(paid.offer, Offer::OwnerControls);
    // Paid time ending at this very second already counts as one month due, and a due date one
    // whole month back counts as two. A count of one takes the singular text.
    mine.paid_until = 1'000'000;
    EXPECT_EQ(office_detail(mine, context(), english()).lines.back(), (Line{"Tax 1 month overdue", Tone::Warning}));
    mine.paid_until = 1'000'000 - kMonthSecs;
    EXPECT_EQ(office_detail(mine, context(), english()).lines.back(), (Line{"Tax 2 months overdue", Tone::Warning}));
    mine.paid_until = 1'000'000 + kDaySecs;
    EXPECT_EQ(office_detail(mine, context(), english()).lines.back(), (Line{"Tax paid for 1 more day", Tone::Muted}));
}

TEST_F(OfficeDetail, APlotOnSaleToOneBuyerIsBoughtByThatNameInAnyCase) {
    Plot theirs = plot(0, "Bob");
    // The player is Ann and the sale names ANN, so the buyer test ignores case, unlike the owner
    // test in plot_shade.
    theirs.listing = PlotListing{800, std::string("ANN"), 0, 0};
    theirs.paid_until = 2'000'000;
    const Detail d = office_detail(theirs, context(), english());
    EXPECT_EQ(d.offer, Offer::BuyListed);
    EXPECT_EQ(texts(d.offer_lines), (std::vector<std::string>{"For sale at 800 gold", "Only ANN may buy it"}));
    EXPECT_TRUE(d.buy_enabled);
    EXPECT_EQ(d.buy_price, 800u);
    theirs.listing->buyer = "Cid";
    EXPECT_FALSE(office_detail(theirs, context(), english()).buy_enabled);
    // Below the level: disabled, and the level line is only for free plots.
    theirs.listing->buyer.reset();
    DetailContext low = context();
    low.level = 1;
    const Detail refused = office_detail(theirs, low, english());
    EXPECT_FALSE(refused.buy_enabled);
    EXPECT_EQ(refused.offer_lines.size(), 1u);
    theirs.listing.reset();
    EXPECT_EQ(office_detail(theirs, context(), english()).offer, Offer::Nothing);
}

TEST(PlotWindowRules, OpenAndCloseByTheSevenRules) {
    using O = std::optional<std::uint16_t>;
    // The braces fill PlotKeys in order: E pressed, E already used by the talk system, a window
    // open, the office changed. Flags left out keep their defaults, so the rows without a key pass
    // {}.
    struct Case {
        const char* name;
        O open, near;
        PlotKeys keys;
        O after;
    } cases[] = {
        {"walking off closes without a key", 3, std::nullopt, {}, std::nullopt},
        {"another plot closes too", 3, 4, {}, std::nullopt},
        {"no key: stays as it is", 3, 3, {}, 3},
        {"E at a plot opens it", std::nullopt, 3, {true}, 3},
        {"E away from every plot opens nothing", std::nullopt, std::nullopt, {true}, std::nullopt},
        {"E that the talk system used closes", 3, 3, {true, true}, std::nullopt},
        {"E again closes", 3, 3, {true}, std::nullopt},
        {"E while a window is open does nothing", std::nullopt, 3, {true, false, true}, std::nullopt},
        {"E as the office changed does nothing", std::nullopt, 3, {true, false, false, true}, std::nullopt},
    };
    // next_plot_window gets the open plot, the near plot and the keys, and returns the plot open
    // afterwards. Going from plot 3 to plot 4 gives none, so the window does not jump to the new
    // plot and takes another E to open.
    for (const Case& c : cases) EXPECT_EQ(next_plot_window(c.open, c.near, c.keys), c.after) << c.name;
}

TEST(PlotWindowRules, CraftingLevelFollowsTheSquareRootOfExperience) {
    // The plot window reads the crafting level the crafting windows show.
    EXPECT_EQ(client::gather::level_of(0), 1u);
    EXPECT_EQ(client::gather::level_of(99), 2u);
    EXPECT_EQ(client::gather::level_of(100), 3u);
}

TEST(HousingNotices, EveryNoticeHasItsTextToneAndSound) {
    namespace hn = shared::housing;
    harness::ClientApp app;
    const auto& map = app.w().resource<shared::world::WorldMap>();
    const auto& lang = app.w().resource<shared::lang::Lang>();
    // The rows depend on this one-plot map. TaxDue names plot 0, A1, while Seized names plot 1,
    // past the end, and must leave the name empty instead of reading out of bounds, hence the two
    // spaces in its text. A second plot in the fixture would break that row.
    ASSERT_EQ(map.plots.size(), 1u);  // A1
    struct Case {
        HousingNotice n;
        std::string text;
        bool good;
        std::string_view sound;
    } cases[] = {
        {{HousingNotice::Bought{}}, "The land is yours", true, "item.coins"},
        {{HousingNotice::Sold{700}}, "Your plot sold for 700 gold: collect it at the auctioneer's mailbox", true, "item.coins"},
        {{HousingNotice::Listed{}}, "Put up for sale", true, "ui.click"},
        {{HousingNotice::Cancelled{}}, "Sale called off", true, "ui.click"},
        {{HousingNotice::Paid{3, 45}}, "Paid 3 months of land tax: 45 gold", true, "item.coins"},
        {{HousingNotice::Deposited{16}}, "Put in 16 materials", true, "ui.click"},
        {{HousingNotice::StageDone{2}}, "2 stages built", true, "craft.done"},
        {{HousingNotice::HouseDone{}}, "The house is finished!", true, "craft.done"},
        {{HousingNotice::Stopped{}}, "You stop hammering", false, "ui.error"},
        {{HousingNotice::TooFar{}}, "Too far away", false, "ui.error"},
        {{HousingNotice::NoGold{}}, "Not enough gold", false, "ui.error"},
        {{HousingNotice::LowLevel{10}}, "You need level 10 to buy land", false, "ui.error"},
        {{HousingNotice::LowCrafting{20}}, "You need crafting level 20", false, "ui.error"},
        {{HousingNotice::PriceChanged{}}, "The price changed: try again", false, "ui.error"},
        {{HousingNotice::NotYours{}}, "This plot is not yours", false, "ui.error"},
        {{HousingNotice::NotForYou{}}, "This plot is for sale to someone else", false, "ui.error"},
        {{HousingNotice::Taken{}}, "Not any more: the plot has changed", false, "ui.error"},
        {{HousingNotice::BadPrice{}}, "The price must be 1 to 1000000 gold", false, "ui.error"},
        {{HousingNotice::Overdue{}}, "The tax is overdue: you can't sell it", false, "ui.error"},
        {{HousingNotice::WrongSize{}}, "Not for this plot", false, "ui.error"},
        {{HousingNotice::Nothing{}}, "Your bag holds nothing this stage needs", false, "ui.error"},
        {{HousingNotice::NeedMaterials{}}, "Put in all this stage's materials first", false, "ui.error"},
        {{HousingNotice::NeedHammer{}}, "You need a carpenter's hammer in your bag", false, "ui.error"},
        {{HousingNotice::Locked{}}, "The house is locked for unpaid tax", false, "ui.error"},
        {{HousingNotice::TooFarAhead{}}, "You can pay at most 12 months ahead", false, "ui.error"},
        {{HousingNotice::Guest{}}, "Guests can't buy land", false, "ui.error"},
        {{HousingNotice::TaxDue{0, 2}}, "Plot A1 owes 2 months of tax: pay at the mayor", false, "ui.error"},
        {{HousingNotice::Seized{1}}, "The town took plot  back for unpaid tax", false, "ui.error"},  // beyond the list
    };
    // Pins the size of the table, not of the notice type: a new kind of notice needs its own row
    // here and a higher number.
    static_assert(std::size(cases) == 28);
    for (const Case& c : cases) {
        const NoticeLine line = notice_line(c.n, map, lang);
        EXPECT_EQ(line, (NoticeLine{c.text, c.good, c.sound})) << notice_debug(c.n);
    }
    // A count of one reads in the singular.
    const std::pair<HousingNotice, std::string> ones[] = {
        {{HousingNotice::Paid{1, 15}}, "Paid 1 month of land tax: 15 gold"},
        {{HousingNotice::Deposited{1}}, "Put in 1 material"},
        {{HousingNotice::StageDone{1}}, "1 stage built"},
        {{HousingNotice::TaxDue{0, 1}}, "Plot A1 owes 1 month of tax: pay at the mayor"},
    };
    for (const auto& [notice, text] : ones) EXPECT_EQ(notice_line(notice, map, lang).text, text) << notice_debug(notice);
    EXPECT_EQ(notice_debug({HousingNotice::Paid{3, 45}}), "Paid { months: 3, gold: 45 }");
    EXPECT_EQ(notice_debug({HousingNotice::Guest{}}), "Guest");
}

TEST(HousingBot, ReadsItsScriptFromTheSwitch) {
    using K = BotScript::Kind;
    struct Case {
        std::string_view text;
        std::optional<BotScript> script;
    } cases[] = {
        {"house:A1", BotScript{K::House, "A1", 100, std::nullopt}},
        {"buy:A1", BotScript{K::Buy, "A1", 100, std::nullopt}},
        {"sell:A1", BotScript{K::Sell, "A1", 100, std::nullopt}},
        {"sell:A1:250:Bob", BotScript{K::Sell, "A1", 250, std::string("Bob")}},
        {"sell:A1:lots", BotScript{K::Sell, "A1", 100, std::nullopt}},
        {"sell:A1:250:", BotScript{K::Sell, "A1", 250, std::string()}},
        {"house", std::nullopt},
        {"mall", std::nullopt},
        {"House:A1", std::nullopt},
    };
    // A sale price that is missing or not a number falls back to 100. A trailing colon gives an
    // empty buyer, which differs from no buyer at all. The word before the colon is matched with
    // its case and needs a plot name after it.
    for (const Case& c : cases) EXPECT_EQ(bot_script(c.text), c.script) << c.text;
}

class HousingSystems : public ::testing::Test {
protected:
    harness::ClientApp app;
    void SetUp() override {
        app.insert_resource(client::inventory::LocalInventory{});
        app.add_plugins(HousingUiPlugin{});
    }
    client::npc::OpenOffice& office() { return app.w().resource_mut<client::npc::OpenOffice>(); }
};

TEST_F(HousingSystems, ATreasuryStateIsKeptWholeAndOpensTheOfficeWhenAsked) {
    namespace hn = shared::housing;
    // Both states arrive before one frame. The later replaces the earlier whole, so gold is 40 and
    // Ann's entry is gone instead of being merged. Its first field asks for the office to open.
    app.receive(hn::TreasuryState{false, 10, {{5, "land_tax", "Ann", 1}}});
    app.receive(hn::TreasuryState{true, 40, {{30, "land_sale", "Bob", 2}}});
    app.frame();
    const OfficeView& view = app.w().resource<OfficeView>();
    EXPECT_EQ(view.treasury.gold, 40);
    ASSERT_EQ(view.treasury.entries.size(), 1u);
    EXPECT_EQ(view.treasury.entries[0].who, "Bob");
    EXPECT_EQ(office().state, client::npc::OpenOffice::State::Open);
    // The office opened by the state asks the server once for its contents, with the opening sound.
    app.frame();
    EXPECT_EQ(app.take_sent<HousingAction>(), std::vector<HousingAction>{HousingAction{HousingAction::OpenOffice{}}});
    EXPECT_EQ(app.sounds(), std::vector<harness::Heard>{harness::heard("ui.window_open")});

    // Open at the mayor's: a state that asks for the office leaves the request as it is.
    office() = {client::npc::OpenOffice::State::OpenAt, {5, 6}};
    app.frame();
    app.take_sent<HousingAction>();
    app.receive(hn::TreasuryState{true, 41, {}});
    app.frame();
    EXPECT_EQ(office(), (client::npc::OpenOffice{client::npc::OpenOffice::State::OpenAt, {5, 6}}));
}

TEST_F(HousingSystems, NoticesBecomeLogLinesInTheirColourWithTheirSound) {
    app.receive(HousingNotice{HousingNotice::Paid{3, 45}});
    app.receive(HousingNotice{HousingNotice::NoGold{}});
    app.frame();
    ASSERT_EQ(app.log().size(), 2u);
    EXPECT_EQ(app.log()[0].text, "Paid 3 months of land tax: 45 gold");
    EXPECT_EQ(app.log()[0].colour, (engine::Srgba{1.0f, 0.85f, 0.35f, 1.0f}));
    EXPECT_EQ(app.log()[1].text, "Not enough gold");
    EXPECT_EQ(app.log()[1].colour, (engine::Srgba{1.0f, 0.5f, 0.4f, 1.0f}));
    EXPECT_EQ(app.sounds(), (std::vector<harness::Heard>{harness::heard("item.coins"), harness::heard("ui.error")}));
}

TEST_F(HousingSystems, EAtAPlotOpensItsWindowUnlessATextFieldHasTheKeys) {
    app.insert_resource(client::housing_view::NearPlot{0});
    app.frame();
    // While a text field has the keyboard, E is a letter being typed and must not open the window.
    // The same press works once the flag is cleared.
    app.w().resource_mut<engine::InterfaceFocus>().typing = true;
    app.key(engine::KeyCode::KeyE);
    EXPECT_FALSE(app.w().resource<PlotWindow>().plot);
    app.w().resource_mut<engine::InterfaceFocus>().typing = false;
    app.key(engine::KeyCode::KeyE);
    EXPECT_EQ(app.w().resource<PlotWindow>().plot, std::optional<std::uint16_t>(0));
    app.w().resource_mut<client::housing_view::NearPlot>().plot.reset();
    app.frame();
    EXPECT_FALSE(app.w().resource<PlotWindow>().plot);
}

TEST_F(HousingSystems, TheOpenPlotSwitchOpensTheWindowOnceAtThePlotItNamesExactly) {
    fixture::EnvGuard wrong_case("TOVEL_OPEN_PLOT", "a1");
    app.insert_resource(client::housing_view::NearPlot{0});
    // A name in the wrong case matches no plot, and these frames must not use up the single
    // opening, or the right name set next would do nothing.
    app.frames(3);
    EXPECT_FALSE(app.w().resource<PlotWindow>().plot);
    fixture::EnvGuard right("TOVEL_OPEN_PLOT", "A1");
    app.frame();
    EXPECT_EQ(app.w().resource<PlotWindow>().plot, std::optional<std::uint16_t>(0));
    app.key(engine::KeyCode::KeyE);  // closed by hand, it stays closed
    // The switch is still set and the plot still near, so without a memory of having fired it
    // would open the window again in these frames.
    app.frames(3);
    EXPECT_FALSE(app.w().resource<PlotWindow>().plot);
}

TEST_F(HousingSystems, TheHouseBotBuysChoosesACottageAndBuildsStageByStage) {
    fixture::EnvGuard bot("TOVEL_BOT", "house:A1");
    app.w().spawn(client::player::LocalPlayer{}, shared::PlayerName{"Ann"});
    // The test plays the server here: it edits this plot entity by hand, and the bot picks its
    // next step from what the entity shows.
    const engine::Entity site = app.remote(plot(0));
    app.seconds(1.1);
    EXPECT_EQ(app.take_sent<shared::chat::GmCommand>(), std::vector<shared::chat::GmCommand>{{"land"}});
    app.seconds(1.1);
    const auto bought = app.take_sent<HousingAction>();
    ASSERT_EQ(bought.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<HousingAction::Buy>(bought[0].value));
    // Mine now: the cottage, then materials while a stage lacks them, then the hammer.
    app.w().get_mut<Plot>(site)->owner = "Ann";
    app.seconds(4.5);
    auto sent = app.take_sent<HousingAction>();
    ASSERT_FALSE(sent.empty());
    // The last action is checked and not the count, since the long wait leaves room for an action
    // sent again or one left over from the previous step.
    EXPECT_TRUE(std::holds_alternative<HousingAction::ChooseStyle>(sent.back().value));
    {
        auto p = app.w().get_mut<Plot>(site);
        p->style = shared::housing::HouseStyle::Cottage;
        // Nothing delivered means the stage lacks materials, so the bot deposits. The {10, 6}
        // below covers the first stage, which moves it on to the hammer.
        p->delivered = {0, 0};
    }
    app.seconds(1.1);
    sent = app.take_sent<HousingAction>();
    ASSERT_FALSE(sent.empty());
    EXPECT_TRUE(std::holds_alternative<HousingAction::Deposit>(sent.back().value));
    app.w().get_mut<Plot>(site)->delivered = {10, 6};
    app.seconds(2.1);
    sent = app.take_sent<HousingAction>();
    ASSERT_FALSE(sent.empty());
    EXPECT_TRUE(std::holds_alternative<HousingAction::Work>(sent.back().value));
    // Five stages make the cottage complete, as in the 2/5 of the detail line. The bot then
    // selects the plot in the office view and ends.
    app.w().get_mut<Plot>(site)->stage = 5;
    app.seconds(3.1);
    EXPECT_EQ(app.w().resource<OfficeView>().selected, std::optional<std::uint16_t>(0));
    // Clears what the last steps sent, so that the 5 s after it show silence from the finished
    // script.
    app.take_sent<HousingAction>();
    app.seconds(5);
    EXPECT_TRUE(app.take_sent<HousingAction>().empty()) << "a finished script stays finished";
}

}  // namespace

namespace {

TEST_F(HousingSystems, TheLandOfficeKeepsItsPlaceWhenTheTreasuryGetsItsFirstLine) {
    namespace hn = shared::housing;
    app.insert_resource(social_test::fake_art());
    app.world().spawn(client::player::LocalPlayer{}, shared::PlayerName{"Me"}, shared::combat::Level{10, 0});
    if (!app.w().get_resource<shared::world::WorldMap>()) app.insert_resource(harness::fixture_data().map);
    harness::HeadlessGui gui{app};
    app.receive(hn::TreasuryState{true, 100, {}});
    // Several frames let the window open and its size settle, since an ImGui window that fits its
    // contents learns their size from the frame before.
    gui.frames(4);
    const std::string title(app.w().resource<shared::lang::Lang>().get("house.office.title"));
    const auto opened = gui.window(title);
    ASSERT_TRUE(opened) << "the office shows";
    // A plot bought: the treasury answers with its first recent line.
    app.receive(hn::TreasuryState{false, 600, {{500, "land_sale", "Me", 1}}});
    gui.frames(3);
    const auto now = gui.window(title);
    ASSERT_TRUE(now);
    EXPECT_EQ(now->min.x, opened->min.x);
    EXPECT_EQ(now->min.y, opened->min.y);
    // The first entry adds a line of text. If the list made the window taller, or a centred window
    // moved to fit, buttons would shift under the pointer; the room has to be there from the
    // start. The width is not compared.
    EXPECT_EQ(now->height(), opened->height());
}

}  // namespace
