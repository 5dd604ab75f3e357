// Replication frames, server to client, each stamped with the server tick it describes.
//
//   actions (reliable, ordered)       updates (acknowledged, unordered)
//     u32  tick                         u32  tick
//     n    actions                      n    entities: u64 entity, n values
//       u8 kind (0 spawn, 1 insert, 2 remove, 3 despawn), u64 entity
//       spawn:  u8 markers (1 controlled, 2 predicted, 4 interpolated), n values
//       insert: n values
//       remove: n component numbers (u16)
//   a value: u16 component number, n length, that many bytes of the component's encoding
//
// Integers are varints (shared/protocol/wire.hpp). Every count is checked against the bytes
// left before anything is kept; a frame that fails to read is dropped whole.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "net/packet.hpp"

namespace net {

// A component's encoded value; the bytes belong to the frame it was read from or is written
// into, so reading a frame copies no values.
struct ComponentValue {
    std::uint16_t component = 0;
    ByteSpan bytes;
    bool operator==(const ComponentValue& o) const {
        return component == o.component && std::equal(bytes.begin(), bytes.end(), o.bytes.begin(), o.bytes.end());
    }
};

enum class ActionKind : std::uint8_t { Spawn, Insert, Remove, Despawn };
namespace marker_bits {
inline constexpr std::uint8_t kControlled = 1, kPredicted = 2, kInterpolated = 4;
}

struct Action {
    ActionKind kind = ActionKind::Spawn;
    std::uint64_t entity = 0;
    std::uint8_t markers = 0;
    std::vector<ComponentValue> values;    // spawn, insert
    std::vector<std::uint16_t> removed;    // remove
    bool operator==(const Action&) const = default;
};

struct EntityUpdate {
    std::uint64_t entity = 0;
    std::vector<ComponentValue> values;
    bool operator==(const EntityUpdate&) const = default;
};

struct ActionFrame {
    std::uint32_t tick = 0;
    std::vector<Action> actions;
    bool operator==(const ActionFrame&) const = default;
};
struct UpdateFrame {
    std::uint32_t tick = 0;
    std::vector<EntityUpdate> entities;
    bool operator==(const UpdateFrame&) const = default;
};

void encode(const ActionFrame& f, Bytes& out);
void encode(const UpdateFrame& f, Bytes& out);
// Fails naming the field on a truncated frame, a count larger than the bytes left, an unknown
// action kind, an entity id with a zero index, a component number not below `components`, or
// bytes after the frame.
[[nodiscard]] base::Result<ActionFrame> decode_actions(ByteSpan bytes, std::size_t components);
[[nodiscard]] base::Result<UpdateFrame> decode_updates(ByteSpan bytes, std::size_t components);

// Writers for the server's per-tick frames, appending values without building the structs.
void put_value(Bytes& out, std::uint16_t component, ByteSpan value);

}  // namespace net
