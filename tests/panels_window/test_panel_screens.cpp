// The coach window, the land office, the plot window, the item mall with its confirmation and
// the market, in Thai and in English, in a real window under Xvfb. The screenshots are written to
// DM_SHOT_DIR for a person to look at.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "client/actors/housing_view.hpp"
#include "client/actors/loot.hpp"
#include "client/actors/npc.hpp"
#include "client/actors/player.hpp"
#include "client/inventory/inventory.hpp"
#include "client/panels/housing_ui.hpp"
#include "client/panels/mall.hpp"
#include "client/panels/mall_topup.hpp"
#include "client/panels/market_ui.hpp"
#include "client/panels/panel_kit.hpp"
#include "client/panels/travel_ui.hpp"
#include "client/shell/audio.hpp"
#include "client/ui_kit/ui_paint.hpp"
#include "engine/imgui/gui.hpp"
#include "engine/scene/input.hpp"
#include "shared/env.hpp"
#include "net/protocol_plugin.hpp"
#include "shared/protocol/game_data.hpp"
#include "shared/protocol/housing.hpp"
#include "window/host.hpp"
#include "window/image.hpp"
#include "window/texture.hpp"

namespace {

using namespace client;
namespace gui = engine::imgui;
namespace fs = std::filesystem;
using shared::items::ItemStack;

// A file that cannot be opened gives an empty string. SetUp checks the font for that itself and
// leaves the item icons to the result of decode_png.
std::string file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Opens a real window and uploads font, panel art and item icons anew for each test. A test then
// makes one engine::App per picture, fills it with build, adds the panel's plugin, sets the state
// to be shown and hands the app to shoot. Apps are never shared between pictures, so nothing left
// over from one language or state can show up in the next.
class PanelScreens : public testing::Test {
protected:
    void SetUp() override {
        auto opened = window::host::Host::open({"panels", 1280, 800, false, IM_COL32(38, 52, 44, 255)});
        ASSERT_TRUE(opened) << opened.error();
        host_ = std::move(*opened);
        font_ = file_bytes(std::string(DM_SOURCE_DIR) + "/assets/fonts/Kanit-Regular.ttf");
        ASSERT_FALSE(font_.empty());
        // The span only views font_, which is a member for that reason: the bytes stay in place as
        // long as the fixture lives, not just during SetUp.
        const std::span<const std::byte> files[] = {std::as_bytes(std::span(font_.data(), font_.size()))};
        const float sizes[] = {16};
        ASSERT_TRUE(gui::install_fonts(host_->fonts(), "ui", files, sizes));
        gui::set_text({&host_->fonts(), "ui", 16, 22, 13, 1});
        gui::apply_look({});
        fs::create_directories(DM_SHOT_DIR);
        const auto canvases = ui_paint::paint_art();
        // Textures are appended in the order of the canvases, so an index into art_ is the same as
        // the one into paint_art's result. The slot numbers in build rely on this.
        for (std::size_t i = 0; i < ui_paint::ART_COUNT; ++i) {
            const ui_paint::Canvas& c = canvases.at(i);
            const auto bytes = c.bytes();
            auto tex = window::texture::Texture::upload({c.width, c.height, {bytes.begin(), bytes.end()}},
                                                        window::texture::Filter::Nearest);
            ASSERT_TRUE(tex) << tex.error();
            art_.push_back(std::move(*tex));
        }
        const std::string icons = file_bytes(std::string(DM_SOURCE_DIR) + "/assets/game/items/icons.png");
        auto decoded = window::image::decode_png(std::as_bytes(std::span(icons.data(), icons.size())), 64 << 20);
        ASSERT_TRUE(decoded) << decoded.error();
        auto tex = window::texture::Texture::upload(*decoded, window::texture::Filter::Nearest);
        ASSERT_TRUE(tex) << tex.error();
        icons_ = std::make_unique<window::texture::Texture>(std::move(*tex));
    }

    // The size comes from the texture in pixels, and mx and my are passed on with it. at() throws
    // for a slot that was never uploaded instead of reading past the end.
    gui::FramedImage framed(std::size_t slot, float mx, float my) {
        const auto& t = art_.at(slot);
        return {t.id(), {static_cast<float>(t.width()), static_cast<float>(t.height())}, {mx, my}};
    }

