/*
 * Checks the installation, then assembles the game application and runs it until it ends. The
 * patch step comes before the data check, so the check sees the files that step leaves behind. If
 * the check fails, no application is built and a separate window reports the problem; otherwise
 * the patch outcome moves into the application as a resource ahead of the plugins.
 */
#include "client/app.hpp"

#include <cstdio>

#include "client/account_ui.hpp"
#include "client/audio.hpp"
#include "client/broken.hpp"
#include "client/i18n.hpp"
#include "client/loading.hpp"
#include "client/login_plugin.hpp"
#include "client/mall_topup.hpp"
#include "client/music.hpp"
#include "client/reconnect.hpp"
#include "client/shaders.hpp"
#include "client/shell_window.hpp"
#include "client/touch.hpp"
#include "engine/log.hpp"
#include "shared/env.hpp"

namespace client::app {
namespace {

void setup_status(engine::Commands commands, engine::Res<shared::lang::Lang> lang) {
    commands.spawn(StatusText{}, StatusLine{connecting_text(*lang)});
}

struct ShotClock {
    ShotTimer timer;
    std::optional<ShotDelay> delay;  // read once; its warning logged once
};

// Does nothing unless TOVEL_SHOT holds a path. The clock is local to this system and keeps its
// timer and parsed delay between frames.
void dev_shot(engine::Local<ShotClock> clock, engine::Res<engine::Time> time, engine::ResMut<ShotRequest> request,
              engine::MessageWriter<engine::AppExit> exit) {
    const auto path = shared::env_text("TOVEL_SHOT");
    if (!path) return;
    if (!clock->delay) {
        clock->delay = shot_delay(shared::env_text("TOVEL_SHOT_AFTER"));
        if (clock->delay->warning) engine::log::warn("client::app", "{}", *clock->delay->warning);
    }
    // Taking the shot only files a request, which the window carries out later; leaving is a
    // separate step with exit code 0.
    switch (step_shot(clock->timer, static_cast<float>(time->elapsed_secs()), clock->delay->secs)) {
        case ShotStep::Take: request->path = *path; break;
        case ShotStep::Exit: exit.write(engine::AppExit{0}); break;
        case ShotStep::Wait: break;
    }
}

}  // namespace

void build(engine::App& app, patcher::PatchStatus status) {
    app.insert_resource(std::move(status));
    // Step 2: shaders and texts. Steps 3 to 5 (the networking layer, the protocol with the
    // game data, frame interpolation) and the world's plugins of step 6 join as they are built.
    app.add_plugins(shaders::ShadersPlugin{}, i18n::I18nPlugin{});
    // Step 7.
    app.add_plugins(login::LoginPlugin{});
    app.add_plugins(audio::GameAudioPlugin{}, music::MusicPlugin{});
    // Step 8.
    app.add_plugins(touch::TouchPlugin{});
    // Step 10.
    app.add_plugins(mall::TopUpPlugin{});
    app.add_plugins(account_ui::AccountUiPlugin{});
    // Step 11.
    app.add_plugins(loading::LoadingPlugin{});

    // dev_shot requires this resource, so it is created before the system can run.
    app.init_resource<ShotRequest>();
    app.add_systems(engine::Schedule::Startup, engine::systems(setup_status));
    app.add_systems(engine::Schedule::Update, engine::systems(dev_shot));
}

int run() {
    patcher::PatchStatus status = patcher::check_and_patch();
    if (auto failure = broken::check_data(broken::game_requirements())) {
        std::fprintf(stderr, "cannot read the game data: %s\n", failure->text.c_str());
        std::fflush(stderr);
        // No application exists yet to supply a language, so the choice rests on TOVEL_LANG and
        // the texts are built in.
        const std::string code = broken::choose_language(shared::env_text("TOVEL_LANG"), std::nullopt);
        return broken::run({broken::built_in_lang(code), broken::download_page(status), failure->file});
    }
    engine::App app;
    app.set_runner(shell_window::run);
    build(app, std::move(status));
    return app.run();
}

}  // namespace client::app
