// Arbitrary text through the balance, monster, perk and house loaders, and whatever loads
// through the rules that read it: an error text or a value, never a crash.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "shared/balance_rules.hpp"
#include "shared/housing_rules.hpp"
#include "shared/stats_rules.hpp"

// Gives the same text to four loaders, then calls the rules on whatever loaded, with numbers taken
// from the input's first byte. Results are discarded, since only a crash or a sanitizer report
// counts as a failure. The balance rules need a loaded balance and the house rules need loaded
// houses; each group runs independently of the other.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    // This byte also stays part of the text; empty input gives 0.
    const std::uint8_t seed = size > 0 ? data[0] : 0;

    (void)shared::balance::Balance::load_monsters(text);

    auto perks = shared::stats::PerkDb::load(text);
    auto balance = shared::balance::Balance::from_text(text);
    if (balance.ok()) {
        shared::stats::StatSheet sheet{.body = seed, .agility = seed, .strength = seed, .pulse = seed};
        sheet.perks.fill(seed);
        // Falls back to an empty PerkDb, so the balance rules still run when the text is no valid
        // perk file.
        const auto bonuses = shared::stats::derive_bonuses(*balance, perks.ok() ? *perks : shared::stats::PerkDb{},
                                                           seed, sheet);
        for (auto w : {shared::combat::Weapon::Bow, shared::combat::Weapon::Sword, shared::combat::Weapon::Axe,
                       shared::combat::Weapon::Rod}) {
            (void)balance->weapon_damage(w, 1.0f, seed, seed, 10.0f, bonuses.melee_damage);
            (void)balance->weapon_reach(w, seed);
            (void)balance->weapon_cooldown(bonuses, w);
        }
        (void)shared::stats::respec_price(*balance, seed, sheet);
        (void)shared::housing::monthly_tax(seed * 1000u, balance->housing);
    }

    auto houses = shared::housing::HouseDb::load(text);
    if (houses.ok()) {
        for (auto style : {shared::housing::HouseStyle::Cottage, shared::housing::HouseStyle::WoodHouse,
                           shared::housing::HouseStyle::ThaiHouse}) {
            // Seven stages for each of three styles make 21 plots per loaded file.
            for (std::uint8_t stage = 0; stage <= 6; ++stage) {
                shared::housing::Plot plot;
                plot.style = style;
                plot.stage = stage;
                // Varies both length and amounts: seed 7 gives three entries of 7, seed 8 gives an
                // empty list.
                plot.delivered.assign(seed % 4, seed);
                (void)plot.missing_materials(*houses);
                (void)plot.stage_complete(*houses);
                (void)plot.build_progress(*houses);
                (void)shared::housing::house_colliders(plot, {0.0f, 0.0f, 192.0f, 192.0f}, *houses);
            }
        }
    }
    return 0;
}
