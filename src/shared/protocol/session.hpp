// Messages and components that open a session, identify and place entities, and carry combat,
// stats and PvP; and the networking layer's input message that carries the movement input.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <variant>
#include <vector>

#include "shared/combat.hpp"
#include "shared/enums.hpp"
#include "shared/movement.hpp"
#include "shared/protocol/wire.hpp"
#include "shared/stats_rules.hpp"

namespace shared {

// An enumeration travels as its underlying value, and decoding refuses an index at or above this
// count. The enumerators must therefore run from 0 without gaps, and adding one means raising the
// count, or the peer rejects it.
constexpr std::uint32_t wire_enum_size(const Facing*) { return 4; }

// The protocol's one message channel (a type that only names it).
struct ControlChannel : wire::NoFields<ControlChannel> {};

struct ClientHello {
    std::uint32_t protocol = 0;
    bool operator==(const ClientHello&) const = default;
    friend constexpr auto wire_fields(const ClientHello*) { return std::tuple{&ClientHello::protocol}; }
};

struct ServerWelcome {
    struct Welcome {
        std::string text;
        bool operator==(const Welcome&) const = default;
        friend constexpr auto wire_fields(const Welcome*) { return std::tuple{&Welcome::text}; }
    };
    // The server speaks another protocol: its number.
    struct UpdateRequired {
        std::uint32_t protocol = 0;
        bool operator==(const UpdateRequired&) const = default;
        friend constexpr auto wire_fields(const UpdateRequired*) { return std::tuple{&UpdateRequired::protocol}; }
    };
    // The position in this list is the index on the wire: Welcome with "Hi" is 00 02 48 69,
    // UpdateRequired with 7 is 01 07. Inserting or reordering alternatives changes what existing
    // peers read; appending keeps the old indices.
    std::variant<Welcome, UpdateRequired> value;
    bool operator==(const ServerWelcome&) const = default;
    friend constexpr auto wire_fields(const ServerWelcome*) { return std::tuple{&ServerWelcome::value}; }
};

// The server's clock in Unix seconds.
struct WorldTime {
    // Needs a double: near 1.7 billion seconds neighbouring floats lie 128 s apart, neighbouring
    // doubles about a quarter of a microsecond.
    double time = 0.0;
    bool operator==(const WorldTime&) const = default;
    friend constexpr auto wire_fields(const WorldTime*) { return std::tuple{&WorldTime::time}; }
};

// One tick's movement direction, each of -1, 0 or 1.
struct MoveInput {
    // Sent as a raw byte, so -1 is FF. Decoding accepts any byte, 05 giving x = 5, so the range
    // rests on the code that fills and uses the input.
    std::int8_t x = 0;
    std::int8_t y = 0;
    bool operator==(const MoveInput&) const = default;
    friend constexpr auto wire_fields(const MoveInput*) { return std::tuple{&MoveInput::x, &MoveInput::y}; }
};

// The networking layer's input message: the inputs of the last ticks up to `end_tick`, per
// input-owning entity. The layer is generic over the input type; the game's is MoveInput.
template <class Input>
struct InputMessageOf {
    // Names the entity a group belongs to. A default Target holds ForEntity with a zero Entity,
    // which decoding refuses, so it must be set before sending. encode_mapped and decode_mapped
    // translate ForEntity's entity and leave PreSpawned's hash as it is.
    struct Target {
        struct ForEntity {
            wire::Entity entity;
            bool operator==(const ForEntity&) const = default;
            friend constexpr auto wire_fields(const ForEntity*) { return std::tuple{&ForEntity::entity}; }
        };
        // An entity the client spawned ahead of the server, by its hash.
        struct PreSpawned {
            std::uint64_t hash = 0;
            bool operator==(const PreSpawned&) const = default;
            friend constexpr auto wire_fields(const PreSpawned*) { return std::tuple{&PreSpawned::hash}; }
        };
        std::variant<ForEntity, PreSpawned> value;
        bool operator==(const Target&) const = default;
        friend constexpr auto wire_fields(const Target*) { return std::tuple{&Target::value}; }
    };
    // One tick's entry. Absent and SameAsPrevious cost one byte each, the index 00 or 01; a
    // MoveInput of (1, -1) takes three, 02 01 FF. The variant makes State non-empty, which the
    // list codec demands of its elements.
    struct State {
        struct Absent : wire::NoFields<Absent> {};
        struct SameAsPrevious : wire::NoFields<SameAsPrevious> {};
        std::variant<Absent, SameAsPrevious, Input> value;
        bool operator==(const State&) const = default;
        friend constexpr auto wire_fields(const State*) { return std::tuple{&State::value}; }
    };
    struct Group {
        Target target;
        std::vector<State> states;
        bool operator==(const Group&) const = default;
        friend constexpr auto wire_fields(const Group*) { return std::tuple{&Group::target, &Group::states}; }
    };

