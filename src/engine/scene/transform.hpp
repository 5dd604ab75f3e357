// Transforms and visibility of scene entities, propagated down the parent/child hierarchy once
// a frame in PostUpdate (set `SceneSystems::Propagate`), after game code moved things and
// before drawing reads them. Game code writes `Transform` and `Visibility`; it reads
// `GlobalTransform` and `InheritedVisibility` (as of the last propagation).
#pragma once

#include <cstdint>

#include "engine/app.hpp"
#include "engine/scene/math.hpp"

namespace engine {

// Local placement relative to the parent (or the world for a root). Rotation is in radians
// about the z axis; z orders drawing within a camera (larger draws later, on top).
struct Transform {
    Vec3 translation;
    float rotation = 0;
    Vec3 scale{1, 1, 1};

    static Transform from_xyz(float x, float y, float z) { return {{x, y, z}, 0, {1, 1, 1}}; }
    Transform with_scale(Vec3 s) const { return {translation, rotation, s}; }
    Transform with_rotation(float radians) const { return {translation, radians, scale}; }
    Affine2 to_affine() const;
    bool operator==(const Transform&) const = default;
};

// The placement in the world: the parent's global transform times the local one.
struct GlobalTransform {
    Affine2 affine;
    Vec3 translation() const { return affine.t; }
    bool operator==(const GlobalTransform&) const = default;
};

enum class Visibility : std::uint8_t {
    Inherited,  // as the parent is (visible for a root)
    Hidden,     // hidden, and so are the descendants that inherit
    Visible,    // shown even under a hidden parent
};

// Whether the entity is visible in the hierarchy, as the last propagation found.
struct InheritedVisibility {
    bool visible = true;
    bool operator==(const InheritedVisibility&) const = default;
};

// The render layers an entity is on (bit n = layer n, layers 0 to 3); cameras draw the entities
// that share a layer with them. An entity without the component is on layer 0.
struct RenderLayers {
    std::uint8_t bits = 1;
    static constexpr RenderLayers layer(int n) { return {static_cast<std::uint8_t>(1u << n)}; }
    constexpr RenderLayers with(int n) const { return {static_cast<std::uint8_t>(bits | (1u << n))}; }
    constexpr bool intersects(RenderLayers o) const { return (bits & o.bits) != 0; }
    // The lowest layer set, or 0 when none: the layer an item sorts under.
    int first() const;
    bool operator==(const RenderLayers&) const = default;
};

enum class SceneSystems : std::uint8_t { Propagate };

// Computes GlobalTransform and InheritedVisibility for every entity with a Transform or a
// Visibility. Entities missing the output component get it.
void propagate_scene(World& world);

// Registers propagate_scene in PostUpdate, set SceneSystems::Propagate.
struct TransformPlugin {
    void build(App& app) const;
};

}  // namespace engine
