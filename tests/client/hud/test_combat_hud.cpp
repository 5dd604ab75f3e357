// The combat display's tree and values: the panel, the hotbar, the weapon choice and its report
// to the server, the health and experience bars, folding and the food line.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "hud_app.hpp"

namespace {

using namespace client::combat_ui;
using hud_app::HudApp;
namespace ui = engine::ui;
using engine::KeyCode;

// Texts and bars of the panel share one component type each, so a node is found by the kind stored
// in it.
engine::Entity text_node(HudApp& app, HudTextKind kind) {
    return app.node_where<HudText>([kind](const HudText& t) { return t.kind == kind; });
}
engine::Entity bar_node(HudApp& app, HudBarKind kind) {
    return app.node_where<HudBar>([kind](const HudBar& b) { return b.kind == kind; });
}
// Gives the bare number of the width without its unit, which is enough to tell an empty bar.
float width_of(HudApp& app, HudBarKind kind) { return app.w().get<ui::Node>(bar_node(app, kind))->width.value; }

TEST(CombatHud, StartsWithThePanelShownEmptyAndFourNumberedSlotsWithTheSwordInHand) {
    // No player is spawned here, so the panel has to stand without one: the health text is blank
    // and the fill has no width.
    HudApp app;
    app.frames(2);
    EXPECT_TRUE(app.visible(app.node<HpPanel>()));
    EXPECT_FALSE(app.visible(app.node<HpCompact>()));
    EXPECT_FALSE(app.visible(app.node<HudFed>()));
    EXPECT_EQ(app.text(text_node(app, HudTextKind::HpText)), "");
    EXPECT_EQ(width_of(app, HudBarKind::HpFill), 0);
    ASSERT_EQ(app.nodes<HotbarSlot>().size(), 4u);
    // The rod's picture is tile 19 of the item icons; the others the tools' tiles 0 to 2.
    for (const Weapon w : kWeapons) {
        const engine::Entity icon = app.node_where<HotbarIcon>([w](const HotbarIcon& i) { return i.weapon == w; });
        const auto& picture = *app.w().get<ui::UiImage>(icon);
        EXPECT_EQ(picture.atlas_index, w == Weapon::Rod ? 19 : static_cast<int>(index_of(w)));
        EXPECT_EQ(picture.atlas_rows, w == Weapon::Rod ? 38 : 2);
    }
    std::vector<std::string> labels;
    // The excluded texts could also be a single digit, such as an arrow count. Without them the
    // one-digit texts left are the slots' key numbers, in slot order.
    for (const ui::Text& text : app.w().query<const ui::Text, engine::Without<HudText>, engine::Without<HotbarLevel>,
                                              engine::Without<HotbarCount>, engine::Without<HudFedText>>())
        if (text.value.size() == 1 && std::isdigit(static_cast<unsigned char>(text.value[0]))) labels.push_back(text.value);
    EXPECT_EQ(labels, (std::vector<std::string>{"1", "2", "3", "4"}));
    const auto& art = app.w().resource<client::ui_paint::UiArt>();
    // The gold frame marks the weapon in hand; the other slots share the plain one.
    for (auto [slot, icon] : app.w().query<const HotbarSlot, const client::ui_kit::IconImage>())
        EXPECT_EQ(icon.image, slot.weapon == Weapon::Sword ? art.slot_27_gold : art.slot_27);
}

TEST(CombatHud, NumberKeysChooseTheWeaponEachChangeWithASoundAndNotWhileTyping) {
    HudApp app;
    app.frame();
    // Drops whatever was heard so far, so the lists below hold only the keys' own sounds.
    app.clear_sounds();
    app.key(KeyCode::Digit2);  // the sword already
    EXPECT_TRUE(app.sounds().empty());
    // Both presses arrive before one frame. They are taken in order, each as a change with its own
    // sound, and the last one, the axe, stays in hand.
    app.window_event(engine::KeyboardInput{KeyCode::Digit1, engine::ButtonState::Pressed, false});
    app.window_event(engine::KeyboardInput{KeyCode::Digit3, engine::ButtonState::Pressed, false});
    app.frame();
    EXPECT_EQ(app.w().resource<HeldWeapon>().weapon, Weapon::Axe);
    EXPECT_EQ(app.sounds(), (std::vector<harness::Heard>{harness::heard("ui.press"), harness::heard("ui.press")}));
    // The raw presses above left both keys down, so they are let go before the next key is tried.
    app.window_event(engine::KeyboardInput{KeyCode::Digit1, engine::ButtonState::Released, false});
    app.window_event(engine::KeyboardInput{KeyCode::Digit3, engine::ButtonState::Released, false});
    app.frame();
    app.w().resource_mut<engine::InterfaceFocus>().screen = true;  // a screen has the keys
    app.key(KeyCode::Digit4);
    EXPECT_EQ(app.w().resource<HeldWeapon>().weapon, Weapon::Axe);
}

TEST(CombatHud, TheWeaponInHandIsToldAtOnceAndThenAtMostEveryHalfSecondUntilTheServerAgrees) {
    HudApp app;
    const engine::Entity me = app.spawn_player({0, 0});
    // The server believes in the bow while the client holds the sword, and this disagreement is
    // what makes the client send Hold.
    app.w().insert(me, shared::combat::Holding{Weapon::Bow});
    app.frame();
    EXPECT_EQ(app.take_sent<shared::combat::Hold>().size(), 1u);
    app.seconds(0.45);
    EXPECT_TRUE(app.take_sent<shared::combat::Hold>().empty());
    // 0.45 + 0.1 s passes the half second since the first report, so exactly one more goes out.
    app.seconds(0.1);
    EXPECT_EQ(app.take_sent<shared::combat::Hold>().size(), 1u);
    app.w().insert(me, shared::combat::Holding{Weapon::Sword});
    // A second would have room for two more reports, so silence here means that agreement ended
    // them.
    app.seconds(1);
    EXPECT_TRUE(app.take_sent<shared::combat::Hold>().empty());
}

TEST(CombatHud, HealthTextsRoundHalfAwayAndTheFillPulsesOnlyBelowAQuarter) {
    HudApp app;
    // 57.5 shows as 58, where cutting off the fraction would show 57.
    const engine::Entity me = app.spawn_player({0, 0}, {57.5f, 120});
    app.w().insert(me, shared::PlayerName{"Nok"});
    app.frames(2);
    EXPECT_EQ(app.text(text_node(app, HudTextKind::HpText)), "58 / 120");
    EXPECT_EQ(app.text(text_node(app, HudTextKind::HpShortText)), "58/120");
    EXPECT_EQ(app.text(text_node(app, HudTextKind::NameText)), "Nok");
    EXPECT_EQ(app.text(text_node(app, HudTextKind::LevelText)), "Lv 1");
    // Collects the different fill colours seen in 60 frames, one second, at the given health out
    // of 100. A steady fill leaves one colour in the set and a pulsing one leaves many.
    auto colours = [&](float hp) {
        app.w().insert(me, shared::combat::Health{hp, 100});
        std::set<std::tuple<float, float, float>> seen;
        for (int i = 0; i < 60; ++i) {
            app.frame();
            const auto c = app.w().get<ui::BackgroundColour>(bar_node(app, HudBarKind::HpFill))->colour;
            seen.insert({c.r, c.g, c.b});
        }
        return seen;
    };
    // 25 of 100 is exactly a quarter and does not pulse: the limit itself is outside.
    EXPECT_EQ(colours(25), (std::set<std::tuple<float, float, float>>{{0.72f, 0.13f, 0.12f}}));
    const auto pulsing = colours(24);
    EXPECT_GT(pulsing.size(), 10u);
    for (auto [r, g, b] : pulsing) {
        // The red part swings between 0.72, the steady colour's own value, and 0.95; the slack is
        // for float rounding.
        EXPECT_GE(r, 0.72f - 1e-6f);
        EXPECT_LE(r, 0.95f + 1e-6f);
    }
}

TEST(CombatHud, TheTrailHoldsHalfASecondThenShrinksHalfABarASecondAndHealingLiftsItAtOnce) {
    Trail trail;
    // step takes the share of health now and the seconds passed. The first step puts the trail at
    // a full bar.
    trail.step(1.0f, 0.1f);
    // Two steps of 0.25 s use up the whole hold without moving the trail, so the next step shrinks
    // it for its full length: 0.2 s at half a bar a second takes it from 1.0 to 0.9.
    trail.step(0.6f, 0.25f);
    trail.step(0.6f, 0.25f);
    EXPECT_FLOAT_EQ(trail.shown, 1.0f);  // held
    trail.step(0.6f, 0.2f);
    EXPECT_FLOAT_EQ(trail.shown, 0.9f);
    // Two seconds would be enough to lose a whole bar, so the trail must stop at the health it has
    // reached and not run below it.
    for (int i = 0; i < 20; ++i) trail.step(0.6f, 0.1f);
    EXPECT_FLOAT_EQ(trail.shown, 0.6f);
    trail.step(0.8f, 0.1f);
    EXPECT_FLOAT_EQ(trail.shown, 0.8f);
}

TEST(CombatHud, TheExperienceFillIsSixtyFourBitGuardedAndClamped) {
    shared::balance::Balance balance;
    balance.player.xp_base = 100;
    balance.player.xp_per_level_sq = 10;
    balance.stats.max_level = 0;
    struct Case {
        std::uint32_t level, xp, base, per_sq, max_level;
        float fill;
    };
    // The need is the base plus the per-level value times the level squared: 100 + 10 * 4 = 140 at
    // level 2, and 70 of that is half. A max_level of 0 means no top level, or the level 100000
    // case would read as full. A need of 0 gives an empty bar and not a division by zero.
    const Case cases[] = {
        {2, 70, 100, 10, 50, 0.5f},              // need 140
        {50, 1, 100, 10, 50, 1.0f},              // the top level is full whatever the experience
        {100000, 1u << 31, 0, 1, 0, 0.21474837f},  // a need of 1e10 would wrap in 32 bits
        {0, 5, 0, 0, 0, 0.0f},                   // a need of 0
        {1, 500, 100, 10, 0, 1.0f},              // more than needed is full
    };
    for (const Case& c : cases) {
        // Each case overwrites all three values, so nothing carries over from the case before.
        balance.player.xp_base = c.base;
        balance.player.xp_per_level_sq = c.per_sq;
        balance.stats.max_level = c.max_level;
        EXPECT_NEAR(xp_fill(balance, {c.level, c.xp}), c.fill, 1e-6f) << c.level << " " << c.xp;
    }
}

TEST(CombatHud, FoldingSwapsThePanelForTheButtonAndMovesTheFoodLine) {
    HudApp app;
    app.spawn_player({0, 0});
    app.frames(2);
    // The button only changes the hide_hp setting. The panel, the compact button and the food
    // line's place follow from that setting, which is why it is checked first.
    app.pointer().click(app.node<HpHide>());
    app.frame();
    EXPECT_TRUE(app.w().resource<client::settings::HudHidden>().hide_hp);
    EXPECT_EQ(app.w().get<ui::Node>(app.node<HudFed>())->top, ui::px(52));
    app.frame();
    EXPECT_FALSE(app.visible(app.node<HpPanel>()));
    ASSERT_TRUE(app.visible(app.node<HpCompact>()));
    // Cleared after folding, so the single click heard at the end belongs to unfolding.
    app.clear_sounds();
    app.pointer().click(app.node<HpCompact>());
    app.frame();
    EXPECT_FALSE(app.w().resource<client::settings::HudHidden>().hide_hp);
    EXPECT_EQ(app.w().get<ui::Node>(app.node<HudFed>())->top, ui::px(98));
    EXPECT_TRUE(app.visible(app.node<HpPanel>()));
    EXPECT_EQ(app.sounds(), std::vector<harness::Heard>{harness::heard("ui.click")});
}

TEST(CombatHud, HotbarDimsWhatIsNotWornCoolingOrWithoutArrowsAndCountsArrows) {
    HudApp app;
    app.frame();
    // The 0 leaves the bow without arrows, as the count below shows.
    app.ready_loadout(0);
    app.loadout().worn[index_of(Weapon::Rod)] = false;
    // Half a second is far longer than the one frame that follows, so the axe is still cooling
    // when its picture is read.
    app.w().resource_mut<LocalCooldowns>().left[Weapon::Axe] = 0.5f;
    app.frame();
    // The icon's alpha has three levels: 1 when the weapon can be used, 0.45 while it is cooling
    // or out of arrows, and 0.2 when it is not worn.
    auto alpha = [&](Weapon w) {
        return app.w().get<ui::UiImage>(app.node_where<HotbarIcon>([w](const HotbarIcon& i) { return i.weapon == w; }))->tint.a;
    };
    EXPECT_EQ(alpha(Weapon::Bow), 0.45f);
    EXPECT_EQ(alpha(Weapon::Sword), 1.0f);
    EXPECT_EQ(alpha(Weapon::Axe), 0.45f);
    EXPECT_EQ(alpha(Weapon::Rod), 0.2f);
    const engine::Entity count = app.node_where<HotbarCount>([](const HotbarCount& c) { return c.weapon == Weapon::Bow; });
    EXPECT_EQ(app.text(count), "0");
    EXPECT_EQ(app.w().get<ui::TextColour>(count)->colour, ui::Colour::srgb(1.0f, 0.45f, 0.40f));
}

TEST(CombatHud, TheFoodLineCountsWholeMinutesUpAndHidesWhenTheBuffIsOver) {
    HudApp app;
    app.frame();
    // 61 seconds is one over a full minute, so rounding up gives 2 where rounding down or to the
    // nearest would give 1.
    app.w().resource_mut<client::inventory::LocalInventory>().inventory.fed = shared::items::Fed{3, 61};
    app.frames(2);
    EXPECT_TRUE(app.visible(app.node<HudFed>()));
    EXPECT_EQ(app.text(app.node<HudFedText>()), "Fed, 2 min left");
    // The client counts the time down itself: no new inventory arrives, yet the line is gone once
    // the 61 s are over.
    app.seconds(61.1);
    EXPECT_FALSE(app.visible(app.node<HudFed>()));
}

}  // namespace

