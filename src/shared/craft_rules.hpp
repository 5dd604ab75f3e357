// Crafting rules: how often the bag can make a recipe, and which recipes laid items fit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "shared/craft.hpp"
#include "shared/items.hpp"
#include "shared/items_rules.hpp"

namespace shared::craft {

// How many times the bag's plain stacks (and fuel) make the recipe; 0 for a recipe with
// neither inputs nor fuel.
std::uint32_t max_crafts(const items::Inventory& inventory, const items::ItemDb& db, const Recipe& recipe);

// Per input of a recipe, the laid item placed on it, or none.
using InputFill = std::vector<std::optional<std::uint16_t>>;

// Places each laid item, in order, on the first unfilled input whose spec names it; none when
// some item finds no place.
std::optional<InputFill> assign_inputs(const items::ItemDb& db, const Recipe& recipe, std::span<const std::uint16_t> laid);

struct RecipeMatch {
    std::size_t recipe = 0;  // index in the database's recipe list
    InputFill inputs;
    bool operator==(const RecipeMatch&) const = default;
};

// The recipes of the station (payload included) that the laid items fit, fewest unfilled inputs
// first, database order among equals. No laid items match nothing.
std::vector<RecipeMatch> match_recipes(const items::ItemDb& db, world::PropKind station,
                                       std::span<const std::uint16_t> laid);

// "profession.woodcutting" and so on.
std::string profession_key(Profession profession);

}  // namespace shared::craft
