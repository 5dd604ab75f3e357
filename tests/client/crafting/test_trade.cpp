// The player trade in the headless client: T and the hint near another player, what the server's
// messages do to Trade and the log, which window shows, the buttons' edits with gold kept in
// range, and the developer trade bot's pacing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "client/common/pending.hpp"
#include "client/crafting/trade_systems.hpp"
#include "harness/client_app.hpp"

namespace {

using namespace client;
using shared::items::ItemStack;
using shared::items::SlotRef;
using shared::trade::TradeClosed;
using shared::trade::TradeEdit;
using shared::trade::TradeRequest;
using shared::trade::TradeState;
using trade_ui::TradeButton;

// The client with only what the trade window needs: the UI kit, an empty inventory and mall bag,
// the item icons if wanted, and the trade plugin. The local player stands at (100, 100), and the
// distances in the tests are measured from there.
struct TradeApp : harness::ClientApp {
    explicit TradeApp(bool icons = true) {
        init_resource<engine::Assets<engine::Image>>();
        add_plugins(ui_kit::UiKitPlugin{});
        init_resource<inventory::LocalInventory>().init_resource<mall::LocalMallBag>();
        // Passing false leaves the icons out, which holds the window back until a test inserts
        // them itself.
        if (icons) insert_resource(inventory::ItemIcons{});
        add_plugins(trade_ui::TradeUiPlugin{});
        me = w().spawn(player::LocalPlayer{}, shared::Position{100, 100});
        // Runs one frame so that start-up work is done before a test sends its first message or
        // key.
        frame();
    }
    // Adds another player with the position and name the trade key and the hint go by.
    engine::Entity other(float x, float y, std::string name) {
        return remote(shared::PlayerId{}, shared::Position{x, y}, shared::PlayerName{std::move(name)});
    }
    // Compares the whole action including its value, so Gold{10} and Gold{-1}, or Add for two
    // different slots, find different buttons. Call it again after a state has arrived: the
    // rebuilt window has new entities.
    engine::Entity button(TradeButton b) {
        return node_where<TradeButton>([&](const TradeButton& t) { return t.action == b.action; });
    }
    // Joins the texts with a separator, which lets a test check that two of them follow each
    // other, as in "Nok gives | Not ready", and not just that both are somewhere on screen.
    std::string texts() {
        std::string out;
        for (auto [e, t] : w().query<engine::Entity, const engine::ui::Text>()) {
            (void)t;
            out += text(e) + " | ";
        }
        return out;
    }
    std::vector<std::string> sound_keys() const {
        std::vector<std::string> out;
        for (const auto& h : sounds()) out.push_back(h.first);
        return out;
    }
    // The key has to be in the item table, since the result of the lookup is dereferenced at once.
    std::uint16_t item(std::string_view key) { return *w().resource<shared::items::ItemDb>().index_of(key); }
    engine::Entity me;
};

TEST(TradeAsk, TAsksTheNearestPlayerWithinNinetySixUnits) {
    TradeApp app;
    // Exactly 96 units from the local player, so the limit itself counts as near. The other one,
    // at 96.01, is just outside.
    const engine::Entity at96 = app.other(196, 100, "Nok");
    app.other(100, 196.01f, "Far");
    app.key(engine::KeyCode::KeyT);
    EXPECT_EQ(app.take_sent<TradeRequest>(), (std::vector{TradeRequest{net::to_wire(at96)}}));
    EXPECT_EQ(app.sound_keys(), std::vector<std::string>{"ui.click"});

    // Moved a hundredth of a unit past the limit, so nobody is in reach: the key sends nothing
    // and, with no request made, makes no sound.
    app.w().get_mut<shared::Position>(at96)->x = 196.01f;
    app.clear_sounds();
    app.key(engine::KeyCode::KeyT);
    EXPECT_TRUE(app.take_sent<TradeRequest>().empty());
    EXPECT_TRUE(app.sounds().empty());

    // Two at the same distance: the first met wins.
    const engine::Entity first = app.other(150, 100, "A");
    app.other(50, 100, "B");
    app.key(engine::KeyCode::KeyT);
    EXPECT_EQ(app.take_sent<TradeRequest>(), (std::vector{TradeRequest{net::to_wire(first)}}));

    app.w().insert_resource(engine::InterfaceFocus{false, true, false});
    app.key(engine::KeyCode::KeyT);
    EXPECT_TRUE(app.take_sent<TradeRequest>().empty()) << "T types into a text field, not a trade";
}

TEST(TradeAsk, TheHintShowsBesideAPlayerOnlyWhileNoTradeIsUnderWay) {
    TradeApp app;
    // About 54 units away (50 across and 20 down), well within reach.
    app.other(150, 120, "Nok");
    app.frame();
    EXPECT_EQ(app.text(app.node<ui_kit::HintText>()), "[T] Trade with Nok");
    // An invitation already counts as a trade under way, before any trade state has come.
    app.receive(shared::trade::TradeInvite{"Nok"});
    app.frames(2);
    EXPECT_EQ(app.text(app.node<ui_kit::HintText>()), "");
}

TEST(TradeReceive, EveryClosingReasonIsLoggedWithItsColourAndSound) {
    const struct {
        TradeClosed reason;
        const char* text;
        const char* sound;
    } cases[] = {
        {TradeClosed::Completed, "Trade complete", "item.coins"},
        {TradeClosed::Cancelled, "Trade cancelled", "ui.error"},
        {TradeClosed::Declined, "They declined the trade", "ui.error"},
        {TradeClosed::TooFar, "Too far apart, trade cancelled", "ui.error"},
        {TradeClosed::BagFull, "Not enough bag space, trade cancelled", "ui.error"},
        {TradeClosed::Busy, "They are already trading with someone", "ui.error"},
        {TradeClosed::MallGuest, "Guests can't receive mall items", "ui.error"},
        {TradeClosed::MallFailed, "A mall item in the trade changed; the trade was cancelled", "ui.error"},
    };
    for (const auto& c : cases) {
        // A new app for each reason, so the log holds exactly one line and no sound or state is
        // left from the case before.
        TradeApp app;
        // Opens a trade first, so that the closing message has a window to remove and a state to
        // reset. Without it the checks for an empty Trade would pass on their own.
        app.receive(TradeState{"Nok", {}, {}, false, false});
        app.frame();
        app.clear_sounds();
        app.receive(c.reason);
        app.frame();
        EXPECT_EQ(app.w().resource<trade_ui::Trade>(), trade_ui::Trade{}) << c.text;
        ASSERT_EQ(app.log().size(), 1u) << c.text;
        EXPECT_EQ(app.log()[0].text, c.text);
        const auto gold = engine::Srgba::rgb(1.0f, 0.85f, 0.35f);
        // Tests the colour both ways: the completed trade must have gold's green value of 0.85,
        // and every failure must have another one.
        EXPECT_EQ(app.log()[0].colour.green == gold.green, c.reason == TradeClosed::Completed) << c.text;
        EXPECT_EQ(app.sound_keys(), std::vector<std::string>{c.sound}) << c.text;
        EXPECT_EQ(app.count<engine::With<trade_ui::TradeWindow>>(), 0u) << c.text;
    }
}

TEST(TradeWindow, AnInvitationPromptsUntilATradeOpensAndIsNotShownDuringOne) {
    TradeApp app;
    app.receive(shared::trade::TradeInvite{"Nok"});
    app.frame();
    EXPECT_EQ(app.sound_keys(), std::vector<std::string>{"ui.window_open"});
    EXPECT_NE(app.texts().find("Nok wants to trade with you"), std::string::npos);
    app.pointer().click(app.button({TradeButton::Accept{}}));
    EXPECT_EQ(app.take_sent<TradeEdit>(), (std::vector{TradeEdit{TradeEdit::Accept{}}}));
    // Declining has no message of its own; it goes out as the same Cancel that ends an open trade.
    // It is sent even though Accept was pressed just before.
    app.pointer().click(app.button({TradeButton::Decline{}}));
    EXPECT_EQ(app.take_sent<TradeEdit>(), (std::vector{TradeEdit{TradeEdit::Cancel{}}}));

    app.receive(TradeState{"Nok", {}, {}, false, false});
    app.frame();
    // An invitation during a trade is stored but not shown. The trade with Nok keeps the window,
    // and the next trade state clears the stored name.
    app.receive(shared::trade::TradeInvite{"Pim"});
    app.frame();
    EXPECT_EQ(app.w().resource<trade_ui::Trade>().invite, "Pim");
    EXPECT_EQ(app.texts().find("Pim wants"), std::string::npos);
    EXPECT_NE(app.texts().find("Trading with Nok"), std::string::npos);
    app.receive(TradeState{"Nok", {}, {}, true, false});
    app.frame();
    EXPECT_EQ(app.w().resource<trade_ui::Trade>().invite, std::nullopt);
}

TEST(TradeWindow, AnInvitationBeforeTheItemIconsIsShownWhenTheyArrive) {
    TradeApp app(false);
    // The invitation arrives while no window can be built. It is kept in the trade state, so the
    // icons' arrival is enough to show it and the server need not send it again.
    app.receive(shared::trade::TradeInvite{"Nok"});
    app.frame();
    EXPECT_EQ(app.count<engine::With<trade_ui::TradeWindow>>(), 0u);
    app.insert_resource(inventory::ItemIcons{});
    app.frame();
    EXPECT_EQ(app.count<engine::With<trade_ui::TradeWindow>>(), 1u);
    EXPECT_NE(app.texts().find("Nok wants to trade with you"), std::string::npos);
}

TEST(TradeWindow, ListsWhatIsNotOfferedYetBesideBothOffers) {
    TradeApp app;
    auto& inv = app.w().resource_mut<inventory::LocalInventory>().inventory;
    inv.bag[0] = ItemStack{app.item("herb"), 3, 0, 0, 0};
    inv.bag[5] = ItemStack{app.item("fish"), 1, 0, 0, 0};
    inv.gold = 40;
    auto& mall = app.w().resource_mut<mall::LocalMallBag>();
    mall.slots[0] = ItemStack{app.item("mall_elixir"), 1, 0, 0, 0};
    TradeState state{"Nok", {}, {}, true, false};
    // Offers the fish and the elixir. The herbs are then the only thing left to add, and the mall
    // bag has nothing left to list, so its heading goes too.
    state.mine.items = {{SlotRef{SlotRef::Bag{5}}, *inv.bag[5]}, {SlotRef{SlotRef::MallBag{0}}, *mall.slots[0]}};
    // The partner's data may be newer: an item beyond the table shows as unknown, not a crash.
    state.theirs.items = {{SlotRef{SlotRef::Bag{0}}, ItemStack{60000, 2, 0, 0, 0}}};
    state.theirs.gold = 0;
    app.receive(state);
    app.frame();
    const std::string texts = app.texts();
    // Ten buttons in all. A row still listed in the bag after being offered, or one missing its
    // Remove, would change the sum.
    EXPECT_EQ(app.nodes<TradeButton>().size(), 1u /*add herb*/ + 2 /*remove*/ + 4 /*gold*/ + 2 /*ready, cancel*/ + 1 /*close*/);
    EXPECT_EQ(texts.find("Your mall bag"), std::string::npos) << "its one entry is offered";
    EXPECT_NE(texts.find("◆ "), std::string::npos);
    EXPECT_NE(texts.find("Nok gives | Not ready"), std::string::npos) << texts;
    EXPECT_NE(texts.find("You give | Ready"), std::string::npos) << texts;
    EXPECT_NE(texts.find("Gold 0"), std::string::npos);

    // Takes the last entry, the elixir, out of the offer again, which brings the mall bag's
    // heading back.
    state.mine.items.pop_back();
    app.receive(state);
    app.frame();
    EXPECT_NE(app.texts().find("Your mall bag"), std::string::npos);
}

// Add, then at once +10: the second click is aimed before the state with the new row arrives
// and lands after it. The gold buttons stay where they were (neither the row coming into the
// offer nor the one leaving the bag moves them), so it lands on +10, not on the new row's Remove.
TEST(TradeWindow, AnItemComingIntoAnOfferLeavesTheGoldButtonsWhereTheyWere) {
    TradeApp app;
    // A bag whose column is taller than the least a column takes and shorter than the most.
    auto& inv = app.w().resource_mut<inventory::LocalInventory>().inventory;
    // Ten rows at 36 px are about 360 px. Herbs and fish alternate, so neighbouring rows differ.
    for (std::size_t i = 0; i < 10; ++i) inv.bag[i] = ItemStack{app.item(i % 2 ? "herb" : "fish"), 1, 0, 0, 0};
    inv.gold = 40;
    TradeState state{"Nok", {}, {}, false, false};
    app.receive(state);
    app.frame();
    const engine::ui::Rect before = app.rect(app.button({TradeButton::Gold{10}}));
    // The middle of the button as it was before the new state, the place where a player's pointer
    // would already be.
    const engine::ui::Vec2 aimed{(before.x0 + before.x1) / 2, (before.y0 + before.y1) / 2};

    state.mine.items = {{SlotRef{SlotRef::Bag{0}}, *inv.bag[0]}};
    app.receive(state);
    app.frame();
    EXPECT_EQ(app.rect(app.button({TradeButton::Gold{10}})), before);
    // Uses the saved point instead of clicking the button's entity. The layout then decides what
    // is hit, so a button that had moved away would not get the press.
    app.pointer().move_to(aimed);
    app.pointer().press();
    app.pointer().release();
    // The offer holds no gold yet, so one press of +10 asks for 10, well within the 40 in the bag.
    EXPECT_EQ(app.take_sent<TradeEdit>(), (std::vector{TradeEdit{TradeEdit::Gold{10}}}));
}

TEST(TradeWindow, AFullBagScrollsInsteadOfPushingTheButtonsOffScreen) {
    TradeApp app;
    auto& inv = app.w().resource_mut<inventory::LocalInventory>().inventory;
    for (auto& slot : inv.bag) slot = ItemStack{app.item("herb"), 2, 0, 0, 0};
    app.receive(TradeState{"Nok", {}, {}, false, false});
    app.frame();
    // Reads the computed layout, not the requested sizes, since the question is where things
    // really end up on screen.
    const auto rect = [&](engine::Entity e) { return app.w().get<engine::ui::ComputedNode>(e)->rect; };
    engine::Entity frame, bag;
    for (auto [e, p] : app.w().query<engine::Entity, const ui_kit::UiPanel>()) frame = e;
    // Column 0 is the player's own bag, the one that overflows here.
    for (auto [e, column] : app.w().query<engine::Entity, const trade_ui::TradeColumn>())
        if (column.index == 0) bag = e;
    EXPECT_LE(rect(frame).height(), 720.0f) << "48 rows of 36 px would make it 1,800 px";
    EXPECT_LE(rect(app.button({TradeButton::Ready{}})).y1, 720.0f);

    app.pointer().over(bag);
    // Two notches move the column by 72 px, which is 36 px a notch, the height of one row.
    app.pointer().wheel(-2);
    EXPECT_FLOAT_EQ(app.w().resource<trade_ui::TradeScroll>().offsets[0], 72);
    app.receive(TradeState{"Nok", {}, {}, true, false});  // a new state rebuilds the window
    app.frame();
    // The rebuilt window has a new column entity. It gets its position back from TradeScroll,
    // which outlives the window, so the list does not jump to the top at each message from the
    // server.
    for (auto [e, column] : app.w().query<engine::Entity, const trade_ui::TradeColumn>()) {
        if (column.index == 0) {
            EXPECT_FLOAT_EQ(app.w().get<engine::ui::ScrollPosition>(e)->y, 72) << "kept";
        }
    }
    app.receive(TradeClosed::Cancelled);
    app.frame();
    EXPECT_EQ(app.w().resource<trade_ui::TradeScroll>(), trade_ui::TradeScroll{}) << "the next trade starts at the top";
}

TEST(TradeButtons, GoldStepsStayWithinZeroAndTheBag) {
    // 5 - 10 stops at 0 and 95 + 10 at the 100 in the bag; an empty bag allows nothing. The last
    // case would wrap in 32 bits: 4294967290 + 10 comes out as 4, where the bag's full 4294967295
    // is expected.
    const struct {
        std::uint32_t offered;
        std::int32_t step;
        std::uint32_t bag, sent;
    } cases[] = {{5, -10, 100, 0}, {95, 10, 100, 100}, {0, 1, 0, 0}, {20, -1, 100, 19},
                 {4294967290u, 10, 4294967295u, 4294967295u}};
    for (const auto& c : cases) EXPECT_EQ(trade_ui::gold_after_step(c.offered, c.step, c.bag), c.sent) << c.offered << c.step;

    TradeApp app;
    app.w().resource_mut<inventory::LocalInventory>().inventory.gold = 100;
    TradeState state{"Nok", {}, {}, false, false};
    // The offer from the server is the starting point, so +10 asks for 105 and is cut to the 100
    // the player has. The edit carries the new total, not the step.
    state.mine.gold = 95;
    app.receive(state);
    app.frame();
    app.pointer().click(app.button({TradeButton::Gold{10}}));
    EXPECT_EQ(app.take_sent<TradeEdit>(), (std::vector{TradeEdit{TradeEdit::Gold{100}}}));
    app.pointer().click(app.button({TradeButton::Ready{}}));
    EXPECT_EQ(app.take_sent<TradeEdit>(), (std::vector{TradeEdit{TradeEdit::Ready{true}}}));

    app.w().despawn(app.client());
    app.clear_sounds();
    // The loop keeps whichever of the two it meets last. That is enough, because both carry the
    // same action.
    engine::Entity cancel;  // the close button and "Cancel" both cancel
    for (auto [e, b] : app.w().query<engine::Entity, const TradeButton>())
        if (std::holds_alternative<TradeButton::Cancel>(b.action)) cancel = e;
    app.pointer().click(cancel);
    EXPECT_EQ(std::ranges::count(app.sound_keys(), "ui.click"), 0) << "nothing sent, nothing clicked";
}

TEST(TradeBot, AsksThreeTimesAtMostThenAcceptsOffersAndReadies) {
    ::setenv("TOVEL_BOT", "trade", 1);
    TradeApp app;
    app.w().resource_mut<inventory::LocalInventory>().inventory.gold = 7;
    // The only filled slot, so the bot's choice of what to offer is known: slot 2.
    app.w().resource_mut<inventory::LocalInventory>().inventory.bag[2] = ItemStack{app.item("herb"), 3, 0, 0, 0};
    // Passes one of the bot's one-second steps with nobody around. Had that used up an attempt,
    // fewer than three would be left once Nok appears.
    app.seconds(1.5);
    EXPECT_TRUE(app.sent<TradeRequest>().empty()) << "nobody near: no attempt counted";
    const engine::Entity nok = app.other(120, 100, "Nok");
    app.seconds(10);
    // Tries at 2 s, 3 s and 4 s (well, the frames that cross them): the first always, the others
    // only in even seconds.
    const auto asked = app.take_sent<TradeRequest>();
    // The try at 3 s falls in an odd second and sends nothing, so three tries make two requests.
    // The remaining seconds add none, as the tries are used up.
    EXPECT_EQ(asked.size(), 2u);
    for (const auto& r : asked) EXPECT_EQ(r, TradeRequest{net::to_wire(nok)});

    app.receive(shared::trade::TradeInvite{"Nok"});
    app.seconds(1);
    EXPECT_EQ(app.take_sent<TradeEdit>(), (std::vector{TradeEdit{TradeEdit::Accept{}}}));
    TradeState state{"Nok", {}, {}, false, false};
    // From here the bot goes by the trade state: an empty offer makes it add an item, an item
    // without gold makes it offer gold, and both together make it ready. Each step therefore needs
    // the server's answer fed back before the next.
    app.receive(state);
    app.seconds(1);
    EXPECT_EQ(app.take_sent<TradeEdit>(), (std::vector{TradeEdit{TradeEdit::Add{SlotRef{SlotRef::Bag{2}}}}}));
    state.mine.items = {{SlotRef{SlotRef::Bag{2}}, ItemStack{app.item("herb"), 3, 0, 0, 0}}};
    app.receive(state);
    app.seconds(1);
    EXPECT_EQ(app.take_sent<TradeEdit>(), (std::vector{TradeEdit{TradeEdit::Gold{1}}}));
    state.mine.gold = 1;
    app.receive(state);
    // Two seconds without an answer give two requests. Unlike the buttons, the bot does not wait
    // for a reply but repeats Ready each second until the state says it is ready.
    app.seconds(2);
    EXPECT_EQ(app.take_sent<TradeEdit>(), (std::vector(2, TradeEdit{TradeEdit::Ready{true}})));
    state.mine_ready = true;
    app.receive(state);
    app.seconds(2);
    EXPECT_TRUE(app.take_sent<TradeEdit>().empty());
    EXPECT_TRUE(app.sounds().empty() || std::ranges::count(app.sound_keys(), "ui.click") == 0) << "the bot is silent";
    ::unsetenv("TOVEL_BOT");
}

TEST(TradeBot, InMallModeOffersTheFirstMallItemAndNoGold) {
    ::setenv("TOVEL_BOT", "trade:mall", 1);
    TradeApp app;
    auto& inv = app.w().resource_mut<inventory::LocalInventory>().inventory;
    // Gold and herbs are there to be offered, so leaving them alone is the mode's doing and not
    // for want of anything to give.
    inv.gold = 7;
    inv.bag[0] = ItemStack{app.item("herb"), 3, 0, 0, 0};
    // Placed in slot 4 with the slots before it empty, so the bot has to search for the first
    // filled one.
    app.w().resource_mut<mall::LocalMallBag>().slots[4] = ItemStack{app.item("mall_elixir"), 1, 0, 0, 0};
    TradeState state{"Nok", {}, {}, false, false};
    app.receive(state);
    app.seconds(1.1);
    EXPECT_EQ(app.take_sent<TradeEdit>(), (std::vector{TradeEdit{TradeEdit::Add{SlotRef{SlotRef::MallBag{4}}}}}));
    state.mine.items = {{SlotRef{SlotRef::MallBag{4}}, ItemStack{app.item("mall_elixir"), 1, 0, 0, 0}}};
    app.receive(state);
    // With the mall item in the offer the next step is already Ready; the gold step of the plain
    // mode is skipped.
    app.seconds(1);
    EXPECT_EQ(app.take_sent<TradeEdit>(), (std::vector{TradeEdit{TradeEdit::Ready{true}}}));
    ::unsetenv("TOVEL_BOT");
}

}  // namespace

