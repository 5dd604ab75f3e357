// Chopping, picking up and fishing end to end against the game stand-in over real UDP on
// 127.0.0.1, both on stepped clocks. The test sends what the combat display's clicks send (an axe
// Attack with its swing, Cast, Reel) through the client entity; the client's own modules show the
// answers: a village tree that flashes under the axe and falls with its planks, its wood dropping
// from the crown, picked up with F and flying to the player, and a fish caught in the pond.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "actors_app.hpp"
#include "client/actors/chop_fx.hpp"
#include "client/actors/effects.hpp"
#include "client/actors/fishing.hpp"
#include "client/actors/gather.hpp"
#include "client/actors/loot.hpp"
#include "client/actors/loot_fly.hpp"
#include "client/common/inventory.hpp"
#include "client/inventory/inventory_plugin.hpp"
#include "client/shell/audio.hpp"
#include "client/world_view/map_entity.hpp"
#include "client/world_view/map_view.hpp"
#include "engine/scene/transform.hpp"
#include "net/link.hpp"
#include "shared/protocol/craft.hpp"
#include "shared/protocol/items.hpp"

namespace {

using shared::Vec2;
using shared::craft::Profession;

// Runs the real client plug-ins against a server and judges them only by what reaches the client.
// SetUp adds the plug-ins and one system that copies log texts and sound keys into two vectors. A
// test then looks up a place in the world map, walks there, sends a message over the link and
// steps until a client resource, an entity or one of the vectors shows the answer. Both vectors
// grow for the whole test, so lines is cleared wherever an exact list is compared later.
struct GatherOnline : actors_app::OnlineClient {
    std::vector<std::string> lines;  // the on-screen log's lines
    std::vector<std::string> heard;  // sound keys

