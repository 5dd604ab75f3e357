// The housing plots as the world shows them: which plot the local player stands at.
#pragma once

#include <cstdint>
#include <optional>

namespace client::housing_view {

// Resource: the plot number of the plot the local player stands at; none away from every plot.
struct NearPlot {
    std::optional<std::uint16_t> plot;
    bool operator==(const NearPlot&) const = default;
};

}  // namespace client::housing_view
