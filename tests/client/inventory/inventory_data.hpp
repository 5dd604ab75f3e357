// The sample installation's item, balance, perk and language data, loaded once per test program.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "shared/balance_rules.hpp"
#include "shared/items.hpp"
#include "shared/lang.hpp"
#include "shared/stats_rules.hpp"

namespace inventory_data {

// Plain values that the tests share; data() hands them out as const, so no test can change them
// for the next.
struct Data {
    shared::items::ItemDb db;
    shared::balance::Balance balance;
    shared::stats::PerkDb perks;
    shared::lang::Lang en;
    shared::lang::Lang th;
};

// Loads on the first call and keeps the result until the program ends.
inline const Data& data() {
    static const Data loaded = [] {
        const shared::DataSource source(std::string(DM_SOURCE_DIR) + "/assets");
        Data d;
        auto db = shared::items::ItemDb::load(source);
        auto balance = shared::balance::Balance::load(source);
        auto en = shared::lang::Lang::load("en", source);
        auto th = shared::lang::Lang::load("th", source);
        auto perks_text = source.read("data/perks.ron");
        // Missing or broken data ends the whole program, since no test could go on without it. The
        // check has to come before the perks, whose text is dereferenced next.
        if (!db || !balance || !en || !th || !perks_text) std::abort();
        auto perks = shared::stats::PerkDb::load(*perks_text);
        if (!perks) std::abort();
        d.db = std::move(*db);
        d.balance = std::move(*balance);
        d.en = std::move(*en);
        d.th = std::move(*th);
        d.perks = std::move(*perks);
        return d;
    }();
    return loaded;
}

// An unknown key marks the test as failed but lets it run on with index 0.
inline std::uint16_t item(std::string_view key) {
    auto i = data().db.index_of(key);
    if (!i) ADD_FAILURE() << "no item " << key;
    return i.value_or(0);
}

// Gives a stack by its key instead of its index, which depends on the data.
inline shared::items::ItemStack stack(std::string_view key, std::uint32_t count = 1, std::uint8_t level = 0,
                                      std::uint8_t wear = 0) {
    return {item(key), count, level, wear, 0};
}

}  // namespace inventory_data