namespace {

TEST(CombatHud, TheLogAndTheGuestsReminderLieBesideTheHotbarAtEveryWindowSize) {
    struct Case {
        float width, height;
    };
    // 1024 x 576 and 800 x 450 are where the game opens on 1024 x 600 and 800 x 500 screens.
    const Case cases[] = {{1280, 720}, {1024, 576}, {800, 450}, {640, 360}};
    for (const Case& c : cases) {
        HudApp app;
        app.add_plugins(client::loot::LootPlugin{});
        // The size is set before the first frame, so the layout never sees the default window.
        for (auto window : app.w().query<engine::Window>()) {
            window->physical_width = static_cast<std::uint32_t>(c.width);
            window->physical_height = static_cast<std::uint32_t>(c.height);
        }
        app.frames(2);
        const auto& lang = app.w().resource<shared::lang::Lang>();
        // The real reminder text is taken from the language table, so the log is measured with the
        // length that players see.
        app.world().write_message(client::loot::LogMessage{std::string(lang.get("account.reminder")), {1, 1, 1, 1}});
        app.frames(3);
        const ui::Rect log = app.rect(app.node<client::loot::LootLog>());
        const std::string at = std::to_string(static_cast<int>(c.width)) + "x" + std::to_string(static_cast<int>(c.height));
        // A log without height would pass the position checks below without proving anything.
        ASSERT_GT(log.height(), 0) << at << ": the reminder shows";
        EXPECT_GE(log.x0, 0) << at;
        EXPECT_LE(log.y1, c.height) << at;
        for (const engine::Entity slot : app.nodes<HotbarSlot>()) {
            const ui::Rect r = app.rect(slot);
            // Strictly less, so the log may not even touch a slot, and every slot is checked.
            EXPECT_LT(log.x1, r.x0) << at << ": the log ends left of every hotbar slot";
        }
    }
}

}  // namespace