    std::optional<std::uint64_t> interpolation_delay;
    std::uint32_t end_tick = 0;
    std::vector<Group> inputs;
    bool rebroadcast = false;
    bool operator==(const InputMessageOf&) const = default;
    // The order of this tuple is the order on the wire. With no delay, end_tick 300, no inputs and
    // no rebroadcast the message is 00 AC 02 00 00.
    friend constexpr auto wire_fields(const InputMessageOf*) {
        return std::tuple{&InputMessageOf::interpolation_delay, &InputMessageOf::end_tick, &InputMessageOf::inputs,
                          &InputMessageOf::rebroadcast};
    }
};
using InputMessage = InputMessageOf<MoveInput>;

// The networking layer's identifier of a connected peer.
struct PeerId {
    // An entity number, taken as it stands (no validity check).
    struct Entity {
        // A plain number rather than a wire::Entity, so encode_mapped and decode_mapped leave it
        // untranslated too.
        std::uint64_t bits;
        bool operator==(const Entity&) const = default;
        friend constexpr auto wire_fields(const Entity*) { return std::tuple{&Entity::bits}; }
    };
    struct Raw {
        wire::SocketAddr addr;
        bool operator==(const Raw&) const = default;
        friend constexpr auto wire_fields(const Raw*) { return std::tuple{&Raw::addr}; }
    };
    struct Netcode {
        std::uint64_t id = 0;
        bool operator==(const Netcode&) const = default;
        friend constexpr auto wire_fields(const Netcode*) { return std::tuple{&Netcode::id}; }
    };
    struct Steam {
        std::uint64_t id = 0;
        bool operator==(const Steam&) const = default;
        friend constexpr auto wire_fields(const Steam*) { return std::tuple{&Steam::id}; }
    };
    struct Local {
        std::uint64_t id = 0;
        bool operator==(const Local&) const = default;
        friend constexpr auto wire_fields(const Local*) { return std::tuple{&Local::id}; }
    };
    struct Server : wire::NoFields<Server> {};
    // Netcode, Steam and Local carry the same kind of id and are told apart by index: id 5 is 02
    // 05, 03 05 or 04 05. Two peers with equal ids but different kinds compare unequal.
    std::variant<Entity, Raw, Netcode, Steam, Local, Server> value;
    bool operator==(const PeerId&) const = default;
    friend constexpr auto wire_fields(const PeerId*) { return std::tuple{&PeerId::value}; }
};

struct PlayerId {
    PeerId peer;
    bool operator==(const PlayerId&) const = default;
    friend constexpr auto wire_fields(const PlayerId*) { return std::tuple{&PlayerId::peer}; }
};

struct PlayerName {
    // The length prefix counts bytes, not characters, and the encoding sets no limit on it.
    // Writing does not check the text, but reading fails on invalid UTF-8, so the sender has to
    // supply valid text.
    std::string name;
    bool operator==(const PlayerName&) const = default;
    friend constexpr auto wire_fields(const PlayerName*) { return std::tuple{&PlayerName::name}; }
};

// Markers: only their presence is replicated.
struct GmTag : wire::NoFields<GmTag> {};
struct NpcTag : wire::NoFields<NpcTag> {};

// Position is declared in another header, so its field list stands here as a free function, found
// through the argument's namespace. Code that encodes a Position needs this header, or no codec
// matches.
constexpr auto wire_fields(const Position*) { return std::tuple{&Position::x, &Position::y}; }

}  // namespace shared

