// The market (search, typed prices by slot, notices, one Browse per opening) and the coach
// window's rules (the stops and their indices in the whole coach list, the fare, the answers
// and the ride switch).
#include <gtest/gtest.h>

#include <functional>

#include "../../launcher/fixture.hpp"
#include "client/actors/npc.hpp"
#include "client/actors/player.hpp"
#include "client/common/inventory.hpp"
#include "client/common/pending.hpp"
#include "client/panels/market_ui.hpp"
#include "client/panels/travel_ui.hpp"
#include "harness/client_app.hpp"
#include "harness/headless_gui.hpp"
#include "net/link.hpp"
#include "shared/market.hpp"
#include "shared/text.hpp"
#include "social_app.hpp"

namespace {

using shared::market::MarketAction;
using shared::market::MarketNotice;
using shared::world::NpcKind;

// Gives each market test a fresh app, a three-row market and a shorthand that runs a search and
// keeps the ids it finds.
class Market : public ::testing::Test {
protected:
    // Must stay the first member: the two references below are taken from its resources, and
    // members are initialised in the order they are declared.
    harness::ClientApp app;
    const shared::items::ItemDb& db = app.w().resource<shared::items::ItemDb>();
    const shared::lang::Lang& lang = app.w().resource<shared::lang::Lang>();

