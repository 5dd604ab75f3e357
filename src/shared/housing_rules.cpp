/*
 * Works out the building state, worth, taxes and collision block of a housing plot from the plot
 * and the house table. The table should come from HouseDb::load, because styles are fetched
 * through HouseDb::style, which aborts when one is missing. The Plot methods start from
 * current_stage and pair its materials by position with the delivered counts. built_value goes
 * into the appraisal of plot_price, and the tax functions take such an appraisal as a plain
 * number. Material counts and worth are summed in 64 bits before they are narrowed.
 */
#include "shared/housing_rules.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "shared/items.hpp"
#include "shared/saturate.hpp"

namespace shared::housing {

namespace {

constexpr std::size_t kStages = 5;
constexpr std::uint8_t kWallsStage = 2;  // the house blocks the way once its walls are being built

std::string style_name(HouseStyle s) { return std::string(data::variant_name(s)); }

std::uint32_t delivered_at(const Plot& plot, std::size_t i) {
    // The delivered list may be shorter than the stage's material list, or empty; a material
    // without an entry counts as 0 delivered.
    return i < plot.delivered.size() ? plot.delivered[i] : 0;
}

// The lowest value among the items a spec stands for; 0 when it stands for none.
std::uint32_t lowest_value(const items::ItemDb& items, std::string_view spec) {
    // The flag separates "nothing seen yet" from a real lowest value of 0: with values 0 and 5 the
    // result stays 0, where a test on low alone would move on to 5.
    bool any = false;
    std::uint32_t low = 0;
    for (std::uint16_t i : items.resolve(spec)) {
        const std::uint32_t v = items.items[i].value;
        if (!any || v < low) low = v;
        any = true;
    }
    return low;
}

}  // namespace

// ---- the house table -----------------------------------------------------------------------

base::Result<HouseDb> HouseDb::load(std::string_view text) {
    auto parsed = parse_houses_file(text);
    if (!parsed.ok()) return base::error("houses.ron: " + parsed.error().text());
    // The styles are written out by hand, so a new HouseStyle must be added here too, or a table
    // without it would load and style() would abort later.
    for (HouseStyle s : {HouseStyle::Cottage, HouseStyle::WoodHouse, HouseStyle::ThaiHouse}) {
        auto it = parsed->styles.find(s);
        if (it == parsed->styles.end()) return base::error("houses.ron: no " + style_name(s));
        if (it->second.stages.size() != kStages)
            return base::error("houses.ron: the " + style_name(s) + " needs " + std::to_string(kStages) + " stages");
    }
    return std::move(*parsed);
}

const StyleDef& HouseDb::style(HouseStyle s) const {
    auto it = styles.find(s);
    if (it == styles.end()) {
        std::fputs("no entry found for key\n", stderr);
        std::abort();
    }
    return it->second;
}

// ---- building ------------------------------------------------------------------------------

const StageDef* Plot::current_stage(const HouseDb& houses) const {
    if (!style) return nullptr;
    const StyleDef& def = houses.style(*style);
    // A stage equal to the number of stages means the house is finished, so with five stages 0 to
    // 4 give a definition and 5 gives null. The pointer leads into the house table and lasts only
    // as long as that does.
    return stage < def.stages.size() ? &def.stages[stage] : nullptr;
}

std::vector<ItemAmount> Plot::missing_materials(const HouseDb& houses) const {
    std::vector<ItemAmount> missing;
    const StageDef* current = current_stage(houses);
    if (!current) return missing;
    missing.reserve(current->materials.size());
    for (std::size_t i = 0; i < current->materials.size(); ++i) {
        const auto& [spec, count] = current->materials[i];
        const std::uint32_t had = delivered_at(*this, i);
        // The comparison comes first because the counts are unsigned: 12 delivered of 10 would
        // wrap to a huge number instead of giving 0.
        missing.emplace_back(spec, count > had ? count - had : 0);
    }
    return missing;
}

bool Plot::stage_complete(const HouseDb& houses) const {
    const StageDef* current = current_stage(houses);
    if (!current) return false;
    for (std::size_t i = 0; i < current->materials.size(); ++i)
        if (delivered_at(*this, i) < current->materials[i].second) return false;
    // A stage with an empty material list gets here at once and counts as complete.
    return true;
}

BuildProgress Plot::build_progress(const HouseDb& houses) const {
    const StageDef* current = current_stage(houses);
    if (!current) return {};
    std::uint64_t need = 0, had = 0;
    for (std::size_t i = 0; i < current->materials.size(); ++i) {
        const std::uint32_t count = current->materials[i].second;
        need += count;
        had += std::min(count, delivered_at(*this, i));  // more of one material does not make up for another
    }
    // Doubling had avoids the rounding of a halved need: with 5 needed, 2 delivered is under half
    // (4 < 5) and 3 is not (6 > 5). For needs of 10 and 10 with 15 and 0 delivered, had is 10 of
    // 20, which is HalfOrMore.
    BuildState state = had == 0          ? BuildState::Nothing
                       : 2 * had < need ? BuildState::UnderHalf
                       : had < need     ? BuildState::HalfOrMore
                                        : BuildState::Complete;
    return {state, clamp_u32(need)};
}

// ---- worth and taxes -----------------------------------------------------------------------

std::uint32_t built_value(const Plot& plot, const HouseDb& houses, const items::ItemDb& items,
                          const balance::HousingBalance& housing) {
    if (!plot.style) return 0;
    const StyleDef& def = houses.style(*plot.style);
    std::uint64_t sum = 0;
    for (std::size_t s = 0; s < def.stages.size() && s <= plot.stage; ++s) {
        const auto& materials = def.stages[s].materials;
        for (std::size_t i = 0; i < materials.size(); ++i) {
            const auto& [spec, count] = materials[i];
            // The delivered list belongs to the current stage alone, so earlier stages count in
            // full. At stage 2, stages 0 and 1 add their whole counts and stage 2 adds what was
            // delivered, up to the count.
            const std::uint32_t amount = s < plot.stage ? count : std::min(count, delivered_at(plot, i));
            if (amount == 0) continue;
            sum = add_sat(sum, mul_wide(amount, lowest_value(items, spec)));
        }
    }
    return round_u32(static_cast<float>(sum) * housing.labour);
}

std::uint32_t plot_price(world::PlotSize size, std::uint32_t built, const balance::HousingBalance& housing) {
    // Widening the land price first keeps the sum from wrapping in 32 bits; the clamp then limits
    // it.
    return clamp_u32(std::uint64_t{housing.price[static_cast<std::size_t>(size)]} + built);
}

std::uint32_t plot_price(const Plot& plot, world::PlotSize size, const HouseDb& houses, const items::ItemDb& items,
                         const balance::HousingBalance& housing) {
    return plot_price(size, built_value(plot, houses, items, housing), housing);
}

std::uint32_t monthly_tax(std::uint32_t appraisal, const balance::HousingBalance& housing) {
    // Rounding up leaves 0 only for a product of 0, which the minimum turns into 1.
    return std::max(1u, ceil_u32(static_cast<float>(appraisal) * housing.monthly_tax));
}

std::uint32_t transfer_tax(std::uint32_t asking, std::uint32_t appraisal, const balance::HousingBalance& housing) {
    return std::max(1u, ceil_u32(static_cast<float>(std::max(asking, appraisal)) * housing.transfer_tax));
}

// ---- collision -----------------------------------------------------------------------------

std::optional<world::Corners> house_colliders(const Plot& plot, const world::Corners& site, const HouseDb& houses) {
    if (!plot.style || plot.stage < kWallsStage) return std::nullopt;
    const WallBlock& walls = houses.style(*plot.style).walls;
    // The site may give its corners in either order, so they are sorted before the middle and the
    // smaller y are taken.
    const float x0 = std::fmin(site.x0, site.x1), x1 = std::fmax(site.x0, site.x1);
    const float y0 = std::fmin(site.y0, site.y1);
    const float cx = (x0 + x1) * 0.5f;
    // For a site from (0, 0) to (128, 96) and walls of half_width 40, y_offset 8 and depth 50, the
    // middle is 64 and top is 40, so the block runs from (24, 40) to (104, 90).
    const float top = y0 + 32.0f + walls.y_offset;
    const float left = cx - walls.half_width, right = cx + walls.half_width;
    const float bottom = top, far = top + walls.depth;
    // Sorting once more keeps the smaller corner first even if the data holds a negative
    // half_width or depth.
    return world::Corners{std::fmin(left, right), std::fmin(bottom, far), std::fmax(left, right),
                          std::fmax(bottom, far)};
}

}  // namespace shared::housing