    // An app with the game's data, the texts of `code`, the panel art and a local player "Ann".
    void build(engine::App& app, const std::string& code) {
        const shared::DataSource source(std::string(DM_SOURCE_DIR) + "/assets");
        auto data = shared::protocol::load_game_data(source);
        auto lang = shared::lang::Lang::load(code, source);
        // Both results are moved from below, so a failed load has to stop here.
        ASSERT_TRUE(data && lang);
        // Goes in ahead of the bag, because ItemDb is read back from the world further down to
        // turn item keys into indexes.
        shared::insert_game_data(app, std::move(*data));
        app.insert_resource(std::move(*lang));
        app.add_plugins(gui::GuiPlugin{});
        // Registered by hand because build adds only the gui plugin, and the tests add just the
        // plugin of the panel they show.
        app.add_message<audio::Sfx>().add_message<loot::LogMessage>();
        app.insert_resource(engine::ButtonInput<engine::KeyCode>{});
        using ui_paint::ArtSet;
        // The slot numbers follow the order in which paint_art returns its pieces. When a piece is
        // inserted or moved there, these numbers must move with it, or a panel gets the wrong
        // frame.
        panel_kit::PanelArt kit;
        kit.panel = framed(0, 14, 14);   // window_frame
        kit.plate = framed(13, 6, 6);    // dark_plate
        kit.inset = framed(14, 8, 8);    // plated_inset
        kit.bar = framed(6, 6, 0);       // header_bar
        kit.close = framed(5, 0, 0);     // close_button
        app.insert_resource(kit);
        const auto& db = app.world().resource<shared::items::ItemDb>();
        inventory::LocalInventory inv;
        inv.inventory.gold = 2480;
        const std::pair<std::string_view, std::uint32_t> bag[] = {
            {"wolf_pelt", 3}, {"potion_small", 5}, {"iron_sword", 1}, {"wood", 4}, {"stone", 10}, {"hammer", 1}};
        // An unknown key leaves its slot as it was and the later items keep theirs: without
        // "iron_sword" slot 2 would stay empty and "wood" would still be in slot 3.
        for (std::size_t i = 0; i < std::size(bag); ++i)
            if (auto item = db.index_of(bag[i].first)) inv.inventory.bag[i] = ItemStack{*item, bag[i].second, 0, 0, 0};
        app.insert_resource(std::move(inv));
        // The name ties in with the sample data: plots and market listings under "Ann" are the
        // local player's own.
        app.world().spawn(player::LocalPlayer{}, shared::PlayerName{"Ann"}, shared::combat::Level{12, 0},
                          shared::Position{224, 700});
    }

    // Draws the app frame by frame until a screenshot has been saved under `name`. `each`, if
    // given, runs ahead of every update with the frame number, counted from 1.
    void shoot(engine::App& app, const std::string& name, const std::function<void(int)>& each = {}) {
        bool saved = false;
        // Ends when the picture is saved, when begin_frame reports false, or after frame 59, so a
        // screenshot that never comes cannot hang the test.
        for (int frame = 1; !saved && frame < 60 && host_->begin_frame(); ++frame) {
            if (each) each(frame);
            app.update();
            // Asked for once, at frame 10, so the panel has been through nine full frames by then,
            // and a window that sizes itself to its contents has settled. The picture is polled
            // after every end_frame, since it need not be ready in the frame that asked for it.
            if (frame == 10) host_->request_screenshot();
            host_->end_frame();
            if (auto shot = host_->take_screenshot()) {
                ASSERT_TRUE(window::image::write_png(fs::path(DM_SHOT_DIR) / name, *shot));
                saved = true;
            }
        }
        // Reports the loop having ended without a picture, whichever way it ended.
        EXPECT_TRUE(saved) << name;
    }

