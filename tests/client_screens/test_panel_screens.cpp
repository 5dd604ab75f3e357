// The coach window, the land office, the plot window, the item mall with its confirmation and
// the market, in Thai and in English, in a real window under Xvfb. The screenshots are written to
// DM_SHOT_DIR for a person to look at.
#include <gtest/gtest.h>

#include <string>

#include "client/actors/housing_view.hpp"
#include "client/actors/loot.hpp"
#include "client/actors/npc.hpp"
#include "client/actors/player.hpp"
#include "client/common/inventory.hpp"
#include "client/panels/housing_ui.hpp"
#include "client/panels/mall.hpp"
#include "client/panels/mall_topup.hpp"
#include "client/panels/market_ui.hpp"
#include "client/panels/travel_ui.hpp"
#include "client/shell/audio.hpp"
#include "client/ui_kit/panel_kit.hpp"
#include "client/ui_kit/ui_kit.hpp"
#include "client/ui_kit/ui_paint.hpp"
#include "engine/imgui/gui.hpp"
#include "engine/scene/input.hpp"
#include "engine/scene/window.hpp"
#include "engine/ui/ui.hpp"
#include "net/protocol_plugin.hpp"
#include "screens.hpp"
#include "shared/env.hpp"
#include "shared/protocol/game_data.hpp"
#include "shared/protocol/housing.hpp"

namespace {

using namespace client;
namespace gui = engine::imgui;
using shared::items::ItemStack;

// Takes pictures of the coach, land office, plot, mall and market windows, each in two languages
// with a new app per picture. build supplies the data, the panel art and the local player Ann; a
// test then adds the window's plugin and writes the resources that open the window and fill it.
// Those writes come after the plugin is added and before shoot runs the first update. No server
// takes part: listings, plots and history are all set by hand.
class PanelScreens : public screens::Screens {
protected:
    void SetUp() override { open("panels", 1280, 800); }

    // An app with the game's data, the texts of `code`, the panel art and a local player "Ann".
    void build(engine::App& app, const std::string& code) {
        // Loads the whole game data here instead of calling sample_ui, because these windows also
        // need things such as the world map, whose plots spawn_plots reads.
        const shared::DataSource source(std::string(DM_SOURCE_DIR) + "/assets");
        auto data = shared::protocol::load_game_data(source);
        auto lang = shared::lang::Lang::load(code, source);
        // Both results are checked before either is moved from.
        ASSERT_TRUE(data && lang);
        shared::insert_game_data(app, std::move(*data));
        app.insert_resource(std::move(*lang));
        // The retained UI and its painted art, which the window's frame loop binds.
        app.init_resource<engine::Assets<engine::Image>>().init_resource<engine::ui::FontFiles>();
        app.add_plugins(engine::ui::UiPlugin{}, ui_kit::UiKitPlugin{}, gui::GuiPlugin{});
        app.world().insert_resource(engine::ui::UiFonts{&host_->fonts()});
        app.world().spawn(engine::Window{}, engine::PrimaryWindow{});
        app.add_message<audio::Sfx>().add_message<loot::LogMessage>();
        app.insert_resource(engine::ButtonInput<engine::KeyCode>{});
        // Built from the textures open uploaded, so the window has to be open by now.
        app.insert_resource(panel_art());
        const auto& db = app.world().resource<shared::items::ItemDb>();
        inventory::LocalInventory inv;
        inv.inventory.gold = 2480;
        const std::pair<std::string_view, std::uint32_t> bag[] = {
            {"wolf_pelt", 3}, {"potion_small", 5}, {"iron_sword", 1}, {"wood", 4}, {"stone", 10}, {"hammer", 1}};
        // An item missing from the data leaves its slot empty and the others keep their places,
        // since the slot number is the position in the list.
        for (std::size_t i = 0; i < std::size(bag); ++i)
            if (auto item = db.index_of(bag[i].first)) inv.inventory.bag[i] = ItemStack{*item, bag[i].second, 0, 0, 0};
        app.insert_resource(std::move(inv));
        app.world().spawn(player::LocalPlayer{}, shared::PlayerName{"Ann"}, shared::combat::Level{12, 0},
                          shared::Position{224, 700});
    }

