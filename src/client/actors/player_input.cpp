// The local player's input rules and the systems that send and predict them.
#include "client/actors/player_input.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "client/common/combat_hud.hpp"
#include "client/world_view/iso.hpp"
#include "net/prediction.hpp"
#include "net/replication.hpp"
#include "shared/env.hpp"

namespace client::player {

namespace {

using shared::MoveInput;

constexpr float kArrived = 3.0f;  // click-to-move and goto stop this close

// A text shorter than the prefix gives a shorter `substr`, which compares unequal, so "go" against
// "goto:" is false and nothing reads past the end.
bool starts_with(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

// The whole text must be one finite number: `from_chars` stops at the first character it can't
// use, so "12.5x" leaves `end` short and fails. Empty text, a leading space and a leading plus
// fail as well, and "inf" or "nan" parse but are turned away by `isfinite`.
std::optional<float> parse_number(std::string_view s) {
    float v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc{} || end != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

// The dead zone includes its edges: with `dead` 4, a `d` of 4 gives 0 and 4.1 gives 1. NaN fails
// both comparisons and gives 0.
std::int8_t sign_beyond(float d, float dead) { return d > dead ? 1 : d < -dead ? -1 : 0; }

// The walker belongs to the caller and carries state between calls; `buffer_input` reads its
// `reach` straight after this returns.
MoveInput steer(shared::path::Walker& walker, const shared::world::CollisionMap& map, shared::Position from,
                shared::Vec2 to) {
    auto step = walker.steer(map, {from.x, from.y}, to);
    return {step.x, step.y};
}

float distance(shared::Position a, shared::Vec2 b) { return std::hypot(b.x - a.x, b.y - a.y); }

}  // namespace

BotScript parse_bot(std::optional<std::string_view> value) {
    BotScript s;
    if (!value) return s;
    const std::string_view v = *value;
    s.value = std::string(v);
    if (v == "fight") {
        s.mode = BotMode::Fight;
    } else if (v == "chop" || v == "loop" || v == "gather" || starts_with(v, "forge")) {
        s.mode = BotMode::Goal;
    } else if (starts_with(v, "goto:") && v.find(',') != std::string_view::npos) {
        // 5 is the length of "goto:". The prefix has no comma itself, so the one just found must
        // lie in `rest`.
        const std::string_view rest = v.substr(5);
        // The first comma splits: "goto:120,-40" gives 120 and -40, while "goto:1,2,3" leaves
        // "2,3" for y, which doesn't parse, so the mode becomes Square.
        const std::size_t comma = rest.find(',');
        auto x = parse_number(rest.substr(0, comma));
        auto y = parse_number(rest.substr(comma + 1));
        s.mode = x && y ? BotMode::Goto : BotMode::Square;
        if (x && y) s.point = {*x, *y};
    } else if (v == "north") {
        s.mode = BotMode::North;
    } else if (v == "idle" || v == "shop" || v == "mall" || v == "trade" || v == "mall:buy" || v == "trade:mall" ||
               starts_with(v, "swing") || starts_with(v, "house")) {
        s.mode = BotMode::Idle;
    } else if (v == "fish") {
        s.mode = BotMode::Keyboard;
    } else {
        s.mode = BotMode::Square;
    }
    return s;
}

MoveInput keyboard_input(const engine::ButtonInput<engine::KeyCode>& keys, bool iso_view) {
    using engine::KeyCode;
    // A letter and its arrow count once together, so each axis stays within -1 to 1, and KeyA with
    // ArrowRight cancels out.
    auto held = [&](KeyCode a, KeyCode b) { return keys.pressed(a) || keys.pressed(b) ? 1 : 0; };
    MoveInput in{static_cast<std::int8_t>(held(KeyCode::KeyD, KeyCode::ArrowRight) - held(KeyCode::KeyA, KeyCode::ArrowLeft)),
                 static_cast<std::int8_t>(held(KeyCode::KeyW, KeyCode::ArrowUp) - held(KeyCode::KeyS, KeyCode::ArrowDown))};
    if (iso_view && (in.x != 0 || in.y != 0)) {
        // The keys' direction on the screen, up positive, turned into the world's.
        const float sx = in.x, sy = in.y;
        // Worked through: Right (1, 0) gives (0.25, 0.25), at unit length (0.71, 0.71), so (1, 1).
        // Up with Right gives (-0.25, 0.75), at unit length (-0.32, 0.95), and the 0.38 dead zone
        // drops the small part: (0, 1). As 0.38 is about the sine of 22.5 degrees, the eight
        // directions get nearly equal sectors.
        float u = sx / 4 - sy / 2, v = sx / 4 + sy / 2;
        const float len = std::hypot(u, v);
        if (len > 0 && std::isfinite(len)) {
            u /= len;
            v /= len;
        }
        in = {sign_beyond(u, 0.38f), sign_beyond(v, 0.38f)};
    }
    return in;
}

// None and a zero MoveInput differ: none lets `buffer_input` go on to the keys and the click
// target, while zero is a decision to stand still that shuts both out.
std::optional<MoveInput> script_input(const BotScript& script, const ScriptInputs& in) {
    switch (script.mode) {
        case BotMode::Keyboard: return std::nullopt;
        case BotMode::Fight:
            if (in.target) {
                const float dx = in.target->x - in.player.x, dy = in.target->y - in.player.y;
                // Beyond 20 units at least one axis is more than 14 off, well outside the dead
                // zone of 4, so the step is never zero here. With dx 30 and dy 3 it is (1, 0).
                if (std::hypot(dx, dy) > 20.0f) return MoveInput{sign_beyond(dx, 4), sign_beyond(dy, 4)};
                return MoveInput{};
            }
            return MoveInput{0, static_cast<std::int8_t>(in.player.y > 330.0f ? -1 : 0)};
        case BotMode::Goal:
            if (!in.goal) return MoveInput{};
            // Each axis stops by itself within 3 units, so dx 10 and dy 2 walks (1, 0). The map
            // isn't consulted, so walls are not walked around.
            return MoveInput{sign_beyond(in.goal->x - in.player.x, 3), sign_beyond(in.goal->y - in.player.y, 3)};
        case BotMode::Goto:
            if (in.map && in.walker && distance(in.player, script.point) > kArrived)
                return steer(*in.walker, *in.map, in.player, script.point);
            return MoveInput{};
        case BotMode::North: return MoveInput{0, 1};
        case BotMode::Idle: return MoveInput{};
        case BotMode::Square: {
            static constexpr MoveInput kLegs[4] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
            // Each leg lasts 1.5 seconds: t = 4 gives floor(2.67) = 2, the leg (-1, 0). The double
            // remainder below keeps the index in 0 to 3 for a negative leg too, as -1 becomes 3.
            const auto leg = static_cast<std::int64_t>(std::floor(in.t / 1.5));
            return kLegs[((leg % 4) + 4) % 4];
        }
    }
    return std::nullopt;
}

bool keys_free(const engine::InterfaceFocus* focus) { return !focus || !focus->keyboard(); }

namespace {

// Fixed pre-update: one MoveInput from the first rule that applies; the layer files it at the start
// of the next tick and sends it, and the prediction moves by what was filed.
void buffer_input(engine::World& world, shared::path::Walker& walker) {
    auto players = world.query<const shared::Position, engine::With<net::ActionState<MoveInput>>, engine::With<net::Controlled>>();
    // Without exactly one controlled player, LocalInput keeps the value it had, since this returns
    // before the write at the end.
    if (players.count() != 1) return;
    shared::Position at;
    for (const shared::Position& p : players) at = p;

    const BotScript& script = world.resource<BotScript>();
    const auto* map = world.get_resource<shared::world::CollisionMap>();
    ScriptInputs in{at, std::nullopt, world.resource<BotGoal>().at, world.resource<engine::Time>().elapsed_secs(), map,
                    &walker};
    if (script.mode == BotMode::Fight) {
        // The selected entity may be gone by now, so it is checked with `alive` before its
        // position is read. A target without a position counts as no target.
        if (const auto* target = world.get_resource<combat_ui::CurrentTarget>(); target && target->entity)
            if (const auto* p = world.alive(*target->entity) ? world.get<shared::Position>(*target->entity) : nullptr)
                in.target = *p;
    }
    std::optional<MoveInput> chosen = script_input(script, in);
    if (!chosen) {
        const auto* keys = world.get_resource<engine::ButtonInput<engine::KeyCode>>();
        // When the interface holds the keyboard the keys read as released, but a click target
        // already set is still walked to.
        const bool free = keys && keys_free(world.get_resource<engine::InterfaceFocus>());
        MoveInput key = free ? keyboard_input(*keys, iso::enabled()) : MoveInput{};
        ClickMove& click = world.resource_mut<ClickMove>();  // marked changed, even when it stays none
        // A held key beats the click and cancels it. The walker is left alone here; the first
        // later tick with neither key nor click resets it below.
        if (key.x != 0 || key.y != 0) {
            click.at.reset();
            chosen = key;
        } else if (map && click.at && distance(at, *click.at) > kArrived) {
            MoveInput step = steer(walker, *map, at, *click.at);
            // `reach` describes the steer just made, so it must be read after it. The click stays
            // active, because the walker may still bring the player nearer.
            if (walker.reach == shared::path::Reach::NoWay) click.no_way = click.at;
            if (step.x != 0 || step.y != 0) chosen = step;
        }
        // One exit for no click, arrival, no map and a zero step. Resetting the walker as well
        // keeps the old route from leaking into the next click.
        if (!chosen) {
            click.at.reset();
            walker = {};
            chosen = MoveInput{};
        }
    }
    // Zero is written too; otherwise the last direction would go on after the keys are released.
    world.resource_mut<net::LocalInput<MoveInput>>().value = *chosen;
}

// Fixed update, also for the ticks a rollback replays: the shared movement step.
void predict_movement(
    engine::Query<shared::Position, shared::Facing, const net::ActionState<MoveInput>, engine::With<net::Predicted>> q,
    engine::OptRes<shared::world::CollisionMap> map) {
    if (!map) return;
    for (auto [pos, facing, input] : q) {
        // The move works on copies that are written back together. It reads the filed input, not
        // the keys, so a replayed tick repeats the input it had the first time.
        shared::Position p = pos.read();
        shared::Facing f = facing.read();
        shared::apply_move(p, f, input.value.x, input.value.y, *map);
        *pos = p;
        *facing = f;
    }
}

}  // namespace

void detail::add_input_systems(engine::App& app) {
    app.init_resource<BotGoal>().init_resource<ClickMove>();
    // A BotScript inserted earlier wins, and the environment is then not read at all.
    if (!app.world().get_resource<BotScript>()) {
        auto value = shared::dev_env_var("TOVEL_BOT");
        app.insert_resource(parse_bot(value ? std::optional<std::string_view>(*value) : std::nullopt));
    }
    app.init_resource<net::LocalInput<shared::MoveInput>>();
    // Written just before the layer files it under this tick, so the tick predicts and sends the
    // input of its own frame rather than the one before. Without the layer (tests of the view
    // alone) nothing files it and the order does not matter.
    auto buffer = engine::SystemConfigs([](engine::World& w, engine::Local<shared::path::Walker> walker) {
        // Replayed ticks must not buffer: the present keys would replace the input, and the walker
        // would advance once more for each replayed tick. The Local walker lasts from one run to
        // the next, which click-to-move relies on.
        if (!w.resource<engine::FixedTime>().rollback) buffer_input(w, *walker);
    });
    // This is tested once, at registration, so the networking layer must have added its
    // InputHistory before this function runs for the ordering to take hold.
    if (app.world().get_resource<net::InputHistory<shared::MoveInput>>())
        app.add_systems(engine::Schedule::FixedFirst, std::move(buffer).before(net::InputSet::File));
    else
        app.add_systems(engine::Schedule::FixedFirst, std::move(buffer));
    app.add_systems(engine::Schedule::FixedUpdate, engine::systems(predict_movement));
}

}  // namespace client::player
