/*
 * Turns a compile-time table of protocol entries into registrations with the net layer, then loads
 * the game data and stores its parts as app resources. Each entry's kind selects the registration
 * call, and the table's order becomes the numbering. A failed load is fatal, while warnings are
 * only logged.
 */
#include "net/protocol_plugin.hpp"

#include <utility>

#include "net/prediction.hpp"
#include "shared/protocol/game_data.hpp"
#include "shared/protocol/registry.hpp"

namespace shared {
namespace {

using protocol::Kind;

net::ChannelConfig channel_config(const protocol::ChannelSettings& s) {
    // The cast relies on both mode enums giving the same numbers to the same modes; reordering one
    // silently changes the channel's behaviour.
    return {static_cast<net::Mode>(s.mode), s.resend_rtt_factor, s.min_resend_delay, s.priority};
}

net::Direction direction(protocol::Direction d) {
    switch (d) {
    case protocol::Direction::Both: return net::Direction::Both;
    case protocol::Direction::ClientToServer: return net::Direction::ClientToServer;
    case protocol::Direction::ServerToClient: return net::Direction::ServerToClient;
    }
    return net::Direction::Both;
}

template <std::size_t I>
void register_one(engine::App& app) {
    constexpr auto r = std::get<I>(protocol::kRegistrations);
    using T = typename decltype(r)::type;
    constexpr protocol::Entry e = r.entry;
    // The branches are resolved at compile time, so a type needs to support only the calls for its
    // own kind.
    if constexpr (e.kind == Kind::Channel) {
        net::register_channel<T>(app, e.name, channel_config(protocol::kControlChannel));
    } else if constexpr (e.kind == Kind::Message) {
        net::register_message<T>(app, e.name, direction(e.direction), e.entity_mapped);
    } else if constexpr (e.kind == Kind::Input) {
        app.add_plugins(net::InputPlugin<T>{e.name, {protocol::kMoveInput.send_interval, protocol::kMoveInput.redundancy}});
    } else {
        net::register_component<T>(app, e.name);
        if constexpr (e.predicted) net::declare_predicted<T>(app);
        if constexpr (e.interpolated) net::declare_interpolated<T>(app, &protocol::interpolate);
    }
}

}  // namespace

void register_protocol(engine::App& app) {
    // The comma fold runs left to right, so entry 0 registers first; moving an entry in the table
    // changes the numbers and digests.
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        (register_one<I>(app), ...);
    }(std::make_index_sequence<protocol::kRegistrationCount>());
}

void ProtocolPlugin::build(engine::App& app) const {
    register_protocol(app);
    auto data = protocol::load_game_data();
    if (!data) engine::fatal(data.error());
    insert_game_data(app, std::move(*data));
}

void insert_game_data(engine::App& app, protocol::GameData&& data) {
    // Warnings are logged before the members are moved out; afterwards the caller's `data` should
    // not be read.
    for (const std::string& w : data.warnings) engine::log::warn("shared", "{}", w);
    app.insert_resource(std::move(data.houses))
        .insert_resource(std::move(data.balance))
        .insert_resource(std::move(data.items))
        .insert_resource(std::move(data.perks))
        .insert_resource(std::move(data.map))
        .insert_resource(std::move(data.collision));
}

}  // namespace shared
