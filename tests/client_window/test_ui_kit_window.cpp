// The UI kit in the engine's own window under Xvfb: a decorated panel window titled in Thai and
// English with a card and a section heading, retained slots and icons sized from their
// pictures, and the hint line, all from the art painted at start-up; and a panel too large for
// a small game window drawn smaller inside it. The screenshots are written to DM_SHOT_DIR for a
// person to look at.
#include <gtest/gtest.h>

#include <imgui_internal.h>

#include <filesystem>
#include <memory>

#include "client/ui_kit/egui_kit.hpp"
#include "client/ui_kit/panel_kit.hpp"
#include "client/ui_kit/ui_kit.hpp"
#include "client/ui_kit/ui_paint.hpp"
#include "engine/imgui/gui.hpp"
#include "engine/imgui/painting.hpp"
#include "engine/imgui/widgets.hpp"
#include "engine/render/render.hpp"
#include "engine/ui/ui.hpp"
#include "engine/ui/window_glue.hpp"
#include "window/host.hpp"

namespace {

using namespace client;
namespace gui = engine::imgui;
using engine::ui::px;

constexpr const char* HINT_A = "[E] ตัดต้นไม้ Chop the tree";
constexpr const char* HINT_B = "[F] ตกปลา ที่นี่ Fish here";

// Whether the close button reported a click (nothing clicks it here).
struct CloseClicked {
    bool value = false;
};

// A row of retained slots, each with an icon centred in it.
void spawn_slots(engine::Commands commands, engine::Res<ui_paint::UiArt> art,
                 engine::Res<engine::Assets<engine::Image>> images) {
    engine::ui::Node row;
    row.position = engine::ui::Position::Absolute;
    row.left = px(80);
    row.top = px(560);
    row.column_gap = 8;
    const engine::Entity bar = commands.spawn(row, ui_kit::UiPanel{}, engine::ui::RelativeCursorPosition{}).id();
    const std::pair<engine::Handle<engine::Image>, engine::Handle<engine::Image>> cells[] = {
        {art->slot_38, art->icon_sword},     {art->slot_38_gold, art->icon_chest},
        {art->slot_38, art->icon_heart},     {art->slot_30, art->icon_helmet},
        {art->slot_30_gold, art->icon_boot}, {art->slot_27, art->icon_pouch}};
    for (const auto& [frame, icon] : cells) {
        ui_kit::IconNode slot = ui_kit::icon_node(*images, frame);
        slot.node.align_items = engine::ui::AlignItems::Centre;
        slot.node.justify_content = engine::ui::JustifyContent::Centre;
        const engine::Entity s = commands.spawn(slot.node, slot.picture, slot.icon).id();
        commands.entity(bar).add_child(s);
        const ui_kit::IconNode inner = ui_kit::icon_node(*images, icon);
        commands.entity(s).add_child(commands.spawn(inner.node, inner.picture, inner.icon).id());
    }
}

void draw_shop(engine::Res<egui_kit::EguiArt> art, engine::ResMut<CloseClicked> closed) {
    gui::WindowOptions options;
    options.anchored = true;
    options.anchor = {60, 40};
    options.title_bar = false;
    options.frame = false;
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0, 0});
    if (gui::begin_window("", "shop", options)) {
        if (egui_kit::decorated_window("ร้านค้า ที่นี่ Shop of the marsh", true, *art, [&] {
                egui_kit::section_heading("สินค้า ผู้เล่น Goods");
                egui_kit::card(*art, [] {
                    gui::label("ดาบเหล็ก Iron sword        120 ทอง");
                    gui::label("โล่ไม้ Wooden shield        80 ทอง");
                    gui::label_weak("น้ำ กำลัง ตั้ง ปิ่น");
                });
                gui::button("ซื้อ Buy");
            }))
            closed->value = true;
    }
    gui::end_window();
    ImGui::PopStyleVar();
}

// The kit's plugins in a window of `width` x `height` with the Kanit family, and where its
// screenshot goes.
std::filesystem::path add_kit(engine::App& app, float width, float height, const char* shot_name) {
    app.add_plugins(
        engine::DefaultPlugins{.window = {.title = "ui kit", .width = width, .height = height, .scale_factor_override = {},
                                          .vsync = false, .resizable = false, .mode = engine::WindowMode::Windowed}},
        engine::ui::UiWindowPlugin{}, ui_kit::UiKitPlugin{}, egui_kit::EguiKitPlugin{});
    app.init_resource<engine::ui::FontFiles>();
    app.add_systems(engine::Schedule::Startup,
                    engine::systems([](engine::Res<engine::WindowHost> host, engine::ResMut<engine::ui::FontFiles> files) {
                        auto& fonts = host->host->fonts();
                        auto kanit = engine::ui::font_from_path(
                            fonts, *files, std::string(DM_SOURCE_DIR) + "/assets/fonts/Kanit-Regular.ttf");
                        ASSERT_TRUE(kanit) << kanit.error();
                        ASSERT_TRUE(fonts.set_family("ui", {*kanit}));
                    }));
    const std::filesystem::path shot = std::filesystem::path(DM_SHOT_DIR) / shot_name;
    std::filesystem::create_directories(shot.parent_path());
    std::filesystem::remove(shot);
    return shot;
}

