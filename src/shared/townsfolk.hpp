// Townsfolk records (data/townsfolk.ron): look, kept shop, day plan and deliveries.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "shared/data.hpp"

namespace shared::townsfolk {

enum class Activity : std::uint8_t {
    Sleep, Work, Shop, Meal, Fire, Deliver
};
const data::EnumInfo& ron_enum(const Activity*);

struct Delivery {
    std::string to;  // shop key
    std::string item;
    std::uint32_t count = 0;
    std::uint32_t keep = 0;
};
const data::Record<Delivery>& ron_record(const Delivery*);

// (hour of the day, activity from that hour on)
using DayEntry = std::pair<float, Activity>;

struct TownsfolkDef {
    std::string look;
    std::string shop;
    std::vector<DayEntry> day;  // in the written order; nothing sorts or checks it
    std::vector<Delivery> delivers;
};
const data::Record<TownsfolkDef>& ron_record(const TownsfolkDef*);

using TownsfolkDefs = std::unordered_map<std::string, TownsfolkDef>;

ron::Parsed<TownsfolkDefs> parse_townsfolk_file(std::string_view text);

}  // namespace shared::townsfolk
