/*
 * Ties the house types to the RON text of the house table: the names a style may have, the fields
 * of each record, and the wall block as a bare tuple. The tables are function-local statics, built
 * on the first call and shared afterwards. Parsing checks only the form; HouseDb::load makes sure
 * that the styles and their stages are complete.
 */
#include "shared/housing.hpp"

#include <array>

namespace shared::data {

void Codec<housing::WallBlock>::read(Reader& r, housing::WallBlock& out) {
    detail::read_plain_tuple(r, out.half_width, out.y_offset, out.depth);
}

}  // namespace shared::data

namespace shared::housing {

using data::req;

const data::EnumInfo& ron_enum(const HouseStyle*) {
    // The names follow the order of the HouseStyle enumerators, Cottage first; a new style needs
    // its name at the same position.
    static constexpr std::array<std::string_view, 3> names = {"Cottage", "WoodHouse", "ThaiHouse"};
    static const data::EnumInfo info{"HouseStyle", names};
    return info;
}

const data::Record<StageDef>& ron_record(const StageDef*) {
    static const data::Record<StageDef> r{
        "StageDef", {req<&StageDef::materials>("materials"), req<&StageDef::work>("work")}};
    return r;
}

const data::Record<StyleDef>& ron_record(const StyleDef*) {
    static const data::Record<StyleDef> r{
        "StyleDef",
        {req<&StyleDef::sizes>("sizes"), req<&StyleDef::level>("level"), req<&StyleDef::walls>("walls"),
         req<&StyleDef::stages>("stages")}};
    return r;
}

const data::Record<HouseDb>& ron_record(const HouseDb*) {
    static const data::Record<HouseDb> r{"HouseDb", {req<&HouseDb::styles>("styles")}};
    return r;
}

ron::Parsed<HouseDb> parse_houses_file(std::string_view text) { return data::parse<HouseDb>(text); }

}  // namespace shared::housing
