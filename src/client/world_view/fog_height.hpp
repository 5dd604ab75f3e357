// Height fog: every depth-sorted sprite gets a hidden twin on the height layer, a sprite
// of the same picture drawn by the height material, whose parameters carry its height above the
// sprite's feet at its lower and upper edge, so the composite keeps the fog low around tall
// things. All twins share one material, kept nearest by depth rather than by drawing order, so
// all twins of one picture share a draw.
//
// The light camera draws them into the height image in its own pass while the fog is High.
//
// FogHeightPlugin: stand-ins are attached and the light camera switched in Update; the twins
// follow their sprites in the post-update stage after the depth sort (before the isometric
// projection, so heights are taken in world coordinates).
#pragma once

#include <optional>

#include "engine/app.hpp"
#include "engine/entity.hpp"
#include "engine/scene/asset.hpp"
#include "engine/scene/math.hpp"
#include "engine/scene/mesh.hpp"

namespace client::fog_height {

// Heights are kept to this step (world pixels): finer differences do not show in the fog.
inline constexpr float kHeightStep = 0.125f;

// The height shader's parameters for a sprite showing `rect` (pixels) of a picture of `picture`
// pixels at displayed height `height` with anchor y `anchor_y`: x the height at the quad's
// lower edge and y at its upper edge (from the offset between its translation y and depth key,
// times its |scale y|, at least 0.001; in kHeightStep steps, never below 0), z and w the
// texture v at those edges (flip applied). The shader interpolates the height over v, so it
// holds however much of the quad is drawn. None when a value is not a number.
[[nodiscard]] std::optional<engine::Vec4> stand_in_params(engine::Rect rect, engine::Vec2 picture, float height, float anchor_y,
                                                          float height_offset, float scale_y, bool flip_y);

// Component of a stand-in.
struct StandIn {};
// Component of a sprite: its stand-in.
struct HasStandIn {
    engine::Entity stand_in;
};

// Resource: the material every stand-in draws with, made on first use.
struct StandInMaterial {
    engine::Handle<engine::Material> material;
};

struct FogHeightPlugin {
    void build(engine::App& app) const;
};

}  // namespace client::fog_height
