// The crafting station that is open, which the gathering bot opens and the bag windows consult;
// finding and using stations is crafting/craft_ui.hpp's.
#pragma once

#include <optional>

#include "shared/enums.hpp"
#include "shared/geometry.hpp"

namespace client::craft_ui {

struct Station {
    shared::Vec2 at;
    shared::world::PropKind kind;
    bool operator==(const Station&) const = default;
};

// Resource: the open station, or none. A Workbench shows the forge, any other the craft window.
struct OpenStation {
    std::optional<Station> station;
    bool operator==(const OpenStation&) const = default;
    bool is_workbench() const { return station && station->kind.variant == shared::world::PropKind::Workbench; }
};

}  // namespace client::craft_ui
