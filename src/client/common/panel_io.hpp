// What the windows share to talk to the server and the player (the panels, and the bag, shop and
// trade windows): the client entity's senders and receivers, the interface sound, and the two
// colours of their log lines.
#pragma once

#include <string_view>
#include <utility>
#include <vector>

#include "client/common/sfx.hpp"
#include "engine/app.hpp"
#include "engine/scene/color.hpp"
#include "net/link.hpp"
#include "net/replication.hpp"
#include "shared/protocol/registry.hpp"

namespace client::panel_io {

template <class M>
using Senders = engine::Query<net::MessageSender<M>, engine::With<net::ClientMarker>>;
template <class M>
using Receivers = engine::Query<net::MessageReceiver<M>, engine::With<net::ClientMarker>>;
using SfxWriter = engine::MessageWriter<audio::Sfx>;

// Good news (often with "item.coins") and refusals (with "ui.error") in the on-screen log.
inline constexpr engine::Srgba kGood{1.0f, 0.85f, 0.35f, 1.0f};
inline constexpr engine::Srgba kBad{1.0f, 0.5f, 0.4f, 1.0f};

// Requests an interface sound; `key` must live for the whole run (a literal).
inline void play(SfxWriter& sfx, std::string_view key) { sfx.write(audio::Sfx{key, std::nullopt}); }

// Whether exactly one client entity can send M.
template <class M>
bool can_send(Senders<M>& senders) {
    return senders.single().has_value();
}

// Queues a message on the control channel; false (nothing queued) without exactly one client
// entity.
template <class M>
bool send(Senders<M>& senders, M message) {
    auto sender = senders.single();
    if (!sender) return false;
    (*sender)->template send<shared::ControlChannel>(std::move(message));
    return true;
}

// Everything M received so far, oldest first; nothing (and nothing taken) without exactly one
// client entity.
template <class M>
std::vector<M> take(Receivers<M>& receivers) {
    auto receiver = receivers.single();
    if (!receiver || (*receiver).read().received.empty()) return {};
    return (*receiver)->take();
}

}  // namespace client::panel_io
