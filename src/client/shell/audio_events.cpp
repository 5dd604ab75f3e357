// Game events turned into sound requests: the mute key, combat, swings, footsteps, equipment
// changes and monster deaths.
#include <algorithm>

#include "client/shell/audio_systems.hpp"

namespace client::audio {

namespace {

// A request's position: none when the local player is involved (heard at full loudness).
std::optional<shared::Vec2> where(const shared::Position& p, bool local) {
    if (local) return std::nullopt;
    return shared::Vec2{p.x, p.y};
}

}  // namespace

void read_mute_keys(engine::OptRes<engine::ButtonInput<engine::KeyCode>> keys, engine::OptRes<engine::InterfaceFocus> focus,
                    engine::ResMut<MuteKeys> mute) {
    using engine::KeyCode;
    // Starting from a fresh value means that typing in the interface, or having no keyboard
    // resource, clears the chord instead of keeping last frame's keys.
    MuteKeys next;
    if (keys && !(focus && focus->typing)) {
        // Ctrl let go within the frame M went down still makes the chord (a quick Ctrl+M).
        const auto held = [&](KeyCode k) { return keys->pressed(k) || keys->just_released(k); };
        next.ctrl_held = held(KeyCode::ControlLeft) || held(KeyCode::ControlRight);
        next.m_pressed = keys->just_pressed(KeyCode::KeyM);
    }
    // Comparing through read() first avoids a mutable access, and so a change mark, in frames
    // where the keys stay the same.
    if (mute.read() != next) *mute = next;
}

void toggle_mute(engine::OptRes<MuteKeys> keys, engine::ResMut<Mixer> mixer) {
    // m_pressed comes from just_pressed, so holding the chord down does not flip the mixer again.
    if (keys && keys->ctrl_held && keys->m_pressed) mixer->muted = !mixer->muted;
}

void combat_sounds(engine::MessageReader<effects::CombatFx> events, Bodies bodies, engine::Res<engine::Time> time,
                   engine::ResMut<MobRemains> remains, engine::MessageWriter<Sfx> sfx) {
    using effects::CombatEventKind;
    const float now = static_cast<float>(time->elapsed_secs());
    auto& gone = remains->entries;
    // Old entries go before any event is looked up, so a monster removed without a death event
    // does not stay in the list. With now at 10.0, an entry from 7.9 is dropped and one from 8.0
    // is kept, as the test is strict.
    std::erase_if(gone, [&](const MobRemains::Entry& e) { return now - e.removed_at > MobRemains::kRemainsSecs; });

    for (const effects::CombatFx& fx : events.read()) {
        auto target = bodies.get(fx.target);
        if (fx.kind == CombatEventKind::Death && !target) {
            // The monster may already be gone: its death still sounds where it fell.
            auto it = std::find_if(gone.begin(), gone.end(), [&](const auto& e) { return e.entity == fx.target; });
            if (it != gone.end()) {
                sfx.write({mob_sound_key(it->kind, "death"), it->at});
                // The entry is used up, so a second death event for the same entity finds nothing
                // and stays silent.
                gone.erase(it);
            }
            continue;
        }
        if (!target) continue;
        auto [target_pos, target_mob, target_local] = *target;
        // The attacker may be unnamed or already gone; both give an empty value, and the hit still
        // sounds from the target's side.
        auto attacker = fx.source ? bodies.get(*fx.source) : std::nullopt;
        // One local participant is enough: a hit the local player deals or takes carries no
        // position.
        bool local = target_local || (attacker && std::get<2>(*attacker));
        auto at = where(target_pos, local);
        switch (fx.kind) {
            case CombatEventKind::Heal: sfx.write({"item.potion", at}); break;
            case CombatEventKind::Death:
                // A monster's death keeps its position even when the local player struck the blow,
                // unlike its hurt sound. The death of another player, neither local nor a monster,
                // makes no sound.
                if (target_local) sfx.write({"player.death", std::nullopt});
                // Only a death event makes a monster's death sound; leaving view is silent.
                else if (target_mob) sfx.write({mob_sound_key(*target_mob, "death"), shared::Vec2{target_pos.x, target_pos.y}});
                break;
            case CombatEventKind::Hit:
                // A hit without a weapon is voiced as a monster's attack. When a monster hits the
                // local player, two requests are written, its attack and combat.hit_player, both
                // without a position. A weapon hit on a monster also gives two: combat.hit and the
                // monster's hurt.
                if (!fx.weapon) {
                    if (attacker) {
                        auto [attacker_pos, attacker_mob, attacker_local] = *attacker;
                        if (attacker_mob) sfx.write({mob_sound_key(*attacker_mob, "attack"), where(attacker_pos, local)});
                    }
                    sfx.write({"combat.hit_player", at});
                } else {
                    sfx.write({"combat.hit", at});
                }
                if (target_mob) sfx.write({mob_sound_key(*target_mob, "hurt"), at});
                break;
        }
    }
}

void mob_death_sound(engine::Trigger<engine::OnRemove<shared::combat::MobKind>> removed,
                     engine::Query<const shared::Position> positions, engine::Res<engine::Time> time,
                     engine::ResMut<MobRemains> remains) {
    // This observer plays nothing; it only leaves a record for combat_sounds to use if the death
    // event arrives later. Without a position there is nowhere to place the sound, so no record is
    // made.
    const shared::Position* p = positions.get(removed.target());
    if (!p) return;
    remains->entries.push_back({removed.target(), removed.value(), {p->x, p->y}, static_cast<float>(time->elapsed_secs())});
}

void swing_sounds(engine::MessageReader<effects::SwingFx> swings, Bodies bodies, engine::MessageWriter<Sfx> sfx) {
    for (const effects::SwingFx& swing : swings.read()) {
        auto body = bodies.get(swing.entity);
        if (!body) continue;
        auto [pos, mob, local] = *body;
        // Everything but the bow shares the swing sound.
        bool melee = swing.weapon != shared::combat::Weapon::Bow;
        sfx.write({melee ? "combat.swing" : "combat.bow", where(pos, local)});
    }
}

void footstep_sounds(engine::MessageReader<Footstep> steps, engine::OptRes<shared::world::WorldMap> world,
                     engine::Query<engine::Has<shared::PlayerId>, engine::Has<player::LocalPlayer>> walkers,
                     engine::MessageWriter<Sfx> sfx) {
    // Reading comes before the world check so that the reader moves past these steps; returning
    // first would leave them waiting for a later run.
    auto arrived = steps.read();
    if (!world) return;  // steps taken before the world is loaded are dropped, not played late
    for (const Footstep& step : arrived) {
        auto walker = walkers.get(step.entity);
        if (!walker) continue;
        auto [player, local] = *walker;
        // Only players' steps are heard; other walkers are skipped.
        if (!player) continue;
        // The ground is looked up where the step landed, since the walker may have moved on by
        // now.
        std::string_view key = footstep_key(world->ground_at(step.at.x, step.at.y));
        sfx.write({key, local ? std::nullopt : std::optional<shared::Vec2>(step.at)});
    }
}

void equip_sounds(engine::OptRes<inventory::LocalInventory> inventory, engine::OptRes<shared::items::ItemDb> items,
                  engine::Local<EquipMemory> memory, engine::MessageWriter<Sfx> sfx) {
    // A change elsewhere in the inventory also gets past this test; the slot comparison below then
    // finds no difference and stays silent.
    if (!inventory || !inventory.is_changed()) return;
    using Phase = EquipMemory::Phase;
    std::array<EquipMemory::SlotState, shared::items::kEquipSlots> now{};
    bool any = false;
    for (std::size_t i = 0; i < now.size(); ++i) {
        if (const auto& stack = inventory->inventory.equipment[i]) {
            now[i] = std::pair{stack->item, stack->uid};
            any = true;
        }
    }
    EquipMemory& m = *memory;
    if (m.phase != Phase::Live) {
        // The inventory made at start is empty, so the server's first one would sound as a burst
        // of equips; it is only remembered. One that already holds equipment is the server's.
        m.phase = m.phase == Phase::Unset && !any ? Phase::AwaitingServer : Phase::Live;
        // An empty first inventory is stored and the next change is stored silently too, so sounds
        // begin with the third. If the first already holds equipment, sounds begin with the
        // second.
        m.slots = now;
        return;
    }
    for (std::size_t i = 0; i < now.size(); ++i) {
        // Item and uid are both compared, so swapping a piece for another of the same item counts
        // as a change. Such a swap plays only the equip sound, because the slot is never seen
        // empty.
        if (now[i] == m.slots[i]) continue;
        if (!now[i]) {
            sfx.write({"ui.drop_slot", std::nullopt});
            continue;
        }
        // Without the item table, or for an item it does not know, the armor sound is used.
        const shared::items::ItemDef* def = items ? items->def(now[i]->first) : nullptr;
        bool tool = def && std::holds_alternative<shared::items::Tool>(def->kind);
        sfx.write({tool ? "item.equip_weapon" : "item.equip_armor", std::nullopt});
    }
    m.slots = now;
}

}  // namespace client::audio
