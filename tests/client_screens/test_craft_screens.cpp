// The campfire's craft window and the forge's job chooser, crafting page, enhancement page and a
// piece at its best, in Thai and in English, in a real window under Xvfb. The screenshots are
// written to DM_SHOT_DIR for a person to look at.
#include <gtest/gtest.h>

#include <functional>

#include "client/actors/player.hpp"
#include "client/crafting/craft_ui.hpp"
#include "client/crafting/forge_ui.hpp"
#include "client/inventory/inventory_plugin.hpp"
#include "client/shell/audio.hpp"
#include "client/actors/loot.hpp"
#include "client/ui_kit/ui_kit.hpp"
#include "engine/scene/input.hpp"
#include "engine/scene/window.hpp"
#include "engine/ui/ui.hpp"
#include "shared/data_pack.hpp"
#include "shared/protocol/game_data.hpp"
#include "screens.hpp"

namespace {

using namespace client;
namespace ui = engine::ui;
using shared::world::PropKind;

// Takes pictures of the campfire's window and of four states of the forge, in two languages. build
// fills an app with the sample data and a bag whose slot numbers the test depends on, open_station
// picks the station, and lay puts bag slots on the forge. The test opens the station before the
// first frame and lays items a few frames later, from the shot's before_update hook.
class CraftScreens : public screens::Screens {
protected:
    void SetUp() override { open("craft"); }

    // The stations over the sample data in one language, with a bag to craft from.
    void build(engine::App& app, const std::string& code) {
        // Comes first because the item database it inserts is read below to fill the bag.
        sample_ui(app, code);
        app.add_message<engine::MouseWheel>();
        app.add_plugins(inventory::InventoryPlugin{}, craft_ui::CraftUiPlugin{}, forge_ui::ForgeUiPlugin{});
        engine::Window window;
        // The same size as the real window, which open creates with its default of 1280 by 720.
        window.physical_width = 1280;
        window.physical_height = 720;
        app.world().spawn(window, engine::PrimaryWindow{});
        app.insert_resource(shared::world::WorldMap{});
        app.world().spawn(player::LocalPlayer{}, shared::Position{0, 0});
        const auto& db = app.world().resource<shared::items::ItemDb>();
        // The key must exist in the sample items, as the lookup is dereferenced unchecked. The
        // level stays 0 unless given.
        auto stack = [&](std::string_view key, std::uint32_t count, std::uint8_t level = 0) {
            return shared::items::ItemStack{*db.index_of(key), count, level, 0, 0};
        };
        auto& inv = app.world().resource_mut<inventory::LocalInventory>().inventory;
        inv.gold = 420;
        // Slot numbers matter here: the test lays 3 and 4 for crafting, 6 for enhancing and 7 for
        // the piece at its best. Moving a stack means changing those calls too.
        inv.bag[0] = stack("fish", 3);
        inv.bag[1] = stack("dry_branch", 6);
        inv.bag[2] = stack("herb", 1);
        inv.bag[3] = stack("iron_ingot", 7);
        inv.bag[4] = stack("wood", 4);
        inv.bag[5] = stack("crystal_shard", 3);
        inv.bag[6] = stack("iron_sword", 1, 5);
        inv.bag[7] = stack("hunting_bow", 1, 10);
        app.world().resource_mut<gather::LocalProfessions>().xp[4] = 150;
    }

};

// Opens the station by writing the resource directly, so the player need not walk to it or click.
void open_station(engine::App& app, PropKind kind) {
    app.world().resource_mut<craft_ui::OpenStation>().station = craft_ui::Station{{0, 0}, kind};
}

// Lays bag slots on the forge, as clicks in the bag do.
void lay(engine::App& app, std::initializer_list<std::uint8_t> slots) {
    auto& forge = app.world().resource_mut<forge_ui::Forge>();
    // A refused item is reported as a failure, but the remaining slots are still laid.
    for (std::uint8_t s : slots)
        EXPECT_TRUE(forge_ui::lay_item(forge, forge_ui::LaidSource::Bag, s, app.world().resource<inventory::LocalInventory>(),
                                       app.world().resource<shared::items::ItemDb>()));
}

// Five pages in two languages give ten pictures. Each one gets a fresh app, so nothing laid for
// one page shows on the next.
TEST_F(CraftScreens, CampfireAndForgePagesInThaiAndEnglish) {
    for (const std::string code : {"th", "en"}) {
        struct Page {
            std::string name;
            std::function<void(engine::App&)> set_up;
        };
        // The four forge pages start out the same; the name is what selects the items laid in
        // frame 3. forge_choose lays nothing and so keeps the job chooser.
        const Page pages[] = {
            {"campfire", [](engine::App& app) { open_station(app, PropKind::Campfire); }},
            {"forge_choose", [](engine::App& app) { open_station(app, PropKind::Workbench); }},
            {"forge_craft", [](engine::App& app) { open_station(app, PropKind::Workbench); }},
            {"forge_enhance", [](engine::App& app) { open_station(app, PropKind::Workbench); }},
            {"forge_best", [](engine::App& app) { open_station(app, PropKind::Workbench); }},
        };
        for (const Page& s : pages) {
            engine::App app;
            build(app, code);
            s.set_up(app);
            screens::Shot shot;
            shot.frame = 12;
            // Captures by reference, which holds because shoot finishes within this loop pass,
            // while app and s still exist.
            shot.before_update = [&](int frame) {
                // Two updates have run with the station open by now, and ten more follow, counting
                // this frame's, before frame 12 is saved.
                if (frame != 3) return;
                // Slots 3 and 4 hold 7 iron ingots and 4 wood.
                if (s.name == "forge_craft") lay(app, {3, 4});
                if (s.name == "forge_enhance") {
                    // Slot 6 is the iron sword at level 5.
                    lay(app, {6});
                    app.world().resource_mut<forge_ui::Forge>().catalysts = 2;
                }
                // Slot 7 is the hunting bow at level 10.
                if (s.name == "forge_best") lay(app, {7});
            };
            shoot(app, s.name + "_" + code + ".png", shot);
        }
    }
}

}  // namespace
