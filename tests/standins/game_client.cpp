/*
 * Turns an app into a connecting game client. The token and transport are made first, so a failure
 * in either returns before the app is touched. Then come the tick length, plugins, protocol,
 * collision map, movement system and hello observer, and last the link that starts the connection.
 */
#include "game_client.hpp"

#include "net/netcode_link.hpp"
#include "net/prediction.hpp"
#include "net/protocol_plugin.hpp"
#include "shared/movement.hpp"

namespace standins {
namespace {

void predict_movement(engine::Query<shared::Position, shared::Facing, const net::ActionState<shared::MoveInput>,
                                    engine::With<net::Controlled>>
                          q,
                      engine::Res<shared::world::CollisionMap> map) {
    // Works on copies and writes back through set_if_neq, so a player that stands still is not
    // written to. The Controlled filter leaves other players out.
    for (auto [pos, facing, input] : q) {
        shared::Position p = pos.read();
        shared::Facing f = facing.read();
        shared::apply_move(p, f, input.value.x, input.value.y, *map);
        pos.set_if_neq(p);
        facing.set_if_neq(f);
    }
}

}  // namespace

base::Result<engine::Entity> start_game_client(engine::App& app, std::string_view token_base64,
                                               shared::world::CollisionMap collision, const GameClientOptions& options) {
    auto token = net::netcode::from_base64(token_base64);
    if (!token) return base::error("token: " + token.error());
    auto transport = net::make_netcode_client(net::ConnectTokenAuth{std::move(*token)}, {}, 0.0);
    if (!transport) return base::error(transport.error());
    if (options.manual_step) app.world().resource_mut<engine::TimeSource>().manual_step = *options.manual_step;
    app.world().resource_mut<engine::FixedTime>().timestep = kGameTick;
    app.add_plugins(net::ClientPlugin{}, net::PredictionPlugin{});
    shared::register_protocol(app);
    app.insert_resource(std::move(collision));
    app.add_systems(engine::Schedule::FixedUpdate, predict_movement);
    // Registered before Connect is triggered, so the link's Connected cannot be missed. The
    // protocol number is captured by value because the observer outlives `options`.
    app.add_observer([protocol = options.protocol](engine::Trigger<engine::OnAdd<net::Connected>> t,
                                                   engine::Query<net::MessageSender<shared::ClientHello>> senders) {
        if (auto s = senders.get(t.target())) (*s)->send<shared::ControlChannel>(shared::ClientHello{protocol});
    });
    engine::Entity link = app.world().spawn(net::ClientMarker{}, net::Link(std::move(*transport)));
    // The link is returned without waiting for Connected; the caller has to run the app for the
    // hello to go out.
    app.world().trigger(net::Connect{}, link);
    return link;
}

}  // namespace standins
