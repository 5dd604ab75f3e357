// Non-player characters: placing them from the map, talking within reach, walking away, the
// greeting, and the labels' prompt.
#include <gtest/gtest.h>

#include "actors_app.hpp"
#include "client/actors/npc.hpp"
#include "client/actors/player.hpp"
#include "client/actors/player_body.hpp"
#include "client/actors/player_input.hpp"
#include "engine/ui/node.hpp"

namespace {

using namespace client::npc;
using shared::world::NpcKind;
using shared::world::NpcSpawn;
using State = OpenOffice::State;

// Holds the four states that a press of E can change, so the talk rules can be tested without an
// app or a world.
struct Resources {
    OpenShop shop;
    OpenService service;
    OpenOffice office;
    Greeting greeting;
    // The distances are passed in rather than worked out from the positions, so a test can set a
    // tie exactly. The current time is fixed at 10.
    void talk(const NpcSpawn* npc, float npc_d, const TownTalker* talker = nullptr, float talker_d = 0) {
        press_talk({}, npc, npc_d, talker, talker_d, 10, shop, service, office, greeting);
    }
};

TEST(Talk, EachKeeperOpensItsOwnWindowAndAGreeterOnlyGreets) {
    const NpcSpawn auctioneer{NpcKind::Auctioneer, {0, 0}, std::nullopt};
    const NpcSpawn smith{NpcKind::Weaponsmith, {1, 0}, "smith"};
    const NpcSpawn clerk{NpcKind::Mayor, {2, 0}, "land_office"};
    const NpcSpawn guard{NpcKind::Guard, {3, 0}, std::nullopt};
    Resources r;
    // The auctioneer has no shop key and opens a service window. The smith's key opens a shop, and
    // the mayor's "land_office" opens the office.
    r.talk(&auctioneer, 5);
    ASSERT_TRUE(r.service.service);
    EXPECT_EQ(r.service.service->kind, NpcKind::Auctioneer);
    r.talk(&smith, 5);  // something is open: E closes it and talks to no one
    EXPECT_FALSE(r.service.service);
    EXPECT_FALSE(r.shop.shop);
    r.talk(&smith, 5);
    ASSERT_TRUE(r.shop.shop);
    EXPECT_EQ(r.shop.shop->shop, "smith");
    EXPECT_EQ(r.shop.shop->title, "npc.weaponsmith");
    // A press with no one near still closes what is open. Without it, the next press would be
    // spent on closing the smith's shop and the clerk would not be reached.
    r.talk(nullptr, 0);
    r.talk(&clerk, 5);
    EXPECT_EQ(r.office.state, State::OpenAt);
    r.talk(nullptr, 0);
    r.talk(&guard, 5);
    ASSERT_TRUE(r.greeting.line);
    // The greeting is given at time 10 and lasts 5 seconds, so it ends at 15.
    EXPECT_FLOAT_EQ(r.greeting.line->until, 15);
    EXPECT_FALSE(r.shop.shop || r.service.service || r.office.state != State::Closed);
}

TEST(Talk, AnNpcWinsATieWithATalkerAndANearerTalkerOpensItsShop) {
    const NpcSpawn smith{NpcKind::Weaponsmith, {0, 0}, "smith"};
    const TownTalker baker{"bakery", "townsfolk.baker", {5, 5}, true};
    Resources r;
    // Both are 10 away and the NPC wins. At 9.9 the talker is strictly nearer and wins instead.
    r.talk(&smith, 10, &baker, 10);
    EXPECT_EQ(r.shop.shop->shop, "smith");
    // Closes the smith's shop first, since a press with a window open talks to no one.
    r.talk(nullptr, 0);
    r.talk(&smith, 10, &baker, 9.9f);
    EXPECT_EQ(r.shop.shop, baker);
}

TEST(Talk, AWindowStaysOpenAtExactly88AndClosesJustBeyond) {
    Resources r;
    r.shop.shop = TownTalker{"smith", "npc.weaponsmith", {0, 0}, false};
    r.service.service = OpenService::Open{NpcKind::Coachman, {0, 0}};
    // OpenAt keeps the place where the office was opened, which is what the walking distance is
    // measured from.
    r.office = {State::OpenAt, {0, 0}};
    walk_away({88, 0}, r.shop, r.service, r.office);
    EXPECT_TRUE(r.shop.shop && r.service.service && r.office.state == State::OpenAt);
    walk_away({88.01f, 0}, r.shop, r.service, r.office);
    EXPECT_FALSE(r.shop.shop || r.service.service);
    EXPECT_EQ(r.office.state, State::Closed);
    r.office = {State::Open, {}};
    walk_away({5000, 0}, r.shop, r.service, r.office);
    EXPECT_EQ(r.office.state, State::Open);  // opened without a place: never closed by distance
}

// A full client with three NPCs in a row at y 100. The player stays on that row too, so each
// distance is simply the difference in x.
struct NpcWorld : testing::Test {
    actors_app::ClientApp app;
    engine::Entity me;
    void SetUp() override {
        app.insert_resource(client::player::BotScript{});
        app.add_plugins(client::player::PlayerPlugin{}, NpcPlugin{});
        shared::world::WorldMap map;
        // The guards stand at x 100 and 400 and the smith at 172, so the sorted labels read guard,
        // smith, guard.
        map.npcs = {{NpcKind::Guard, {100, 100}, std::nullopt},
                    {NpcKind::Guard, {400, 100}, std::nullopt},
                    {NpcKind::Weaponsmith, {172, 100}, "smith"}};
        app.insert_resource(std::move(map));
        me = app.spawn_local_player({100, 100});
        app.update();
    }
    // Moves the player by writing the position directly, then runs an update so that prompts and
    // open windows react to the new distance.
    void walk_to(float x) {
        app.world().get_mut<shared::Position>(me)->x = x;
        app.update();
    }
    // One full key stroke. Releasing the key and clearing the just-changed marks afterwards lets
    // the next call count as a new press.
    void press_e() {
        app.keys().press(engine::KeyCode::KeyE);
        app.update();
        app.keys().release(engine::KeyCode::KeyE);
        app.keys().clear_just();
    }
    // Returns the label texts from left to right by their NPC's x. The sort makes the order
    // independent of how the query walks the entities.
    std::vector<std::string> labels() {
        std::vector<std::pair<float, std::string>> by_x;
        for (auto [label, text] : app.world().query<const NpcLabel, const engine::ui::Text>())
            by_x.emplace_back(app.world().get<Npc>(label.npc)->spawn.pos.x, text.value);
        std::sort(by_x.begin(), by_x.end());
        std::vector<std::string> out;
        for (auto& [x, t] : by_x) out.push_back(t);
        return out;
    }
};

TEST_F(NpcWorld, TheMapsNpcsArePlacedOnceWithTheirLabels) {
    EXPECT_EQ(app.world().query<const Npc>().count(), 3u);
    EXPECT_EQ(app.world().query<const NpcLabel>().count(), 3u);
    // A further update with the same map must not place the NPCs a second time.
    app.update();
    EXPECT_EQ(app.world().query<const Npc>().count(), 3u);
}

TEST_F(NpcWorld, TalkReachIs72AndThePromptShowsOnTheNearestOnly) {
    // The player stands at 99.99, so the smith is 72.01 away and the guard 0.01.
    walk_to(172 - 72.01f);  // the guard at 100 is nearer than the smith, who is just beyond reach
    EXPECT_EQ(labels(), (std::vector<std::string>{"[E] Guard", "Weaponsmith", "Guard"}));
    // At x 244 the smith is exactly 72 away, which still counts as within reach.
    walk_to(172 + 72);
    press_e();
    ASSERT_TRUE(app.world().resource<OpenShop>().shop);
    EXPECT_EQ(labels(), (std::vector<std::string>{"Guard", "[E] Weaponsmith", "Guard"}));
    // A window opens within 72 but stays open up to 88, so small steps at the edge of reach do not
    // close it at once.
    walk_to(172 + 88.01f);
    EXPECT_FALSE(app.world().resource<OpenShop>().shop);
    // At 72.01 an open window would have stayed, but a press cannot open a new one.
    walk_to(172 + 72.01f);
    press_e();
    EXPECT_FALSE(app.world().resource<OpenShop>().shop);
}

TEST_F(NpcWorld, OnlyTheGuardWhoGreetedSaysItsLine) {
    // The player starts on top of the first guard, so the press greets that one. The spoken line
    // takes the place of the prompt in its label.
    press_e();
    const auto texts = labels();
    EXPECT_EQ(texts[0], "Guard: Behave yourself. The mayor is inside.");
    EXPECT_EQ(texts[2], "Guard");  // the other guard
}

TEST_F(NpcWorld, NoKeyTalksWhileATextFieldHasTheKeyboard) {
    // The player stands right on the smith, so distance cannot be the reason that nothing opens:
    // the keyboard focus alone blocks the press.
    walk_to(172);
    app.insert_resource(engine::InterfaceFocus{.typing = true});
    press_e();
    EXPECT_FALSE(app.world().resource<OpenShop>().shop);
}

}  // namespace
