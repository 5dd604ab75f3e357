/*
 * Describes the shop and worker records field by field for the data layer, parses both tables from
 * text and looks up a shop's stock lines. Each ron_record overload returns a function-local static
 * built on its first call, and its unnamed pointer parameter only selects the overload by type.
 * The parse functions hand the whole text to data::parse for their table type. The fields listed
 * with opt are those whose struct default already makes sense, such as a count of 1, an empty list
 * or no keeper.
 */
#include "shared/workers.hpp"

namespace shared::workers {

using data::opt;
using data::req;

const data::Record<StockDef>& ron_record(const StockDef*) {
    static const data::Record<StockDef> r{"StockDef",
                                          {req<&StockDef::item>("item"), req<&StockDef::max>("max"),
                                           req<&StockDef::price>("price"), req<&StockDef::per_hour>("per_hour")}};
    return r;
}

const data::Record<Make>& ron_record(const Make*) {
    static const data::Record<Make> r{"Make",
                                      {req<&Make::item>("item"), opt<&Make::count>("count"),
                                       req<&Make::needs>("needs"), req<&Make::hours>("hours")}};
    return r;
}

const data::Record<Keeper>& ron_record(const Keeper*) {
    static const data::Record<Keeper> r{"Keeper",
                                        {opt<&Keeper::makes>("makes"), opt<&Keeper::wants>("wants"),
                                         opt<&Keeper::gathers>("gathers")}};
    return r;
}

const data::Record<ShopDef>& ron_record(const ShopDef*) {
    static const data::Record<ShopDef> r{"ShopDef",
                                         {req<&ShopDef::sells>("sells"), opt<&ShopDef::stock>("stock"),
                                          opt<&ShopDef::keeper>("keeper")}};
    return r;
}

const data::Record<WorkerProfile>& ron_record(const WorkerProfile*) {
    static const data::Record<WorkerProfile> r{
        "WorkerProfile",
        {req<&WorkerProfile::look>("look"), req<&WorkerProfile::power>("power"), opt<&WorkerProfile::miss>("miss"),
         req<&WorkerProfile::capacity>("capacity"), req<&WorkerProfile::speed>("speed"),
         req<&WorkerProfile::carry_speed>("carry_speed"), req<&WorkerProfile::rest>("rest"),
         req<&WorkerProfile::takes>("takes")}};
    return r;
}

ron::Parsed<ShopTable> parse_shops_file(std::string_view text) { return data::parse<ShopTable>(text); }

ron::Parsed<WorkerProfiles> parse_workers_file(std::string_view text) {
    return data::parse<WorkerProfiles>(text);
}

// ---- rules ---------------------------------------------------------------------------------

const StockDef* ShopDef::stock_line(std::string_view item_key) const {
    // Scans in written order, so of two lines for one item the first wins. The pointer leads into
    // `stock`: it is good only while this ShopDef lives and that vector is not changed.
    for (const auto& line : stock)
        if (line.item == item_key) return &line;
    return nullptr;
}

}  // namespace shared::workers
