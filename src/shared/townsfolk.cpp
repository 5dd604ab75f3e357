/*
 * Gives the data reader the field and variant tables by which parse_townsfolk_file turns text into
 * a map of records; each table is built on first use and shared by later calls.
 */
#include "shared/townsfolk.hpp"

#include <array>

namespace shared::townsfolk {

using data::opt;
using data::req;

const data::EnumInfo& ron_enum(const Activity*) {
    // Keep these in the order of the Activity enumerators, so that position and value agree:
    // "Deliver" is 5 in both.
    static constexpr std::array<std::string_view, 6> names = {
        "Sleep", "Work", "Shop", "Meal", "Fire", "Deliver"
    };
    static const data::EnumInfo info{"Activity", names};
    return info;
}

// The unnamed pointer only selects the overload by type; its value is not used.
const data::Record<Delivery>& ron_record(const Delivery*) {
    static const data::Record<Delivery> r{"Delivery",
                                          {req<&Delivery::to>("to"), req<&Delivery::item>("item"),
                                           req<&Delivery::count>("count"), opt<&Delivery::keep>("keep")}};
    return r;
}

const data::Record<TownsfolkDef>& ron_record(const TownsfolkDef*) {
    static const data::Record<TownsfolkDef> r{"TownsfolkDef",
                                              {req<&TownsfolkDef::look>("look"), req<&TownsfolkDef::shop>("shop"),
                                               req<&TownsfolkDef::day>("day"),
                                               opt<&TownsfolkDef::delivers>("delivers")}};
    return r;
}

ron::Parsed<TownsfolkDefs> parse_townsfolk_file(std::string_view text) {
    return data::parse<TownsfolkDefs>(text);
}

}  // namespace shared::townsfolk
