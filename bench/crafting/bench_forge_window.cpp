// CPU time of a frame with the workbench's forge open, headless (drawing is not counted): a
// frame in which nothing it shows changed (the window is kept: no rebuild), and frames in which
// the forge state changes every frame, so the whole tree is thrown away, built again from the
// plan and laid out: the crafting page with four recipe choices, and the enhancement page.
// Prints mean, median, p99 and worst per case.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "client/actors/loot.hpp"
#include "client/actors/npc.hpp"
#include "client/actors/player.hpp"
#include "client/crafting/craft_ui.hpp"
#include "client/crafting/forge_ui.hpp"
#include "client/inventory/inventory_plugin.hpp"
#include "client/shell/audio.hpp"
#include "client/ui_kit/ui_kit.hpp"
#include "engine/scene/input.hpp"
#include "engine/scene/window.hpp"
#include "engine/ui/ui.hpp"
#include "shared/data_pack.hpp"
#include "shared/protocol/craft.hpp"
#include "shared/protocol/items.hpp"

namespace {

using Clock = std::chrono::steady_clock;
namespace ui = engine::ui;
using namespace client;

constexpr int kWarmup = 30;
constexpr int kMeasured = 600;

double ms_since(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

// Runs the frames, `touch` before each, and prints the figures; returns the windows built.
std::size_t measure(engine::App& app, const char* what, const std::function<void()>& touch) {
    std::vector<double> frames;
    std::size_t built = 0;
    engine::Entity last;
    for (engine::Entity e : app.world().query<engine::Entity, engine::With<forge_ui::ForgeWindow>>()) last = e;
    for (int i = 0; i < kWarmup + kMeasured; ++i) {
        touch();
        const auto begin = Clock::now();
        app.update();
        if (i < kWarmup) continue;
        frames.push_back(ms_since(begin));
        for (engine::Entity e : app.world().query<engine::Entity, engine::With<forge_ui::ForgeWindow>>())
            if (e != last) ++built, last = e;
    }
    double sum = 0;
    for (double f : frames) sum += f;
    std::sort(frames.begin(), frames.end());
    std::printf("forge, %-38s mean %.3f ms  median %.3f ms  p99 %.3f ms  worst %.3f ms  (%zu frames, %zu builds)\n", what,
                sum / static_cast<double>(frames.size()), frames[frames.size() / 2], frames[frames.size() * 99 / 100],
                frames.back(), frames.size(), built);
    return built;
}

}  // namespace

int main() {
    static const shared::DataSource sample(std::string(DM_ASSETS_DIR));
    auto db = shared::items::ItemDb::load(sample);
    auto balance = shared::balance::Balance::load(sample);
    auto lang = shared::lang::Lang::load("en", sample);
    if (!db || !balance || !lang) {
        std::fprintf(stderr, "cannot load the sample data\n");
        return 1;
    }
    engine::App app;
    app.world().resource_mut<engine::TimeSource>().manual_step = std::chrono::microseconds(16667);
    app.init_resource<engine::Assets<engine::Image>>();
    app.add_plugins(ui::UiPlugin{}, ui_kit::UiKitPlugin{});
    app.add_message<audio::Sfx>().add_message<loot::LogMessage>();
    app.insert_resource(std::move(*balance)).insert_resource(std::move(*lang));
    app.insert_resource(engine::ButtonInput<engine::KeyCode>{}).insert_resource(ui::PointerInput{});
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
