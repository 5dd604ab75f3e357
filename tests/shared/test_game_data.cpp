// The start-up load of all shared game data: order, fatal texts, the whole sample installation.
#include <gtest/gtest.h>

#include "fixtures.hpp"
#include "shared/protocol/game_data.hpp"

namespace shared::protocol {
namespace {

using fixtures::Install;
using fixtures::Layout;

// Carries no state; it only passes the Layout on, so each TEST_P below runs once with loose files
// and once with a pack.
class GameDataLoad : public testing::TestWithParam<Layout> {};

TEST_P(GameDataLoad, TheWholeSampleInstallationLoads) {
    Install install;
    for (const char* tree : {"data", "lang", "maps", "server"}) install.copy_sample(tree);
    // Comes after the copying, since the layout is made from the files already in place.
    install.lay_out(GetParam());
    DataSource source(install.dir().string());
    auto data = load_game_data(source, {});
    ASSERT_TRUE(data.ok()) << data.error();
    EXPECT_FALSE(data->houses.styles.empty());
    EXPECT_FALSE(data->items.items.empty());
    EXPECT_FALSE(data->perks.tiers.empty());
    EXPECT_FALSE(data->balance.monsters.mobs.empty()) << "monsters come from the plain server folder";
    EXPECT_EQ(data->map.sections.size(), 3u);
}

// Most cases break two files, one for the step named in the error and one for a later step.
// Loading must stop at the earlier one, which fixes the order houses before perks, balance before
// perks, and items and perks before the world.
TEST_P(GameDataLoad, OnlyTheFirstFailingStepIsReported) {
    struct Case {
        const char* name;
        std::vector<std::string> broken;  // files replaced by text that does not parse
        std::string starts_with;
    };
    const Case cases[] = {
        {"houses before perks", {"data/houses.ron", "data/perks.ron"}, "cannot load houses.ron: "},
        {"balance", {"data/balance.ron", "data/perks.ron"}, "cannot load balance.ron: "},
        {"items", {"data/items.ron", "maps/world.ron"}, "cannot load item data: "},
        {"perks before the world", {"data/perks.ron", "maps/world.ron"}, "cannot load perks.ron: "},
        {"world", {"maps/world.ron"}, "cannot load the world: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Install install;
        for (const char* tree : {"data", "lang", "maps", "server"}) install.copy_sample(tree);
        for (const auto& path : c.broken) install.write(path, "@");
        install.lay_out(GetParam());
        auto data = load_game_data(DataSource(install.dir().string()), {});
        ASSERT_FALSE(data.ok());
        EXPECT_TRUE(data.error().starts_with(c.starts_with)) << data.error();
        // Keeps what follows the last slash: data/houses.ron becomes houses.ron. The first broken
        // file is the one that must be reported.
        const std::string file = c.broken.front().substr(c.broken.front().rfind('/') + 1);
        EXPECT_NE(data.error().find(file + ": 1:1: "), std::string::npos) << "names the file: " << data.error();
    }
}

TEST(GameDataLoadMissing, HousesAbsentFromThePack) {
    Install install;
    for (const char* tree : {"data", "lang", "maps", "server"}) install.copy_sample(tree);
    install.remove("data/houses.ron");
    // Packed after the removal, so the pack itself lacks the file.
    install.pack();
    auto data = load_game_data(DataSource(install.dir().string()), {});
    ASSERT_FALSE(data.ok());
    // Three layers add their part: the loading step, the path it asked for, and the data source's
    // own message, which names the path again.
    EXPECT_EQ(data.error(), "cannot load houses.ron: data/houses.ron: data/houses.ron is not in data.pak");
}

INSTANTIATE_TEST_SUITE_P(Layouts, GameDataLoad, testing::Values(Layout::Loose, Layout::Packed),
                         fixtures::layout_param_name);

}  // namespace
}  // namespace shared::protocol