    // The key must exist in the item table, since the lookup is dereferenced unchecked.
    shared::items::ItemStack stack(std::string_view key, std::uint32_t count = 1) {
        return {*db.index_of(key), count, 0, 0, 0};
    }
    // Listings 1 and 2 offer the same item, but 2 is flagged as the player's own, so a search for
    // pelts tells the name match apart from the own-listing filter.
    shared::market::MarketState state() {
        shared::market::MarketState s;
        s.listings = {{1, "Bob", stack("wolf_pelt", 3), 40, false},
                      {2, "Ann", stack("wolf_pelt"), 50, true},
                      {3, "Cid", stack("potion_small", 2), 25, false}};
        return s;
    }
    // The state is held in a local because the search hands back pointers; only the ids leave this
    // function.
    std::vector<std::int64_t> ids(std::string_view search) {
        std::vector<std::int64_t> out;
        const auto s = state();
        for (const auto* l : client::market_ui::for_sale(s, search, lang, db)) out.push_back(l->id);
        return out;
    }
};

TEST_F(Market, SearchFoldsCaseAndNeverShowsOwnListings) {
    const std::string pelt(lang.get("item.wolf_pelt.name"));
    std::string upper;
    // The cast to unsigned char is needed because std::toupper is undefined for negative values,
    // which a plain char can hold in UTF-8 text.
    for (char c : pelt) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(ids(""), (std::vector<std::int64_t>{1, 3}));
    EXPECT_EQ(ids(upper), std::vector<std::int64_t>{1});
    EXPECT_EQ(ids(" " + pelt), std::vector<std::int64_t>{}) << "the search is not trimmed";
    EXPECT_EQ(ids("nothing like it"), std::vector<std::int64_t>{});
    // The loop above folds ASCII letters only, so umlauts and Greek are checked on the lowercasing
    // function itself.
    EXPECT_EQ(shared::unicode_lower("ÄÖÜ Σ"), "äöü σ");
}

TEST_F(Market, APriceIsDigitsOfAtLeastOneAndTheSellerGetsItLessTheFee) {
    struct Case {
        std::string_view text;
        std::optional<std::uint32_t> price;
    } cases[] = {{" 250 ", 250u}, {"+250", 250u}, {"0", std::nullopt}, {"-3", std::nullopt}, {"+", std::nullopt},
                 {"2.5", std::nullopt}, {"12a", std::nullopt}, {"", std::nullopt}, {"4294967296", std::nullopt},
                 {"4294967295", 4294967295u}};
    // Blanks around the number and one leading plus are accepted. 4294967295 is the largest 32-bit
    // value and passes, while one more is refused instead of wrapping to 0. The market's own
    // ceiling of 100000 is not applied at this step.
    for (const Case& c : cases) EXPECT_EQ(client::market_ui::list_price(c.text), c.price) << "'" << c.text << "'";
    const std::pair<std::uint32_t, std::uint32_t> fees[] = {{1, 0}, {20, 19}, {21, 19}, {100, 95}, {250, 237}, {100000, 95000}};
    // The seller's share is 95% rounded down: 21 gives 19.95 and so 19, 250 gives 237.5 and so
    // 237, and a price of 1 leaves nothing.
    for (auto [price, get] : fees) EXPECT_EQ(shared::market::after_fee(price), get) << price;
}

TEST_F(Market, ATypedPriceStaysWithItsItemWhenTheBagReorders) {
    client::market_ui::MarketView view;
    // The returned reference is the stored field itself, so writing to its text is what typing
    // into the window would do.
    client::market_ui::price_field(view, 4, stack("wolf_pelt", 3)).text = "40";
    EXPECT_EQ(client::market_ui::price_field(view, 4, stack("wolf_pelt", 3)).text, "40");
    // The slot number is the same, but the item differs from the one the text was typed for, so
    // the field comes back empty. Otherwise a sword could be listed at the price of a pelt.
    EXPECT_EQ(client::market_ui::price_field(view, 4, stack("iron_sword")).text, "") << "another item moved into the slot";
    client::market_ui::price_field(view, 5, stack("potion_small")).text = "9";
    EXPECT_EQ(client::market_ui::price_field(view, 5, stack("potion_small")).text, "9");
}

TEST_F(Market, NoticesAreLoggedWithTheirNumbersColourAndSound) {
    struct Case {
        MarketNotice n;
        std::string text;
        bool good;
    } cases[] = {{{MarketNotice::Listed{}}, "Listed", true},
                 {{MarketNotice::Bought{}}, "Bought", true},
                 {{MarketNotice::Sold{37}}, "Sold for 37 gold", true},
                 {{MarketNotice::Cancelled{}}, "Taken back — collect it below", true},
                 {{MarketNotice::Collected{30, 2}}, "Collected 30 gold and 2 items", true},
                 {{MarketNotice::Collected{5, 1}}, "Collected 5 gold and 1 item", true},
                 {{MarketNotice::TooMany{}}, "You can list at most 8 items", false},
                 {{MarketNotice::BadPrice{}}, "Price must be 1–100000", false},
                 {{MarketNotice::NoGold{}}, "Not enough gold", false},
                 {{MarketNotice::Gone{}}, "That listing is gone", false},
                 {{MarketNotice::TooFar{}}, "Too far away", false},
                 {{MarketNotice::BagFull{}}, "Your bag is full", false},
                 {{MarketNotice::Guest{}}, "Guests cannot use the market", false}};
    // The success flag also picks the sound, so each row fixes both: coins for a good notice, the
    // error sound for a refusal. The two Collected rows cover the plural and the singular of
    // "item".
    for (const Case& c : cases)
        EXPECT_EQ(client::market_ui::notice_line(c.n, lang),
                  (client::market_ui::NoticeLine{c.text, c.good, c.good ? "item.coins" : "ui.error"}));
}

TEST_F(Market, EachOpeningBrowsesOnceAndStatesAreKeptWhole) {
    app.insert_resource(client::inventory::LocalInventory{});
    app.add_plugins(client::market_ui::MarketUiPlugin{});
    // A frame with no service open comes first, so the Browse counted below can only come from the
    // opening that follows.
    app.frame();
    auto& service = app.w().resource_mut<client::npc::OpenService>();
    service.service = client::npc::OpenService::Open{NpcKind::Auctioneer, {1, 2}};
    // Three frames with the window open must still give a single Browse; a request tied to the
    // window being open would give three.
    app.frames(3);
    // Taking the requests also empties the record, so the later checks count only what was sent
    // after this point.
    EXPECT_EQ(app.take_sent<MarketAction>(), std::vector<MarketAction>{MarketAction{MarketAction::Browse{}}});
    EXPECT_EQ(app.sounds(), std::vector<harness::Heard>{harness::heard("ui.window_open")});
    app.w().resource_mut<client::npc::OpenService>().service.reset();
    app.frame();
    EXPECT_TRUE(app.take_sent<MarketAction>().empty()) << "closing asks nothing";
    // The same auctioneer at the same place counts as a new opening because the service was empty
    // for a frame in between.
    app.w().resource_mut<client::npc::OpenService>().service = client::npc::OpenService::Open{NpcKind::Auctioneer, {1, 2}};
    app.frame();
    EXPECT_EQ(app.take_sent<MarketAction>().size(), 1u);

    // Stands for text the player has typed; the states arriving next may replace the market data
    // but not this.
    app.w().resource_mut<client::market_ui::MarketView>().search = "pelt";
    app.receive(state());
    auto second = state();
    second.gold = 77;
    // Both states arrive before one frame runs, and the later one must win: its 77 gold is what
    // the view ends up with.
    app.receive(second);
    app.frame();
    const auto& view = app.w().resource<client::market_ui::MarketView>();
    EXPECT_EQ(view.state.gold, 77u);
    EXPECT_EQ(view.search, "pelt");
}

// ---- travel ---------------------------------------------------------------------------------

shared::world::WorldMap coaches(std::initializer_list<shared::Vec2> at) {
    shared::world::WorldMap map;
    for (shared::Vec2 p : at) map.props.push_back({shared::world::PropKind::Coach, p});
    // The one named section covers 0 to 1000 on both axes, so a coach placed beyond it has no
    // region name.
    map.sections.push_back({"village", {{0, 0}, {1000, 1000}}});
    return map;
}

// A stop is a coach at least 160 from the coachman, and it keeps its index from the full list
// because that index is what a ride request carries. Renumbering the remaining stops would send
// the player to the wrong coach.
TEST(Travel, StopsAreTheFarCoachesByTheirIndexInTheWholeList) {
    using client::travel_ui::Stop;
    // Seen from (500, 0) the distances are 500, 0, 1000, 160 and 159.9, so coaches 0, 2 and 3
    // remain. Coach 2 lies outside the village and gets the bare "region." key.
    const auto map = coaches({{0, 0}, {500, 0}, {1500, 0}, {500, 160}, {500, 159.9f}});
    // The coachman by coach 1: coach 1 and the one 0.1 short of 160 are his own stop.
    EXPECT_EQ(client::travel_ui::stops(map, {500, 0}),
              (std::vector<Stop>{{0, "region.village"}, {2, "region."}, {3, "region.village"}}));
    EXPECT_TRUE(client::travel_ui::stops(coaches({{0, 0}}), {0, 0}).empty());
    // The fare is 15, and having exactly that much is enough.
    EXPECT_TRUE(client::travel_ui::can_pay(15));
    EXPECT_FALSE(client::travel_ui::can_pay(14));
}

TEST(Travel, TheRideSwitchIsAPlainWholeNumber) {
    struct Case {
        std::string_view text;
        std::optional<std::uint32_t> coach;
    } cases[] = {{"3", 3u}, {"+3", 3u}, {"-3", std::nullopt}, {"3x", std::nullopt}, {"", std::nullopt},
                 {"4294967296", std::nullopt}};
    // The whole text must be a number that fits 32 bits; a trailing letter or an overflow gives no
    // coach at all, not a shortened or wrapped index.
    for (const Case& c : cases) EXPECT_EQ(client::travel_ui::bot_coach(c.text), c.coach) << c.text;
}

TEST(Travel, ARideClosesTheServiceAndARefusalIsLogged) {
    harness::ClientApp app;
    app.add_plugins(client::travel_ui::TravelUiPlugin{});
    // An auctioneer is used on purpose: a departure has to close whatever service is open, not
    // just the coachman's.
    app.insert_resource(client::npc::OpenService{client::npc::OpenService::Open{NpcKind::Auctioneer, {}}});
    // Both refusals arrive in the same frame, and each must be logged, in the order received.
    app.receive(shared::travel::RideResult::NoGold);
    app.receive(shared::travel::RideResult::TooFar);
    app.frame();
    EXPECT_EQ(app.log_texts(), (std::vector<std::string>{"Not enough gold", "Too far away"}));
    EXPECT_TRUE(app.w().resource<client::npc::OpenService>().service) << "a refusal keeps the window";
    app.receive(shared::travel::RideResult::Departed);
    app.frame();
    EXPECT_FALSE(app.w().resource<client::npc::OpenService>().service) << "a ride closes any service window";
    // The sounds were not cleared in between, so the list covers the whole test: one error for
    // each refusal, then the coins of the departure.
    EXPECT_EQ(app.sounds(), (std::vector<harness::Heard>{harness::heard("ui.error"), harness::heard("ui.error"),
                                                        harness::heard("item.coins")}));
}

TEST(Travel, TheRideBotRidesOnceBesideACoachman) {
    fixture::EnvGuard ride("TOVEL_BOT_RIDE", "+1");
    harness::ClientApp app;
    app.add_plugins(client::travel_ui::TravelUiPlugin{});
    auto& map = app.w().resource_mut<shared::world::WorldMap>();
    map.npcs.push_back({NpcKind::Coachman, {100, 100}, std::nullopt});
    // The player starts 200 away from the coachman, too far for the bot to ask for a ride.
    const engine::Entity me = app.w().spawn(client::player::LocalPlayer{}, shared::Position{300, 100});
    app.frames(3);
    EXPECT_TRUE(app.sent<shared::travel::Ride>().empty());
    // Now 89 away, which is near enough. Three more frames must still leave one request in the
    // record, so the bot does not ask again while it stands there.
    app.w().get_mut<shared::Position>(me)->x = 189;
    app.frames(3);
    EXPECT_EQ(app.sent<shared::travel::Ride>(), std::vector<shared::travel::Ride>{{1}});
}

// The coach window drawn in a headless toolkit beside a coachman, with the fake client.
struct CoachWindow {
    // Declared before the toolkit, which is built from it.
    harness::ClientApp app;
    harness::HeadlessGui gui{app};
    CoachWindow() {
        app.add_plugins(client::travel_ui::TravelUiPlugin{});
        app.insert_resource(social_test::fake_art());
        // With the coachman at the second coach, the first is the only stop, so the window draws
        // just one Ride button and finding it by label is unambiguous.
        app.w().resource_mut<shared::world::WorldMap>() = coaches({{0, 0}, {500, 0}});
        // More than the fare of 15, so lack of gold cannot be what greys the button.
        app.w().resource_mut<client::inventory::LocalInventory>().inventory.gold = 100;
        app.insert_resource(client::npc::OpenService{client::npc::OpenService::Open{NpcKind::Coachman, {500, 0}}});
        gui.frames(6);
    }
    std::optional<engine::imgui::DrawnButton> ride() {
        for (const auto& b : engine::imgui::drawn_buttons())
            if (b.label == "Ride") return b;
        return std::nullopt;
    }
    // Clicks Ride where it is drawn; the requests it sent.
    std::size_t press() {
        const auto b = ride();
        if (!b) return 0;
        gui.click({(b->min.x + b->max.x) / 2, (b->min.y + b->max.y) / 2});
        return app.take_sent<shared::travel::Ride>().size();
    }
};

TEST(Travel, RideWaitsForItsAnswerTheLinksDropOrTenSilentSeconds) {
    struct Case {
        std::string_view name;
        std::function<void(CoachWindow&)> ends;
    } cases[] = {
        {"a refusal", [](CoachWindow& w) { w.app.receive(shared::travel::RideResult::NoGold); }},
        {"the link's drop", [](CoachWindow& w) { w.app.w().remove<net::Connected>(w.app.client()); }},
        {"ten seconds of silence", [](CoachWindow& w) { w.gui.frames(static_cast<int>(client::pending::kGiveUpSecs * 60)); }},
    };
    // Each way of ending the wait gets its own window, so no pending request carries over from the
    // row before.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CoachWindow w;
        ASSERT_TRUE(w.ride() && w.ride()->enabled);
        EXPECT_EQ(w.press(), 1u);
        w.gui.frames(2);
        ASSERT_TRUE(w.ride());
        EXPECT_FALSE(w.ride()->enabled) << "greyed while the ride is on its way";
        EXPECT_EQ(w.press(), 0u) << "a second press sends nothing";
        // Four seconds, well short of the ten after which the client gives up, so the button must
        // still be blocked by the first press.
        w.gui.frames(4 * 60);
        EXPECT_EQ(w.press(), 0u) << "still waiting seconds on";
        c.ends(w);
        w.gui.frames(2);
        ASSERT_TRUE(w.ride());
        EXPECT_TRUE(w.ride()->enabled) << "free again";
        if (c.name == "the link's drop") continue;  // nothing can send without a link
        EXPECT_EQ(w.press(), 1u) << "a new press is a new request";
    }
}

}  // namespace
