/*
 * Turns two causes, an expired reconnection or a BackToLogin message, into one queued end of the
 * session. The system only decides; the closure it queues gets the whole world and calls leave,
 * which removes or resets the session's state and finishes with reset_form. leave writes Link,
 * RestartNotice and KickNotice in place, so build must have created them, and it needs LoginForm
 * and Switches to exist as well.
 */
#include "client/login/leave_play.hpp"

#include <vector>

#include "client/common/curtain.hpp"
#include "client/common/mall_state.hpp"
#include "client/common/play_end.hpp"
#include "client/login/login_plugin.hpp"
#include "client/login/reconnect.hpp"
#include "engine/log.hpp"
#include "net/link.hpp"

namespace client::leave_play {
namespace {

void answer(engine::MessageReader<BackToLogin> asked, engine::Res<reconnect::Link> link, engine::Commands commands) {
    std::optional<BackToLogin> last;
    // Reading to the end takes the waiting messages together, and the last notice wins when
    // several came at once.
    for (const BackToLogin& m : asked.read()) last = m;
    // Expiry comes first: a message read in the same run is dropped, so at most one leave is
    // queued.
    if (link->phase == reconnect::Phase::Expired) {
        commands.queue([](engine::World& w) {
            leave(w, "login.expired", "the account service no longer knows the session, so the login is asked again");
        });
    } else if (last) {
        commands.queue([notice = std::move(last->notice)](engine::World& w) mutable {
            leave(w, std::move(notice), "chosen on the curtain that ended play");
        });
    }
}

}  // namespace

void reset_form(login::LoginForm& form, const login::StartSwitches& switches, std::optional<std::string> notice) {
    form.pending.reset();
    form.session.reset();
    form.password.clear();
    form.new_name.clear();
    form.auto_play = false;
    form.stored_guest = false;
    form.playing = false;
    // An empty name with the switch "ann" becomes "ann"; a typed "bob" stays.
    if (form.username.empty() && switches.user) form.username = *switches.user;
    form.error = std::move(notice);
}

void leave(engine::World& world, std::optional<std::string> notice, std::string_view why) {
    engine::log::info("client::login", "back to the login screen: {}", why);
    // First, so that no drop below is taken for one to retry.
    world.remove_resource<reconnect::Rejoin>();
    // The ids are gathered first, since despawning inside the loop would change the entities the
    // query is walking.
    std::vector<engine::Entity> clients;
    for (auto [e, marker] : world.query<engine::Entity, const net::ClientMarker>()) clients.push_back(e);
    // A connected netcode client says goodbye as it goes; the entities its replication made go
    // with its link.
    for (engine::Entity e : clients) world.despawn(e);
    world.remove_resource<login::PendingConnection>();
    world.remove_resource<login::DirectConnection>();
    world.remove_resource<mall::AuthSession>();
    // This also ends the Expired phase; otherwise answer would queue leave again on the next
    // Update.
    world.resource_mut<reconnect::Link>() = reconnect::Link{};
    world.resource_mut<reconnect::RestartNotice>() = reconnect::RestartNotice{};
    world.resource_mut<reconnect::KickNotice>() = reconnect::KickNotice{};
    if (auto* curtain = world.get_resource_mut<loading::Loading>()) *curtain = loading::Loading{};
    // Every window of the session and the status line, each module's own step.
    play_end::end(world);
    const login::StartSwitches switches = world.resource<login::Switches>().values;
    reset_form(world.resource_mut<login::LoginForm>(), switches, std::move(notice));
}

void LeavePlayPlugin::build(engine::App& app) const {
    app.add_message<BackToLogin>();
    app.init_resource<reconnect::Link>().init_resource<reconnect::RestartNotice>().init_resource<reconnect::KickNotice>();
    app.add_systems(engine::Schedule::Update, engine::systems(answer));
}

}  // namespace client::leave_play
