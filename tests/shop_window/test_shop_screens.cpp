// The shop window at a townsfolk stall (a keeper with wants, an item picked to buy) and at night,
// and the trade window with both offers, in Thai and in English, drawn in a real window under
// Xvfb. The screenshots are written to DM_SHOT_DIR for a person to look at.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "client/crafting/shop_systems.hpp"
#include "client/actors/loot.hpp"
#include "client/crafting/trade_ui.hpp"
#include "client/panels/mall.hpp"
#include "client/ui_kit/ui_kit.hpp"
#include "client/ui_kit/ui_paint.hpp"
#include "engine/imgui/gui.hpp"
#include "engine/imgui/painting.hpp"
#include "engine/ui/paint.hpp"
#include "engine/ui/ui.hpp"
#include "window/host.hpp"
#include "window/image.hpp"
#include "window/texture.hpp"

namespace {

using namespace client;
namespace gui = engine::imgui;
namespace fs = std::filesystem;
namespace ui = engine::ui;
using shared::items::ItemStack;

// Reads in binary mode so font and PNG bytes arrive unchanged. A path that cannot be opened gives
// an empty string instead of an error.
std::string file_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Holds one real window, the UI font and the item icon texture for a test. Each test then builds a
// fresh app per language with build, writes the wanted state straight into its resources, and
// calls shoot once per picture. The window outlives these apps, so only the world starts over
// between Thai and English.
class ShopScreens : public testing::Test {
protected:
    void SetUp() override {
        auto opened = window::host::Host::open({"shop", 1280, 720, false, IM_COL32(38, 52, 44, 255)});
        ASSERT_TRUE(opened) << opened.error();
        host_ = std::move(*opened);
        font_ = file_bytes(fs::path(DM_SOURCE_DIR) / "assets/fonts/Kanit-Regular.ttf");
        // The span only views font_, which is a member, so the font bytes stay in place for the
        // whole test and not just for this call.
        const std::span<const std::byte> files[] = {std::as_bytes(std::span(font_.data(), font_.size()))};
        const float sizes[] = {16};
        ASSERT_TRUE(gui::install_fonts(host_->fonts(), "ui", files, sizes));
        gui::set_text({&host_->fonts(), "ui", 16, 22, 13, 1});
        fs::create_directories(DM_SHOT_DIR);
        const std::string icons = file_bytes(fs::path(DM_SOURCE_DIR) / "assets/game/items/icons.png");
        auto decoded = window::image::decode_png(std::as_bytes(std::span(icons.data(), icons.size())), 64 << 20);
        ASSERT_TRUE(decoded) << decoded.error();
        // Nearest filtering keeps hard pixel edges when an icon is drawn larger than its source.
        auto tex = window::texture::Texture::upload(*decoded, window::texture::Filter::Nearest);
        ASSERT_TRUE(tex) << tex.error();
        icons_ = std::make_unique<window::texture::Texture>(std::move(*tex));
    }

    // The shop and trade windows over the sample data in one language.
    void build(engine::App& app, const std::string& code) {
        const shared::DataSource source(std::string(DM_SOURCE_DIR) + "/assets");
        auto items = shared::items::ItemDb::load(source);
        auto balance = shared::balance::Balance::load(source);
        auto lang = shared::lang::Lang::load(code, source);
        ASSERT_TRUE(items && balance && lang);
        app.init_resource<engine::Assets<engine::Image>>().init_resource<ui::FontFiles>();
        app.add_plugins(ui::UiPlugin{}, ui_kit::UiKitPlugin{});
        app.add_message<audio::Sfx>().add_message<loot::LogMessage>();
        // The layout gets the same font atlas that shoot hands to the painter, so text is measured
        // and drawn from one set of glyphs.
        app.world().insert_resource(ui::UiFonts{&host_->fonts()});
        app.insert_resource(std::move(*items)).insert_resource(std::move(*balance)).insert_resource(std::move(*lang));
        // The input resources start with nothing pressed, and the tests never feed them. What is
        // open or picked is set by writing the resources directly.
        app.insert_resource(engine::ButtonInput<engine::KeyCode>{}).insert_resource(ui::PointerInput{});
        app.init_resource<npc::OpenShop>().init_resource<mall::LocalMallBag>().init_resource<inventory_ui::Dragging>();
        // shoot reads the image handle in this resource every frame to tell pictures of the icon
        // sheet from pictures of painted art.
        app.insert_resource(inventory::ItemIcons{});
        app.init_resource<inventory::LocalInventory>();
        app.add_plugins(shop_ui::ShopUiPlugin{}, trade_ui::TradeUiPlugin{});
        engine::Window window;
        window.physical_width = 900;  // the shop alone, centred
        window.physical_height = 720;
        app.world().spawn(window, engine::PrimaryWindow{});
    }
    // The key must exist in the loaded item data, because the lookup result is dereferenced
    // without a check.
    std::uint16_t item(engine::App& app, std::string_view key) {
        return *app.world().resource<shared::items::ItemDb>().index_of(key);
    }

