// The panel windows' requests against the game stand-in over real UDP on 127.0.0.1, both on
// stepped clocks: the housing bot buys a free plot and builds a cottage on it, the ride switch
// takes a coach to another stop, the mall bot buys a bag page (a repeated request number is not
// charged twice) and the page moves between mall-bag slots, and a market listing is bought back
// and its gold collected; the land office answers every plot action.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <thread>

#include "../../launcher/fixture.hpp"
#include "client/actors/loot.hpp"
#include "client/actors/npc.hpp"
#include "client/actors/player.hpp"
#include "client/common/inventory.hpp"
#include "client/inventory/inventory_plugin.hpp"
#include "client/login/login_connect.hpp"
#include "client/login/login_plugin.hpp"
#include "client/login/reconnect.hpp"
#include "client/panels/housing_ui.hpp"
#include "client/panels/mall.hpp"
#include "client/panels/market_ui.hpp"
#include "client/panels/travel_ui.hpp"
#include "client/shell/app.hpp"
#include "client/shell/audio.hpp"
#include "client/shell/broken.hpp"
#include "harness/lagged_link.hpp"
#include "game_server.hpp"
#include "net/layer.hpp"
#include "net/link.hpp"
#include "net/prediction.hpp"
#include "net/protocol_plugin.hpp"
#include "shared/housing_rules.hpp"
#include "shared/market.hpp"
#include "shared/protocol/chat.hpp"
#include "shared/protocol/game_data.hpp"
#include "shared/protocol/housing.hpp"
#include "shared/protocol/session.hpp"
#include "shared/protocol/trade.hpp"

namespace {

using namespace std::chrono_literals;
using shared::housing::Plot;

constexpr std::chrono::nanoseconds kFrame{16'666'667};

struct World {
    harness::LaggedLink link;  // the plots, keepers and coaches stay
    standins::GameServer* server = link.server.get();
    engine::App client;

    World() {
        auto& app = client;
        app.world().resource_mut<engine::TimeSource>().manual_step = kFrame;
        app.insert_resource(client::broken::built_in_lang("en"));
        harness::connect_directly(app);
        app.add_message<client::audio::Sfx>();
        app.add_plugins(client::inventory::InventoryPlugin{}, client::travel_ui::TravelUiPlugin{},
                        client::housing_ui::HousingUiPlugin{}, client::mall::MallPlugin{},
                        client::market_ui::MarketUiPlugin{});
        app.init_resource<LogLines>();
        app.add_systems(engine::Schedule::Last,
                        [](engine::MessageReader<client::loot::LogMessage> lines, engine::ResMut<LogLines> kept) {
                            for (const auto& l : lines.read()) kept->texts.push_back(l.text);
                        });
    }
    struct LogLines {
        std::vector<std::string> texts;
    };
    // Whether the on-screen log has shown `text` since the last call; forgets what it has shown.
    bool logged(const std::string& text, int frames = 5 * 60) {
        auto& texts = client.world().resource_mut<LogLines>().texts;
        const bool seen = step_until([&] { return std::ranges::find(texts, text) != texts.end(); }, frames);
        texts.clear();
        return seen;
    }

