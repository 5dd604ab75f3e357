// A request that costs something (a fare, a purchase, a craft, a listing, a payment), from the
// press that sends it to its answer. While it is on its way the window that sent it shows its
// button waiting and sends nothing more, so a second press under lag cannot pay twice.
//
// One resource per window, told apart by a tag type, with the messages that answer it:
//
//   struct RideWait {};
//   pending::add<RideWait, shared::travel::RideResult>(app);          // in the plugin
//   if (pending::send(wait, senders, Ride{coach}, now)) play(...);    // at the press
//   gui::button(label, !wait->waiting());                             // greyed while waiting
//
// The wait ends when any answer message arrives, when the link it went out on drops or is
// replaced by a rejoin, or after kGiveUpSecs without a word: a server that ignores a request it
// cannot take must not leave the button dead for good. Its systems run in PreUpdate after the
// layer's receive, so an answer that arrives this frame frees the button before Update's windows
// and the immediate-mode pass draw and press.
#pragma once

#include <optional>

#include "client/common/panel_io.hpp"
#include "engine/app.hpp"
#include "engine/time.hpp"
#include "net/layer.hpp"
#include "net/link.hpp"
#include "net/replication.hpp"

namespace client::pending {

inline constexpr double kGiveUpSecs = 10.0;

// Resource: the request of one window on its way, if any.
template <class Tag>
struct Pending {
    std::optional<double> since;         // clock seconds of the press; none: nothing on its way
    std::optional<engine::Entity> link;  // the client entity it went out on, once seen
    [[nodiscard]] bool waiting() const { return since.has_value(); }
    bool operator==(const Pending&) const = default;
};

// Sends `message` and starts the wait. False, with nothing sent, while an earlier request is
// still on its way or without exactly one client entity.
template <class Tag, class M>
[[nodiscard]] bool send(engine::ResMut<Pending<Tag>>& wait, panel_io::Senders<M>& senders, M message, double now) {
    if (wait.read().waiting() || !panel_io::send(senders, std::move(message))) return false;
    *wait = Pending<Tag>{now, std::nullopt};
    return true;
}

// Ends the wait by hand (a window whose answer is not a message of its own).
template <class Tag>
void clear(engine::ResMut<Pending<Tag>>& wait) {
    wait.set_if_neq(Pending<Tag>{});
}

using Links = engine::Query<engine::Entity, engine::With<net::ClientMarker>, engine::With<net::Connected>>;

// Ends the wait when its link went, another took its place, or it waited too long.
template <class Tag>
void expire(engine::ResMut<Pending<Tag>> wait, Links links, engine::Res<engine::Time> time) {
    if (!wait.read().waiting()) return;
    Pending<Tag> next = wait.read();
    const auto link = links.single();
    if (!next.link && link) next.link = *link;
    const bool dropped = !link || *next.link != *link;
    if (dropped || time->elapsed_secs() - *next.since >= kGiveUpSecs) next = {};
    wait.set_if_neq(next);
}

// Ends the wait when an M arrived this frame (left in the receivers for the window to read).
template <class Tag, class M>
void answered_by(engine::ResMut<Pending<Tag>> wait,
                 engine::Query<const net::MessageReceiver<M>, engine::With<net::ClientMarker>> receivers) {
    if (!wait.read().waiting()) return;
    for (const net::MessageReceiver<M>& r : receivers)
        if (!r.received.empty()) return clear(wait);
}

// The window's wait, ended by any of `Answers` (every message that answers its requests).
template <class Tag, class... Answers>
void add(engine::App& app) {
    app.init_resource<Pending<Tag>>();
    app.add_systems(engine::Schedule::PreUpdate,
                    engine::systems(expire<Tag>, answered_by<Tag, Answers>...).chain().after(net::NetSet::Receive));
}

}  // namespace client::pending
