// The stats window: value lines and perk texts, respec prices, the soft-cap colour, what a frame's
// clicks do to the pending points and what is sent, the C and E keys with the dummy's hint, the
// window's close square, and the stats bot.
#include <gtest/gtest.h>

#include <cstdlib>

#include "client/actors/npc.hpp"
#include "client/actors/player.hpp"
#include "client/hud/stats_panels.hpp"
#include "client/hud/stats_ui.hpp"
#include "client/ui_kit/ui_kit.hpp"
#include "engine/imgui/widgets.hpp"
#include "engine/scene/input.hpp"
#include "harness/client_app.hpp"
#include "harness/headless_gui.hpp"
#include "shared/lang.hpp"
#include "shared/world.hpp"

namespace {

using namespace client::stats_ui;
using harness::heard;
using shared::stats::PerkEffect;
using shared::stats::RespecPrice;
using shared::stats::StatAction;
using shared::stats::StatSheet;

// The sample's English texts, as the harness loads them.
const shared::lang::Lang& english() {
    // The texts load once, on the first call. The lambda returns the language by value, so the
    // copy outlives the client app, which is gone when the lambda ends.
    static const shared::lang::Lang lang = [] {
        harness::ClientApp app;
        return app.world().resource<shared::lang::Lang>();
    }();
    return lang;
}

// The rules the expected numbers come from. Level L grants (L - 1) * per_level points: level 31
// gives 30 * 3 = 90, and level 8 with one per level gives 7. Changing a value here moves the caps,
// prices and bot spends that the tests below spell out. The tests on a drawn window use the
// sample's balance instead.
shared::balance::Balance balance(std::uint32_t per_level = 3) {
    shared::balance::Balance b;
    b.stats.points_per_level = per_level;
    b.stats.soft_cap_share = 0.5f;
    b.stats.soft_cap_min = 10;
    b.stats.soft_cap_rate = 0.5f;
    b.stats.max_level = 50;
    b.stats.free_respec_until = 10;
    b.stats.respec_gold_per_level = 4;
    return b;
}

// Each perk has the same effect and amount, so in a drawn window these perks share the label
// "Cleave" and can be told apart by position only. With perks = 0 the tier is empty, a case that
// both the bot and the window have to skip.
shared::stats::PerkTier tier(std::uint32_t level, std::size_t perks) {
    shared::stats::PerkTier t;
    t.level = level;
    for (std::size_t i = 0; i < perks; ++i)
        t.perks.push_back({"perk_" + std::to_string(level) + "_" + std::to_string(i), {PerkEffect::Cleave, 0.1f}});
    return t;
}

// The index of a line is the index of the stat, in the order used for the pending points. Shares
// such as 0.12 are shown as percents with one decimal, while HP and defense are plain numbers.
TEST(StatsTexts, ValueLinesShowTheBonusesOfTheShownPoints) {
    shared::stats::CombatBonuses b;
    b.melee_damage = 0.12f;
    b.bow_damage = 0.06f;
    b.bow_haste = 0.03f;
    b.max_hp = 27;
    b.defense = 4.5f;
    b.crit_chance = 0.015f;
    b.crit_damage = 0.06f;
    const char* want[] = {"Sword/axe damage +12.0%", "Bow damage +6.0% · 3.0% quicker", "HP +27 · Defense +4.5",
                          "Crit +1.5% · Crit damage +6.0%"};
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(stat_value_text(english(), i, b), want[i]);
}

// Percents are rounded to whole numbers with halves going up: 0.125 is 12.5 % and reads 13 %,
// where printf's "%.0f" would give 12. Last Stand's amount is a number of defense points, so it is
// not multiplied by 100, and its decimal appears only when there is one: 5.0 reads 5 and 2.5 stays
// 2.5.
TEST(StatsTexts, PerkDescriptionsShowPercentsExceptLastStand) {
    struct Case {
        PerkEffect::Kind kind;
        float amount;
        const char* name;
        const char* description;
    };
    const Case cases[] = {
        {PerkEffect::Cleave, 0.12f, "Cleave", "Hitting 3 or more in one swing deals 12% more damage"},
        {PerkEffect::LastStand, 5.0f, "Last Stand", "5 more defense below 30% HP"},
        {PerkEffect::LastStand, 2.5f, "Last Stand", "2.5 more defense below 30% HP"},
        {PerkEffect::KillHeal, 0.05f, "Hunter's Rest", "Kills heal 5% of max HP"},
        {PerkEffect::WearGuard, 0.5f, "Careful Owner", "50% less gear wear on death"},
        {PerkEffect::ArrowSave, 0.125f, "Arrow Keeper", "13% chance to keep an arrow"},
    };
    for (const Case& c : cases) {
        const auto [name, description] = perk_description(english(), c.kind, c.amount);
        EXPECT_EQ(name, c.name);
        EXPECT_EQ(description, c.description);
    }
}

// The three kinds of price are tried in a fixed order. Level 10 is still free because
// free_respec_until is inclusive, and the tokens are not touched there. From level 11 a token
// pays, and without tokens the price is level times respec_gold_per_level, 30 * 4 = 120.
TEST(StatsTexts, TheRespecButtonNamesItsPrice) {
    const auto b = balance();
    StatSheet two_tokens;
    two_tokens.respec_tokens = 2;
    struct Case {
        std::uint32_t level;
        StatSheet sheet;
        const char* label;
        const char* logged;
    };
    const Case cases[] = {
        {10, two_tokens, "Respec (free)", "Free"},
        {11, two_tokens, "Respec (free, 2 left)", "Token"},
        {30, StatSheet{}, "Respec (120 gold)", "Gold(120)"},
    };
    // One price feeds both texts: the button's label, which also needs the sheet for the tokens
    // left, and the short form for the log.
    for (const Case& c : cases) {
        const RespecPrice price = shared::stats::respec_price(b, c.level, c.sheet);
        EXPECT_EQ(respec_label(english(), price, c.sheet), c.label);
        EXPECT_EQ(price_text(price), c.logged);
    }
}

// The cap is the larger of soft_cap_min and soft_cap_share of the points granted so far. A stat
// turns orange when it is above the cap, not when it reaches it, and a colour of 0 leaves the text
// in its default colour.
TEST(StatsWindowRules, PointsPastTheSoftCapShowOrange) {
    // Level 1 grants nothing, so the cap is soft_cap_min, 10.
    const float cap = soft_cap(balance(), 1);
    ASSERT_EQ(cap, 10.0f);
    EXPECT_EQ(points_colour(10, 0, cap), 0u) << "at the cap: the default colour";
    EXPECT_EQ(points_colour(11, 0, cap), IM_COL32(230, 150, 70, 255));
    EXPECT_EQ(points_colour(5, 2, cap), IM_COL32(140, 210, 120, 255)) << "pending points: green";
    EXPECT_EQ(soft_cap(balance(), 31), 45.0f) << "90 points granted, half of them";
}

// Settling a frame hands its actions to the sender and returns the keys of the sounds to play. The
// pending points may go only once the spend is queued, or the player's choice would be lost.
TEST(StatsWindowRules, ConfirmSendsTheSpendAndEmptiesThePendingPoints) {
    net::MessageSender<StatAction> sender;
    StatsWindow w{{2, 0, 1, 0}, true, false};
    FrameOutput out;
    out.actions.push_back(StatAction{StatAction::Spend{2, 0, 1, 0}});
    EXPECT_EQ(settle(w, out, false, &sender), (std::vector<std::string_view>{"ui.click"}));
    ASSERT_EQ(sender.queued.size(), 1u);
    EXPECT_EQ(sender.queued[0].second, (StatAction{StatAction::Spend{2, 0, 1, 0}}));
    EXPECT_EQ(w.pending, (std::array<std::uint16_t, 4>{}));

    // A null sender stands for a missing connection. The same output then changes nothing, so the
    // points are still there to confirm later.
    StatsWindow offline{{2, 0, 1, 0}, true, false};
    EXPECT_TRUE(settle(offline, out, false, nullptr).empty()) << "no connection: nothing sent, no sound";
    EXPECT_EQ(offline.pending, (std::array<std::uint16_t, 4>{2, 0, 1, 0}));
}

// Each case starts from one pending point in the first stat and an open respec question. The null
// sender does not matter here, since edits and closing stay in the client.
TEST(StatsWindowRules, EditsChangeOnlyThePendingPoints) {
    struct Case {
        const char* what;
        StatEdit edit;
        bool closed;
        std::array<std::uint16_t, 4> pending;
        std::vector<std::string_view> sounds;
    };
    const Case cases[] = {
        {"plus", {StatEdit::Kind::Add, 1, +1}, false, {1, 1, 0, 0}, {"ui.click"}},
        {"minus", {StatEdit::Kind::Add, 0, -1}, false, {0, 0, 0, 0}, {"ui.click"}},
        {"minus never below 0", {StatEdit::Kind::Add, 2, -1}, false, {1, 0, 0, 0}, {"ui.click"}},
        {"undo, silently", {StatEdit::Kind::Undo, 0, 0}, false, {0, 0, 0, 0}, {}},
        {"close", {}, true, {0, 0, 0, 0}, {"ui.window_close"}},
    };
    for (const Case& c : cases) {
        StatsWindow w{{1, 0, 0, 0}, true, true};
        FrameOutput out;
        out.edit = c.edit;
        // The frame also asks to keep the respec question open. Closing has to win over that, or
        // the window would open again with an old question showing.
        out.confirm_respec = true;
        EXPECT_EQ(settle(w, out, c.closed, nullptr), c.sounds) << c.what;
        EXPECT_EQ(w.pending, c.pending) << c.what;
        EXPECT_EQ(w.open, !c.closed) << c.what;
        EXPECT_EQ(w.confirm_respec, !c.closed) << c.what;
    }
}

// The bot puts three fifths of the free points, rounded down, into the first stat and the rest
// into the third: of 7 points 4.2 becomes 4, which leaves 3. It then picks perk 0 in each tier
// that is open, has perks and has no pick yet. Here that is tier 0 alone: tier 1 is empty, tier 2
// is already picked and tier 3 needs level 9.
TEST(StatsBot, SpendsThreeFifthsOnBodyAndPicksTheFirstPerkOfOpenTiers) {
    shared::stats::PerkDb perks;
    perks.tiers = {tier(5, 2), tier(6, 0), tier(7, 3), tier(9, 1)};
    StatSheet sheet;
    sheet.perks[2] = 1;
    // Level 8 grants 7 points; the empty tier and the one already picked are left alone.
    EXPECT_EQ(bot_actions(balance(1), perks, 8, sheet, false, false),
              (std::vector{StatAction{StatAction::Spend{4, 0, 3, 0}}, StatAction{StatAction::Pick{0, 0}}}));

    // With 7 of the 7 points spent there is nothing left to spend, so no Spend is expected. The
    // first flag asks for a respec and the second says that one was already sent. The pick waits
    // while the respec goes out and comes in the call after it.
    sheet.body = 7;
    EXPECT_EQ(bot_actions(balance(1), perks, 8, sheet, true, false), (std::vector{StatAction{StatAction::Respec{}}}))
        << "a respec alone in its frame";
    EXPECT_EQ(bot_actions(balance(1), perks, 8, sheet, true, true), (std::vector{StatAction{StatAction::Pick{0, 0}}}))
        << "never a second respec";

    // At level 50 the 18 tiers are open, but the sheet has 16 pick slots. Tiers 16 and 17 must be
    // left out, since a pick for them would have no slot to go to.
    shared::stats::PerkDb many;
    for (std::uint32_t t = 0; t < 18; ++t) many.tiers.push_back(tier(1 + t, 1));
    const auto actions = bot_actions(balance(1), many, 50, StatSheet{}, false, false);
    ASSERT_EQ(actions.size(), 17u) << "one spend and the 16 tiers the sheet has slots for";
    EXPECT_EQ(actions.back(), (StatAction{StatAction::Pick{15, 0}}));
}

// The stats window's app: the harness's game data and a local player beside the field's spawn.
struct StatsApp : harness::ClientApp {
    // The entity the tests read and change. It stands at the origin unless told otherwise, so the
    // x of a dummy on the axis is also its distance from the player.
    engine::Entity player;
    explicit StatsApp(harness::Options options = {}, shared::Vec2 at = {0, 0}, std::uint32_t level = 3)
        : harness::ClientApp(options) {
        // The shop resource is there from the start with no shop open, because the E key's rule
        // depends on it and the tests set it directly.
        init_resource<client::npc::OpenShop>();
        add_plugins(StatsUiPlugin{});
        player = world().spawn(shared::Position{at.x, at.y}, shared::combat::Level{level, 0}, StatSheet{},
                               client::player::LocalPlayer{});
    }
    StatsWindow& window() { return world().resource_mut<StatsWindow>(); }
    // The hints of one more frame (the UI kit, not here, empties the list each frame).
    std::vector<std::string> frame_hints() {
        // Clearing first matters: without it the hints of earlier frames would still be in the
        // list, and a hint that is no longer given would go unnoticed.
        world().resource_mut<client::ui_kit::ActionHints>().texts.clear();
        frame();
        return world().resource<client::ui_kit::ActionHints>().texts;
    }
};

// The map holds one dummy on the x axis. Inserting it replaces the map the app has, so a test can
// do this after the app is built.
shared::world::WorldMap dummy_at(float x) {
    return harness::map_with({{shared::world::PropKind(shared::world::PropKind::Dummy), {x, 0}}});
}

// The points are set while the window is closed, which shows that opening empties them too. The
// last press comes with the window closed and a text field in use, so the C must not open it.
TEST(StatsWindowKeys, CTogglesAndEmptiesThePendingPointsButNotWhileTyping) {
    StatsApp app;
    app.window().pending = {1, 0, 0, 0};
    app.key(engine::KeyCode::KeyC);
    EXPECT_TRUE(app.window().open);
    EXPECT_EQ(app.window().pending, (std::array<std::uint16_t, 4>{}));
    app.key(engine::KeyCode::KeyC);
    EXPECT_FALSE(app.window().open);
    EXPECT_EQ(app.sounds(), (std::vector{heard("ui.window_open"), heard("ui.window_close")}));

    app.world().resource_mut<engine::InterfaceFocus>().typing = true;
    app.key(engine::KeyCode::KeyC);
    EXPECT_FALSE(app.window().open);
}

// The reach is 72 units and inclusive: at 72.0 there is a hint and E works, at 72.01 neither. The
// typing check has to come before the working press, because it can only show something while the
// window is still closed.
TEST(StatsWindowKeys, EBesideADummyOpensTheWindowWithItsHint) {
    struct Case {
        float dummy_x;
        bool near;
    };
    for (const Case c : {Case{72.0f, true}, Case{72.01f, false}}) {
        StatsApp app;
        app.insert_resource(dummy_at(c.dummy_x));
        app.frame();
        EXPECT_EQ(app.frame_hints(), c.near ? std::vector<std::string>{"[E] Respec at the training dummy"} : std::vector<std::string>{})
            << c.dummy_x;
        app.world().resource_mut<engine::InterfaceFocus>().typing = true;
        app.key(engine::KeyCode::KeyE);
        EXPECT_FALSE(app.window().open) << "the E typed into a text field";
        app.world().resource_mut<engine::InterfaceFocus>().typing = false;
        app.key(engine::KeyCode::KeyE);
        EXPECT_EQ(app.window().open, c.near) << c.dummy_x;
        if (c.near) {
            EXPECT_TRUE(app.frame_hints().empty()) << "no hint while the window is open";
        }
        app.key(engine::KeyCode::KeyE);
        EXPECT_EQ(app.window().open, c.near) << "E never closes it";
    }
}

// A dummy is well within reach, so the shop alone can hold the window back. The rule covers one
// frame more than the shop itself: the E that closes a shop would otherwise open this window at
// once. In the second press the shop is already gone when the frame starts, yet the window stays
// shut; the third press opens it.
TEST(StatsWindowKeys, EOpensNothingWhileAShopIsOpenOrInTheFrameItCloses) {
    StatsApp app;
    app.insert_resource(dummy_at(10));
    app.world().resource_mut<client::npc::OpenShop>().shop = client::npc::TownTalker{"herbs", "npc.herbalist", {}, false};
    app.key(engine::KeyCode::KeyE);
    EXPECT_FALSE(app.window().open);
    app.world().resource_mut<client::npc::OpenShop>().shop.reset();
    app.key(engine::KeyCode::KeyE);
    EXPECT_FALSE(app.window().open) << "the press in the frame the shop closed";
    app.key(engine::KeyCode::KeyE);
    EXPECT_TRUE(app.window().open);
}

// Without the retained UI's window glue: the toolkit's pointer is the headless context's.
harness::Options gui_only() {
    harness::Options o;
    o.ui = false;
    o.fonts = false;
    return o;
}

// Frame images that stand for the painted ones: textures the headless toolkit never draws.
client::panel_kit::PanelArt fake_art() {
    // The ids are small distinct numbers cast to texture ids, nonzero because the toolkit takes 0
    // for no texture. They point at nothing, so this art must not reach a real renderer.
    client::panel_kit::PanelArt art;
    art.panel = {reinterpret_cast<ImTextureID>(1), {64, 64}, {14, 14}};
    art.plate = {reinterpret_cast<ImTextureID>(2), {24, 24}, {6, 6}};
    art.inset = {reinterpret_cast<ImTextureID>(3), {32, 32}, {8, 8}};
    art.bar = {reinterpret_cast<ImTextureID>(4), {24, 9}, {6, 0}};
    art.close = {reinterpret_cast<ImTextureID>(5), {20, 20}, {0, 0}};
    return art;
}

// The flag is set directly instead of pressing C, because opening by key would empty the pending
// points that the close square has to clear.
TEST(StatsWindowDraw, TheCloseSquareClosesTheWindow) {
    StatsApp app(gui_only());
    app.insert_resource(fake_art());
    harness::HeadlessGui gui(app);
    app.window().open = true;
    app.window().pending = {1, 0, 0, 0};
    gui.frames(3);
    const auto rect = gui.window("stats");
    ASSERT_TRUE(rect) << "the window is shown";
    EXPECT_NEAR(rect->centre().x, 640, 1) << "anchored at the screen's centre";
    gui.frames(3);
    // A width measured from the content and fed back into it could grow a little each frame. Three
    // more frames would show such a drift.
    EXPECT_FLOAT_EQ(gui.window("stats")->width(), rect->width()) << "the window keeps its size";
    app.clear_sounds();
    // The square has no label to look it up by, so the click goes to a fixed offset from the
    // window's top right corner. It has to move along if the margins or the square's place change.
    gui.click({rect->max.x - 56, rect->min.y + client::panel_kit::MARGIN_TOP + 24});
    EXPECT_FALSE(app.window().open);
    EXPECT_EQ(app.window().pending, (std::array<std::uint16_t, 4>{}));
    gui.frame();
    // The sound and the missing window are checked after one more frame, since the frame of the
    // click had already begun to draw the window.
    EXPECT_EQ(app.sounds(), (std::vector{heard("ui.window_close")}));
    EXPECT_FALSE(gui.window("stats")) << "not drawn once closed";
}

// The open window over the sample's perks (tiers at levels 5, 10, 15, 20 and 25) with the
// player at a level and sheet of the test's choosing; buttons are found by their labels.
struct DrawnStats {
    // The app has to be declared before the toolkit that is built on it: members are constructed
    // in this order and destroyed in reverse.
    StatsApp app;
    harness::HeadlessGui gui;
    DrawnStats(std::uint32_t level, StatSheet sheet = {}, shared::Vec2 at = {0, 0})
        : app(gui_only(), at, level), gui(app) {
        app.insert_resource(fake_art());
        app.world().insert(app.player, sheet);
        app.window().open = true;
        gui.frames(6);  // the toolkit sizes the window to its content over a few frames
    }
    // The n-th button drawn last frame with that label.
    const engine::imgui::DrawnButton* button(std::string_view label, std::size_t n = 0) {
        // n counts down on matching labels only, because the comparison before it stops the rest
        // of the condition. The pointer leads into the last frame's list, so use it before another
        // frame is drawn.
        for (const auto& b : engine::imgui::drawn_buttons())
            if (b.label == label && n-- == 0) return &b;
        return nullptr;
    }
    // One entry for each button with the label, in drawing order. An empty result means that no
    // such button was drawn, while a single false means it was drawn but disabled.
    std::vector<bool> enabled(std::string_view label) {
        std::vector<bool> out;
        for (const auto& b : engine::imgui::drawn_buttons())
            if (b.label == label) out.push_back(b.enabled);
        return out;
    }
    // The click lands on the middle of the button, and the extra frame redraws the window so that
    // the next look at the buttons sees the result. A failed ASSERT leaves only this helper; the
    // test itself goes on.
    void click(std::string_view label, std::size_t n = 0) {
        const auto* b = button(label, n);
        ASSERT_TRUE(b) << label << " #" << n;
        gui.click({(b->min.x + b->max.x) / 2, (b->min.y + b->max.y) / 2});
        gui.frame();
    }
    std::vector<StatAction> sent() { return app.take_sent<StatAction>(); }
};

// Labels are compared exactly, so the spaces count, and the minus is the character U+2212 rather
// than a hyphen. A plain "-" would find no button.
constexpr std::string_view kPlus = " + ", kMinus = " \u2212 ";

// The n-th plus or minus belongs to the n-th stat. Pending points count as used: after three
// clicks 3 of 3 are placed and each plus is disabled, and taking one back from the first stat
// frees it for the third.
TEST(StatsWindowDraw, PlusStopsWhereThePointsRunOutAndConfirmSendsThePendingPoints) {
    DrawnStats s(2);  // level 2 grants 3 points
    EXPECT_EQ(s.enabled(kMinus), (std::vector{false, false, false, false})) << "nothing pending to take back";
    for (int i = 0; i < 3; ++i) s.click(kPlus, 0);
    EXPECT_EQ(s.app.window().pending, (std::array<std::uint16_t, 4>{3, 0, 0, 0}));
    EXPECT_EQ(s.enabled(kPlus), (std::vector{false, false, false, false})) << "no points left";
    EXPECT_EQ(s.enabled(kMinus), (std::vector{true, false, false, false}));
    s.click(kMinus, 0);
    s.click(kPlus, 2);
    EXPECT_EQ(s.app.window().pending, (std::array<std::uint16_t, 4>{2, 0, 1, 0}));
    EXPECT_TRUE(s.sent().empty()) << "nothing is sent before Confirm";

    s.app.clear_sounds();
    s.click("Confirm");
    EXPECT_EQ(s.sent(), (std::vector{StatAction{StatAction::Spend{2, 0, 1, 0}}}));
    EXPECT_EQ(s.app.window().pending, (std::array<std::uint16_t, 4>{}));
    EXPECT_EQ(s.app.sounds(), (std::vector{heard("ui.click")}));
    EXPECT_EQ(s.enabled("Confirm"), (std::vector{false})) << "nothing pending";
}

// Undo works on the client's own pending points, so the server hears nothing of it.
TEST(StatsWindowDraw, UndoTakesBackThePendingPointsSilently) {
    DrawnStats s(2);
    s.click(kPlus, 1);
    s.app.clear_sounds();
    s.click("Undo");
    EXPECT_EQ(s.app.window().pending, (std::array<std::uint16_t, 4>{}));
    EXPECT_TRUE(s.app.sounds().empty());
    EXPECT_TRUE(s.sent().empty());
}

// Pick carries the tier's index and the perk's index within it, so Long Shot in the first tier is
// {0, 1}. At level 9 only the tier of level 5 is open, and a click on a disabled button sends
// nothing.
TEST(StatsWindowDraw, PerkButtonsPickOnlyInUnlockedTiers) {
    DrawnStats s(9);
    // The tiers of levels 5 and 25 both hold a Cleave and a Long Shot.
    EXPECT_EQ(s.enabled("Long Shot"), (std::vector{true, false}));
    EXPECT_EQ(s.enabled("Full Belly"), (std::vector{false})) << "the tier of level 10 is locked at 9";
    s.click("Full Belly");
    EXPECT_TRUE(s.sent().empty());
    s.click("Long Shot");
    EXPECT_EQ(s.sent(), (std::vector{StatAction{StatAction::Pick{0, 1}}}));

    StatSheet picked;
    picked.perks[0] = 1;
    DrawnStats after(9, picked);
    // The one Cleave left is the button in the locked tier of level 25.
    EXPECT_EQ(after.enabled("Cleave"), (std::vector{false})) << "a tier with a pick shows the pick, not its buttons";
    EXPECT_TRUE(after.button("Good Remedy"));

    StatSheet past_the_tier;
    // Valid picks in this tier are 0 and 1. The window has to check the number before using it as
    // an index, or it would read beyond the tier's perks.
    past_the_tier.perks[0] = 2;  // the tier has two perks
    DrawnStats broken(9, past_the_tier);
    EXPECT_EQ(broken.enabled("Cleave"), (std::vector{true, false})) << "a pick past the tier counts as none";
}

// The table has 18 tiers: index 0 is empty and 1 to 17 hold one perk each. Indices 16 and 17 have
// no slot in the sheet. The first row drawn is therefore index 1, and its pick must send 1, not
// the row's number 0.
TEST(StatsWindowDraw, TheListSkipsEmptyTiersAndTiersWithoutAPickSlot) {
    DrawnStats s(50);
    shared::stats::PerkDb perks;
    perks.tiers.push_back(tier(1, 0));
    for (std::uint32_t level = 2; level <= 18; ++level) perks.tiers.push_back(tier(level, 1));
    s.app.insert_resource(perks);
    s.gui.frames(6);
    EXPECT_EQ(s.enabled("Cleave").size(), 15u) << "tiers 1 to 15: the sheet has 16 slots, tier 0 has no perks";
    s.click("Cleave", 0);
    EXPECT_EQ(s.sent(), (std::vector{StatAction{StatAction::Pick{1, 0}}})) << "a tier keeps its place in the table";
}

// The first click asks nothing of the server: it swaps the price button for a Respec and an Undo.
// The action goes out with the second click, and either answer brings the price button back.
TEST(StatsWindowDraw, ARespecIsAskedForAndConfirmed) {
    StatSheet spent;
    spent.body = 3;
    DrawnStats s(5, spent);
    s.click("Respec (free)");
    EXPECT_TRUE(s.app.window().confirm_respec);
    EXPECT_FALSE(s.button("Respec (free)"));
    s.click("Undo", 1);  // the first Undo is the stat panel's
    EXPECT_FALSE(s.app.window().confirm_respec);
    EXPECT_TRUE(s.sent().empty()) << "Undo asks nothing";

    s.click("Respec (free)");
    s.click("Respec");
    EXPECT_EQ(s.sent(), (std::vector{StatAction{StatAction::Respec{}}}));
    EXPECT_FALSE(s.app.window().confirm_respec);
    EXPECT_TRUE(s.button("Respec (free)"));
}

// The button has two conditions: there must be something to take back, and a price in gold needs a
// dummy within reach. The prices are the sample's, 750 at level 30, not the 120 that balance()
// would give. The dummy at 72.0 is at the very edge of the reach.
TEST(StatsWindowDraw, ThePriceButtonNeedsPointsAndAPaidRespecTheDummy) {
    StatSheet spent;
    spent.body = 3;
    struct Case {
        const char* what;
        std::uint32_t level;
        StatSheet sheet;
        std::optional<float> dummy_x;
        const char* label;
        bool enabled;
    };
    const Case cases[] = {
        {"blank sheet", 5, StatSheet{}, std::nullopt, "Respec (free)", false},
        {"gold away from a dummy", 30, spent, std::nullopt, "Respec (750 gold)", false},
        {"gold beside a dummy", 30, spent, 72.0f, "Respec (750 gold)", true},
    };
    for (const Case& c : cases) {
        DrawnStats s(c.level, c.sheet);
        if (c.dummy_x) {
            // The map arrives after the window was first drawn, so new frames are needed before
            // the button can reflect it.
            s.app.insert_resource(dummy_at(*c.dummy_x));
            s.gui.frames(2);
        }
        EXPECT_EQ(s.enabled(c.label), (std::vector{c.enabled})) << c.what;
    }
}

}  // namespace
