// The village's life end to end against the game stand-in over real UDP on 127.0.0.1, both on
// stepped clocks: a keeper opens its stall at its hour and talking to it opens its shop; the
// foreman carries his logs to the woodshop's piles; a cottage goes up a stage under the hammer;
// after the link drops and comes back, each plot shows one label and one set of pictures.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "actors_app.hpp"
#include "client/actors/housing_view.hpp"
#include "client/actors/npc.hpp"
#include "client/actors/townsfolk_view.hpp"
#include "client/actors/workers.hpp"
#include "shared/lang.hpp"

namespace {

using shared::townsfolk::Activity;

struct Online : actors_app::OnlineClient {
    void SetUp() override {
        connect([this] {
            app.add_plugins(client::npc::NpcPlugin{}, client::townsfolk_view::TownsfolkViewPlugin{},
                            client::workers::WorkerViewPlugin{}, client::housing_view::HousingViewPlugin{});
        });
    }
    void press(engine::KeyCode key) {
        w().resource_mut<engine::ButtonInput<engine::KeyCode>>().press(key);
        step();
        w().resource_mut<engine::ButtonInput<engine::KeyCode>>().release(key);
    }
    std::string command(const std::string& line) {
        auto r = server->command(line);
        EXPECT_TRUE(r) << line << ": " << r.error();
        return r ? *r : "";
    }
};

TEST_F(Online, AKeeperOpensItsStallAtItsHourAndTalkingToItOpensItsShop) {
    const auto& map = w().resource<shared::world::WorldMap>();
    std::size_t lek = map.townsfolk.size();
    for (std::size_t i = 0; i < map.townsfolk.size(); ++i)
        if (map.townsfolk[i].id == "lek") lek = i;
    ASSERT_LT(lek, map.townsfolk.size());
    const shared::Vec2 stall = map.townsfolk[lek].stall;
    command("clock 8.9");  // at work until nine
    ASSERT_TRUE(move_to({stall.x + 40, stall.y - 30}));
    auto keeper = [&]() -> const shared::townsfolk::Townsfolk* {
        for (const auto& t : w().query<const shared::townsfolk::Townsfolk>())
            if (t.index == lek) return &t;
        return nullptr;
    };
    ASSERT_TRUE(step_until([&] { return keeper() && keeper()->activity == Activity::Work; }, 300));
    EXPECT_EQ(count<client::townsfolk_view::StallSign>(), 1u)
        << "the closed stall's sign";
    command("clock 9.02");  // the world clock runs by the wall clock: move it on to opening time
    ASSERT_TRUE(step_until([&] { return keeper()->activity == Activity::Shop && keeper()->arrived; }, 60 * 60))
        << "the keeper walked to its stall";
    step(2);
    EXPECT_EQ(count<client::townsfolk_view::StallSign>(), 0u);
    for (auto [folk, facing] : w().query<const shared::townsfolk::Townsfolk, const shared::Facing>())
        if (folk.index == lek) {
            EXPECT_EQ(facing, shared::Facing::Down) << "a keeper at its stall faces the street";
        }
    press(engine::KeyCode::KeyE);
    step();
    const auto& open = w().resource<client::npc::OpenShop>().shop;
    ASSERT_TRUE(open);
    EXPECT_EQ(open->shop, "smithy");
    EXPECT_FALSE(open->knock);
}

TEST_F(Online, TheForemanCarriesHisLogsToTheWoodshopsPiles) {
    const shared::Vec2 unload = w().resource<shared::world::WorldMap>().workers.at(0).unload;
    ASSERT_TRUE(move_to({unload.x - 60, unload.y + 40}));
    auto wood = [&]() -> std::uint32_t {
        for (const auto& s : w().query<const shared::workers::ShopStock>())
            if (s.shop == "woodshop")
                for (const auto& [item, count] : s.stock)
                    if (item == "wood") return count;
        return 0;
    };
    ASSERT_TRUE(step_until([&] { return wood() > 0; }, 300));
    const std::uint32_t before = wood();
    EXPECT_GT(count<client::workers::StockPile>(), 0u);
    bool carried = false;
    ASSERT_TRUE(step_until(
        [&] {
            for (const auto& wk : w().query<const shared::workers::Worker>())
                carried |= std::holds_alternative<shared::workers::WorkerState::Carrying>(wk.state.value);
            return carried && wood() > before;
        },
        90 * 60))
        << "carried " << carried;
    // The piles stand at the unloading point, rebuilt for the new stock.
    for (const auto& t : w().query<const engine::Transform, engine::With<client::workers::StockPile>>())
        EXPECT_LT(std::hypot(t.translation.x - unload.x, t.translation.y - unload.y), 100.0f);
}

TEST_F(Online, ACottageGoesUpAStageUnderTheHammer) {
    command("plot 1 1 cottage");
    const auto& site = w().resource<shared::world::WorldMap>().plots.at(1).rect;
    ASSERT_TRUE(move_to({(site.min.x + site.max.x) / 2, site.min.y - 6}));
    auto plot = [&]() -> const shared::housing::Plot* {
        for (const auto& p : w().query<const shared::housing::Plot>())
            if (p.index == 1) return &p;
        return nullptr;
    };
    ASSERT_TRUE(step_until([&] { return plot() && plot()->stage == 1 && plot()->style; }, 300));
    EXPECT_EQ(w().resource<client::housing_view::NearPlot>().plot, std::optional<std::uint16_t>{1});
    int blows = 0;
    bool shook = false;
    while (plot()->stage == 1 && blows < 40) {
        press(engine::KeyCode::KeyF);
        ++blows;
        for (int i = 0; i < 6; ++i) {
            step();
            shook |= count<client::housing_view::Shake>() > 0;
        }
    }
    EXPECT_EQ(plot()->stage, 2);
    EXPECT_TRUE(shook) << "the house jolted under the blows";
    bool walls = false;
    for (const auto& b : w().resource<shared::world::CollisionMap>().owner_blockers) walls |= b.owner == 1;
    EXPECT_TRUE(walls) << "the posts stand in the client's collision map";
}

TEST_F(Online, AfterTheLinkDropsAndComesBackEachPlotHasOneLabelAndOneSetOfPictures) {
    using client::housing_view::PlotLabel;
    using client::housing_view::PlotView;
    auto drawn = [&] {
        std::vector<engine::Entity> parts;
        for (const PlotView& v : w().query<const PlotView>()) parts.insert(parts.end(), {v.sign, v.house, v.pile, v.label});
        return parts;
    };
    const auto plots = [&] { return count<shared::housing::Plot>(); };
    ASSERT_TRUE(step_until([&] { return plots() > 0 && count<PlotView>() == plots(); }, 300));
    const std::size_t n = plots();
    const std::vector<engine::Entity> before = drawn();
    ASSERT_EQ(count<PlotLabel>(), n);

    // The server announces a restart (the chat turns its line into this notice), then closes the
    // link: the client dials again and the new connection replicates its plots afresh.
    w().resource_mut<client::reconnect::RestartNotice>().at = w().resource<engine::Time>().elapsed;
    command("close");
    ASSERT_TRUE(step_until([&] { return !w().alive(before.front()) || count<PlotView>() == 0; }, 600))
        << "the old connection's plots were cleared";
    ASSERT_TRUE(step_until([&] { return plots() == n && count<PlotView>() == n; }, 900)) << "the plots came back";
    step(2);
    for (engine::Entity part : before) EXPECT_FALSE(w().alive(part)) << "a part of a plot the old link made is left";
    EXPECT_EQ(count<PlotLabel>(), n);
    for (const PlotLabel& l : w().query<const PlotLabel>()) EXPECT_TRUE(w().get<shared::housing::Plot>(l.plot));
}

}  // namespace
