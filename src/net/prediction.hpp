// Ticks, inputs, prediction with rollback, interpolation and the visual smoothing over them.
//
// Inputs (InputPlugin<I>): the game writes LocalInput<I> on the client each frame. At every
// fixed tick the client files it under the tick and sets ActionState<I> on its controlled
// entities; each frame it sends the inputs of the last `redundancy` ticks on the input channel.
// The server files arriving inputs per entity (only for the entity that client controls) and
// sets ActionState<I> at each of its ticks, holding the previous tick's input when one is missing.
//
// Prediction (declare_predicted<C>): the client records C of its predicted entities at the end
// of every tick. A confirmed server value is compared exactly with the record of its tick (a NaN
// never equals anything); on a difference, or when that tick has no record (the clock jumped past
// it), the predicted components are set to their confirmed values and the fixed tick is run again
// for every tick since, with the stored inputs; a value for a tick ahead of the client's is taken
// as it stands. A
// component that also interpolates is then drawn from where it was shown, pulled towards the
// new prediction with a weight of 0.5 per 0.2 s, for 0.5 s.
//
// Interpolation (declare_interpolated<C>): interpolated entities show C between the two server
// values around the interpolation tick (the estimated server tick less a delay), through the
// registered function with the fraction as it is (no clamping). Predicted entities' Visual<C>
// is C between the last two ticks at the frame's point in the tick.
//
// Time: the client keeps its tick ahead of the server's by the round trip plus a margin,
// nudging its clock's speed, or jumping when far off.
#pragma once

#include <array>
#include <cmath>
#include <functional>
#include <optional>

#include "net/layer.hpp"
#include "net/replication.hpp"
#include "shared/protocol/session.hpp"

