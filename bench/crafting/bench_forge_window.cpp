// CPU time of a frame with the workbench's forge open, headless (drawing is not counted): a
// frame in which nothing it shows changed (the window is kept: no rebuild), and frames in which
// the forge state changes every frame, so the whole tree is thrown away, built again from the
// plan and laid out: the crafting page with four recipe choices, and the enhancement page.
// Prints mean, median, p99 and worst per case.
#include <cstdio>
#include <functional>

#include "../frame_times.hpp"
#include "../sample_ui.hpp"
#include "client/actors/npc.hpp"
#include "client/actors/player.hpp"
#include "client/crafting/craft_ui.hpp"
#include "client/crafting/forge_ui.hpp"
#include "client/inventory/inventory_plugin.hpp"
#include "engine/scene/window.hpp"
#include "shared/protocol/craft.hpp"
#include "shared/protocol/items.hpp"

namespace {

using namespace client;

constexpr int kWarmup = 30;
constexpr int kMeasured = 600;

// Runs the frames, `touch` before each, and prints the figures; returns the windows built.
std::size_t measure(engine::App& app, const char* what, const std::function<void()>& touch) {
    engine::Entity last;
    for (engine::Entity e : app.world().query<engine::Entity, engine::With<forge_ui::ForgeWindow>>()) last = e;
    bench::FrameTimes frames(kWarmup);
    std::size_t built = 0;
    for (int i = 0; i < kWarmup + kMeasured; ++i) {
        touch();
        frames.time([&] { app.update(); });
        if (i < kWarmup) continue;
        for (engine::Entity e : app.world().query<engine::Entity, engine::With<forge_ui::ForgeWindow>>())
            if (e != last) ++built, last = e;
    }
    std::printf("forge, %-38s mean %.3f ms  median %.3f ms  p99 %.3f ms  worst %.3f ms  (%zu frames, %zu builds)\n", what,
                frames.mean(), frames.within(0.5), frames.within(0.99), frames.worst(), frames.ms.size(), built);
    return built;
}

}  // namespace

int main() {
    engine::App app;
    auto db = bench::sample_ui_app(app);
    if (!db) return 1;
    auto index = [&](const char* key) { return *db->index_of(key); };
    shared::items::Inventory inv;
    inv.gold = 5000;
    inv.bag[0] = shared::items::ItemStack{index("iron_ingot"), 30, 0, 0, 0};
    inv.bag[1] = shared::items::ItemStack{index("wood"), 10, 0, 0, 0};
    inv.bag[2] = shared::items::ItemStack{index("crystal_shard"), 10, 0, 0, 0};
    inv.bag[3] = shared::items::ItemStack{index("iron_sword"), 1, 5, 0, 0};
    app.insert_resource(std::move(*db));
    app.add_plugins(inventory::InventoryPlugin{}, craft_ui::CraftUiPlugin{}, forge_ui::ForgeUiPlugin{});
    app.add_systems(engine::Schedule::Update, engine::systems([] {}).in_set(npc::NpcTalk{}));  // the talk the stations follow
    app.insert_resource(inventory::ItemIcons{});
    app.insert_resource(shared::world::WorldMap{});
    app.world().spawn(engine::Window{}, engine::PrimaryWindow{});
    app.world().spawn(player::LocalPlayer{}, shared::Position{0, 0});
    app.world().spawn(net::ClientMarker{}, net::MessageSender<shared::craft::Craft>{},
                      net::MessageSender<shared::items::Enhance>{});
    app.world().resource_mut<inventory::LocalInventory>().inventory = inv;
    app.world().resource_mut<craft_ui::OpenStation>().station =
        craft_ui::Station{{0, 0}, shared::world::PropKind(shared::world::PropKind::Workbench)};
    app.update();

    auto lay = [&](std::uint8_t slot) {
        auto& forge = app.world().resource_mut<forge_ui::Forge>();
        forge = {};
        (void)forge_ui::lay_item(forge, forge_ui::LaidSource::Bag, slot, app.world().resource<inventory::LocalInventory>(),
                                 app.world().resource<shared::items::ItemDb>());
    };
    lay(0);  // iron ingots: nails, the helmet, iron arrows, the sword and the axe
    app.update();
    const std::size_t idle = measure(app, "idle, nothing changed:", [] {});
    std::uint32_t count = 1;
    const std::size_t craft = measure(app, "crafting page, rebuilt each frame:",
                                      [&] { app.world().resource_mut<forge_ui::Forge>().count = 1 + count++ % 5; });
    lay(3);
    const std::size_t enhance = measure(app, "enhancement page, rebuilt each frame:",
                                        [&] { app.world().resource_mut<forge_ui::Forge>().catalysts = count++ % 10; });
    // An idle frame builds nothing; a changed one builds the window anew.
    return idle == 0 && craft == kMeasured && enhance == kMeasured ? 0 : 1;
}