namespace {

// The node whose text is exactly `value`; the null entity when none is.
engine::Entity text_node(TradeApp& app, std::string_view value) {
    for (auto [e, t] : app.w().query<engine::Entity, const engine::ui::Text>())
        if (t.value == value) return e;
    return {};
}

TEST(TradeButtons, GoldStepsCountFromWhatWasAskedBeforeTheAnswer) {
    TradeApp app;
    app.w().resource_mut<inventory::LocalInventory>().inventory.gold = 100;
    TradeState state{"Nok", {}, {}, false, false};
    app.receive(state);
    app.frame();
    app.pointer().click(app.button({TradeButton::Gold{10}}));
    // Pressed before any state has come back. Counting from the offer shown, still 0, would ask
    // for 10 again, so the step starts from the 10 already asked for.
    app.pointer().click(app.button({TradeButton::Gold{10}}));
    EXPECT_EQ(app.take_sent<TradeEdit>(), (std::vector{TradeEdit{TradeEdit::Gold{10}}, TradeEdit{TradeEdit::Gold{20}}}))
        << "two quick presses of +10 offer 20";
    state.mine.gold = 10;  // the first answer; 20 is still on its way
    app.receive(state);
    app.frame();
    // The state says 10, but the request for 20 is still open, so the result is 20 - 1 = 19 and
    // not 9.
    app.pointer().click(app.button({TradeButton::Gold{-1}}));
    EXPECT_EQ(app.take_sent<TradeEdit>(), (std::vector{TradeEdit{TradeEdit::Gold{19}}}));
    // The server now has the last amount asked for, so nothing is outstanding and the next step
    // counts from the state: 19 + 1 = 20.
    state.mine.gold = 19;
    app.receive(state);
    app.frame();
    app.pointer().click(app.button({TradeButton::Gold{1}}));
    EXPECT_EQ(app.take_sent<TradeEdit>(), (std::vector{TradeEdit{TradeEdit::Gold{20}}})) << "from the offer once it is in";

    // An edit the server never answers counts for a while, then no longer.
    app.seconds(client::pending::kGiveUpSecs + 0.1);
    app.pointer().click(app.button({TradeButton::Gold{1}}));
    EXPECT_EQ(app.take_sent<TradeEdit>(), (std::vector{TradeEdit{TradeEdit::Gold{20}}})) << "from the offer shown, 19";
}

TEST(TradeButtons, ReadyAndAcceptWaitForTheirAnswerShowingIt) {
    TradeApp app;
    app.receive(shared::trade::TradeInvite{"Nok"});
    app.frame();
    app.pointer().click(app.button({TradeButton::Accept{}}));
    app.pointer().click(app.button({TradeButton::Accept{}}));
    EXPECT_EQ(app.take_sent<TradeEdit>(), (std::vector{TradeEdit{TradeEdit::Accept{}}})) << "one press, one request";
    // The ellipsis on the label is how the player sees that the press was taken and is waiting for
    // the server.
    EXPECT_TRUE(text_node(app, "Accept \u2026") != engine::Entity{}) << app.texts();

    TradeState state{"Nok", {}, {}, false, false};
    // The trade state answers the Accept: the invitation gives way to the trade window, and Ready
    // starts with no request of its own open.
    app.receive(state);
    app.frame();
    app.pointer().click(app.button({TradeButton::Ready{}}));
    app.pointer().click(app.button({TradeButton::Ready{}}));
    EXPECT_EQ(app.take_sent<TradeEdit>(), (std::vector{TradeEdit{TradeEdit::Ready{true}}}));
    EXPECT_TRUE(text_node(app, "Ready \u2026") != engine::Entity{}) << app.texts();
    // The state showing the player as ready is the answer to the request. It takes the ellipsis
    // away and lets the button send again.
    state.mine_ready = true;
    app.receive(state);
    app.frame();
    EXPECT_EQ(text_node(app, "Ready \u2026"), engine::Entity{}) << "answered: " << app.texts();
    app.pointer().click(app.button({TradeButton::Ready{}}));
    // Ready does not toggle: pressed when already ready, it sends Ready{true} once more.
    EXPECT_EQ(app.take_sent<TradeEdit>(), (std::vector{TradeEdit{TradeEdit::Ready{true}}})) << "a new press, a new request";
}

// Add on Wood, then at once Add on the row below: the rows stay where they were while the pointer
// is over the bag, so the second press lands on Hardwood's Add, not the next one's; once the
// pointer leaves, the rows close up.
TEST(TradeWindow, ARowGoingIntoTheOfferKeepsItsPlaceWhileThePointerIsOverTheBag) {
    TradeApp app;
    auto& inv = app.w().resource_mut<inventory::LocalInventory>().inventory;
    inv.bag[0] = ItemStack{app.item("herb"), 1, 0, 0, 0};
    inv.bag[1] = ItemStack{app.item("fish"), 1, 0, 0, 0};
    // The third row is there to catch a failure: if the rows closed up, the press meant for slot 1
    // would land on this one's Add.
    inv.bag[2] = ItemStack{app.item("dry_branch"), 1, 0, 0, 0};
    TradeState state{"Nok", {}, {}, false, false};
    app.receive(state);
    app.frame();
    // Looks the button up by slot on every call, as each new state builds the window again.
    const auto add = [&](std::uint8_t slot) { return app.button({TradeButton::Add{SlotRef{SlotRef::Bag{slot}}}}); };
    const engine::ui::Rect second = app.rect(add(1));
    // The click also leaves the pointer over the bag, and that is the condition for the rows to
    // keep their places.
    app.pointer().click(add(0));
    EXPECT_EQ(app.take_sent<TradeEdit>(), (std::vector{TradeEdit{TradeEdit::Add{SlotRef{SlotRef::Bag{0}}}}}));
    EXPECT_TRUE(app.w().resource<trade_ui::BagPointer>().over) << "the pointer is over the bag";
    state.mine.items = {{SlotRef{SlotRef::Bag{0}}, *inv.bag[0]}};
    app.receive(state);
    app.frame();
    EXPECT_EQ(app.rect(add(1)), second) << "the row below did not move up under the pointer";
    // Aims at the place where the row was before the state came, so the layout decides which
    // button gets the press.
    app.pointer().move_to({(second.x0 + second.x1) / 2, (second.y0 + second.y1) / 2});
    app.pointer().press();
    app.pointer().release();
    EXPECT_EQ(app.take_sent<TradeEdit>(), (std::vector{TradeEdit{TradeEdit::Add{SlotRef{SlotRef::Bag{1}}}}}));

    app.pointer().leave();
    app.frame();
    // With slot 0 in the offer its row is no longer held open, so slot 1's row moves up and its
    // top edge is smaller than before.
    EXPECT_LT(app.rect(add(1)).y0, second.y0) << "closed up once the pointer left";
}

TEST(TradeWindow, TheBagHeadingsAreNotDrawnOverTheirFirstRows) {
    TradeApp app;
    auto& inv = app.w().resource_mut<inventory::LocalInventory>().inventory;
    for (auto& slot : inv.bag) slot = ItemStack{app.item("herb"), 2, 0, 0, 0};  // a column that scrolls
    auto& mall = app.w().resource_mut<mall::LocalMallBag>();
    mall.slots[0] = ItemStack{app.item("mall_elixir"), 1, 0, 0, 0};
    app.receive(TradeState{"Nok", {}, {}, false, false});
    app.frame();
    const engine::ui::Rect bag = app.rect(text_node(app, "Your bag"));
    const engine::ui::Rect first = app.rect(app.button({TradeButton::Add{SlotRef{SlotRef::Bag{0}}}}));
    // The order check below is not enough by itself: a heading squeezed to no height would end
    // above the first row and still have its text drawn across it. A full bag is what puts the
    // column under that pressure.
    EXPECT_GT(bag.height(), 10.0f) << "the heading keeps its height";
    EXPECT_LE(bag.y1, first.y0);
    // The mall heading, scrolled to: above the mall bag's first row.
    for (auto [e, column] : app.w().query<engine::Entity, const trade_ui::TradeColumn>())
        if (column.index == 0) app.pointer().over(e);
    // A hundred notches at 36 px are 3,600 px, far more than the 48 bag rows take up, so the mall
    // bag below them comes into view.
    app.pointer().wheel(-100);
    // The layout has to be worked out again after the scroll before the two rectangles are read.
    app.frame();
    const engine::ui::Rect heading = app.rect(text_node(app, "Your mall bag"));
    const engine::ui::Rect mall_row = app.rect(app.button({TradeButton::Add{SlotRef{SlotRef::MallBag{0}}}}));
    EXPECT_GT(heading.height(), 10.0f);
    EXPECT_LE(heading.y1, mall_row.y0);
}

}  // namespace
