// Captions over the war banners: who holds each banner, who is taking it and how far, and
// whether it is contested, shown over every banner within 360 units of the player.
// TerritoryUiPlugin receives the states in Update and places the captions in PostUpdate's
// Overlays stage, after the cameras moved.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "engine/app.hpp"
#include "shared/lang.hpp"
#include "shared/protocol/trade.hpp"

namespace client::territory_ui {

// Each banner's last state from the server, by banner index (its place among the world map's
// banner positions); empty until one arrives.
struct Banners {
    std::vector<std::optional<shared::territory::TerritoryState>> states;
};

// The caption node of banner `index`.
struct BannerLabel {
    std::size_t index = 0;
};

inline constexpr float kCaptionRange = 360;

// Stores a state; an index at or beyond `banner_count` (the world's banners) is refused, so a
// message cannot grow the list past the world. False when refused.
[[nodiscard]] bool store(Banners& banners, shared::territory::TerritoryState state, std::size_t banner_count);

// The caption for a banner's state (none: never heard of).
[[nodiscard]] std::string caption(const shared::lang::Lang& lang, const shared::territory::TerritoryState* state);

struct TerritoryUiPlugin {
    void build(engine::App& app) const;
};

}  // namespace client::territory_ui
