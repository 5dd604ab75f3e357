// The client module tests' harness (library dm_client_harness, linked by every
// client_<folder>_tests program). One headless app that stands where the game's app stands:
//
//   harness::ClientApp app;                // game data, fake client, input and retained UI
//   app.add_plugins(inventory::BagPlugin{});
//   app.frame();                           // one frame of exactly 1/60 s
//
// What it holds, what each part needs and returns:
//
// - Time. Every frame lasts `Options::frame` (kFrame, 1/60 s, by default); fixed ticks run as
//   the networking layer runs them, every kNetworkTick (30 a second: one every second frame).
//   frame() runs one frame, frames(n) n of them, seconds(s) as many as cover s.
// - Game data (Options::game). The layer's client and prediction plugins, the protocol's
//   registrations and the game data of the harness's fixture: the sample installation's data
//   and server tables with a world of its own, one small field (fixture/maps/field.ron: the
//   spawn at (160, 256), a tree, a rock, an herb, two slimes, the herbalist's shop, plot A1).
//   Loaded once per test program; each app gets its own copy. fixture_data() hands out a copy
//   for tests that put it in an app of their own.
// - The fake client (Options::game). client() is the one entity with the layer's ClientMarker,
//   Connected and every sender and receiver a client has, but no link (modules find it as they
//   find the real one, by ClientMarker or Connected): what modules send stays
//   in its senders, where sent<M>() reads it (take_sent<M>() also empties it); receive(M) hands
//   a message to the next frame's receivers, as the layer does in PreUpdate, and the frame
//   after they are empty again. remote(c...) spawns an entity as replication makes one
//   (Replicated, Interpolated and the components), own_player(c...) the player's own
//   (Replicated, Predicted, Controlled: the player plugin makes it the local player).
// - Recorders, always on: sounds() is every audio::Sfx written so far (key, position), log()
//   every line of the on-screen log (loot::LogMessage), pointer_events() every pointer event
//   the UI triggered (kind, and the node it was aimed at before it bubbled up: the topmost
//   pickable node under the pointer, often a button's label rather than the button). Each has
//   a clear_*() to start over; sounds and lines are read in Last, so a frame's are there when
//   frame() returns.
// - Retained UI (Options::ui). The engine's input plugin and its window glue run headless:
//   the pointer goes in as the window's raw events, the glue turns it into the UI's pointer,
//   and picking makes Interaction and the pointer events, exactly as with a window. Texts are
//   shaped in Kanit as the interface's default family "ui" (Options::fonts; without it, text
//   nodes take no room). node<Marker>() finds the one node with a marker (a test
//   failure and the null entity when there is not exactly one), node_where<Marker>(pred) the one
//   whose marker value matches, nodes<Marker>() all of them; text(), visible() and rect()
//   read a node as laid out by the last frame (rect(): on screen, after scale transforms).
// - The pointer (Options::ui): pointer().over(node), press(), move_by({3, 0}), release(),
//   click(node), drag(from, to), wheel(lines), leave(); each runs one frame per step, so what a module does at press
//   and at release happens in separate frames, as with a hand on the mouse. The engine starts a
//   drag on any move with a button held; a module that forgives a wobble measures the distance.
// - Texts (Options::lang, English by default): the sample's language tables as the resource
//   shared::lang::Lang, loaded once per test program.
// - The keyboard (Options::ui): key(k) presses in one frame and releases in the next, type(s)
//   delivers typed text; both as the window's raw events.
// - Helpers: map_with(props) is a world map of props alone, for plugins that read only those.
//
// Headless tests with a plugin that needs neither game data nor UI use Options::bare(step).
// Sounds with a device of their own: audio_world.hpp (AudioWorld, on this app).
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "client/actors/loot.hpp"
#include "engine/app.hpp"
#include "engine/scene/input.hpp"
#include "engine/ui/node.hpp"
#include "engine/ui/pointer.hpp"
#include "engine/ui/ui.hpp"
#include "net/link.hpp"
#include "net/replication.hpp"
#include "shared/movement.hpp"
#include "shared/protocol/game_data.hpp"
#include "shared/world.hpp"

