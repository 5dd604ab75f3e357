// The registration table is the contract with the game server: the same names in the same order,
// the same directions, mappings, prediction and channel settings.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "shared/protocol/registry.hpp"

namespace shared::protocol {
namespace {

// In registration order; the peer compares exactly these.
constexpr std::string_view kNames[] = {
    "shared::ControlChannel", "shared::ClientHello", "shared::ServerWelcome", "shared::WorldTime",
    "shared::MoveInput", "shared::PlayerId", "shared::PlayerName", "shared::GmTag", "shared::NpcTag",
    "shared::Position", "shared::Facing", "shared::combat::Health", "shared::combat::Level",
    "shared::stats::StatSheet", "shared::stats::StatAction", "shared::combat::Holding", "shared::combat::MobKind",
    "shared::combat::MobLevel", "shared::pvp::PvpFlag", "shared::combat::BossPhase", "shared::workers::Worker",
    "shared::workers::ShopStock", "shared::combat::BossSlam", "shared::combat::Attack", "shared::combat::Hold",
    "shared::combat::AttackFx", "shared::combat::CombatEvent", "shared::items::GroundItem",
    "shared::items::InventorySnapshot", "shared::items::ItemNotice", "shared::items::InventoryAction",
    "shared::items::ShopAction", "shared::items::Enhance", "shared::trade::TradeRequest", "shared::trade::TradeEdit",
    "shared::trade::TradeInvite", "shared::trade::TradeState", "shared::trade::TradeClosed",
    "shared::craft::DepletedNode", "shared::craft::Gather", "shared::craft::GatherState", "shared::craft::NodeHit",
    "shared::craft::ProfessionXp", "shared::craft::Cast", "shared::craft::Reel", "shared::craft::FishState",
    "shared::craft::Craft", "shared::chat::ChatSend", "shared::chat::ChatLine", "shared::chat::PartyCommand",
    "shared::chat::PartyInvite", "shared::chat::PartyState", "shared::chat::FriendCommand", "shared::chat::FriendList",
    "shared::chat::GmCommand", "shared::chat::GuildCommand", "shared::chat::GuildInvite", "shared::chat::GuildState",
    "shared::market::MarketAction", "shared::market::MarketState", "shared::market::MarketNotice",
    "shared::mall::MallAction", "shared::mall::MallBag", "shared::mall::MallNotice", "shared::mall::MallHistory",
    "shared::pvp::SetPvp", "shared::territory::TerritoryState", "shared::travel::Ride", "shared::travel::RideResult",
    "shared::items::PickUp", "shared::townsfolk::Townsfolk", "shared::townsfolk::ShopLedger",
    "shared::balance::BalanceNotice", "shared::housing::Plot", "shared::housing::HousingAction",
    "shared::housing::HousingNotice", "shared::housing::TreasuryState", "shared::housing::BuildHit",
};

// Position matters as much as spelling: swapping two entries leaves the same set of names but
// fails at both places. A new registration needs its name inserted at the same place in kNames.
TEST(ProtocolRegistry, NamesInOrder) {
    // ASSERT rather than EXPECT, because the loop below indexes kNames up to the size of kEntries
    // and would read past its end if the table had grown.
    ASSERT_EQ(kEntries.size(), std::size(kNames));
    for (std::size_t i = 0; i < kEntries.size(); ++i) EXPECT_EQ(kEntries[i].name, kNames[i]) << "step " << i + 1;
}

// One pass over the table collects counts per kind and the names carrying each flag; the
// expectations after the loop then compare them with fixed values. The four kinds add up to 1 + 1
// + 55 + 21 = 78, the number of names in kNames.
TEST(ProtocolRegistry, KindsDirectionsAndMappings) {
    int channels = 0, inputs = 0, messages = 0, to_server = 0, components = 0;
    std::vector<std::string_view> mapped, predicted, interpolated;
    for (const Entry& e : kEntries) {
        // Channels, inputs and components each have one permitted direction, checked here per
        // entry. Messages may go different ways, so only those sent by the client are counted.
        // There is no default branch: an entry of a further kind would be counted nowhere.
        switch (e.kind) {
        case Kind::Channel: ++channels; EXPECT_EQ(e.direction, Direction::Both); break;
        case Kind::Input: ++inputs; EXPECT_EQ(e.direction, Direction::ClientToServer); break;
        case Kind::Component: ++components; EXPECT_EQ(e.direction, Direction::ServerToClient) << e.name; break;
        case Kind::Message:
            ++messages;
            if (e.direction == Direction::ClientToServer) ++to_server;
            break;
        }
        // The flags are gathered outside the switch, so a flag set on an entry of an unexpected
        // kind shows up in the lists as well.
        if (e.entity_mapped) mapped.push_back(e.name);
        if (e.predicted) predicted.push_back(e.name);
        if (e.interpolated) interpolated.push_back(e.name);
    }
    EXPECT_EQ(channels, 1);
    EXPECT_EQ(inputs, 1);
    EXPECT_EQ(messages, 55);
    EXPECT_EQ(to_server, 24);
    EXPECT_EQ(components, 21);
    // The lists fill in table order, so the expected names must stand in registration order too.
    // The extra parentheses keep the preprocessor from splitting the braced list at its commas.
    EXPECT_EQ(mapped, (std::vector<std::string_view>{"shared::combat::AttackFx", "shared::combat::CombatEvent",
                                                     "shared::trade::TradeRequest", "shared::chat::ChatLine",
                                                     "shared::items::PickUp"}));
    EXPECT_EQ(predicted, (std::vector<std::string_view>{"shared::Position", "shared::Facing"}));
    EXPECT_EQ(interpolated, (std::vector<std::string_view>{"shared::Position"}));

    // The messages the client sends, by name.
    std::vector<std::string_view> sent;
    // Repeats the selection behind to_server, but keeps the names: if one message turned to the
    // server and another away from it, the count of 24 would still match and only this list would
    // differ.
    for (const Entry& e : kEntries)
        if (e.kind == Kind::Message && e.direction == Direction::ClientToServer) sent.push_back(e.name);
    EXPECT_EQ(sent, (std::vector<std::string_view>{
                        "shared::ClientHello", "shared::stats::StatAction", "shared::combat::Attack",
                        "shared::combat::Hold", "shared::items::InventoryAction", "shared::items::ShopAction",
                        "shared::items::Enhance", "shared::trade::TradeRequest", "shared::trade::TradeEdit",
                        "shared::craft::Gather", "shared::craft::Cast", "shared::craft::Reel", "shared::craft::Craft",
                        "shared::chat::ChatSend", "shared::chat::PartyCommand", "shared::chat::FriendCommand",
                        "shared::chat::GmCommand", "shared::chat::GuildCommand", "shared::market::MarketAction",
                        "shared::mall::MallAction", "shared::pvp::SetPvp", "shared::travel::Ride",
                        "shared::items::PickUp", "shared::housing::HousingAction"}));
}

TEST(ProtocolRegistry, ChannelAndInputSettings) {
    EXPECT_EQ(static_cast<int>(kControlChannel.mode), 5);  // ordered reliable
    EXPECT_EQ(kControlChannel.resend_rtt_factor, 1.5f);
    EXPECT_EQ(kControlChannel.min_resend_delay.count(), 0);
    EXPECT_EQ(kControlChannel.send_interval.count(), 0);
    EXPECT_EQ(kControlChannel.priority, 1.0f);
    // The three flags share one expectation, so a failure does not tell which of them is false.
    EXPECT_TRUE(kControlChannel.layer_flag && kControlChannel.client_sends && kControlChannel.client_receives);
    EXPECT_EQ(kMoveInput.send_interval.count(), 0);
    EXPECT_EQ(kMoveInput.redundancy, 5u);
    EXPECT_EQ(kReplicationPriority, 1.0f);
    // A literal on purpose: raising the version must fail here. The "hello 37" row of the golden
    // table has its own literal and does not follow the constant.
    EXPECT_EQ(kProtocolVersion, 37u);
    // 37 is 0x25 and fits in one byte; from version 128 on, the greeting would take two.
    EXPECT_EQ(wire::encode(ClientHello{kProtocolVersion}), std::vector<std::uint8_t>{0x25});
}

TEST(ProtocolRegistry, PositionInterpolationAndComparison) {
    // The expected points follow a + (b - a) * t. For x at t = 0.5 that is 1.25 + 99.75 * 0.5 =
    // 51.125, and for y it is -3 + 10.5 * 0.5 = 2.25. All these numbers are exact in binary, so
    // they can be compared without a tolerance.
    const Position a{1.25f, -3.0f}, b{101.0f, 7.5f};
    struct Case {
        float t;
        Position expect;
    };
    // The factors 2 and -1 lie outside the segment and must extrapolate, not clamp: x becomes 1.25
    // + 199.5 = 200.75 and 1.25 - 99.75 = -98.5.
    for (const Case& c : {Case{0.0f, a}, Case{1.0f, b}, Case{0.5f, {51.125f, 2.25f}}, Case{2.0f, {200.75f, 18.0f}},
                          Case{-1.0f, {-98.5f, -13.5f}}}) {
        SCOPED_TRACE(c.t);
        EXPECT_EQ(interpolate(a, b, c.t), c.expect);
    }
    // Rollback compares exactly: one float step differs, a NaN always differs.
    Position p{10.0f, 20.0f};
    EXPECT_EQ(p, (Position{10.0f, 20.0f}));
    // With float arguments nextafter gives the closest float above 10, about 0.00000095 away, so
    // any tolerance in the comparison would make this fail.
    EXPECT_NE(p, (Position{std::nextafter(10.0f, 11.0f), 20.0f}));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Both sides are built from the same NaN, so a bytewise comparison would call them equal; the
    // members have to be compared as floats.
    EXPECT_NE((Position{nan, 0.0f}), (Position{nan, 0.0f}));
}

}  // namespace
}  // namespace shared::protocol
