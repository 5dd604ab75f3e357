// The harness's client app with the shop window: the painted interface art, an item icon atlas
// resource, a 1280 x 720 primary window, the shop's plugin and the open shop to set.
#pragma once

#include <string>

#include "client/crafting/shop_systems.hpp"
#include "client/ui_kit/ui_kit.hpp"
#include "harness/client_app.hpp"

namespace shop_app {

using namespace client;

struct ShopApp : harness::ClientApp {
    explicit ShopApp(bool icons = true, float width = 1280) {
        init_resource<engine::Assets<engine::Image>>();
        add_plugins(ui_kit::UiKitPlugin{});
        init_resource<npc::OpenShop>().init_resource<inventory::LocalInventory>().init_resource<inventory_ui::Dragging>();
        if (icons) insert_resource(inventory::ItemIcons{});
        engine::Window window;
        window.physical_width = static_cast<std::uint32_t>(width);
        window.physical_height = 720;
        w().spawn(window, engine::PrimaryWindow{});
        add_plugins(shop_ui::ShopUiPlugin{});
        frame();
    }

    std::uint16_t item(std::string_view key) { return *w().resource<shared::items::ItemDb>().index_of(key); }
    void open(std::string shop, std::string title = "npc.herbalist", bool knock = false) {
        w().resource_mut<npc::OpenShop>().shop = npc::TownTalker{std::move(shop), std::move(title), {}, knock};
        frame();
    }
    shared::items::Inventory& bag() { return w().resource_mut<inventory::LocalInventory>().inventory; }
    shop_ui::ShopPick& pick() { return w().resource_mut<shop_ui::ShopPick>(); }
    const shop_ui::ShopPick& picked() { return w().resource<shop_ui::ShopPick>(); }
    engine::Entity button(auto action) {
        return node_where<shop_ui::ShopButton>(
            [&](const shop_ui::ShopButton& b) { return b.action == decltype(b.action){action}; });
    }
    // The first grid slot of the item (an item both sold and stocked has two).
    engine::Entity slot(std::uint16_t item) {
        for (auto [e, f] : w().query<engine::Entity, const shop_ui::SlotFrame>())
            if (f.item == item) return e;
        ADD_FAILURE() << "no slot for item " << item;
        return {};
    }
    // Every text under the window, joined by " | ", in storage order.
    std::string window_texts() {
        std::string out;
        for (auto [e, t] : w().query<engine::Entity, const engine::ui::Text>()) {
            (void)t;
            if (!under_window(e)) continue;
            out += text(e) + " | ";
        }
        return out;
    }
    bool under_window(engine::Entity e) {
        for (engine::Entity at = e; at;) {
            if (w().get<shop_ui::ShopWindow>(at)) return true;
            const auto* parent = w().get<engine::ChildOf>(at);
            at = parent ? parent->parent : engine::Entity();
        }
        return false;
    }
    std::size_t opened() { return count<engine::With<shop_ui::ShopWindow>>(); }
};

}  // namespace shop_app