namespace harness {

using namespace std::chrono_literals;

// One frame: 1/60 s, rounded up to the nanosecond so that two frames always make a tick.
inline constexpr engine::Duration kFrame = 16'666'667ns;

struct Options {
    engine::Duration frame = kFrame;
    bool game = true;  // the layer's client, the protocol, the fixture's game data, the fake client
    bool ui = true;    // input, the retained UI and the window glue, headless
    std::string lang = "en";  // the texts inserted as shared::lang::Lang; empty: none
    bool fonts = true;        // with `ui`: texts shaped in Kanit, the interface's font
    // Frames of `step` and nothing else: for plugins that stand alone.
    static Options bare(engine::Duration step) { return {step, false, false, "", false}; }
};

// The fixture's game data, loaded on first use (a failure fails the test and gives empty data).
shared::protocol::GameData fixture_data();

// A world map made of props alone, for a plugin that reads only the props.
inline shared::world::WorldMap map_with(std::initializer_list<shared::world::PropSpawn> props) {
    shared::world::WorldMap map;
    map.props = props;
    return map;
}

// A sound request as recorded: its key and, for a sound in the world, where.
using Heard = std::pair<std::string, std::optional<shared::Vec2>>;
inline Heard heard(std::string key, std::optional<shared::Vec2> at = std::nullopt) { return {std::move(key), at}; }

// A pointer event as the UI triggered it, on the node it was aimed at (before bubbling).
struct PointerEvent {
    enum class Kind : std::uint8_t { Over, Out, Click, DragStart, Drag, DragDrop, DragEnd };
    Kind kind = Kind::Over;
    engine::Entity target;
    engine::ui::Vec2 distance;  // Drag and DragEnd: from the press
    bool operator==(const PointerEvent&) const = default;
};
std::string_view kind_name(PointerEvent::Kind kind);
void PrintTo(const PointerEvent& e, std::ostream* os);

class ClientApp;

// The mouse over the headless window. Each step queues the window's raw events and runs one
// frame. Positions are logical window pixels.
class Pointer {
public:
    explicit Pointer(ClientApp& app) : app_(app) {}
    void move_to(engine::ui::Vec2 at);
    void move_by(engine::ui::Vec2 by) { move_to({at_.x + by.x, at_.y + by.y}); }
    // Moves onto the centre of the node's rectangle as the last frame laid it out.
    void over(engine::Entity node);
    void press(engine::MouseButton button = engine::MouseButton::Left);
    void release(engine::MouseButton button = engine::MouseButton::Left);
    // Leaves the window: nothing is hovered.
    void leave();
    // Turns the wheel where the pointer is, `lines` away from the user (negative: towards).
    void wheel(float lines);
    // over, press, release: three frames.
    void click(engine::Entity node, engine::MouseButton button = engine::MouseButton::Left);
    // over `from`, press, a 10 px move, onto `to`'s centre, release: five frames.
    void drag(engine::Entity from, engine::Entity to, engine::MouseButton button = engine::MouseButton::Left);
    engine::ui::Vec2 at() const { return at_; }

private:
    ClientApp& app_;
    engine::ui::Vec2 at_;
};

class ClientApp : public engine::App {
public:
    explicit ClientApp(Options options = {});
    ~ClientApp();
    ClientApp(const ClientApp&) = delete;
    ClientApp& operator=(const ClientApp&) = delete;

    engine::World& w() { return world(); }
    const Options& options() const { return options_; }

    // ---- time
    void frame() { update(); }
    void frames(int n) {
        for (int i = 0; i < n; ++i) update();
    }
    // Frames until at least `secs` of frame time have passed.
    void seconds(double secs) {
        frames(static_cast<int>(std::ceil(secs / std::chrono::duration<double>(options_.frame).count() - 1e-9)));
    }

    // Entities matching the filters `F`, e.g. count<engine::With<Marker>>().
    template <class... F>
    std::size_t count() {
        return world().query<engine::Entity, F...>().count();
    }

    // ---- the fake client (Options::game)
    engine::Entity client() const { return client_; }
    // Everything sent of M so far, oldest first.
    template <class M>
    std::vector<M> sent() {
        std::vector<M> out;
        if (const auto* s = sender<M>())
            for (const auto& [channel, m] : s->queued) out.push_back(m);
        return out;
    }
    // The same, and forgets it.
    template <class M>
    std::vector<M> take_sent() {
        std::vector<M> out = sent<M>();
        if (sender<M>()) world().get_mut<net::MessageSender<M>>(client_)->queued.clear();
        return out;
    }
    // Delivers a message from the server in the next frame's receivers.
    template <class M>
    void receive(M message) {
        if (!world().get<net::MessageReceiver<M>>(client_)) {
            ADD_FAILURE() << engine::type_name<M>() << " is not received by the client";
            return;
        }
        arrivals_.push_back([this, m = std::move(message)](engine::World& w) mutable {
            w.get_mut<net::MessageReceiver<M>>(client_)->received.push_back(std::move(m));
        });
    }

