/*
 * Describes the perk records to the data reader and turns perk text into tiers. parse_perks_file
 * starts the reading, the two record tables give the fields, and the PerkEffect codec reads a
 * kind's name and then its amount. Rules across tiers, such as their order, are not checked here.
 */
#include "shared/stats.hpp"

#include <array>

namespace shared::stats {

using data::req;

const data::EnumInfo& perk_effect_info() {
    // Same order as PerkEffect::Kind, because the codec casts what read_variant returns straight
    // to that enum.
    static constexpr std::array<std::string_view, 9> names = {
        "Cleave", "LongShot", "FedRegen", "LastStand", "CritHeal", "PotionBoost", "KillHeal", "ArrowSave",
        "WearGuard"
    };
    static const data::EnumInfo info{"PerkEffect", names};
    return info;
}

const data::Record<PerkDef>& ron_record(const PerkDef*) {
    static const data::Record<PerkDef> r{"PerkDef", {req<&PerkDef::key>("key"), req<&PerkDef::effect>("effect")}};
    return r;
}

const data::Record<PerkTier>& ron_record(const PerkTier*) {
    static const data::Record<PerkTier> r{"PerkTier",
                                          {req<&PerkTier::level>("level"), req<&PerkTier::perks>("perks")}};
    return r;
}

ron::Parsed<std::vector<PerkTier>> parse_perks_file(std::string_view text) {
    return data::parse<std::vector<PerkTier>>(text);
}

}  // namespace shared::stats

namespace shared::data {

// Name(amount): the amount is never left out.
void Codec<stats::PerkEffect>::read(Reader& r, stats::PerkEffect& out) {
    Reader::Nest nest(r);
    out.kind = static_cast<stats::PerkEffect::Kind>(read_variant(r, stats::perk_effect_info()));
    r.expect('(', "Expected opening `(`");
    {
        // The amount takes a second nesting unit, given back before the closing parenthesis is
        // read.
        Reader::Nest inner(r);
        out.amount = r.f32();
    }
    r.eat_comma();
    r.expect(')', "Expected closing `)`");
}

}  // namespace shared::data
