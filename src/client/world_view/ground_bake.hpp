// The still ground baked into pictures: the base grounds, the ground areas and shapes that are not
// water, and the cliffs do not change from frame to frame, yet their shaders (ragged edges, the
// shapes' distance to every point) ran for every pixel of every frame. They are drawn once into
// square chunks of world, two texels a world unit (the finest ground art's texel), and the world
// camera draws those chunks instead, one unblended quad each, with the water still drawn
// live in its place between them. Systems run in post-update, in the Overlays stage, where the
// world camera has taken its place for the frame.
//
// The map view marks each still ground item with its run: the items between two water items in
// drawing order share one run, so water keeps its place above the ground drawn before it and below
// the ground drawn after it. Until every picture of the still ground is loaded (and with the
// isometric switch on, where the ground lies in a turned plane) the items are drawn live as before.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/app.hpp"
#include "engine/scene/math.hpp"

namespace client::ground_bake {

// Texels of a chunk picture per world unit: the hd_ ground art has a texel every half unit.
inline constexpr float kTexelsPerUnit = 2;
// World units a chunk covers each way (512 texels: 1 MB of picture).
inline constexpr float kChunkUnits = 256;
// Chunks wanted beyond the view each way, baked a few a frame before they come into sight.
inline constexpr float kMarginUnits = 96;
// Chunks baked ahead of need in one frame; chunks in sight are baked at once, however many.
inline constexpr std::size_t kAheadPerFrame = 2;
// Render layers of the runs (the first free ones above the pixel view's); items of later runs are
// drawn live.
inline constexpr int kFirstRunLayer = 5;
inline constexpr std::uint8_t kRuns = 3;
// Bake cameras draw before every camera of the pixel view.
inline constexpr int kBakeCameraOrder = -20;

// On a still ground item of the map view: its run, the world rectangle it may draw in, and
// whether it covers every texel of it with opaque colour (a base ground's picture).
struct StillGround {
    std::uint8_t run = 0;
    engine::Rect bounds;
    bool fills = false;
};

// On the quad that shows a baked chunk in the world.
struct ChunkQuad {};

// A chunk: its run and its cell on the chunk grid (cell (0, 0) spans 0..256 both ways).
struct ChunkKey {
    std::uint8_t run = 0;
    std::int32_t x = 0, y = 0;
    auto operator<=>(const ChunkKey&) const = default;
};

// The world rectangle of a chunk's cell.
[[nodiscard]] engine::Rect chunk_rect(const ChunkKey& key);

// The chunks of `run` that `area` touches inside the run's `bounds`, row by row; none when either
// rectangle is empty or not finite.
[[nodiscard]] std::vector<ChunkKey> chunks_touching(std::uint8_t run, engine::Rect area, engine::Rect bounds);

// The part of a chunk its sprite shows (its cell cut to the run's bounds), in world units, and the
// same part in texels of the chunk picture (rows from the top, as the picture is drawn).
struct ChunkPart {
    engine::Rect world;
    engine::Rect texels;
};
[[nodiscard]] ChunkPart chunk_part(const ChunkKey& key, engine::Rect bounds);

struct GroundBakePlugin {
    void build(engine::App& app) const;
};

}  // namespace client::ground_bake
