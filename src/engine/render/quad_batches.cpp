// Grouping sprite quads into batches without changing what overlapping quads show.
#include "engine/render/quad_batches.hpp"

#include <algorithm>
#include <cmath>

namespace engine::render {

void QuadBatches::begin(Rect view, bool keep_order) {
    keep_order_ = keep_order;
    // The view either way up (the interface gives y down).
    view_ = {{std::min(view.min.x, view.max.x), std::min(view.min.y, view.max.y)},
             {std::max(view.min.x, view.max.x), std::max(view.min.y, view.max.y)}};
    culled_ = 0;
    auto per_unit = [](float extent) { return extent > 0 ? static_cast<float>(kGrid) / extent : 1.0f; };
    cells_per_unit_ = {per_unit(view_.max.x - view_.min.x), per_unit(view_.max.y - view_.min.y)};
    reset();
}

void QuadBatches::reset() {
    if (++stamp_ == 0) {  // wrapped: old stamps could look current
        std::fill(cells_.begin(), cells_.end(), Cell{});
        stamp_ = 1;
    }
    batches_.clear();
    newest_of_kind_.clear();
    quads_.clear();
}

void QuadBatches::add(std::uint32_t texture, std::uint32_t material, const std::array<QuadVertex, 4>& corners) {
    float x0 = corners[0].x, x1 = x0, y0 = corners[0].y, y1 = y0;
    for (const QuadVertex& c : corners) {
        x0 = std::min(x0, c.x), x1 = std::max(x1, c.x);
        y0 = std::min(y0, c.y), y1 = std::max(y1, c.y);
    }
    // A quad wholly beside the view covers no pixel: it costs the driver a vertex stage and a
    // bin pass all the same, and its draw may be one of its own.
    if (x1 < view_.min.x || x0 > view_.max.x || y1 < view_.min.y || y0 > view_.max.y) {
        ++culled_;
        return;
    }
    const std::uint64_t kind = std::uint64_t{material} << 32 | texture;
    if (!keep_order_) {
        auto [at, added] = newest_of_kind_.try_emplace(kind, static_cast<std::uint32_t>(batches_.size()));
        if (added) batches_.push_back({texture, material, 0, 0});
        ++batches_[at->second].quads;
        quads_.push_back({corners, at->second});
        return;
    }
    // Cells are clamped to the grid (NaN goes to cell 0): a quad beyond the view shares the
    // border cells, which is only ever more careful.
    auto cell = [](float units, float origin, float per_unit) {
        float c = std::floor((units - origin) * per_unit);
        return c >= kGrid - 1 ? kGrid - 1 : c > 0 ? static_cast<int>(c) : 0;
    };
    int cx0 = cell(x0, view_.min.x, cells_per_unit_.x), cx1 = cell(x1, view_.min.x, cells_per_unit_.x);
    int cy0 = cell(y0, view_.min.y, cells_per_unit_.y), cy1 = cell(y1, view_.min.y, cells_per_unit_.y);
    if (!(x0 <= x1) || !(y0 <= y1)) cx0 = cy0 = 0, cx1 = cy1 = kGrid - 1;  // NaN corners: behind everything
    std::int32_t after = -1;  // the newest batch holding a quad this one may overlap
    for (int y = cy0; y <= cy1; ++y)
        for (int x = cx0; x <= cx1; ++x) {
            const Cell& c = cells_[static_cast<std::size_t>(y * kGrid + x)];
            if (c.stamp == stamp_) after = std::max(after, c.batch);
        }
    auto found = newest_of_kind_.find(kind);
    std::uint32_t batch;
    if (found != newest_of_kind_.end() && static_cast<std::int32_t>(found->second) >= after) {
        batch = found->second;
    } else {
        batch = static_cast<std::uint32_t>(batches_.size());
        batches_.push_back({texture, material, 0, 0});
        newest_of_kind_[kind] = batch;
    }
    ++batches_[batch].quads;
    for (int y = cy0; y <= cy1; ++y)
        for (int x = cx0; x <= cx1; ++x) {
            Cell& c = cells_[static_cast<std::size_t>(y * kGrid + x)];
            c.batch = c.stamp == stamp_ ? std::max(c.batch, static_cast<std::int32_t>(batch)) : static_cast<std::int32_t>(batch);
            c.stamp = stamp_;
        }
    quads_.push_back({corners, batch});
}

void QuadBatches::take(std::vector<QuadVertex>& vertices, std::vector<Batch>& batches) {
    std::uint32_t first = 0;
    for (Batch& b : batches_) {
        b.first_quad = first;
        first += b.quads;
    }
    vertices.resize(static_cast<std::size_t>(first) * 4);
    next_.clear();
    for (const Batch& b : batches_) next_.push_back(b.first_quad);
    for (const Pending& q : quads_)
        std::copy(q.corners.begin(), q.corners.end(), vertices.begin() + static_cast<std::ptrdiff_t>(next_[q.batch]++) * 4);
    batches = batches_;
    reset();
}

}  // namespace engine::render
