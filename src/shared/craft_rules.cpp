/*
 * Works out how many times a bag can make a recipe, and which recipes fit the items laid at a
 * station. For the second, match_recipes runs assign_inputs on the station's recipes and ranks the
 * fills that succeed. Amounts count only in max_crafts; matching looks at item ids alone.
 */
#include "shared/craft_rules.hpp"

#include <algorithm>
#include <limits>

#include "shared/text.hpp"

namespace shared::craft {

std::uint32_t max_crafts(const items::Inventory& inventory, const items::ItemDb& db, const Recipe& recipe) {
    // Empty means no fuel is needed, unlike 0, which means too little fuel; 7 fuel items at 2 per
    // making give 3.
    const std::optional<std::uint32_t> by_fuel =
        recipe.fuel > 0 ? std::optional(inventory.fuel_count(db) / recipe.fuel) : std::nullopt;
    // Without this return, a recipe with neither inputs nor fuel would yield the untouched
    // starting maximum below.
    if (recipe.inputs.empty()) return by_fuel.value_or(0);
    std::uint32_t by_inputs = std::numeric_limits<std::uint32_t>::max();
    // The scarcest input decides; an input count of 0 is taken as 1 to avoid dividing by zero.
    for (const auto& [spec, count] : recipe.inputs)
        by_inputs = std::min(by_inputs, inventory.count_spec(db, spec) / std::max<std::uint32_t>(count, 1));
    return by_fuel ? std::min(by_inputs, *by_fuel) : by_inputs;
}

std::optional<InputFill> assign_inputs(const items::ItemDb& db, const Recipe& recipe, std::span<const std::uint16_t> laid) {
    std::vector<std::vector<std::uint16_t>> names;
    names.reserve(recipe.inputs.size());
    for (const auto& input : recipe.inputs) names.push_back(db.resolve(input.first));
    InputFill fill(recipe.inputs.size());
    for (auto item : laid) {
        std::size_t i = 0;
        while (i < fill.size() && (fill[i] || std::find(names[i].begin(), names[i].end(), item) == names[i].end())) ++i;
        // Each placed item uses up one input, so laying more items than the recipe has inputs also
        // ends here.
        if (i == fill.size()) return std::nullopt;
        fill[i] = item;
    }
    return fill;
}

std::vector<RecipeMatch> match_recipes(const items::ItemDb& db, world::PropKind station,
                                       std::span<const std::uint16_t> laid) {
    std::vector<RecipeMatch> out;
    // An empty list would pass assign_inputs for every recipe of the station, so it has to stop
    // here.
    if (laid.empty()) return out;
    for (std::size_t r = 0; r < db.recipes.size(); ++r) {
        if (db.recipes[r].station != station) continue;
        if (auto fill = assign_inputs(db, db.recipes[r], laid)) out.push_back({r, std::move(*fill)});
    }
    auto unfilled = [](const RecipeMatch& m) { return std::count(m.inputs.begin(), m.inputs.end(), std::nullopt); };
    std::stable_sort(out.begin(), out.end(), [&](const RecipeMatch& a, const RecipeMatch& b) { return unfilled(a) < unfilled(b); });
    return out;
}

std::string profession_key(Profession profession) {
    const auto names = ron_enum(static_cast<const Profession*>(nullptr)).variants;
    const auto i = static_cast<std::size_t>(profession);
    // A value beyond the named variants gives the bare prefix "profession.".
    return "profession." + (i < names.size() ? ascii_lower(names[i]) : std::string());
}

}  // namespace shared::craft