    void SetUp() override {
        connect([this] {
            app.init_resource<engine::Assets<engine::Image>>();
            app.insert_resource(client::inventory::ItemIcons{});
            actors_app::chain_draw_phases(app);
            // SetUp adds no map view plug-in, so an empty system is put in its set. The one tree
            // picture needed is spawned by the test itself.
            app.add_systems(engine::Schedule::Update, engine::systems([] {}).in_set(client::map_view::MapViewSystems{}));
            app.add_plugins(client::inventory::InventoryPlugin{}, client::loot::LootPlugin{}, client::loot_fly::LootFlyPlugin{},
                            client::chop_fx::ChopFxPlugin{}, client::gather::GatherPlugin{}, client::fishing::FishingPlugin{});
            // Reading in Last collects what the systems of Update wrote in the same frame, so a
            // check made right after a step already sees it.
            app.add_systems(engine::Schedule::Last,
                            [this](engine::MessageReader<client::loot::LogMessage> log, engine::MessageReader<client::audio::Sfx> sfx) {
                                for (const auto& m : log.read()) lines.push_back(m.text);
                                for (const auto& s : sfx.read()) heard.emplace_back(s.key);
                            });
        });
    }
    Vec2 my_place() {
        const auto* p = w().get<shared::Position>(me());
        return {p->x, p->y};
    }
    template <class M>
    void send(M m) {
        // Written for a single connection: the message is moved into the first sender, so a second
        // pass would have nothing left to send. The link must also hold a sender for M, as the
        // pointer is used unchecked.
        for (engine::Entity c : w().query<engine::Entity, engine::With<net::ClientMarker>>())
            w().get_mut<net::MessageSender<M>>(c)->template send<shared::ControlChannel>(std::move(m));
    }
    // The key must exist in the item database, since the looked-up index is dereferenced directly.
    // The count comes from the client's copy of the bag, so a rise means that the server's
    // inventory has arrived.
    std::uint32_t in_bag(const char* key) {
        return w().resource<client::inventory::LocalInventory>().inventory.count_item(
            *w().resource<shared::items::ItemDb>().index_of(key));
    }
    // True if the key was heard at any time since the connection, not just since the last step,
    // because heard is never emptied.
    bool heard_key(std::string_view key) { return std::ranges::find(heard, key) != heard.end(); }
};

TEST_F(GatherOnline, AnAxeFellsAVillageTreeWhoseWoodDropsFromTheCrownAndFPicksItUp) {
    const auto& map = w().resource<shared::world::WorldMap>();
    const auto& db = w().resource<shared::items::ItemDb>();
    std::optional<std::uint32_t> tree;
    // The index into map.props is the tree's identity throughout: PropView, Felled and
    // DepletedNode are all matched against it. The loop ends at the first tree that gives wood at
    // level 1 or below.
    for (std::size_t i = 0; i < map.props.size() && !tree; ++i) {
        auto it = db.gather.find(map.props[i].kind);
        if (it != db.gather.end() && it->second.profession == Profession::Woodcutting && it->second.level <= 1 &&
            it->second.item == "wood")
            tree = static_cast<std::uint32_t>(i);
    }
    ASSERT_TRUE(tree) << "a tree of wood in the sample world";
    const Vec2 at = map.props[*tree].pos;
    // The tree as the map view shows it: a loaded picture, drawn 40 x 150.
    const auto picture = w().resource_mut<engine::Assets<engine::Image>>().add(
        engine::Image::rgba8(4, 8, std::vector<std::uint8_t>(4 * 8 * 4, 200)));
    engine::Sprite sprite = engine::Sprite::from_image(picture);
    sprite.custom_size = engine::Vec2{40, 150};
    w().spawn(client::map_view::PropView{*tree}, sprite, engine::Transform::from_xyz(at.x, at.y, 0));
    ASSERT_TRUE(move_to({at.x - 20, at.y}));
    // Taken before the first swing, so the pick-up is proved by a rise and not by a fixed count.
    const std::uint32_t wood_before = in_bag("wood");

    bool flashed = false, felled = false;
    std::size_t planks = 0;
    // Bounded at 40 swings of 12 steps, 480 steps in all, so a tree that never falls fails the
    // test instead of hanging it.
    for (int swing = 0; swing < 40 && !felled; ++swing) {
        send(shared::combat::Attack{shared::combat::Weapon::Axe, at});
        // Attack goes to the server, while SwingFx is written into the client's own world. Both
        // are needed, as no combat display runs here to turn a click into the pair.
        w().write_message(client::effects::SwingFx{me(), shared::combat::Weapon::Axe, {1, 0}, 20});
        for (int i = 0; i < 12 && !felled; ++i) {
            step();
            // Sampled after each step and kept, since a flash may be over before the swing's 12
            // steps are.
            flashed |= count<client::chop_fx::TreeFlash>() > 0;
            felled = w().resource<client::gather::Felled>().left.contains(*tree);
        }
    }
    ASSERT_TRUE(felled) << "the tree fell under the axe";
    EXPECT_TRUE(flashed) << "the standing tree flashed white under a hit";
    step();
    planks = count<client::chop_fx::Plank>();
    EXPECT_EQ(planks, 12u);
    EXPECT_TRUE(heard_key("gather.tree_fall"));
    // Its wood arrives beside it and drops from the crown, landing with the logs' sound.
    bool dropped = false;
    ASSERT_TRUE(step_until(
        [&] {
            // An item counts only if it is falling and lies under 48 units from the tree at the
            // same moment; an offset of 30 and 40, for example, is 50 away and does not.
            for (auto [e, pos] : w().query<engine::Entity, const shared::Position, engine::With<shared::items::GroundItem>>())
                dropped |= std::hypot(pos.x - at.x, pos.y - at.y) < 48 && w().get<client::chop_fx::FallingLoot>(e);
            return dropped;
        },
        36));
    // This wait means something only after the one above has seen a falling item; before that the
    // count is zero anyway.
    ASSERT_TRUE(step_until([&] { return count<client::chop_fx::FallingLoot>() == 0; }, 120));
    EXPECT_TRUE(heard_key("gather.logs_land"));
    ASSERT_TRUE(step_until(
        [&] {
            for (const auto& d : w().query<const shared::craft::DepletedNode>())
                if (d.node == *tree) return true;
            return false;
        },
        120))
        << "the server holds the tree as felled";

    // F beside a log asks for it; the server's notice and inventory follow, and the log flies.
    std::optional<Vec2> log_at;
    // The loop does not stop early, so the last ground item it meets is the one walked to.
    for (const shared::Position& pos : w().query<const shared::Position, engine::With<shared::items::GroundItem>>())
        log_at = Vec2{pos.x, pos.y};
    ASSERT_TRUE(log_at);
    ASSERT_TRUE(move_to(*log_at));
    lines.clear();
    w().resource_mut<engine::ButtonInput<engine::KeyCode>>().press(engine::KeyCode::KeyF);
    step();
    w().resource_mut<engine::ButtonInput<engine::KeyCode>>().release(engine::KeyCode::KeyF);
    bool flew = false;
    // The flight and the new bag count may show up in either order, so the flight is remembered
    // while the count is awaited.
    ASSERT_TRUE(step_until(
        [&] {
            flew |= count<client::loot_fly::Flying>() > 0;
            return in_bag("wood") > wood_before && flew;
        },
        120));
    EXPECT_EQ(lines, std::vector<std::string>{"+ Wood"});
    ASSERT_TRUE(step_until([&] { return heard_key("loot.collect"); }, 60)) << "the flight ends at the player";
}

TEST_F(GatherOnline, ACastLandsInThePondAFishBitesAndReelingInCatchesIt) {
    const auto& map = w().resource<shared::world::WorldMap>();
    // A point of the pond with dry ground 60 units below it, nearest the player.
    std::optional<Vec2> water;
    const Vec2 from = my_place();
    // Searches the map in steps of 8 for the nearest fitting point. The dry ground 60 below it
    // serves twice: as the place to stand, and at the end as a target that must be refused.
    for (float y = 0; y < map.size.y; y += 8)
        for (float x = 0; x < map.size.x; x += 8)
            if (map.ground_at(x, y) == shared::world::GroundKind::Water &&
                map.ground_at(x, y - 60) != shared::world::GroundKind::Water &&
                (!water || std::hypot(x - from.x, y - from.y) < std::hypot(water->x - from.x, water->y - from.y)))
                water = Vec2{x, y};
    ASSERT_TRUE(water);
    ASSERT_TRUE(move_to({water->x, water->y - 60}));
    if (!w().get<engine::Transform>(me())) w().insert(me(), engine::Transform::from_xyz(water->x, water->y - 60, 0));
    const std::uint32_t fish_before = in_bag("fish");
    // Kept by reference, so the waits below read the view's present state after every step.
    const auto& view = w().resource<client::fishing::FishingView>();

    send(shared::craft::Cast{*water});
    ASSERT_TRUE(step_until([&] { return view.cast_out; }, 60));
    EXPECT_EQ(view.spot, *water);
    EXPECT_EQ(count<client::fishing::Float>(), 2u);
    ASSERT_TRUE(step_until([&] { return view.flight >= 1; }, 60)) << "the bobber flew out";
    EXPECT_TRUE(heard_key("gather.herb")) << "its splash";
    ASSERT_TRUE(step_until([&] { return view.bite; }, 240));
    // Searched for rather than compared as a whole list, because lines still holds whatever was
    // logged earlier.
    EXPECT_NE(std::ranges::find(lines, "A bite! Click now"), lines.end());

    send(shared::craft::Reel{});
    ASSERT_TRUE(step_until([&] { return view.reeling; }, 60)) << "caught: the bobber comes back";
    EXPECT_TRUE(heard_key("item.pickup"));
    // The bobber's return and the inventory update travel separately, so the wait ends only when
    // both are done and nothing is drawn any more.
    ASSERT_TRUE(step_until([&] { return !view.reeling && !view.drawn && in_bag("fish") > fish_before; }, 120));
    EXPECT_EQ(count<client::fishing::Float>(), 0u);

    // The dry ground is no water.
    lines.clear();
    send(shared::craft::Cast{{water->x, water->y - 60}});
    ASSERT_TRUE(step_until([&] { return !lines.empty(); }, 60));
    EXPECT_EQ(lines, std::vector<std::string>{"Cast into the water"});
}

}  // namespace
