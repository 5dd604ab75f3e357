// The music's systems: combat heat, the choice of track, and the loops' fades.
#include "client/shell/music.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "client/shell/audio_systems.hpp"

namespace client::music {

namespace {

// String literals last as long as the program, so the views of them kept in MusicState and Loop
// stay valid.
constexpr std::string_view kVillage = "music.village";
constexpr std::string_view kForest = "music.forest";
constexpr std::string_view kCombat = "music.combat";
constexpr std::string_view kAmbForest = "amb.forest";
constexpr std::string_view kCampfire = "loop.campfire";

// One hit taken from a mob adds 2.0 and reaches this at once. Hits dealt add 1.0 and have to come
// quickly: two of them a second apart leave only 1.5.
constexpr float kEnterHeat = 2.0f;
constexpr float kHeatDecay = 0.5f;    // per second
constexpr float kCombatHold = 12.0f;  // seconds at least in combat
constexpr float kFightHold = 8.0f;    // seconds after the last hit
constexpr float kPlaceDelay = 3.0f;   // seconds on new ground before its track takes over

float now_secs(const engine::Time& t) { return static_cast<float>(t.elapsed_secs()); }

using LocalPlayers = engine::Query<engine::Entity, engine::With<player::LocalPlayer>>;
using ListenerPos = engine::Query<const shared::Position, engine::With<player::LocalPlayer>>;

// Cools the heat first and adds this frame's hits after, so a fresh hit counts in full when
// choose_music reads the heat next.
void combat_heat(engine::Res<engine::Time> time, engine::MessageReader<effects::CombatFx> events,
                 LocalPlayers local, engine::Query<engine::Has<shared::combat::MobKind>> mobs,
                 engine::ResMut<MusicState> state) {
    MusicState& s = *state;
    s.heat = std::max(s.heat - kHeatDecay * time->delta_secs(), 0.0f);
    auto me = local.single();
    if (!me) return;  // the messages stay unread
    // An entity the query cannot find counts as no mob.
    auto is_mob = [&](engine::Entity e) {
        auto has = mobs.get(e);
        return has && *has;
    };
    for (const effects::CombatFx& fx : events.read()) {
        if (fx.kind != effects::CombatEventKind::Hit) continue;
        // Stays zero for hits between others and for hits on or by anything but a mob; those
        // neither heat the music nor renew last_fight.
        float added = 0.0f;
        if (fx.target == *me && fx.source && is_mob(*fx.source)) added = 2.0f;
        else if (fx.source == *me && is_mob(fx.target)) added = 1.0f;
        if (added > 0.0f) {
            s.heat += added;
            s.last_fight = now_secs(*time);
        }
    }
}

// Names the track that should play; mix_loops makes it heard. place follows the ground at once,
// while track follows place with a delay, and a fight overrides both.
void choose_music(engine::Res<engine::Time> time, engine::OptRes<shared::world::WorldMap> world, ListenerPos player,
                  engine::ResMut<MusicState> state) {
    if (!world) return;
    MusicState& s = *state;
    const shared::Position* pos = player.single();
    // Without a single player the village plays at once; the place and any running fight keep
    // their values for when the player is back.
    if (!pos) {
        s.track = kVillage;
        return;
    }
    const float now = now_secs(*time);
    // Ground without a track of its own changes nothing, so crossing a dirt road does not restart
    // the delay. Stepping into the forest at 10 s sets place then, and the track follows at 13 s.
    if (auto key = place_track(world->ground_at(pos->x, pos->y)); key && key != s.place) {
        s.place = key;
        s.place_since = now;
    }
    // A fight begun at 100 s lasts at least until 112 s; a last hit at 110 s stretches it to 118
    // s.
    if (s.combat_since) {
        // Heat still at the entry level holds the fight too, so the track never drops out of
        // combat for a frame only to enter it again.
        if (now - *s.combat_since < kCombatHold || now - s.last_fight < kFightHold || s.heat >= kEnterHeat) {
            s.track = kCombat;
            return;
        }
    } else if (s.heat >= kEnterHeat) {
        s.combat_since = now;
        s.track = kCombat;
        return;
    }
    s.combat_since.reset();
    // The delay applies between two place tracks only: the first track, and the one after a fight,
    // are taken straight away.
    if (!s.track || s.track == kCombat || now - s.place_since >= kPlaceDelay) {
        // Calm without a place yet (the player has stood only on dirt or water) is the village:
        // the combat track must not outlast the fight.
        if (s.place) s.track = s.place;
        else if (!s.track || s.track == kCombat) s.track = kVillage;
    }
}

struct Campfires {
    std::vector<shared::Vec2> at;
};

void mix_loops(engine::Res<engine::Time> time, engine::Res<MusicState> state, engine::Res<audio::Catalog> catalog,
               engine::Res<audio::Mixer> mixer, engine::OptRes<audio::SoundBanks> banks, ListenerPos player,
               engine::OptRes<shared::world::WorldMap> world,
               engine::Query<Loop, engine::Opt<engine::audio::AudioSink>> loops, engine::Local<Campfires> fires,
               engine::Commands commands) {
    if (!banks) return;
    const shared::Position* pos = player.single();
    const float now = now_secs(*time);
    const float dt = time->delta_secs();

    // The props are searched only when the map changes; the positions are kept between frames in
    // the system's own Campfires.
    if (world && world.is_changed()) {
        fires->at.clear();
        for (const auto& prop : world->props)
            if (prop.kind == shared::world::PropKind(shared::world::PropKind::Campfire)) fires->at.push_back(prop.pos);
    }
    float campfire = 0.0f;
    if (pos && world) {
        const audio::SoundDef* def = catalog->find(kCampfire);
        float range = def ? def->range : 200.0f;
        // The nearest fire sets the level; several fires do not add up.
        for (shared::Vec2 f : fires->at)
            campfire = std::max(campfire, campfire_level(std::hypot(f.x - pos->x, f.y - pos->y), range));
    }
    // At most one of the three music keys has target 1, so a change of track is a crossfade: the
    // old loop falls while the new one rises. The forest ambience stays faintly on at 0.35 outside
    // the forest.
    const std::pair<std::string_view, float> targets[] = {
        {kVillage, state->track == kVillage ? 1.0f : 0.0f},
        {kForest, state->track == kForest ? 1.0f : 0.0f},
        {kCombat, state->track == kCombat ? 1.0f : 0.0f},
        {kAmbForest, !pos ? 0.0f : state->place == kForest ? 1.0f : 0.35f},
        {kCampfire, campfire},
    };

    for (auto [key, target] : targets) {
        bool found = false;
        for (auto [loop, sink] : loops) {
            if (loop.read().key != key) continue;
            found = true;
            Loop& l = *loop;
            l.target = target;
            float rate = fade_rate(l.bus, target > l.level, l.fade_in);
            l.level = step_level(l.level, target, rate, dt);
            // The level above moves even while the entity has no sink, so the sink joins the fade
            // where it stands.
            if (sink) {
                const audio::SoundDef* def = catalog->find(key);
                float v = def ? def->volume : 1.0f;
                float g = mixer->muted ? 0.0f : mixer->master * mixer->bus_volume(l.bus);
                engine::audio::AudioSink& s = *sink;
                // The level is squared for the volume: a level of 0.5 gives a quarter of the full
                // gain.
                s.set_volume(v * g * l.level * l.level);
                // A silent loop is paused, not removed, and plays again once its level rises.
                if (l.level <= 0.0f) {
                    if (!s.is_paused()) s.pause();
                } else if (s.is_paused()) {
                    s.play();
                }
            }
            break;
        }
        // A loop is created the first time its key is wanted, then reused. When its definition or
        // clips are missing, the next frame tries again.
        if (found || target <= 0.0f) continue;
        const audio::SoundDef* def = catalog->find(key);
        const auto* clips = banks->find(key);
        if (!def || !clips || clips->empty()) continue;
        float fade_in = key == kCombat ? 0.6f : 3.0f;
        // Starts silent at level 0; later frames find it by its key and fade it in.
        commands.spawn(Loop{key, 0.0f, target, fade_in, def->bus},
                       engine::audio::AudioPlayer{(*clips)[loop_variant(now, clips->size())]},
                       engine::audio::PlaybackSettings{.mode = engine::audio::PlaybackMode::Loop, .volume = 0.0f});
    }
}

}  // namespace

// Caves share the forest's track, and a kind not named here falls to the village's.
std::optional<std::string_view> place_track(shared::world::GroundKind ground) {
    using G = shared::world::GroundKind;
    switch (ground) {
        case G::Dirt:
        case G::Water: return std::nullopt;
        case G::ForestFloor:
        case G::CaveFloor:
        case G::CaveWall:
        case G::CaveFloorPurple:
        case G::CaveWallPurple: return kForest;
        default: return kVillage;
    }
}

// Off the music bus a full fade takes 2 s either way. Music falls in 2.5 s and rises in fade_in
// seconds, which must not be zero: 0.6 gives about 1.67 per second.
float fade_rate(audio::Bus bus, bool rising, float fade_in) {
    if (bus != audio::Bus::Music) return 0.5f;
    return rising ? 1.0f / fade_in : 0.4f;
}

// From 0.9 towards 1 at rate 0.5 with dt = 0.4 the step is 0.2, and the result stops at 1, not
// 1.1.
float step_level(float level, float target, float rate, float dt) {
    float step = rate * dt;
    return level < target ? std::min(level + step, target) : std::max(level - step, target);
}

// Squared, so it drops quickly near the fire: 100 away with range 200 gives 0.25, and from 200 on
// it is 0. The range must be above zero.
float campfire_level(float distance, float range) {
    float x = std::clamp(1.0f - distance / range, 0.0f, 1.0f);
    return x * x;
}

// At 2.25 s with 4 variants, 2250 modulo 4 picks index 2. n must not be zero; mix_loops skips
// empty clip lists before calling.
std::size_t loop_variant(float now, std::size_t n) {
    double ms = std::floor(static_cast<double>(now) * 1000.0);
    constexpr double kMax = 18446744073709551615.0;
    // Negative and NaN times become 0, and values from the limit up are capped, since casting a
    // double outside the integer's range is undefined.
    std::uint64_t count = !(ms > 0.0) ? 0 : ms >= kMax ? std::numeric_limits<std::uint64_t>::max()
                                                       : static_cast<std::uint64_t>(ms);
    return static_cast<std::size_t>(count % n);
}

// Chained so that a hit passes through heat, track and fade within one frame.
void MusicPlugin::build(engine::App& app) const {
    app.init_resource<MusicState>().add_systems(engine::Schedule::Update,
                                                engine::systems(combat_heat, choose_music, mix_loops).chain());
}

}  // namespace client::music
