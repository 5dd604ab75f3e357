// The shop window at a townsfolk stall (a keeper with wants, an item picked to buy) and at night,
// and the trade window with both offers, in Thai and in English, drawn in a real window under
// Xvfb. The screenshots are written to DM_SHOT_DIR for a person to look at.
#include <gtest/gtest.h>

#include "client/actors/loot.hpp"
#include "client/crafting/shop_systems.hpp"
#include "client/crafting/trade_ui.hpp"
#include "client/panels/mall.hpp"
#include "client/ui_kit/ui_kit.hpp"
#include "engine/ui/ui.hpp"
#include "screens.hpp"

namespace {

using namespace client;
namespace ui = engine::ui;
using shared::items::ItemStack;

// Each test builds a fresh app per language, writes the state a server would supply straight into
// world resources and spawned entities, then calls shoot() after each change. The app lives on
// between the shots of one language, so a later picture keeps everything set for the earlier ones
// and the order of the steps matters. The tests compare nothing themselves; build() has to come
// first because it sets up the resources they fill.
class ShopScreens : public screens::Screens {
protected:
    void SetUp() override { open("shop"); }

    // The shop and trade windows over the sample data in one language.
    void build(engine::App& app, const std::string& code) {
        sample_ui(app, code);
        app.init_resource<npc::OpenShop>().init_resource<mall::LocalMallBag>().init_resource<inventory_ui::Dragging>();
        app.init_resource<inventory::LocalInventory>().insert_resource(inventory::ItemIcons{});
        app.add_plugins(shop_ui::ShopUiPlugin{}, trade_ui::TradeUiPlugin{});
        engine::Window window;
        window.physical_width = 900;  // narrow: the shop alone, centred
        window.physical_height = 720;
        app.world().spawn(window, engine::PrimaryWindow{});
    }
    // The key must exist in ItemDb, since the lookup result is dereferenced without a test. Stacks
    // and picks hold this index rather than the key.
    std::uint16_t item(engine::App& app, std::string_view key) {
        return *app.world().resource<shared::items::ItemDb>().index_of(key);
    }
};

TEST_F(ShopScreens, AStallWithItsWantsAndAPickedItem) {
    // Held as std::string, not const char*, so that the file names below can be joined with +.
    for (const std::string code : {"th", "en"}) {
        engine::App app;
        build(app, code);
        app.world().spawn(shared::workers::ShopStock{"fruitstall", {{"mango", 12}, {"jackfruit", 0}}});
        // The stock, these books and the open shop all carry the id "fruitstall"; change it in all
        // three together.
        shared::townsfolk::ShopLedger books{"fruitstall", {}, 300, 0, {{"fruit:1", 4}}};
        app.world().spawn(books);
        auto& inv = app.world().resource_mut<inventory::LocalInventory>().inventory;
        inv.gold = 95;
        inv.bag[0] = ItemStack{item(app, "iron_helmet"), 1, 0, 35, 0};
        app.world().resource_mut<npc::OpenShop>().shop = npc::TownTalker{"fruitstall", "townsfolk.som.name", {}, false};
        shoot(app, "stall_greeting_" + code + ".png");
        // Set only after the greeting shot, which therefore has no item picked. Mango is the entry
        // with 12 in stock; jackfruit, at 0, stays unpicked.
        app.world().resource_mut<shop_ui::ShopPick>() = shop_ui::ShopPick{shop_ui::ShopPick::Buy{item(app, "mango")}, 3};
        shoot(app, "stall_buy_" + code + ".png");
    }
}

TEST_F(ShopScreens, AKeeperWokenAtNightAndASale) {
    for (const std::string code : {"th", "en"}) {
        engine::App app;
        build(app, code);
        app.world().spawn(shared::workers::ShopStock{"weapons", {{"iron_sword", 1}, {"hunting_bow", 0}, {"iron_helmet", 2}}});
        auto& inv = app.world().resource_mut<inventory::LocalInventory>().inventory;
        inv.gold = 420;
        inv.bag[3] = ItemStack{item(app, "dry_branch"), 7, 0, 0, 0};
        app.world().resource_mut<npc::OpenShop>().shop = npc::TownTalker{"weapons", "npc.weaponsmith", {}, true};
        shoot(app, "keeper_night_" + code + ".png");
        // Only this flag changes between the two shots, so any difference between the pictures
        // comes from it.
        app.world().resource_mut<npc::OpenShop>().shop->knock = false;
        shoot(app, "keeper_" + code + ".png");
        // Sell{3} points at bag[3], the slot given seven dry branches above.
        app.world().resource_mut<shop_ui::ShopPick>() = shop_ui::ShopPick{shop_ui::ShopPick::Sell{3}, 3};
        shoot(app, "keeper_sell_" + code + ".png");
    }
}

TEST_F(ShopScreens, TheTradeWindowAndTheInvitation) {
    for (const std::string code : {"th", "en"}) {
        engine::App app;
        build(app, code);
        auto& inv = app.world().resource_mut<inventory::LocalInventory>().inventory;
        inv.gold = 500;
        inv.bag[0] = ItemStack{item(app, "mango"), 3, 0, 0, 0};
        inv.bag[1] = ItemStack{item(app, "iron_sword"), 1, 2, 0, 0};
        inv.bag[2] = ItemStack{item(app, "herb"), 12, 0, 0, 0};
        app.world().resource_mut<mall::LocalMallBag>().slots[0] = ItemStack{item(app, "mall_elixir"), 2, 0, 0, 0};
        app.world().resource_mut<trade_ui::Trade>().invite = "Nok";
        shoot(app, "trade_invite_" + code + ".png");
        shared::trade::TradeState state{"Nok", {}, {}, true, false};
        using shared::items::SlotRef;
        // The offer copies the stack from the same bag slot its SlotRef names, so slot 1 must be
        // filled before this line.
        state.mine.items = {{SlotRef{SlotRef::Bag{1}}, *inv.bag[1]}};
        state.mine.gold = 40;
        // The second stack uses a raw index, 60000, instead of a key looked up through item().
        state.theirs.items = {{SlotRef{SlotRef::Bag{4}}, ItemStack{item(app, "wolf_pelt"), 3, 0, 0, 0}},
                              {SlotRef{SlotRef::Bag{5}}, ItemStack{60000, 1, 0, 0, 0}}};
        // The invitation is not cleared, so it is still set in this shot and the next.
        app.world().resource_mut<trade_ui::Trade>().state = state;
        shoot(app, "trade_" + code + ".png");
        // A full bag: its column scrolls, the buttons stay on screen.
        const char* keys[] = {"herb", "mango", "dry_branch", "wolf_pelt", "iron_ingot", "fish"};
        auto& full = app.world().resource_mut<inventory::LocalInventory>().inventory;
        // Only empty slots are filled, so slots 0 to 2 keep their stacks and the offer still
        // matches slot 1. Keys repeat every six slots and counts grow with the index: slot 3 gets
        // keys[3], four wolf pelts.
        for (std::size_t i = 0; i < full.bag.size(); ++i)
            if (!full.bag[i]) full.bag[i] = ItemStack{item(app, keys[i % 6]), static_cast<std::uint32_t>(i + 1), 0, 0, 0};
        shoot(app, "trade_full_" + code + ".png");
    }
}

}  // namespace
