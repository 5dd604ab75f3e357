// Translation between this peer's entities and the peer's. An entity id read from a packet is
// never used as a local entity as it stands: it goes through the map, and one the map does not
// know becomes the placeholder (the null entity, which names nothing) with a log line, so a
// peer cannot make a handler act on the camera or a UI node.
//
// On the wire an entity is the engine's 64-bit id with the low half stored as index XOR
// 0xFFFFFFFF. A sender that knows the peer's id for an entity sends that id with bit 63 set; the
// receiver then accepts it only if it is one of its own entities it made known to that peer.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/entity.hpp"
#include "shared/protocol/wire.hpp"

namespace net {

inline constexpr std::uint64_t kMappedBit = std::uint64_t{1} << 63;

inline shared::wire::Entity to_wire(engine::Entity e) {
    return shared::wire::Entity::from_index(e.index(), e.generation());
}
inline engine::Entity from_wire(shared::wire::Entity e) { return engine::Entity(e.index(), e.generation()); }
// What an unknown entity becomes: the null entity.
inline shared::wire::Entity placeholder() { return to_wire(engine::Entity()); }

class EntityMap {
public:
    // A replicated entity: the peer's id and the local entity made for it.
    void insert(std::uint64_t remote, engine::Entity local);
    void erase_remote(std::uint64_t remote);
    std::optional<engine::Entity> local_of(std::uint64_t remote) const;
    // A local entity the peer was told about under its own id (a server's replicated entities).
    void mark_known(engine::Entity local) { known_.insert(local); }
    void forget_known(engine::Entity local) { known_.erase(local); }

    // For an entity read from the peer: the local entity, or the placeholder (logged).
    shared::wire::Entity receive(shared::wire::Entity e) const;
    // For an entity about to be sent: the peer's id with kMappedBit when known, else as it is.
    shared::wire::Entity send(shared::wire::Entity e) const;
    std::size_t size() const { return to_local_.size(); }
    // The local entities made for the peer's, in no particular order.
    std::vector<engine::Entity> locals() const;
    // Forgets every entity: those of a connection that ended.
    void clear();

private:
    std::unordered_map<std::uint64_t, engine::Entity> to_local_;
    std::unordered_map<engine::Entity, std::uint64_t> to_remote_;
    std::unordered_set<engine::Entity> known_;
};

}  // namespace net