    // An entity as replication makes it on this client: Replicated under a server id of its
    // own and Interpolated, with the components given (a monster, another player, an item).
    template <class... C>
    engine::Entity remote(C&&... components) {
        return world().spawn(net::Replicated{++server_ids_, {}}, net::Interpolated{}, std::forward<C>(components)...);
    }
    // The player's own entity as replication makes it: Replicated, Predicted and Controlled.
    template <class... C>
    engine::Entity own_player(C&&... components) {
        return world().spawn(net::Replicated{++server_ids_, {}}, net::Predicted{}, net::Controlled{},
                             std::forward<C>(components)...);
    }

    // ---- recorders
    const std::vector<Heard>& sounds() const { return sounds_; }
    const std::vector<client::loot::LogMessage>& log() const { return log_; }
    std::vector<std::string> log_texts() const;
    const std::vector<PointerEvent>& pointer_events() const { return pointer_events_; }
    void clear_sounds() { sounds_.clear(); }
    void clear_log() { log_.clear(); }
    void clear_pointer_events() { pointer_events_.clear(); }

    // ---- retained UI
    // The one node with the marker; a test failure and the null entity otherwise.
    template <class Marker>
    engine::Entity node() {
        std::vector<engine::Entity> found;
        for (engine::Entity e : world().query<engine::Entity, engine::With<engine::ui::Node>, engine::With<Marker>>())
            found.push_back(e);
        if (found.size() != 1) {
            ADD_FAILURE() << found.size() << " nodes carry " << engine::type_name<Marker>() << ", not one";
            return {};
        }
        return found.front();
    }
    // The one node whose marker satisfies `pred` (e.g. the slot of index 3); as node() otherwise.
    template <class Marker, class Pred>
    engine::Entity node_where(Pred pred) {
        std::vector<engine::Entity> found;
        for (auto [e, m] : world().query<engine::Entity, const Marker, engine::With<engine::ui::Node>>())
            if (pred(m)) found.push_back(e);
        if (found.size() != 1) {
            ADD_FAILURE() << found.size() << " nodes carry a matching " << engine::type_name<Marker>() << ", not one";
            return {};
        }
        return found.front();
    }
    // Every node with the marker, in storage order.
    template <class Marker>
    std::vector<engine::Entity> nodes() {
        std::vector<engine::Entity> found;
        for (engine::Entity e : world().query<engine::Entity, engine::With<engine::ui::Node>, engine::With<Marker>>())
            found.push_back(e);
        return found;
    }
    // The node's Text and spans, joined; empty when it has none.
    std::string text(engine::Entity node);
    // Displayed and not hidden by itself or an ancestor, as of the last layout.
    bool visible(engine::Entity node);
    // Where it is on screen, as of the last layout (an empty rectangle before the first).
    engine::ui::Rect rect(engine::Entity node);
    // The node's Interaction, None when it has none.
    engine::ui::Interaction interaction(engine::Entity node);

    Pointer& pointer() { return pointer_; }

    // ---- the keyboard (Options::ui), as the window reports it
    // Pressed in one frame, released in the next: two frames.
    void key(engine::KeyCode key);
    // Typed text (composed, UTF-8) in one frame.
    void type(std::string utf8);

    // Queues a raw window event for the next frame (Options::ui).
    void window_event(engine::InputEvent event);

private:
    template <class M>
    const net::MessageSender<M>* sender() {
        const auto* s = client_ ? world().get<net::MessageSender<M>>(client_) : nullptr;
        if (!s) ADD_FAILURE() << engine::type_name<M>() << " is not sent by the client";
        return s;
    }
    void add_game();
    void add_ui();
    void add_recorders();

    Options options_;
    std::unique_ptr<window::text::Fonts> fonts_;  // what UiFonts points at; the destructor unhooks it
    engine::ui::FontFiles font_files_;
    engine::Entity client_;
    std::uint64_t server_ids_ = 0;
    std::vector<std::function<void(engine::World&)>> arrivals_;
    std::vector<Heard> sounds_;
    std::vector<client::loot::LogMessage> log_;
    std::vector<PointerEvent> pointer_events_;
    Pointer pointer_{*this};
};

}  // namespace harness