namespace net {

struct PredictionSettings {
    std::uint16_t max_rollback_ticks = 20;
    float correction_decay = 0.5f;                  // weight left after each period
    Duration correction_period = std::chrono::milliseconds(200);
    Duration correction_duration = std::chrono::milliseconds(500);
};

struct PredictionStats {
    std::uint64_t rollbacks = 0;
    std::uint64_t ticks_replayed = 0;
};

// The client's view of the server clock.
struct TimeSync {
    static constexpr double kMarginTicks = 2.0;
    static constexpr double kJumpTicks = 10.0;
    static constexpr Duration kInterpolationDelay = std::chrono::milliseconds(100);
    bool synced = false;
    double server_tick = 0;         // estimated server tick now, fractional
    double interpolation_tick = 0;  // where interpolated entities are drawn
};

// The tick length of the app's fixed clock.
Duration tick_length(const engine::World& w);

template <class I>
struct ActionState {
    I value{};
};
template <class I>
struct LocalInput {
    I value{};
};

// Inputs by tick, the last kSize ticks.
template <class I>
struct InputHistory {
    static constexpr std::size_t kSize = 128;
    std::array<std::pair<std::uint32_t, std::optional<I>>, kSize> slots{};
    std::optional<I> last;
    void put(std::uint32_t tick, I value) {
        slots[tick % kSize] = {tick, value};
        last = value;
    }
    std::optional<I> at(std::uint32_t tick) const {
        const auto& s = slots[tick % kSize];
        return s.first == tick ? s.second : std::nullopt;
    }
    // The input of `tick`, else of the newest earlier tick still held; none when there is none.
    // Never a later tick's: an input that arrived early belongs to its own tick only.
    std::optional<I> held(std::uint32_t tick) const {
        for (std::uint32_t k = 0; k < kSize && k <= tick; ++k)
            if (auto v = at(tick - k)) return v;
        return std::nullopt;
    }
};

template <class C>
struct PredictionHistory {
    static constexpr std::size_t kSize = 64;  // at least the longest rollback
    std::array<std::pair<std::uint32_t, std::optional<C>>, kSize> slots{};
    std::uint32_t oldest = 0, newest = 0;  // the ticks that may still be held
    bool any = false;
    void put(std::uint32_t tick, const C& value) {
        slots[tick % kSize] = {tick, value};
        oldest = any ? std::min(oldest, tick) : tick;
        newest = any ? std::max(newest, tick) : tick;
        if (newest - oldest >= kSize) oldest = newest - static_cast<std::uint32_t>(kSize) + 1;
        any = true;
    }
    const C* at(std::uint32_t tick) const {
        const auto& s = slots[tick % kSize];
        return s.first == tick && s.second ? &*s.second : nullptr;
    }
};

// What is drawn for C: frame-interpolated between ticks and smoothed after a rollback.
template <class C>
struct Visual {
    C value{};
};
template <class C>
struct FrameValues {
    C previous{}, current{};
};
template <class C>
struct Correction {
    C from{};
    Duration elapsed{0};
};

template <class C>
using InterpolateFn = C (*)(const C&, const C&, float);
template <class C>
struct Interpolation {
    InterpolateFn<C> fn = nullptr;
};

// Set in PreUpdate when a confirmed value differs from the record of its tick, or its tick has no
// record: the earliest tick to restore. The tick running now is restored with nothing to replay.
struct RollbackRequest {
    std::optional<std::uint32_t> from;
};

// Type-erased steps of a rollback, one per predicted component, and what a client forgets when
// a new connection opens, one per input type.
struct PredictionSteps {
    std::vector<void (*)(engine::World&, std::uint32_t)> restore;   // to the confirmed values
    std::vector<void (*)(engine::World&)> before;                   // remember what is shown
    std::vector<void (*)(engine::World&)> forget;                   // the inputs filed by tick
};

// Confirmed values are compared in Check, after the layer received them; a rollback follows.
enum class PredictionSet : std::uint8_t { Check, Rollback };

// The client's prediction, interpolation and time synchronisation systems.
struct PredictionPlugin {
    void build(engine::App& app) const;
};

namespace detail {
void request_rollback(engine::World& w, std::uint32_t tick);
void advance_visuals_time(engine::World& w);
double correction_weight(const PredictionSettings& s, Duration elapsed);
}  // namespace detail

// Declares C predicted: call right after register_component<C>.
template <class C>
void declare_predicted(engine::App& app) {
    engine::World& world = app.world();
    for (ComponentRule& r : world.resource_mut<Protocol>().components)
        if (r.key == engine::type_key<C>()) r.predicted = true;
    world.init_resource<PredictionSteps>();
    auto& steps = world.resource_mut<PredictionSteps>();
    steps.restore.push_back(+[](engine::World& w, std::uint32_t tick) {
        std::vector<std::pair<engine::Entity, C>> values;
        for (auto [e, conf] : w.query<engine::Entity, const Confirmed<C>, engine::With<Predicted>>()) values.emplace_back(e, conf.value);
        for (auto& [e, v] : values) {
            detail::write_value(w, e, v);
            if (auto h = w.get_mut<PredictionHistory<C>>(e)) h->put(tick, v);
        }
    });
    // Record at the end of each tick (re-run ticks too).
    app.add_systems(engine::Schedule::FixedLast,
                    [](engine::Query<engine::Entity, const C, engine::Opt<PredictionHistory<C>>, engine::With<Predicted>> q,
                       engine::Res<SimTick> tick, engine::Commands commands) {
                        for (auto [e, c, history] : q) {
                            if (history)
                                history->put(tick->value, c);
                            else {
                                PredictionHistory<C> h;
                                h.put(tick->value, c);
                                commands.entity(e).insert(std::move(h));
                            }
                        }
                    });
    // Compare confirmed values with the record of their tick.
    app.add_systems(engine::Schedule::PreUpdate, engine::SystemConfigs([](engine::World& w) {
        std::uint32_t now = w.resource<SimTick>().value;
        std::vector<std::pair<engine::Entity, C>> snap;
        std::optional<std::uint32_t> rollback;
        for (auto [e, conf, history] : w.query<engine::Entity, Confirmed<C>, engine::Opt<const PredictionHistory<C>>>()) {
            if (conf.read().checked) continue;
            conf->checked = true;
            if (!history || conf->tick > now) {
                snap.emplace_back(e, conf->value);  // nothing predicted yet, or we are behind: take it
                continue;
            }
            // A tick without a record was never predicted (the clock jumped past it) or is too old
            // to be held: what the client did then is unknown, so it is replayed from the server's
            // value like a difference. Dropping it would leave a player standing still, whose
            // value the server sends no more once acknowledged, where the client alone thinks.
            const C* predicted = history->at(conf->tick);
            if (!predicted || !(*predicted == conf->value)) rollback = rollback ? std::min(*rollback, conf->tick) : conf->tick;
        }
        for (auto& [e, v] : snap) detail::write_value(w, e, std::move(v));
        if (rollback) detail::request_rollback(w, *rollback);
    }).in_set(PredictionSet::Check));
}

// Declares C interpolated with `fn`: call right after register_component<C> (and after
// declare_predicted<C> when both).
template <class C>
void declare_interpolated(engine::App& app, InterpolateFn<C> fn) {
    engine::World& world = app.world();
    for (ComponentRule& r : world.resource_mut<Protocol>().components)
        if (r.key == engine::type_key<C>()) r.interpolated = true;
    world.insert_resource(Interpolation<C>{fn});
    auto& steps = world.resource_mut<PredictionSteps>();
    steps.before.push_back(+[](engine::World& w) {
        std::vector<std::pair<engine::Entity, C>> shown;
        for (auto [e, v] : w.query<engine::Entity, const Visual<C>, engine::With<Predicted>>()) shown.emplace_back(e, v.value);
        for (auto& [e, v] : shown) w.insert(e, Correction<C>{v, Duration{0}});
    });
    // Frame values of predicted entities: the last two ticks.
    app.add_systems(engine::Schedule::FixedLast,
                    [](engine::Query<engine::Entity, const C, engine::Opt<FrameValues<C>>, engine::With<Predicted>> q,
                       engine::Commands commands) {
                        for (auto [e, c, fv] : q) {
                            if (fv) {
                                fv->previous = fv->current;
                                fv->current = c;
                            } else {
                                commands.entity(e).insert(FrameValues<C>{c, c}, Visual<C>{c});
                            }
                        }
                    });
    // Drawn values, after the ticks of the frame.
    app.add_systems(engine::Schedule::PostUpdate, [](engine::World& w) {
        InterpolateFn<C> f = w.resource<Interpolation<C>>().fn;
        const auto& settings = w.resource<PredictionSettings>();
        float frac = static_cast<float>(w.resource<engine::FixedTime>().overstep_fraction());
        Duration dt = w.resource<engine::Time>().delta;
        std::vector<engine::Entity> done;
        for (auto [e, fv, vis, corr] : w.query<engine::Entity, const FrameValues<C>, Visual<C>, engine::Opt<Correction<C>>>()) {
            C shown = f(fv.previous, fv.current, frac);
            if (corr) {
                corr->elapsed += dt;
                if (corr->elapsed >= settings.correction_duration)
                    done.push_back(e);
                else
                    shown = f(shown, corr->from, static_cast<float>(detail::correction_weight(settings, corr->elapsed)));
            }
            vis->value = shown;
        }
        for (engine::Entity e : done) w.remove<Correction<C>>(e);
        double at = w.resource<TimeSync>().interpolation_tick;
        for (auto [c, snaps] : w.query<C, const Snapshots<C>, engine::With<Interpolated>>()) {
            const auto& v = snaps.values;
            if (v.empty()) continue;
            std::size_t i = v.size() - 1;  // the drawn tick is mostly near the newest values
            while (i > 0 && static_cast<double>(v[i].first) > at) --i;
            if (i + 1 == v.size() || at <= v[i].first) {
                if (!(c.read() == v[i].second)) *c = v[i].second;
                continue;
            }
            float t = static_cast<float>((at - v[i].first) / static_cast<double>(v[i + 1].first - v[i].first));
            *c = f(v[i].second, v[i + 1].second, t);
        }
    });
}

// The layer's input channel and message for I, and its input systems.
template <class I>
struct InputChannel {};

// The fixed-first system that files LocalInput<I> under the tick. A game that writes its input
// in the fixed schedule does so before this set, so the tick predicts and sends that input.
enum class InputSet : std::uint8_t { File };

struct InputSettings {
    Duration send_interval{0};
    std::uint32_t redundancy = 5;
};

template <class I>
struct InputPlugin {
    std::string_view name;  // the input type's full name
    InputSettings settings;

