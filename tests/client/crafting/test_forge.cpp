// The forge: its caps and catalyst steps, the plan the laid items make, keeping the laid items
// valid, and the window's pages and buttons driven through the harness at a workbench.
#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "client/crafting/forge_parts.hpp"
#include "client/inventory/inventory_ui.hpp"
#include "crafting/craft_app.hpp"
#include "engine/ui/pointer.hpp"

namespace {

using namespace craft_app;
using forge_ui::Forge;
using forge_ui::ForgeButton;
using forge_ui::LaidItem;
using forge_ui::LaidSource;
using harness::heard;
using K = ForgeButton::Kind;

// Both results are at least 1, even when the bag makes none, and at most 50. A count of 80 with 60
// possible gives 50, and 5 with 0 possible gives 1.
TEST(ForgeCaps, AmountsStayWithinWhatTheBagMakesAndFifty) {
    struct Case {
        std::uint32_t count, max, quantity, cap;
    };
    for (const Case c : {Case{0, 7, 1, 7}, Case{80, 60, 50, 50}, Case{5, 0, 1, 1}, Case{3, 12, 3, 12}}) {
        EXPECT_EQ(forge_ui::quantity(c.count, c.max), c.quantity) << c.count << " of " << c.max;
        EXPECT_EQ(forge_ui::amount_cap(c.max), c.cap) << c.max;
    }
}

// The cap is the number of bonuses that reach the maximum, times the catalysts each one costs:
// 0.25 / 0.05 = 5 bonuses at 2 each make 10.
TEST(ForgeCaps, CatalystsAreCappedOnRiskyStepsOnlyAndSaturate) {
    shared::items::EnhanceDef e;
    // The index into the steps is the piece's present level: step 0 is certain, step 1 works 60 %
    // of the time, and there is no step 2.
    e.steps = {{{}, 10, 1.0f}, {{}, 20, 0.6f}};
    e.catalyst_per = 2;
    e.catalyst_bonus = 0.05f;
    e.catalyst_max = 0.25f;
    EXPECT_EQ(forge_ui::catalyst_cap(e, 0), 0u) << "a sure step takes none";
    EXPECT_EQ(forge_ui::catalyst_cap(e, 1), 10u);
    EXPECT_EQ(forge_ui::catalyst_cap(e, 2), 0u) << "past the last step";
    e.catalyst_bonus = 0;
    // 0.25 / 0.01 = 25 bonuses at 2 each make 50; without the floor the division would be by zero.
    EXPECT_EQ(forge_ui::catalyst_cap(e, 1), 50u) << "a bonus of 0 counts as 0.01";
    e.catalyst_per = 4'000'000'000u;
    EXPECT_EQ(forge_ui::catalyst_cap(e, 1), std::numeric_limits<std::uint32_t>::max()) << "saturates, never wraps";

    // Back to the first values, so the cap is 10 again for the stepping cases.
    e.catalyst_per = 2;
    e.catalyst_bonus = 0.05f;
    struct Step {
        std::uint32_t from;
        std::int32_t direction;
        std::uint32_t to;
    };
    // A step is one bonus's worth, 2 catalysts, and the result stays within 0 and the cap. From 9
    // up would be 11 and is held at 10. From 25 down gives 8, not 23, because the amount is first
    // brought down to the cap.
    for (const Step s : {Step{0, -1, 0}, Step{0, 1, 2}, Step{9, 1, 10}, Step{25, -1, 8}, Step{25, 1, 10}})
        EXPECT_EQ(forge_ui::step_catalysts(e, 1, s.from, s.direction), s.to) << s.from << " " << s.direction;
    e.catalyst_per = 4'000'000'000u;  // a step that would not fit in a signed 32-bit number
    EXPECT_EQ(forge_ui::step_catalysts(e, 1, 0, 1), 4'000'000'000u);
    // The cap is saturated here, so the start stands as it is: 4294967295 - 4000000000 =
    // 294967295.
    EXPECT_EQ(forge_ui::step_catalysts(e, 1, std::numeric_limits<std::uint32_t>::max(), -1), 294'967'295u);
}

// The plan reads the inventory anew at each call, so a laid entry whose slot has been emptied
// counts for nothing, though it is still in the list.
TEST(ForgePlan, AnEmptiedTargetFallsBackToTheMaterials) {
    CraftApp app;
    const auto& db = app.db();
    shared::items::Inventory inv;
    inv.bag[3] = app.stack("iron_sword", 1, 2);
    std::vector<LaidItem> laid{{LaidSource::Bag, 3, app.item("iron_sword")}};
    // The plan carries the stack itself, level +2 included, as well as where it lies.
    EXPECT_EQ(forge_ui::forge_plan(laid, inv, db), (forge_ui::ForgePlan{forge_ui::PlanEnhance{LaidSource::Bag, 3, *inv.bag[3]}}));
    inv.bag[3].reset();
    EXPECT_EQ(forge_ui::forge_plan(laid, inv, db), (forge_ui::ForgePlan{forge_ui::PlanNothing{}}));
    // A material is laid by item and not by slot, so its slot number is always 0 in these tests.
    laid.push_back({LaidSource::Material, 0, app.item("stone")});
    const auto plan = forge_ui::forge_plan(laid, inv, db);
    ASSERT_TRUE(std::holds_alternative<forge_ui::PlanMatches>(plan));
    // The inventory holds no stone, yet recipes match: the matches follow what is laid, and
    // whether the bag has enough is a separate question.
    EXPECT_EQ(db.recipes[std::get<forge_ui::PlanMatches>(plan).matches.front().recipe].output.first, "roof_tile");
}

// A workbench app with the forge page open.
struct Bench : CraftApp {
    // E opens the workbench on the job chooser, and the forge card then leads to the page the
    // tests need.
    Bench() : CraftApp(kWorkbench) {
        use();
        pointer().click(forge_button(K::OpenForge));
    }
    // Lays an item through lay_item without a drag. It expects success, so it is not for refusals,
    // and the slot must be filled beforehand. The frame at the end lets the window show the
    // change.
    void lay(LaidSource source, std::uint8_t slot) {
        auto& forge = world().resource_mut<Forge>();
        EXPECT_TRUE(forge_ui::lay_item(forge, source, slot, world().resource<inventory::LocalInventory>(), db()));
        frame();
    }
    // Looks the button up at each press, since an earlier press may have rebuilt the window and
    // replaced its buttons.
    void press(K kind, std::uint64_t index = 0, std::int32_t step = 0) { pointer().click(forge_button(kind, index, step)); }
    // The label is the first child of the Go button.
    std::string go_label() { return text(world().get<engine::Children>(forge_button(K::Go))->entities().front()); }
};

// Covers the way in, and a Go with nothing laid, which must answer with the error sound alone.
TEST(ForgeWindow, TheJobChooserLeadsToTheEmptyForgePage) {
    CraftApp app(kWorkbench);
    app.use();
    EXPECT_TRUE(app.shows("Choose a job"));
    EXPECT_TRUE(app.shows("Socket"));
    EXPECT_EQ(app.nodes<ForgeButton>().size(), 2u) << "close and the forge card; the socket card is inert";
    app.pointer().click(app.forge_button(K::OpenForge));
    EXPECT_TRUE(app.forge().forging);
    EXPECT_TRUE(app.shows("Socket · Soon"));
    EXPECT_TRUE(app.shows("Lay a weapon to enhance it, or materials to make something"));
    app.clear_sounds();
    app.pointer().click(app.forge_button(K::Go));
    EXPECT_EQ(app.sounds(), (std::vector{heard("ui.error")}));
}

TEST(ForgeWindow, OnlyFourChoicesShowAndAPickPastTheListTakesTheLast) {
    Bench app;
    // 10000 experience is level 21 (25 × 20² = 10000), so that level is what the recipes are
    // judged against.
    app.set_crafting_xp(10'000);
    app.put(0, "iron_ingot", 3);
    app.lay(LaidSource::Bag, 0);  // nails, helmet, iron arrows, sword, axe
    std::size_t choices = 0;
    // Counts the Choose buttons: five recipes match the ingots, and one of them gets no button.
    for (const ForgeButton& b : app.world().query<const ForgeButton>()) choices += b.kind == K::Choose;
    EXPECT_EQ(choices, 4u);
    EXPECT_TRUE(app.shows("These make several things; pick one"));
    EXPECT_TRUE(app.shows("Nails ×10")) << "the first, with nothing missing, is chosen";
    EXPECT_TRUE(app.shows("Make · 10 made"));

    Bench three;
    three.put(0, "stone", 3);
    three.lay(LaidSource::Bag, 0);  // roof tiles, arrows, stone axe
    // The pick is written directly, as no button offers index 7. Three recipes match, so the last
    // valid index is 2, the stone axe.
    three.world().resource_mut<Forge>().pick = 7;
    three.frame();
    EXPECT_TRUE(three.shows("Stone Axe"));
    EXPECT_TRUE(three.shows("Missing: Wood"));
    EXPECT_TRUE(three.shows("1 more to lay in"));
    EXPECT_EQ(three.go_label(), "Not all laid in");
    // Having the wood in the bag does not lay it, so Go must still refuse.
    three.put(1, "wood", 5);
    three.frame();
    three.clear_sounds();
    three.press(K::Go);
    EXPECT_EQ(three.sounds(), (std::vector{heard("ui.error")})) << "the wood is in the bag but not laid";
    EXPECT_TRUE(three.take_sent<shared::craft::Craft>().empty());
}

// Two stones make one batch of four roof tiles, so four stones allow an amount of 2 and 8 tiles.
TEST(ForgeWindow, AmountsStopAtTheCapAndABagThatMakesNoneRefuses) {
    Bench app;
    app.put(0, "stone", 4);  // two roof tile makings
    app.lay(LaidSource::Bag, 0);
    // The first press goes from 1 to 2 and the other three must change nothing.
    for (int i = 0; i < 4; ++i) app.press(K::More);
    EXPECT_EQ(app.forge().count, 2u);
    EXPECT_EQ(app.go_label(), "Forge ×2");
    EXPECT_TRUE(app.shows("Make · 8 made"));
    // The first press goes from 2 to 1 and the second must stay there, as an amount is at least 1.
    app.press(K::Fewer);
    app.press(K::Fewer);
    EXPECT_EQ(app.forge().count, 1u);
    app.press(K::Most);
    EXPECT_EQ(app.forge().count, 2u);
    app.press(K::Go);
    EXPECT_EQ(app.take_sent<shared::craft::Craft>(),
              (std::vector{shared::craft::Craft{static_cast<std::uint16_t>(app.recipe_index("roof_tile")), 2}}));
    // A sent request clears the laid items but does not lead back to the job chooser.
    EXPECT_TRUE(app.forge().laid.empty());
    EXPECT_TRUE(app.forge().forging) << "the forge page stays";

    Bench none;
    none.put(0, "stone", 1);  // laid, but two are needed
    none.lay(LaidSource::Bag, 0);
    // The bag makes none, so Most goes to the cap's lower bound of 1 and not to 0; Go is what
    // refuses.
    none.press(K::Most);
    EXPECT_EQ(none.forge().count, 1u);
    EXPECT_EQ(none.go_label(), "Not enough");
    const engine::Entity label = none.world().get<engine::Children>(none.forge_button(K::Go))->entities().front();
    EXPECT_FLOAT_EQ(none.world().get<ui::TextColour>(label)->colour.a, 0.5f) << "drawn disabled";
    none.clear_sounds();
    none.press(K::Go);
    EXPECT_EQ(none.sounds(), (std::vector{heard("ui.error")}));
}

// A sword at +3 (a 85 % step) in the bag, with enough to enhance it.
struct SwordBench : Bench {
    // The bag and gold are filled before the sword is laid, because lay reads the slot and then
    // draws the window with the costs. The ingots and shards cover the step, so a test that wants
    // a shortage takes something away.
    explicit SwordBench(std::uint8_t level = 3) {
        put(0, "iron_sword", 1, level);
        put(1, "iron_ingot", 20);
        put(2, "crystal_shard", 20);
        inventory().gold = 5000;
        lay(LaidSource::Bag, 0);
    }
};

// A step that can fail needs a second Go. Changing the catalysts changes the odds the player
// agreed to, so it withdraws the first one.
TEST(ForgeEnhance, ARiskyStepAsksTwiceAndACatalystAsksAgain) {
    SwordBench app;
    EXPECT_TRUE(app.shows("Enhance · 85% · a failure drops it to +0"));
    app.clear_sounds();
    // The first Go arms the button: it plays the press sound, sends nothing and turns the label
    // into a question.
    app.press(K::Go);
    EXPECT_TRUE(app.take_sent<shared::items::Enhance>().empty());
    EXPECT_EQ(app.sounds(), (std::vector{heard("ui.press")}));
    EXPECT_EQ(app.go_label(), "Sure?");
    // One step up is 2 catalysts, which raise the chance from 85 % to 90 %.
    app.press(K::Catalyst, 0, 1);
    EXPECT_FALSE(app.forge().confirming);
    EXPECT_EQ(app.forge().catalysts, 2u);
    EXPECT_TRUE(app.shows("Enhance · 90% · a failure drops it to +0"));
    // Two presses again, since the earlier one no longer counts.
    app.press(K::Go);
    app.press(K::Go);
    const shared::items::SlotRef bag0{shared::items::SlotRef::Bag{0}};
    // One request after three presses in all, naming bag slot 0 and the 2 catalysts.
    EXPECT_EQ(app.take_sent<shared::items::Enhance>(), (std::vector{shared::items::Enhance{bag0, 2}}));
    EXPECT_EQ(app.sounds().back(), heard("ui.click"));
    EXPECT_TRUE(app.forge().laid.empty());
}

// With no risk there is nothing to confirm, so the first Go sends, and no catalyst button is
// drawn.
TEST(ForgeEnhance, ASureStepSendsAtOnceAndOffersNoCatalysts) {
    SwordBench app(0);
    EXPECT_TRUE(app.shows("Enhance · sure to work"));
    EXPECT_TRUE(app.shows("Not enhanced yet"));
    EXPECT_TRUE(app.shows("Damage +5%")) << "the next level's line";
    // Without this the loop below would also pass on a window that has no buttons at all.
    EXPECT_TRUE(app.nodes<ForgeButton>().size() > 0);
    for (const ForgeButton& b : app.world().query<const ForgeButton>()) EXPECT_NE(b.kind, K::Catalyst);
    app.press(K::Go);
    EXPECT_EQ(app.take_sent<shared::items::Enhance>().size(), 1u);
}

TEST(ForgeEnhance, MaterialsShowOneLinePerItemWithTheTotalNeeded) {
    using forge_ui::MaterialNeed;
    // The numbers of a line are the item, how many are held and how many are needed. Joining adds
    // the needs but not the holdings, as both lines count the same bag: 30 held stays 30.
    struct Case {
        const char* name;
        std::vector<MaterialNeed> lines, want;
    };
    const Case cases[] = {
        {"nothing", {}, {}},
        {"distinct items stay apart", {{1, 30, 1}, {2, 0, 2}}, {{1, 30, 1}, {2, 0, 2}}},
        {"one item twice joins, needs added", {{1, 30, 1}, {2, 5, 1}, {1, 30, 1}}, {{1, 30, 2}, {2, 5, 1}}},
        {"a total past 32 bits is held at the top", {{7, 1, 0xFFFFFFF0u}, {7, 1, 0x20u}}, {{7, 1, 0xFFFFFFFFu}}},
    };
    // In the last case 0xFFFFFFF0 + 0x20 would wrap round to 0x10 and make a huge need look met,
    // so the sum is held at the largest value.
    for (const Case& c : cases) EXPECT_EQ(forge_ui::one_line_each(c.lines), c.want) << c.name;

    // A sword's first step takes an ingot, and a sword takes one more: one line of two.
    SwordBench sword(0);
    EXPECT_EQ(std::ranges::count(sword.texts(), std::string("20/2")), 1);
    // Two separate lines would each read 20/1, so finding none shows that they were joined.
    EXPECT_EQ(std::ranges::count(sword.texts(), std::string("20/1")), 0);
    // With one ingot the step is short, though each of the two needs alone would be met.
    sword.put(1, "iron_ingot", 1);
    sword.frame();
    EXPECT_TRUE(sword.shows("1/2"));
    EXPECT_TRUE(sword.shows("Not enough")) << testing::PrintToString(sword.texts());
}

TEST(ForgeWindow, TheCardTextsWrapInsideTheirCards) {
    CraftApp app(kWorkbench);
    app.use();
    // The rectangles read below are results of the layout, so frames run before they are read.
    app.frames(2);
    for (const char* desc : {"Lay a weapon to enhance it, or materials to make something: arrows, planks, iron bars",
                             "Set gems or stones in a weapon · coming soon"}) {
        const engine::Entity text = app.node_where<ui::Text>([&](const ui::Text& t) { return t.value == desc; });
        // The text sits in a column of words and that column in the card, so the card is two
        // parents up.
        const engine::Entity words = app.world().get<engine::ChildOf>(text)->parent;
        const engine::Entity card = app.world().get<engine::ChildOf>(words)->parent;
        const auto inner = app.world().get<ui::ComputedNode>(text)->rect, outer = app.world().get<ui::ComputedNode>(card)->rect;
        EXPECT_GE(inner.x0, outer.x0) << desc;
        EXPECT_LE(inner.x1, outer.x1) << desc;
        EXPECT_GE(inner.y0, outer.y0) << desc;
        EXPECT_LE(inner.y1, outer.y1) << desc;
    }
}

// Go must not clear the laid items or mark a request as waiting unless a request could go out;
// otherwise the player would lose the choice and wait for an answer that cannot come.
TEST(ForgeWindow, AGoWithNoConnectionKeepsTheForgeAndPlaysNoClick) {
    for (const bool enhancing : {true, false}) {
        Bench app;
        if (enhancing) {
            app.put(0, "iron_sword");
            app.put(1, "iron_ingot", 2);
            app.inventory().gold = 100;
            // Only the sender of the request under test is removed, so each path has to check its
            // own.
            app.world().remove<net::MessageSender<shared::items::Enhance>>(app.client());
        } else {
            // Two stones are exactly one batch of roof tiles, so the bag is no reason to refuse.
            app.put(0, "stone", 2);
            app.world().remove<net::MessageSender<shared::craft::Craft>>(app.client());
        }
        app.lay(LaidSource::Bag, 0);
        // A copy taken before the press; the later comparison covers the whole state and not just
        // the laid list.
        const Forge before = app.forge();
        app.clear_sounds();
        app.press(K::Go);
        EXPECT_EQ(app.forge(), before) << (enhancing ? "enhance" : "craft");
        EXPECT_EQ(std::ranges::count(app.sounds(), heard("ui.click")), 0) << (enhancing ? "enhance" : "craft");
    }
}

// The materials are in the bag in the first part, so the label has to name the gold. In the second
// part a +10 piece has no next step and must offer no catalysts.
TEST(ForgeEnhance, GoldAndMaterialsShortfallsAndThePieceAtItsBest) {
    SwordBench poor;
    poor.inventory().gold = 50;  // the step costs 110
    poor.frame();
    EXPECT_EQ(poor.go_label(), "Not enough gold");
    poor.clear_sounds();
    poor.press(K::Go);
    EXPECT_EQ(poor.sounds(), (std::vector{heard("ui.error")}));

    SwordBench top(10);
    EXPECT_EQ(std::ranges::count(top.texts(), std::string("At its best")), 2);
    EXPECT_TRUE(top.shows("This is +10; it can't go higher"));
    for (const ForgeButton& b : top.world().query<const ForgeButton>()) EXPECT_NE(b.kind, K::Catalyst);
}

TEST(ForgeEnhance, TheLastStepIsWhereTheDataEnds) {
    SwordBench app(4);
    // Four steps lead from +0 to +4, so a sword at +4 has none left. The limit comes from the
    // length of the table and not from a fixed number.
    app.world().resource_mut<shared::items::ItemDb>().enhance.steps.resize(4);
    app.world().resource_mut<Forge>().pick = 0;  // any change rebuilds
    app.frame();
    EXPECT_TRUE(app.shows("This is +4; it can't go higher"));
}

TEST(ForgeEnhance, EffectLinesFollowTheBalance) {
    CraftApp app;
    // A copy, so the changed values reach the function through its argument alone and the app's
    // own balance stays as it was.
    shared::balance::Balance balance = app.world().resource<shared::balance::Balance>();
    balance.tools.damage_per_level = 0.04f;
    balance.armor.max_hp_per_level = 0.05f;
    balance.armor.defense_per_level = 0.06f;
    const auto& lang = app.world().resource<shared::lang::Lang>();
    auto line = [&](std::string_view key, std::uint32_t level) {
        return forge_ui::enhance_effect_line(lang, balance, app.db().def(app.item(key))->kind, level);
    };
    // The percentage is the rate per level times the level: 0.04 × 1 gives 4 %, and the helmet at
    // 3 gives 3 × 5 % and 3 × 6 %.
    EXPECT_EQ(line("iron_sword", 1), "Damage +4%");
    // The rod gains 3 % a level and does not follow the damage rate changed above.
    EXPECT_EQ(line("fishing_rod", 4), "Big fish +12%");
    EXPECT_EQ(line("fishing_rod", 5), "Big fish +15%");
    EXPECT_EQ(line("iron_helmet", 3), "HP +15%, defense +18%");
}

// A piece and materials cannot lie together: laying one kind clears the other. Up to four
// different materials may lie side by side.
TEST(ForgeLaying, APieceLiesAloneMaterialsLieOnceEachAndAFifthIsRefused) {
    CraftApp app;
    auto& inventory = app.world().resource_mut<inventory::LocalInventory>();
    const char* bag[] = {"stone", "wood", "iron_ore", "cloth", "herb", "iron_sword"};
    for (std::size_t i = 0; i < 6; ++i) app.put(i, bag[i], 2);
    app.inventory().equipment[static_cast<std::size_t>(shared::items::EquipSlot::Head)] = app.stack("iron_helmet");
    const LaidItem stone{LaidSource::Material, 0, app.item("stone")}, wood{LaidSource::Material, 0, app.item("wood")};
    const LaidItem ore{LaidSource::Material, 0, app.item("iron_ore")}, cloth{LaidSource::Material, 0, app.item("cloth")};
    const LaidItem sword{LaidSource::Bag, 5, app.item("iron_sword")};
    // Equipment slot 0 is the head.
    const LaidItem helmet{LaidSource::Equipment, 0, app.item("iron_helmet")};
    struct Case {
        const char* what;
        std::vector<LaidItem> before;
        LaidSource source;
        std::uint8_t slot;
        bool laid;
        std::vector<LaidItem> after;
    };
    const Case cases[] = {
        {"a piece replaces the materials", {stone, wood}, LaidSource::Bag, 5, true, {sword}},
        {"a worn piece replaces a piece", {sword}, LaidSource::Equipment, 0, true, {helmet}},
        {"a material replaces a piece", {sword}, LaidSource::Bag, 0, true, {stone}},
        {"a material joins the others", {stone}, LaidSource::Bag, 1, true, {stone, wood}},
        {"the same material lies once", {stone, wood}, LaidSource::Bag, 0, true, {stone, wood}},
        {"a fifth material is refused", {stone, wood, ore, cloth}, LaidSource::Bag, 4, false, {stone, wood, ore, cloth}},
    };
    for (const Case& c : cases) {
        // All the fields start away from their defaults, so anything that is not reset shows up in
        // the comparison below.
        Forge forge{c.before, 3, 7, 4, true, true};
        EXPECT_EQ(forge_ui::lay_item(forge, c.source, c.slot, inventory, app.db()), c.laid) << c.what;
        EXPECT_EQ(forge.laid, c.after) << c.what;
        // Even the refused fifth starts the choice afresh: the chosen match and amount go back.
        EXPECT_EQ(forge, (Forge{c.after, 0, 1, 0, true, false})) << c.what;
    }

    struct Refused {
        const char* what;
        LaidSource source;
        std::uint8_t slot;
    };
    // These name nothing that could be laid: two empty slots, an index beyond the bag, and a
    // source that has no slots.
    for (const Refused r : {Refused{"an empty bag slot", LaidSource::Bag, 9}, Refused{"past the bag", LaidSource::Bag, 200},
                            Refused{"an empty equipment slot", LaidSource::Equipment, 1},
                            Refused{"not a slot at all", LaidSource::Material, 0}}) {
        // Unlike the refused fifth material, a slot with nothing in it must leave the choice, the
        // amount and the pending confirmation alone.
        const Forge before{{stone}, 2, 5, 0, false, true};
        Forge forge = before;
        EXPECT_FALSE(forge_ui::lay_item(forge, r.source, r.slot, inventory, app.db())) << r.what;
        EXPECT_EQ(forge, before) << r.what << ": nothing changes";
    }
}

TEST(ForgeLaying, KeepLaidDropsWhatLeftTheBagAndReopeningStartsAfresh) {
    Bench app;
    app.put(0, "stone", 3);
    app.put(1, "wood", 2);
    app.lay(LaidSource::Bag, 0);
    app.lay(LaidSource::Bag, 1);
    // A pick and a count other than the defaults, so that resetting the one and keeping the other
    // can be told apart.
    app.world().resource_mut<Forge>().pick = 1;
    app.world().resource_mut<Forge>().count = 3;
    app.frame();
    // Emptied directly in the bag. The next frame must drop the wood from the laid list, and the
    // pick returns to 0 because the matches it pointed into have changed.
    app.inventory().bag[1].reset();  // the wood is used up
    app.frame();
    EXPECT_EQ(app.forge().laid, (std::vector{LaidItem{LaidSource::Material, 0, app.item("stone")}}));
    EXPECT_EQ(app.forge().pick, 0u);
    EXPECT_EQ(app.forge().count, 3u) << "the count is kept";

    app.use();  // closed ...
    app.use();  // ... and open again
    // Closing forgets everything, the chosen job included, so the window opens on the chooser and
    // not on the forge page.
    EXPECT_EQ(app.forge(), Forge{});
    EXPECT_TRUE(app.shows("Choose a job"));
}

TEST(ForgeLaying, ADropFromTheBagLaysItAndAFifthMaterialIsRefused) {
    Bench app;
    const char* materials[] = {"stone", "wood", "iron_ore", "cloth", "herb"};
    for (std::size_t i = 0; i < 5; ++i) app.put(i, materials[i], 2);
    app.frame();
    auto drop = [&](std::uint8_t slot) {
        // The drag is written by hand and the drop is then triggered on the panel, so the window's
        // own drop handling runs without any pointer movement.
        app.world().resource_mut<inventory_ui::Dragging>().drag = inventory_ui::DragRecord{inventory_ui::SlotSource::Bag, slot, true};
        app.world().trigger(ui::DragDrop{ui::PointerButton::Primary, {}, {}}, app.node<ui_kit::UiPanel>());
        app.frame();
    };
    for (std::uint8_t i = 0; i < 4; ++i) drop(i);
    EXPECT_EQ(app.forge().laid.size(), 4u);
    app.clear_sounds();
    // The fifth differs from the four already laid, so it is refused for lack of room and not as a
    // repeat.
    drop(4);
    EXPECT_EQ(app.forge().laid.size(), 4u);
    EXPECT_EQ(app.sounds(), (std::vector{heard("ui.error")}));
}

// Both kinds of request go through the same steps. While an answer is outstanding Go must refuse,
// or a second press would spend materials twice.
TEST(ForgeWindow, GoPressedTwiceBeforeItsAnswerSendsOneRequestAndShowsItWaiting) {
    struct Case {
        const char* name;
        // Functions, because the bags and the request types differ while the steps below are
        // shared.
        std::function<void(Bench&)> fill;
        std::function<std::size_t(Bench&)> sent;  // requests sent since the last call
        // The notices are left at their defaults: their kind is enough to free the button.
        shared::items::ItemNotice answer;
    };
    const Case cases[] = {
        {"craft", [](Bench& app) { app.put(0, "stone", 8); },
         [](Bench& app) { return app.take_sent<shared::craft::Craft>().size(); },
         {shared::items::ItemNotice::Crafted{}}},
        {"enhance",
         [](Bench& app) {
             app.put(0, "iron_sword");
             app.put(1, "iron_ingot", 20);
             app.inventory().gold = 5000;
         },
         [](Bench& app) { return app.take_sent<shared::items::Enhance>().size(); },
         {shared::items::ItemNotice::Enhanced{}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bench app;
        c.fill(app);
        app.lay(LaidSource::Bag, 0);
        app.press(K::Go);
        // Reading the count also empties the list, so the later checks see new requests only.
        EXPECT_EQ(c.sent(app), 1u);
        // The answer is late: the player lays the same item again, which is still in the bag.
        app.lay(LaidSource::Bag, 0);
        const std::string label = app.go_label();
        // The trailing ellipsis marks a request that is still waiting for its answer.
        EXPECT_TRUE(label.ends_with(" \u2026")) << label;
        const engine::Entity text = app.world().get<engine::Children>(app.forge_button(K::Go))->entities().front();
        EXPECT_FLOAT_EQ(app.world().get<ui::TextColour>(text)->colour.a, 0.5f) << "drawn disabled";
        app.clear_sounds();
        app.press(K::Go);
        EXPECT_EQ(c.sent(app), 0u) << "one press, one request";
        EXPECT_EQ(std::ranges::count(app.sounds(), heard("ui.click")), 0);

        app.receive(c.answer);
        app.frame();
        EXPECT_FALSE(app.go_label().ends_with(" \u2026")) << "the answer frees the button";
        // Nothing in this harness takes the materials away, so the item laid again is still good
        // for a second request.
        app.press(K::Go);
        EXPECT_EQ(c.sent(app), 1u);
    }
}

// A rebuild spawns a new window entity, so comparing entities tells whether one happened.
TEST(ForgeWindow, IsBuiltAgainOnlyWhenWhatItShowsChanges) {
    Bench app;
    app.put(0, "stone", 4);
    app.lay(LaidSource::Bag, 0);
    const engine::Entity window = app.node<forge_ui::ForgeWindow>();
    app.pointer().over(app.forge_button(K::More));  // hovering changes nothing the window shows
    app.frames(3);
    EXPECT_EQ(app.node<forge_ui::ForgeWindow>(), window);
    // Four stones allow two batches, so this press really moves the amount from 1 to 2; a press
    // held at the cap would change nothing.
    app.press(K::More);
    EXPECT_NE(app.node<forge_ui::ForgeWindow>(), window);
}

// The station opens without the icons, but the window is not built until they exist, and its
// opening sound must be heard once over the whole wait.
TEST(ForgeWindow, WaitsForTheIconsAndSitsBesideTheBagWhenWide) {
    CraftApp app(kWorkbench);
    app.world().remove_resource<inventory::ItemIcons>();
    app.use();
    EXPECT_EQ(app.count<engine::With<forge_ui::ForgeWindow>>(), 0u);
    app.insert_resource(inventory::ItemIcons{});
    app.frame();
    EXPECT_EQ(app.count<engine::With<forge_ui::ForgeWindow>>(), 1u);
    EXPECT_EQ(std::ranges::count(app.sounds(), heard("ui.window_open")), 1);

    struct Case {
        std::uint32_t physical;
        float right;
    };
    // At a scale of 100 these are 958.16 and 958.15 logical units, so a hundredth of a unit
    // decides whether the panel moves aside for the bag or stays centred.
    for (const Case c : {Case{95816, 587.96f}, Case{95815, 0.0f}}) {
        CraftApp wide(kWorkbench);
        for (auto w : wide.world().query<engine::Window>()) {
            // Pixels are whole numbers; the large scale factor is what allows widths a hundredth
            // of a unit apart. Both are set before E, so the window is built at that width.
            w->physical_width = c.physical;
            w->scale_factor_override = 100.0f;
        }
        wide.use();
        EXPECT_EQ(wide.world().get<ui::Node>(wide.node<ui_kit::UiPanel>())->margin.right, ui::px(c.right)) << c.physical;
    }
}

}  // namespace
