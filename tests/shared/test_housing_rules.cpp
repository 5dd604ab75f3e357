// The house table's checks and the plot rules: stage, missing materials, progress, worth,
// taxes and the house's collision block.
#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <string>
#include <vector>

#include "file_cases.hpp"
#include "fixtures.hpp"
#include "shared/items.hpp"
#include "shared/housing_rules.hpp"

namespace shared::housing {
namespace {

// The value that amounts and prices stop at when a result would go beyond 32 bits.
constexpr std::uint32_t kMax = std::numeric_limits<std::uint32_t>::max();

// One style entry with the given number of equal stages. Zero leaves the list empty, and the comma
// after the last element is allowed in RON.
std::string style_text(const std::string& name, int stages) {
    std::string t = name + ": (sizes: [Large], level: 1, walls: (64, 16, 96), stages: [";
    for (int i = 0; i < stages; ++i) t += "(materials: [(\"wood\", 2)], work: 5),";
    return t + "]),";
}

// std::map hands out the names in alphabetical order, so ThaiHouse is written before WoodHouse.
// The order of the checks therefore can't come from the order in the text.
std::string houses_text(const std::map<std::string, int>& stages) {
    std::string t = "HouseDb(styles: {";
    for (const auto& [name, n] : stages) t += style_text(name, n);
    return t + "})";
}

TEST(HouseDbLoad, Checks) {
    // The expected text is built from the parser's own error, so this case pins the file name in
    // front and not the parser's wording.
    const std::string broken = "HouseDb(styles: {Castle: ()})";
    // Styles are checked as Cottage, WoodHouse, ThaiHouse, each for presence and then for its
    // stages. With no WoodHouse and a ThaiHouse of four stages, the missing WoodHouse is reported.
    const std::vector<file_cases::Case<HouseDb>> cases = {
        {"three styles of five stages", houses_text({{"Cottage", 5}, {"WoodHouse", 5}, {"ThaiHouse", 5}}), ""},
        {"unreadable", broken, "houses.ron: " + parse_houses_file(broken).error().text()},
        {"a style missing", houses_text({{"Cottage", 5}, {"WoodHouse", 5}}), "houses.ron: no ThaiHouse"},
        {"four stages", houses_text({{"Cottage", 4}, {"WoodHouse", 5}, {"ThaiHouse", 5}}),
         "houses.ron: the Cottage needs 5 stages"},
        {"six stages", houses_text({{"Cottage", 5}, {"WoodHouse", 6}, {"ThaiHouse", 5}}),
         "houses.ron: the WoodHouse needs 5 stages"},
        {"styles in order, each whole", houses_text({{"Cottage", 5}, {"ThaiHouse", 4}}), "houses.ron: no WoodHouse"},
        {"the first style's stages before a later style's absence", houses_text({{"Cottage", 0}}),
         "houses.ron: the Cottage needs 5 stages"},
    };
    file_cases::run(&HouseDb::load, cases);
}

// A cottage of five stages: stone and wood; planks (a group) and nails; something no item
// stands for; nothing at all; a last bit of wood.
HouseDb test_houses() {
    StyleDef cottage;
    cottage.walls = {64.0f, 16.0f, 96.0f};
    cottage.stages = {
        {{{"stone", 10}, {"wood", 10}}, 20},
        {{{"plank:1", 4}, {"nails", 6}}, 30},
        {{{"ghost", 3}}, 10},
        {{}, 10},
        {{{"wood", 1}}, 10},
    };
    HouseDb db;
    db.styles[HouseStyle::Cottage] = cottage;
    return db;
}

// The number after a name is the item's worth. Both planks belong to the group plank, at 9 and 5,
// which lets the "plank:1" material show that the lower worth is used.
items::ItemDb test_items() {
    return fixtures::ItemDbBuilder()
        .add("stone", 2).add("wood", 3).add("plank_fine", 9, {{"plank", 2}}).add("plank_rough", 5, {{"plank", 1}})
        .add("nails", 1)
        .build();
}

// stage is the index of the stage being built, so 5 means all five are done. delivered runs
// parallel to that stage's materials; a short list counts as zero for the rest.
Plot plot_at(std::uint8_t stage, std::vector<std::uint32_t> delivered, bool styled = true) {
    Plot p;
    if (styled) p.style = HouseStyle::Cottage;
    p.stage = stage;
    p.delivered = std::move(delivered);
    return p;
}

// Worth adds the finished stages in full to what has been delivered to the current one, each
// material capped at its need, and multiplies by labour. Four stone at 2 give 8 x 1.5 = 12; twenty
// stone count as ten and give 30.
TEST(PlotRules, StageMaterialsAndProgress) {
    const HouseDb houses = test_houses();
    balance::HousingBalance housing;
    housing.labour = 1.5f;
    struct Case {
        std::string name;
        Plot plot;
        std::vector<ItemAmount> missing;
        bool complete;
        BuildProgress progress;
        std::uint32_t built;
    };
    // The number in BuildProgress is the sum of the stage's material amounts, not its work. The
    // first stage has 20 for both, but the second shows 4 + 6 = 10 where its work is 30.
    const std::vector<Case> cases = {
        {"no style", plot_at(0, {10, 10}, false), {}, false, {}, 0},
        {"nothing delivered", plot_at(0, {}), {{"stone", 10}, {"wood", 10}}, false, {BuildState::Nothing, 20}, 0},
        {"under half", plot_at(0, {4}), {{"stone", 6}, {"wood", 10}}, false, {BuildState::UnderHalf, 20}, 12},
        // Twenty of one material do not stand in for another: half, not complete.
        {"one material over, one missing", plot_at(0, {20, 0}), {{"stone", 0}, {"wood", 10}}, false,
         {BuildState::HalfOrMore, 20}, 30},
        {"complete; deliveries beyond the materials ignored", plot_at(0, {10, 10, 99}), {{"stone", 0}, {"wood", 0}},
         true, {BuildState::Complete, 20}, 75},
        // 50 for the first stage, then 4 planks at the cheapest plank (5) and 2 nails: 72 x 1.5.
        {"second stage", plot_at(1, {10, 2}), {{"plank:1", 0}, {"nails", 4}}, false, {BuildState::HalfOrMore, 10}, 108},
        {"a spec no item stands for is worth 0", plot_at(2, {3}), {{"ghost", 0}}, true, {BuildState::Complete, 3}, 114},
        {"a stage without materials", plot_at(3, {}), {}, true, {BuildState::Nothing, 0}, 114},
        // All five stages in full: (50 + 26 + 0 + 0 + 3) x 1.5 = 118.5, rounded away from zero.
        {"finished", plot_at(5, {7}), {}, false, {}, 119},
        {"past the last stage", plot_at(200, {}), {}, false, {}, 119},
    };
    const auto items = test_items();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A current stage exists just when the plot has a style and its index is below five;
        // otherwise a null pointer is returned.
        EXPECT_EQ(c.plot.current_stage(houses) != nullptr, c.plot.style && c.plot.stage < 5);
        EXPECT_EQ(c.plot.missing_materials(houses), c.missing);
        EXPECT_EQ(c.plot.stage_complete(houses), c.complete);
        EXPECT_EQ(c.plot.build_progress(houses), c.progress);
        EXPECT_EQ(built_value(c.plot, houses, items, housing), c.built);
    }
}

TEST(PlotRules, WorthAndCountsSaturate) {
    HouseDb houses = test_houses();
    // The two amounts add up to 8,000,000,000, more than 32 bits can hold, so the total has to
    // stop at kMax instead of wrapping round.
    houses.styles[HouseStyle::Cottage].stages[0].materials = {{"stone", 4'000'000'000u}, {"wood", 4'000'000'000u}};
    const items::ItemDb items = fixtures::ItemDbBuilder().add("stone", 4'000'000'000u).add("wood", 1).build();
    balance::HousingBalance housing;
    housing.labour = 1.0f;
    // One price per plot size in the order Small, Medium, Large. The last is close enough to kMax
    // for a modest house to push the sum over it.
    housing.price = {500, 1500, 4'000'000'000u};

    const Plot halfway = plot_at(0, {4'000'000'000u});
    EXPECT_EQ(halfway.build_progress(houses), (BuildProgress{BuildState::HalfOrMore, kMax}));
    // Four billion stones at four billion each; a product kept in 32 bits would wrap to an
    // unrelated number.
    EXPECT_EQ(built_value(halfway, houses, items, housing), kMax);
    EXPECT_EQ(built_value(plot_at(0, {0, 5}), houses, items, housing), 5u);

    // The plot's price plus the built worth: 500 + 5 wood at 1 each.
    EXPECT_EQ(plot_price(plot_at(0, {0, 5}), world::PlotSize::Small, houses, items, housing), 505u);
    // 4,000,000,000 + 400,000,000 is beyond kMax, so the addition is limited as well.
    EXPECT_EQ(plot_price(plot_at(0, {0, 400'000'000u}), world::PlotSize::Large, houses, items, housing), kMax);
    EXPECT_EQ(plot_price(Plot{}, world::PlotSize::Medium, houses, items, housing), 1500u);

    housing.labour = -1.0f;  // a negative worth is no worth
    EXPECT_EQ(built_value(plot_at(0, {0, 5}), houses, items, housing), 0u);
}

// No tax is below 1, even on a worth of 0. A half goes up: 10 x 0.25 = 2.5 gives 3, where rounding
// to the nearest even number would give 2.
TEST(PlotRules, Taxes) {
    balance::HousingBalance housing;
    housing.monthly_tax = 0.25f;
    housing.transfer_tax = 0.5f;
    struct Case {
        std::uint32_t appraisal, monthly;
    };
    for (const auto& c : {Case{0, 1}, Case{1, 1}, Case{10, 3}, Case{12, 3}, Case{kMax, 1'073'741'824u}})
        EXPECT_EQ(monthly_tax(c.appraisal, housing), c.monthly) << c.appraisal;

    struct Sale {
        std::uint32_t asking, appraisal, tax;
    };
    // The higher of the asking price and the appraisal is taxed, so a low asking price doesn't
    // lower the tax: for 3 and 7 it is 7 x 0.5 = 3.5, hence 4.
    for (const auto& c : {Sale{0, 0, 1}, Sale{3, 7, 4}, Sale{9, 7, 5}, Sale{kMax, 0, 2'147'483'648u}})
        EXPECT_EQ(transfer_tax(c.asking, c.appraisal, housing), c.tax) << c.asking << " / " << c.appraisal;

    // A rate above 1 can take the product beyond 32 bits, and the result then stays at kMax.
    housing.monthly_tax = 2.0f;
    EXPECT_EQ(monthly_tax(kMax, housing), kMax);
}

TEST(PlotRules, HouseColliders) {
    HouseDb houses = test_houses();
    const world::Corners site{192.0f, 192.0f, 0.0f, 0.0f};  // either corner first
    struct Case {
        std::string name;
        Plot plot;
        std::optional<world::Corners> want;
    };
    // The block appears from stage index 2 on and keeps the same bounds to the end. A plot without
    // a style has none, whatever its stage.
    const std::vector<Case> cases = {
        {"no style", plot_at(4, {}, false), std::nullopt},
        {"stage 1: no walls yet", plot_at(1, {}), std::nullopt},
        // Middle 96, 64 to either side; from 0 + 32 + 16 up by 96.
        {"stage 2", plot_at(2, {}), world::Corners{32.0f, 48.0f, 160.0f, 144.0f}},
        {"finished", plot_at(5, {}), world::Corners{32.0f, 48.0f, 160.0f, 144.0f}},
    };
    for (const auto& c : cases) EXPECT_EQ(house_colliders(c.plot, site, houses), c.want) << c.name;

    // With both signs turned, the sides come out as 160 and 32, and the block runs from 48 to 48 -
    // 96 = -48. Each pair has to be swapped to keep the smaller bound first.
    houses.styles[HouseStyle::Cottage].walls = {-64.0f, 16.0f, -96.0f};  // bounds come out ordered
    EXPECT_EQ(house_colliders(plot_at(2, {}), site, houses), (world::Corners{32.0f, -48.0f, 160.0f, 48.0f}));
}

// A plot's style must be in the table, a precondition that HouseDb::load secures by refusing a
// table with a style missing. A plot without a style is a different matter and gives a null stage.
TEST(PlotRulesDeathTest, MissingStyleStops) {
    HouseDb houses;
    // The statement runs in a child process, which has to end with this text on its error stream,
    // so the test program itself carries on.
    EXPECT_DEATH((void)plot_at(0, {}).current_stage(houses), "no entry found for key");
}

}  // namespace
}  // namespace shared::housing
