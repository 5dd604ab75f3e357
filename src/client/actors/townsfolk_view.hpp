// The town's named residents as the server moves them through their day: an animated body,
// a name label (or the talk and knock prompts), the delivery they carry over the head, a
// speech bubble now and then, and a sign at each closed stall saying when it opens.
// TownsfolkViewPlugin dresses arrivals in an observer, marks talkers and closes shut shops in
// Update before the talking set, moves bodies in PostUpdate's Bodies stage and labels and signs
// in its Overlays stage, after the camera moved.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "client/actors/npc.hpp"
#include "engine/app.hpp"
#include "shared/lang.hpp"
#include "shared/protocol/housing.hpp"
#include "shared/world_files.hpp"

namespace client::townsfolk_view {

inline constexpr float kLabelRange = 180;  // a name shows this near
inline constexpr float kSignRange = 200;   // a closed stall's sign shows this near
inline constexpr float kChatterRange = 64;
inline constexpr float kFirstChatter = 8;   // seconds after arrival
inline constexpr float kChatterEvery = 40;  // seconds between lines

// On each townsfolk entity once its body is made.
struct TownsfolkView {
    std::string id;
    std::optional<engine::Entity> label;
    std::optional<engine::Entity> carried;
    std::optional<shared::Vec2> last_pos;
    float idle = 1.0f;   // seconds since it last moved
    float clock = 0.0f;  // its animation clock
    float chatter = kFirstChatter;  // seconds until it may speak
};
// A townsfolk's name label.
struct TownsfolkLabel {};
// The sign at a closed stall: the index of its keeper in the world's townsfolk list.
struct StallSign {
    std::size_t index = 0;
};
// The sprite of the item a townsfolk carries.
struct CarriedItem {};

// The talker a townsfolk is now: at its stall once there to shop, at its home door (a knock)
// once in bed; none otherwise.
[[nodiscard]] std::optional<npc::TownTalker> wanted_talker(const shared::townsfolk::Townsfolk& folk,
                                                           const shared::world::TownsfolkSpawn& spawn,
                                                           const shared::townsfolk::TownsfolkDef& def);

// "HH:MM" of an hour of the day, rounded to the minute (6.999 is "07:00", 23.999 "00:00").
[[nodiscard]] std::string clock_text(float hour);

// The closed-stall sign at `hour` for the day plan: why it is closed and, unless the keeper is
// shopping by the plan (only on its way), when it opens next.
[[nodiscard]] std::string sign_text(const shared::lang::Lang& lang, std::span<const shared::townsfolk::DayEntry> day,
                                    float hour);

// The sheet cell: the walk cycle at 15 frames a second while it moved in the last 0.12 s, else
// the standing pose, in its facing's row of nine.
[[nodiscard]] std::uint32_t body_cell(shared::Facing facing, float idle, float clock);
// How far a keeper standing at work sinks with its work rhythm: 1 unit for 35 % of every
// 0.625 s, else 0.
[[nodiscard]] float work_bob(const shared::townsfolk::Townsfolk& folk, float idle, float clock);

struct TownsfolkViewPlugin {
    void build(engine::App& app) const;
};

}  // namespace client::townsfolk_view
