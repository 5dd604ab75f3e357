/*
 * Binds the crafting structs to the names their data text uses and parses whole texts of them; the
 * codecs find each declaration by overload on a null pointer that is never read.
 */
#include "shared/craft.hpp"

#include <array>

namespace shared::craft {

using data::opt;
using data::req;

const data::EnumInfo& ron_enum(const Profession*) {
    // The order must follow the enumerators, because the reader casts the index of the matched
    // name: "Mining" is index 1, so Profession::Mining.
    static constexpr std::array<std::string_view, 5> names = {
        "Woodcutting", "Mining", "Herbalism", "Fishing", "Crafting"
    };
    static const data::EnumInfo info{"Profession", names};
    return info;
}

// A recipe that leaves out the optional fields keeps level 1, xp 5 and fuel 0.
const data::Record<Recipe>& ron_record(const Recipe*) {
    static const data::Record<Recipe> r{
        "Recipe",
        {req<&Recipe::station>("station"), req<&Recipe::inputs>("inputs"), req<&Recipe::output>("output"),
         opt<&Recipe::level>("level"), opt<&Recipe::xp>("xp"), opt<&Recipe::fuel>("fuel")}};
    return r;
}

const data::Record<GatherDef>& ron_record(const GatherDef*) {
    static const data::Record<GatherDef> r{
        "GatherDef",
        {req<&GatherDef::item>("item"), req<&GatherDef::count>("count"), opt<&GatherDef::bonus>("bonus"),
         req<&GatherDef::profession>("profession"), req<&GatherDef::hp>("hp"), req<&GatherDef::xp>("xp"),
         req<&GatherDef::respawn_secs>("respawn_secs"), req<&GatherDef::sound>("sound"),
         opt<&GatherDef::level>("level")}};
    return r;
}

ron::Parsed<std::vector<Recipe>> parse_recipes_file(std::string_view text) {
    return data::parse<std::vector<Recipe>>(text);
}

// When a prop kind is listed twice, the later entry replaces the earlier one.
ron::Parsed<GatherTable> parse_gather_file(std::string_view text) { return data::parse<GatherTable>(text); }

}  // namespace shared::craft
