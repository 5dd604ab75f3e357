// Replication from server to client. The server sends, per client and tick, the entities that
// carry Replicate: a spawn with every registered component it has, inserts and removals as
// components come and go, a despawn when it goes, all on the reliable actions channel; value
// changes of components the client already holds go on the acknowledged updates channel and
// are sent again each tick until a packet holding the current value is acknowledged.
//
// The client spawns a local entity per server entity (mapped, never used as it stands), marked
// Replicated, plus Controlled / Predicted / Interpolated as the server says. Arriving values are
// inserted or written like any other change, so Added/Changed filters and observers see them;
// an update older than the value already applied is dropped. On predicted and interpolated
// entities the values of predicted and interpolated components go to the prediction and
// interpolation records instead (prediction.hpp).
#pragma once

#include <deque>
#include <optional>
#include <unordered_map>

#include "net/protocol.hpp"
#include "net/replication_frame.hpp"

namespace net {

// Server: replicate this entity to every connected client. The controlling client gets it
// predicted; the others interpolated (when `interpolate`).
struct Replicate {
    std::optional<std::uint64_t> controlled_by;
    bool interpolate = true;
};

// Client: an entity made by replication, with the server's id for it.
struct Replicated {
    std::uint64_t server_entity = 0;
    std::vector<std::uint32_t> ticks;  // per component number, the tick of the value applied
};
struct Controlled {};
struct Predicted {};
struct Interpolated {};

// The latest confirmed value of a predicted component and the server tick it belongs to.
template <class C>
struct Confirmed {
    std::uint32_t tick = 0;
    C value{};
    bool checked = false;
};
// Server values of an interpolated component, oldest first.
template <class C>
struct Snapshots {
    static constexpr std::size_t kCapacity = 32;
    std::deque<std::pair<std::uint32_t, C>> values;
};

namespace detail {
template <class C>
base::Status apply_component(engine::World& w, engine::Entity e, ByteSpan bytes, std::uint32_t tick);
}

// Registers a replicated component under its full name: its number, its rule (priority 1) and
// the engine's component registry.
template <class C>
ComponentRule& register_component(engine::App& app, std::string_view name) {
    Protocol& p = app.world().resource_mut<Protocol>();
    p.check_open("component", name);
    if (p.components.size() == 0xFFFF) engine::fatal("too many components");
    (void)app.world().component_id<C>();
    ComponentRule r;
    r.name = name;
    r.key = engine::type_key<C>();
    r.marker = std::is_empty_v<C>;
    r.encode = +[](const engine::World& w, engine::Entity e, Bytes& out) {
        const C* c = w.get<C>(e);
        if (c) shared::wire::encode(*c, out);
        return c != nullptr;
    };
    r.apply = &detail::apply_component<C>;
    r.discard = +[](ByteSpan b) -> base::Status {
        auto d = shared::wire::discard<C>(b);
        if (!d) return base::error(std::string(shared::wire::describe(d.error)));
        return {};
    };
    r.remove = +[](engine::World& w, engine::Entity e) { w.remove<C>(e); };
    r.has = +[](const engine::World& w, engine::Entity e) { return w.get<C>(e) != nullptr; };
    p.components.push_back(std::move(r));
    return p.components.back();
}

namespace replication {
// Server: starts a new send pass, so this pass encodes the world once for all clients.
void next_frame(engine::World& world);
base::Status receive(engine::World& world, engine::Entity link, std::uint8_t channel, ByteSpan bytes, std::uint32_t tick);
void send(engine::World& world, engine::Entity link, Connection& connection, std::uint32_t tick);
void on_acked(engine::World& world, engine::Entity link, const std::vector<Connection::Acked>& acked);
}  // namespace replication

namespace detail {

template <class C>
void write_value(engine::World& w, engine::Entity e, C value) {
    if (w.get<C>(e))
        *w.get_mut<C>(e) = std::move(value);  // marks it changed
    else
        w.insert(e, std::move(value));  // fires the add and insert observers
}

template <class C>
base::Status apply_component(engine::World& w, engine::Entity e, ByteSpan bytes, std::uint32_t tick) {
    auto d = shared::wire::decode<C>(bytes);
    if (!d) return base::error(std::string(engine::type_name<C>()) + ": " + std::string(shared::wire::describe(d.error)));
    if (d.used != bytes.size()) return base::error(std::string(engine::type_name<C>()) + ": bytes after the value");
    const ComponentRule& rule = *w.resource<Protocol>().component_of(engine::type_key<C>());
    if constexpr (!std::is_empty_v<C>) {
        if (rule.predicted && w.get<Predicted>(e)) {
            if (!w.get<C>(e)) w.insert(e, d.value);
            auto conf = w.get_mut<Confirmed<C>>(e);
            if (!conf)
                w.insert(e, Confirmed<C>{tick, std::move(d.value), false});
            else if (tick >= conf->tick)
                *conf = {tick, std::move(d.value), false};
            return {};
        }
        if (rule.interpolated && w.get<Interpolated>(e)) {
            if (!w.get<C>(e)) w.insert(e, d.value);
            if (!w.get<Snapshots<C>>(e)) w.insert(e, Snapshots<C>{});
            auto& values = w.get_mut<Snapshots<C>>(e)->values;
            auto at = values.end();
            while (at != values.begin() && std::prev(at)->first > tick) --at;
            if (at != values.begin() && std::prev(at)->first == tick) return {};
            values.insert(at, {tick, std::move(d.value)});
            if (values.size() > Snapshots<C>::kCapacity) values.pop_front();
            return {};
        }
    }
    write_value(w, e, std::move(d.value));
    return {};
}

}  // namespace detail
}  // namespace net
