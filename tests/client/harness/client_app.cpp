// The client harness's app: the fixture's data, the fake client, the recorders, the UI readers
// and the pointer.
#include "client_app.hpp"

#include <filesystem>
#include <map>
#include <ostream>

#include "../../shared/fixtures.hpp"
#include "client/shell/app.hpp"
#include "client/shell/audio.hpp"
#include "engine/imgui/gui.hpp"
#include "engine/ui/window_glue.hpp"
#include "net/layer.hpp"
#include "net/prediction.hpp"
#include "net/protocol_plugin.hpp"
#include "shared/lang.hpp"
#include "window/text.hpp"

namespace harness {
namespace {

namespace fs = std::filesystem;
namespace ui = engine::ui;

// The sample's data and server tables with the harness's own world, in a folder of its own.
shared::protocol::GameData load_fixture() {
    // The folder is a local, so everything the game needs must be in the returned data by the time
    // this function ends.
    fixtures::Install install;
    install.copy_sample("data");
    install.copy_sample("server");
    // Runs after the sample's folders are in place and merges into them. Without an overwrite
    // option fs::copy throws on a file that already exists, so the fixture may not reuse a file
    // name from the copied sample folders.
    fs::copy(fs::path(DM_SOURCE_DIR) / "tests/client/harness/fixture", install.dir(), fs::copy_options::recursive);
    auto data = shared::protocol::load_game_data(shared::DataSource(install.dir().string()), {});
    if (!data) {
        ADD_FAILURE() << "the harness's fixture does not load: " << data.error();
        // The empty data is kept by fixture_data() like a good load: the failure is reported once,
        // and later tests in the program run on empty data without a second report.
        return {};
    }
    // The streamed text is evaluated only when the expectation fails, so front() is not called on
    // an empty list.
    EXPECT_TRUE(data->warnings.empty()) << "the harness's fixture loads with warnings: " << data->warnings.front();
    return std::move(*data);
}

// The sample's texts in a language, loaded once per code.
shared::lang::Lang lang(const std::string& code) {
    // Only successful loads are stored. A code that fails is tried again, and fails the test
    // again, for each app that asks for it.
    static std::map<std::string, shared::lang::Lang, std::less<>> loaded;
    auto found = loaded.find(code);
    if (found == loaded.end()) {
        auto l = shared::lang::Lang::load(code, shared::DataSource(std::string(DM_SOURCE_DIR) + "/assets"));
        if (!l) {
            ADD_FAILURE() << "the harness's texts do not load: " << l.error();
            return {};
        }
        found = loaded.emplace(code, std::move(*l)).first;
    }
    return found->second;
}

// The observer keeps a reference to `out`, so the vector must stay at its address while the app
// can still trigger events; clearing it between steps is fine.
template <class E>
void record(engine::App& app, std::vector<PointerEvent>& out, PointerEvent::Kind kind) {
    app.add_observer([&out, kind](engine::Trigger<E> t) {
        PointerEvent e{kind, t.target(), {}};
        // Only some event types have a distance. For the others this line is compiled out and the
        // default value stays, which matters because PointerEvent's equality compares the distance
        // too.
        if constexpr (requires { t->distance; }) e.distance = t->distance;
        out.push_back(e);
    });
}

}  // namespace

shared::protocol::GameData fixture_data() {
    // Loaded on the first call and then shared; callers get copies, so a test that changes its
    // data does not affect the next one.
    static const shared::protocol::GameData data = load_fixture();
    return data;
}

std::string_view kind_name(PointerEvent::Kind kind) {
    switch (kind) {
        case PointerEvent::Kind::Over: return "Over";
        case PointerEvent::Kind::Out: return "Out";
        case PointerEvent::Kind::Click: return "Click";
        case PointerEvent::Kind::DragStart: return "DragStart";
        case PointerEvent::Kind::Drag: return "Drag";
        case PointerEvent::Kind::DragDrop: return "DragDrop";
        case PointerEvent::Kind::DragEnd: return "DragEnd";
    }
    // Reached only by a value outside the enum. With no default case, a compiler that checks enum
    // switches can point out a new kind that has no name here.
    return "?";
}

// GoogleTest finds this by argument-dependent lookup and uses it to print events in failed
// comparisons, so it has to stay in PointerEvent's namespace.
void PrintTo(const PointerEvent& e, std::ostream* os) {
    *os << kind_name(e.kind) << " on " << e.target.index();
    if (e.kind == PointerEvent::Kind::Drag || e.kind == PointerEvent::Kind::DragEnd)
        *os << " (" << e.distance.x << ", " << e.distance.y << ")";
}

// ---- the app

ClientApp::ClientApp(Options options) : options_(options) {
    // Frames advance by this step instead of the real clock. Two default frames make 33,333,334
    // ns, just over a thirtieth of a second; rounded down they would make 33,333,332 and the tick
    // would slip to the third frame.
    world().resource_mut<engine::TimeSource>().manual_step = options_.frame;
    add_recorders();
    if (options_.game) add_game();
    if (options_.ui) add_ui();
    if (!options_.lang.empty()) insert_resource(lang(options_.lang));
}

// The world outlives the members; it must not point at the text module once that is gone.
ClientApp::~ClientApp() {
    // The resource is missing when the app has no UI, no fonts, or a font that failed to load.
    if (auto* f = world().get_resource_mut<ui::UiFonts>()) f->fonts = nullptr;
}

void ClientApp::add_game() {
    // As the game's app does: the layer's client with prediction at the network tick, then the
    // protocol and its data.
    world().resource_mut<engine::FixedTime>().timestep = client::app::kNetworkTick;
    add_plugins(net::ClientPlugin{}, net::PredictionPlugin{});
    shared::register_protocol(*this);
    shared::insert_game_data(*this, fixture_data());
    insert_resource(client::app::prediction_settings());

    // The fake client: the layer's markers and a client's senders and receivers, no link.
    client_ = world().spawn(net::ClientMarker{});
    // Covers the message kinds registered up to here. A kind added to the protocol later gets no
    // sender or receiver from this loop, and sent() and receive() fail the test when the client
    // lacks them.
    for (const net::MessageKind& m : world().resource<net::Protocol>().messages) m.attach(world(), client_, net::Side::Client);
    // Comes last, so whatever looks for Connected finds a client that already has its senders and
    // receivers.
    world().insert(client_, net::Connected{});

    // What arrives is in the receivers for the frame it arrives in, as the layer leaves it.
    add_systems(engine::Schedule::PreUpdate, engine::SystemConfigs([this](engine::World& w) {
                                                 // A test may despawn the client; queued arrivals
                                                 // then stay undelivered.
                                                 if (!w.alive(client_)) return;
                                                 // Clearing before delivering gives each message
                                                 // exactly one frame in its receiver.
                                                 for (const net::MessageKind& m : w.resource<net::Protocol>().messages)
                                                     m.clear(w, client_);
                                                 auto arrivals = std::move(arrivals_);
                                                 // A moved-from vector has no guaranteed content, so
                                                 // it is emptied explicitly; otherwise a message
                                                 // could be delivered twice.
                                                 arrivals_.clear();
                                                 for (auto& deliver : arrivals) deliver(w);
                                             }).in_set(net::NetSet::Receive));
}

void ClientApp::add_ui() {
    // The window glue without a window: the raw events go in where the window puts them.
    add_plugins(engine::InputPlugin{}, ui::UiWindowPlugin{});
    if (options_.fonts) {
        fonts_ = std::make_unique<window::text::Fonts>();
        auto kanit = ui::font_from_path(*fonts_, font_files_, fs::path(DM_SOURCE_DIR) / "assets/fonts/Kanit-Regular.ttf");
        if (!kanit) {
            // A font failure marks the test as failed but does not stop it: UiFonts is not
            // inserted and the app runs on without it.
            ADD_FAILURE() << "the harness's font does not load: " << kanit.error();
        } else if (auto family = fonts_->set_family("ui", {*kanit}); !family) {
            ADD_FAILURE() << "the harness's font family: " << family.error();
        } else {
            // The resource holds a plain pointer; fonts_ remains the owner.
            insert_resource(ui::UiFonts{fonts_.get()});
        }
    }
    // Each kind needs its own line here; one without it is never recorded.
    record<ui::PointerOver>(*this, pointer_events_, PointerEvent::Kind::Over);
    record<ui::PointerOut>(*this, pointer_events_, PointerEvent::Kind::Out);
    record<ui::Click>(*this, pointer_events_, PointerEvent::Kind::Click);
    record<ui::DragStart>(*this, pointer_events_, PointerEvent::Kind::DragStart);
    record<ui::Drag>(*this, pointer_events_, PointerEvent::Kind::Drag);
    record<ui::DragDrop>(*this, pointer_events_, PointerEvent::Kind::DragDrop);
    record<ui::DragEnd>(*this, pointer_events_, PointerEvent::Kind::DragEnd);
}

void ClientApp::add_recorders() {
    // Registered here so that the reading system below also works in a bare app, where no plugin
    // has added these messages.
    add_message<client::audio::Sfx>();
    add_message<client::loot::LogMessage>();
    add_systems(engine::Schedule::Last, [this](engine::MessageReader<client::audio::Sfx> sfx,
                                               engine::MessageReader<client::loot::LogMessage> lines) {
        // The key is copied into a string of its own, so the record does not depend on the text
        // behind the message.
        for (const auto& s : sfx.read()) sounds_.emplace_back(std::string(s.key), s.at);
        for (const auto& l : lines.read()) log_.push_back(l);
    });
}

std::vector<std::string> ClientApp::log_texts() const {
    std::vector<std::string> out;
    for (const auto& l : log_) out.push_back(l.text);
    return out;
}

void ClientApp::key(engine::KeyCode k) {
    // Press and release go into separate frames, so systems see the key held for one whole frame.
    window_event(engine::KeyboardInput{k, engine::ButtonState::Pressed, false});
    frame();
    window_event(engine::KeyboardInput{k, engine::ButtonState::Released, false});
    frame();
}

void ClientApp::type(std::string utf8) {
    if (!options_.ui) {
        ADD_FAILURE() << "typed text needs Options::ui";
        return;
    }
    world().resource_mut<engine::PendingInput>().text.push_back(std::move(utf8));
    frame();
}

void ClientApp::window_event(engine::InputEvent event) {
    if (!options_.ui) {
        // The event is dropped but the test goes on, and callers such as key() and the pointer's
        // steps still run their frames.
        ADD_FAILURE() << "window events need Options::ui";
        return;
    }
    world().resource_mut<engine::PendingInput>().events.push_back(std::move(event));
}

// ---- retained UI

std::string ClientApp::text(engine::Entity node) {
    std::string out;
    // The node's own text comes first, then its spans in order: "Gold: " with the spans "1" and
    // "2" gives "Gold: 12".
    if (const auto* t = world().get<ui::Text>(node)) out += t->value;
    if (const auto* s = world().get<ui::TextSpans>(node))
        for (const auto& span : s->spans) out += span.value;
    return out;
}

bool ClientApp::visible(engine::Entity node) {
    const auto* c = world().get<ui::ComputedNode>(node);
    // A node that has no ComputedNode counts as not visible.
    return c && c->visible;
}

ui::Rect ClientApp::rect(engine::Entity node) {
    const auto* c = world().get<ui::ComputedNode>(node);
    return c ? c->screen_rect() : ui::Rect{};
}

ui::Interaction ClientApp::interaction(engine::Entity node) {
    const auto* i = world().get<ui::Interaction>(node);
    return i ? *i : ui::Interaction::None;
}

// ---- the pointer

void Pointer::move_to(ui::Vec2 at) {
    // Remembered for move_by(), which adds to it. leave() does not reset it, so a later move_by()
    // continues from the last position inside the window.
    at_ = at;
    app_.window_event(engine::CursorMoved{{at.x, at.y}});
    app_.frame();
}

void Pointer::over(engine::Entity node) {
    const ui::Rect r = app_.rect(node);
    // The failure does not stop the move: the pointer still goes to the centre of whatever
    // rectangle the node has.
    if (!app_.visible(node)) ADD_FAILURE() << "the pointer goes over node " << node.index() << ", which is not shown";
    // A rectangle from (100, 40) to (180, 60) gives (140, 50).
    move_to({(r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2});
}

void Pointer::press(engine::MouseButton button) {
    app_.window_event(engine::MouseButtonInput{button, engine::ButtonState::Pressed});
    app_.frame();
}

void Pointer::release(engine::MouseButton button) {
    app_.window_event(engine::MouseButtonInput{button, engine::ButtonState::Released});
    app_.frame();
}

void Pointer::leave() {
    app_.window_event(engine::CursorLeft{});
    app_.frame();
}

void Pointer::wheel(float lines) {
    app_.window_event(engine::MouseWheel{engine::ScrollUnit::Line, 0, lines});
    app_.frame();
}

void Pointer::click(engine::Entity node, engine::MouseButton button) {
    // The pointer arrives in a frame of its own, so picking has settled on the node before the
    // button goes down.
    over(node);
    press(button);
    release(button);
}

void Pointer::drag(engine::Entity from, engine::Entity to, engine::MouseButton button) {
    over(from);
    press(button);
    // Starts the drag near the source, in a frame before the pointer reaches the target. Pressed
    // at (140, 50), it moves to (150, 50) first.
    move_by({10, 0});
    // The target's rectangle is read only now, so a target that appears or moves when the drag
    // starts is met where the last frame laid it out.
    over(to);
    release(button);
}

}  // namespace harness
