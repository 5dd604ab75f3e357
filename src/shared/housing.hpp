// The house styles that players build on plots: the record of data/houses.ron and its entry.
#pragma once

#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/result.hpp"
#include "shared/data.hpp"
#include "shared/enums.hpp"

namespace shared::housing {

enum class HouseStyle : std::uint8_t { Cottage, WoodHouse, ThaiHouse };
const data::EnumInfo& ron_enum(const HouseStyle*);

// The block a finished house's walls take on its plot, in world units: `half_width` to either
// side of the plot's middle in x, starting `y_offset` + 32 above the plot's smallest y and
// reaching `depth` further; written as a plain 3-tuple.
struct WallBlock {
    float half_width = 0.0f, y_offset = 0.0f, depth = 0.0f;
    bool operator==(const WallBlock&) const = default;
};

struct StageDef {
    std::vector<ItemAmount> materials;  // item key or group spec, count
    std::uint32_t work = 0;             // hammer blows
};

struct StyleDef {
    std::vector<world::PlotSize> sizes;
    std::uint32_t level = 0;  // crafting level needed to choose the style
    WallBlock walls;
    std::vector<StageDef> stages;  // in building order
};

struct HouseDb {
    std::unordered_map<HouseStyle, StyleDef> styles;

    // The loader and the lookup (housing_rules.cpp): every style present with five stages.
    static base::Result<HouseDb> load(std::string_view text);
    // A style of a loaded table; a missing one stops the program.
    const StyleDef& style(HouseStyle s) const;
};

ron::Parsed<HouseDb> parse_houses_file(std::string_view text);

const data::Record<StageDef>& ron_record(const StageDef*);
const data::Record<StyleDef>& ron_record(const StyleDef*);
const data::Record<HouseDb>& ron_record(const HouseDb*);

}  // namespace shared::housing

namespace shared::data {
template <>
struct Codec<housing::WallBlock> {
    static void read(Reader& r, housing::WallBlock& out);
};
}  // namespace shared::data
