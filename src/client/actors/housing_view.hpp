// Housing plots in the world: each plot's sign, its house at the stage built, the pile of
// delivered materials and a name label; the houses' walls in the collision map; the plot the
// player stands near, its look and hammer hints with F to hammer, and the server's hammer hits
// as a sound and a jolt of the house; a plot that goes takes its pictures and label along.
// HousingViewPlugin runs its five Update systems chained (drawing, walls, the near plot, the
// key, the hits) and places labels in PostUpdate's Overlays stage, after the camera moved.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "engine/app.hpp"
#include "shared/protocol/housing.hpp"
#include "shared/rect.hpp"

namespace client::housing_view {

inline constexpr float kNearReach = 40;    // from the plot's edge
inline constexpr float kHammerReach = 8;   // outside the plot's edge
inline constexpr float kLabelRange = 260;  // from the sign's foot
inline constexpr float kShakeSecs = 0.2f;

// Resource: the index in the world's plot list of the plot the local player stands near.
struct NearPlot {
    std::optional<std::uint16_t> plot;
    bool operator==(const NearPlot&) const = default;
};

// What a plot's pictures were drawn for.
struct PlotLook {
    enum class Owned : std::uint8_t { No, Yes, NotDrawn };
    Owned owned = Owned::NotDrawn;
    std::optional<shared::housing::HouseStyle> style;
    std::uint8_t stage = 0;
    shared::housing::BuildState progress = shared::housing::BuildState::Nothing;
    bool for_sale = false;
    bool operator==(const PlotLook&) const = default;
};

// On a plot entity: its four parts and the state they show.
struct PlotView {
    engine::Entity sign, house, pile, label;
    PlotLook drawn;
};
// On a plot's label: the plot entity.
struct PlotLabel {
    engine::Entity plot;
};
// On a house picture after a hammer hit: seconds since the hit, and the whole-unit x it
// shakes about (kept from the first of a run of hits, so quick hits never move the house).
struct Shake {
    float t = 0;
    float base = 0;
};

// The state a plot's pictures show.
[[nodiscard]] PlotLook plot_look(const shared::housing::Plot& plot, const shared::housing::HouseDb& houses);
// The pictures for a state: the sign's path, and the house's and the pile's, none when hidden.
struct PlotPictures {
    std::string sign;
    std::optional<std::string> house, pile;
};
[[nodiscard]] PlotPictures plot_pictures(const PlotLook& look);

// Distance from p to the rectangle; 0 inside it.
[[nodiscard]] float distance_to(shared::Vec2 p, const shared::world::Rect& r);

// The house's x offset from its base t seconds into a shake: +0.5 or -0.5 by the sign of
// sin(60 t).
[[nodiscard]] float shake_offset(float t);

struct HousingViewPlugin {
    void build(engine::App& app) const;
};

}  // namespace client::housing_view
