// The local player is the entity the networking layer marks as controlled by this client, and
// only that one: the other players arrive interpolated.
#include <gtest/gtest.h>

#include "client/player.hpp"
#include "net/replication.hpp"
#include "shared/protocol/session.hpp"

namespace {

TEST(LocalPlayer, IsTheEntityTheLayerMarksAsControlled) {
    engine::App app;
    app.add_plugins(client::player::PlayerPlugin{});
    auto& world = app.world();
    const engine::Entity other = world.spawn(net::Replicated{}, net::Interpolated{}, shared::PlayerName{"Wanderer"});
    const engine::Entity mine = world.spawn(net::Replicated{}, shared::PlayerName{"Traveller"});
    app.update();
    EXPECT_FALSE(world.get<client::player::LocalPlayer>(mine)) << "not yet marked";

    world.insert(mine, net::Controlled{}, net::Predicted{});
    app.update();
    EXPECT_TRUE(world.get<client::player::LocalPlayer>(mine));
    EXPECT_FALSE(world.get<client::player::LocalPlayer>(other));
}

}  // namespace