    void build(engine::App& app) const {
        using Message = shared::InputMessageOf<I>;
        register_channel<InputChannel<I>>(app, "net::InputChannel",
                                          {Mode::UnorderedUnreliable, 1.5f, {}, std::numeric_limits<float>::infinity()});
        register_message<Message>(app, std::string("net::InputMessage<") + std::string(name) + ">", Direction::ClientToServer, true);
        app.init_resource<InputHistory<I>>();
        app.init_resource<LocalInput<I>>();
        app.init_resource<PredictionSteps>();
        app.world().resource_mut<PredictionSteps>().forget.push_back(
            +[](engine::World& w) { w.resource_mut<InputHistory<I>>() = InputHistory<I>{}; });
        std::uint32_t redundancy = std::max<std::uint32_t>(1, settings.redundancy);
        // Both sides: the tick's input into ActionState (client: from the local input).
        app.add_systems(engine::Schedule::FixedFirst, engine::SystemConfigs([](engine::World& w) {
            std::uint32_t tick = w.resource<SimTick>().value;
            auto& history = w.resource_mut<InputHistory<I>>();
            if (!w.resource<engine::FixedTime>().rollback) history.put(tick, w.resource<LocalInput<I>>().value);
            std::optional<I> mine = history.at(tick);
            for (auto state : w.query<ActionState<I>, engine::With<Controlled>>())
                if (mine) state->value = *mine;
            // A tick whose input is missing holds the input of the tick before it.
            for (auto [state, buffer] : w.query<ActionState<I>, const InputHistory<I>, engine::Without<Controlled>>())
                if (auto v = buffer.held(tick)) state->value = *v;
        }).in_set(InputSet::File));
        // Client: controlled entities get an ActionState.
        app.add_observer([](engine::Trigger<engine::OnAdd<Controlled>> t, engine::Commands commands) {
            commands.entity(t.target()).insert(ActionState<I>{});
        });
        // Client: the inputs of the last ticks, every frame.
        app.add_systems(engine::Schedule::PostUpdate,
                        engine::SystemConfigs([redundancy](engine::World& w) {
                            std::uint32_t tick = w.resource<SimTick>().value;
                            const auto& history = w.resource<InputHistory<I>>();
                            std::vector<engine::Entity> controlled;
                            for (engine::Entity e : w.query<engine::Entity, engine::With<Controlled>>()) controlled.push_back(e);
                            if (controlled.empty()) return;
                            Message m;
                            m.end_tick = tick;
                            for (engine::Entity e : controlled) {
                                typename Message::Group g;
                                g.target.value = typename Message::Target::ForEntity{to_wire(e)};
                                std::optional<I> previous;
                                for (std::uint32_t k = redundancy; k-- > 0;) {
                                    typename Message::State s;
                                    std::optional<I> v = tick >= k ? history.at(tick - k) : std::nullopt;
                                    if (!v)
                                        s.value = typename Message::State::Absent{};
                                    else if (previous && *previous == *v)
                                        s.value = typename Message::State::SameAsPrevious{};
                                    else
                                        s.value = *v;
                                    previous = v;
                                    g.states.push_back(std::move(s));
                                }
                                m.inputs.push_back(std::move(g));
                            }
                            for (auto sender : w.query<MessageSender<Message>, engine::With<Connected>>())
                                sender->template send<InputChannel<I>>(m);
                        }).before(NetSet::Send));
        // Server: file arriving inputs under the entity the sending client controls.
        app.add_systems(engine::Schedule::PreUpdate,
                        engine::SystemConfigs([](engine::World& w) {
                            std::vector<std::pair<std::uint64_t, std::vector<Message>>> arrived;
                            for (auto [of, receiver] : w.query<const ClientOf, MessageReceiver<Message>>())
                                if (!receiver.read().received.empty()) arrived.emplace_back(of.client_id, receiver->take());
                            for (auto& [client, messages] : arrived)
                                for (const Message& m : messages) file_inputs(w, client, m);
                        }).after(NetSet::Receive));
    }

