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

#include "client/inventory/inventory_plugin.hpp"
#include "client/ui_kit/ui_kit.hpp"
#include "client/ui_kit/ui_paint.hpp"
#include "engine/imgui/gui.hpp"
#include "engine/imgui/painting.hpp"
#include "engine/ui/paint.hpp"
#include "engine/ui/ui.hpp"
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

    void SetUp() override {
        namespace gui = engine::imgui;
        auto opened = window::host::Host::open({title(), 1280, 720, false, IM_COL32(38, 52, 44, 255)});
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

    // Runs frames (`each` before every update) until the screenshot of the twelfth is written.
    void shoot(engine::App& app, const std::string& name, const std::function<void(int)>& each) {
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
            each(frame);
            app.update();
            app.world().resource_mut<engine::ButtonInput<engine::KeyCode>>().clear_just();
            const auto& art = app.world().resource<ui_paint::UiArt>();
            const auto icons = app.world().resource<client::inventory::ItemIcons>().image;
            for (auto [picture, icon] : app.world().query<ui::UiImage, const client::ui_kit::IconImage>()) {
                if (icon.image == icons && picture->atlas_columns == 4) {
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
            if (frame == 12) host_->request_screenshot();
            host_->end_frame();
            if (auto shot = host_->take_screenshot()) {
                ASSERT_TRUE(window::image::write_png(std::filesystem::path(DM_SHOT_DIR) / name, *shot));
                saved = true;
            }
        }
        EXPECT_TRUE(saved) << name;
    }

    std::unique_ptr<window::host::Host> host_;
    std::unique_ptr<window::texture::Texture> icons_;
    std::string font_;
};

}  // namespace window_kit
