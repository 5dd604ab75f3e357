// The crafting station whose window is open: the craft window, or the forge at a workbench.
#pragma once

#include <optional>

#include "shared/geometry.hpp"
#include "shared/enums.hpp"

namespace client::craft_ui {

struct Station {
    shared::Vec2 at;
    shared::world::PropKind kind;
    bool operator==(const Station&) const = default;
};

// Resource: the open station, or none. A Workbench shows the forge.
struct OpenStation {
    std::optional<Station> station;
    bool operator==(const OpenStation&) const = default;
    bool is_workbench() const { return station && station->kind.variant == shared::world::PropKind::Workbench; }
};

}  // namespace client::craft_ui