    void step(int frames = 1) {
        for (int i = 0; i < frames; ++i) {
            client.update();
            server->update();
            std::this_thread::sleep_for(50us);
        }
    }
    bool step_until(const std::function<bool()>& done, int frames) {
        for (int i = 0; i < frames && !done(); ++i) step();
        return done();
    }
    engine::Entity me() {
        auto one = client.world().query<engine::Entity, engine::With<client::player::LocalPlayer>>().single();
        return one ? *one : engine::Entity{};
    }
    bool in_world() {
        const engine::Entity e = me();
        return client.world().alive(e) && client.world().get<shared::PlayerName>(e) &&
               client.world().resource<client::reconnect::Link>().phase == client::reconnect::Phase::Live;
    }
    std::string my_name() { return client.world().get<shared::PlayerName>(me())->name; }
    const Plot* plot(std::uint16_t index) {
        for (const Plot& p : client.world().query<const Plot>())
            if (p.index == index) return &p;
        return nullptr;
    }
    const shared::items::Inventory& bag() { return client.world().resource<client::inventory::LocalInventory>().inventory; }
    engine::Entity server_player() {
        for (auto [e, name] : server->app().world().query<engine::Entity, const shared::PlayerName>())
            if (name.name == my_name()) return e;
        return {};
    }
    template <class M>
    void send(M m) {
        auto sender = client.world().query<net::MessageSender<M>, engine::With<net::ClientMarker>>().single();
        ASSERT_TRUE(sender);
        (*sender)->template send<shared::ControlChannel>(std::move(m));
    }
};

TEST(PanelsAgainstTheStandIn, AHouseIsBuiltACoachRiddenAMallPageBoughtAndAListingBoughtBack) {
    World w;
    ASSERT_TRUE(w.step_until([&] { return w.in_world(); }, 10 * 60));
    const auto& map = w.client.world().resource<shared::world::WorldMap>();
    ASSERT_FALSE(map.plots.empty());
    ASSERT_TRUE(w.step_until([&] { return w.plot(0) != nullptr; }, 5 * 60));
    ASSERT_FALSE(w.plot(0)->owner) << "the stand-in's first plot is free";

    // The housing bot: "land" readies the player, then it buys plot 0 and builds a cottage,
    // standing on the plot, where the hammer reaches.
    {
        const auto& site = map.plots[0].rect;
        auto pos = w.server->app().world().get_mut<shared::Position>(w.server_player());
        ASSERT_TRUE(pos);
        pos->x = (site.min.x + site.max.x) / 2;
        pos->y = site.min.y + 4;
        fixture::EnvGuard bot("TOVEL_BOT", "house:" + map.plots[0].key);
        ASSERT_TRUE(w.step_until([&] { return w.plot(0)->owner == w.my_name(); }, 20 * 60)) << "bought";
        EXPECT_EQ(w.client.world().resource<client::npc::OpenOffice>().state, client::npc::OpenOffice::State::Open)
            << "the GM command's treasury state opened the office";
        ASSERT_TRUE(w.step_until([&] { return w.plot(0)->stage >= 5; }, 240 * 60)) << "stage " << int(w.plot(0)->stage);
        EXPECT_EQ(w.plot(0)->style, shared::housing::HouseStyle::Cottage);
        w.step(4 * 60);
        EXPECT_EQ(w.client.world().resource<client::housing_ui::OfficeView>().selected, std::optional<std::uint16_t>(0));
    }

    // A coach ride from beside the village coachman to the next stop, for the fare.
    {
        const auto coaches = map.coach_positions();
        ASSERT_GE(coaches.size(), 2u);
        const auto beside = harness::stand_beside_coachman(*w.server, w.server_player(), map);
        ASSERT_TRUE(beside);
        const shared::Vec2 coachman = *beside;
        const std::uint32_t gold = w.bag().gold;
        std::uint32_t far = 0;
        for (std::uint32_t i = 0; i < coaches.size(); ++i)
            if (std::hypot(coaches[i].x - coachman.x, coaches[i].y - coachman.y) >= 160) far = i;
        fixture::EnvGuard ride("TOVEL_BOT_RIDE", std::to_string(far));
        ASSERT_TRUE(w.step_until([&] { return w.bag().gold == gold - client::travel_ui::kFare; }, 10 * 60));
        const auto* at = w.server->app().world().get<shared::Position>(w.server_player());
        EXPECT_LT(std::hypot(at->x - coaches[far].x, at->y - coaches[far].y), 80.0f) << "beside the coach ridden to";
    }

    // The mall bot buys a bag page; the same request sent again is not charged twice.
    {
        fixture::EnvGuard bot("TOVEL_BOT", "mall:buy");
        const auto page = *w.client.world().resource<shared::items::ItemDb>().index_of("mall_bag_page");
        auto holds_page = [&] {
            for (const auto& slot : w.client.world().resource<client::mall::LocalMallBag>().slots)
                if (slot && slot->item == page) return true;
            return false;
        };
        ASSERT_TRUE(w.step_until(holds_page, 10 * 60));
        const std::uint64_t after = w.client.world().resource<client::mall::LocalMallBag>().gems;
        EXPECT_EQ(after, 1000u - 90u);
        const std::uint64_t request = client::mall::new_nonce();
        w.send(shared::mall::MallAction{shared::mall::MallAction::Buy{0, request}});
        w.step(30);
        w.send(shared::mall::MallAction{shared::mall::MallAction::Buy{0, request}});
        w.step(30);
        EXPECT_EQ(w.client.world().resource<client::mall::LocalMallBag>().gems, after - 90u);
        // The bag windows' drag between mall-bag slots moves the page.
        const auto& slots = w.client.world().resource<client::mall::LocalMallBag>().slots;
        ASSERT_TRUE(slots.at(0) && slots.at(0)->item == page);
        w.send(shared::mall::MallAction{shared::mall::MallAction::Move{0, 10}});
        ASSERT_TRUE(w.step_until([&] { return slots.at(10) && slots.at(10)->item == page; }, 5 * 60));
    }

    // The market: talking to the auctioneer browses; a listing of the player's own is bought
    // back and its gold, less the fee, collected from the mailbox.
    {
        w.client.world().resource_mut<client::npc::OpenService>().service =
            client::npc::OpenService::Open{shared::world::NpcKind::Auctioneer, {}};
        const auto& view = w.client.world().resource<client::market_ui::MarketView>();
        ASSERT_TRUE(w.step_until([&] { return !view.state.listings.empty(); }, 5 * 60)) << "browsed";
        std::uint8_t slot = 0;
        while (!w.bag().bag.at(slot)) ++slot;
        const auto item = *w.bag().bag[slot];
        w.send(shared::market::MarketAction{shared::market::MarketAction::List{slot, 100}});
        const shared::market::Listing* mine = nullptr;
        ASSERT_TRUE(w.step_until(
            [&] {
                for (const auto& l : view.state.listings)
                    if (l.mine) mine = &l;
                return mine != nullptr;
            },
            5 * 60));
        EXPECT_EQ(mine->item, item);
        const std::uint32_t gold = w.bag().gold;
        w.send(shared::market::MarketAction{shared::market::MarketAction::Buy{mine->id}});
        ASSERT_TRUE(w.step_until([&] { return view.state.gold == shared::market::after_fee(100); }, 5 * 60));
        w.send(shared::market::MarketAction{shared::market::MarketAction::Collect{}});
        ASSERT_TRUE(w.step_until([&] { return view.state.gold == 0 && w.bag().gold == gold - 100 + 95; }, 5 * 60));
        EXPECT_GE(w.bag().count_item(item.item), item.count) << "the item is back in the bag";
    }
}

// The land office's answers in every state of a plot: a listed plot bought at the price shown
// (a stale price refused), a style the crafting level or the plot does not allow, tax paid ahead up
// to the limit, automatic tax, a sale to one buyer put up and called off, another's plot refused,
// and the treasury's lines.
TEST(PanelsAgainstTheStandIn, TheLandOfficeAnswersEveryPlotAction) {
    using A = shared::housing::HousingAction;
    World w;
    ASSERT_TRUE(w.step_until([&] { return w.in_world(); }, 10 * 60));
    ASSERT_TRUE(w.step_until([&] { return w.plot(2) && w.plot(3); }, 5 * 60));
    ASSERT_TRUE(w.plot(2)->listing) << "the stand-in's third plot is on sale";
    const std::uint32_t price = w.plot(2)->listing->price;
    w.send(shared::chat::GmCommand{"land"});
    ASSERT_TRUE(w.step_until([&] { return w.bag().gold >= 20'000; }, 5 * 60));

    w.send(A{A::Buy{2, price - 1}});
    EXPECT_TRUE(w.logged("The price changed: try again"));
    w.send(A{A::Buy{2, price}});
    EXPECT_TRUE(w.logged("The land is yours"));
    ASSERT_TRUE(w.step_until([&] { return w.plot(2)->owner == w.my_name() && !w.plot(2)->listing; }, 60));

    w.send(A{A::ChooseStyle{2, shared::housing::HouseStyle::WoodHouse}});
    EXPECT_TRUE(w.logged("You need crafting level 10")) << "no crafting experience yet";
    w.send(A{A::ChooseStyle{0, shared::housing::HouseStyle::WoodHouse}});
    EXPECT_TRUE(w.logged("This plot is not yours"));

    const std::int64_t paid = w.plot(2)->paid_until;
    w.send(A{A::PayTax{2, 2}});
    const auto& db = w.client.world();
    const std::uint32_t monthly = shared::housing::monthly_tax(
        shared::housing::plot_price(*w.plot(2), db.resource<shared::world::WorldMap>().plots[2].size,
                                    db.resource<shared::housing::HouseDb>(), db.resource<shared::items::ItemDb>(),
                                    db.resource<shared::balance::Balance>().housing),
        db.resource<shared::balance::Balance>().housing);
    EXPECT_TRUE(w.logged("Paid 2 months of land tax: " + std::to_string(2 * monthly) + " gold"));
    EXPECT_TRUE(w.step_until([&] { return w.plot(2)->paid_until == paid + 2 * client::housing_ui::kMonthSecs; }, 60));
    w.send(A{A::PayTax{2, 12}});
    EXPECT_TRUE(w.logged("You can pay at most 12 months ahead"));

    w.send(A{A::SetAutoTax{2, true}});
    EXPECT_TRUE(w.step_until([&] { return w.plot(2)->auto_tax; }, 60));
    w.send(A{A::List{2, 900, std::string("Bob")}});
    EXPECT_TRUE(w.logged("Put up for sale"));
    ASSERT_TRUE(w.step_until([&] { return w.plot(2)->listing.has_value(); }, 60));
    EXPECT_EQ(w.plot(2)->listing->price, 900u);
    EXPECT_EQ(w.plot(2)->listing->buyer, std::optional<std::string>("Bob"));
    w.send(A{A::CancelSale{2}});
    EXPECT_TRUE(w.logged("Sale called off"));
    EXPECT_TRUE(w.step_until([&] { return !w.plot(2)->listing; }, 60));
    w.send(A{A::List{3, 100, std::nullopt}});
    EXPECT_TRUE(w.logged("This plot is not yours"));

    // The office's treasury: the transfer tax of the purchase and the land tax, newest first.
    w.send(A{A::OpenOffice{}});
    const auto& view = w.client.world().resource<client::housing_ui::OfficeView>();
    ASSERT_TRUE(w.step_until([&] { return view.treasury.entries.size() >= 2; }, 5 * 60));
    EXPECT_EQ(view.treasury.entries[0].reason, "land_tax");
    EXPECT_EQ(view.treasury.entries[1].reason, "transfer_tax");
    EXPECT_EQ(view.treasury.entries[1].who, w.my_name());
}

}  // namespace
