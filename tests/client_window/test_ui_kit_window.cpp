// The UI kit in a real window under Xvfb: a decorated panel window titled in Thai and English
// with a card and a section heading, retained slots and icons sized from their pictures, and
// the hint line. The screenshot is written to DM_SHOT_DIR for a person to look at.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "client/egui_kit.hpp"
#include "client/ui_kit.hpp"
#include "client/ui_paint.hpp"
#include "engine/imgui/gui.hpp"
#include "engine/imgui/painting.hpp"
#include "engine/imgui/widgets.hpp"
#include "engine/ui/paint.hpp"
#include "engine/ui/ui.hpp"
#include "window/host.hpp"
#include "window/texture.hpp"

namespace {

using namespace client;
namespace gui = engine::imgui;

std::string file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A row of retained slots, each with an icon centred in it, near the bottom of the screen.
void spawn_slots(engine::World& w) {
    const auto& art = w.resource<ui_paint::UiArt>();
    const auto& images = w.resource<engine::Assets<engine::Image>>();
    engine::ui::Node row;
    row.position = engine::ui::Position::Absolute;
    row.left = engine::ui::px(80);
    row.top = engine::ui::px(560);
    row.column_gap = 8;
    const engine::Entity bar = w.spawn(row, ui_kit::UiPanel{}, engine::ui::RelativeCursorPosition{});
    const std::pair<engine::Handle<engine::Image>, engine::Handle<engine::Image>> cells[] = {
        {art.slot_38, art.icon_sword},     {art.slot_38_gold, art.icon_chest},
        {art.slot_38, art.icon_heart},     {art.slot_30, art.icon_helmet},
        {art.slot_30_gold, art.icon_boot}, {art.slot_27, art.icon_pouch}};
    for (const auto& [frame, icon] : cells) {
        ui_kit::IconNode slot = ui_kit::icon_node(images, frame);
        slot.node.align_items = engine::ui::AlignItems::Centre;
        slot.node.justify_content = engine::ui::JustifyContent::Centre;
        const engine::Entity s = w.spawn(slot.node, slot.picture, slot.icon);
        w.add_child(bar, s);
        const ui_kit::IconNode inner = ui_kit::icon_node(images, icon);
        w.add_child(s, w.spawn(inner.node, inner.picture, inner.icon));
    }
}

TEST(UiKitWindow, DecoratedWindowCardSlotsAndHintLine) {
    auto opened = window::host::Host::open({"ui kit", 1280, 800, false, IM_COL32(38, 52, 44, 255)});
    ASSERT_TRUE(opened) << opened.error();
    auto& host = **opened;
    const std::string regular =
        file_bytes(std::string(DM_SOURCE_DIR) + "/assets/fonts/Kanit-Regular.ttf");
    ASSERT_FALSE(regular.empty());
    const std::span<const std::byte> files[] = {
        std::as_bytes(std::span(regular.data(), regular.size()))};
    const float sizes[] = {16};
    ASSERT_TRUE(gui::install_fonts(host.fonts(), "ui", files, sizes));
    gui::set_text({&host.fonts(), "ui", 16, 22, 13, 1});
    gui::apply_look({});

    engine::App app;
    app.init_resource<engine::Assets<engine::Image>>();
    app.add_plugins(engine::ui::UiPlugin{}, gui::GuiPlugin{}, ui_kit::UiKitPlugin{},
                    egui_kit::EguiKitPlugin{});
    app.world().insert_resource(engine::ui::UiFonts{&host.fonts()});
    app.update();  // start-up: the art, the hint line, the kit's art

    // No engine renderer here: upload the painted canvases ourselves and hand their ids out.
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
    const auto& art = app.world().resource<ui_paint::UiArt>();
    const auto texture_of = [&](engine::Handle<engine::Image> h) -> const window::texture::Texture& {
        for (std::size_t i = 0; i < ui_paint::ART_COUNT; ++i)
            if (art.at(i) == h) return textures[i];
        return textures[0];
    };
    auto& kit = app.world().resource_mut<egui_kit::EguiArt>();
    kit.panel.texture = texture_of(art.window_frame).id();
    kit.plate.texture = texture_of(art.dark_plate).id();
    kit.inset.texture = texture_of(art.plated_inset).id();
    kit.bar.texture = texture_of(art.header_bar).id();
    kit.close.texture = texture_of(art.close_button).id();
    spawn_slots(app.world());

    const std::filesystem::path dir = DM_SHOT_DIR;
    std::filesystem::create_directories(dir);
    bool saved = false, closed = false;
    for (int frame_no = 1; !saved && frame_no < 60 && host.begin_frame(); ++frame_no) {
        auto& hints = app.world().resource_mut<ui_kit::ActionHints>();
        hints.push("[E] ตัดต้นไม้ Chop the tree");
        hints.push("[F] ตกปลา ที่นี่ Fish here");
        app.world().insert_resource(engine::ui::UiViewport{{host.size().x, host.size().y}});
        app.update();
        for (auto [picture, icon] : app.world().query<engine::ui::UiImage, const ui_kit::IconImage>()) {
            const auto& tex = texture_of(icon.image);
            picture->texture = {tex.id(), static_cast<float>(tex.width()),
                                static_cast<float>(tex.height())};
        }
        engine::ui::DrawListPainter painter(ImGui::GetBackgroundDrawList(), host.fonts());
        engine::ui::paint_ui(app.world(), painter);

        gui::WindowOptions options;
        options.anchored = true;
        options.anchor = {60, 40};
        options.title_bar = false;
        options.frame = false;
        ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0, 0});
        if (gui::begin_window("", "shop", options)) {
            const auto& art_kit = app.world().resource<egui_kit::EguiArt>();
            closed |= egui_kit::decorated_window("ร้านค้า ที่นี่ Shop of the marsh", true, art_kit, [&] {
                egui_kit::section_heading("สินค้า ผู้เล่น Goods");
                egui_kit::card(art_kit, [] {
                    gui::label("ดาบเหล็ก Iron sword        120 ทอง");
                    gui::label("โล่ไม้ Wooden shield        80 ทอง");
                    gui::label_weak("น้ำ กำลัง ตั้ง ปิ่น");
                });
                gui::button("ซื้อ Buy");
            });
        }
        gui::end_window();
        ImGui::PopStyleVar();
        if (frame_no == 10) host.request_screenshot();
        host.end_frame();
        if (auto shot = host.take_screenshot()) {
            ASSERT_TRUE(window::image::write_png(dir / "ui_kit.png", *shot));
            saved = true;
        }
    }
    EXPECT_TRUE(saved);
    EXPECT_FALSE(closed);
    for (const engine::ui::Text& line :
         app.world().query<const engine::ui::Text, engine::With<ui_kit::HintText>>())
        EXPECT_EQ(line.value, "[E] ตัดต้นไม้ Chop the tree    [F] ตกปลา ที่นี่ Fish here");
}

}  // namespace
