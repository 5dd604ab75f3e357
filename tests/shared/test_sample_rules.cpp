// The sample installation's balance, perks and houses load through their loaders, from the
// loose assets folder and from a data pack made of it.
#include <gtest/gtest.h>

#include <filesystem>

#include "fixtures.hpp"
#include "shared/balance_rules.hpp"
#include "shared/housing.hpp"
#include "shared/stats_rules.hpp"

namespace {

namespace fs = std::filesystem;
using fixtures::Layout;

// Records a failed read without ending the test and returns an empty string, so the loader that
// receives the text still runs and reports its own result.
std::string text(const shared::DataSource& source, std::string_view path) {
    auto bytes = source.read(path);
    EXPECT_TRUE(bytes.ok()) << path << ": " << (bytes.ok() ? "" : bytes.error().message);
    return bytes.ok() ? *bytes : std::string();
}

TEST(SampleRules, BalancePerksAndHousesLoad) {
    // Given no value, so that a difficulty chosen in the surrounding environment does not replace
    // the `Normal` expected below.
    fixtures::ScopedEnv env("TOVEL_DIFFICULTY", std::nullopt);
    for (Layout layout : {Layout::Loose, Layout::Packed}) {
        SCOPED_TRACE(fixtures::layout_name(layout));
        fixtures::Install install;
        for (const char* tree : {"data", "lang", "maps", "server"}) install.copy_sample(tree);
        // Must come after the copying, since it arranges the trees that were just put in place.
        install.lay_out(layout);
        if (layout == Layout::Packed) {
            // With the loose folder gone, whatever loads under `data` in this pass has to come out
            // of the pack.
            ASSERT_FALSE(fs::exists(install.dir() / "data"));
        }
        shared::DataSource source(install.dir().string());

        auto balance = shared::balance::Balance::load(source);
        ASSERT_TRUE(balance.ok()) << balance.error();
        EXPECT_EQ(balance->active_difficulty, shared::balance::Difficulty::Normal);
        // The multipliers in use must be those of the active preset, so the chosen difficulty has
        // really been applied.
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
    // Set before `load()`, which takes the difficulty from this variable: the lower-case text
    // selects `Difficulty::Brutal`.
    fixtures::ScopedEnv env("TOVEL_DIFFICULTY", "brutal");
    auto balance = shared::balance::Balance::load();
    ASSERT_TRUE(balance.ok()) << balance.error();
    EXPECT_EQ(balance->active_difficulty, shared::balance::Difficulty::Brutal);
}

}  // namespace
