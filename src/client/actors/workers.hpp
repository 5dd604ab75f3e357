// The woodcutters and gatherers who supply the town's shops: animated bodies with name labels
// and a line now and then, and the supplied stock as piles of logs and branches at the shop's
// unloading point. WorkerViewPlugin dresses arrivals in an observer, talks and rebuilds piles in
// Update, moves bodies in PostUpdate's Bodies stage and labels in its Overlays stage.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "engine/app.hpp"
#include "shared/protocol/housing.hpp"

namespace client::workers {

inline constexpr float kLabelRange = 160;
inline constexpr float kChatterRange = 56;
inline constexpr float kFirstChatter = 5;   // seconds after arrival
inline constexpr float kChatterEvery = 30;  // seconds between lines

// On each worker entity once its body is made.
struct WorkerView {
    std::string profile;
    std::optional<engine::Entity> label;
    std::optional<shared::Vec2> last_pos;
    float idle = 1.0f;   // seconds since it last moved
    float clock = 0.0f;  // its animation clock; runs while walking or working
    float chatter = kFirstChatter;
};
// A worker's name label.
struct WorkerLabel {};
// A pile of a shop's stock: the shop's key.
struct StockPile {
    std::string shop;
};

// The sheet cell (rows of nine): the working cycle (rows 9 and 8 by the working flag) holds the
// standing frame for the first 2/7 of each second, then six frames at 14 a second; otherwise
// the walk cycle at 16 a second while it moved in the last 0.12 s, else the standing pose, in
// its facing's row, four rows further down while carrying.
[[nodiscard]] std::uint32_t worker_cell(const shared::workers::WorkerState& state, shared::Facing facing, float idle,
                                        float clock);

// The line number (1 to 3) of the next bubble, one linear congruential step of `state`.
[[nodiscard]] std::uint32_t next_line(std::uint32_t& state);

// How many piles (0 to 3) a stock line of `count` against its most `max` shows.
[[nodiscard]] std::uint32_t pile_count(std::uint32_t count, std::uint32_t max);

struct WorkerViewPlugin {
    void build(engine::App& app) const;
};

}  // namespace client::workers
