// The bag window in Thai and in English with the fake inventory, a tooltip over a bag item, and
// the mall bag, in a real window under Xvfb. The screenshots are written to DM_SHOT_DIR for a
// person to look at.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "client/inventory/inventory_ui_systems.hpp"
#include "client/inventory/quickbar_ui.hpp"
#include "client/ui_kit/ui_kit.hpp"
#include "engine/ui/ui.hpp"
#include "screens.hpp"
#include "shared/protocol/game_data.hpp"

namespace {

using namespace client;
namespace ui = engine::ui;

class BagScreens : public screens::Screens {
protected:
    void SetUp() override { open("bag"); }

    // The app: the bag windows over the sample data in one language, the fake inventory in.
    void build(engine::App& app, const std::string& code) {
        sample_ui(app, code);
        app.add_plugins(inventory::InventoryPlugin{}, inventory_ui::InventoryUiPlugin{});
        app.world().spawn(engine::Window{}, engine::PrimaryWindow{});
        auto& bag = app.world().resource_mut<mall::LocalMallBag>();
        bag.gems = 1250;
        const auto& db = app.world().resource<shared::items::ItemDb>();
        bag.slots[0] = shared::items::ItemStack{*db.index_of("mall_elixir"), 3, 0, 0, 0};
        bag.slots[1] = shared::items::ItemStack{*db.index_of("mall_jade_ring"), 1, 0, 0, 0};
        bag.slots[2] = shared::items::ItemStack{*db.index_of("mall_bag_page"), 2, 0, 0, 0};
    }

    // Frame 12 of the app; `each` runs before every update.
    void shoot_bag(engine::App& app, const std::string& name, std::function<void(int)> each = [](int) {}) {
        screens::Shot shot;
        shot.frame = 12;
        shot.before_update = std::move(each);
        shoot(app, name, shot);
    }
};

struct Env {
    Env() {
        ::setenv("TOVEL_FAKE_INVENTORY", "1", 1);
        ::setenv("TOVEL_OPEN_INVENTORY", "1", 1);
    }
    ~Env() {
        ::unsetenv("TOVEL_FAKE_INVENTORY");
        ::unsetenv("TOVEL_OPEN_INVENTORY");
    }
};

TEST_F(BagScreens, BagInThaiAndEnglish) {
    Env env;
    for (const std::string code : {"th", "en"}) {
        engine::App app;
        build(app, code);
        shoot_bag(app, "bag_" + code + ".png");
        std::string gold;
        for (auto [footer, text] : app.world().query<const inventory_ui::FooterText, const ui::Text>())
            if (footer.kind == inventory_ui::FooterKind::Gold) gold = text.value;
        EXPECT_EQ(gold, "450");
    }
}

TEST_F(BagScreens, TooltipOverAnEnhancedSword) {
    Env env;
    engine::App app;
    build(app, "en");
    engine::Entity sword;
    shoot_bag(app, "bag_tooltip.png", [&](int frame) {
        if (frame < 3) return;
        if (!sword)
            for (auto [e, cell] : app.world().query<engine::Entity, const inventory_ui::Cell>())
                if (cell.grid == inventory_ui::Grid::Bag && cell.index == 6) sword = e;
        auto& pointer = app.world().resource_mut<ui::PointerInput>();
        pointer.position = centre_of(app, sword);
        pointer.present = true;
    });
    std::size_t lines = 0;
    for (auto [e, tip] : app.world().query<engine::Entity, const inventory_ui::Tooltip>())
        if (const auto* children = app.world().get<engine::Children>(e)) lines = children->entities().size();
    EXPECT_GE(lines, 6u);
}

TEST_F(BagScreens, MallBag) {
    Env env;
    engine::App app;
    build(app, "th");
    shoot_bag(app, "mall_bag.png", [&](int frame) {
        if (frame == 3) {
            app.world().resource_mut<engine::ButtonInput<engine::KeyCode>>().press(engine::KeyCode::KeyB);
            app.world().resource_mut<engine::ButtonInput<engine::KeyCode>>().press(engine::KeyCode::KeyI);
        }
    });
}

}  // namespace