    // The mall's icon texture is the fixture's item atlas, in place of the one it registers.
    void shoot_mall(engine::App& app, const std::string& name) {
        // Shared by the mall tests; the shot keeps its default frame, 10.
        screens::Shot shot;
        void* icons = icons_texture();
        // Repeated before every update, so a value the app sets during one update is replaced
        // before the next. The texture pointer is captured by value and may be null if the atlas
        // did not load.
        shot.before_update = [&app, icons](int) { app.world().insert_resource(mall::PanelIcons{icons}); };
        shoot(app, name, shot);
    }
};

const char* const kLanguages[] = {"th", "en"};

TEST_F(PanelScreens, CoachWindow) {
    for (const std::string code : kLanguages) {
        engine::App app;
        build(app, code);
        app.add_plugins(travel_ui::TravelUiPlugin{});
        // Stands in for talking to the coachman: the window is opened through the resource, with
        // no NPC spawned.
        app.insert_resource(npc::OpenService{npc::OpenService::Open{shared::world::NpcKind::Coachman, {224, 720}}});
        shoot(app, "travel_" + code + ".png");
    }
}

// Every kind of plot on the map: free, mine with a house going up, on sale by another, and owned.
void spawn_plots(engine::App& app) {
    // Made signed so that days can be added and subtracted below in the type the plots use.
    const auto now = static_cast<std::int64_t>(shared::unix_time());
    const auto& sites = app.world().resource<shared::world::WorldMap>().plots;
    // One plot for each site on the map, so build must have inserted the world map first.
    for (std::size_t i = 0; i < sites.size(); ++i) {
        shared::housing::Plot p;
        p.index = static_cast<std::uint16_t>(i);
        // The four cases repeat along the map: sites 0 and 4 are free, 1 and 5 are Ann's, 2 and 6
        // are for sale, 3 and 7 are owned. Site 1 is the one the office and plot tests select, so
        // its case must stay Ann's.
        switch (i % 4) {
            case 0: break;
            case 1:
                p.owner = "Ann";
                p.style = shared::housing::HouseStyle::Cottage;
                p.stage = 1;
                p.work = 12;
                p.delivered = {7, 10};
                // 12 * 86400 is 1,036,800 seconds, so the plot is paid for twelve more days
                // whenever the test runs.
                p.paid_until = now + 12 * 86400;
                p.helpers = shared::housing::Helpers::Party;
                break;
            case 2:
                p.owner = "Wanderer";
                p.listing = shared::housing::PlotListing{2500, std::string("ann"), 0, now};
                p.paid_until = now + 30 * 86400;
                break;
            // Only a remainder of 3 gets here.
            default:
                p.owner = "Wanderer";
                p.style = shared::housing::HouseStyle::ThaiHouse;
                p.stage = 5;
                // Forty days in the past, so this owner's paid time has run out.
                p.paid_until = now - 40 * 86400;
                break;
        }
        app.world().spawn(std::move(p));
    }
}

TEST_F(PanelScreens, LandOffice) {
    for (const std::string code : kLanguages) {
        engine::App app;
        build(app, code);
        app.add_plugins(housing_ui::HousingUiPlugin{});
        // The plots are entities the office lists, so they are spawned before the first frame.
        spawn_plots(app);
        app.insert_resource(npc::OpenOffice{npc::OpenOffice::State::Open, {}});
        auto& view = app.world().resource_mut<housing_ui::OfficeView>();
        view.treasury = {false, 31250, {{500, "land_sale", "Ann", 0}, {125, "transfer_tax", "Wanderer", 0}}};
        // Selects Ann's unfinished cottage from spawn_plots.
        view.selected = 1;
        view.months = 3;
        view.price_text = "900";
        shoot(app, "office_" + code + ".png");
    }
}

TEST_F(PanelScreens, PlotWindow) {
    for (const std::string code : kLanguages) {
        engine::App app;
        build(app, code);
        app.add_plugins(housing_ui::HousingUiPlugin{});
        spawn_plots(app);
        // The near plot and the window's plot are set to the same number, 1, which is Ann's
        // cottage at stage 1.
        app.insert_resource(housing_view::NearPlot{1});
        app.world().resource_mut<housing_ui::PlotWindow>().plot = 1;
        shoot(app, "plot_" + code + ".png");
    }
}

TEST_F(PanelScreens, MallAndItsConfirmation) {
    for (const std::string code : kLanguages) {
        // A separate app for each state, so the plain picture cannot carry over anything from the
        // confirmation. With the history below, each language gives three pictures.
        for (const bool confirm : {false, true}) {
            engine::App app;
            build(app, code);
            app.add_plugins(mall::MallPlugin{});
            app.insert_resource(mall::AuthSession{"session"});
            auto& bag = app.world().resource_mut<mall::LocalMallBag>();
            bag.gems = 1250;
            auto& view = app.world().resource_mut<mall::MallView>();
            view.open = true;
            // Set directly, in place of a click on a buy button.
            if (confirm) view.confirm = mall::PendingBuy{0};
            shoot_mall(app, std::string(confirm ? "mall_confirm_" : "mall_") + code + ".png");
        }
        engine::App history;
        build(history, code);
        history.add_plugins(mall::MallPlugin{});
        auto& view = history.world().resource_mut<mall::MallView>();
        view.open = true;
        view.tab = mall::Tab::History;
        // One entry that spends gems and one that adds them, the later first: they are 331,100
        // seconds apart, a little under four days. The times are fixed, unlike the plots', so they
        // are the same on every run. The second entry names no item.
        view.history = {{1'741'331'100, -90, "mall_buy", std::string("bag_page")}, {1'741'000'000, 1000, "topup", {}}};
        shoot_mall(history, "mall_history_" + code + ".png");
    }
}

TEST_F(PanelScreens, Market) {
    for (const std::string code : kLanguages) {
        engine::App app;
        build(app, code);
        app.add_plugins(market_ui::MarketUiPlugin{});
        app.insert_resource(npc::OpenService{npc::OpenService::Open{shared::world::NpcKind::Auctioneer, {920, 740}}});
        const auto& db = app.world().resource<shared::items::ItemDb>();
        auto& view = app.world().resource_mut<market_ui::MarketView>();
        // Unlike the bag in build, this lookup is dereferenced unchecked, so each key used below
        // must be in the game data.
        auto stack = [&](std::string_view key, std::uint32_t n) { return ItemStack{*db.index_of(key), n, 0, 0, 0}; };
        // Two listings belong to another seller. The third carries the local player's name, Ann,
        // and is the only one whose last field is true.
        view.state.listings = {{1, "Wanderer", stack("wolf_pelt", 3), 40, false},
                               {2, "Wanderer", stack("iron_sword", 1), 300, false},
                               {3, "Ann", stack("potion_small", 2), 25, true}};
        // The market's own gold, separate from the 2480 Ann carries in her bag.
        view.state.gold = 95;
        view.state.items = {stack("slime_jelly", 2)};
        shoot(app, "market_" + code + ".png");
    }
}

}  // namespace
