// The developer bots: the craft bot crafts once, the loop bot keeps its timeline, the forge bot
// walks to the workbench, opens it and lays what its switch names.
#include <gtest/gtest.h>

#include <cmath>

#include "client/actors/player_input.hpp"
#include "crafting/craft_app.hpp"

namespace {

using namespace craft_app;

// Walks the player straight onto the bot's goal each frame, as the scripted input would in time.
void follow_goal(CraftApp& app) {
    // The goal is optional, so with none set the player stays where it is.
    if (const auto goal = app.world().resource<player::BotGoal>().at) app.walk_to(*goal);
}

// The first check needs a full bag with no station open. The last compares the whole list of
// requests, so a second craft anywhere in the 30 frames would fail it.
TEST(CraftBot, CraftsTheFirstRecipeTheBagMakesOnceAndNoMore) {
    Env bot("TOVEL_BOT", "gather");
    CraftApp app;
    app.put(0, "herb", 2);
    app.put(1, "slime_jelly", 1);
    app.put(2, "dry_branch", 3);
    app.frames(5);
    EXPECT_TRUE(app.sent<shared::craft::Craft>().empty()) << "nothing before a station is open";
    app.use();
    app.frames(30);
    const auto potion = static_cast<std::uint16_t>(app.recipe_index("potion_small"));
    EXPECT_EQ(app.take_sent<shared::craft::Craft>(), (std::vector{shared::craft::Craft{potion, 1}}))
        << "the potion, though the level is not checked and grilled fish comes first in the list";
}

TEST(LoopBot, KeepsItsTimeline) {
    Env bot("TOVEL_BOT", "loop");
    // The start is 400 units east of the campfire, so the bot has to set a goal before it can open
    // anything.
    CraftApp app({kCampfire.x + 400, kCampfire.y});  // far from everything
    app.put(7, "grilled_fish", 2);
    app.frames(3);
    EXPECT_EQ(app.world().resource<player::BotGoal>().at, (shared::Vec2{kCampfire.x, kCampfire.y - 34}));
    EXPECT_FALSE(app.open().station) << "it only walks until it is within 60";

    // Every message with the time it went out.
    std::vector<std::pair<double, std::string>> timeline;
    // Simulated seconds: one sixtieth is added after each frame, so the times do not depend on how
    // fast the test runs.
    double t = 0;
    auto note = [&](std::string what, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) timeline.emplace_back(t, what);
    };
    // 3000 frames are 50 simulated seconds.
    for (int frame = 0; frame < 60 * 50; ++frame) {
        follow_goal(app);
        app.frame();
        t += 1.0 / 60;
        // Taking empties the list, so a message is noted in one frame only. Messages of the same
        // frame are noted in the order of these lines, not in the order they were sent.
        note("craft", app.take_sent<shared::craft::Craft>().size());
        note("eat", app.take_sent<shared::items::InventoryAction>().size());
        // std::get throws unless the target is an equipped slot, so this also demands that the bot
        // enhances worn pieces.
        for (const auto& e : app.take_sent<shared::items::Enhance>())
            note(std::get<shared::items::SlotRef::Equipped>(e.target.value).slot == shared::items::EquipSlot::Weapon ? "sword" : "bow", 1);
        note("arrow", app.take_sent<shared::combat::Attack>().size());
    }
    std::vector<std::string> order;
    for (const auto& [at, what] : timeline) order.push_back(what);
    EXPECT_EQ(order, (std::vector<std::string>{"craft", "eat", "sword", "sword", "sword", "sword", "sword", "bow", "arrow",
                                               "arrow", "arrow", "arrow", "arrow"}));
    // This must stop the test on a mismatch, because the gaps below index the timeline up to 12.
    ASSERT_EQ(timeline.size(), 13u);
    // The time from entry i - 1 to entry i, so i starts at 1.
    auto gap = [&](std::size_t i) { return timeline[i].first - timeline[i - 1].first; };
    // The tolerance of 0.05 s is three frames.
    EXPECT_NEAR(gap(1), 4.0, 0.05) << "craft to eat";
    // Entries 2 to 6 are the sword and 7 is the bow, so the last gap checked here runs from sword
    // to bow.
    for (std::size_t i = 3; i <= 7; ++i) EXPECT_NEAR(gap(i), 1.5, 0.05) << "sword " << i;
    for (std::size_t i = 9; i <= 12; ++i) EXPECT_NEAR(gap(i), 1.0, 0.05) << "arrow " << i;
    EXPECT_FALSE(app.open().station) << "the arrows are shot with the station closed";
}

TEST(ForgeBot, WalksToTheWorkbenchOpensItAndLaysTheSwordAfterTwoSeconds) {
    // The switch carries empty parts and a name that fits no item; the sword must still be laid,
    // and nothing else.
    Env bot("TOVEL_BOT", "forge::sword,,nothing_like_it");
    CraftApp app({kWorkbench.x, kWorkbench.y + 200});
    app.inventory().equipment[static_cast<std::size_t>(shared::items::EquipSlot::Weapon)] = app.stack("iron_sword");
    app.frame();
    EXPECT_EQ(app.world().resource<player::BotGoal>().at, (shared::Vec2{kWorkbench.x, kWorkbench.y - 34}));
    follow_goal(app);
    app.frame();
    EXPECT_TRUE(app.open().is_workbench());
    EXPECT_FALSE(app.world().resource<player::BotGoal>().at);
    // 1.9 s and then 0.2 s more put the two checks on either side of the two seconds.
    app.seconds(1.9);
    EXPECT_TRUE(app.forge().laid.empty());
    app.seconds(0.2);
    EXPECT_EQ(app.forge().laid, (std::vector{forge_ui::LaidItem{forge_ui::LaidSource::Equipment, 2, app.item("iron_sword")}}));
    EXPECT_TRUE(app.shows("Forge · enhance"));
}

}  // namespace
