// The bag window in Thai and in English with the fake inventory, a tooltip over a bag item, and
// the mall bag, in a real window under Xvfb. The screenshots are written to DM_SHOT_DIR for a
// person to look at.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "client/inventory/inventory_ui_systems.hpp"
#include "client/inventory/quickbar_ui.hpp"
#include "client/ui_kit/ui_kit.hpp"
#include "client/ui_kit/ui_paint.hpp"
#include "engine/imgui/gui.hpp"
#include "engine/imgui/painting.hpp"
#include "engine/ui/paint.hpp"
#include "engine/ui/ui.hpp"
#include "shared/protocol/game_data.hpp"
#include "window/host.hpp"
#include "window/image.hpp"
#include "window/texture.hpp"

namespace {

using namespace client;
namespace gui = engine::imgui;
namespace fs = std::filesystem;
namespace ui = engine::ui;

// A file that cannot be opened yields an empty string, not an error, so callers have to notice
// that themselves: SetUp asserts on the font, and the icon bytes go to decode_png, whose result is
// asserted.
std::string file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Each test gets its own fixture and so its own window. A test calls build and then shoot on an
// App it owns; the App is a local, so it is gone before the fixture's window and icon texture are.
class BagScreens : public testing::Test {
protected:
    void SetUp() override {
        auto opened = window::host::Host::open({"bag", 1280, 720, false, IM_COL32(38, 52, 44, 255)});
        ASSERT_TRUE(opened) << opened.error();
        host_ = std::move(*opened);
        font_ = file_bytes(std::string(DM_SOURCE_DIR) + "/assets/fonts/Kanit-Regular.ttf");
        ASSERT_FALSE(font_.empty());
        // This views font_'s buffer without copying it; font_ is a member, so the bytes outlast
        // SetUp.
        const std::span<const std::byte> files[] = {std::as_bytes(std::span(font_.data(), font_.size()))};
        const float sizes[] = {16};
        ASSERT_TRUE(gui::install_fonts(host_->fonts(), "ui", files, sizes));
        gui::set_text({&host_->fonts(), "ui", 16, 22, 13, 1});
        fs::create_directories(DM_SHOT_DIR);
        const std::string icons = file_bytes(std::string(DM_SOURCE_DIR) + "/assets/game/items/icons.png");
        auto decoded = window::image::decode_png(std::as_bytes(std::span(icons.data(), icons.size())), 64 << 20);
        ASSERT_TRUE(decoded) << decoded.error();
        auto tex = window::texture::Texture::upload(*decoded, window::texture::Filter::Nearest);
        ASSERT_TRUE(tex) << tex.error();
        icons_ = std::make_unique<window::texture::Texture>(std::move(*tex));
    }

    // The app: the bag windows over the sample data in one language, the fake inventory in.
    void build(engine::App& app, const std::string& code) {
        const shared::DataSource source(std::string(DM_SOURCE_DIR) + "/assets");
        auto items = shared::items::ItemDb::load(source);
        auto balance = shared::balance::Balance::load(source);
        auto lang = shared::lang::Lang::load(code, source);
        // A failed load leaves build here, before the results are dereferenced and moved below.
        ASSERT_TRUE(items && balance && lang);
        app.init_resource<engine::Assets<engine::Image>>().init_resource<ui::FontFiles>();
        app.add_plugins(ui::UiPlugin{}, ui_kit::UiKitPlugin{});
        app.add_message<audio::Sfx>().add_message<loot::LogMessage>();
        // Holds a plain pointer into host_, so the window must outlive the app.
        app.world().insert_resource(ui::UiFonts{&host_->fonts()});
        app.insert_resource(std::move(*items)).insert_resource(std::move(*balance)).insert_resource(std::move(*lang));
        // Input starts empty and is written by hand: the callbacks given to shoot press keys and
        // place the pointer through these two resources.
        app.insert_resource(engine::ButtonInput<engine::KeyCode>{}).insert_resource(ui::PointerInput{});
        app.add_plugins(inventory::InventoryPlugin{}, inventory_ui::InventoryUiPlugin{});
        app.world().spawn(engine::Window{}, engine::PrimaryWindow{});
        auto& bag = app.world().resource_mut<mall::LocalMallBag>();
        bag.balance = 1250;
        // The local items was moved from above, so ids are looked up in the world's copy. The
        // three names below must exist in the item data, since index_of's result is dereferenced
        // directly.
        const auto& db = app.world().resource<shared::items::ItemDb>();
        bag.slots[0] = shared::items::ItemStack{*db.index_of("mall_elixir"), 3, 0, 0, 0};
        bag.slots[1] = shared::items::ItemStack{*db.index_of("mall_jade_ring"), 1, 0, 0, 0};
        bag.slots[2] = shared::items::ItemStack{*db.index_of("mall_bag_page"), 2, 0, 0, 0};
    }

