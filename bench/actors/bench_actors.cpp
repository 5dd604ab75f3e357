// CPU time of the world's actors in a frame (goal: under 1 ms): 100 players and 100 monsters walk
// in circles, each player with its body, shadow and name label placed every frame, and a hit
// lands on a monster every few frames (impact, sparks, lunge, shake). Headless: the frame holds
// only the actors' plugins and the walk animation, so its time is theirs. Prints the mean and the
// worst frame, beside the same frame without any actor. Then, with a display, the whole village
// frame in a window (village_frames.cpp).
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "../frame_times.hpp"
#include "../headless_view.hpp"
#include "client/actors/effects_fx.hpp"
#include "client/actors/mobs.hpp"
#include "client/actors/player.hpp"
#include "client/actors/player_body.hpp"
#include "client/actors/player_input.hpp"
#include "client/world_view/anim.hpp"
#include "client/world_view/render.hpp"
#include "net/replication.hpp"
#include "shared/protocol/session.hpp"
#include "village_frames.hpp"

namespace {

// Counted per kind: each spawn pass makes one player and one monster, so 100 gives 200 walkers.
// The text printed in main spells the number out and has to be changed along with it.
constexpr int kActors = 100;
constexpr int kWarmup = 30;
constexpr int kMeasured = 600;

// A circle's centre and radius, with the starting angle in radians. It is kept beside the entity
// in a plain vector, so the benchmark itself moves the actors.
struct Walker {
    float cx = 0, cy = 0, r = 0, phase = 0;
};

struct Figures {
    bench::FrameTimes frames;
    std::size_t bodies = 0, labels = 0, effects = 0;
};

Figures run(bool with_actors) {
    engine::App app;
    // One sixtieth of a second a frame, the same pace as t = f / 60 in the loop below, so movement
    // and effects do not depend on how fast the machine runs.
    app.world().resource_mut<engine::TimeSource>().manual_step = std::chrono::nanoseconds(16'666'667);
    app.configure_sets(engine::Schedule::PostUpdate, engine::sets(client::render::DrawPhase::Bodies, client::render::DrawPhase::Camera,
                                                                  client::render::DrawPhase::Overlays)
                                                         .chain());
    app.insert_resource(client::player::BotScript{});
    app.add_plugins(client::anim::AnimPlugin{}, client::player::PlayerPlugin{}, client::mobs::MobViewPlugin{},
                    client::effects::EffectsPlugin{});
    engine::World& w = app.world();
    bench::spawn_view(w);
    std::vector<std::pair<engine::Entity, Walker>> walkers;
    std::vector<engine::Entity> mobs;
    // Without actors both vectors stay empty, and the rest of the function runs unchanged as the
    // baseline.
    if (with_actors) {
        for (int i = 0; i < kActors; ++i) {
            const float fi = static_cast<float>(i);
            shared::PlayerId id;
            id.peer.value = shared::PeerId::Netcode{static_cast<std::uint64_t>(i)};
            const engine::Entity p = w.spawn(net::Replicated{}, id, shared::PlayerName{"Walker " + std::to_string(i)},
                                             shared::Position{}, shared::Facing{});
            w.insert(p, net::Interpolated{});
            // Player 0 circles (700, 400) at radius 30 and player 99 circles (1195, 796) at radius
            // 59.7; the phase of i radians keeps them out of step.
            walkers.push_back({p, {700 + 5 * fi, 400 + 4 * fi, 30 + fi * 0.3f, fi}});
            const engine::Entity m = w.spawn(net::Replicated{}, shared::Position{}, shared::Facing{},
                                             static_cast<shared::combat::MobKind>(i % 7));
            walkers.push_back({m, {1200 - 5 * fi, 800 - 3 * fi, 20 + fi * 0.2f, -fi}});
            mobs.push_back(m);
        }
    }
    bench::FrameTimes frames(kWarmup);
    for (int f = 0; f < kWarmup + kMeasured; ++f) {
        const float t = static_cast<float>(f) / 60.0f;
        // Moving the walkers stays outside the timed call, so its cost is not counted as the
        // actors'.
        for (auto& [e, wk] : walkers) {
            auto pos = w.get_mut<shared::Position>(e);
            pos->x = wk.cx + wk.r * std::cos(t + wk.phase);
            // The rate of change of y is r * cos(t + phase), so the sign of that cosine tells
            // whether y is growing (Up) or shrinking (Down).
            pos->y = wk.cy + wk.r * std::sin(t + wk.phase);
            *w.get_mut<shared::Facing>(e) = std::cos(t + wk.phase) > 0 ? shared::Facing::Up : shared::Facing::Down;
        }
        // Hits go round the monsters: frame 0 strikes monster 0, frame 6 monster 1, and frame 600
        // monster 0 again. Testing with_actors first also keeps the modulus by mobs.size() away
        // from an empty list.
        if (with_actors && f % 6 == 0) {
            const engine::Entity target = mobs[static_cast<std::size_t>(f / 6) % mobs.size()];
            w.write_message(client::effects::CombatFx{walkers.front().first, target, 5, client::effects::CombatEventKind::Hit,
                                                      shared::combat::Weapon::Sword, false});
        }
        frames.time([&] { app.update(); });
    }
    // The counts are taken once, after the last update, and show that the plugins really made
    // something to measure. An entity with both Effect and Spark counts once.
    return {std::move(frames), w.query<engine::Entity, engine::With<client::anim::WalkAnim>>().count(),
            w.query<engine::Entity, engine::With<client::player::NameLabel>>().count(),
            w.query<engine::Entity, engine::Or<engine::With<client::effects::Effect>, engine::With<client::effects::Spark>>>().count()};
}

}  // namespace

int main() {
    const Figures empty = run(false);
    const Figures actors = run(true);
    std::printf("frame without actors                 mean %6.3f ms  worst %6.3f ms\n", empty.frames.mean(),
                empty.frames.worst());
    std::printf("100 players + 100 monsters + effects mean %6.3f ms  worst %6.3f ms  (%d frames)\n", actors.frames.mean(),
                actors.frames.worst(), kMeasured);
    std::printf("at the end: %zu bodies, %zu name labels, %zu effects and sparks alive\n", actors.bodies, actors.labels,
                actors.effects);
    // Only the means are subtracted: the worst frames of two separate runs need not be the same
    // frame.
    std::printf("actors' own share                    mean %6.3f ms  (goal: under 1 ms)\n", actors.frames.mean() - empty.frames.mean());
    bench_actors::village_frames();
    return 0;
}
