// Chat lines and the party, friend, guild and game-master messages. Players and guilds travel
// by their display names.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include "shared/protocol/items.hpp"
#include "shared/protocol/wire.hpp"

namespace shared::chat {

// Where a sent line goes.
struct Channel {
    // The channels without data are empty structs, so choosing one means choosing the variant
    // alternative; there is no payload to fill in.
    struct Say : wire::NoFields<Say> {};
    struct World : wire::NoFields<World> {};
    struct Party : wire::NoFields<Party> {};
    struct Guild : wire::NoFields<Guild> {};
    // Besides the alternative itself, a whisper needs a recipient, given by display name. Nothing
    // here checks the name, so an empty one can be represented and is left to the receiver.
    struct Whisper {
        std::string to;
        bool operator==(const Whisper&) const = default;
        friend constexpr auto wire_fields(const Whisper*) { return std::tuple{&Whisper::to}; }
    };
    // A default Channel holds Say, the first alternative. The index runs from 0 for Say to 4 for
    // Whisper, so a new alternative placed before the end renumbers those behind it.
    std::variant<Say, World, Party, Guild, Whisper> value;
    bool operator==(const Channel&) const = default;
    friend constexpr auto wire_fields(const Channel*) { return std::tuple{&Channel::value}; }
};

// The message has no sender field. Whoever turns it into a ChatLine has to supply the speaker's
// name from its own knowledge of who sent it.
struct ChatSend {
    Channel channel;
    std::string text;
    bool operator==(const ChatSend&) const = default;
    friend constexpr auto wire_fields(const ChatSend*) { return std::tuple{&ChatSend::channel, &ChatSend::text}; }
};

// A whisper has two kinds here but one channel, because the sender and the recipient see different
// lines. The numbers therefore part ways with Channel's indexes after WhisperFrom: 5 is WhisperTo
// here and does not exist there.
enum class LineKind : std::uint8_t { Say, World, Party, Guild, WhisperFrom, WhisperTo, System };
// This has to equal the number of enumerators: System, the last, is 6, so the size is 7. The
// unnamed pointer only selects the overload and is never read, so a null pointer of the right type
// is enough.
constexpr std::uint32_t wire_enum_size(const LineKind*) { return 7; }

// One record serves player lines and system texts alike, so the meaning of from, text and args
// depends on kind. Look at kind before showing or translating text.
struct ChatLine {
    LineKind kind = LineKind::Say;
    std::string from;  // the speaker; for WhisperTo the recipient
    std::string text;  // for System lines a language key
    // A vector of pairs keeps the given order and does not prevent a name from appearing twice.
    // Two lines with the same pairs in another order compare unequal.
    std::vector<std::pair<std::string, std::string>> args;  // (name, value) for a System key
    // No value means that no entity is attached, which is not the same as a present but
    // default-constructed Entity, the null one.
    std::optional<wire::Entity> speaker;  // for the speech bubble
    bool gm = false;
    bool npc = false;
    bool operator==(const ChatLine&) const = default;
    // The tuple sets the order of the fields on the wire, independent of the order of declaration.
    // As from and text are both strings, swapping them here still compiles, but a peer with the
    // old order would read the name as the text.
    friend constexpr auto wire_fields(const ChatLine*) {
        return std::tuple{&ChatLine::kind, &ChatLine::from,    &ChatLine::text, &ChatLine::args,
                          &ChatLine::speaker, &ChatLine::gm, &ChatLine::npc};
    }
};

// Accept and Decline do not say whose invitation they answer, so the receiver must remember the
// pending one. Invite and Kick name the other player.
struct PartyCommand {
    struct Invite {
        std::string name;
        bool operator==(const Invite&) const = default;
        friend constexpr auto wire_fields(const Invite*) { return std::tuple{&Invite::name}; }
    };
    struct Accept : wire::NoFields<Accept> {};
    struct Decline : wire::NoFields<Decline> {};
    struct Leave : wire::NoFields<Leave> {};
    struct Kick {
        std::string name;
        bool operator==(const Kick&) const = default;
        friend constexpr auto wire_fields(const Kick*) { return std::tuple{&Kick::name}; }
    };
    // A default PartyCommand is an Invite with an empty name rather than a neutral value, so
    // assign the wanted alternative before using it.
    std::variant<Invite, Accept, Decline, Leave, Kick> value;
    bool operator==(const PartyCommand&) const = default;
    friend constexpr auto wire_fields(const PartyCommand*) { return std::tuple{&PartyCommand::value}; }
};

struct PartyInvite {
    std::string from;
    bool operator==(const PartyInvite&) const = default;
    friend constexpr auto wire_fields(const PartyInvite*) { return std::tuple{&PartyInvite::from}; }
};

// A default member has max_hp 0, and 0.0f / 0.0f is NaN, so test max_hp before computing a health
// fraction.
struct PartyMember {
    std::string name;
    std::uint32_t level = 0;
    float hp = 0.0f;
    float max_hp = 0.0f;
    bool leader = false;
    bool operator==(const PartyMember&) const = default;
    friend constexpr auto wire_fields(const PartyMember*) {
        return std::tuple{&PartyMember::name, &PartyMember::level, &PartyMember::hp, &PartyMember::max_hp,
                          &PartyMember::leader};
    }
};

// The leader is marked by a flag on the member, not by position in the vector. The type itself
// does not enforce that exactly one member carries it.
struct PartyState {
    std::vector<PartyMember> members;
    bool operator==(const PartyState&) const = default;
    friend constexpr auto wire_fields(const PartyState*) { return std::tuple{&PartyState::members}; }
};

struct FriendCommand {
    struct Add {
        std::string name;
        bool operator==(const Add&) const = default;
        friend constexpr auto wire_fields(const Add*) { return std::tuple{&Add::name}; }
    };
    struct Remove {
        std::string name;
        bool operator==(const Remove&) const = default;
        friend constexpr auto wire_fields(const Remove*) { return std::tuple{&Remove::name}; }
    };
    // Add and Remove have the same shape, so the alternative alone tells them apart: Add with a
    // name never equals Remove with that name.
    std::variant<Add, Remove> value;
    bool operator==(const FriendCommand&) const = default;
    friend constexpr auto wire_fields(const FriendCommand*) { return std::tuple{&FriendCommand::value}; }
};

struct Friend {
    std::string name;
    bool online = false;
    bool operator==(const Friend&) const = default;
    friend constexpr auto wire_fields(const Friend*) { return std::tuple{&Friend::name, &Friend::online}; }
};

// Comparison goes element by element, so the same friends in a different order make an unequal
// list.
struct FriendList {
    std::vector<Friend> friends;
    bool operator==(const FriendList&) const = default;
    friend constexpr auto wire_fields(const FriendList*) { return std::tuple{&FriendList::friends}; }
};

// A game master's command line without the leading "/gm"; the server interprets it.
struct GmCommand {
    std::string line;
    bool operator==(const GmCommand&) const = default;
    friend constexpr auto wire_fields(const GmCommand*) { return std::tuple{&GmCommand::line}; }
};

// Lower numbers are higher ranks: Leader is 0 and Member is 2. A comparison with < therefore asks
// whether the left side is the more senior.
enum class GuildRank : std::uint8_t { Leader, Officer, Member };
constexpr std::uint32_t wire_enum_size(const GuildRank*) { return 3; }

struct GuildCommand {
    struct Create {
        std::string name;  // of the guild
        bool operator==(const Create&) const = default;
        friend constexpr auto wire_fields(const Create*) { return std::tuple{&Create::name}; }
    };
    struct Invite {
        std::string name;
        bool operator==(const Invite&) const = default;
        friend constexpr auto wire_fields(const Invite*) { return std::tuple{&Invite::name}; }
    };
    struct Accept : wire::NoFields<Accept> {};
    struct Decline : wire::NoFields<Decline> {};
    struct Leave : wire::NoFields<Leave> {};
    struct Kick {
        std::string name;
        bool operator==(const Kick&) const = default;
        friend constexpr auto wire_fields(const Kick*) { return std::tuple{&Kick::name}; }
    };
    // Promote and Demote carry no target rank; the new rank has to be worked out from the one the
    // member holds when the command is handled.
    struct Promote {
        std::string name;
        bool operator==(const Promote&) const = default;
        friend constexpr auto wire_fields(const Promote*) { return std::tuple{&Promote::name}; }
    };
    struct Demote {
        std::string name;
        bool operator==(const Demote&) const = default;
        friend constexpr auto wire_fields(const Demote*) { return std::tuple{&Demote::name}; }
    };
    // Just the slot number travels, neither item nor count, so what is moved depends on what the
    // receiver finds in that slot.
    struct Deposit {
        std::uint8_t slot = 0;  // bag slot
        bool operator==(const Deposit&) const = default;
        friend constexpr auto wire_fields(const Deposit*) { return std::tuple{&Deposit::slot}; }
    };
    struct Withdraw {
        std::uint8_t slot = 0;  // bank slot
        bool operator==(const Withdraw&) const = default;
        friend constexpr auto wire_fields(const Withdraw*) { return std::tuple{&Withdraw::slot}; }
    };
    // Create comes first, so a default GuildCommand is a Create with an empty guild name.
    std::variant<Create, Invite, Accept, Decline, Leave, Kick, Promote, Demote, Deposit, Withdraw> value;
    bool operator==(const GuildCommand&) const = default;
    friend constexpr auto wire_fields(const GuildCommand*) { return std::tuple{&GuildCommand::value}; }
};

struct GuildInvite {
    std::string from;
    std::string guild;
    bool operator==(const GuildInvite&) const = default;
    friend constexpr auto wire_fields(const GuildInvite*) { return std::tuple{&GuildInvite::from, &GuildInvite::guild}; }
};

struct GuildMember {
    std::string name;
    GuildRank rank = GuildRank::Member;
    bool online = false;
    bool operator==(const GuildMember&) const = default;
    friend constexpr auto wire_fields(const GuildMember*) {
        return std::tuple{&GuildMember::name, &GuildMember::rank, &GuildMember::online};
    }
};

// The default rank is Leader while the default name is empty, so a player without a guild can look
// like a leader. Check name before relying on rank; GuildMember differs and defaults to Member.
struct GuildState {
    std::string name;  // empty: the player belongs to no guild
    GuildRank rank = GuildRank::Leader;
    std::vector<GuildMember> members;
    items::SlotList bank;
    bool operator==(const GuildState&) const = default;
    friend constexpr auto wire_fields(const GuildState*) {
        return std::tuple{&GuildState::name, &GuildState::rank, &GuildState::members, &GuildState::bank};
    }
};

}  // namespace shared::chat