    static void file_inputs(engine::World& w, std::uint64_t client, const shared::InputMessageOf<I>& m) {
        using Message = shared::InputMessageOf<I>;
        for (const auto& g : m.inputs) {
            const auto* target = std::get_if<typename Message::Target::ForEntity>(&g.target.value);
            if (!target || g.states.empty()) continue;
            engine::Entity e = from_wire(target->entity);
            const Replicate* rep = w.alive(e) ? w.get<Replicate>(e) : nullptr;
            if (!rep || rep->controlled_by != client) {
                engine::log::warn("net", "client {} sent input for an entity it does not control", client);
                continue;
            }
            if (!w.get<InputHistory<I>>(e)) w.insert(e, InputHistory<I>{}, ActionState<I>{});
            auto history = w.get_mut<InputHistory<I>>(e);
            std::uint32_t n = static_cast<std::uint32_t>(g.states.size());
            if (m.end_tick + 1 < n) continue;
            std::optional<I> previous;
            for (std::uint32_t j = 0; j < n; ++j) {
                std::uint32_t tick = m.end_tick + 1 - n + j;
                const auto& s = g.states[j].value;
                std::optional<I> v;
                if (const I* value = std::get_if<I>(&s))
                    v = *value;
                else if (std::holds_alternative<typename Message::State::SameAsPrevious>(s))
                    v = previous;
                previous = v;
                if (v && !history->at(tick)) history->put(tick, *v);
            }
        }
    }
};

}  // namespace net
