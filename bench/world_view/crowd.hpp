// A walking crowd for the world view benchmarks: walkers in rows of ten, each going round a small
// circle of its own (so every frame moves and animates all of them), with a soft shadow under
// its feet.
#pragma once

#include <cmath>

#include "client/world_view/anim.hpp"
#include "client/world_view/render.hpp"
#include "client/world_view/shadow.hpp"
#include "engine/scene/sprite.hpp"
#include "engine/scene/transform.hpp"
#include "shared/movement.hpp"

namespace bench_world_view {

// Component: the circle a walker goes round.
struct Circle {
    engine::Vec2 centre;
    float radius, speed;
};

// Update system: moves every walker along its circle and faces it the way it goes.
inline void walk_circles(engine::Res<engine::Time> time,
                         engine::Query<shared::Position, shared::Facing, const Circle> walkers) {
    auto t = static_cast<float>(time->elapsed_secs());
    for (auto [p, facing, c] : walkers) {
        float a = t * c.speed;
        p->x = c.centre.x + c.radius * std::cos(a);
        p->y = c.centre.y + c.radius * std::sin(a);
        float dx = -std::sin(a), dy = std::cos(a);
        *facing = std::abs(dx) > std::abs(dy) ? (dx < 0 ? shared::Facing::Left : shared::Facing::Right)
                                              : (dy < 0 ? shared::Facing::Down : shared::Facing::Up);
    }
}

// How the walkers look: their body sprite (sheet and atlas cell 0), their animation and the
// size of the shadow under them.
struct CrowdLook {
    engine::Sprite body;
    client::anim::WalkAnim walk;
    engine::Vec2 shadow{18, 8};
};

// Spawns `count` walkers, the first circling `first`, ten a row `step` apart. Needs the shadow
// picture (ShadowPlugin).
inline void spawn_crowd(engine::World& w, int count, const CrowdLook& look, engine::Vec2 first, engine::Vec2 step) {
    auto shadow = w.resource<client::shadow::ShadowImage>().image;
    const auto walk = client::anim::WalkAnim::make(look.walk);
    if (!walk) return;
    for (int i = 0; i < count; ++i) {
        Circle c{{first.x + static_cast<float>(i % 10) * step.x, first.y + static_cast<float>(i / 10) * step.y}, 12,
                 0.8f + 0.01f * static_cast<float>(i)};
        engine::Sprite under = engine::Sprite::from_image(shadow);
        under.custom_size = look.shadow;
        auto e = w.spawn(shared::Position{c.centre.x + c.radius, c.centre.y}, shared::Facing::Down, *walk, look.body,
                         engine::Transform{}, client::render::YSort{}, c);
        // The shadow rides as a child, under the body.
        auto s = w.spawn(under, engine::Transform::from_xyz(0, 0, -0.5f));
        w.add_child(e, s);
    }
}

}  // namespace bench_world_view