TEST(UiKitWindow, DecoratedWindowCardSlotsAndHintLineFromThePaintedArt) {
    engine::App app;
    const std::filesystem::path shot = add_kit(app, 1280, 800, "ui_kit.png");
    app.init_resource<CloseClicked>();
    app.add_systems(engine::Schedule::Startup, engine::systems(spawn_slots));
    app.add_systems(engine::Schedule::Update,
                    engine::systems([shot](engine::Local<int> frame, engine::ResMut<ui_kit::ActionHints> hints,
                                           engine::ResMut<engine::ScreenshotRequests> shots,
                                           engine::MessageWriter<engine::AppExit> exit) {
                        hints->push(HINT_A);
                        hints->push(HINT_B);
                        if (++*frame == 12) shots->request(shot.string());
                        if (*frame > 200) exit.write(engine::AppExit{2});
                    }));
    app.add_systems(engine::Schedule::Gui, engine::systems(draw_shop).run_if(gui::gui_context_exists));
    app.add_observer([](engine::Trigger<engine::ScreenshotCaptured>, engine::MessageWriter<engine::AppExit> exit) {
        exit.write(engine::AppExit{0});
    });
    ASSERT_EQ(app.run(), 0);
    EXPECT_TRUE(std::filesystem::exists(shot));
    EXPECT_FALSE(app.world().resource<CloseClicked>().value);

    // The kit's textures came from the renderer; the slot nodes took their pictures' size.
    EXPECT_NE(app.world().resource<egui_kit::EguiArt>().panel.texture, nullptr);
    int bound = 0;
    for (auto [node, picture, icon] :
         app.world().query<const engine::ui::Node, const engine::ui::UiImage, const ui_kit::IconImage>()) {
        EXPECT_TRUE(icon.sized);
        EXPECT_NE(picture.texture.id, nullptr);
        bound += node.width == px(2 * picture.texture.width);
    }
    EXPECT_EQ(bound, 12);
    for (const engine::ui::Text& line :
         app.world().query<const engine::ui::Text, engine::With<ui_kit::HintText>>())
        EXPECT_EQ(line.value, std::string(HINT_A) + "    " + HINT_B);
}

// Where the large panel was laid out and the zoom it was drawn at, in the last frame.
struct LargePanel {
    ImVec2 min{0, 0}, max{0, 0};
    float zoom = 0;
};

// A panel with two cards of text side by side, wider and taller than an 800 x 450 window.
void draw_large_panel(engine::Res<egui_kit::EguiArt> art, engine::ResMut<LargePanel> seen) {
    (void)panel_kit::panel_window(*art, "ค่าสถานะ ที่นี่ Stats of the marsh", panel_kit::STATS, [&] {
        seen->zoom = gui::zoom();
        for (int column = 0; column < 2; ++column) {
            if (column == 1) ImGui::SameLine();
            ImGui::BeginGroup();
            panel_kit::section_heading(column == 0 ? "กำลังกาย Body" : "ความสามารถพิเศษ Perks");
            panel_kit::inset_panel(*art, [&] {
                for (int row = 0; row < 9; ++row)
                    gui::label("ความเสียหายดาบ/ขวาน Sword and axe damage +" + std::to_string(row) + ".0%");
                gui::button("ยืนยัน Confirm");
            });
            ImGui::EndGroup();
        }
        const ImGuiWindow* window = ImGui::GetCurrentWindow();
        seen->min = window->DC.CursorStartPos;
        seen->max = window->DC.CursorMaxPos;
    });
}

TEST(UiKitWindow, APanelTooLargeForASmallGameWindowIsDrawnSmallerWholeInsideIt) {
    engine::App app;
    const std::filesystem::path shot = add_kit(app, 800, 450, "ui_kit_small_window.png");
    app.init_resource<LargePanel>();
    app.add_systems(engine::Schedule::Update,
                    engine::systems([shot](engine::Local<int> frame, engine::Res<LargePanel> seen,
                                           engine::ResMut<engine::ScreenshotRequests> shots,
                                           engine::MessageWriter<engine::AppExit> exit) {
                        // Shot once the panel has been laid out at its fitting zoom.
                        if (seen->zoom > 0 && seen->zoom < 1 && ++*frame == 6) shots->request(shot.string());
                        if (*frame > 200) exit.write(engine::AppExit{2});
                    }));
    app.add_systems(engine::Schedule::Gui, engine::systems(draw_large_panel).run_if(gui::gui_context_exists));
    app.add_observer([](engine::Trigger<engine::ScreenshotCaptured>, engine::MessageWriter<engine::AppExit> exit) {
        exit.write(engine::AppExit{0});
    });
    ASSERT_EQ(app.run(), 0);
    EXPECT_TRUE(std::filesystem::exists(shot));
    const LargePanel& seen = app.world().resource<LargePanel>();
    EXPECT_LT(seen.zoom, 1);
    EXPECT_GE(seen.min.x, 0);
    EXPECT_GE(seen.min.y, 0);
    EXPECT_LE(seen.max.x, 800);
    EXPECT_LE(seen.max.y, 450);
}

}  // namespace
