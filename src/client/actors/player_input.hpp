// The local player's input: each network tick, the developer script, the keyboard or a
// click-to-move target becomes one MoveInput, and the predicted player takes the shared movement
// step. Registered by PlayerPlugin: the input first in each fixed tick, before the networking
// layer files it under that tick; the prediction in the fixed update (which a rollback replays).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/app.hpp"
#include "engine/scene/input.hpp"
#include "shared/movement.hpp"
#include "shared/path.hpp"
#include "shared/protocol/session.hpp"
#include "shared/world.hpp"

namespace client::player {

// Where a developer bot of another window wants the player to walk; never cleared here.
struct BotGoal {
    std::optional<shared::Vec2> at;
};
// Where a click on open ground sends the player; cleared on arrival, when no step gets closer,
// without a collision map, or when a movement key is held. `no_way` keeps the last target the
// walker found no way to (it walks as near as it can), so the click marker can say so.
struct ClickMove {
    std::optional<shared::Vec2> at;
    std::optional<shared::Vec2> no_way;
};

// The developer switch TOVEL_BOT as the input reads it.
enum class BotMode : std::uint8_t {
    Keyboard,  // unset, or "fish"
    Fight,     // walk to the current target, else south to y 330
    Goal,      // walk straight to BotGoal
    Goto,      // walk the paths to a fixed point
    North,
    Idle,
    Square,  // any other value: a 6-second square
};
// Resource: the script, read once at start (never in a release build).
struct BotScript {
    BotMode mode = BotMode::Keyboard;
    shared::Vec2 point;  // Goto only
    std::string value;   // as read, for the other modules' bots
};
// The script of a TOVEL_BOT value (none: unset). "goto:X,Y" whose numbers do not both parse
// falls through to the later rules, so it walks the square.
[[nodiscard]] BotScript parse_bot(std::optional<std::string_view> value);

// One tick's direction from the held movement keys: opposite keys cancel; in the isometric view
// the screen direction is turned into the world's, so Up-with-Right walks (0, 1).
[[nodiscard]] shared::MoveInput keyboard_input(const engine::ButtonInput<engine::KeyCode>& keys, bool iso);

// What the script asks for this tick, or none when the keyboard and click-to-move decide.
// `target` is the current target's position when it has one; `t` the fixed clock's elapsed
// seconds. Goto steers with the map and walker; without the map it stands.
struct ScriptInputs {
    shared::Position player;
    std::optional<shared::Position> target;
    std::optional<shared::Vec2> goal;
    double t = 0;
    const shared::world::CollisionMap* map = nullptr;
    shared::path::Walker* walker = nullptr;
};
[[nodiscard]] std::optional<shared::MoveInput> script_input(const BotScript& script, const ScriptInputs& in);

// Whether a game key may act: not while a text field, a popup or a screen over the game has the
// keys (the interface's one focus rule; null: no interface, the keys are the game's).
[[nodiscard]] bool keys_free(const engine::InterfaceFocus* focus);

namespace detail {
void add_input_systems(engine::App& app);
}

}  // namespace client::player
