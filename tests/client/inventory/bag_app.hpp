// A headless app with the bag windows, the quick bar and the sample data: frames of 1/60 s, a
// fake client entity whose queued messages tests read, the sounds requested, keys, and pointer
// moves through the engine's real picking.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "client/inventory/inventory_ui_systems.hpp"
#include "client/inventory/quickbar_ui.hpp"
#include "inventory/inventory_data.hpp"

namespace bag_app {

using namespace client;
namespace ui = engine::ui;

// Resource: the sound keys requested, in order.
struct Heard {
    std::vector<std::string> keys;
};

inline void record_sounds(engine::MessageReader<audio::Sfx> sfx, engine::ResMut<Heard> heard) {
    for (const audio::Sfx& s : sfx.read()) heard->keys.emplace_back(s.key);
}

struct BagApp {
    engine::App app;
    engine::Entity client;

    // With `player`, a local player of that name and a HUD hotbar row for the quick bar.
    explicit BagApp(shared::items::Inventory inventory = {}, bool connected = true, std::string player = {}) {
        const auto& d = inventory_data::data();
        app.world().resource_mut<engine::TimeSource>().manual_step = std::chrono::microseconds(16667);
        app.init_resource<engine::Assets<engine::Image>>();
        app.add_plugins(ui::UiPlugin{}, ui_kit::UiKitPlugin{});
        app.add_message<audio::Sfx>().add_message<loot::LogMessage>();
        app.insert_resource(d.db).insert_resource(d.balance).insert_resource(d.perks).insert_resource(d.en);
        app.insert_resource(engine::ButtonInput<engine::KeyCode>{}).insert_resource(ui::PointerInput{});
        app.init_resource<Heard>().add_systems(engine::Schedule::Last, engine::systems(record_sounds));
        app.add_plugins(inventory::InventoryPlugin{}, inventory_ui::InventoryUiPlugin{}, quickbar::QuickbarPlugin{});
        engine::Window window;
        window.physical_width = 1280;
        window.physical_height = 720;
        app.world().spawn(window, engine::PrimaryWindow{});
        if (connected)
            client = app.world()
                         .spawn(net::ClientMarker{}, net::MessageSender<shared::items::InventoryAction>{},
                                net::MessageSender<shared::mall::MallAction>{},
                                net::MessageReceiver<shared::items::InventorySnapshot>{});
        app.world().resource_mut<inventory::LocalInventory>().inventory = std::move(inventory);
        if (!player.empty()) {
            app.world().spawn(player::LocalPlayer{}, shared::PlayerName{player});
            ui::Node row;
            row.position = ui::Position::Absolute;
            row.left = ui::px(400);
            row.top = ui::px(640);
            app.world().spawn(combat_ui::HotbarRow{}, row);
        }
        frame();
    }

    // One frame; keys pressed before it count as just pressed in it only.
    void frame() {
        app.update();
        app.world().resource_mut<engine::ButtonInput<engine::KeyCode>>().clear_just();
    }
    void press(engine::KeyCode key) {
        app.world().resource_mut<engine::ButtonInput<engine::KeyCode>>().press(key);
        frame();
        app.world().resource_mut<engine::ButtonInput<engine::KeyCode>>().release(key);
    }
    void hold(engine::KeyCode key) { app.world().resource_mut<engine::ButtonInput<engine::KeyCode>>().press(key); }
    void let_go(engine::KeyCode key) { app.world().resource_mut<engine::ButtonInput<engine::KeyCode>>().release(key); }

    // The pointer at `at` with the buttons held as given, for one frame.
    void pointer(ui::Vec2 at, bool primary = false, bool secondary = false) {
        auto& input = app.world().resource_mut<ui::PointerInput>();
        input.position = at;
        input.present = true;
        input.down = {primary, secondary, false};
        frame();
    }
    // Press and release at one point (a click), or with a move of `by` between (a drag).
    void click(ui::Vec2 at, bool secondary = false) {
        pointer(at);
        pointer(at, !secondary, secondary);
        pointer(at);
    }
    void drag(ui::Vec2 from, ui::Vec2 to) {
        pointer(from);
        pointer(from, true);
        pointer({(from.x + to.x) / 2, (from.y + to.y) / 2}, true);
        pointer(to, true);
        pointer(to);
    }

    template <class T>
    T& res() {
        return app.world().resource_mut<T>();
    }
    std::vector<shared::items::InventoryAction> sent() {
        std::vector<shared::items::InventoryAction> out;
        if (auto s = app.world().get_mut<net::MessageSender<shared::items::InventoryAction>>(client))
            for (auto& [channel, m] : s->queued) out.push_back(m);
        return out;
    }
    std::vector<shared::mall::MallAction> sent_mall() {
        std::vector<shared::mall::MallAction> out;
        if (auto s = app.world().get_mut<net::MessageSender<shared::mall::MallAction>>(client))
            for (auto& [channel, m] : s->queued) out.push_back(m);
        return out;
    }
    std::vector<std::string> logged() {
        std::vector<std::string> out;
        auto& messages = app.world().resource_mut<engine::Messages<loot::LogMessage>>();
        for (std::uint64_t id = messages.oldest_id(); id < messages.next_id(); ++id) out.push_back(messages.at_id(id).text);
        return out;
    }
    std::vector<std::string> heard() { return std::exchange(res<Heard>().keys, {}); }
    void clear() {
        heard();
        if (auto s = app.world().get_mut<net::MessageSender<shared::items::InventoryAction>>(client)) s->queued.clear();
        if (auto s = app.world().get_mut<net::MessageSender<shared::mall::MallAction>>(client)) s->queued.clear();
    }

    // The first entity with component C whose value satisfies `pred`.
    template <class C, class P>
    engine::Entity find(P pred) {
        for (auto [e, c] : app.world().query<engine::Entity, const C>())
            if (pred(c)) return e;
        return {};
    }
    template <class C>
    engine::Entity find() {
        return find<C>([](const C&) { return true; });
    }
    engine::Entity cell(inventory_ui::Grid grid, std::uint32_t index) {
        return find<inventory_ui::Cell>([&](const auto& c) { return c.grid == grid && c.index == index; });
    }
    engine::Entity equipment(shared::items::EquipSlot slot) {
        return find<inventory_ui::SlotView>([&](const auto& v) {
            return v.source == inventory_ui::SlotSource::Equipment && v.index == static_cast<std::uint8_t>(slot);
        });
    }
    const ui::ComputedNode& computed(engine::Entity e) { return *app.world().get<ui::ComputedNode>(e); }
    ui::Vec2 centre(engine::Entity e) {
        const ui::Rect r = computed(e).screen_rect();
        return {(r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2};
    }
    bool shown(engine::Entity e) { return computed(e).visible; }
    ui::Visibility visibility(engine::Entity e) { return *app.world().get<ui::Visibility>(e); }
    std::string text(engine::Entity e) { return app.world().get<ui::Text>(e)->value; }
    // The laid-out rectangle of `e` relative to its window panel, before the panel's scale.
    ui::Rect in_panel(engine::Entity e, engine::Entity panel) {
        const ui::Rect r = computed(e).rect, p = computed(panel).rect;
        return {r.x0 - p.x0, r.y0 - p.y0, r.x1 - p.x0, r.y1 - p.y0};
    }
};

}  // namespace bag_app
