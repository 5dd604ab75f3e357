// The combat display in a real window (run under Xvfb) over the sample world, drawn by the
// client's own plugin table: a fight at 24 % health with numbers floating, the cave troll's bar
// with a slam closing in, and the village's war banners with their captions. The server's
// messages come through a client entity's receivers, as the network layer hands them over. Each
// picture is checked for what a player should see and kept in the build tree to look at.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "../golden/game_shot.hpp"
#include "client/actors/player.hpp"
#include "client/common/inventory.hpp"
#include "client/hud/boss_ui.hpp"
#include "client/hud/combat_ui.hpp"
#include "net/entity_map.hpp"
#include "net/link.hpp"
#include "net/replication.hpp"
#include "shared/items.hpp"
#include "shared/protocol/session.hpp"
#include "shared/protocol/trade.hpp"
#include "shared/world.hpp"

namespace {

using golden::near_colour;
using golden::shoot;
using shared::combat::CombatEvent;
using shared::combat::EventKind;

// Messages the scene's server sends, each in the frame it names.
template <class M>
using Script = std::vector<std::pair<int, M>>;

// A client entity with the receivers of the HUD's messages; `feed` fills them in PreUpdate of the
// frame it names, so the Update systems see them as they see the layer's.
struct Feed {
    Script<CombatEvent> events;
    Script<shared::combat::BossSlam> slams;
    Script<shared::territory::TerritoryState> banners;
};

void serve(engine::App& app, Feed feed) {
    app.world().spawn(net::ClientMarker{}, net::MessageReceiver<CombatEvent>{}, net::MessageReceiver<shared::combat::AttackFx>{},
                      net::MessageReceiver<shared::combat::BossSlam>{}, net::MessageReceiver<shared::territory::TerritoryState>{});
    app.add_systems(engine::Schedule::PreUpdate, engine::systems([feed](engine::World& w, engine::Local<int> frame) {
                        ++*frame;
                        auto deliver = [&]<class M>(const Script<M>& script) {
                            for (const auto& [at, m] : script)
                                if (at == *frame)
                                    for (auto r : w.query<net::MessageReceiver<M>, engine::With<net::ClientMarker>>())
                                        r->received.push_back(m);
                        };
                        deliver(feed.events);
                        deliver(feed.slams);
                        deliver(feed.banners);
                    }));
}

// Spawns the local player and whatever `more` adds in PostStartup; `more` gets the player's entity.
void spawn_scene(engine::App& app, shared::Vec2 at, shared::combat::Health health,
                 std::function<void(engine::Commands&, engine::Entity)> more = {}) {
    app.add_systems(engine::Schedule::PostStartup, engine::systems([at, health, more](engine::Commands commands) {
                        const engine::Entity me =
                            commands
                                .spawn(client::player::LocalPlayer{}, net::Predicted{}, shared::Position{at.x, at.y},
                                       shared::Facing::Down, shared::PlayerId{}, health, shared::combat::Level{4, 60},
                                       shared::PlayerName{"Traveller"})
                                .id();
                        if (more) more(commands, me);
                    }));
}

constexpr shared::Vec2 kSquare{960, 608};

// A bag and equipment where every hotbar weapon is worn and a few arrows are left.
client::inventory::LocalInventory armed(const shared::items::ItemDb& db) {
    client::inventory::LocalInventory local;
    auto& inv = local.inventory;
    auto give = [&](shared::items::EquipSlot slot, std::string_view key, std::uint8_t level = 0) {
        if (auto item = db.index_of(key)) inv.equipment[static_cast<std::size_t>(slot)] = shared::items::ItemStack{*item, 1, level, 0, 0};
    };
    give(shared::items::EquipSlot::Weapon, "iron_sword", 2);
    give(shared::items::EquipSlot::Bow, "hunting_bow");
    give(shared::items::EquipSlot::Axe, "stone_axe");
    give(shared::items::EquipSlot::Rod, "fishing_rod");
    inv.bag.assign(48, std::nullopt);
    if (auto arrows = db.index_of("arrow")) inv.bag[0] = shared::items::ItemStack{*arrows, 14, 0, 0, 0};
    inv.fed = shared::items::Fed{0, 150.0f};
    return local;
}

TEST(CombatWindow, AFightAtLowHealthWithNumbersFloatingOverTheSlime) {
    const auto shot = shoot({"hud_fight", {{"TOVEL_TIME", "day"}, {"TOVEL_LANG", "en"}}, [](engine::App& app) {
                                 auto& w = app.world();
                                 w.insert_resource(armed(w.resource<shared::items::ItemDb>()));
                                 // The entities the server names: the slime and the player. Their
                                 // ids are known only once spawned, so the feed looks them up.
                                 struct Ids {
                                     engine::Entity me, slime;
                                 };
                                 auto ids = std::make_shared<Ids>();
                                 spawn_scene(app, kSquare, {24, 100}, [ids](engine::Commands& c, engine::Entity me) {
                                     ids->me = me;
                                     ids->slime = c.spawn(shared::Position{kSquare.x + 70, kSquare.y + 10}, shared::combat::MobKind::Slime,
                                                          shared::Facing::Left, shared::combat::Health{11, 30}, shared::combat::MobLevel{3})
                                                      .id();
                                 });
                                 w.spawn(net::ClientMarker{}, net::MessageReceiver<CombatEvent>{},
                                         net::MessageReceiver<shared::combat::AttackFx>{});
                                 app.add_systems(engine::Schedule::PreUpdate,
                                                 engine::systems([ids](engine::World& world, engine::Local<int> frame) {
                                                     ++*frame;
                                                     auto hit = [&](engine::Entity target, float amount, bool crit) {
                                                         for (auto r : world.query<net::MessageReceiver<CombatEvent>>())
                                                             r->received.push_back(CombatEvent{std::nullopt, net::to_wire(target), amount,
                                                                                               EventKind::Damage, std::nullopt, crit});
                                                     };
                                                     if (*frame == 30) hit(ids->slime, 7, false);
                                                     if (*frame == 44) hit(ids->slime, 12, true);
                                                     if (*frame == 50) hit(ids->me, 5, false);
                                                 }));
                             }});
    ASSERT_EQ(shot.width, 1280);
    // The health fill, pulsing between its two reds, in the panel's bar at the top left.
    EXPECT_GT(near_colour(shot, 16, 30, 60, 48, {200, 50, 40}, 120), 20) << "the health fill";
    // The critical number's gold over the slime, right of the screen's centre.
    EXPECT_GT(near_colour(shot, 680, 230, 800, 360, {255, 209, 64}, 60), 8) << "12! over the slime";
    // The hotbar's four slots at the bottom centre.
    EXPECT_GT(near_colour(shot, 440, 640, 840, 710, {255, 255, 255}, 700), 2000);
}

TEST(CombatWindow, TheCaveTrollsBarWithASlamClosingIn) {
    const auto shot = shoot({"boss_slam", {{"TOVEL_TIME", "day"}, {"TOVEL_LANG", "en"}}, [](engine::App& app) {
                                 auto& w = app.world();
                                 // Stand in the troll's chamber, a little below where it spawns.
                                 const auto& map = w.resource<shared::world::WorldMap>();
                                 shared::Vec2 lair{1040, 1900};
                                 for (const auto& spawn : map.mobs)  // areas in 32-unit tiles
                                     if (spawn.kind == shared::combat::MobKind::CaveTroll)
                                         lair = {16.0f * static_cast<float>(spawn.area.x0 + spawn.area.x1),
                                                 16.0f * static_cast<float>(spawn.area.y0 + spawn.area.y1)};
                                 const shared::Vec2 me{lair.x - 60, lair.y - 90};
                                 spawn_scene(app, me, {80, 100}, [lair](engine::Commands& c, engine::Entity) {
                                     c.spawn(shared::Position{lair.x, lair.y}, shared::combat::MobKind::CaveTroll, shared::Facing::Down,
                                             shared::combat::Health{1234.5f, 2000}, shared::combat::MobLevel{8},
                                             shared::combat::BossPhase{2});
                                 });
                                 serve(app, Feed{{}, {{20, shared::combat::BossSlam{me.x, me.y, 70, 2.0f}}}, {}});
                             }});
    ASSERT_EQ(shot.width, 1280);
    // The bar's red fill below its gold text, 64 from the top.
    EXPECT_GT(near_colour(shot, 430, 64, 850, 120, {179, 31, 26}, 40), 1000) << "the boss bar's fill";
    EXPECT_GT(near_colour(shot, 430, 60, 850, 90, {245, 204, 115}, 60), 30) << "the boss bar's text";
    // The slam's thin red outline around the player (the camera stops at the cave's edge, so the
    // player stands below the screen's centre).
    EXPECT_GT(near_colour(shot, 400, 300, 880, 600, {200, 45, 35}, 80), 40) << "the slam's outline";
}

TEST(CombatWindow, TheVillagesBannersWithTheirCaptions) {
    const auto shot = shoot({"banners", {{"TOVEL_TIME", "day"}, {"TOVEL_LANG", "en"}}, [](engine::App& app) {
                                 spawn_scene(app, {960, 760}, {100, 100});
                                 using shared::territory::TerritoryState;
                                 serve(app, Feed{{},
                                                 {},
                                                 {{10, TerritoryState{0, "Reeds", shared::territory::Capture{"Otters", 0.125f}, false}},
                                                  {10, TerritoryState{1, "Otters", std::nullopt, true}}}});
                             }});
    ASSERT_EQ(shot.width, 1280);
    // Gold caption text above both banners, left and right of the player.
    EXPECT_GT(near_colour(shot, 100, 100, 620, 400, {245, 204, 115}, 60), 40) << "the left banner's caption";
    EXPECT_GT(near_colour(shot, 660, 100, 1180, 400, {245, 204, 115}, 60), 40) << "the right banner's caption";
}

}  // namespace
