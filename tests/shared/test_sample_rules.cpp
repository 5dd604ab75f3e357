// The sample installation's balance, perks and houses load through their loaders, from the
// loose assets folder and from a data pack made of it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "rules_fixtures.hpp"
#include "shared/balance_rules.hpp"
#include "shared/housing.hpp"
#include "shared/stats_rules.hpp"

namespace {

namespace fs = std::filesystem;
using rules_fixtures::Layout;

const fs::path kSample = fs::path(DM_SOURCE_DIR) / "assets";

std::string file_bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The sample's data, lang, maps and server trees copied into a fresh installation.
void copy_sample(rules_fixtures::TempAssets& to, Layout layout) {
    for (const char* tree : {"data", "lang", "maps", "server"}) {
        for (const auto& entry : fs::recursive_directory_iterator(kSample / tree)) {
            if (!entry.is_regular_file()) continue;
            to.put(layout, fs::relative(entry.path(), kSample).generic_string(), file_bytes(entry.path()));
        }
    }
    to.finish(layout);
}

std::string text(const shared::DataSource& source, std::string_view path) {
    auto bytes = source.read(path);
    EXPECT_TRUE(bytes.ok()) << path << ": " << (bytes.ok() ? "" : bytes.error().message);
    return bytes.ok() ? *bytes : std::string();
}

TEST(SampleRules, BalancePerksAndHousesLoad) {
    rules_fixtures::ScopedEnv env("TOVEL_DIFFICULTY", std::nullopt);
    for (Layout layout : {Layout::Loose, Layout::Packed}) {
        SCOPED_TRACE(rules_fixtures::layout_name(layout));
        rules_fixtures::TempAssets assets;
        copy_sample(assets, layout);
        if (layout == Layout::Packed) {
            ASSERT_FALSE(fs::exists(fs::path(assets.folder()) / "data"));
        }
        shared::DataSource source(assets.folder());

        auto balance = shared::balance::Balance::load(source);
        ASSERT_TRUE(balance.ok()) << balance.error();
        EXPECT_EQ(balance->active_difficulty, shared::balance::Difficulty::Normal);
        EXPECT_EQ(balance->multipliers, balance->presets.at(shared::balance::Difficulty::Normal));
        EXPECT_EQ(balance->weapons.size(), 4u);
        EXPECT_EQ(balance->monsters.mobs.size(), 7u);

        auto perks = shared::stats::PerkDb::load(text(source, "data/perks.ron"));
        ASSERT_TRUE(perks.ok()) << perks.error();
        EXPECT_EQ(perks->tiers.size(), 5u);

        auto houses = shared::housing::HouseDb::load(text(source, "data/houses.ron"));
        ASSERT_TRUE(houses.ok()) << houses.error();
        EXPECT_EQ(houses->styles.size(), 3u);
    }
}

// The process-wide loader reads the same installation the development build points at.
TEST(SampleRules, ProcessWideBalance) {
    rules_fixtures::ScopedEnv env("TOVEL_DIFFICULTY", "brutal");
    auto balance = shared::balance::Balance::load();
    ASSERT_TRUE(balance.ok()) << balance.error();
    EXPECT_EQ(balance->active_difficulty, shared::balance::Difficulty::Brutal);
}

}  // namespace
