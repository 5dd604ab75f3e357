#include "client/player.hpp"

#include "net/replication.hpp"

namespace client::player {
namespace {

// The networking layer marks the replicated entity this client controls: that is the player.
void on_controlled(engine::Trigger<engine::OnAdd<net::Controlled>> trigger, engine::Commands commands) {
    commands.entity(trigger.target()).insert(LocalPlayer{});
}

}  // namespace

void PlayerPlugin::build(engine::App& app) const { app.add_observer(on_controlled); }

}  // namespace client::player