    // Runs frames (`each` before every update) until the screenshot of the twelfth is written.
    template <class Each>
    void shoot(engine::App& app, const std::string& name, Each each) {
        const auto canvases = ui_paint::paint_art();
        // Kept in the same order as the canvases, so index i means the same picture here and in
        // UiArt. The vector must live through the whole loop because nodes are given only the
        // texture ids.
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
        // Stops on a saved picture, when the host ends the frames, or after frame 59, so a
        // screenshot that never arrives fails the test instead of hanging it.
        for (int frame = 1; !saved && frame < 60 && host_->begin_frame(); ++frame) {
            app.world().insert_resource(ui::UiViewport{{host_->size().x, host_->size().y}});
            each(frame);
            app.update();
            // Cleared after the update, so a key pressed in `each` counts as just pressed for
            // exactly one update.
            app.world().resource_mut<engine::ButtonInput<engine::KeyCode>>().clear_just();
            const auto& art = app.world().resource<ui_paint::UiArt>();
            const auto icons = app.world().resource<inventory::ItemIcons>().image;
            // Nodes name their pictures by image handle, while the painter needs texture ids. The
            // handles are resolved after every update, so nodes spawned or changed by it are
            // covered before painting.
            for (auto [picture, icon] : app.world().query<ui::UiImage, const ui_kit::IconImage>()) {
                // The item sheet is used only for nodes cut into 4 columns; any other node falls
                // through to the search in the painted art, and keeps its texture if nothing
                // matches.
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
            // Asked for before end_frame; take_screenshot is then polled after each frame, so the
            // picture may arrive later than frame 12.
            if (frame == 12) host_->request_screenshot();
            host_->end_frame();
            if (auto shot = host_->take_screenshot()) {
                ASSERT_TRUE(window::image::write_png(fs::path(DM_SHOT_DIR) / name, *shot));
                saved = true;
            }
        }
        EXPECT_TRUE(saved) << name;
    }

    // The rectangle comes from the last layout, so the entity must have been through an update. An
    // x range of 100 to 140 gives 120.
    ui::Vec2 centre_of(engine::App& app, engine::Entity e) {
        const ui::Rect r = app.world().get<ui::ComputedNode>(e)->screen_rect();
        return {(r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2};
    }

    // Members are destroyed in reverse order, so icons_ is released while the window it was
    // uploaded under still exists.
    std::unique_ptr<window::host::Host> host_;
    std::unique_ptr<window::texture::Texture> icons_;
    std::string font_;
};

// Declare it before building the app, so the switches are set when the plugins and systems run.
// The destructor also runs when an assertion returns early, and it leaves the variables unset
// rather than restoring earlier values.
struct Env {
    Env() {
        ::setenv("TOVEL_FAKE_INVENTORY", "1", 1);
        ::setenv("TOVEL_OPEN_INVENTORY", "1", 1);
    }
    ~Env() {
        ::unsetenv("TOVEL_FAKE_INVENTORY");
        ::unsetenv("TOVEL_OPEN_INVENTORY");
    }
};

TEST_F(BagScreens, BagInThaiAndEnglish) {
    Env env;
    for (const std::string code : {"th", "en"}) {
        engine::App app;
        build(app, code);
        shoot(app, "bag_" + code + ".png", [](int) {});
        // Stays empty if no gold footer was spawned, so the comparison also catches a missing one.
        // The 450 is separate from the 1250 that build puts in the mall bag.
        std::string gold;
        for (auto [footer, text] : app.world().query<const inventory_ui::FooterText, const ui::Text>())
            if (footer.kind == inventory_ui::FooterKind::Gold) gold = text.value;
        EXPECT_EQ(gold, "450");
    }
}

TEST_F(BagScreens, TooltipOverAnEnhancedSword) {
    Env env;
    engine::App app;
    build(app, "en");
    engine::Entity sword;
    shoot(app, "bag_tooltip.png", [&](int frame) {
        // Two updates run first, so that the cells exist and have a layout to take a position
        // from.
        if (frame < 3) return;
        // Looked up once and then kept, while the pointer is placed again on every frame from the
        // latest layout. Hovering from frame 3 to 12 gives the tooltip ten updates to appear.
        if (!sword)
            for (auto [e, cell] : app.world().query<engine::Entity, const inventory_ui::Cell>())
                if (cell.grid == inventory_ui::Grid::Bag && cell.index == 6) sword = e;
        auto& pointer = app.world().resource_mut<ui::PointerInput>();
        pointer.position = centre_of(app, sword);
        pointer.present = true;
    });
    // Remains 0 when no tooltip entity exists, which fails the check below as well.
    std::size_t lines = 0;
    for (auto [e, tip] : app.world().query<engine::Entity, const inventory_ui::Tooltip>())
        if (const auto* children = app.world().get<engine::Children>(e)) lines = children->entities().size();
    EXPECT_GE(lines, 6u);
}

TEST_F(BagScreens, MallBag) {
    Env env;
    engine::App app;
    build(app, "th");
    shoot(app, "mall_bag.png", [&](int frame) {
        // Both keys go down before the same update and are new only for that one; nine more
        // updates follow before the screenshot is requested.
        if (frame == 3) {
            app.world().resource_mut<engine::ButtonInput<engine::KeyCode>>().press(engine::KeyCode::KeyB);
            app.world().resource_mut<engine::ButtonInput<engine::KeyCode>>().press(engine::KeyCode::KeyI);
        }
    });
}

}  // namespace
