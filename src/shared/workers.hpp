// Shop and worker records: the shop table (data/shops.ron) and the worker profiles
// (data/workers.ron).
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

namespace shared::workers {

// One stock line of a shop.
struct StockDef {
    std::string item;
    std::uint32_t max = 0;
    std::uint32_t price = 0;
    std::uint32_t per_hour = 0;
};
const data::Record<StockDef>& ron_record(const StockDef*);

// One production line of a keeper. `needs` names item keys or item-group specs.
struct Make {
    std::string item;
    std::uint32_t count = 1;
    std::vector<ItemAmount> needs;
    float hours = 0.0f;
};
const data::Record<Make>& ron_record(const Make*);

// What a townsfolk keeper produces, buys and gathers for its shop.
struct Keeper {
    std::vector<Make> makes;
    std::vector<ItemAmount> wants;
    std::vector<std::pair<std::string, float>> gathers;
};
const data::Record<Keeper>& ron_record(const Keeper*);

struct ShopDef {
    std::vector<std::string> sells;
    std::vector<StockDef> stock;
    std::optional<Keeper> keeper;

    // Rules: the first stock line of the item, or null.
    const StockDef* stock_line(std::string_view item_key) const;
};
const data::Record<ShopDef>& ron_record(const ShopDef*);

struct WorkerProfile {
    std::uint8_t look = 0;
    float power = 0.0f;
    float miss = 0.0f;
    std::uint32_t capacity = 0;
    float speed = 0.0f;
    float carry_speed = 0.0f;
    std::pair<float, float> rest;
    std::vector<world::PropKind> takes;
};
const data::Record<WorkerProfile>& ron_record(const WorkerProfile*);

using ShopTable = std::unordered_map<std::string, ShopDef>;
using WorkerProfiles = std::unordered_map<std::string, WorkerProfile>;

ron::Parsed<ShopTable> parse_shops_file(std::string_view text);
ron::Parsed<WorkerProfiles> parse_workers_file(std::string_view text);

}  // namespace shared::workers
