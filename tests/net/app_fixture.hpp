// A client app and a server app joined in memory, stepped frame by frame on fixed clocks.
#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "engine/app.hpp"
#include "net/layer.hpp"
#include "net/transport.hpp"

namespace net::testing {

inline constexpr engine::Duration kFrame = std::chrono::microseconds(16667);

struct AppPair {
    std::shared_ptr<MemoryHub> hub = std::make_shared<MemoryHub>();
    engine::App server, client;
    engine::Entity client_entity;

    // `protocol_*` register the same (or deliberately different) kinds on each side.
    AppPair(const std::function<void(engine::App&)>& server_protocol,
            const std::function<void(engine::App&)>& client_protocol,
            std::optional<LinkConditions> conditions = std::nullopt) {
        for (engine::App* app : {&server, &client}) app->world().resource_mut<engine::TimeSource>().manual_step = kFrame;
        server.add_plugins(ServerPlugin{});
        server_protocol(server);
        server.insert_resource(ServerHost{hub, {}});
        client.add_plugins(ClientPlugin{});
        client_protocol(client);
        client_entity = client.world().spawn(ClientMarker{}, Link(hub->client(1), conditions));
        client.world().trigger(Connect{}, client_entity);
    }

    void step(int frames = 1) {
        for (int i = 0; i < frames; ++i) {
            client.update();
            server.update();
        }
    }
    // Steps until `done` holds, at most `frames` frames; returns whether it held.
    bool step_until(const std::function<bool()>& done, int frames = 600) {
        for (int i = 0; i < frames; ++i) {
            if (done()) return true;
            step();
        }
        return done();
    }
    engine::Entity server_link() {
        auto it = server.world().resource<ServerHost>().links.find(1);
        return it == server.world().resource<ServerHost>().links.end() ? engine::Entity() : it->second;
    }
};

}  // namespace net::testing
