// Crafting records: the recipes (data/recipes.ron) and the gathering table (data/gather.ron).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "shared/data.hpp"
#include "shared/enums.hpp"

namespace shared::craft {

enum class Profession : std::uint8_t {
    Woodcutting, Mining, Herbalism, Fishing, Crafting
};
const data::EnumInfo& ron_enum(const Profession*);

// One recipe. Each input names an item key or an item-group spec ("group:tier").
struct Recipe {
    world::PropKind station;
    std::vector<ItemAmount> inputs;
    ItemAmount output;
    std::uint32_t level = 1;
    std::uint32_t xp = 5;
    std::uint32_t fuel = 0;  // fuel items burnt per making; 0 needs none
};
const data::Record<Recipe>& ron_record(const Recipe*);

// What one kind of gatherable prop yields and asks for.
struct GatherDef {
    std::string item;
    std::pair<std::uint32_t, std::uint32_t> count;
    std::optional<std::pair<std::string, float>> bonus;
    Profession profession = Profession::Woodcutting;
    float hp = 0.0f;
    std::uint32_t xp = 0;
    float respawn_secs = 0.0f;
    std::string sound;
    std::uint32_t level = 0;
};
const data::Record<GatherDef>& ron_record(const GatherDef*);

// Keyed by the whole prop kind, payload included.
using GatherTable = std::unordered_map<world::PropKind, GatherDef>;

ron::Parsed<std::vector<Recipe>> parse_recipes_file(std::string_view text);
ron::Parsed<GatherTable> parse_gather_file(std::string_view text);

}  // namespace shared::craft
