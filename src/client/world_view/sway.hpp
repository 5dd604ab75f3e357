// Swaying plants: one shared plant mesh and one sway material per swaying kind (tufts, ferns,
// bushes), made at start-up; every frame in post-update (after update moved the walkers) the
// wind, the clock and the eight walkers nearest the local player are written into each material.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

#include "client/world_view/world_materials.hpp"
#include "engine/app.hpp"
#include "engine/entity.hpp"
#include "engine/scene/asset.hpp"
#include "engine/scene/mesh.hpp"
#include "shared/enums.hpp"

namespace client::sway {

// Resource: the plant mesh (a unit quad standing on its bottom centre; a plant's transform gives
// root and size) and the material of each swaying kind. Made at start-up, so it exists before the
// prop streaming first runs; the streaming draws the props and tufts of these kinds with it.
struct Plants {
    engine::Handle<engine::Mesh> mesh;
    std::map<shared::world::PropKind, engine::Handle<engine::Material>> materials;
};

[[nodiscard]] engine::Mesh plant_mesh();

// The swaying kinds in the order their materials are made, with picture, sRGB tint and stiffness.
struct PlantKind {
    shared::world::PropKind kind;
    const char* picture;
    engine::Vec4 linear_tint;
    float stiffness;
};
[[nodiscard]] std::array<PlantKind, 3> plant_kinds();

// The walkers the shader bends plants away from, remembered across frames for their velocity.
class WalkerMemory {
public:
    // This frame's slots from every walker's position, nearest `player` first when given (else
    // in the order given); `dt` is the frame time, capped at 0.1 s. Forgets walkers not given.
    std::pair<std::array<engine::Vec4, kMaxWalkers>, std::uint32_t> update(
        std::span<const std::pair<engine::Entity, engine::Vec2>> walkers, std::optional<engine::Vec2> player, float dt);

private:
    struct Seen {
        engine::Vec2 last, smoothed;
        std::uint64_t frame = 0;
    };
    std::unordered_map<std::uint64_t, Seen> seen_;
    std::vector<engine::Vec4> list_;
    std::uint64_t frame_ = 0;
};

// Builds the plants at start-up (when an asset server exists) and updates their materials.
struct SwayPlugin {
    void build(engine::App& app) const;
};

}  // namespace client::sway
