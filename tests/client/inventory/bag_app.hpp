// The harness's client app with the bag windows and the quick bar: the painted interface art, a
// 1280 x 720 primary window, the inventory's three plugins over a bag to start from, and, for a
// named player, the local player and a hotbar row for the quick slots. Finders for the windows'
// nodes and a reader of the sound keys complete it.
#pragma once

#include <string>
#include <vector>

#include "client/inventory/inventory_ui_systems.hpp"
#include "client/inventory/quickbar_ui.hpp"
#include "harness/client_app.hpp"
#include "inventory/inventory_data.hpp"

namespace bag_app {

using namespace client;
namespace ui = engine::ui;
using inventory_ui::Grid;
using inventory_ui::SlotSource;
using inventory_ui::WindowId;

struct BagApp : harness::ClientApp {
    explicit BagApp(shared::items::Inventory inventory = {}, std::string player = {}) {
        init_resource<engine::Assets<engine::Image>>();
        add_plugins(ui_kit::UiKitPlugin{});
        engine::Window window;
        window.physical_width = 1280;
        window.physical_height = 720;
        w().spawn(window, engine::PrimaryWindow{});
        add_plugins(inventory::InventoryPlugin{}, inventory_ui::InventoryUiPlugin{}, quickbar::QuickbarPlugin{});
        bag() = std::move(inventory);
        if (!player.empty()) {
            w().spawn(player::LocalPlayer{}, shared::PlayerName{std::move(player)});
            ui::Node row;
            row.position = ui::Position::Absolute;
            row.left = ui::px(400);
            row.top = ui::px(640);
            w().spawn(combat_ui::HotbarRow{}, row);
        }
        frame();
    }

    shared::items::Inventory& bag() { return w().resource_mut<inventory::LocalInventory>().inventory; }
    // Opens the bag window with I and forgets the sound it made.
    void open_bag() {
        key(engine::KeyCode::KeyI);
        clear_sounds();
    }
    // Holds a key down (or lets it go) as the window reports it, for one frame.
    void hold(engine::KeyCode k, bool down = true) {
        window_event(engine::KeyboardInput{k, down ? engine::ButtonState::Pressed : engine::ButtonState::Released, false});
        frame();
    }
    // The sound keys requested since the last call, in order.
    std::vector<std::string> heard() {
        std::vector<std::string> keys;
        for (const auto& [key, at] : sounds()) keys.push_back(key);
        clear_sounds();
        return keys;
    }
    std::vector<shared::items::InventoryAction> actions() { return take_sent<shared::items::InventoryAction>(); }

    engine::Entity cell(Grid grid, std::uint32_t index) {
        return node_where<inventory_ui::Cell>([&](const auto& c) { return c.grid == grid && c.index == index; });
    }
    engine::Entity equipment(shared::items::EquipSlot slot) {
        return node_where<inventory_ui::SlotView>([&](const auto& v) {
            return v.source == SlotSource::Equipment && v.index == static_cast<std::uint8_t>(slot);
        });
    }
    engine::Entity tab(Grid grid, std::uint32_t page) {
        return node_where<inventory_ui::PageButton>([&](const auto& t) { return t.grid == grid && t.page == page; });
    }
    engine::Entity close_button(WindowId window) {
        return node_where<inventory_ui::CloseButton>([&](const auto& c) { return c.window == window; });
    }
    engine::Entity root(WindowId window) {
        return node_where<inventory_ui::BagWindow>([&](const auto& b) { return b.window == window; });
    }
    engine::Entity footer(inventory_ui::FooterKind kind) {
        return node_where<inventory_ui::FooterText>([&](const auto& f) { return f.kind == kind; });
    }
    engine::Entity quick_slot(std::uint64_t n) {
        return node_where<quickbar::QuickSlot>([&](const auto& s) { return s.slot == n; });
    }
    const inventory_ui::SlotView& view(engine::Entity slot) { return *w().get<inventory_ui::SlotView>(slot); }
    ui::Visibility visibility(engine::Entity e) { return *w().get<ui::Visibility>(e); }
    bool displayed(engine::Entity e) { return w().get<ui::Node>(e)->display != ui::Display::None; }
    // The laid-out rectangle of `e` relative to its window panel, before the panel's scale.
    ui::Rect in_panel(engine::Entity e, engine::Entity panel) {
        const ui::Rect r = w().get<ui::ComputedNode>(e)->rect, p = w().get<ui::ComputedNode>(panel)->rect;
        return {r.x0 - p.x0, r.y0 - p.y0, r.x1 - p.x0, r.y1 - p.y0};
    }
};

}  // namespace bag_app
