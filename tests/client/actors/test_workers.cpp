// Workers: the walking, carrying and working cells, the lines drawn by the shared random state,
// name labels within 160 units and the stock piles at the shop's unloading point.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "actors_app.hpp"
#include "client/actors/player.hpp"
#include "client/actors/workers.hpp"
#include "client/panels/social_ui.hpp"
#include "engine/scene/sprite.hpp"
#include "engine/scene/transform.hpp"
#include "engine/ui/node.hpp"
#include "shared/items.hpp"
#include "shared/lang.hpp"

namespace {

using namespace client::workers;
using shared::Facing;
using shared::workers::ShopStock;
using shared::workers::Worker;
using shared::workers::WorkerState;

// Checks the workers' pure helpers directly, then runs the plugin in a stepped client app. The
// cell, line and pile functions are fed fixed tables whose wanted values pin frame timing, the
// random sequence and rounding. The fixture fills the map's worker list before the plugin is
// added. Its tests then spawn workers or shop stock, run frames, and read back the bubbles,
// labels, piles and sprites those frames produced. A worker's index points into that list, so list
// order decides which profile and shop it gets.
constexpr shared::Vec2 kUnload{1000, 500};

// The wanted cells count nine to a row, so 81 opens row 9 and 45 row 5. Work uses the clock's
// fraction of a second: up to 2/7 s the worker stands, then f = (fraction - 2/7) * 14 picks the
// column until f reaches 6. At 0.52 that is 0.234 * 14 = 3.3, column 3. Walking cycles columns 1
// to 8 at sixteen steps a second, so 7/16 s shows column 8 and 8/16 s wraps to column 1, never the
// standing column 0.
TEST(WorkerCells, WorkRowsFollowTheFlagWithTheSameTimingAndCarryingUsesTheLowerRows) {
    const WorkerState work{WorkerState::Working{false}}, work_alt{WorkerState::Working{true}};
    const WorkerState carry{WorkerState::Carrying{}}, plain{WorkerState::Second{}};
    struct Case {
        const WorkerState* state;
        Facing facing;
        float idle, clock;
        std::uint32_t want;
    } cases[] = {
        {&work, Facing::Down, 5, 0.10f, 81},         // the first 2/7 s: standing frame of row 9
        {&work, Facing::Down, 5, 0.28f, 81},
        {&work, Facing::Down, 5, 0.30f, 81 + 0},    // f = 0.2
        {&work, Facing::Down, 5, 0.52f, 81 + 3},    // f = 3.3
        {&work, Facing::Down, 5, 2.7f, 81 + 5},     // the second's fraction, f = 5.8
        {&work, Facing::Down, 5, 0.72f, 81},        // f past 6: standing again
        {&work_alt, Facing::Up, 0, 0.52f, 72 + 3},  // row 8, the same beat, facing ignored
        {&carry, Facing::Left, 0, 0.0f, 45 + 1},    // walking left with a load: row 5
        {&carry, Facing::Left, 0.2f, 0.0f, 45},     // standing with it: column 0
        {&plain, Facing::Right, 0, 7.0f / 16.0f + 1e-4f, 18 + 8},
        {&plain, Facing::Right, 0, 8.0f / 16.0f + 1e-4f, 18 + 1},
    };
    // The thousandth-of-a-step margin on the 7/16 and 8/16 clocks keeps float rounding from
    // landing on the earlier column.
    for (const Case& c : cases)
        EXPECT_EQ(worker_cell(*c.state, c.facing, c.idle, c.clock), c.want) << c.state->value.index() << " " << c.clock;
}

TEST(WorkerLines, TheFirstLineIsOneAndEachDrawTakesTheNextStep) {
    std::uint32_t state = 0;
    EXPECT_EQ(next_line(state), 1u);
    EXPECT_EQ(state, 12345u);
    std::uint32_t expected = 12345u;
    for (int i = 0; i < 20; ++i) {
        // The arithmetic has to stay in 32-bit unsigned, where overflow wraps by definition; a
        // wider type would give another sequence.
        expected = expected * 1103515245u + 12345u;
        EXPECT_EQ(next_line(state), (expected >> 16) % 3 + 1);
    }
}

// The count is three times the stock over the maximum, rounded up and held to 3. With a maximum of
// 12, 4 wood gives exactly 1, 5 gives 1.25 and so 2, and 9 gives 2.25 and so 3. A maximum of 0
// must not divide: some stock then counts as full and no stock as none.
TEST(StockPiles, ThreeAtMostOneForAThirdOrLessNoneForNothing) {
    struct Case {
        std::uint32_t count, max, want;
    } cases[] = {{12, 12, 3}, {40, 12, 3}, {4, 12, 1}, {5, 12, 2}, {8, 12, 2}, {9, 12, 3}, {1, 12, 1},
                 {0, 12, 0},  {1, 0, 3},   {0, 0, 0}, {0xFFFFFFFF, 1, 3}};
    for (const Case& c : cases) EXPECT_EQ(pile_count(c.count, c.max), c.want) << c.count << "/" << c.max;
}

// The sample's foreman serving the woodshop, at index 0 of the field's workers.
struct WorkerTest : testing::Test {
    // Time moves only when a test runs frames or seconds, so the timing checks don't depend on the
    // machine's speed.
    actors_app::ClientApp app{harness::kFrame};
    engine::Entity player;
    void SetUp() override {
        auto& world = app.w().resource_mut<shared::world::WorldMap>();
        world.workers.clear();
        world.workers.push_back({"foreman", "woodshop", {900, 600}, kUnload, {}});
        world.workers.push_back({"young", "woodshop", {900, 600}, kUnload, {}});
        app.add_plugins(WorkerViewPlugin{});
    }
    // The index selects the entry in the map's worker list: 0 is the foreman and 1 the young
    // worker. The view is attached by a later frame, so run one before reading WorkerView.
    engine::Entity worker(std::uint8_t index, shared::Vec2 at) {
        return app.remote(shared::Position{at.x, at.y}, Facing::Down, Worker{index, {WorkerState::First{}}, 0});
    }
    // The first call spawns the local player, since the default handle is not alive; later calls
    // move that same entity, so there is never a second local player. The new place counts from
    // the next frame.
    void stand_at(shared::Vec2 at) {
        if (!app.w().alive(player)) player = app.w().spawn(shared::Position{at.x, at.y}, client::player::LocalPlayer{});
        *app.w().get_mut<shared::Position>(player) = shared::Position{at.x, at.y};
    }
    std::vector<shared::Vec2> piles() {
        std::vector<shared::Vec2> out;
        for (const auto& t : app.w().query<const engine::Transform, engine::With<StockPile>>())
            out.push_back({t.translation.x, t.translation.y});
        // Query order says nothing about place, so the points are sorted by x and then y to
        // compare with a fixed list.
        std::ranges::sort(out, [](auto a, auto b) { return a.x != b.x ? a.x < b.x : a.y < b.y; });
        return out;
    }
    // The limit comes from the item data, so the tests still ask for a full stock if the data
    // changes. The woodshop must have a wood line, as the result is dereferenced unchecked.
    std::uint32_t wood_max() {
        return app.w().resource<shared::items::ItemDb>().shops.at("woodshop").stock_line("wood")->max;
    }
};

TEST_F(WorkerTest, TwoWorkersDueTogetherSaySuccessiveLinesStartingWithLineOne) {
    stand_at({500, 500});
    const engine::Entity foreman = worker(0, {510, 500});
    const engine::Entity young = worker(1, {500, 530});
    app.seconds(4.9);
    EXPECT_EQ(app.count<engine::With<client::social_ui::Bubble>>(), 0u);
    app.seconds(0.2);
    std::map<engine::Entity, std::string> said;
    for (auto [b, text] : app.w().query<const client::social_ui::Bubble, const engine::ui::Text>()) said[b.speaker] = text.value;
    ASSERT_EQ(said.size(), 2u);
    // Replaying the generator from 0 gives the expected numbers without fixing them here.
    std::uint32_t state = 0;
    const auto first = next_line(state), second = next_line(state);
    const auto& lang = app.w().resource<shared::lang::Lang>();
    // Storage order decides who draws first; the two lines are the first two draws either way.
    const std::string f1(lang.get("worker.foreman.line" + std::to_string(first)));
    const std::string f2(lang.get("worker.foreman.line" + std::to_string(second)));
    const std::string y1(lang.get("worker.young.line" + std::to_string(first)));
    const std::string y2(lang.get("worker.young.line" + std::to_string(second)));
    EXPECT_TRUE((said[foreman] == f1 && said[young] == y2) || (said[foreman] == f2 && said[young] == y1))
        << said[foreman] << " / " << said[young];
    // This brings the total to about 34.9 s, and no further bubble has been added by then.
    app.seconds(29.8);
    EXPECT_EQ(app.count<engine::With<client::social_ui::Bubble>>(), 2u);
}

// The limit is inclusive: 160 units shows the name and 160.01 does not. The order of the steps
// matters, because the label is first made when the player comes near. Before that there is no
// label at all; after walking away it remains with empty text.
TEST_F(WorkerTest, NamesShowWithin160AndEmptyFarther) {
    const engine::Entity foreman = worker(0, {500, 500});
    auto label = [&]() -> std::optional<std::string> {
        const auto& view = *app.w().get<WorkerView>(foreman);
        if (!view.label) return std::nullopt;
        return app.w().get<engine::ui::Text>(*view.label)->value;
    };
    stand_at({660.01f, 500});
    app.frame();
    EXPECT_FALSE(label());
    stand_at({660, 500});
    app.frame();
    EXPECT_EQ(label(), "Foreman Bunma");
    stand_at({900, 500});
    app.frame();
    EXPECT_EQ(label(), "");
}

// A full stock gives three piles and one wood leaves only the pile at (-56, +18) from the
// unloading point, so that spot is filled first. The planks in the same stock add no pile.
TEST_F(WorkerTest, PilesStandAtTheUnloadingPointAndAreRebuiltWholeOnEachChange) {
    const std::uint32_t max = wood_max();
    const engine::Entity shop = app.remote(ShopStock{"woodshop", {{"wood", max}, {"plank", 5}}});
    app.frame();
    EXPECT_EQ(piles(), (std::vector<shared::Vec2>{{kUnload.x - 62, kUnload.y - 14}, {kUnload.x - 56, kUnload.y + 18},
                                                  {kUnload.x - 22, kUnload.y - 30}}));
    app.w().get_mut<ShopStock>(shop)->stock = {{"wood", 1}};
    app.frame();
    EXPECT_EQ(piles(), (std::vector<shared::Vec2>{{kUnload.x - 56, kUnload.y + 18}}));
    app.w().get_mut<ShopStock>(shop)->stock = {{"wood", 0}};
    app.frame();
    EXPECT_TRUE(piles().empty());
    // A shop no worker serves changes nothing; piles stay when the stock goes away.
    app.w().get_mut<ShopStock>(shop)->stock = {{"wood", max}};
    // This frame has to draw the three piles before the shop is despawned, or there would be
    // nothing to stay behind.
    app.frame();
    app.remote(ShopStock{"smithy", {{"wood", 50}}});
    app.w().despawn(shop);
    app.frame();
    EXPECT_EQ(piles().size(), 3u);
}

// Three workers arrive in one frame, yet the layout assets grow by one. The pushed entry takes
// index 2 and gets a view even though its id is "nobody"; only index 9, past the end of the three
// entries, goes without.
TEST_F(WorkerTest, ArrivalsShareOneLayoutAndAnUnknownIndexGetsNoBody) {
    app.w().resource_mut<shared::world::WorldMap>().workers.push_back({"nobody", "woodshop", {}, kUnload, {}});
    const auto before = app.w().resource<engine::Assets<engine::TextureAtlasLayout>>().len();
    const engine::Entity a = worker(0, {0, 0});
    const engine::Entity b = worker(2, {0, 0});
    const engine::Entity c = worker(9, {0, 0});
    app.frame();
    EXPECT_EQ(app.w().resource<engine::Assets<engine::TextureAtlasLayout>>().len(), before + 1);
    EXPECT_EQ(app.w().get<WorkerView>(b)->profile, "nobody");
    EXPECT_EQ(app.w().get<engine::Sprite>(a)->atlas->layout, app.w().get<engine::Sprite>(b)->atlas->layout);
    EXPECT_FALSE(app.w().get<WorkerView>(c));
}

}  // namespace
