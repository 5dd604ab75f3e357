// Decodes arbitrary bytes as each session, identity, combat and PvP type (and the input message).
#include "fuzz_protocol.hpp"
#include "shared/protocol/session.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace shared;
    return fuzzing::decode_family<ClientHello, ServerWelcome, WorldTime, MoveInput, InputMessage, PlayerId, PlayerName,
                                  GmTag, NpcTag, Position, Facing, combat::Health, combat::Level, stats::StatSheet,
                                  stats::StatAction, combat::Holding, combat::MobKind, combat::MobLevel, pvp::PvpFlag,
                                  combat::BossPhase, combat::BossSlam, combat::Attack, combat::Hold, combat::AttackFx,
                                  combat::CombatEvent, pvp::SetPvp>(data, size);
}
