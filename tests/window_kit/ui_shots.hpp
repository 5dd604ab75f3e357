// What the retained-UI window tests share: a real window under Xvfb with the interface font and
// the item icon picture on the GPU, and a loop that runs an app's frames, binds the interface art
// and the icons to their textures, paints the tree and saves one frame to DM_SHOT_DIR for a person
// to look at. Header only; a test program includes it as "../window_kit/ui_shots.hpp".
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "client/actors/loot.hpp"
#include "client/inventory/inventory_plugin.hpp"
#include "client/shell/audio.hpp"
#include "client/ui_kit/ui_kit.hpp"
#include "client/ui_kit/ui_paint.hpp"
#include "engine/imgui/gui.hpp"
#include "engine/imgui/painting.hpp"
#include "engine/ui/paint.hpp"
#include "engine/scene/input.hpp"
#include "engine/ui/ui.hpp"
#include "shared/balance_rules.hpp"
#include "shared/items.hpp"
#include "shared/lang.hpp"
#include "window/host.hpp"
#include "window/image.hpp"
#include "window/texture.hpp"

namespace window_kit {

inline std::string file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

class UiShots : public testing::Test {
protected:
    // The window's title; tests name their own.
    virtual const char* title() const = 0;
    virtual int height() const { return 720; }

    void SetUp() override {
        namespace gui = engine::imgui;
        auto opened = window::host::Host::open({title(), 1280, height(), false, IM_COL32(38, 52, 44, 255)});
        ASSERT_TRUE(opened) << opened.error();
        host_ = std::move(*opened);
        font_ = file_bytes(std::string(DM_SOURCE_DIR) + "/assets/fonts/Kanit-Regular.ttf");
        ASSERT_FALSE(font_.empty());
        const std::span<const std::byte> files[] = {std::as_bytes(std::span(font_.data(), font_.size()))};
        const float sizes[] = {16};
        ASSERT_TRUE(gui::install_fonts(host_->fonts(), "ui", files, sizes));
        gui::set_text({&host_->fonts(), "ui", 16, 22, 13, 1});
        std::filesystem::create_directories(DM_SHOT_DIR);
        const std::string icons = file_bytes(std::string(DM_SOURCE_DIR) + "/assets/game/items/icons.png");
        auto decoded = window::image::decode_png(std::as_bytes(std::span(icons.data(), icons.size())), 64 << 20);
        ASSERT_TRUE(decoded) << decoded.error();
        auto tex = window::texture::Texture::upload(*decoded, window::texture::Filter::Nearest);
        ASSERT_TRUE(tex) << tex.error();
        icons_ = std::make_unique<window::texture::Texture>(std::move(*tex));
    }

    // Runs frames until the screenshot of frame `shot_frame` is written to `name`: `each` before
    // every update, `after_paint` inside the GUI frame after the tree is painted.
    void shoot(engine::App& app, const std::string& name, const std::function<void(int)>& each,
               const std::function<void()>& after_paint = {}, int shot_frame = 12) {
        namespace ui = engine::ui;
        namespace ui_paint = client::ui_paint;
        const auto canvases = ui_paint::paint_art();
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
        for (int frame = 1; !saved && frame < 60 && host_->begin_frame(); ++frame) {
            app.world().insert_resource(ui::UiViewport{{host_->size().x, host_->size().y}});
            if (each) each(frame);
            app.update();
            if (auto* keys = app.world().get_resource_mut<engine::ButtonInput<engine::KeyCode>>()) keys->clear_just();
            const auto& art = app.world().resource<ui_paint::UiArt>();
            const auto* icons = app.world().get_resource<client::inventory::ItemIcons>();
            for (auto [picture, icon] : app.world().query<ui::UiImage, const client::ui_kit::IconImage>()) {
                if (icons && icon.image == icons->image && picture->atlas_columns == 4) {
                    picture->texture = {icons_->id(), static_cast<float>(icons_->width()), static_cast<float>(icons_->height())};
                    continue;
                }
                for (std::size_t i = 0; i < ui_paint::ART_COUNT; ++i)
                    if (art.at(i) == icon.image)
                        picture->texture = {textures[i].id(), static_cast<float>(textures[i].width()),
                                            static_cast<float>(textures[i].height())};
            }
            ui::DrawListPainter painter(ImGui::GetBackgroundDrawList(), host_->fonts());
            ui::paint_ui(app.world(), painter);
            if (after_paint) after_paint();
            if (frame == shot_frame) host_->request_screenshot();
            host_->end_frame();
            if (auto shot = host_->take_screenshot()) {
                ASSERT_TRUE(window::image::write_png(std::filesystem::path(DM_SHOT_DIR) / name, *shot));
                saved = true;
            }
        }
        EXPECT_TRUE(saved) << name;
    }

    // The retained UI and the interface art over the sample data in one language, with the
    // sounds and log lines windows write, the keys and the pointer.
    void sample_ui(engine::App& app, const std::string& code) {
        namespace ui = engine::ui;
        const shared::DataSource source(std::string(DM_SOURCE_DIR) + "/assets");
        auto items = shared::items::ItemDb::load(source);
        auto balance = shared::balance::Balance::load(source);
        auto lang = shared::lang::Lang::load(code, source);
        ASSERT_TRUE(items && balance && lang);
        app.init_resource<engine::Assets<engine::Image>>().init_resource<ui::FontFiles>();
        app.add_plugins(ui::UiPlugin{}, client::ui_kit::UiKitPlugin{});
        app.add_message<client::audio::Sfx>().add_message<client::loot::LogMessage>();
        app.world().insert_resource(ui::UiFonts{&host_->fonts()});
        app.insert_resource(std::move(*items)).insert_resource(std::move(*balance)).insert_resource(std::move(*lang));
        app.insert_resource(engine::ButtonInput<engine::KeyCode>{}).insert_resource(ui::PointerInput{});
    }

    std::unique_ptr<window::host::Host> host_;
    std::unique_ptr<window::texture::Texture> icons_;
    std::string font_;
};

}  // namespace window_kit
