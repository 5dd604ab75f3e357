/*
 * Rewrites entity ids between two peers using two hash maps, one per direction, and a set of local
 * entities the peer was told about. insert fills both maps and erase_remote empties both, so
 * receive and send can each translate with one lookup.
 */
#include "net/entity_map.hpp"

#include "engine/log.hpp"

namespace net {

void EntityMap::insert(std::uint64_t remote, engine::Entity local) {
    to_local_[remote] = local;
    to_remote_[local] = remote;
}

void EntityMap::erase_remote(std::uint64_t remote) {
    auto it = to_local_.find(remote);
    if (it == to_local_.end()) return;
    // The reverse entry goes first: its key is read through the iterator, which the next line
    // invalidates.
    to_remote_.erase(it->second);
    to_local_.erase(it);
}

std::vector<engine::Entity> EntityMap::locals() const {
    std::vector<engine::Entity> out;
    out.reserve(to_local_.size());
    for (const auto& [remote, local] : to_local_) out.push_back(local);
    return out;
}

void EntityMap::clear() {
    to_local_.clear();
    to_remote_.clear();
    known_.clear();
}

std::optional<engine::Entity> EntityMap::local_of(std::uint64_t remote) const {
    auto it = to_local_.find(remote);
    if (it == to_local_.end()) return std::nullopt;
    return it->second;
}

shared::wire::Entity EntityMap::receive(shared::wire::Entity e) const {
    // With the bit set, 0x8000000000000005 is tested and returned as 0x5, one of our own ids;
    // without it, the bits are the peer's id, the key of to_local_.
    if (e.bits & kMappedBit) {
        shared::wire::Entity own{e.bits & ~kMappedBit};
        engine::Entity local = from_wire(own);
        if (known_.contains(local) || to_remote_.contains(local)) return own;
        engine::log::warn("net", "the peer named entity {} as ours, which it was never told of; using the placeholder",
                          local);
        return placeholder();
    }
    if (auto it = to_local_.find(e.bits); it != to_local_.end()) return to_wire(it->second);
    engine::log::warn("net", "no local entity for the peer's entity {}; using the placeholder", from_wire(e));
    return placeholder();
}

shared::wire::Entity EntityMap::send(shared::wire::Entity e) const {
    if (auto it = to_remote_.find(from_wire(e)); it != to_remote_.end()) return {it->second | kMappedBit};
    return e;
}

}  // namespace net
