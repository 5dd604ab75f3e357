// Cliff faces of rock sections: where, going north, open ground meets rock, a band of cliff
// texture follows the rock's edge. The edges are found by sampling the ground of a section every
// 4 units up 4-unit columns and chaining each column's runs into strips; a kind's strips become
// one mesh in world coordinates. Pure geometry: the map view's rebuild spawns the meshes.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

#include "engine/scene/mesh.hpp"
#include "shared/world.hpp"

namespace client::cliffs {

using shared::world::GroundKind;

// Water and the two rocks; every other kind is open ground.
[[nodiscard]] bool is_cliff_ground(GroundKind kind);
// The face picture of a rock kind; empty for any other kind.
[[nodiscard]] std::string_view cliff_texture(GroundKind kind);

// The picture repeats every 192 units across and covers 43 units of height.
inline constexpr float kTextureWidth = 192;
inline constexpr float kTextureHeight = 43;

// One column's piece of an edge: its centre x, the edge's y and the top of the rock above it.
struct CliffPoint {
    float x = 0, bottom = 0, top = 0;
    bool operator==(const CliffPoint&) const = default;
};

// An edge followed across columns: at least two points once finished, 4 units apart, x rising.
struct CliffStrip {
    GroundKind kind{};
    std::vector<CliffPoint> points;
};

// One column's run: the rock kind above the edge and the column's point.
struct CliffRun {
    GroundKind kind{};
    CliffPoint point;
};

// Chains columns' runs into strips, west to east. A run continues the first open strip of its
// kind (in the open list's current order) whose last bottom lies within 10 units of its own;
// strips a column does not continue are finished.
class StripChain {
public:
    void add_column(std::span<const CliffRun> runs);
    // The finished strips, those of one point dropped, in the order they were finished.
    [[nodiscard]] std::vector<CliffStrip> finish() &&;

private:
    std::vector<CliffStrip> open_, next_, finished_;
};

// The finished strips of one section of `world`, in the order they were finished.
[[nodiscard]] std::vector<CliffStrip> find_strips(const shared::world::WorldMap& world,
                                                  const shared::world::MapSection& section);

// The band's heights along one strip: each bottom smoothed with its neighbours, and the face's
// top, full height four points from either end and tapering to about 0.55 of it at the ends.
class Band {
public:
    explicit Band(std::span<const CliffPoint> points);

    enum class Side : std::uint8_t { Left, Right };
    struct Edge {
        float bottom = 0, top = 0;
        bool operator==(const Edge&) const = default;
    };

    [[nodiscard]] float smoothed_bottom(std::size_t i) const { return smoothed_[i]; }
    [[nodiscard]] float face_top(std::size_t i) const;
    // The heights at a column's left or right edge, shared with the neighbouring column so the
    // band has no steps; at the strip's ends the column's own.
    [[nodiscard]] Edge edge_heights(std::size_t i, Side side) const;

private:
    std::span<const CliffPoint> points_;
    std::vector<float> smoothed_;
};

// One mesh for strips of one kind: a quad per point from 3 units below the edge to the face's
// top, the picture's bottom row on the band's bottom; normals (0, 0, 1).
[[nodiscard]] engine::Mesh build_mesh(std::span<const CliffStrip> strips);

}  // namespace client::cliffs