namespace shared::combat {

constexpr std::uint32_t wire_enum_size(const Weapon*) { return 4; }
constexpr std::uint32_t wire_enum_size(const MobKind*) { return 7; }
constexpr auto wire_fields(const Health*) { return std::tuple{&Health::hp, &Health::max}; }

struct Level {
    std::uint32_t level = 0;
    std::uint32_t xp = 0;
    bool operator==(const Level&) const = default;
    friend constexpr auto wire_fields(const Level*) { return std::tuple{&Level::level, &Level::xp}; }
};

// The weapon or tool an entity holds.
struct Holding {
    Weapon weapon = Weapon::Bow;
    bool operator==(const Holding&) const = default;
    friend constexpr auto wire_fields(const Holding*) { return std::tuple{&Holding::weapon}; }
};

struct MobLevel {
    std::uint32_t level = 0;
    bool operator==(const MobLevel&) const = default;
    friend constexpr auto wire_fields(const MobLevel*) { return std::tuple{&MobLevel::level}; }
};

struct BossPhase {
    std::uint8_t phase = 0;
    bool operator==(const BossPhase&) const = default;
    friend constexpr auto wire_fields(const BossPhase*) { return std::tuple{&BossPhase::phase}; }
};

struct BossSlam {
    float x = 0.0f;
    float y = 0.0f;
    float radius = 0.0f;
    float delay = 0.0f;  // seconds until it lands
    bool operator==(const BossSlam&) const = default;
    friend constexpr auto wire_fields(const BossSlam*) {
        return std::tuple{&BossSlam::x, &BossSlam::y, &BossSlam::radius, &BossSlam::delay};
    }
};

struct Attack {
    Weapon weapon = Weapon::Bow;
    // Decoding neither normalises the vector nor checks its length, so (3, 4) arrives as (3, 4).
    Vec2 target;  // the direction of the swing, a unit vector
    bool operator==(const Attack&) const = default;
    friend constexpr auto wire_fields(const Attack*) { return std::tuple{&Attack::weapon, &Attack::target}; }
};

struct Hold {
    Weapon weapon = Weapon::Bow;
    bool operator==(const Hold&) const = default;
    friend constexpr auto wire_fields(const Hold*) { return std::tuple{&Hold::weapon}; }
};

struct AttackFx {
    wire::Entity attacker;
    Weapon weapon = Weapon::Bow;
    // A fixed array has no count on the wire: these are 12 bytes, and a change of length needs
    // both peers to change together.
    std::array<float, 3> swing{};  // handed unchanged to the swing effect
    bool operator==(const AttackFx&) const = default;
    friend constexpr auto wire_fields(const AttackFx*) {
        return std::tuple{&AttackFx::attacker, &AttackFx::weapon, &AttackFx::swing};
    }
};

enum class EventKind : std::uint8_t { Damage, Heal, Death };
constexpr std::uint32_t wire_enum_size(const EventKind*) { return 3; }

struct CombatEvent {
    // Left empty when no entity is to be named, because a zero Entity is refused on decoding. The
    // mapping functions skip an empty source and go on to translate target.
    std::optional<wire::Entity> source;
    wire::Entity target;
    float amount = 0.0f;
    EventKind kind = EventKind::Damage;
    std::optional<Weapon> weapon;
    bool crit = false;
    bool operator==(const CombatEvent&) const = default;
    friend constexpr auto wire_fields(const CombatEvent*) {
        return std::tuple{&CombatEvent::source, &CombatEvent::target, &CombatEvent::amount,
                          &CombatEvent::kind,   &CombatEvent::weapon, &CombatEvent::crit};
    }
};

}  // namespace shared::combat

namespace shared::stats {

// This list fixes the wire order, whatever order StatSheet declares its members in. Moving an
// entry here changes the format; moving a member there does not.
constexpr auto wire_fields(const StatSheet*) {
    return std::tuple{&StatSheet::body,  &StatSheet::agility, &StatSheet::strength,
                      &StatSheet::pulse, &StatSheet::perks,   &StatSheet::respec_tokens};
}

struct StatAction {
    // Points to add to each stat.
    struct Spend {
        // These have no initialisers, so `Spend s;` leaves them unset while Spend{} gives zeros.
        // Each can reach 65535, and four of those make 262140, so a total needs a type wider than
        // 16 bits.
        std::uint16_t body;
        std::uint16_t agility;
        std::uint16_t strength;
        std::uint16_t pulse;
        bool operator==(const Spend&) const = default;
        friend constexpr auto wire_fields(const Spend*) {
            return std::tuple{&Spend::body, &Spend::agility, &Spend::strength, &Spend::pulse};
        }
    };
    struct Pick {
        // Decoding checks neither number against the perks that exist; any pair from 0 to 255
        // arrives. Tier 2, perk 1 is 01 02 01 inside a StatAction.
        std::uint8_t tier = 0;
        std::uint8_t perk = 0;  // index within the tier
        bool operator==(const Pick&) const = default;
        friend constexpr auto wire_fields(const Pick*) { return std::tuple{&Pick::tier, &Pick::perk}; }
    };
    struct Respec : wire::NoFields<Respec> {};
    std::variant<Spend, Pick, Respec> value;
    bool operator==(const StatAction&) const = default;
    friend constexpr auto wire_fields(const StatAction*) { return std::tuple{&StatAction::value}; }
};

}  // namespace shared::stats

namespace shared::pvp {

struct PvpFlag : wire::NoFields<PvpFlag> {};

// Carries the wanted state rather than a toggle, so sending it twice asks for the same thing. A
// byte other than 0 or 1 fails to decode.
struct SetPvp {
    bool on = false;
    bool operator==(const SetPvp&) const = default;
    friend constexpr auto wire_fields(const SetPvp*) { return std::tuple{&SetPvp::on}; }
};

}  // namespace shared::pvp
