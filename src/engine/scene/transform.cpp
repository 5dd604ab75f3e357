// Hierarchy propagation of transforms and visibility.
#include "engine/scene/transform.hpp"

#include <bit>
#include <cmath>
#include <vector>

namespace engine {

// Carries placement and visibility from the roots of the entity tree down to the leaves.
// propagate_scene collects the roots, and Walker visits each one depth first, multiplying the
// parent's affine by the local one from to_affine. A parent is finished before its children, which
// receive its results as arguments.
Affine2 Transform::to_affine() const {
    float cs = std::cos(rotation), sn = std::sin(rotation);
    Affine2 m;
    m.a = cs * scale.x;
    m.b = sn * scale.x;
    m.c = -sn * scale.y;
    m.d = cs * scale.y;
    m.t = translation;
    m.z_scale = scale.z;
    return m;
}

// The test for 0 is needed because countr_zero of 0 returns the full bit width; bits 0b0110 give
// 1.
int RenderLayers::first() const { return bits ? std::countr_zero(static_cast<unsigned>(bits)) : 0; }

namespace {

struct Walker {
    World& world;

    void visit(Entity e, const Affine2& parent, bool parent_visible) {
        Affine2 global = parent;
        if (const Transform* t = world.get<Transform>(e)) {
            global = parent * t->to_affine();
            if (const GlobalTransform* g = world.get<GlobalTransform>(e)) {
                // Compares through the read-only pointer first, so get_mut is called only for a
                // changed value.
                if (!(g->affine == global)) world.get_mut<GlobalTransform>(e)->affine = global;
            } else {
                world.insert(e, GlobalTransform{global});
            }
        }
        // An entity without Visibility passes its parent's state on unchanged.
        bool visible = parent_visible;
        if (const Visibility* v = world.get<Visibility>(e)) {
            if (*v == Visibility::Hidden) visible = false;
            if (*v == Visibility::Visible) visible = true;
            if (const InheritedVisibility* iv = world.get<InheritedVisibility>(e)) {
                if (iv->visible != visible) world.get_mut<InheritedVisibility>(e)->visible = visible;
            } else {
                world.insert(e, InheritedVisibility{visible});
            }
        }
        for (Entity child : world.children(e)) visit(child, global, visible);
    }
};

}  // namespace

void propagate_scene(World& world) {
    Walker walk{world};
    std::vector<Entity> roots;
    for (Entity e : world.query<Entity, With<Transform>, Without<ChildOf>>()) roots.push_back(e);
    // Excluding Transform here keeps a root that has both components from being visited twice.
    for (Entity e : world.query<Entity, With<Visibility>, Without<Transform>, Without<ChildOf>>()) roots.push_back(e);
    for (Entity e : roots) walk.visit(e, Affine2{}, true);
}

void TransformPlugin::build(App& app) const {
    app.add_systems(Schedule::PostUpdate, systems(propagate_scene).in_set(SceneSystems::Propagate));
}

}  // namespace engine
