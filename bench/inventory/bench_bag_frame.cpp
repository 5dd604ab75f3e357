// CPU time of one frame with the bag window open and a bag item being dragged across it over
// 48 filled slots (goal: under 1 ms): the pointer moves every frame (picking, drag events, the
// ghost), and every frame a new snapshot arrives, so the slot refresh, tooltip and stats run
// and the tree is laid out again, its texts shaped in Kanit as in the game. Headless: drawing is
// not counted. Prints mean and worst.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <span>
#include <sstream>
#include <string>

#include "../frame_times.hpp"
#include "../sample_ui.hpp"
#include "client/inventory/inventory_ui_systems.hpp"

namespace {

namespace ui = engine::ui;
using namespace client;

constexpr int kWarmup = 30;
constexpr int kMeasured = 600;

}  // namespace

int main() {
    engine::App app;
    auto db = bench::sample_ui_app(app);
    if (!db) return 1;
    std::ifstream face(std::string(DM_ASSETS_DIR) + "/fonts/Kanit-Regular.ttf", std::ios::binary);
    std::ostringstream face_bytes;
    face_bytes << face.rdbuf();
    const std::string kanit = face_bytes.str();
    window::text::Fonts fonts;
    if (!fonts.add_font("kanit", std::as_bytes(std::span(kanit.data(), kanit.size()))) ||
        !fonts.set_family("ui", {"kanit"})) {
        std::fprintf(stderr, "cannot load the interface font\n");
        return 1;
    }
    ::setenv("TOVEL_OPEN_INVENTORY", "1", 1);
    app.insert_resource(ui::UiFonts{&fonts});
    shared::items::Inventory inv;
    const char* keys[] = {"wood", "iron_ore", "potion_small", "iron_sword", "leather_vest", "grilled_fish"};
    for (std::size_t i = 0; i < inv.bag.size(); ++i)
        inv.bag[i] = shared::items::ItemStack{*db->index_of(keys[i % 6]), static_cast<std::uint32_t>(1 + i % 5), 0, 0, 0};
    app.insert_resource(std::move(*db));
    app.add_plugins(inventory::InventoryPlugin{}, inventory_ui::InventoryUiPlugin{});
    app.world().spawn(engine::Window{}, engine::PrimaryWindow{});
    app.world().spawn(net::ClientMarker{}, net::MessageSender<shared::items::InventoryAction>{});
    app.world().resource_mut<inventory::LocalInventory>().inventory = inv;
    app.update();

    engine::Entity first;
    for (auto [e, cell] : app.world().query<engine::Entity, const inventory_ui::Cell>())
        if (cell.grid == inventory_ui::Grid::Bag && cell.index == 0) first = e;
    const ui::Rect r = app.world().get<ui::ComputedNode>(first)->screen_rect();
    const ui::Vec2 start{(r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2};
    auto pointer = [&](ui::Vec2 at, bool down) {
        auto& p = app.world().resource_mut<ui::PointerInput>();
        p.position = at;
        p.present = true;
        p.down = {down, false, false};
    };
    pointer(start, false);
    app.update();
    pointer(start, true);
    app.update();

    bench::FrameTimes frames(kWarmup);
    for (int i = 0; i < kWarmup + kMeasured; ++i) {
        // Back and forth across the grid with the button held: the drag never ends.
        const float t = static_cast<float>(i % 120) / 120.0f;
        pointer({start.x + 220 * t, start.y + 300 * t}, true);
        app.world().resource_mut<inventory::LocalInventory>();  // a snapshot: every refresh runs
        frames.time([&] { app.update(); });
    }
    const bool dragging = app.world().resource<inventory_ui::Dragging>().moving();
    std::printf("bag frame, 48 filled slots, drag %s: mean %.3f ms  median %.3f ms  p99 %.3f ms  worst %.3f ms  (%zu frames)\n",
                dragging ? "moving" : "NOT moving", frames.mean(), frames.within(0.5), frames.within(0.99), frames.worst(),
                frames.ms.size());
    return dragging ? 0 : 1;
}
