// The on-screen log, item notices and ground items with their pick-up.
#include <gtest/gtest.h>

#include <cmath>

#include "actors_app.hpp"
#include "client/actors/loot.hpp"
#include "client/actors/player.hpp"
#include "client/actors/player_input.hpp"
#include "client/inventory/inventory_plugin.hpp"
#include "client/world_view/render.hpp"
#include "engine/scene/sprite.hpp"
#include "engine/scene/transform.hpp"
#include "net/entity_map.hpp"
#include "shared/protocol/items.hpp"

namespace {

using namespace client::loot;
using shared::items::ItemNotice;
using shared::items::ItemStack;
using shared::combat::Weapon;

// The lookup result is dereferenced without a check, so the key has to exist in the fixture's item
// table.
std::uint16_t item(const char* key) { return *harness::fixture_data().items.index_of(key); }
// The count has no default, while the level falls back to 0, which the notices print without a "+"
// suffix. The last two fields stay 0 in every stack made here.
ItemStack stack(const char* key, std::uint32_t count, std::uint8_t level = 0) { return {item(key), count, level, 0, 0}; }

// A table test: each row pairs a notice with the exact sound, text and colour that notice_line
// must return for it. A new kind of notice needs a row here to be covered.
TEST(Notices, EveryTagHasItsSoundTextAndColour) {
    const auto data = harness::fixture_data();
    // db refers into the local data, so data has to stay in scope for as long as db is used.
    const auto& db = data.items;
    harness::ClientApp app;
    const auto& lang = app.world().resource<shared::lang::Lang>();
    // Item names come from the same language table that notice_line is given, so a renamed item
    // does not break the rows. The fixed words around the names are literals and do have to match.
    const std::string sword = std::string(lang.get("item.iron_sword.name"));
    const std::string mango = std::string(lang.get("item.mango.name"));
    using N = ItemNotice;
    // Some rows differ in one value to pin a rule. A gained count of 0 or 1 prints "+ " with no
    // number, while 5 prints "+5 ". A mango and a sword make different pick-up sounds. A level of
    // 3 adds " +3" after the name of a gained item, but a crafted sword of level 4 and count 2
    // reads "×2" with no level.
    struct Case {
        ItemNotice notice;
        const char* sound;
        std::string text;
        engine::Srgba colour;
    } cases[] = {
        {{N::Gained{stack("mango", 1)}}, "item.pickup", "+ " + mango, kGreen},
        {{N::Gained{stack("mango", 0)}}, "item.pickup", "+ " + mango, kGreen},
        {{N::Gained{stack("mango", 5)}}, "item.pickup", "+5 " + mango, kGreen},
        {{N::Gained{stack("iron_sword", 1, 3)}}, "item.pickup_gear", "+ " + sword + " +3", kGreen},
        {{N::Gold{40}}, "item.coins", "+40 gold", kGold},
        {{N::BagFull{}}, "ui.error", "Your bag is full", kRed},
        {{N::TooFar{}}, "ui.error", "Too far away", kRed},
        {{N::Bought{stack("mango", 3), 12}}, "item.pickup", "Bought " + mango + " \u00D73 for 12 gold", kGold},
        {{N::Bought{stack("mango", 1), 4}}, "item.pickup", "Bought " + mango + " for 4 gold", kGold},
        {{N::Sold{stack("iron_sword", 1, 2), 90}}, "item.coins", "Sold " + sword + " +2 for 90 gold", kGold},
        {{N::NoGold{}}, "ui.error", "Not enough gold", kRed},
        {{N::ShopClosed{}}, "ui.error", "The shop is closed: the sign by it says when it opens", kRed},
        {{N::SoldOut{}}, "ui.error", "Sold out, wait for the workers", kRed},
        {{N::StockLimit{5}}, "ui.error", "Only 5 an hour, come back later", kRed},
        {{N::Repaired{15}}, "item.coins", "Repaired for 15 gold", kGold},
        {{N::Crafted{stack("iron_sword", 2, 4)}}, "craft.done", "Crafted " + sword + " \u00D72", kGreen},
        {{N::MissingMaterials{}}, "ui.error", "Not enough materials", kRed},
        {{N::NeedLevel{7}}, "ui.error", "Needs crafting level 7", kRed},
        {{N::NoArrows{}}, "ui.error", "No arrows: buy them at the shop or make them at a workbench", kRed},
        {{N::NoTool{Weapon::Rod}}, "ui.error", "No Fishing rod worn: put one on in the bag window (I)", kRed},
        {{N::Enhanced{item("iron_sword"), 4}}, "craft.done", "Enhanced the " + sword + ": now +4", kGold},
        {{N::EnhanceFailed{item("iron_sword"), 6}}, "ui.error", "Enhancing failed: the " + sword + " +6 broke back to +0", kRed},
        {{N::Ate{item("mango")}}, "item.potion", "Ate " + mango + ". You feel full.", kGreen},
    };
    for (const Case& c : cases) {
        auto line = notice_line(c.notice, lang, db);
        // The result is optional, so the test stops here on an empty one rather than dereferencing
        // it below. The expected text names the failing row.
        ASSERT_TRUE(line) << c.text;
        EXPECT_STREQ(line->sound, c.sound) << c.text;
        EXPECT_EQ(line->text, c.text);
        EXPECT_EQ(line->colour, c.colour) << c.text;
    }
}

TEST(Notices, AnItemBeyondTheItemTableIsSkipped) {
    const auto data = harness::fixture_data();
    harness::ClientApp app;
    const auto& lang = app.world().resource<shared::lang::Lang>();
    // Valid indices end at size - 1, so size + 5 is well past the table. The sum is wider than 16
    // bits, hence the cast to the width of an item index.
    const std::uint16_t beyond = static_cast<std::uint16_t>(data.items.items.size() + 5);
    EXPECT_FALSE(notice_line({ItemNotice::Gained{{beyond, 1, 0, 0, 0}}}, lang, data.items));
    EXPECT_FALSE(notice_line({ItemNotice::Ate{beyond}}, lang, data.items));
    // A gold notice names no item, so a table lookup cannot reject it. This shows that the two
    // refusals above come from the index.
    EXPECT_TRUE(notice_line({ItemNotice::Gold{1}}, lang, data.items));
}

// Runs the log, the notices and the pick-up together in a client app that steps by a fixed frame
// time, so the tests can count frames and seconds exactly.
struct LootTest : testing::Test {
    actors_app::ClientApp app{harness::kFrame};
    void SetUp() override {
        app.add_plugins(LootPlugin{}, client::player::PlayerPlugin{});
        app.insert_resource(client::player::BotScript{});
        // One frame runs before any test body, so that the log node is there when log_node() looks
        // for it.
        app.frame();
    }
    engine::Entity log_node() { return app.node<LootLog>(); }
    // Returns the log's texts in child order, which the tests expect to be oldest first. A log
    // with no Children component gives an empty list. Each child has to carry a Text, because its
    // pointer is used unchecked.
    std::vector<std::string> lines() {
        std::vector<std::string> out;
        if (const auto* children = app.world().get<engine::Children>(log_node()))
            for (engine::Entity c : children->entities()) out.push_back(app.world().get<engine::ui::Text>(c)->value);
        return out;
    }
    // Puts a line in as a message, the same way in for any writer to the log. It shows up once a
    // frame has run, so call app.frame() before reading lines().
    void write(std::string text) {
        app.world().write_message(LogMessage{std::move(text), kGreen});
    }
};

TEST_F(LootTest, TheLogKeepsTheSixNewestLines) {
    for (int i = 0; i < 7; ++i) write("line " + std::to_string(i));
    app.frame();
    EXPECT_EQ(lines(), (std::vector<std::string>{"line 1", "line 2", "line 3", "line 4", "line 5", "line 6"}));
    // Two more lines on a full log push out the two oldest, 1 and 2, which leaves 3 to 8.
    write("line 7");
    write("line 8");
    app.frame();
    EXPECT_EQ(lines(), (std::vector<std::string>{"line 3", "line 4", "line 5", "line 6", "line 7", "line 8"}));
}

TEST_F(LootTest, ALineIsOpaqueForFourSecondsThenFadesAndGoesAtFive) {
    write("hello");
    app.frame();
    // Returns the alpha of the first log line found, so it suits a log with one line. The -1 for
    // no line matches none of the expected values, so a line that vanished early fails the test.
    auto alpha = [&] {
        for (auto [line, colour] : app.world().query<const LogLine, const engine::ui::TextColour>()) return colour.colour.a;
        return -1.0f;
    };
    EXPECT_FLOAT_EQ(alpha(), 1.0f);
    // One frame has already passed since the line was written, so this stops at about four
    // seconds, where the fade is about to begin.
    app.seconds(4.0 - 1.0 / 60);
    EXPECT_NEAR(alpha(), 1.0f, 0.02f);
    // At about 4.5 seconds the line is halfway through its one-second fade, hence alpha 0.5.
    app.seconds(0.5);
    EXPECT_NEAR(alpha(), 0.5f, 0.02f);
    // The total is now about 5.02 seconds, just past the end, and the line's node must be gone
    // rather than merely transparent.
    app.seconds(0.52);
    EXPECT_TRUE(lines().empty());
}

TEST_F(LootTest, ANoticeBecomesASoundAndALineInTheFrameItArrives) {
    // A single frame follows the arrival, so the notice must be read before the log takes in its
    // messages. In the reverse order the line would appear one frame late.
    app.receive(ItemNotice{ItemNotice::Gold{25}});
    app.frame();
    EXPECT_EQ(lines(), std::vector<std::string>{"+25 gold"});
    EXPECT_EQ(app.sounds().back(), harness::heard("item.coins"));
}

TEST_F(LootTest, FPicksUpTheNearestItemWithinReachOnThePressOnly) {
    app.spawn_local_player({100, 100});
    // This mango is exactly 36 units to the right, and the next is 36.01 units up. Reach includes
    // its limit, so the first can be taken and the second cannot.
    const engine::Entity at_reach = app.remote(shared::items::GroundItem{stack("mango", 1)}, shared::Position{136, 100});
    app.remote(shared::items::GroundItem{stack("mango", 1)}, shared::Position{100, 136.01f});
    app.frame();
    app.keys().press(engine::KeyCode::KeyF);
    app.frame();
    // Clears the just-pressed mark while the key stays down. Code that looked at the held state
    // would send a second PickUp in the next frame.
    app.keys().clear_just();
    app.frame();  // still held
    auto sent = app.take_sent<shared::items::PickUp>();
    ASSERT_EQ(sent.size(), 1u);
    // The message carries the entity in its network form, so it is mapped back before comparing it
    // with the local one.
    EXPECT_EQ(net::from_wire(sent[0].item), at_reach);
    app.keys().release(engine::KeyCode::KeyF);
    app.keys().clear_just();
    // With the near item gone, a fresh press finds just the one out of reach. The key was released
    // first so that this counts as a new press.
    app.world().despawn(at_reach);
    app.frame();
    app.keys().press(engine::KeyCode::KeyF);
    app.frame();
    EXPECT_TRUE(app.take_sent<shared::items::PickUp>().empty());  // 36.01 away
}

TEST_F(LootTest, TheGatherBotPicksUpEveryFrame) {
    app.world().resource_mut<client::player::BotScript>().value = "gather";
    app.spawn_local_player({100, 100});
    app.remote(shared::items::GroundItem{stack("mango", 1)}, shared::Position{110, 100});
    // Nothing removes the item here, so it stays within reach and each of the three frames sends
    // its own request, with no key pressed.
    app.frames(3);
    EXPECT_EQ(app.take_sent<shared::items::PickUp>().size(), 3u);
}

TEST(GroundItems, TheBobPeaksTwoUnitsAboveTheRoundedPlace) {
    // sin(3t + phase) = 1: the peak.
    const float phase = 0.7f;
    const double t = (std::numbers::pi / 2 - phase) / 3;
    // The place rounds to (10, 21). The peak at 31 and the trough at 27 lie 2 either side of 29,
    // so the item bobs around a point 8 above its rounded place.
    EXPECT_EQ(bob_position({10.4f, 20.6f}, phase, t), (shared::Vec2{10, 31}));
    // Adding π/3 to the time adds π to the angle 3t + phase, which is half a swing and so leads
    // from the peak to the trough.
    EXPECT_EQ(bob_position({10.4f, 20.6f}, phase, t + std::numbers::pi / 3), (shared::Vec2{10, 27}));
}

TEST_F(LootTest, AGroundItemGetsItsHalfSizeIconAndItsDepthKey) {
    app.insert_resource(client::inventory::ItemIcons{});
    const engine::Entity e = app.remote(shared::items::GroundItem{stack("mango", 1)}, shared::Position{10.4f, 20.6f});
    app.frames(2);
    const auto* sprite = app.world().get<engine::Sprite>(e);
    ASSERT_TRUE(sprite);
    EXPECT_EQ(sprite->custom_size, (engine::Vec2{16, 16}));
    EXPECT_EQ(sprite->atlas->index, harness::fixture_data().items.def(item("mango"))->icon);
    // The depth key keeps the exact y of 20.6, while the drawn x is rounded to 10. Sorting by the
    // bobbing height instead would make the item change places with its neighbours as it moves.
    EXPECT_FLOAT_EQ(app.world().get<client::render::YSort>(e)->key, 20.6f);
    EXPECT_FLOAT_EQ(app.world().get<engine::Transform>(e)->translation.x, 10);
    // An item this client does not know gets no sprite.
    const auto beyond = static_cast<std::uint16_t>(harness::fixture_data().items.items.size());
    const engine::Entity unknown = app.remote(shared::items::GroundItem{{beyond, 1, 0, 0, 0}}, shared::Position{0, 0});
    app.frames(2);
    EXPECT_FALSE(app.world().get<engine::Sprite>(unknown));
}

TEST(Reach, TheFirstMetWinsATie) {
    // The result is an index into the list, or empty when nothing is in reach. The distances are
    // 10, 10 and 5, so index 2 wins. Without the third point the two tens tie and index 0 stays,
    // since a later point must be strictly nearer to replace it.
    EXPECT_EQ(nearest_within({{10, 0}, {0, 10}, {5, 0}}, {0, 0}, 36), 2u);
    EXPECT_EQ(nearest_within({{10, 0}, {0, 10}}, {0, 0}, 36), 0u);
    EXPECT_EQ(nearest_within({{36, 0}}, {0, 0}, 36), 0u);
    EXPECT_FALSE(nearest_within({{36.01f, 0}}, {0, 0}, 36));
}

}  // namespace
