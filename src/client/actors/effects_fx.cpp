// Combat effects: what a hit, a heal, a swing, a level-up or a death leaves on screen for a
// moment, and the camera shake of a hit on the local player.
#include "client/actors/effects_fx.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "client/actors/player.hpp"
#include "client/common/sfx.hpp"
#include "client/world_view/render.hpp"
#include "engine/scene/asset_server.hpp"
#include "engine/scene/transform.hpp"
#include "shared/protocol/session.hpp"

namespace client::effects {

namespace {

using engine::Commands;
using engine::Entity;
using shared::Vec2;

// Messages kept while the effect sheet is not there yet; more than this are old news.
constexpr std::size_t kMaxWaiting = 256;
// World units per second: an arrow with a reach of 210 is in the air for half a second.
constexpr float kArrowSpeed = 420.0f;
// Serves both as the cut-off in apply_lunges and as the length of the half wave in lunge_offset.
// They must agree for the body to be back in place when the lunge ends.
constexpr float kLungeTime = 0.14f;
constexpr const char* kToolSheet = "game/items/tools.png";

float round_half_away(float v) { return std::round(v); }

// Zero, infinite and NaN lengths give the zero vector, so a lunge between two bodies on the same
// spot simply does not move. The negated test is what catches NaN.
Vec2 unit(Vec2 d) {
    const float len = std::hypot(d.x, d.y);
    if (!(len > 0) || !std::isfinite(len)) return {};
    return {d.x / len, d.y / len};
}

engine::Sprite sheet_sprite(const FxAtlas& atlas, std::uint32_t cell) {
    engine::Sprite s = engine::Sprite::from_image(atlas.image);
    s.atlas = engine::TextureAtlas{atlas.layout, cell};
    return s;
}

// The effect needs at least one frame, because front() on an empty list is undefined. The sprite
// is built in its own statement, so the frame is read before the effect is moved away.
void spawn_fx(Commands& commands, const FxAtlas& atlas, Vec2 at, Effect effect) {
    engine::Sprite sprite = sheet_sprite(atlas, effect.frames.front());
    commands.spawn(std::move(sprite), engine::Transform::from_xyz(round_half_away(at.x), round_half_away(at.y), 20),
                   std::move(effect));
}

// Sparks are plain coloured squares without a picture, so they need no sheet. Their depth of 21
// puts them over the effects at 20, and the same seed gives the same burst.
void burst_sparks(Commands& commands, Vec2 at, engine::Srgba colour, std::uint32_t count, std::uint32_t seed) {
    for (std::uint32_t i = 0; i < count; ++i) {
        const SparkShape shape = spark_shape(i, seed);
        engine::Sprite sprite;
        sprite.color = colour;
        sprite.custom_size = engine::Vec2{shape.size, shape.size};
        commands.spawn(std::move(sprite), engine::Transform::from_xyz(round_half_away(at.x), round_half_away(at.y), 21),
                       Spark{shape.vel, 0, 0.35f});
    }
}

// Starts the age at 0. For a single frame the fps has no influence, as effect_cell then always
// gives that frame.
Effect recipe(std::vector<std::uint32_t> frames, float fps, float life, float rise) {
    return Effect{std::move(frames), fps, 0, life, rise};
}

void load_fx_atlas(engine::OptResMut<engine::AssetServer> server, engine::OptResMut<engine::Assets<engine::Image>> images,
                   engine::ResMut<engine::Assets<engine::TextureAtlasLayout>> layouts, Commands commands) {
    FxAtlas atlas;
    atlas.layout = layouts->add(engine::TextureAtlasLayout::from_grid({32, 32}, 4, 2));
    if (server && images) atlas.image = server->load_image(*images, kFxSheet);
    // The presence of this resource is what spawn_effects, show_swings and level_up_burst wait
    // for. It is inserted even without an asset server; the atlas then keeps its default image
    // handle.
    commands.insert_resource(atlas);
}

using Targets = engine::Query<const shared::Position, engine::Opt<const shared::combat::MobKind>, engine::Has<player::LocalPlayer>>;

// Shows one message at the target's present position. A target without a position is skipped
// altogether, so even its shake and the attacker's lunge are left out.
void show_combat(const CombatFx& m, const FxAtlas& atlas, Targets& targets, Shake& shake, Commands& commands) {
    auto target = targets.get(m.target);
    if (!target) return;
    auto [pos, kind, local] = *target;
    const float x = pos.x, y = pos.y;
    switch (m.kind) {
        // Starts 12 above the target and rises 18 units a second for 0.6 s, about 11 units in all.
        case CombatEventKind::Heal: spawn_fx(commands, atlas, {x, y + 12}, recipe({kHealCell}, 1, 0.6f, 18)); return;
        case CombatEventKind::Death: return;  // the corpse comes with the kind's removal
        case CombatEventKind::Hit: break;
    }
    if (local) shake.remaining = 0.18f;
    if (m.source) {
        if (auto source = targets.get(*m.source)) {
            auto [from, source_kind, source_local] = *source;
            (void)source_local;
            // Only attackers with a mob kind lunge from here; a lunge for a weapon swing comes
            // from show_swings. Inserting over a running lunge starts it again from 0.
            if (source_kind) commands.entity(*m.source).insert(Lunge{unit({x - from.x, y - from.y}), 0});
        }
    }
    const float h = impact_height(kind ? std::optional(*kind) : std::nullopt);
    const Vec2 at{x, y + h};
    // Seeded by the target's entity index, so hits of the same sort on one target throw the same
    // spark pattern.
    const std::uint32_t seed = m.target.index();
    if (!m.weapon) {
        spawn_fx(commands, atlas, at, recipe({kBareImpactCell}, 1, 0.2f, 0));
        burst_sparks(commands, at, engine::Srgba{0.9f, 0.2f, 0.2f, 1}, 6, seed);
    } else {
        // At 14 frames a second the second cell comes after 1/14 = 0.071 s and stays until the
        // effect ends at 0.16 s.
        spawn_fx(commands, atlas, at, recipe({kImpactCells[0], kImpactCells[1]}, 14, 0.16f, 0));
        burst_sparks(commands, at, engine::Srgba{1.0f, 0.85f, 0.5f, 1}, 8, seed);
    }
}

// Update: every combat message once the sheet exists; before that they wait here.
void spawn_effects(engine::MessageReader<CombatFx> messages, engine::OptRes<FxAtlas> atlas, Targets targets,
                   engine::ResMut<Shake> shake, engine::Local<std::vector<CombatFx>> waiting, Commands commands) {
    // Messages are copied into the system's own list, so that those arriving before the sheet is
    // ready can still be shown in a later frame.
    for (const CombatFx& m : messages.read()) waiting->push_back(m);
    if (!atlas) {
        // Drops from the front, so the newest stay: with 300 waiting, the first 44 go.
        if (waiting->size() > kMaxWaiting) waiting->erase(waiting->begin(), waiting->end() - kMaxWaiting);
        return;
    }
    if (waiting->empty()) return;
    Shake& s = *shake;
    for (const CombatFx& m : *waiting) show_combat(m, *atlas, targets, s, commands);
    waiting->clear();
}

// What show_swings keeps between frames: the tool sheet's layout, made once, and the swings that
// came before the effect sheet.
struct ToolSheet {
    std::optional<engine::Handle<engine::TextureAtlasLayout>> layout;
    std::vector<SwingFx> waiting;
};

void show_swings(engine::MessageReader<SwingFx> messages, engine::OptRes<FxAtlas> atlas,
                 engine::Query<const shared::Position> positions, engine::OptResMut<engine::AssetServer> server,
                 engine::OptResMut<engine::Assets<engine::Image>> images,
                 engine::ResMut<engine::Assets<engine::TextureAtlasLayout>> layouts, engine::Local<ToolSheet> tools,
                 Commands commands) {
    for (const SwingFx& m : messages.read()) tools->waiting.push_back(m);
    if (!atlas) {
        auto& w = tools->waiting;
        if (w.size() > kMaxWaiting) w.erase(w.begin(), w.end() - kMaxWaiting);
        return;
    }
    if (!tools->layout) tools->layout = layouts->add(engine::TextureAtlasLayout::from_grid({32, 32}, 4, 2));
    for (const SwingFx& m : tools->waiting) {
        // The position is looked up when the swing is shown, not when it was announced, so a swing
        // that waited appears where the fighter is now. One whose entity has no position is
        // dropped.
        const shared::Position* p = positions.get(m.entity);
        if (!p) continue;
        // Effects start 16 above the fighter's ground position; fly_arrows uses the same 16 to put
        // an arrow's shadow on the ground.
        const Vec2 q{p->x, p->y + 16};
        const float r = std::atan2(m.dir.y, m.dir.x);
        switch (m.weapon) {
            case shared::combat::Weapon::Bow: {
                engine::Sprite shade;
                shade.color = engine::Srgba{0, 0, 0, 0.3f};
                shade.custom_size = engine::Vec2{6, 2};
                // The shadow is spawned first because the arrow must carry its id, to move it
                // along and to remove it at the end.
                const Entity shadow =
                    commands
                        .spawn(std::move(shade),
                               engine::Transform::from_xyz(round_half_away(p->x), round_half_away(p->y), 0.9f).with_rotation(r))
                        .id();
                engine::Sprite arrow;
                if (server && images) arrow.image = server->load_image(*images, kToolSheet);
                arrow.atlas = engine::TextureAtlas{*tools->layout, 3};
                commands.spawn(std::move(arrow),
                               engine::Transform::from_xyz(round_half_away(q.x), round_half_away(q.y), 21).with_rotation(r),
                               Arrow{shadow, q, m.dir, m.reach, 0});
                break;
            }
            case shared::combat::Weapon::Sword: {
                commands.entity(m.entity).insert(Lunge{m.dir, 0});
                engine::Sprite slash = sheet_sprite(*atlas, kSlashCell);
                slash.flip_y = m.dir.x < 0;
                // Drawn 14 units ahead in the swing's direction: a swing towards (1, 0) from (100,
                // 50) puts it at (114, 66).
                commands.spawn(std::move(slash),
                               engine::Transform::from_xyz(round_half_away(q.x + 14 * m.dir.x),
                                                           round_half_away(q.y + 14 * m.dir.y), 20)
                                   .with_rotation(r),
                               recipe({kSlashCell}, 1, 0.16f, 0));
                break;
            }
            // The lunge is all an axe gets here; in the isometric view the axe itself is drawn by
            // the tree chopping effects from the same message.
            case shared::combat::Weapon::Axe: commands.entity(m.entity).insert(Lunge{m.dir, 0}); break;
            case shared::combat::Weapon::Rod: break;
        }
    }
    tools->waiting.clear();
}

// Compares the level with the one seen last. The first sight has nothing to compare with and is
// only recorded, so joining at level 4 shows nothing while going on to 5 does. A drop is recorded
// without a burst.
void level_up_burst(engine::Query<const shared::Position, const shared::combat::Level, engine::With<player::LocalPlayer>,
                                  engine::Changed<shared::combat::Level>>
                        players,
                    engine::Local<std::optional<std::uint32_t>> last_seen, engine::OptRes<FxAtlas> atlas,
                    engine::MessageWriter<audio::Sfx> sfx, Commands commands) {
    if (!atlas) return;
    for (auto [pos, level] : players) {
        if (*last_seen && **last_seen < level.level) {
            sfx.write(audio::Sfx{"player.level_up", std::nullopt});
            spawn_fx(commands, *atlas, {pos.x, pos.y + 30}, recipe({kLevelUpCell}, 1, 1.0f, 10));
            burst_sparks(commands, {pos.x, pos.y + 20}, engine::Srgba{1.0f, 0.85f, 0.3f, 1}, 16, level.level);
        }
        *last_seen = level.level;
        return;  // the first of them
    }
}

void age_effects(engine::Res<engine::Time> time, engine::Query<Entity, Effect, engine::Sprite, engine::Transform> effects,
                 Commands commands) {
    const float dt = time->delta_secs();
    for (auto [e, effect, sprite, transform] : effects) {
        effect->age += dt;
        if (effect->age >= effect->life) {
            commands.entity(e).despawn();
            continue;
        }
        // Effects without an atlas keep their picture. The cell must be set from the frames, since
        // the index in the sprite is overwritten at every step.
        if (sprite->atlas) sprite->atlas->index = effect_cell(*effect);
        transform->translation.y += effect->rise * dt;
        // The cube keeps the effect nearly opaque for long and fades it late: 0.875 at half its
        // life, 0.49 at four fifths.
        const float a = effect->age / effect->life;
        sprite->color.alpha = 1 - a * a * a;
    }
}

void move_sparks(engine::Res<engine::Time> time, engine::Query<Entity, Spark, engine::Transform, engine::Sprite> sparks,
                 Commands commands) {
    const float dt = time->delta_secs();
    for (auto [e, spark, transform, sprite] : sparks) {
        spark->age += dt;
        if (spark->age >= spark->life) {
            commands.entity(e).despawn();
            continue;
        }
        // Pulled down by 220 units a second squared. The speed changes before the position, so the
        // new speed already counts in this step.
        spark->vel.y -= 220 * dt;
        transform->translation.x += spark->vel.x * dt;
        transform->translation.y += spark->vel.y * dt;
        sprite->color.alpha = 1 - spark->age / spark->life;
    }
}

// Moves each arrow along its line and its shadow beneath it. The arrow and shadow queries both
// write Transform, and the Arrow filter keeps them apart.
void fly_arrows(engine::Res<engine::Time> time, engine::Query<Entity, Arrow, engine::Transform> arrows,
                engine::Query<engine::Transform, engine::Without<Arrow>> shadows, Commands commands) {
    const float dt = time->delta_secs();
    for (auto [e, arrow, transform] : arrows) {
        arrow->travelled += kArrowSpeed * dt;
        const Arrow& a = arrow.read();
        if (!(a.travelled < a.distance)) {  // also a distance that is not a number
            commands.entity(e).despawn();
            // The shadow's id is copied into the closure, as the closure may not refer to the
            // arrow's component once the arrow is gone.
            commands.queue([s = a.shadow](engine::World& w) { w.despawn(s); });
            continue;
        }
        // The test above let through only a distance greater than the way travelled, so this
        // divides by a positive number and u stays below 1.
        const float u = a.travelled / a.distance;
        const Vec2 b{a.start.x + a.dir.x * a.travelled, a.start.y + a.dir.y * a.travelled};
        const ArrowPose pose = arrow_pose(a.dir, a.distance, a.travelled);
        transform->translation.x = round_half_away(b.x);
        transform->translation.y = round_half_away(b.y + pose.lift);
        transform->rotation = pose.angle;
        // The flight line starts 16 above the ground, so the shadow starts 16 below it and closes
        // in as the arrow nears its target: 8 below halfway, level at the end.
        if (auto shadow = shadows.get(a.shadow)) {
            (*shadow)->translation.x = round_half_away(b.x);
            (*shadow)->translation.y = round_half_away(b.y - 16 * (1 - u));
        }
    }
}

// Adds the offset to the position the body was given for this frame, so offsets do not build up.
// In the frame the time runs out nothing is added, which leaves the body in its own place.
void apply_lunges(engine::Res<engine::Time> time, engine::Query<Entity, Lunge, engine::Transform> lunges, Commands commands) {
    const float dt = time->delta_secs();
    for (auto [e, lunge, transform] : lunges) {
        lunge->t += dt;
        if (lunge->t >= kLungeTime) {
            commands.entity(e).remove<Lunge>();
            continue;
        }
        const Vec2 d = lunge_offset(lunge->dir, lunge->t);
        transform->translation.x += d.x;
        transform->translation.y += d.y;
    }
}

void apply_shake(engine::Res<engine::Time> time, engine::ResMut<Shake> shake,
                 engine::Query<engine::Transform, engine::With<render::WorldCamera>> cameras) {
    // Acts only with exactly one world camera; otherwise the remaining time does not run down
    // either. The last step may take it below 0, which counts as finished.
    if (!(shake.read().remaining > 0) || cameras.count() != 1) return;
    shake->remaining -= time->delta_secs();
    const Vec2 d = shake_offset(time->elapsed_secs());
    for (auto transform : cameras) {
        transform->translation.x += d.x;
        transform->translation.y += d.y;
    }
}

// A copy of the dying monster's last frame stays behind, sinks and fades.
void fade_out_dead_mob(engine::Trigger<engine::OnRemove<shared::combat::MobKind>> trigger,
                       engine::Query<const engine::Sprite, const engine::Transform, const render::YSort> bodies,
                       Commands commands) {
    // The copy needs the body's sprite, transform and sort key; a mob without all three leaves
    // nothing behind.
    auto body = bodies.get(trigger.target());
    if (!body) return;
    auto [sprite, transform, ysort] = *body;
    engine::Sprite copy = sprite;
    copy.anchor = engine::Anchor::bottom_center();
    // The cell shown at death becomes the effect's only frame. Otherwise age_effects would switch
    // the copy to another picture.
    const std::uint32_t cell = sprite.atlas ? sprite.atlas->index : 0;
    // The negative rise makes the copy sink, 10 units a second for 0.5 s, so 5 units. The sort key
    // is copied too, which keeps it at the mob's depth.
    commands.spawn(std::move(copy), transform, ysort, recipe({cell}, 1, 0.5f, -10));
}

}  // namespace

// The table is indexed by the kind's number, so its order must follow the enum's. Targets without
// a kind, and kinds past the table's end, get 18.
float impact_height(std::optional<shared::combat::MobKind> kind) {
    if (!kind) return 18;
    static constexpr float kHeights[] = {8, 14, 14, 18, 28, 11, 12};
    const auto i = static_cast<std::size_t>(*kind);
    return i < std::size(kHeights) ? kHeights[i] : 18;
}

SparkShape spark_shape(std::uint32_t i, std::uint32_t seed) {
    // 2.399 radians is the golden angle, about 137.5 degrees, which spreads any number of sparks
    // evenly without lining them up. The seed turns the whole burst.
    const float angle = (static_cast<float>(i) + 0.37f * static_cast<float>(seed)) * 2.399f;
    // One of five speeds from 40 to 96. With seed 0, spark 0 gets 40 and spark 1 gets 40 + 14 * 2
    // = 68. The 30 added below throws the burst upwards.
    const float speed = 40.0f + 14.0f * static_cast<float>((seed + 7 * i) % 5);
    return {{speed * std::cos(angle), speed * std::sin(angle) + 30.0f}, i % 3 == 0 ? 2.0f : 1.0f};
}

std::uint32_t effect_cell(const Effect& e) {
    if (e.frames.empty()) return 0;
    const float steps = std::floor(e.age * e.fps);
    const std::size_t last = e.frames.size() - 1;
    // Plays the frames once and holds the last: two frames at 14 fps give step 1 at 0.1 s and stay
    // there. A negative or NaN step also takes the last, because converting it to an unsigned
    // number would be undefined.
    const std::size_t i = steps >= static_cast<float>(last) || !(steps >= 0) ? last : static_cast<std::size_t>(steps);
    return e.frames[std::min(i, last)];
}

// The lift is a parabola, 0 at both ends and h in the middle; the angle follows its slope. For
// distance 100, h is 18 and the starting slope 72 / 100 = 0.72, so a level shot leaves at about 36
// degrees. The distance must not be 0.
ArrowPose arrow_pose(Vec2 dir, float distance, float travelled) {
    const float u = travelled / distance;
    const float h = std::min(0.18f * distance, 30.0f);
    return {4 * h * u * (1 - u), std::atan2(dir.y + 4 * h * (1 - 2 * u) / distance, dir.x)};
}

Vec2 shake_offset(double elapsed) {
    // Counts sixtieths of a second, so the pattern follows the clock and not the frame rate. Step
    // 3 gives (-1, 1), step 4 gives (1, 0), and it repeats after six steps.
    const auto n = static_cast<std::int64_t>(elapsed * 60.0);
    return {n % 2 == 0 ? 1.0f : -1.0f, n % 3 == 0 ? 1.0f : 0.0f};
}

Vec2 lunge_offset(Vec2 dir, float t) {
    // Half a sine wave: out to 5 units at 0.07 s and back to 0 at 0.14 s, rounded to whole units
    // on each axis.
    const float s = std::sin(t / kLungeTime * std::numbers::pi_v<float>);
    return {std::round(dir.x * 5 * s), std::round(dir.y * 5 * s)};
}

void EffectsPlugin::build(engine::App& app) const {
    app.add_message<CombatFx>();
    app.init_resource<Shake>();
    app.init_resource<engine::Assets<engine::TextureAtlasLayout>>();
    app.add_systems(engine::Schedule::Startup, engine::systems(load_fx_atlas));
    app.add_message<SwingFx>();
    app.add_message<audio::Sfx>();
    app.add_systems(engine::Schedule::Update,
                    engine::systems(spawn_effects, show_swings, level_up_burst, fly_arrows, age_effects, move_sparks));
    app.add_systems(engine::Schedule::PostUpdate, engine::systems(apply_lunges)
                                                      .after(render::DrawPhase::Bodies)
                                                      .before(render::DrawPhase::Camera));
    // The shake must come after the camera has followed the player, so that it is added to this
    // frame's camera position and not overwritten by it.
    app.add_systems(engine::Schedule::PostUpdate, engine::systems(apply_shake).in_set(render::DrawPhase::Camera).after(&player::follow_camera));
    app.add_observer(fade_out_dead_mob);
}

}  // namespace client::effects
