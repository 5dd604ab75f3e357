// Loot flight: the copy of a taken item flying to its taker, its trail and its burst.
#include "client/actors/loot_fly.hpp"

#include <cmath>
#include <numbers>

#include "client/actors/dice.hpp"
#include "client/actors/loot_glow.hpp"
#include "client/actors/player.hpp"
#include "client/common/sfx.hpp"
#include "client/world_view/lighting.hpp"
#include "client/world_view/render.hpp"
#include "engine/scene/sprite.hpp"
#include "engine/scene/transform.hpp"
#include "shared/protocol/items.hpp"
#include "shared/protocol/session.hpp"

namespace client::loot_fly {

namespace {

using engine::Commands;
using engine::Entity;
using shared::Vec2;

// Sends a copy of an item towards a player when its GroundItem component goes. The observer
// item_left_ground picks the nearest player in reach and spawns a copy with a Flying component. In
// later frames fly reads that component, places the copy with flight_point, drops specks along the
// way and ends the flight with a burst. fade_specks then ages the specks of both trail and burst
// until they expire. The observer and fly draw from one shared FlyRng, so an extra draw in either
// shifts the numbers the other gets.
float round_half_away(float v) { return std::round(v); }

void item_left_ground(engine::Trigger<engine::OnRemove<shared::items::GroundItem>> trigger,
                      engine::Query<const shared::Position, const engine::Transform, const engine::Sprite,
                                    engine::Opt<const loot_glow::Glowing>>
                          items,
                      engine::Query<Entity, const shared::Position, engine::Has<player::LocalPlayer>, engine::With<shared::PlayerId>>
                          players,
                      engine::ResMut<FlyRng> rng, engine::OptRes<loot_glow::Halo> halo,
                      engine::OptResMut<lighting::LightMaterial> shared,
                      engine::OptResMut<engine::Assets<engine::Material>> materials, engine::MessageWriter<audio::Sfx> sfx,
                      Commands commands) {
    // An entity without a position, a transform or a sprite does not match the query, so an item
    // that was never drawn leaves without a flight. The glow is optional and does not decide
    // whether the copy flies.
    auto item = items.get(trigger.target());
    if (!item) return;
    auto [pos, transform, sprite, glow] = *item;
    std::optional<Entity> target;
    bool local = false;
    float best = 0;
    for (auto [e, p, is_local] : players) {
        const float d = std::hypot(p.x - pos.x, p.y - pos.y);
        // The test on target lets the first player in reach through although best starts at 0.
        // After that only a strictly smaller distance replaces it: players met at 90, 60 and 60
        // give the second. The local flag moves together with the target.
        if (d <= kFlyReach && (!target || d < best)) {
            target = e;
            best = d;
            local = is_local;
        }
    }
    if (!target) return;
    const float r = rng->next();
    engine::Sprite copy = sprite;
    copy.color = engine::Srgba::WHITE;
    copy.anchor = engine::Anchor::center();
    // The drawn translation is the start, not the Position, so the flight begins where the item
    // was last shown, bob included.
    const Vec2 start{transform.translation.x, transform.translation.y};
    const Entity flying = commands
                              .spawn(std::move(copy), engine::Transform::from_xyz(start.x, start.y, 0), render::YSort{pos.y - 40},
                                     Flying{*target, start, (r - 0.5f) * 36, 0, 0, local})
                              .id();
    // An item taken before it got its Glowing component has no tint yet, so its copy flies with
    // the white glow.
    if (halo)
        loot_glow::halo_bundle(commands, flying, halo->image, glow ? glow->colour : loot_glow::kWhiteGlow,
                               shared ? &*shared : nullptr, materials ? &*materials : nullptr);
    sfx.write(audio::Sfx{"loot.fly", Vec2{pos.x, pos.y}});
}

// Rounds the spawn point to whole units; fade_specks later adds fractional steps to it without
// rounding again.
void spawn_speck(Commands& commands, Vec2 at, float ysort, engine::Srgba colour, float size, Speck speck) {
    engine::Sprite sprite;
    sprite.color = colour;
    sprite.custom_size = engine::Vec2{size, size};
    commands.spawn(std::move(sprite), engine::Transform::from_xyz(round_half_away(at.x), round_half_away(at.y), 0),
                   render::YSort{ysort}, speck);
}

// Works out the place afresh each frame from the start, the elapsed time and the target's present
// position instead of adding up steps. A target that moves bends the path, yet the copy still
// arrives when kFlightSecs is over.
void fly(engine::Res<engine::Time> time,
         engine::Query<Entity, Flying, engine::Transform, render::YSort, engine::Sprite> copies,
         engine::Query<const shared::Position> targets, engine::ResMut<FlyRng> rng, engine::MessageWriter<audio::Sfx> sfx,
         Commands commands) {
    const float dt = time->delta_secs();
    for (auto [e, flying_mut, transform, ysort, sprite] : copies) {
        Flying& f = *flying_mut;
        f.elapsed += dt;
        const float el = f.elapsed;
        const shared::Position* target = targets.get(f.target);
        // A target that is gone, or has lost its position, ends the flight at once, without burst
        // or sound.
        if (!target) {
            commands.entity(e).despawn();
            continue;
        }
        const Vec2 g{target->x, target->y + 26};
        const Vec2 m = flight_point(f.start, g, f.side, el);
        transform->translation.x = round_half_away(m.x);
        transform->translation.y = round_half_away(m.y);
        ysort->key = target->y - 40;
        // Shrinks with the square of the progress: full size at the start, 0.8875 halfway, 0.55 on
        // arrival.
        const float s = 1 - 0.45f * (el / kFlightSecs) * (el / kFlightSecs);
        transform->scale = {s, s, s};
        // The sine is shifted into 0 to 1 and weighted by the progress, so the shimmer towards
        // pale yellow starts at nothing and grows to a share of about 0.6. The mix is made in
        // linear colour.
        const float k = (el / kFlightSecs) * (0.5f * std::sin(30 * el) + 0.5f) * 0.6f;
        sprite->color = engine::LinearRgba{1, 1, 1, 1}.mix(engine::Srgba{1.0f, 0.95f, 0.7f, 1.0f}.to_linear(), k).to_srgba();
        f.trail_timer += dt;
        // A loop, because a long frame can owe several specks. From an empty timer, a frame of
        // 0.06 s drops two and carries 0.01 s over.
        while (f.trail_timer > 0.025f) {
            f.trail_timer -= 0.025f;
            // Separate declarators run from left to right, which keeps the order of the draws
            // fixed.
            const float r1 = rng->next(), r2 = rng->next(), r3 = rng->next();
            const Vec2 at{m.x + (r1 - 0.5f) * 6, m.y + (r2 - 0.5f) * 6};
            spawn_speck(commands, at, at.y - 41, engine::Srgba{1.0f, 0.86f, 0.45f, 0.9f}, 1, Speck{{0, 10}, 0, 0.3f + 0.2f * r3});
        }
        // On the last frame the copy has already been moved, and flight_point stops at the arrival
        // point, so the burst starts where the copy is.
        if (el < kFlightSecs) continue;
        // Ten directions 36 degrees apart, each turned by 0.4 * r radians so the ring looks
        // uneven. Colours alternate, and specks 0, 3, 6 and 9 are the large ones.
        for (int k2 = 0; k2 < 10; ++k2) {
            const float r = rng->next(), r_speed = rng->next();
            const float theta = 0.4f * r + 2 * std::numbers::pi_v<float> * static_cast<float>(k2) / 10;
            const float speed = 30 + 25 * r_speed;
            const engine::Srgba colour = k2 % 2 == 0 ? engine::Srgba{1.0f, 0.95f, 0.7f, 1.0f} : engine::Srgba{1.0f, 0.8f, 0.35f, 1.0f};
            const float size = k2 % 3 == 0 ? 2.0f : 1.0f;
            spawn_speck(commands, g, g.y - 41, colour, size, Speck{{std::cos(theta) * speed, std::sin(theta) * speed}, 0, 0.35f});
        }
        // A flight to the local player sends the sound without a position; one to another player
        // places it at the arrival point.
        sfx.write(audio::Sfx{"loot.collect", f.to_local_player ? std::nullopt : std::optional<Vec2>(g)});
        commands.entity(e).despawn();
    }
}

void fade_specks(engine::Res<engine::Time> time, engine::Query<Entity, Speck, engine::Transform, engine::Sprite> specks,
                 Commands commands) {
    const float dt = time->delta_secs();
    for (auto [e, speck_mut, transform, sprite] : specks) {
        Speck& s = *speck_mut;
        s.age += dt;
        // Checked before the division by life below, so a speck with a life of 0 is removed and
        // never divided by.
        if (s.age >= s.life) {
            commands.entity(e).despawn();
            continue;
        }
        const float drag = 1 - 4 * dt;
        s.velocity = {s.velocity.x * drag, s.velocity.y * drag};
        transform->translation.x += s.velocity.x * dt;
        transform->translation.y += s.velocity.y * dt;
        // Overwrites the alpha the speck was spawned with. The square makes it fade early: at half
        // its life it is down to 0.25.
        const float fade = 1 - s.age / s.life;
        sprite->color.alpha = fade * fade;
    }
}

}  // namespace

float FlyRng::next() { return dice::xorshift_unit(state); }

// A pure function of its arguments. The hop slows as it rises: at half of kHopSecs k is 0.5 and
// the height 10.5 of 14. The swoop starts from the top of the hop, so the two parts join without a
// jump.
Vec2 flight_point(Vec2 start, Vec2 g, float side, float e) {
    if (e < kHopSecs) {
        const float k = 1 - e / kHopSecs;
        return {start.x, start.y + 14 * (1 - k * k)};
    }
    // The clamp holds the copy at g when the last frame overshoots the flight time. Cubing makes
    // the swoop start slowly and arrive fast: at half the time j is only 0.125.
    const float u = std::min((e - kHopSecs) / kSwoopSecs, 1.0f);
    const float j = u * u * u;
    const Vec2 k{start.x, start.y + 14};
    const Vec2 d{g.x - k.x, g.y - k.y};
    const float len = std::hypot(d.x, d.y);
    Vec2 perp{0, 0};
    // With the player exactly at the top of the hop the length is 0 and the division would give
    // NaN; the curve then keeps its lift but has no sideways bend.
    if (len > 0 && std::isfinite(len)) perp = {-d.y / len, d.x / len};
    // The middle control point of a quadratic Bezier curve, which passes at half this offset. From
    // (0, 0) to (100, 0) with side 10, h is (50, 28) and the curve at j = 0.5 is at (50, 14).
    const Vec2 h{(k.x + g.x) / 2 + side * perp.x, (k.y + g.y) / 2 + side * perp.y + 18};
    const float a = (1 - j) * (1 - j), b = 2 * (1 - j) * j, c = j * j;
    return {a * k.x + b * h.x + c * g.x, a * k.y + b * h.y + c * g.y};
}

void LootFlyPlugin::build(engine::App& app) const {
    app.init_resource<FlyRng>();
    app.add_message<audio::Sfx>();
    app.add_observer(item_left_ground);
    app.add_systems(engine::Schedule::PostUpdate,
                    engine::systems(fly, fade_specks).after(render::DrawPhase::Bodies).before(render::DrawPhase::Camera));
}

}  // namespace client::loot_fly
