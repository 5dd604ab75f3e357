/*
 * Keeps each client's copy of the replicated entities in step with the server. On the server,
 * next_frame opens a pass, send compares the shared snapshot with what the client on a link was
 * sent or has confirmed, and on_acked moves that record forward as messages are acknowledged. On
 * the client, receive decodes a frame, turns server ids into local entities through the link's map
 * and applies the values. Snapshot and SnapshotStamp are world resources shared by all links,
 * while ReplicationSender sits on each link.
 */
#include "net/replication.hpp"

#include "engine/log.hpp"
#include "net/layer.hpp"

namespace net {
namespace {

using engine::Entity;
using engine::World;

// This tick's encoded values of every replicated entity, shared by all clients.
struct Snapshot {
    // The place of one encoded component in data. present is separate from size because a
    // component that is there may encode to no bytes.
    struct Value {
        std::uint32_t offset = 0, size = 0;
        bool present = false;
    };
    // Starts at a number the stamp does not hold, so the first call of snapshot builds it.
    std::uint64_t frame = ~0ull;
    std::vector<std::pair<Entity, Replicate>> entities;
    std::vector<Value> values;  // entities.size() x component count
    Bytes data;
    // Values lie row by row, one row per entity: with count 5, component 3 of entity 2 is at 2 * 5
    // + 3 = 13. The span points into data and lasts only until the next rebuild.
    ByteSpan value(std::size_t entity, std::size_t component, std::size_t count) const {
        const Value& v = values[entity * count + component];
        return ByteSpan(data).subspan(v.offset, v.size);
    }
};

// acked is filled as soon as the insert is sent, so it counts as the client's value only once
// insert_acked is set.
struct ComponentState {
    bool insert_acked = false;
    std::uint32_t acked_tick = 0;
    Bytes acked;  // the value the client is known to hold
};
struct EntityState {
    Entity entity;  // null: the slot is free
    bool spawn_acked = false;
    std::uint64_t seen = 0;  // the send pass that last found it replicated
    std::vector<std::optional<ComponentState>> components;
};
struct PendingUpdate {
    Entity entity;
    std::uint16_t component;
    std::uint32_t offset, size;
};
// Per client: what it holds, and what each unacknowledged message carried.
struct ReplicationSender {
    std::uint64_t passes = 0;
    std::vector<EntityState> entities;  // by entity index, so the per-tick walk does no hashing
    // Compares the whole entity, not just the index, so a slot taken by another entity with the
    // same index gives null.
    EntityState* find(Entity e) {
        if (e.index() >= entities.size() || entities[e.index()].entity != e) return nullptr;
        return &entities[e.index()];
    }
    std::unordered_map<std::uint16_t, std::vector<std::pair<Entity, std::vector<std::uint16_t>>>> actions;
    // Keeps its own copy of the values sent, since the snapshot may be rebuilt before the
    // acknowledgement comes.
    struct UpdateMessage {
        std::uint32_t tick;
        Bytes values;
        std::vector<PendingUpdate> items;
    };
    std::unordered_map<std::uint16_t, UpdateMessage> updates;
};

struct SnapshotStamp {
    std::uint64_t frame = 0;
};

// Builds the snapshot at most once per stamp number: the first caller encodes the registered
// components of every entity with Replicate, and later callers get the same result. The contents
// are replaced by the first call after next_frame.
const Snapshot& snapshot(World& w) {
    std::uint64_t frame = w.get_resource<SnapshotStamp>() ? w.resource<SnapshotStamp>().frame : 0;
    Snapshot& s = w.get_resource<Snapshot>() ? *w.get_resource_mut<Snapshot>() : w.insert_resource(Snapshot{});
    if (s.frame == frame) return s;
    s.frame = frame;
    s.entities.clear();
    s.values.clear();
    s.data.clear();
    const Protocol& proto = w.resource<Protocol>();
    std::size_t count = proto.components.size();
    for (auto [e, r] : w.query<Entity, const Replicate>()) s.entities.emplace_back(e, r);
    s.values.resize(s.entities.size() * count);
    for (std::size_t i = 0; i < s.entities.size(); ++i)
        for (std::size_t c = 0; c < count; ++c) {
            auto offset = static_cast<std::uint32_t>(s.data.size());
            bool present = proto.components[c].encode(w, s.entities[i].first, s.data);
            s.values[i * count + c] = {offset, static_cast<std::uint32_t>(s.data.size() - offset), present};
        }
    return s;
}

bool same(ByteSpan a, const Bytes& b) { return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin()); }

}  // namespace

