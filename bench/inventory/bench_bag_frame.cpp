// CPU time of one frame with the bag window open and a bag item being dragged across it over
// 48 filled slots (goal: under 1 ms): the pointer moves every frame (picking, drag events, the
// ghost), and every frame a new snapshot arrives, so the slot refresh, tooltip and stats run
// and the tree is laid out again, its texts shaped in Kanit as in the game. Headless: drawing is
// not counted. Prints mean and worst.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "client/actors/loot.hpp"
#include "client/inventory/inventory_ui_systems.hpp"
#include "shared/data_pack.hpp"

namespace {

using Clock = std::chrono::steady_clock;
namespace ui = engine::ui;
using namespace client;

constexpr int kWarmup = 30;
constexpr int kMeasured = 600;

double ms_since(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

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
    engine::App app;
    app.world().resource_mut<engine::TimeSource>().manual_step = std::chrono::microseconds(16667);
    app.init_resource<engine::Assets<engine::Image>>();
    app.add_plugins(ui::UiPlugin{}, ui_kit::UiKitPlugin{});
    app.insert_resource(ui::UiFonts{&fonts});
    app.add_message<audio::Sfx>().add_message<loot::LogMessage>();
    app.insert_resource(std::move(*balance)).insert_resource(std::move(*lang));
    app.insert_resource(engine::ButtonInput<engine::KeyCode>{}).insert_resource(ui::PointerInput{});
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

    std::vector<double> frames;
    for (int i = 0; i < kWarmup + kMeasured; ++i) {
        // Back and forth across the grid with the button held: the drag never ends.
        const float t = static_cast<float>(i % 120) / 120.0f;
        pointer({start.x + 220 * t, start.y + 300 * t}, true);
        app.world().resource_mut<inventory::LocalInventory>();  // a snapshot: every refresh runs
        const auto begin = Clock::now();
        app.update();
        if (i >= kWarmup) frames.push_back(ms_since(begin));
    }
    const bool dragging = app.world().resource<inventory_ui::Dragging>().moving();
    double sum = 0;
    for (double f : frames) sum += f;
    std::sort(frames.begin(), frames.end());
    std::printf("bag frame, 48 filled slots, drag %s: mean %.3f ms  median %.3f ms  p99 %.3f ms  worst %.3f ms  (%zu frames)\n",
                dragging ? "moving" : "NOT moving", sum / static_cast<double>(frames.size()), frames[frames.size() / 2],
                frames[frames.size() * 99 / 100], frames.back(), frames.size());
    return dragging ? 0 : 1;
}
