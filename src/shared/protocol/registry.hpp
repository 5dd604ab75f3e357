// The protocol's registration table: the control channel, every message, the movement input and
// every replicated component, in the one order both peers register them. The networking layer
// numbers each kind in registration order and compares the full names with the peer's at
// connect, so reordering, renaming or moving a type to another module changes the protocol.
//
// `for_each_registration(f)` calls `f(Registration<T>)` for each entry in order; the protocol
// plugin turns each call into the layer's registration (for a client-to-server message that the
// layer also maps, the mapping is declared before the sending).
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <tuple>

#include "shared/protocol/chat.hpp"
#include "shared/protocol/craft.hpp"
#include "shared/protocol/housing.hpp"
#include "shared/protocol/items.hpp"
#include "shared/protocol/mall.hpp"
#include "shared/protocol/session.hpp"
#include "shared/protocol/trade.hpp"
#include "shared/protocol/wire.hpp"

namespace shared::protocol {

// Sent in ClientHello; compared with the account service's protocol version.
inline constexpr std::uint32_t kProtocolVersion = 37;

enum class Kind : std::uint8_t { Channel, Message, Input, Component };
enum class Direction : std::uint8_t { Both, ClientToServer, ServerToClient };

struct Entry {
    Kind kind = Kind::Message;
    std::string_view name;  // the full type name both peers register
    Direction direction = Direction::ServerToClient;
    bool entity_mapped = false;  // messages whose entities the layer translates
    bool predicted = false;
    bool interpolated = false;
};

template <class T>
struct Registration {
    using type = T;
    Entry entry;
};

// The layer's delivery modes, numbered as in its settings.
enum class DeliveryMode : std::uint8_t {
    UnorderedUnreliableWithAcks,
    UnorderedUnreliable,
    SequencedUnreliable,
    UnorderedReliable,
    SequencedReliable,
    OrderedReliable,
};

struct ChannelSettings {
    DeliveryMode mode = DeliveryMode::OrderedReliable;
    float resend_rtt_factor = 1.5f;  // resend after this many round trips
    std::chrono::nanoseconds min_resend_delay{0};
    std::chrono::nanoseconds send_interval{0};  // 0: at every send opportunity
    float priority = 1.0f;
    bool layer_flag = true;  // read by the layer's sender in unreliable modes only
    bool client_sends = true;
    bool client_receives = true;
};

struct InputSettings {
    std::chrono::nanoseconds send_interval{0};  // 0: an input message every tick
    std::uint32_t redundancy = 5;               // each message repeats the inputs of the last 5 ticks
};

inline constexpr ChannelSettings kControlChannel{};
inline constexpr InputSettings kMoveInput{};
// Every replicated component has a replication rule of its own at this priority.
inline constexpr float kReplicationPriority = 1.0f;

namespace detail {
template <class T>
constexpr Registration<T> channel(std::string_view name) {
    return {{Kind::Channel, name, Direction::Both}};
}
template <class T>
constexpr Registration<T> to_server(std::string_view name, bool entity_mapped = false) {
    return {{Kind::Message, name, Direction::ClientToServer, entity_mapped}};
}
template <class T>
constexpr Registration<T> to_client(std::string_view name, bool entity_mapped = false) {
    return {{Kind::Message, name, Direction::ServerToClient, entity_mapped}};
}
template <class T>
constexpr Registration<T> input(std::string_view name) {
    return {{Kind::Input, name, Direction::ClientToServer}};
}
template <class T>
constexpr Registration<T> component(std::string_view name, bool predicted = false, bool interpolated = false) {
    return {{Kind::Component, name, Direction::ServerToClient, false, predicted, interpolated}};
}
inline constexpr bool kMapped = true;
}  // namespace detail

// clang-format off
inline constexpr auto kRegistrations = std::tuple{
    detail::channel<ControlChannel>("shared::ControlChannel"),
    detail::to_server<ClientHello>("shared::ClientHello"),
    detail::to_client<ServerWelcome>("shared::ServerWelcome"),
    detail::to_client<WorldTime>("shared::WorldTime"),
    detail::input<MoveInput>("shared::MoveInput"),
    detail::component<PlayerId>("shared::PlayerId"),
    detail::component<PlayerName>("shared::PlayerName"),
    detail::component<GmTag>("shared::GmTag"),
    detail::component<NpcTag>("shared::NpcTag"),
    detail::component<Position>("shared::Position", true, true),
    detail::component<Facing>("shared::Facing", true),
    detail::component<combat::Health>("shared::combat::Health"),
    detail::component<combat::Level>("shared::combat::Level"),
    detail::component<stats::StatSheet>("shared::stats::StatSheet"),
    detail::to_server<stats::StatAction>("shared::stats::StatAction"),
    detail::component<combat::Holding>("shared::combat::Holding"),
    detail::component<combat::MobKind>("shared::combat::MobKind"),
    detail::component<combat::MobLevel>("shared::combat::MobLevel"),
    detail::component<pvp::PvpFlag>("shared::pvp::PvpFlag"),
    detail::component<combat::BossPhase>("shared::combat::BossPhase"),
    detail::component<workers::Worker>("shared::workers::Worker"),
    detail::component<workers::ShopStock>("shared::workers::ShopStock"),
    detail::to_client<combat::BossSlam>("shared::combat::BossSlam"),
    detail::to_server<combat::Attack>("shared::combat::Attack"),
    detail::to_server<combat::Hold>("shared::combat::Hold"),
    detail::to_client<combat::AttackFx>("shared::combat::AttackFx", detail::kMapped),
    detail::to_client<combat::CombatEvent>("shared::combat::CombatEvent", detail::kMapped),
    detail::component<items::GroundItem>("shared::items::GroundItem"),
    detail::to_client<items::InventorySnapshot>("shared::items::InventorySnapshot"),
    detail::to_client<items::ItemNotice>("shared::items::ItemNotice"),
    detail::to_server<items::InventoryAction>("shared::items::InventoryAction"),
    detail::to_server<items::ShopAction>("shared::items::ShopAction"),
    detail::to_server<items::Enhance>("shared::items::Enhance"),
    detail::to_server<trade::TradeRequest>("shared::trade::TradeRequest", detail::kMapped),
    detail::to_server<trade::TradeEdit>("shared::trade::TradeEdit"),
    detail::to_client<trade::TradeInvite>("shared::trade::TradeInvite"),
    detail::to_client<trade::TradeState>("shared::trade::TradeState"),
    detail::to_client<trade::TradeClosed>("shared::trade::TradeClosed"),
    detail::component<craft::DepletedNode>("shared::craft::DepletedNode"),
    detail::to_server<craft::Gather>("shared::craft::Gather"),
    detail::to_client<craft::GatherState>("shared::craft::GatherState"),
    detail::to_client<craft::NodeHit>("shared::craft::NodeHit"),
    detail::to_client<craft::ProfessionXp>("shared::craft::ProfessionXp"),
    detail::to_server<craft::Cast>("shared::craft::Cast"),
    detail::to_server<craft::Reel>("shared::craft::Reel"),
    detail::to_client<craft::FishState>("shared::craft::FishState"),
    detail::to_server<craft::Craft>("shared::craft::Craft"),
    detail::to_server<chat::ChatSend>("shared::chat::ChatSend"),
    detail::to_client<chat::ChatLine>("shared::chat::ChatLine", detail::kMapped),
    detail::to_server<chat::PartyCommand>("shared::chat::PartyCommand"),
    detail::to_client<chat::PartyInvite>("shared::chat::PartyInvite"),
    detail::to_client<chat::PartyState>("shared::chat::PartyState"),
    detail::to_server<chat::FriendCommand>("shared::chat::FriendCommand"),
    detail::to_client<chat::FriendList>("shared::chat::FriendList"),
    detail::to_server<chat::GmCommand>("shared::chat::GmCommand"),
    detail::to_server<chat::GuildCommand>("shared::chat::GuildCommand"),
    detail::to_client<chat::GuildInvite>("shared::chat::GuildInvite"),
    detail::to_client<chat::GuildState>("shared::chat::GuildState"),
    detail::to_server<market::MarketAction>("shared::market::MarketAction"),
    detail::to_client<market::MarketState>("shared::market::MarketState"),
    detail::to_client<market::MarketNotice>("shared::market::MarketNotice"),
    detail::to_server<mall::MallAction>("shared::mall::MallAction"),
    detail::to_client<mall::MallBag>("shared::mall::MallBag"),
    detail::to_client<mall::MallNotice>("shared::mall::MallNotice"),
    detail::to_client<mall::MallHistory>("shared::mall::MallHistory"),
    detail::to_server<pvp::SetPvp>("shared::pvp::SetPvp"),
    detail::to_client<territory::TerritoryState>("shared::territory::TerritoryState"),
    detail::to_server<travel::Ride>("shared::travel::Ride"),
    detail::to_client<travel::RideResult>("shared::travel::RideResult"),
    detail::to_server<items::PickUp>("shared::items::PickUp", detail::kMapped),
    detail::component<townsfolk::Townsfolk>("shared::townsfolk::Townsfolk"),
    detail::component<townsfolk::ShopLedger>("shared::townsfolk::ShopLedger"),
    detail::to_client<balance::BalanceNotice>("shared::balance::BalanceNotice"),
    detail::component<housing::Plot>("shared::housing::Plot"),
    detail::to_server<housing::HousingAction>("shared::housing::HousingAction"),
    detail::to_client<housing::HousingNotice>("shared::housing::HousingNotice"),
    detail::to_client<housing::TreasuryState>("shared::housing::TreasuryState"),
    detail::to_client<housing::BuildHit>("shared::housing::BuildHit"),
};
// clang-format on

inline constexpr std::size_t kRegistrationCount = std::tuple_size_v<decltype(kRegistrations)>;

template <class F>
constexpr void for_each_registration(F&& f) {
    std::apply([&](const auto&... r) { (f(r), ...); }, kRegistrations);
}

// The entries alone, in order.
inline constexpr std::array<Entry, kRegistrationCount> kEntries =
    std::apply([](const auto&... r) { return std::array<Entry, kRegistrationCount>{r.entry...}; }, kRegistrations);

namespace detail {
// A message is entity-mapped exactly when it can carry an entity; nothing else carries one.
template <class R>
constexpr bool mapping_consistent(const R& r) {
    constexpr bool carries = wire::has_entity<typename R::type>();
    return r.entry.kind == Kind::Message ? r.entry.entity_mapped == carries : !carries;
}
}  // namespace detail
static_assert(std::apply([](const auto&... r) { return (detail::mapping_consistent(r) && ...); }, kRegistrations));

// The shown position between two server values, `t` of the way from `from` to `to`; t outside
// 0..1 extrapolates along the same line.
Position interpolate(const Position& from, const Position& to, float t);

}  // namespace shared::protocol