namespace replication {

// Has to run before the sends of each tick. Without it the stamp stays the same, and send keeps
// working from the old snapshot.
void next_frame(World& w) {
    if (!w.get_resource<SnapshotStamp>()) w.insert_resource(SnapshotStamp{});
    ++w.get_resource_mut<SnapshotStamp>()->frame;
}

// Walks the snapshot once and sorts the differences into one actions frame and as many updates
// messages as needed. The link must already carry ClientOf and Link, which are read without a
// check.
void send(World& w, Entity link, Connection& connection, std::uint32_t tick) {
    const Snapshot& snap = snapshot(w);
    const Protocol& proto = w.resource<Protocol>();
    const std::size_t count = proto.components.size();
    std::uint64_t client = w.get<ClientOf>(link)->client_id;
    if (!w.get<ReplicationSender>(link)) w.insert(link, ReplicationSender{});
    ReplicationSender& st = *w.get_mut<ReplicationSender>(link);
    EntityMap& map = w.get_mut<Link>(link)->map;

    ActionFrame actions{tick, {}};
    std::vector<std::pair<Entity, std::vector<std::uint16_t>>> carried;
    const std::uint64_t pass = ++st.passes;
    Bytes entity_values, head;
    Bytes update_body;  // entities of the update message being filled
    std::uint64_t update_entities = 0;
    ReplicationSender::UpdateMessage update{tick, {}, {}};
    // Writes the layout decode_updates reads: tick, entity count, then the entities already
    // encoded in update_body. The record is stored under the message id for on_acked. If the
    // connection gives no id, acked stays as it was, so a later pass tries the values again.
    auto flush_update = [&] {
        if (update_entities == 0) return;
        Bytes msg;
        shared::wire::Writer wr(msg);
        wr.varint(tick);
        wr.varint(update_entities);
        wr.raw(update_body.data(), update_body.size());
        auto id = connection.send(kUpdatesChannel, msg);
        if (id) st.updates[*id] = std::move(update);
        update = {tick, {}, {}};
        update_body.clear();
        update_entities = 0;
    };

    for (std::size_t i = 0; i < snap.entities.size(); ++i) {
        auto [e, rep] = snap.entities[i];
        EntityState* found = st.find(e);
        if (!found) {
            Action a{ActionKind::Spawn, to_wire(e).bits, 0, {}, {}};
            if (rep.controlled_by == client)
                a.markers = marker_bits::kControlled | marker_bits::kPredicted;
            else if (rep.interpolate)
                a.markers = marker_bits::kInterpolated;
            if (e.index() >= st.entities.size()) st.entities.resize(e.index() + 1);
            EntityState& es = st.entities[e.index()];
            es = EntityState{};
            es.entity = e;
            // One slot per registered component, sized once here, so registering more components
            // after entities have been sent would make later indexes run past the end.
            es.components.resize(count);
            std::vector<std::uint16_t> inserted;
            for (std::size_t c = 0; c < count; ++c) {
                if (!snap.values[i * count + c].present) continue;
                ByteSpan v = snap.value(i, c, count);
                a.values.push_back({static_cast<std::uint16_t>(c), v});
                es.components[c] = ComponentState{false, tick, Bytes(v.begin(), v.end())};
                inserted.push_back(static_cast<std::uint16_t>(c));
            }
            es.seen = pass;
            map.mark_known(e);
            actions.actions.push_back(std::move(a));
            carried.emplace_back(e, std::move(inserted));
            continue;
        }
        EntityState& es = *found;
        es.seen = pass;
        Action insert{ActionKind::Insert, to_wire(e).bits, 0, {}, {}};
        Action remove{ActionKind::Remove, to_wire(e).bits, 0, {}, {}};
        std::vector<std::uint16_t> inserted;
        std::uint64_t values_here = 0;
        entity_values.clear();
        // The cases exclude each other: newly present gives an insert, newly absent a removal, and
        // a changed value an update. An insert or removal changes the record at once, so the next
        // pass does not queue it again.
        for (std::size_t c = 0; c < count; ++c) {
            bool present = snap.values[i * count + c].present;
            auto& cs = es.components[c];
            ByteSpan v = snap.value(i, c, count);
            if (present && !cs) {
                insert.values.push_back({static_cast<std::uint16_t>(c), v});
                cs = ComponentState{false, tick, Bytes(v.begin(), v.end())};
                inserted.push_back(static_cast<std::uint16_t>(c));
            } else if (!present && cs) {
                remove.removed.push_back(static_cast<std::uint16_t>(c));
                cs.reset();
            } else if (present && es.spawn_acked && cs->insert_acked && !same(v, cs->acked)) {
                // Updates wait for the insert to be acknowledged, because they travel on another
                // channel and could arrive before it. A change made meanwhile is not lost: the
                // value still differs from acked when the wait ends.
                put_value(entity_values, static_cast<std::uint16_t>(c), v);
                ++values_here;
                auto off = static_cast<std::uint32_t>(update.values.size());
                update.values.insert(update.values.end(), v.begin(), v.end());
                update.items.push_back({e, static_cast<std::uint16_t>(c), off, static_cast<std::uint32_t>(v.size())});
            }
        }
        if (values_here > 0) {
            head.clear();
            shared::wire::Writer hw(head);
            hw.varint(to_wire(e).bits);
            hw.varint(values_here);
            if (update_body.size() + head.size() + entity_values.size() + 10 > kMaxUnfragmented) {
                // Start a new message, carrying this entity's items over.
                std::size_t mine = static_cast<std::size_t>(values_here);
                // This entity's items are the last in the list. Say earlier entities hold 10 bytes
                // and this one has items at offsets 10 (4 bytes) and 14 (2 bytes): they move to
                // offsets 0 and 4 of the new message, and the old values are cut back to 10 bytes.
                // If no entity came before, nothing is flushed and this one gets a message to
                // itself, even above the limit.
                std::vector<PendingUpdate> moved(update.items.end() - static_cast<std::ptrdiff_t>(mine), update.items.end());
                update.items.resize(update.items.size() - mine);
                Bytes moved_values;
                for (auto& p : moved) {
                    auto off = static_cast<std::uint32_t>(moved_values.size());
                    moved_values.insert(moved_values.end(), update.values.begin() + p.offset,
                                        update.values.begin() + p.offset + p.size);
                    p.offset = off;
                }
                update.values.resize(update.items.empty() ? 0 : update.items.back().offset + update.items.back().size);
                flush_update();
                update.values = std::move(moved_values);
                update.items = std::move(moved);
            }
            update_body.insert(update_body.end(), head.begin(), head.end());
            update_body.insert(update_body.end(), entity_values.begin(), entity_values.end());
            ++update_entities;
        }
        if (!insert.values.empty()) {
            actions.actions.push_back(std::move(insert));
            carried.emplace_back(e, std::move(inserted));
        }
        if (!remove.removed.empty()) actions.actions.push_back(std::move(remove));
    }
    flush_update();
    // A used slot not marked in this pass belongs to an entity missing from the snapshot. Clearing
    // the slot makes late acknowledgements for it find nothing.
    for (EntityState& es : st.entities) {
        if (!es.entity || es.seen == pass) continue;
        actions.actions.push_back({ActionKind::Despawn, to_wire(es.entity).bits, 0, {}, {}});
        map.forget_known(es.entity);
        es = EntityState{};
    }
    if (actions.actions.empty()) return;
    Bytes msg;
    encode(actions, msg);
    auto id = connection.send(kActionsChannel, msg);
    if (!id) {
        engine::log::error("net", "cannot send replication: {}", id.error());
        return;
    }
    st.actions[*id] = std::move(carried);
}

// Turns acknowledged message ids back into what they carried. Ids without a record are passed
// over, and each record is erased once used.
void on_acked(World& w, Entity link, const std::vector<Connection::Acked>& acked) {
    auto st = w.get_mut<ReplicationSender>(link);
    if (!st || acked.empty()) return;
    for (const auto& a : acked) {
        if (a.channel == kActionsChannel) {
            auto it = st->actions.find(a.message);
            if (it == st->actions.end()) continue;
            for (auto& [e, comps] : it->second) {
                EntityState* es = st->find(e);
                if (!es) continue;
                es->spawn_acked = true;
                for (std::uint16_t c : comps)
                    if (es->components[c]) es->components[c]->insert_acked = true;
            }
            st->actions.erase(it);
        } else if (a.channel == kUpdatesChannel) {
            auto it = st->updates.find(a.message);
            if (it == st->updates.end()) continue;
            const auto& msg = it->second;
            for (const PendingUpdate& p : msg.items) {
                EntityState* es = st->find(p.entity);
                if (!es) continue;
                auto& cs = es->components[p.component];
                // Acknowledgements may come out of order: after one for tick 12, one for tick 10
                // must not put the older value back. A record made by a new insert starts at the
                // insert's tick, so updates from before it are ignored too.
                if (!cs || msg.tick < cs->acked_tick) continue;
                cs->acked_tick = msg.tick;
                cs->acked.assign(msg.values.begin() + p.offset, msg.values.begin() + p.offset + p.size);
            }
            st->updates.erase(it);
        }
    }
    // Messages never acknowledged (lost) would otherwise pile up: forget those far behind.
    if (st->updates.size() > 4096) st->updates.clear();
}

// The whole frame is decoded before the world is touched, so a malformed one changes nothing and
// only returns its error. A value that fails to apply is logged and the rest go on. Any channel
// other than the updates channel is read as actions.
base::Status receive(World& w, Entity link, std::uint8_t channel, ByteSpan bytes, std::uint32_t) {
    const std::size_t count = w.resource<Protocol>().components.size();
    auto apply = [&](Entity local, const ComponentValue& v, std::uint32_t tick) {
        auto rep = w.get_mut<Replicated>(local);
        if (!rep) return;
        if (rep->ticks.size() < count) rep->ticks.resize(count);
        if (tick < rep->ticks[v.component]) return;  // an older value than the one shown
        rep->ticks[v.component] = tick;
        const ComponentRule& rule = w.resource<Protocol>().components[v.component];
        auto r = rule.apply(w, local, v.bytes, tick);
        if (!r) engine::log::warn("net", "dropped a replicated value: {}", r.error());
    };
    if (channel == kUpdatesChannel) {
        auto frame = decode_updates(bytes, count);
        if (!frame) return base::error(frame.error());
        for (const EntityUpdate& u : frame->entities) {
            auto local = w.get<Link>(link)->map.local_of(u.entity);
            if (!local || !w.alive(*local)) continue;  // not spawned yet here: the server sends it again
            for (const ComponentValue& v : u.values) apply(*local, v, frame->tick);
        }
        return {};
    }
    auto frame = decode_actions(bytes, count);
    if (!frame) return base::error(frame.error());
    for (const Action& a : frame->actions) {
        auto local = w.get<Link>(link)->map.local_of(a.entity);
        if (a.kind == ActionKind::Spawn && !local) {
            Entity e = w.spawn(Replicated{a.entity, std::vector<std::uint32_t>(count, 0)});
            w.get_mut<Link>(link)->map.insert(a.entity, e);
            // The markers go on before the values, because apply_component looks for Predicted and
            // Interpolated to decide where a value is stored.
            if (a.markers & marker_bits::kControlled) w.insert(e, Controlled{});
            if (a.markers & marker_bits::kPredicted) w.insert(e, Predicted{});
            if (a.markers & marker_bits::kInterpolated) w.insert(e, Interpolated{});
            local = e;
        }
        if (!local || !w.alive(*local)) {
            engine::log::warn("net", "replication named an entity this client does not have");
            continue;
        }
        switch (a.kind) {
        case ActionKind::Spawn:
        case ActionKind::Insert:
            for (const ComponentValue& v : a.values) apply(*local, v, frame->tick);
            break;
        case ActionKind::Remove:
            // The numbers can index components directly, since decode_actions has refused those
            // out of range.
            for (std::uint16_t c : a.removed) w.resource<Protocol>().components[c].remove(w, *local);
            break;
        case ActionKind::Despawn:
            w.despawn(*local);
            w.get_mut<Link>(link)->map.erase_remote(a.entity);
            break;
        }
    }
    return {};
}

}  // namespace replication
}  // namespace net
