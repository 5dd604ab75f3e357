// The audio module's systems and observer, shared between its source files.
#pragma once

#include <array>

#include "client/actors/effects.hpp"
#include "client/actors/player.hpp"
#include "client/common/inventory.hpp"
#include "client/shell/audio.hpp"
#include "engine/audio/plugin.hpp"
#include "engine/scene/input.hpp"
#include "shared/items.hpp"
#include "shared/movement.hpp"
#include "shared/protocol/session.hpp"
#include "shared/world.hpp"

namespace client::audio {

inline constexpr std::string_view kLogTarget = "client::audio";

// Startup: one bank per table key from its variant folder on disk.
void load_banks(engine::Res<Catalog> catalog, engine::ResMut<engine::audio::AudioAssets> assets,
                engine::Commands commands);

// Monsters removed lately with their kind and last position, so that a death event read after
// its monster's removal still sounds where the monster fell. Entries live kRemainsSecs.
struct MobRemains {
    struct Entry {
        engine::Entity entity;
        shared::combat::MobKind kind;
        shared::Vec2 at;
        float removed_at = 0.0f;
    };
    static constexpr float kRemainsSecs = 2.0f;
    std::vector<Entry> entries;
};

// What equip_sounds remembers of the equipment between runs.
struct EquipMemory {
    enum class Phase : std::uint8_t {
        Unset,            // not run yet
        AwaitingServer,   // holds the empty inventory made at start; the server's first one is next
        Live,             // differences are sounded
    };
    using SlotState = std::optional<std::pair<std::uint16_t, std::uint64_t>>;  // item, extra value
    Phase phase = Phase::Unset;
    std::array<SlotState, shared::items::kEquipSlots> slots{};
};

using Bodies = engine::Query<const shared::Position, engine::Opt<const shared::combat::MobKind>,
                             engine::Has<player::LocalPlayer>>;

void read_mute_keys(engine::OptRes<engine::ButtonInput<engine::KeyCode>> keys, engine::OptRes<engine::InterfaceFocus> focus,
                    engine::ResMut<MuteKeys> mute);
void toggle_mute(engine::OptRes<MuteKeys> keys, engine::ResMut<Mixer> mixer);
void combat_sounds(engine::MessageReader<effects::CombatFx> events, Bodies bodies, engine::Res<engine::Time> time,
                   engine::ResMut<MobRemains> remains, engine::MessageWriter<Sfx> sfx);
void swing_sounds(engine::MessageReader<effects::SwingFx> swings, Bodies bodies, engine::MessageWriter<Sfx> sfx);
void footstep_sounds(engine::MessageReader<Footstep> steps, engine::OptRes<shared::world::WorldMap> world,
                     engine::Query<engine::Has<shared::PlayerId>, engine::Has<player::LocalPlayer>> walkers,
                     engine::MessageWriter<Sfx> sfx);
void equip_sounds(engine::OptRes<inventory::LocalInventory> inventory, engine::OptRes<shared::items::ItemDb> items,
                  engine::Local<EquipMemory> memory, engine::MessageWriter<Sfx> sfx);
void play_sfx(engine::MessageReader<Sfx> requests, engine::Res<Catalog> catalog, engine::OptRes<SoundBanks> banks,
              engine::Res<Mixer> mixer, engine::Res<engine::Time> time, engine::ResMut<SfxState> state,
              engine::Query<const Voice> voices,
              engine::Query<const shared::Position, engine::With<player::LocalPlayer>> listener,
              engine::Local<std::vector<std::string_view>> started, engine::Commands commands);
void mob_death_sound(engine::Trigger<engine::OnRemove<shared::combat::MobKind>> removed,
                     engine::Query<const shared::Position> positions, engine::Res<engine::Time> time,
                     engine::ResMut<MobRemains> remains);

}  // namespace client::audio