    // Runs frames until the screenshot of the tenth is written.
    void shoot(engine::App& app, const std::string& name) {
        // The interface art is painted in memory and uploaded here. Index i means the same picture
        // in canvases, in textures and in UiArt, which is what the matching loop below relies on.
        const auto canvases = ui_paint::paint_art();
        // Pictures keep only the texture id, so these textures must live until the last frame is
        // painted. A second call on the same app uploads anew and repoints the matching pictures
        // before it paints.
        std::vector<window::texture::Texture> textures;
        for (std::size_t i = 0; i < ui_paint::ART_COUNT; ++i) {
            const ui_paint::Canvas& c = canvases.at(i);
            const auto bytes = c.bytes();
            auto tex = window::texture::Texture::upload({c.width, c.height, {bytes.begin(), bytes.end()}},
                                                        window::texture::Filter::Nearest);
            ASSERT_TRUE(tex) << tex.error();
            textures.push_back(std::move(*tex));
        }
        bool saved = false;
        // Ends when the picture is saved, when the window stops giving frames, or after frame 59.
        // Counting restarts with each call, so a state changed between two shots gets ten updates
        // before its own screenshot is requested.
        for (int frame = 1; !saved && frame < 60 && host_->begin_frame(); ++frame) {
            app.world().insert_resource(ui::UiViewport{{host_->size().x, host_->size().y}});
            // The order matters: the viewport is set first, the update then builds and lays out
            // the interface, the textures are filled in after that, and painting comes last.
            app.update();
            const auto& art = app.world().resource<ui_paint::UiArt>();
            const auto icons = app.world().resource<inventory::ItemIcons>().image;
            // Repeated every frame because an update may create new pictures, which would
            // otherwise be painted without their texture.
            for (auto [picture, icon] : app.world().query<ui::UiImage, const ui_kit::IconImage>()) {
                // Both the handle and the four-column atlas must match before the item icon sheet
                // is used. Any other picture goes on to the art search below, and one that matches
                // nothing there keeps the texture it had.
                if (icon.image == icons && picture->atlas_columns == 4) {
                    picture->texture = {icons_->id(), static_cast<float>(icons_->width()), static_cast<float>(icons_->height())};
                    continue;
                }
                for (std::size_t i = 0; i < ui_paint::ART_COUNT; ++i)
                    if (art.at(i) == icon.image)
                        picture->texture = {textures[i].id(), static_cast<float>(textures[i].width()),
                                            static_cast<float>(textures[i].height())};
            }
            engine::ui::DrawListPainter painter(ImGui::GetBackgroundDrawList(), host_->fonts());
            engine::ui::paint_ui(app.world(), painter);
            // Asked for after the interface is painted but before the frame ends, so the tenth
            // frame's drawing is already queued.
            if (frame == 10) host_->request_screenshot();
            host_->end_frame();
            // An empty result is normal on frames with no finished screenshot, and the loop simply
            // goes on to the next frame.
            if (auto shot = host_->take_screenshot()) {
                ASSERT_TRUE(window::image::write_png(fs::path(DM_SHOT_DIR) / name, *shot));
                saved = true;
            }
        }
        EXPECT_TRUE(saved) << name;
    }

