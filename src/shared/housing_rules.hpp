// Housing plots: the plot as the server replicates it, and the rules the client and the server
// share for it: the stage being built and what it still lacks, what a plot is worth and costs,
// the land taxes, and the block a house's walls take.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "shared/balance.hpp"
#include "shared/housing.hpp"
#include "shared/world_files.hpp"

namespace shared::items {
struct ItemDb;
}

namespace shared::housing {

// Who may help build a plot's house.
enum class Helpers : std::uint8_t { Owner, Party, Guild, Everyone };

// The price a plot on sale asks; `held` and `stamp` are the server's.
struct PlotListing {
    std::uint32_t price = 0;
    std::optional<std::string> buyer;  // the only player who may buy; none = anyone
    std::uint32_t held = 0;
    std::int64_t stamp = 0;
    bool operator==(const PlotListing&) const = default;
};

// How much of a stage's materials has been delivered.
enum class BuildState : std::uint8_t { Nothing, UnderHalf, HalfOrMore, Complete };

struct BuildProgress {
    BuildState state = BuildState::Nothing;
    std::uint32_t need = 0;  // the stage's material count, all materials together
    bool operator==(const BuildProgress&) const = default;
};

// One housing plot.
struct Plot {
    std::uint16_t index = 0;  // position in the world's plot sites; owner id of its house rectangle
    std::optional<std::string> owner;
    std::optional<HouseStyle> style;
    std::uint8_t stage = 0;                // stage being built, 5 = finished
    std::uint32_t work = 0;                // work done on the current stage
    std::vector<std::uint32_t> delivered;  // per material of the current stage
    std::optional<PlotListing> listing;
    Helpers helpers = Helpers::Owner;
    std::int64_t paid_until = 0;  // Unix seconds up to which the land tax is paid
    bool auto_tax = false;
    bool operator==(const Plot&) const = default;

    // The stage being built; none without a style or once the house is finished.
    const StageDef* current_stage(const HouseDb& houses) const;
    // Each material of the current stage in order with the count still missing (0 once covered).
    std::vector<ItemAmount> missing_materials(const HouseDb& houses) const;
    // Every material of the current stage delivered; false without a current stage.
    bool stage_complete(const HouseDb& houses) const;
    // Deliveries count only up to what each material needs, so a stage never shows complete
    // while one of its materials is missing.
    BuildProgress build_progress(const HouseDb& houses) const;
};

// The worth of what stands on the plot: every material of the finished stages and what has been
// delivered of the current one, each at the lowest value its spec stands for, times `labour`.
std::uint32_t built_value(const Plot& plot, const HouseDb& houses, const items::ItemDb& items,
                          const balance::HousingBalance& housing);

// The appraisal: the land price of the plot's size plus its built value.
std::uint32_t plot_price(world::PlotSize size, std::uint32_t built, const balance::HousingBalance& housing);
std::uint32_t plot_price(const Plot& plot, world::PlotSize size, const HouseDb& houses, const items::ItemDb& items,
                         const balance::HousingBalance& housing);

// Land tax a month on an appraisal; at least 1.
std::uint32_t monthly_tax(std::uint32_t appraisal, const balance::HousingBalance& housing);
// Tax on a sale, on the asking price or the appraisal, whichever is higher; at least 1.
std::uint32_t transfer_tax(std::uint32_t asking, std::uint32_t appraisal, const balance::HousingBalance& housing);

// The block the house's walls take once they stand (stage 2 on), in world units with the
// smaller corner first; none before that. `site` is the plot site's rectangle, either corner
// first.
std::optional<world::Corners> house_colliders(const Plot& plot, const world::Corners& site, const HouseDb& houses);

}  // namespace shared::housing
