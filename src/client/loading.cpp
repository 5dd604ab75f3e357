/*
 * Runs the loading curtain: decide picks the text to show from the player, the link and the
 * timers, fade moves the opacity towards shown or hidden, and plan turns the opacity into
 * positions and colours for drawing. They share the Loading resource, where a present text means
 * the curtain should be up. The two systems at the end feed decide and fade in Update, in that
 * order.
 */
#include "client/loading.hpp"

#include <algorithm>
#include <cmath>

#include "client/player.hpp"
#include "engine/log.hpp"
#include "shared/movement.hpp"

namespace client::loading {

// Sets the opacity to full at once instead of letting it rise, so the change of place is covered
// from the first frame. A second call restarts both deadlines.
void show_curtain(Loading& loading, float now, std::string_view key) {
    engine::log::info("client::loading", "loading screen: {}", key);
    loading.key = key;
    loading.hold_until = now + kHoldSecs;
    loading.give_up_at = now + kGiveUpSecs;
    loading.alpha = 1.0f;
}

void decide(Loading& loading, const Scene& scene, const shared::lang::Lang& lang) {
    const float now = scene.now;
    if (scene.player) {
        const auto [x, y] = *scene.player;
        // The distance is measured from the previous frame's position, so ordinary walking does
        // not add up to a journey. On the first frame with a player the stored position is stale
        // and is not compared.
        if (!loading.had_player)
            show_curtain(loading, now, "loading.entering");
        else if (std::hypot(x - loading.last_x, y - loading.last_y) > kTravelDistance)
            show_curtain(loading, now, "loading.travel");
        loading.had_player = true;
        loading.last_x = x;
        loading.last_y = y;
    } else {
        // Makes the next arrival count as entering, even at the same spot.
        loading.had_player = false;
    }
    // Stays set once a final state was seen, which keeps the dots off in plan.
    if (scene.link.is_final()) loading.final = true;

    using State = reconnect::Link::State;
    std::optional<std::string> text;
    switch (scene.link.state) {
        case State::Reconnecting: {
            // The age is checked for being negative before the cast, because a negative float may
            // not fit an unsigned integer.
            const bool restarting = scene.restart_notice_age && *scene.restart_notice_age >= 0.0f &&
                                    static_cast<std::uint32_t>(*scene.restart_notice_age) < kRestartNoticeSecs;
            text = lang.format(restarting ? "loading.restarting" : "loading.reconnecting",
                               {{"n", scene.link.attempt}});
            break;
        }
        case State::Outdated: text = std::string(lang.get("loading.outdated")); break;
        case State::Expired: text = std::string(lang.get("loading.expired")); break;
        case State::Kicked: text = std::string(lang.get("loading.kicked")); break;
        case State::Normal:
            // A client without a player waits with no time limit. Otherwise the text stays for the
            // hold time, then only while images load, and at the latest until give_up_at. When
            // neither applies, the text stays empty and the curtain fades.
            if (!scene.player && scene.client_exists)
                text = std::string(lang.get("loading.entering"));
            else if (now < loading.hold_until || (now < loading.give_up_at && scene.images_loading))
                text = std::string(lang.get(loading.key));
            break;
    }
    loading.text = std::move(text);
}

void fade(Loading& loading, float dt) {
    loading.alpha = loading.text ? std::min(loading.alpha + kRiseRate * dt, 1.0f)
                                 : std::max(loading.alpha - kFallRate * dt, 0.0f);
}

std::optional<Plan> plan(const Loading& loading, float now, float screen_w, float screen_h) {
    if (!(loading.alpha > 0.0f)) return std::nullopt;
    // Truncates: an opacity of 0.5 gives 127.
    const auto a = static_cast<std::uint8_t>(std::clamp(loading.alpha * 255.0f, 0.0f, 255.0f));
    const float cx = screen_w / 2.0f, cy = screen_h / 2.0f;
    const Rgba title{237, 219, 184, a};
    const Rgba body{199, 181, 153, a};
    Plan p{};
    p.cover = {14, 11, 9, a};
    p.title_cx = cx;
    p.title_cy = cy - 34.0f;
    p.title_colour = title;
    p.text_top = cy + 6.0f;
    // A margin of 64 within limits: a screen 800 wide gives 560, 400 gives 336, and 240 gives 200.
    p.wrap_width = std::min(std::max(screen_w - 64.0f, 200.0f), 560.0f);
    p.text_colour = body;
    p.draw_dots = !loading.final;
    // Steps three times a second: at 1.5 seconds, 4.5 floors to 4 and leaves 1, the middle dot.
    const auto lit = static_cast<int>(std::fmod(std::floor(now * 3.0f), 3.0f));
    for (int i = 0; i < 3; ++i) {
        p.dots[static_cast<std::size_t>(i)] = {cx + 16.0f * static_cast<float>(i - 1), cy + 56.0f};
        p.dot_colours[static_cast<std::size_t>(i)] =
            i == lit ? title : Rgba{body.r, body.g, body.b, static_cast<std::uint8_t>(a / 4)};
    }
    return p;
}

namespace {

void decide_system(engine::ResMut<Loading> loading, engine::Res<engine::Time> time,
                   engine::Res<reconnect::Link> link, engine::Res<reconnect::RestartNotice> notice,
                   engine::Res<shared::lang::Lang> lang,
                   engine::Query<const shared::Position, engine::With<player::LocalPlayer>> players) {
    Scene scene;
    scene.now = static_cast<float>(time->elapsed_secs());
    // With no player or several, the scene counts as having none.
    if (players.count() == 1)
        for (const shared::Position& p : players) scene.player = {{p.x, p.y}};
    scene.link = *link;
    if (notice->at)
        scene.restart_notice_age =
            std::chrono::duration<float>(std::chrono::steady_clock::now() - *notice->at).count();
    decide(*loading, scene, *lang);
}

void fade_system(engine::ResMut<Loading> loading, engine::Res<engine::Time> time) {
    fade(*loading, time->delta_secs());
}

}  // namespace

void LoadingPlugin::build(engine::App& app) const {
    app.init_resource<Loading>();
    if (!app.world().has_resource<reconnect::Link>()) app.init_resource<reconnect::Link>();
    if (!app.world().has_resource<reconnect::RestartNotice>()) app.init_resource<reconnect::RestartNotice>();
    // Chained so that fade acts on the text decided in the same frame.
    app.add_systems(engine::Schedule::Update, engine::systems(decide_system, fade_system).chain());
}

}  // namespace client::loading
