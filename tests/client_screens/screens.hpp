// The window the interface screenshots are taken in: a 1280-wide window under Xvfb with the
// Kanit face, the painted interface art and the item icons bound to the pictures that show them,
// and a frame loop that runs an app, paints its retained UI and writes the screenshot of one
// frame to DM_SHOT_DIR.
//
//   class BagScreens : public screens::Screens { ... };
//   TEST_F(BagScreens, X) { engine::App app; ...; shoot(app, "bag_en.png"); }
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client/ui_kit/egui_kit.hpp"
#include "client/ui_kit/ui_kit.hpp"
#include "engine/app.hpp"
#include "engine/ui/ui.hpp"
#include "window/host.hpp"
#include "window/texture.hpp"

namespace screens {

// The bytes of a file, empty when it cannot be read.
[[nodiscard]] std::string file_bytes(const std::string& path);
// A file of the source tree's sample installation, e.g. "game/items/icons.png".
[[nodiscard]] std::string asset_path(const std::string& relative);

struct Shot {
    std::function<void(int frame)> before_update = [](int) {};  // frames count from 1
    std::function<void()> draw = [] {};  // inside the GUI frame, after the retained UI is painted
    // Binds a picture the painted art and the item icons do not cover; runs for every picture.
    std::function<void(engine::ui::UiImage&, const client::ui_kit::IconImage&)> bind = {};
    int frame = 10;  // the frame whose picture is saved
};

class Screens : public testing::Test {
protected:
    // Opens the window (its title names the shots in a window list) and loads the face at 16 px.
    void open(const std::string& title, int width = 1280, int height = 720);
    void SetUp() override { open("screens"); }

    // Runs `app` a frame at a time until frame `shot.frame` is saved as DM_SHOT_DIR/`name`
    // (at most 60 frames); a test failure when the window closes or the file cannot be written.
    void shoot(engine::App& app, const std::string& name, const Shot& shot = {});
    // A PNG of the sample installation as a texture; a test failure (and null) when it does not load.
    [[nodiscard]] std::unique_ptr<window::texture::Texture> upload_asset(const std::string& relative);
    // The retained UI and the interface art over the sample data in one language, with the sounds
    // and log lines windows write, the keys and the pointer: what an item window's app starts from.
    void sample_ui(engine::App& app, const std::string& code);
    // The immediate-mode panel art (frame, title plate, inset, divider, close) as the uploaded
    // textures, for the panel windows; and the item icon atlas's texture.
    [[nodiscard]] client::egui_kit::EguiArt panel_art() const;
    [[nodiscard]] void* icons_texture() const;
    // The middle of a laid-out node, where a pointer aims at it.
    [[nodiscard]] static engine::ui::Vec2 centre_of(engine::App& app, engine::Entity e);

    std::unique_ptr<window::host::Host> host_;

private:
    std::string font_;  // the face's bytes, which the fonts keep pointing into
    std::vector<window::texture::Texture> art_;
    std::unique_ptr<window::texture::Texture> icons_;  // game/items/icons.png
};

}  // namespace screens
