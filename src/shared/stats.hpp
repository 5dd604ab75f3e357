// Perk records (data/perks.ron): tiers of perks, each perk with its effect and amount.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "shared/data.hpp"

namespace shared::stats {

// What a perk does, with its amount; every kind carries one.
struct PerkEffect {
    enum Kind : std::uint8_t {
        Cleave, LongShot, FedRegen, LastStand, CritHeal, PotionBoost, KillHeal, ArrowSave, WearGuard
    };
    Kind kind = Cleave;
    float amount = 0.0f;
    bool operator==(const PerkEffect&) const = default;
};
const data::EnumInfo& perk_effect_info();

struct PerkDef {
    std::string key;
    PerkEffect effect;
};
const data::Record<PerkDef>& ron_record(const PerkDef*);

struct PerkTier {
    std::uint32_t level = 0;
    std::vector<PerkDef> perks;
};
const data::Record<PerkTier>& ron_record(const PerkTier*);

ron::Parsed<std::vector<PerkTier>> parse_perks_file(std::string_view text);

}  // namespace shared::stats

namespace shared::data {
template <>
struct Codec<stats::PerkEffect> {
    static void read(Reader& r, stats::PerkEffect& out);
};
}  // namespace shared::data
