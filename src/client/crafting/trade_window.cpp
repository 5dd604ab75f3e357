// The trade's two windows, rebuilt from scratch when the trade, the bag or the mall bag changed:
// the invitation prompt, or the trading window with the player's bag and mall bag, both offers
// with their gold and ready marks, and the ready and cancel buttons.
#include <algorithm>
#include <vector>

#include "client/common/item_text.hpp"
#include "client/ui_kit/screen.hpp"
#include "client/crafting/shop_parts.hpp"
#include "client/crafting/trade_systems.hpp"
#include "shared/mall.hpp"

namespace client::trade_ui {

namespace {

namespace ui = engine::ui;
using namespace shop_parts;
using shared::items::ItemStack;
using shared::items::SlotRef;
using ui::Colour;
using ui::px;

constexpr Colour kLight = kCream;
constexpr Colour kMallBlue = Colour::srgb(0.56f, 0.86f, 0.95f);
constexpr Colour kButtonBrown = Colour::srgb(0.36f, 0.25f, 0.16f);
constexpr Colour kButtonEdge = Colour::srgb(0.78f, 0.62f, 0.34f);

enum class Mark : std::uint8_t { NotReady = 0, Ready = 1, None = 2 };

struct Ctx {
    engine::Commands& commands;
    const ui_paint::UiArt& art;
    const inventory::ItemIcons& icons;
    const shared::lang::Lang& lang;
    const shared::items::ItemDb& db;
    const TradeScroll& scroll;
    bool waiting;
    // The bag rows of the last build to keep in place, empty, when their stack left (the pointer
    // is over the bag column); null: none kept. The rows this build shows go to `shown`.
    const std::vector<SlotRef>* keep;
    BagShown& shown;  // Ready or Accept is on its way: that button shows it
    std::string t(std::string_view key) const { return std::string(lang.get(key)); }
};

// A text that keeps its height in a full column: the rows take no room from it.
engine::Entity label(Ctx& c, engine::Entity parent, std::string value, float size, Colour colour, ui::Node node = {}) {
    node.flex_shrink = 0;
    return spawn_parts(c.commands, parent, plain_text(std::move(value), size, colour, {}, std::move(node)));
}

engine::Entity text_button(Ctx& c, engine::Entity parent, TradeButton action, std::string caption, bool waits = false) {
    ui::Node n = centred();
    n.padding = ui::Edges::axes(px(10), px(3));
    n.border = ui::Edges::all(px(1));
    n.flex_shrink = 0;
    const engine::Entity b = spawn_parts(c.commands, parent,
                                         std::tuple{std::move(action), ui::Interaction::None, n,
                                                    ui::BorderColour{kButtonEdge}, ui::BackgroundColour{kButtonBrown}});
    // Waiting for its answer: the caption greyed with an ellipsis, the button where it was.
    if (waits && c.waiting) caption += " \u2026";
    label(c, b, std::move(caption), 13, kLight.with_alpha(waits && c.waiting ? 0.55f : 1.0f));
    return b;
}

engine::Entity trade_column(Ctx& c, engine::Entity parent, std::string heading, Mark mark, std::uint8_t index) {
    ui::Node n = column(0);
    n.width = ui::percent(33.3f);
    // Always as tall as a column gets: a row going from the bag to the offer would otherwise
    // change the window's height, and the centred window would move under the pointer.
    n.height = px(kColumnMaxHeight);
    n.max_height = px(kColumnMaxHeight);
    n.overflow = ui::Overflow::ScrollY;
    n.padding = ui::Edges::all(px(8));
    const engine::Entity col = spawn_parts(
        c.commands, parent,
        std::tuple{ui::IgnorePicking{}, n, TradeColumn{index}, ui::ScrollPosition{c.scroll.offsets[index]},
                   ui::RelativeCursorPosition{}},
        picture(c.art.at(2), even(6)));
    label(c, col, std::move(heading), 15, kGold);
    if (mark != Mark::None)
        label(c, col, c.t(mark == Mark::Ready ? "trade.ready" : "trade.not_ready"), 13,
              mark == Mark::Ready ? kGreen : kMuted);
    return col;
}

// One stack's row: its icon, its label (mall items marked and blue) and an optional button. A
// stack whose item the table does not know (the partner's data may be newer) gets a faded
// placeholder icon and the unknown item's name.
void item_row(Ctx& c, engine::Entity parent, const ItemStack& stack, std::optional<std::pair<TradeButton, std::string>> button) {
    ui::Node n = row(8);
    n.height = px(36);
    n.flex_shrink = 0;
    const engine::Entity r = spawn_parts(c.commands, parent, std::tuple{ui::IgnorePicking{}, n});
    ui::Node icon;
    icon.width = px(28);
    icon.height = px(28);
    icon.flex_shrink = 0;
    spawn_parts(c.commands, r, std::tuple{ui::IgnorePicking{}, icon}, icon_cell(c.icons, inventory::icon_cell(c.db, stack.item, c.icons.grid)));
    const shared::items::ItemDef* def = c.db.def(stack.item);
    const bool mall = def && shared::mall::is_mall_key(def->key);
    std::string text_value = inventory_ui::item_label(c.lang, c.db, stack);
    if (mall) text_value = "\u25C6 " + text_value;
    ui::Node grow;
    grow.flex_grow = 1;
    spawn_parts(c.commands, r, plain_text(std::move(text_value), 14, mall ? kMallBlue : kLight, {}, grow));
    if (button) text_button(c, r, std::move(button->first), std::move(button->second));
}

engine::Entity gold_row(Ctx& c, engine::Entity parent, std::uint32_t gold) {
    ui::Node n = row(6);
    n.margin.top = px(8);
    const engine::Entity r = spawn_parts(c.commands, parent, std::tuple{ui::IgnorePicking{}, n});
    label(c, r, c.lang.format("trade.gold", {{"gold", gold}}), 14, kGold);
    return r;
}

bool offered(const shared::trade::Offer& offer, const SlotRef& ref) {
    for (const auto& item : offer.items)
        if (item.slot == ref) return true;
    return false;
}

engine::Entity frame(Ctx& c, engine::Entity root, float width) {
    ui::Node n = column(10);
    n.width = px(width);
    n.padding = {px(30), px(30), px(24), px(28)};
    return spawn_parts(c.commands, root,
                       std::tuple{ui_kit::UiPanel{}, ui::RelativeCursorPosition{}, ui::Interaction::None,
                                  ui::WindowLayer{std::string(screen::windows::kTrade)}, n},
                       picture(c.art.at(0), even(14)));
}

void invitation(Ctx& c, engine::Entity root, const std::string& from) {
    const engine::Entity f = frame(c, root, 420);
    label(c, f, c.lang.format("trade.invite", {{"name", from}}), 17, kLight);
    ui::Node buttons = row(12);
    buttons.justify_content = ui::JustifyContent::Centre;
    const engine::Entity r = spawn_parts(c.commands, f, std::tuple{ui::IgnorePicking{}, buttons});
    text_button(c, r, TradeButton{TradeButton::Accept{}}, c.t("trade.accept"), true);
    text_button(c, r, TradeButton{TradeButton::Decline{}}, c.t("trade.decline"));
}

// The empty place of a row that left the bag column while the pointer was over it.
void gap_row(Ctx& c, engine::Entity parent) {
    ui::Node n;
    n.height = px(36);
    n.flex_shrink = 0;
    spawn_parts(c.commands, parent, std::tuple{ui::IgnorePicking{}, n});
}

// A bag or mall-bag row that may be offered, or the place it keeps; false when neither.
bool bag_row(Ctx& c, engine::Entity bag, const SlotRef& ref, const std::optional<ItemStack>& stack,
             const shared::trade::Offer& mine) {
    if (stack && !offered(mine, ref)) {
        item_row(c, bag, *stack, std::pair{TradeButton{TradeButton::Add{ref}}, c.t("trade.add")});
    } else if (c.keep && std::ranges::find(*c.keep, ref) != c.keep->end()) {
        gap_row(c, bag);
        c.shown.gaps = true;
    } else {
        return false;
    }
    c.shown.rows.push_back(ref);
    return true;
}

void trading(Ctx& c, engine::Entity root, const shared::trade::TradeState& state, const inventory::LocalInventory& inventory,
             const mall::LocalMallBag& mall) {
    const engine::Entity f = frame(c, root, 860);
    ui::Node bar = row(0);
    bar.justify_content = ui::JustifyContent::SpaceBetween;
    const engine::Entity title = spawn_parts(c.commands, f, std::tuple{ui::IgnorePicking{}, bar});
    ui::Node plaque;
    plaque.padding = ui::Edges::axes(px(24), px(6));
    const engine::Entity p =
        spawn_parts(c.commands, title, std::tuple{ui::IgnorePicking{}, plaque}, picture(c.art.at(1), even(6)));
    spawn_parts(c.commands, p, text(c.lang.format("trade.title", {{"name", state.partner}}), 20, kLight));
    ui::Node close;
    close.width = px(32);
    close.height = px(32);
    spawn_parts(c.commands, title, std::tuple{TradeButton{TradeButton::Cancel{}}, ui::Interaction::None, close},
                picture(c.art.at(4), even(6)));

    ui::Node cols = row(0);
    cols.column_gap = 12;
    cols.align_items = ui::AlignItems::Stretch;
    const engine::Entity columns = spawn_parts(c.commands, f, std::tuple{ui::IgnorePicking{}, cols});

    const engine::Entity bag = trade_column(c, columns, c.t("trade.your_bag"), Mark::None, 0);
    const auto& slots = inventory.inventory.bag;
    for (std::size_t i = 0; i < slots.size() && i < 256; ++i)
        bag_row(c, bag, SlotRef{SlotRef::Bag{static_cast<std::uint8_t>(i)}}, slots[i], state.mine);
    std::vector<std::pair<SlotRef, std::optional<ItemStack>>> mall_rows;
    for (std::size_t i = 0; i < mall.slots.size() && i < 256; ++i) {
        const SlotRef ref{SlotRef::MallBag{static_cast<std::uint8_t>(i)}};
        const bool kept = c.keep && std::ranges::find(*c.keep, ref) != c.keep->end();
        if ((mall.slots[i] && !offered(state.mine, ref)) || kept) mall_rows.emplace_back(ref, mall.slots[i]);
    }
    if (!mall_rows.empty()) {
        ui::Node heading;
        heading.margin.top = px(6);
        label(c, bag, c.t("trade.your_mall"), 14, kMallBlue, heading);
        for (const auto& [ref, stack] : mall_rows) bag_row(c, bag, ref, stack, state.mine);
    }

    // In both offers the gold line comes before the items: an item coming into the offer does
    // not move the gold buttons, so a click aimed at +10 a moment before the new state arrived
    // lands on +10, not on the new row's Remove.
    const engine::Entity mine = trade_column(c, columns, c.t("trade.you"), state.mine_ready ? Mark::Ready : Mark::NotReady, 1);
    const engine::Entity gold = gold_row(c, mine, state.mine.gold);
    for (const std::int32_t step : {-10, -1, 1, 10})
        text_button(c, gold, TradeButton{TradeButton::Gold{step}}, (step > 0 ? "+" : "") + std::to_string(step));
    for (const auto& item : state.mine.items)
        item_row(c, mine, item.stack, std::pair{TradeButton{TradeButton::Remove{item.slot}}, c.t("trade.remove")});

    const engine::Entity theirs = trade_column(c, columns, c.lang.format("trade.them", {{"name", state.partner}}),
                                               state.theirs_ready ? Mark::Ready : Mark::NotReady, 2);
    gold_row(c, theirs, state.theirs.gold);
    for (const auto& item : state.theirs.items) item_row(c, theirs, item.stack, std::nullopt);

    ui::Node bottom = row(0);
    bottom.column_gap = 12;
    bottom.justify_content = ui::JustifyContent::End;
    const engine::Entity b = spawn_parts(c.commands, f, std::tuple{ui::IgnorePicking{}, bottom});
    text_button(c, b, TradeButton{TradeButton::Ready{}}, c.t("trade.ready"), true);
    text_button(c, b, TradeButton{TradeButton::Cancel{}}, c.t("trade.cancel"));
}

}  // namespace

void rebuild_windows(engine::Local<BagShown> shown, engine::Res<BagPointer> pointer, engine::Res<Trade> trade, engine::Res<inventory::LocalInventory> inventory,
                     engine::Res<mall::LocalMallBag> mall, engine::Res<shared::items::ItemDb> db,
                     engine::Res<shared::lang::Lang> lang, engine::OptRes<inventory::ItemIcons> icons,
                     engine::Res<ui_paint::UiArt> art, engine::ResMut<TradeScroll> scroll,
                     engine::Query<engine::Entity, engine::With<TradeWindow>> roots, engine::Res<TradePending> wait,
                     engine::Commands commands) {
    // The icons' arrival counts as a change: a trade that came before them is drawn now.
    const bool icons_arrived = icons && icons.is_added();
    // The pointer leaving the bag column closes up the places kept there.
    const bool close_up = pointer.is_changed() && !pointer->over && shown->gaps;
    if (!trade.is_changed() && !inventory.is_changed() && !mall.is_changed() && !icons_arrived && !wait.is_changed() &&
        !close_up)
        return;
    for (engine::Entity e : roots) commands.entity(e).despawn();
    if (!trade->state) {
        scroll.set_if_neq(TradeScroll{});  // the next trade starts at the top
        *shown = BagShown{};
    }
    if (!icons || (!trade->invite && !trade->state)) return;

    ui::Node root_node = centred();
    root_node.position = ui::Position::Absolute;
    root_node.width = ui::percent(100);
    root_node.height = ui::percent(100);
    const engine::Entity root =
        spawn_parts(commands, {}, std::tuple{TradeWindow{}, ui::GlobalZIndex{7}, ui::IgnorePicking{}, root_node});
    const std::vector<SlotRef> kept = pointer->over ? shown->rows : std::vector<SlotRef>{};
    *shown = BagShown{};
    Ctx c{commands, *art, *icons, *lang, *db, scroll.read(), wait->waiting(), pointer->over ? &kept : nullptr, *shown};
    if (trade->state) trading(c, root, *trade->state, *inventory, *mall);
    else invitation(c, root, *trade->invite);
}

}  // namespace client::trade_ui
