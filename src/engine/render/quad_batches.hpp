// Sprite quads gathered in drawing order and grouped into as few draws as that order allows. A
// quad joins the newest batch of its texture and material unless a quad it overlaps went into a later batch;
// otherwise it opens a new one. Overlapping quads so keep the order they were given in, and
// quads that do not overlap may be drawn in any order with the same result; quads wholly outside
// the view draw nothing and are left out. Plain CPU work: the renderer draws the batches.
#pragma once

#include <array>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "engine/scene/math.hpp"

namespace engine::render {

struct QuadVertex {
    float x, y, u, v, r, g, b, a;
    float depth = 0;  // the item's z, for cameras drawing with a depth buffer
};

class QuadBatches {
public:
    struct Batch {
        std::uint32_t texture;
        std::uint32_t material;    // the caller's number for what draws it, 0 the plain sprite stage
        std::uint32_t first_quad;  // in the vertices `take` gives, four a quad
        std::uint32_t quads;
    };

    // Starts over for quads drawn over `view` (world units). A quad wholly outside it is left
    // out. Overlaps are tracked on a coarse grid of it; a quad reaching past it counts as
    // touching the border cells, which can only cost a batch, never the order. With `keep_order`
    // false (a depth buffer decides what shows) the order is not kept: a quad always joins the
    // newest batch of its texture and material.
    void begin(Rect view, bool keep_order = true);
    void add(std::uint32_t texture, std::uint32_t material, const std::array<QuadVertex, 4>& corners);
    [[nodiscard]] bool empty() const { return quads_.empty(); }
    // Quads dropped since begin() for lying wholly outside the view (taking keeps the count).
    [[nodiscard]] std::uint32_t culled() const { return culled_; }
    // The vertices batch after batch and the batches in drawing order; starts over with the same
    // view.
    void take(std::vector<QuadVertex>& vertices, std::vector<Batch>& batches);

private:
    static constexpr int kGrid = 128;
    struct Pending {
        std::array<QuadVertex, 4> corners;
        std::uint32_t batch;
    };
    void reset();

    bool keep_order_ = true;
    Rect view_{};  // min below max on both axes
    Vec2 cells_per_unit_{1, 1};
    // Per cell: the newest batch touching it, valid while its stamp is the current one (starting
    // over only moves the stamp on).
    struct Cell {
        std::uint32_t stamp = 0;
        std::int32_t batch = -1;
    };
    std::vector<Cell> cells_ = std::vector<Cell>(kGrid * kGrid);
    std::uint32_t stamp_ = 1;
    std::uint32_t culled_ = 0;
    std::vector<Batch> batches_;
    std::unordered_map<std::uint64_t, std::uint32_t> newest_of_kind_;  // by texture and material
    std::vector<Pending> quads_;
    std::vector<std::uint32_t> next_;  // per batch: where its next quad goes, while taking
};

}  // namespace engine::render
