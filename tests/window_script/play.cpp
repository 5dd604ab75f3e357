#include "play.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "client/shell/app.hpp"
#include "client/shell/loading.hpp"
#include "engine/scene/input.hpp"

namespace window_script {

void play_game(standins::GameOptions options,
               const std::function<std::vector<Step>(std::shared_ptr<standins::GameServer>)>& make_script, int max_frames) {
    options.target.address = net::Address::loopback(0);
    options.manual_step = std::chrono::nanoseconds(16'666'667);
    auto server = std::make_shared<standins::GameServer>(options);
    if (auto st = server->start(); !st) {
        std::fprintf(stderr, "the stand-in: %s\n", st.error().c_str());
        std::_Exit(3);
    }
    // Port 0 lets the system pick a free port, so the address is read only after start().
    setenv("TOVEL_SERVER_ADDR", server->address().to_string().c_str(), 1);
    engine::App app;
    client::app::add_engine(app);
    client::app::build(app, client::patcher::PatchStatus::unchecked());
    app.add_systems(engine::Schedule::Last, engine::systems([server](engine::World&) { server->update(); }));
    add_script(app, make_script(server), max_frames);
    const int code = app.run();
    // _Exit runs no destructors and flushes no streams, so buffered output has to be written out
    // first.
    std::fflush(nullptr);
    std::_Exit(code);
}

bool curtain_down(engine::World& w) {
    return !w.resource<engine::InterfaceFocus>().keyboard() && w.resource<client::loading::Loading>().alpha <= 0;
}

}  // namespace window_script
