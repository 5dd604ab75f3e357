// Fishing: answers, the bobber and the line.
#include "client/actors/fishing.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <variant>

#include "client/actors/loot.hpp"
#include "client/actors/player.hpp"
#include "client/common/sfx.hpp"
#include "client/ui_kit/ui_kit.hpp"
#include "client/world_view/anim.hpp"
#include "client/world_view/render.hpp"
#include "engine/scene/gizmos.hpp"
#include "engine/scene/sprite.hpp"
#include "engine/scene/transform.hpp"
#include "net/link.hpp"
#include "shared/lang.hpp"
#include "shared/protocol/craft.hpp"
#include "shared/protocol/session.hpp"

namespace client::fishing {

namespace {

using engine::Commands;
using engine::Entity;
using shared::Vec2;
using shared::craft::FishState;

// The value of the player's action block that counts as the cast animation. While it plays, fly
// takes the rod tip from cast_tip_offset; in other blocks the tip rests at a fixed offset.
constexpr std::uint8_t kCastBlock = 3;
constexpr float kFlightSecs = 0.35f;
constexpr engine::Srgba kRefusal{1.0f, 0.5f, 0.4f, 1.0f};
// fly tells the two float sprites apart by colour, not by a component: green below 0.5 is the cap
// (0.15 here), the rest is the body (0.95). A recolour has to keep them on their sides of 0.5.
constexpr engine::Srgba kCap{0.85f, 0.15f, 0.1f, 1.0f};
constexpr engine::Srgba kBody{0.95f, 0.95f, 0.9f, 1.0f};

// Halves go away from zero, so 2.5 gives 3 and -2.5 gives -3. Sprites, rings and line points go
// through it to sit on whole units.
float round_half_away(float v) { return std::round(v); }
float length(Vec2 v) { return std::hypot(v.x, v.y); }

void despawn_floats(engine::Query<Entity, engine::With<Float>>& floats, Commands& commands) {
    for (Entity e : floats) commands.entity(e).despawn();
}

// Turns the server's answers into flags and start points in FishingView; the movement itself is
// left to fly, later in the frame. A missing Lang does not stop an answer: the text key is shown
// in place of the text.
void receive(engine::Query<net::MessageReceiver<FishState>, engine::With<net::ClientMarker>> receivers,
             engine::ResMut<FishingView> view, engine::Query<Entity, engine::With<Float>> floats,
             engine::OptRes<shared::lang::Lang> lang, engine::MessageWriter<audio::Sfx> sfx,
             engine::MessageWriter<loot::LogMessage> log, Commands commands) {
    auto receiver = receivers.single();
    if (!receiver) return;
    auto text = [&](const char* key) { return lang ? std::string(lang->get(key)) : std::string(key); };
    for (const FishState& s : (*receiver)->take()) {
        FishingView& v = *view;
        std::visit(
            [&](const auto& m) {
                using T = std::decay_t<decltype(m)>;
                // A new cast first removes the floats of the round before, as that round's reel-in
                // may still be running, and then clears its flags and progress. With flight back
                // at 0 the bobber starts from the rod again.
                if constexpr (std::is_same_v<T, FishState::Waiting>) {
                    despawn_floats(floats, commands);
                    v.cast_out = true;
                    v.spot = {m.x, m.y};
                    v.reeling = v.drawn = v.bite = false;
                    v.slack = v.flight = 0;
                    for (engine::Srgba colour : {kCap, kBody}) {
                        engine::Sprite sprite;
                        sprite.color = colour;
                        sprite.custom_size = engine::Vec2{3, 2};
                        // Both sprites start hidden at the target spot. fly shows them once it has
                        // computed a place for them, so they do not flash on the water before the
                        // throw.
                        commands.spawn(Float{}, std::move(sprite), engine::Transform::from_xyz(m.x, m.y, 9.5f),
                                       engine::Visibility::Hidden);
                    }
                } else if constexpr (std::is_same_v<T, FishState::Bite>) {
                    v.bite = true;
                    sfx.write(audio::Sfx{"item.potion", std::nullopt});
                    if (v.cast_out)
                        ui_kit::spawn_floating(commands, ui_kit::shadowed_text(v.spot.x, v.spot.y + 10, "!",
                                                             engine::ui::Colour::srgb(1.0f, 0.9f, 0.3f), 22));
                    log.write(loot::LogMessage{text("fish.bite"), engine::Srgba{1.0f, 0.9f, 0.4f, 1.0f}});
                } else if constexpr (std::is_same_v<T, FishState::Caught> || std::is_same_v<T, FishState::Escaped> ||
                                     std::is_same_v<T, FishState::Stopped>) {
                    // The way back starts where the bobber was last drawn, or at the target spot
                    // if fly had not drawn it yet. With nothing out there is nothing to reel. The
                    // floats stay alive here, because fly despawns them when the reel-in ends.
                    if (v.drawn || v.cast_out) {
                        v.reel_from = v.drawn ? v.bobber : v.spot;
                        v.reeling = true;
                    } else {
                        v.reeling = false;
                    }
                    // Clearing cast_out sends fly into its reel branch. Clearing drawn keeps the
                    // line off the screen until fly has placed the bobber again.
                    v.cast_out = v.drawn = false;
                    v.reel = 0;
                    if constexpr (std::is_same_v<T, FishState::Caught>) sfx.write(audio::Sfx{"item.pickup", std::nullopt});
                    if constexpr (std::is_same_v<T, FishState::Escaped>) {
                        sfx.write(audio::Sfx{"ui.error", std::nullopt});
                        log.write(loot::LogMessage{text("fish.escaped"), kRefusal});
                    }
                } else {
                    // The last branch treats what is left as a refusal, so a new kind of answer
                    // stops the build here until it gets a branch of its own.
                    static_assert(std::is_same_v<T, FishState::NotWater> || std::is_same_v<T, FishState::TooFar>);
                    // A refused cast has no reel-in: the floats go at once and the flags that
                    // would make fly or draw_line act are cleared.
                    despawn_floats(floats, commands);
                    v.cast_out = v.reeling = v.drawn = false;
                    sfx.write(audio::Sfx{"ui.error", std::nullopt});
                    log.write(loot::LogMessage{text(std::is_same_v<T, FishState::NotWater> ? "fish.not_water" : "fish.too_far"),
                                               kRefusal});
                }
            },
            s.value);
    }
}

// Moves the bobber along one of two paths, out and afloat while cast_out is set, or back while
// reeling is set, and stores the place and the rod tip for draw_line. Without<Float> keeps the
// player's query apart from the floats' query, which writes Transform.
void fly(engine::Res<engine::Time> time, engine::ResMut<FishingView> view,
         engine::Query<const engine::Transform, engine::Opt<const anim::Action>, engine::With<player::LocalPlayer>,
                       engine::Without<Float>>
             players,
         engine::Query<Entity, engine::Transform, engine::Visibility, const engine::Sprite, engine::With<Float>> floats,
         engine::MessageWriter<audio::Sfx> sfx, Commands commands) {
    auto player = players.single();
    if (!player) return;
    auto [transform, action] = *player;
    const float dt = time->delta_secs();
    const double t = time->elapsed_secs();
    const Vec2 at{transform.translation.x, transform.translation.y};
    const bool casting = action && action->block == kCastBlock;
    Vec2 m{at.x + 6, at.y + 20};
    if (casting) {
        const Vec2 o = cast_tip_offset(action->frame, action->facing);
        m = {at.x + o.x, at.y + o.y};
    }
    const FishingView& r = view.read();
    if (!r.cast_out && !r.reeling) return;
    FishingView& v = *view;
    Vec2 p;
    bool flying = false;
    if (v.cast_out) {
        // Frames 0 to 2 of the cast are the swing, so the bobber stays back until frame 3. If the
        // cast animation is not playing, the flight starts without waiting.
        if (casting && action->frame < 3) return;  // the bobber waits for the throw
        if (v.flight < 1) {
            // min lands the progress on exactly 1, which makes the comparison below reliable. As
            // this block is skipped from then on, the splash sounds once per cast.
            v.flight = std::min(1.0f, v.flight + dt / kFlightSecs);
            if (v.flight == 1.0f) sfx.write(audio::Sfx{"gather.herb", v.spot});
        }
        const float goal = v.bite ? 0.0f : (v.flight >= 1 ? 1.0f : 0.0f);
        const float rate = v.bite ? 14.0f : 2.0f;
        // Slack closes a share of its gap to the goal that depends on elapsed time, not on the
        // frame count. With dt 0.1 the resting line gains 18% of the gap, while a bite at rate 14
        // takes out 75% and pulls it taut.
        v.slack += (1 - std::exp(-dt * rate)) * (goal - v.slack);
        if (v.flight < 1) {
            flying = true;
            const float f = v.flight;
            // Half a sine wave lifts the straight path, so the lift is zero at both ends. For a
            // cast of 100 units the peak is 0.2 * 100 + 10 = 30 units, at half the flight.
            const float arc = std::sin(std::numbers::pi_v<float> * f) * (0.2f * length({m.x - v.spot.x, m.y - v.spot.y}) + 10);
            p = {v.spot.x * f + m.x * (1 - f), v.spot.y * f + m.y * (1 - f) + arc};
        } else {
            // On a bite the bobber jerks between 1 and 3 units below the spot; while waiting it
            // moves by half a unit at a slow beat.
            const float d = v.bite ? round_half_away(static_cast<float>(std::sin(18 * t))) - 2
                                   : 0.5f * round_half_away(static_cast<float>(std::sin(2.5 * t)));
            p = {v.spot.x, v.spot.y + d};
        }
    } else {
        // The reel-in takes a quarter of a second. Reaching 1 ends the round: the flags fall and
        // the floats are despawned, so the next frame returns early.
        v.reel = std::min(1.0f, v.reel + 4 * dt);
        if (v.reel >= 1) {
            v.reeling = v.drawn = false;
            for (auto [e, ft, vis, sprite] : floats) commands.entity(e).despawn();
            return;
        }
        flying = true;
        // Squaring makes the return start slowly: at half the time the bobber has covered a
        // quarter of the way. It heads for this frame's rod tip, so it still arrives if the player
        // walks.
        const float k = v.reel * v.reel;
        p = {m.x * k + v.reel_from.x * (1 - k), m.y * k + v.reel_from.y * (1 - k) + 4 * std::sin(std::numbers::pi_v<float> * v.reel)};
    }
    v.drawn = true;
    v.bobber = p;
    v.tip = m;
    for (auto [e, ft, vis, sprite] : floats) {
        const bool cap = sprite.color.green < 0.5f;
        // The cap sits 2 units above the body, which is the sprites' height, so the two stack
        // without a gap. In the air they are drawn at depth 20, afloat at 9.5.
        ft->translation = {round_half_away(p.x), round_half_away(p.y) + (cap ? 2.0f : 0.0f), flying ? 20.0f : 9.5f};
        if (vis.read() != engine::Visibility::Inherited) *vis = engine::Visibility::Inherited;
    }
}

void draw_line(engine::Res<engine::Time> time, engine::Res<FishingView> view, engine::OptResMut<engine::Gizmos> gizmos) {
    if (!view->drawn || !gizmos) return;
    const double t = time->elapsed_secs();
    const std::vector<Vec2> points = line_points(*view, t);
    if (!points.empty()) {
        std::vector<engine::Vec2> strip;
        strip.reserve(points.size());
        for (Vec2 p : points) strip.push_back({p.x, p.y});
        gizmos->line_strip(strip, engine::Color::srgb(0.92f, 0.92f, 0.86f, 0.5f));
    }
    // Rings belong to a bobber lying on the water, so there are none during the flight out or the
    // reel-in.
    if (!view->cast_out || view->flight < 1) return;
    const engine::Vec2 centre{round_half_away(view->spot.x), round_half_away(view->spot.y)};
    for (bool second : {false, true}) {
        const Ring ring = ring_at(t, view->bite, second);
        gizmos->ellipse(centre, {ring.half_width, 0.45f * ring.half_width}, engine::Color::srgb(0.85f, 0.93f, 1.0f, ring.alpha));
    }
}

}  // namespace

Vec2 cast_tip_offset(std::uint64_t frame, shared::Facing facing) {
    // Rows by frame; columns Down, Left, Right, Up.
    static constexpr Vec2 kTips[6][4] = {
        {{12, 71}, {36, 54}, {-36, 54}, {40.5f, 3.5f}},
        {{-21.5f, 60}, {40, 54}, {-40, 54}, {15.5f, 9}},
        {{49.5f, 9}, {-11.5f, 48}, {11.5f, 48}, {25.5f, 71}},
        {{31, -7}, {-48, 34.5f}, {48, 34.5f}, {30.5f, 64.5f}},
        {{32.5f, -5.5f}, {-46.5f, 36.5f}, {46.5f, 36.5f}, {29, 65.5f}},
        {{33.5f, -4.5f}, {-45.5f, 38}, {45.5f, 38}, {28, 67}},
    };
    // A frame past the table holds its last row: frame 9 facing Down gives (33.5, -4.5). The mask
    // keeps the column within four, and the column order has to match the values of Facing.
    return kTips[std::min<std::uint64_t>(frame, 5)][static_cast<std::size_t>(facing) & 3];
}

std::vector<Vec2> line_points(const FishingView& view, double t) {
    const Vec2 b{round_half_away(view.bobber.x), round_half_away(view.bobber.y) + 2};
    const Vec2 v{b.x - view.tip.x, b.y - view.tip.y};
    const float l = length(v);
    // This also protects the division by the length below.
    if (l < 1) return {};
    const Vec2 n{-v.y / l, v.x / l};
    // The sag grows with the length up to a cap: at full slack a line of 100 units sags 10.5 in
    // the middle, and from 140 units on it stays at 14.5. The 0.5 remains when the line is taut.
    const float s = std::min(0.1f * l, 14.0f) * view.slack + 0.5f;
    const float w = std::min(0.03f * l, 3.0f) * static_cast<float>(std::cos(0.7 * t + 1) * std::sin(1.3 * t)) * view.slack;
    const float k = view.bite ? 0.8f * static_cast<float>(std::sin(47 * t)) : 0.0f;
    // About one segment per 3 units: 100 units give 33. A short line still gets 6 so that it can
    // curve, and a long one stops at 40.
    const int segments = std::clamp(static_cast<int>(std::floor(l / 3)), 6, 40);
    std::vector<Vec2> points;
    points.reserve(static_cast<std::size_t>(segments) + 1);
    for (int i = 0; i <= segments; ++i) {
        const float o = static_cast<float>(i) / static_cast<float>(segments);
        // This weight is 0 at both ends and 1 in the middle, so sag, sway and the bite's quiver
        // leave the line fastened to the tip and the bobber.
        const float h = 4 * o * (1 - o);
        points.push_back({round_half_away(view.tip.x + v.x * o + n.x * (w + k) * h),
                          round_half_away(view.tip.y + v.y * o - s * h + n.y * (w + k) * h)});
    }
    return points;
}

Ring ring_at(double t, bool biting, bool second) {
    const double period = biting ? 0.35 : 1.6;
    const float growth = biting ? 7.0f : 10.0f;
    // The share of the period that has passed, from 0 up to 1. Waiting at t = 0.4, the first ring
    // has q = 0.25, half-width 4.5 and alpha 0.26; the second has q = 0.75, half-width 9.5 and
    // alpha 0.09.
    const float q = static_cast<float>(std::fmod(t + (second ? 0.5 * period : 0.0), period) / period);
    const float r = growth * q + 2;
    return {r, 0.35f * (1 - q)};
}

void FishingPlugin::build(engine::App& app) const {
    app.init_resource<FishingView>();
    app.add_message<audio::Sfx>().add_message<loot::LogMessage>();
    app.add_systems(engine::Schedule::Update, engine::systems(receive));
    // The chain matters: draw_line reads the bobber and tip that fly stored, and in the other
    // order the line would trail the sprites by a frame.
    app.add_systems(engine::Schedule::PostUpdate, engine::systems(fly, draw_line).chain().in_set(render::DrawPhase::Overlays));
}

}  // namespace client::fishing
