// The craft window and the forge against the game stand-in over real UDP on 127.0.0.1: what the
// client's windows and bots send goes to the stand-in through a networking-layer client, and its
// inventory snapshots come back to the client's inventory. A fish is cooked at the village's
// campfire; the forge bot lays the equipped sword at the workbench and a scripted Go enhances it.
#include <gtest/gtest.h>

#include "client/actors/player_input.hpp"
#include "crafting/craft_app.hpp"
#include "game_fixture.hpp"
#include "game_parts.hpp"

namespace {

using namespace craft_app;
using standins::testing::Loopback;
using standins::testing::TestClient;

struct Village {
    Loopback net;
    TestClient& link;
    CraftApp app;
    engine::Entity me;  // the player on the stand-in's side

    Village() : link(net.join(3901)) {
        EXPECT_TRUE(net.settle(link));
        me = standins::game::player_of(net.server->app().world(), 3901);
        app.insert_resource(net.server->app().world().resource<shared::world::WorldMap>());
    }
    shared::items::Inventory& server_bag() { return net.server->app().world().get_mut<standins::game::Player>(me)->inventory; }
    shared::Vec2 station(PropKind::Variant kind) {
        for (const auto& p : app.world().resource<shared::world::WorldMap>().props)
            if (p.kind.variant == kind) return p.pos;
        ADD_FAILURE() << "the village has no such station";
        return {};
    }
    // Both sides' player at `at`, or `dy` below or above a station.
    void stand_at(PropKind::Variant kind, float dy) {
        const shared::Vec2 at = station(kind);
        stand_at({at.x, at.y + dy});
    }
    void stand_at(shared::Vec2 at) {
        app.walk_to(at);
        auto pos = net.server->app().world().get_mut<shared::Position>(me);
        *pos = {at.x, at.y};
    }
    // The client's requests to the stand-in, and every snapshot it answers back to the client.
    void relay() {
        const std::size_t before = link.heard().snapshots.size();
        std::size_t sent = 0;
        for (auto& m : app.take_sent<shared::craft::Craft>()) link.send(m), ++sent;
        for (auto& m : app.take_sent<shared::items::Enhance>()) link.send(m), ++sent;
        if (sent == 0) return;
        ASSERT_TRUE(net.step_until([&] { return link.heard().snapshots.size() >= before + sent; }));
        app.receive(link.heard().snapshots.back());
        app.frame();
    }
    // The stand-in's bag as the client's.
    void sync() {
        app.receive(shared::items::InventorySnapshot{server_bag()});
        app.frame();
    }
};

TEST(CraftingAgainstTheStandin, AFishIsCookedAtTheVillageCampfire) {
    Village v;
    const auto& db = v.app.db();
    v.server_bag().bag[40] = v.app.stack("fish", 2);
    v.server_bag().bag[41] = v.app.stack("dry_branch", 1);
    v.sync();
    v.stand_at(PropKind::Campfire, 40);
    v.app.use();
    ASSERT_EQ(v.app.count<engine::With<craft_ui::CraftWindow>>(), 1u);
    v.app.hold_shift(true);  // five at most, but one branch burns for one fish only
    v.app.pointer().click(v.app.make_button(static_cast<std::uint16_t>(v.app.recipe_index("grilled_fish"))));
    v.relay();
    const auto& bag = v.app.world().resource<inventory::LocalInventory>().inventory;
    EXPECT_EQ(bag.count_item(*db.index_of("fish")), 1u);
    EXPECT_EQ(bag.count_item(*db.index_of("dry_branch")), 0u);
    EXPECT_EQ(bag.count_item(*db.index_of("grilled_fish")), 4u + 1u) << "the four the stand-in starts with, and one more";
    ASSERT_FALSE(v.link.heard().notices.empty());
    EXPECT_EQ(v.link.heard().notices.back(),
              (shared::items::ItemNotice{shared::items::ItemNotice::Crafted{v.app.stack("grilled_fish")}}));
}

TEST(CraftingAgainstTheStandin, TheForgeBotLaysTheSwordAndAGoEnhancesIt) {
    Env bot("TOVEL_BOT", "forge:sword");
    Village v;
    auto& bag = v.server_bag();
    const std::uint16_t sword = v.app.item("iron_sword");
    for (auto& slot : bag.bag)
        if (slot && slot->item == sword) std::swap(slot, bag.equipment[static_cast<std::size_t>(shared::items::EquipSlot::Weapon)]);
    v.sync();
    v.stand_at(PropKind::Workbench, -200);
    for (int i = 0; i < 10 && !v.app.open().is_workbench(); ++i) {
        if (const auto goal = v.app.world().resource<player::BotGoal>().at) v.stand_at(*goal);
        v.app.frame();
    }
    ASSERT_TRUE(v.app.open().is_workbench());
    v.app.seconds(2.1);
    ASSERT_EQ(v.app.forge().laid.size(), 1u);
    EXPECT_TRUE(v.app.shows("Enhance · sure to work"));
    v.app.pointer().click(v.app.forge_button(forge_ui::ForgeButton::Kind::Go));
    v.relay();
    const auto& worn = v.app.world().resource<inventory::LocalInventory>().inventory.equipment;
    ASSERT_TRUE(worn[static_cast<std::size_t>(shared::items::EquipSlot::Weapon)]);
    EXPECT_EQ(worn[static_cast<std::size_t>(shared::items::EquipSlot::Weapon)]->level, 1);
    EXPECT_EQ(v.link.heard().notices.back(), (shared::items::ItemNotice{shared::items::ItemNotice::Enhanced{sword, 1}}));
}

}  // namespace