    std::unique_ptr<window::host::Host> host_;
    std::vector<window::texture::Texture> art_;
    std::unique_ptr<window::texture::Texture> icons_;
    std::string font_;
};

const char* const kLanguages[] = {"th", "en"};

TEST_F(PanelScreens, CoachWindow) {
    // The element is turned into a std::string so that the file name below can be joined with +,
    // which two character pointers do not allow.
    for (const std::string code : kLanguages) {
        engine::App app;
        build(app, code);
        app.add_plugins(travel_ui::TravelUiPlugin{});
        // The window is opened by setting the resource, with no click on the coachman played out.
        // He is placed at {224, 720}, 20 units from the player at {224, 700}.
        app.insert_resource(npc::OpenService{npc::OpenService::Open{shared::world::NpcKind::Coachman, {224, 720}}});
        shoot(app, "travel_" + code + ".png");
    }
}

// Every kind of plot on the map: free, mine with a house going up, on sale by another, and owned.
void spawn_plots(engine::App& app) {
    // Times are set relative to the present, so the spans left or overdue come out the same on
    // whatever day the test runs.
    const auto now = static_cast<std::int64_t>(shared::unix_time());
    // Needs the WorldMap, so build has to run on the app first.
    const auto& sites = app.world().resource<shared::world::WorldMap>().plots;
    for (std::size_t i = 0; i < sites.size(); ++i) {
        shared::housing::Plot p;
        p.index = static_cast<std::uint16_t>(i);
        // The kinds repeat every four plots: 0 is free, 1 is Ann's, 2 is on sale, 3 is a finished
        // house, 4 is free again. The tests below pick plot 1 because it belongs to the local
        // player.
        switch (i % 4) {
            case 0: break;
            case 1:
                p.owner = "Ann";
                p.style = shared::housing::HouseStyle::Cottage;
                p.stage = 1;
                p.work = 12;
                p.delivered = {7, 10};
                p.paid_until = now + 12 * 86400;
                p.helpers = shared::housing::Helpers::Party;
                break;
            case 2:
                p.owner = "Wanderer";
                p.listing = shared::housing::PlotListing{2500, std::string("ann"), 0, now};
                p.paid_until = now + 30 * 86400;
                break;
            default:
                p.owner = "Wanderer";
                p.style = shared::housing::HouseStyle::ThaiHouse;
                p.stage = 5;
                // Already 40 days past, unlike the other two owned kinds, so a plot with overdue
                // payment is among the samples.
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
        spawn_plots(app);
        app.insert_resource(npc::OpenOffice{npc::OpenOffice::State::Open, {}});
        // OfficeView is not inserted by the test; it is fetched after the plugin was added and
        // changed in place.
        auto& view = app.world().resource_mut<housing_ui::OfficeView>();
        view.treasury = {false, 31250, {{500, "land_sale", "Ann", 0}, {125, "transfer_tax", "Wanderer", 0}}};
        // Plot 1 is Ann's house under construction in spawn_plots, so the office is shown with one
        // of the player's own plots chosen.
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
        // Standing near a plot and having its window open are two separate states, and both must
        // name plot 1.
        app.insert_resource(housing_view::NearPlot{1});
        app.world().resource_mut<housing_ui::PlotWindow>().plot = 1;
        shoot(app, "plot_" + code + ".png");
    }
}

TEST_F(PanelScreens, MallAndItsConfirmation) {
    for (const std::string code : kLanguages) {
        // Each language gets two pictures from separate apps, one of the plain mall and one with a
        // purchase waiting to be confirmed.
        for (const bool confirm : {false, true}) {
            engine::App app;
            build(app, code);
            app.add_plugins(mall::MallPlugin{});
            app.insert_resource(mall::AuthSession{"session"});
            auto& bag = app.world().resource_mut<mall::LocalMallBag>();
            bag.balance = 1250;
            auto& view = app.world().resource_mut<mall::MallView>();
            view.open = true;
            if (confirm) view.confirm = mall::PendingBuy{0};
            const void* icons = icons_->id();
            // The callback runs before each app.update(), so the icon sheet is in the world
            // whenever the panel is drawn. It captures by reference, which is fine because shoot
            // calls it only while it runs.
            shoot(app, std::string(confirm ? "mall_confirm_" : "mall_") + code + ".png", [&](int) {
                app.world().insert_resource(mall::PanelIcons{const_cast<void*>(icons)});
            });
        }
        engine::App history;
        build(history, code);
        history.add_plugins(mall::MallPlugin{});
        auto& view = history.world().resource_mut<mall::MallView>();
        view.open = true;
        view.tab = mall::Tab::History;
        // Newest first, with one entry of each sign: 90 spent on a named item, and 1000 added by a
        // top-up that has no item to name.
        view.history = {{1'741'331'100, -90, "mall_buy", std::string("bag_page")}, {1'741'000'000, 1000, "topup", {}}};
        const void* icons = icons_->id();
        shoot(history, "mall_history_" + code + ".png",
              [&](int) { history.world().insert_resource(mall::PanelIcons{const_cast<void*>(icons)}); });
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
        // Dereferences the lookup without a check, so every key used below must exist in the item
        // data; build, by contrast, skips unknown keys.
        auto stack = [&](std::string_view key, std::uint32_t n) { return ItemStack{*db.index_of(key), n, 0, 0, 0}; };
        // Two listings by another seller and one of Ann's own, whose last field is true, so both
        // sorts of row appear in the picture.
        view.state.listings = {{1, "Wanderer", stack("wolf_pelt", 3), 40, false},
                               {2, "Wanderer", stack("iron_sword", 1), 300, false},
                               {3, "Ann", stack("potion_small", 2), 25, true}};
        // The market's own state, set apart from the 2480 gold and the bag that build gave the
        // local inventory.
        view.state.gold = 95;
        view.state.items = {stack("slime_jelly", 2)};
        shoot(app, "market_" + code + ".png");
    }
}

}  // namespace