    // Members are destroyed in reverse order, so icons_ is released before the window it was made
    // under. Keep host_ declared first.
    std::unique_ptr<window::host::Host> host_;
    std::unique_ptr<window::texture::Texture> icons_;
    std::string font_;
};

TEST_F(ShopScreens, AStallWithItsWantsAndAPickedItem) {
    for (const std::string code : {"th", "en"}) {
        engine::App app;
        build(app, code);
        // One item is in stock and one is at zero, so a single picture shows both kinds of row.
        app.world().spawn(shared::workers::ShopStock{"fruitstall", {{"mango", 12}, {"jackfruit", 0}}});
        shared::townsfolk::ShopLedger books{"fruitstall", {}, 300, 0, {{"fruit:1", 4}}};
        app.world().spawn(books);
        auto& inv = app.world().resource_mut<inventory::LocalInventory>().inventory;
        inv.gold = 95;
        inv.bag[0] = ItemStack{item(app, "iron_helmet"), 1, 0, 35, 0};
        app.world().resource_mut<npc::OpenShop>().shop = npc::TownTalker{"fruitstall", "townsfolk.som.name", {}, false};
        shoot(app, "stall_greeting_" + code + ".png");
        // Set only after the first shot, so the greeting picture has no pick. The world is
        // otherwise the same in both.
        app.world().resource_mut<shop_ui::ShopPick>() = shop_ui::ShopPick{shop_ui::ShopPick::Buy{item(app, "mango")}, 3};
        shoot(app, "stall_buy_" + code + ".png");
    }
}

TEST_F(ShopScreens, AKeeperWokenAtNightAndASale) {
    for (const std::string code : {"th", "en"}) {
        engine::App app;
        build(app, code);
        app.world().spawn(shared::workers::ShopStock{"weapons", {{"iron_sword", 1}, {"hunting_bow", 0}, {"iron_helmet", 2}}});
        auto& inv = app.world().resource_mut<inventory::LocalInventory>().inventory;
        inv.gold = 420;
        // Slot 3 is filled because the Sell{3} pick further down refers to it.
        inv.bag[3] = ItemStack{item(app, "dry_branch"), 7, 0, 0, 0};
        app.world().resource_mut<npc::OpenShop>().shop = npc::TownTalker{"weapons", "npc.weaponsmith", {}, true};
        shoot(app, "keeper_night_" + code + ".png");
        // Only the knock flag changes. The same shop stays open, so the two pictures differ by
        // that flag alone.
        app.world().resource_mut<npc::OpenShop>().shop->knock = false;
        shoot(app, "keeper_" + code + ".png");
        app.world().resource_mut<shop_ui::ShopPick>() = shop_ui::ShopPick{shop_ui::ShopPick::Sell{3}, 3};
        shoot(app, "keeper_sell_" + code + ".png");
    }
}

TEST_F(ShopScreens, TheTradeWindowAndTheInvitation) {
    for (const std::string code : {"th", "en"}) {
        engine::App app;
        build(app, code);
        auto& inv = app.world().resource_mut<inventory::LocalInventory>().inventory;
        inv.gold = 500;
        inv.bag[0] = ItemStack{item(app, "mango"), 3, 0, 0, 0};
        inv.bag[1] = ItemStack{item(app, "iron_sword"), 1, 2, 0, 0};
        inv.bag[2] = ItemStack{item(app, "herb"), 12, 0, 0, 0};
        app.world().resource_mut<mall::LocalMallBag>().slots[0] = ItemStack{item(app, "mall_elixir"), 2, 0, 0, 0};
        app.world().resource_mut<trade_ui::Trade>().invite = "Nok";
        shoot(app, "trade_invite_" + code + ".png");
        shared::trade::TradeState state{"Nok", {}, {}, true, false};
        using shared::items::SlotRef;
        // The offer names bag slot 1 and copies the stack lying there, so the offered sword and
        // the bag agree.
        state.mine.items = {{SlotRef{SlotRef::Bag{1}}, *inv.bag[1]}};
        state.mine.gold = 40;
        // The pelt is looked up by key, while 60000 is a raw item number and so does not depend on
        // the item data having a key for it.
        state.theirs.items = {{SlotRef{SlotRef::Bag{4}}, ItemStack{item(app, "wolf_pelt"), 3, 0, 0, 0}},
                              {SlotRef{SlotRef::Bag{5}}, ItemStack{60000, 1, 0, 0, 0}}};
        app.world().resource_mut<trade_ui::Trade>().state = state;
        shoot(app, "trade_" + code + ".png");
    }
}

}  // namespace
