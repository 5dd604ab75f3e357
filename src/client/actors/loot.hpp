// The on-screen log, the server's item notices as log lines with their sounds, and the items
// lying on the ground: their icon, their bob, and F to pick up the nearest one within reach.
//
// LootPlugin spawns the log in Startup; in Update the notice receiver runs right before the log
// takes its lines (a notice shows in the frame it arrives), the rest unordered; an observer of
// GroundItem's arrival gives each item its bob phase.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "client/common/log_message.hpp"
#include "engine/app.hpp"
#include "engine/scene/color.hpp"
#include "shared/data.hpp"
#include "shared/items.hpp"
#include "shared/lang.hpp"

namespace shared::items {
struct ItemNotice;
}

namespace client::loot {

inline constexpr std::size_t kMaxLogLines = 6;
inline constexpr float kLogMaxWidth = 400;  // px; longer lines wrap
inline constexpr float kLogLeft = 12;       // px from the window's left edge
inline constexpr float kLogLineSecs = 5.0f;
// How far from the player an item can be picked up, world units.
inline constexpr float kPickUpReach = 36.0f;

// The one interface node that holds the log lines.
struct LootLog {};
// A log line: the seconds it has left.
struct LogLine {
    float left = kLogLineSecs;
};
// A ground item's bob phase, radians; fixed for the item's life.
struct GroundItemView {
    float phase = 0;
};

inline constexpr engine::Srgba kGreen{0.75f, 1.0f, 0.6f, 1.0f};
inline constexpr engine::Srgba kGold{1.0f, 0.85f, 0.35f, 1.0f};
inline constexpr engine::Srgba kRed{1.0f, 0.5f, 0.4f, 1.0f};

// What one notice shows: a sound key and a log line.
struct NoticeLine {
    const char* sound = "";
    std::string text;
    engine::Srgba colour;
};
// The line of a notice, or none when it names an item beyond the item table (warned once per
// item, as every item the server names).
[[nodiscard]] std::optional<NoticeLine> notice_line(const shared::items::ItemNotice& notice,
                                                    const shared::lang::Lang& lang, const shared::items::ItemDb& db);

// The drawn translation of a ground item at `pos` with bob `phase` at clock `t`.
[[nodiscard]] shared::Vec2 bob_position(shared::Vec2 pos, float phase, double t);

// Of `items` (position, in the order met), the index of the nearest within `reach` of `from`,
// the first met winning a tie; none when none is in reach.
[[nodiscard]] std::optional<std::size_t> nearest_within(const std::vector<shared::Vec2>& items, shared::Vec2 from,
                                                        float reach);

struct LootPlugin {
    void build(engine::App& app) const;
};

}  // namespace client::loot
