// What the minimap and full map tests share: small worlds made by hand, the sample world, and the
// harness's app with the UI kit and the minimap plugin over a world of the test's choosing with a
// local player placed in it.
#pragma once

#include <cstdint>
#include <string>

#include "client/actors/player.hpp"
#include "client/hud/minimap.hpp"
#include "client/ui_kit/ui_kit.hpp"
#include "harness/client_app.hpp"
#include "shared/data.hpp"
#include "shared/world.hpp"

namespace map_app {

// A section of the world with its base ground.
inline shared::world::MapSection section(std::string name, float x0, float y0, float x1, float y1,
                                         shared::world::GroundKind ground = shared::world::GroundKind::Grass) {
    shared::world::MapSection s;
    s.name = std::move(name);
    s.rect = {{x0, y0}, {x1, y1}};
    s.base_ground = ground;
    return s;
}

// The sample installation's world.
inline shared::world::WorldMap sample_world() {
    static const shared::DataSource source(std::string(DM_SOURCE_DIR) + "/assets");
    auto w = shared::world::load_world(shared::world::world_source(shared::world::source_reader(source)), {});
    EXPECT_TRUE(w.ok()) << (w.ok() ? "" : w.error());
    return w.ok() ? w.value().map : shared::world::WorldMap{};
}

// FNV-1a over the bytes: a picture's fingerprint.
inline std::uint64_t fingerprint(const std::vector<std::uint8_t>& bytes) {
    std::uint64_t h = 14695981039346656037ull;
    for (const std::uint8_t b : bytes) h = (h ^ b) * 1099511628211ull;
    return h;
}

struct MapApp : harness::ClientApp {
    engine::Entity player;

    explicit MapApp(shared::world::WorldMap map, shared::Vec2 at = {160, 160}) {
        init_resource<engine::Assets<engine::Image>>();
        insert_resource(std::move(map));
        add_plugins(client::ui_kit::UiKitPlugin{}, client::minimap::MinimapPlugin{});
        player = world().spawn(shared::Position{at.x, at.y}, client::player::LocalPlayer{});
    }
    void move_to(shared::Vec2 at) { world().insert(player, shared::Position{at.x, at.y}); }
    const client::minimap::MapPicture* picture() { return world().get_resource<client::minimap::MapPicture>(); }
    bool shown(engine::Entity e) {
        const auto* v = world().get<engine::ui::Visibility>(e);
        return !v || *v != engine::ui::Visibility::Hidden;
    }
    // The markers a layer shows, in pool order: (left, top) of each visible one.
    template <class Layer>
    std::vector<std::pair<float, float>> markers() {
        std::vector<std::pair<float, float>> out;
        const auto* pool = world().get<client::minimap::Markers>(node<Layer>());
        if (!pool) return out;
        for (engine::Entity e : pool->pool)
            if (shown(e)) {
                const auto& n = *world().get<engine::ui::Node>(e);
                out.emplace_back(n.left.value, n.top.value);
            }
        return out;
    }
};

}  // namespace map_app
