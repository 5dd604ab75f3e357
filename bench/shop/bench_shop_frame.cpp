// CPU time of a frame with the shop or trade window open, headless (drawing is not counted):
// - an idle open shop (the weapon shop with its stock and a purchase picked): the limits are
//   derived again every frame but nothing changes, so the window must not be rebuilt;
// - the same shop with a new inventory snapshot every frame: the whole tree is thrown away,
//   built and laid out again;
// - the trading window over a full bag of 48 stacks, rebuilt every frame.
// Prints mean, median, p99 and worst per case, and how often the idle shop was rebuilt.
#include <cstdio>

#include "../frame_times.hpp"
#include "../sample_ui.hpp"
#include "client/crafting/shop_systems.hpp"
#include "client/crafting/trade_systems.hpp"

namespace {

namespace ui = engine::ui;
using namespace client;

constexpr int kWarmup = 30;
constexpr int kMeasured = 600;

// Times kMeasured updates of the app after kWarmup untimed ones, running `before` ahead of each
// (not timed).
template <class F>
bench::FrameTimes time_frames(engine::App& app, F before) {
    bench::FrameTimes t(kWarmup);
    for (int i = 0; i < kWarmup + kMeasured; ++i) {
        before();
        t.time([&] { app.update(); });
    }
    return t;
}

void print(const char* what, const bench::FrameTimes& t) {
    std::printf("%-44s mean %.3f ms  median %.3f ms  p99 %.3f ms  worst %.3f ms  (%d frames)\n", what, t.mean(), t.within(0.5),
                t.within(0.99), t.worst(), kMeasured);
}

}  // namespace

int main() {
    engine::App app;
    auto db = bench::sample_ui_app(app);
    if (!db) return 1;
    app.init_resource<npc::OpenShop>().init_resource<inventory::LocalInventory>().init_resource<inventory_ui::Dragging>();
    app.init_resource<mall::LocalMallBag>().insert_resource(inventory::ItemIcons{});
    shared::items::Inventory inv;
    inv.gold = 420;
    const char* keys[] = {"wood", "iron_ore", "potion_small", "iron_sword", "leather_vest", "grilled_fish"};
    for (std::size_t i = 0; i < inv.bag.size(); ++i)
        inv.bag[i] = shared::items::ItemStack{*db->index_of(keys[i % 6]), static_cast<std::uint32_t>(1 + i % 5), 0,
                                              static_cast<std::uint8_t>(i % 7 == 0 ? 30 : 0), 0};
    const std::uint16_t sword = *db->index_of("iron_sword");
    app.insert_resource(std::move(*db));
    app.add_plugins(shop_ui::ShopUiPlugin{}, trade_ui::TradeUiPlugin{});
    app.world().spawn(engine::Window{}, engine::PrimaryWindow{});
    app.world().spawn(net::ClientMarker{}, net::MessageSender<shared::items::ShopAction>{});
    app.world().spawn(shared::workers::ShopStock{"weapons", {{"iron_sword", 1}, {"hunting_bow", 0}, {"iron_helmet", 2}}});
    app.world().resource_mut<inventory::LocalInventory>().inventory = inv;
    app.world().resource_mut<npc::OpenShop>().shop = npc::TownTalker{"weapons", "npc.weaponsmith", {}, false};
    app.update();
    app.world().resource_mut<shop_ui::ShopPick>() = shop_ui::ShopPick{shop_ui::ShopPick::Buy{sword}, 1};
    app.update();

    auto root = [&] {
        for (auto [e, w] : app.world().query<engine::Entity, const shop_ui::ShopWindow>()) return e;
        return engine::Entity{};
    };
    if (!root()) {
        std::fprintf(stderr, "the shop window was not built\n");
        return 1;
    }
    std::size_t nodes = 0;
    for (auto n : app.world().query<const ui::Node>()) {
        (void)n;
        ++nodes;
    }
    std::printf("the weapon shop with a purchase picked: %zu nodes\n", nodes);
    int rebuilds = 0;
    engine::Entity last = root();
    print("shop open, nothing changing:", time_frames(app, [&] {
              if (root() != last) ++rebuilds;
              last = root();
          }));
    print("shop rebuilt every frame (a snapshot each):",
          time_frames(app, [&] { app.world().resource_mut<inventory::LocalInventory>(); }));

    app.world().resource_mut<npc::OpenShop>().shop.reset();
    app.world().resource_mut<trade_ui::Trade>().state = shared::trade::TradeState{"Nok", {}, {}, false, false};
    app.update();
    print("trade window, 48 stacks, rebuilt every frame:",
          time_frames(app, [&] { app.world().resource_mut<inventory::LocalInventory>(); }));
    std::printf("idle shop rebuilds: %d in %d frames\n", rebuilds, kWarmup + kMeasured);
    return rebuilds == 0 ? 0 : 1;
}
