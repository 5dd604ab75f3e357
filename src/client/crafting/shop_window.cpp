// The shop window's tree: header, buy grid, the info box in its greeting or item state and the
// price plate, rebuilt from scratch whenever what it shows changed.
//
// Sections: looks · grid · info box · price plate · the system.
#include <filesystem>
#include <string>
#include <vector>

#include "client/common/counted_text.hpp"
#include "client/common/item_text.hpp"
#include "client/ui_kit/screen.hpp"
#include "client/crafting/shop_parts.hpp"
#include "client/crafting/shop_systems.hpp"
#include "engine/log.hpp"
#include "shared/data_pack.hpp"
#include "shared/saturate.hpp"

namespace client::shop_ui {

namespace {

namespace ui = engine::ui;
using namespace shop_parts;
using ui::Colour;
using ui::px;

// ---- looks ---------------------------------------------------------------------------------

constexpr float kScale = 0.77f;
// Measured in layout pixels, after the window's width has been divided by the UI scale. A
// 1920-pixel window at scale 2 gives 960 and counts as wide; at scale 2.1 it gives about 914 and
// doesn't.
constexpr float kWideMinWidth = 958.16f;
// Right margin of the panel in a wide window and 0 otherwise; it pushes the panel left of the
// middle and leaves room beside it.
constexpr float kWideMargin = 587.96f;

constexpr Colour kTitle = Colour::srgb(0.90f, 0.84f, 0.70f);
constexpr Colour kRose = Colour::srgb(0.96f, 0.70f, 0.62f);
constexpr Colour kRed = Colour::srgb(0.90f, 0.54f, 0.42f);
constexpr Colour kBadgeGround = Colour::srgb(0.15f, 0.12f, 0.09f);

// UiArt positions.
enum Art : std::size_t {
    // Each value is the index handed to art.at(), so it has to stay in step with the order in
    // which UiArt holds its pictures. The numbers skipped here are not used by this window.
    kFrame = 0,
    kSmallButton = 1,
    kCountBox = 2,
    kCloseButton = 5,
    kDivider = 6,
    kSlot = 7,
    kSlotLit = 8,
    kHeader = 13,
    kInset = 14,
    kBigButton = 15,
    kChain = 23,
    kCorner = 24,
    kGridOrnament = 25,
    kEmblem = 26,
};

// What one rebuild needs, passed by reference through the builders below. It holds references to
// the system's own parameters, so it must not be kept after rebuild_window returns.
struct Ctx {
    engine::Commands& commands;
    const ui_paint::UiArt& art;
    const engine::Assets<engine::Image>& images;
    const inventory::ItemIcons& icons;
    const shared::lang::Lang& lang;
    const shared::items::ItemDb& db;
    const shared::items::Inventory& inventory;
    const ShopLimits& limits;
    const npc::TownTalker& shop;
    bool waiting;  // a request is on its way: its buttons show it and take no press
    std::string font;

    // The shadow flag chooses between the two text helpers; an optional node lets a caller place
    // the text itself, as the stock numbers in the grid do.
    engine::Entity text_in(engine::Entity parent, std::string value, float size, Colour colour, bool shadow = true,
                           ui::Node node = {}) {
        if (!shadow) return spawn_parts(commands, parent, plain_text(std::move(value), size, colour, font, std::move(node)));
        return spawn_parts(commands, parent, text(std::move(value), size, colour, font, std::move(node)));
    }
    // The icon ignores picking, so a press on it reaches the slot button underneath instead of
    // stopping at the picture.
    engine::Entity icon_in(engine::Entity parent, std::uint16_t item, float size) {
        ui::Node n;
        n.width = px(size);
        n.height = px(size);
        return spawn_parts(commands, parent, std::tuple{ui::IgnorePicking{}, n},
                           icon_cell(icons, inventory::icon_cell(db, item, icons.grid)));
    }
    // The coin is cell 0 of the same icon sheet the items come from. It may not shrink, or a long
    // amount in a tight row would squeeze it.
    engine::Entity coin_in(engine::Entity parent) {
        ui::Node n;
        n.width = px(26);
        n.height = px(26);
        n.flex_shrink = 0;
        return spawn_parts(commands, parent, std::tuple{ui::IgnorePicking{}, n}, icon_cell(icons, 0));
    }
    std::string gold(std::uint64_t amount) const { return lang.format("inventory.gold", {{"amount", amount}}); }
};

// A width of 0 leaves the width unset, so the button grows with its label plus 10 pixels on either
// side. That suits translated labels; the plus and minus buttons pass a fixed 32.
ui::Node small_button_node(float width = 0) {
    ui::Node n = centred();
    n.height = px(32);
    if (width > 0) n.width = px(width);
    n.padding.left = n.padding.right = px(10);
    n.flex_shrink = 0;
    return n;
}

// The action component is what tells one button from another. The border is the part of the
// picture's edge kept unstretched; slots and the close button pass 0.
engine::Entity button(Ctx& c, engine::Entity parent, ShopButton action, ui::Node node, std::size_t image, float border) {
    return spawn_parts(c.commands, parent, std::tuple{action, ui::Interaction::None, node},
                       picture(c.art.at(image), even(border)));
}

// ---- grid ----------------------------------------------------------------------------------

// The slots: what the shop sells, then its stock lines, each known key once per listing.
std::vector<std::uint16_t> grid_items(const shared::workers::ShopDef& def, const shared::items::ItemDb& db) {
    // An item that is both sold and stocked appears twice: sells {a, b} with stock {b} gives a, b,
    // b at positions 0, 1 and 2. Unknown keys are dropped, so a position counts within this result
    // and not within the shop's definition.
    std::vector<std::uint16_t> items;
    for (const std::string& key : def.sells)
        if (auto i = db.index_of(key)) items.push_back(*i);
    for (const shared::workers::StockDef& line : def.stock)
        if (auto i = db.index_of(line.item)) items.push_back(*i);
    return items;
}

// Fills the scrolling grid with one button per entry of grid_items, whose position becomes the
// slot number carried by the button and compared with the pick.
void build_grid(Ctx& c, engine::Entity panel, const shared::workers::ShopDef& def, const ShopPick& pick, float offset) {
    ui::Node g = column(0, absolute(36, 98, 388, 262));
    g.overflow = ui::Overflow::ScrollY;
    // The grid entity is new after each rebuild, so the remembered offset is handed back to it;
    // without that, picking an item would throw the list back to the top.
    const engine::Entity grid =
        spawn_parts(c.commands, panel, std::tuple{ShopGrid{}, ui::RelativeCursorPosition{}, ui::ScrollPosition{offset}, g});
    ui::Node cells;
    cells.display = ui::Display::Grid;
    // Four slots of 76 pixels and three gaps of 28 make 304 + 84 = 388, exactly the width of the
    // grid. Changing one of these numbers means changing the others.
    cells.grid_columns = 4;
    cells.row_gap = 12;
    cells.column_gap = 28;
    cells.padding.top = cells.padding.bottom = px(10);
    // The cells must keep their full height; if they shrank to the 262 pixels of the grid there
    // would be nothing left to scroll.
    cells.flex_shrink = 0;
    const engine::Entity inner = spawn_parts(c.commands, grid, std::tuple{cells});
    // Null when nothing is picked and also when the pick is a sale from the bag, so in both cases
    // no slot is lit.
    const auto* bought = std::get_if<ShopPick::Buy>(&pick.picked);
    const std::vector<std::uint16_t> items = grid_items(def, c.db);
    for (std::uint16_t index = 0; index < items.size(); ++index) {
        const std::uint16_t item = items[index];
        ui::Node s = centred();
        s.width = px(76);
        s.height = px(76);
        // The slot number is compared as well as the item, so an item listed twice lights only the
        // place that was pressed.
        const bool lit = bought && bought->item == item && bought->slot == index;
        const engine::Entity slot = button(c, inner, ShopButton{ShopButton::Slot{item, index}}, s, lit ? kSlotLit : kSlot, 0);
        c.commands.entity(slot).insert(SlotFrame{item, index});
        c.icon_in(slot, item, 64);
        const Limit* limit = c.limits.find(item);
        // A number is drawn only for items with a real limit; no entry and kUnlimited both leave
        // the slot bare. Zero is still drawn, in red, to mark the item as sold out.
        if (limit && limit->left != kUnlimited) {
            ui::Node n;
            // Taken out of the slot's flow, so the number sits in the corner and doesn't push the
            // icon off centre.
            n.position = ui::Position::Absolute;
            n.right = px(6);
            n.bottom = px(2);
            c.text_in(slot, std::to_string(limit->left), 14, limit->left == 0 ? kRed : kCream, true, n);
        }
    }
}

// ---- info box ------------------------------------------------------------------------------

std::uint32_t worn_count(const shared::items::Inventory& inventory) {
    // Counts worn stacks, not the amount of wear; the greeting uses it for the repair label, while
    // the price comes from repair_cost.
    std::uint32_t n = 0;
    for (const shared::items::ItemStack& s : inventory.stacks())
        if (s.wear > 0) ++n;
    return n;
}

// The automatic left margin takes up the free width of the row, so the player's gold ends at the
// right edge whatever stands before it.
engine::Entity gold_row(Ctx& c, engine::Entity parent) {
    ui::Node n = row(6);
    n.margin.left = ui::kAuto;
    n.flex_shrink = 0;
    const engine::Entity r = spawn_parts(c.commands, parent, std::tuple{ui::IgnorePicking{}, n});
    c.coin_in(r);
    c.text_in(r, c.gold(c.inventory.gold), 16, kCream);
    return r;
}

// Fills the info box while there is no quote: who is speaking, what the keeper wants, a hint, and
// a footer with repair and gold.
void greeting(Ctx& c, engine::Entity box, const shared::workers::ShopDef& def) {
    const std::string greet = c.shop.knock ? std::string(c.lang.get("shop.greet.knock"))
                                           : std::string(c.lang.get("shop.greet." + c.shop.shop));
    // The greeting is a span of the title's own text rather than a second node, so both wrap
    // together as one paragraph in two colours.
    spawn_parts(c.commands, box,
                plain_text(std::string(c.lang.get(c.shop.title)) + ": ", 16, kGold, c.font),
                std::tuple{ui::TextSpans{{ui::TextSpan{greet, kCream}}}});
    if (def.keeper) {
        // want_line may give nothing for a want, and that want is skipped. The separator is added
        // only once the list has something in it, and the whole line is left out if the list stays
        // empty.
        std::string list;
        for (const shared::ItemAmount& want : def.keeper->wants)
            if (auto line = want_line(want, c.limits, c.db, c.lang)) list += (list.empty() ? "" : " · ") + *line;
        if (!list.empty()) c.text_in(box, c.lang.format("shop.wants", {{"list", list}}), 13, kRose, false);
    }
    c.text_in(box, std::string(c.lang.get("shop.hint")), 13, kMuted, false);
    ui::Node foot = row(0);
    // The automatic top margin pushes the footer to the bottom of the box, however many lines of
    // text stand above it.
    foot.margin.top = ui::kAuto;
    const engine::Entity footer = spawn_parts(c.commands, box, std::tuple{ui::IgnorePicking{}, foot});
    const std::uint32_t worn = worn_count(c.inventory);
    const std::uint32_t cost = c.inventory.repair_cost(c.db);
    // Both must be above zero: with nothing worn, or with a repair that costs nothing, no button
    // is offered and the footer shows the gold alone.
    if (worn > 0 && cost > 0) {
        const engine::Entity b = button(c, footer, ShopButton{ShopButton::Repair{}}, small_button_node(), kSmallButton, 6);
        c.text_in(b, c.lang.format(counted_text::counted(c.lang, "shop.repair", worn), {{"count", worn}, {"gold", cost}}), 15,
                  kCream.with_alpha(c.waiting ? 0.6f : 1.0f));
    }
    gold_row(c, footer);
}

// The status line of a purchase: sold out, what is left, or the item's first two stat lines.
std::string buy_status(Ctx& c, const shared::items::ItemDef& def, const Limit* limit) {
    // Zero has to be caught before the next test, since it also differs from kUnlimited and would
    // otherwise be shown as a remaining count of 0.
    if (limit && limit->left == 0) return std::string(c.lang.get("shop.sold_out"));
    if (limit && limit->left != kUnlimited) return c.lang.format("shop.left", {{"count", limit->left}});
    const auto tip = inventory_ui::tooltip_lines(c.lang, def);
    std::string out;
    // The size check lets an item with one stat line, or none, through; with none the result is an
    // empty string.
    for (std::size_t i = 0; i < tip.lines.size() && i < 2; ++i) out += (i ? " · " : "") + tip.lines[i];
    return out;
}

// The price of a single unit or lot, next to the total on the price plate. For a sale the cases
// are tried in order: the shop's own limited offer, then a lot, then a single piece.
std::string unit_line(Ctx& c, const Quote& q, const shared::items::ItemDef& def, bool selling) {
    const Limit* limit = c.limits.find(q.item);
    if (selling) {
        // While the shop still has pieces to buy at its own offer, that price and the number it
        // still takes replace the usual third of the item's value.
        if (limit && limit->buys > 0) return c.lang.format("shop.buys_short", {{"gold", limit->pays}, {"count", limit->buys}});
        // The lot is multiplied first and divided by three after, so less is lost to rounding:
        // five pieces of value 10 give 50 / 3 = 16, while five times 10 / 3 would give 15.
        if (q.step > 1)
            return c.lang.format("shop.buys_lot", {{"gold", shared::mul_wide(q.step, def.value) / 3}, {"count", q.step}});
        return c.lang.format("shop.buys_each", {{"gold", def.value / 3}});
    }
    // A price in the limits goes before the item's own price, which is used only when the item has
    // no entry there.
    return c.lang.format("shop.each", {{"gold", limit ? limit->price : def.price()}});
}

// The confirm label of a purchase that cannot be made: its real reason.
std::string_view blocked_key(Blocked why) {
    // There is no default case, so a compiler can warn when a reason is added. Until it gets its
    // own case, a new reason would show the text about missing gold.
    switch (why) {
        case Blocked::NotForSale: return "shop.not_for_sale";
        case Blocked::SoldOut: return "shop.sold_out_short";
        case Blocked::BagFull: return "shop.bag_full";
        case Blocked::NoGold:
        case Blocked::None: break;
    }
    return "loot.no_gold";
}

// Needs the quote made from this same pick and inventory: for a sale it reads the picked bag place
// directly, without checking again that a stack is there.
void item_state(Ctx& c, engine::Entity box, const ShopPick& pick, const Quote& q) {
    const auto* sold = std::get_if<ShopPick::Sell>(&pick.picked);
    const bool selling = sold != nullptr;
    const shared::items::ItemDef& def = c.db.items[q.item];
    const engine::Entity head = spawn_parts(c.commands, box, std::tuple{ui::IgnorePicking{}, row(14)});
    ui::Node frame = centred();
    frame.width = px(76);
    frame.height = px(76);
    frame.flex_shrink = 0;
    const engine::Entity slot = spawn_parts(c.commands, head, std::tuple{ui::IgnorePicking{}, frame}, picture(c.art.at(kSlot)));
    c.icon_in(slot, q.item, 64);
    ui::Node col = column(2);
    // The text column takes the width left beside the icon and cuts what is too long, so a long
    // description can't widen the box.
    col.overflow = ui::Overflow::Clip;
    col.flex_grow = 1;
    const engine::Entity info = spawn_parts(c.commands, head, std::tuple{ui::IgnorePicking{}, col});
    const engine::Entity names = spawn_parts(c.commands, info, std::tuple{ui::IgnorePicking{}, row(8)});
    ui::Node badge;
    badge.padding.left = badge.padding.right = px(6);
    badge.border = ui::Edges::all(px(1));
    const Colour badge_colour = selling ? kRose : kGold;
    const engine::Entity b = spawn_parts(
        c.commands, names,
        std::tuple{ui::IgnorePicking{}, badge, ui::BorderColour{badge_colour.with_alpha(0.6f)}, ui::BackgroundColour{kBadgeGround}});
    c.text_in(b, std::string(c.lang.get(selling ? "shop.sell" : "shop.buy")), 12, badge_colour);
    // A sale names the actual stack in the bag; a purchase has no stack yet, so its name comes
    // from the item's definition.
    const std::string name = selling ? inventory_ui::item_name(c.lang, c.db, *c.inventory.bag[sold->slot])
                                     : std::string(c.lang.get(shared::items::name_key(def.key)));
    c.text_in(names, name, 19, kGold);
    c.text_in(info, std::string(c.lang.get(shared::items::desc_key(def.key))), 13, kMuted);
    const Limit* limit = c.limits.find(q.item);
    // Sold out is no offer: it must not wear the colour of what can be bought.
    const bool sold_out = !selling && limit && limit->left == 0;
    // For a sale this is the count of the picked stack alone, not the sum of that item over the
    // whole bag.
    c.text_in(info,
              selling ? c.lang.format("shop.have", {{"count", c.inventory.bag[sold->slot]->count}})
                      : buy_status(c, def, limit),
              14, sold_out ? kRed : kGreen);
    c.text_in(info, unit_line(c, q, def, selling), 13, kMuted);

    const engine::Entity counts = spawn_parts(c.commands, box, std::tuple{ui::IgnorePicking{}, row(8)});
    const engine::Entity fewer = button(c, counts, ShopButton{ShopButton::Fewer{}}, small_button_node(32), kSmallButton, 6);
    c.text_in(fewer, "\u2212", 22, kCream);
    ui::Node count_box = centred();
    count_box.width = px(56);
    count_box.height = px(32);
    const engine::Entity qty =
        spawn_parts(c.commands, counts, std::tuple{ui::IgnorePicking{}, count_box}, picture(c.art.at(kCountBox), even(6)));
    // Taken from the quote rather than the pick, so the number agrees with the label below and the
    // total on the plate, which use the same quote.
    c.text_in(qty, std::to_string(q.count), 16, kCream);
    const engine::Entity more = button(c, counts, ShopButton{ShopButton::More{}}, small_button_node(32), kSmallButton, 6);
    c.text_in(more, "+", 22, kCream);
    const engine::Entity most = button(c, counts, ShopButton{ShopButton::Most{}}, small_button_node(), kSmallButton, 6);
    c.text_in(most, std::string(c.lang.get(selling ? "shop.all" : "shop.most")), 15, kCream);

    const engine::Entity confirm_row = spawn_parts(c.commands, box, std::tuple{ui::IgnorePicking{}, row(12)});
    ui::Node big = centred();
    big.height = px(40);
    big.flex_grow = 1;
    const engine::Entity confirm = button(c, confirm_row, ShopButton{ShopButton::Confirm{}}, big, kBigButton, 6);
    std::string label;
    Colour colour = kRed;
    // The sale is tested before q.ok, so its label stays the same even when the quote is not ok
    // and only the colour fades. A purchase that is not ok shows its reason in the red set above.
    if (selling) {
        label = c.lang.format("shop.sell_n", {{"count", q.count}});
        colour = kRose;
    } else if (q.ok) {
        label = c.lang.format("shop.buy_n", {{"count", q.count}});
        colour = kGold;
    } else {
        label = std::string(c.lang.get(blocked_key(q.blocked)));
    }
    // Waiting for the answer: the same label greyed with an ellipsis, in the same place.
    if (c.waiting) label += " \u2026";
    // Fades for either cause, a quote that is not ok or a request on its way, and returns to full
    // strength only when neither holds.
    c.text_in(confirm, label, 18, colour.with_alpha(q.ok && !c.waiting ? 1.0f : 0.6f));
    gold_row(c, confirm_row);
}

// ---- price plate ---------------------------------------------------------------------------

void price_plate(Ctx& c, engine::Entity panel, const ShopPick& pick, const std::optional<Quote>& q) {
    const engine::Entity plate = spawn_parts(c.commands, panel, std::tuple{ui::IgnorePicking{}, centred(row(8, absolute(100, 570, 260, 38)))},
                                             picture(c.art.at(kSmallButton), even(6)));
    // Without a quote there is no total to show, so the plate carries a prompt and no coin.
    if (!q) {
        c.text_in(plate, std::string(c.lang.get("shop.pick_price")), 15, kMuted);
        return;
    }
    const bool selling = std::holds_alternative<ShopPick::Sell>(pick.picked);
    c.text_in(plate, std::string(c.lang.get(selling ? "shop.earn_label" : "shop.price_label")), 15, kCream);
    c.coin_in(plate);
    // The same colours as the confirm label: rose for a sale, gold for a purchase that can be
    // made, red for one that can't.
    c.text_in(plate, c.gold(q->total), 18, selling ? kRose : (q->ok ? kGold : kRed));
}

// ---- the tree ------------------------------------------------------------------------------

void build(Ctx& c, const shared::workers::ShopDef& def, const ShopPick& pick, float offset, bool wide) {
    // Spawns the whole tree from parent to child, because each part needs the entity it hangs
    // from. Siblings spawned later are drawn over earlier ones.
    ui::Node root_node = centred();
    root_node.position = ui::Position::Absolute;
    root_node.width = ui::percent(100);
    root_node.height = ui::percent(100);
    // The root covers the full screen only to place the panel; it ignores picking so that the
    // pointer still reaches what lies outside the panel.
    const engine::Entity root =
        spawn_parts(c.commands, {}, std::tuple{ShopWindow{}, ui::GlobalZIndex{6}, ui::IgnorePicking{}, root_node});
    ui::Node panel_node;
    // The offsets below are measured in this unscaled size of 460 by 640. kScale then shrinks the
    // drawn panel as a whole, to about 354 by 493.
    panel_node.width = px(460);
    panel_node.height = px(640);
    panel_node.margin.bottom = px(64);
    panel_node.margin.right = px(wide ? kWideMargin : 0);
    const engine::Entity panel = spawn_parts(
        c.commands, root,
        std::tuple{ui_kit::UiPanel{}, ui::RelativeCursorPosition{}, ui::Interaction::None,
                   ui::WindowLayer{std::string(screen::windows::kShop)},
                   ui::BoxShadow{Colour::srgb(0, 0, 0, 0.6f), {0, 6}, 4, 12}, ui::UiTransform{kScale}, panel_node},
        picture(c.art.at(kFrame), even(14)));
    // The observer belongs to this panel entity and goes with it when the window is despawned, so
    // it has to be attached again on each rebuild.
    c.commands.entity(panel).observe(drop_to_sell);

    ui::Node head = row(14, absolute(20, 12, 420, 60));
    head.padding.left = px(10);
    const engine::Entity header =
        spawn_parts(c.commands, panel, std::tuple{ui::IgnorePicking{}, head}, picture(c.art.at(kHeader), even(6)));
    ui::Node emblem_box = centred();
    emblem_box.width = px(58);
    emblem_box.height = px(48);
    emblem_box.flex_shrink = 0;
    const engine::Entity emblem =
        spawn_parts(c.commands, header, std::tuple{ui::IgnorePicking{}, emblem_box}, picture(c.art.at(kInset), even(8)));
    const ui_kit::IconNode icon = ui_kit::icon_node(c.images, c.art.at(kEmblem));
    spawn_parts(c.commands, emblem, std::tuple{ui::IgnorePicking{}, icon.node, icon.picture, icon.icon});
    // Tight lines: at the font's own spacing the two lines overflow the 60-pixel
    // header and the keeper's name is cut by the divider.
    const engine::Entity names = spawn_parts(c.commands, header, std::tuple{ui::IgnorePicking{}, column(0)});
    auto title = text(std::string(c.lang.get("shop.name." + c.shop.shop)), 28, kTitle, c.font, {},
                      ui::TextShadow{{2, 2}, Colour::srgb(0, 0, 0, 1)});
    // The text parts come back as a tuple, so the line height can be changed before they are
    // spawned. Lines of 30 and 16 take 46 of the header's 60 pixels.
    std::get<ui::TextFont>(title).line_height = 30;
    spawn_parts(c.commands, names, std::move(title));
    auto keeper = text(std::string(c.lang.get(c.shop.title)), 14, kMuted, c.font);
    std::get<ui::TextFont>(keeper).line_height = 16;
    spawn_parts(c.commands, names, std::move(keeper));

    ui::UiImage divider;
    divider.sliced = true;
    divider.slice.border = {6, 6, 0, 0};
    spawn_parts(c.commands, panel,
                std::tuple{ui::IgnorePicking{}, absolute(12, 72, 436, 18), divider, ui_kit::IconImage{c.art.at(kDivider), true}});
    button(c, panel, ShopButton{ShopButton::Close{}}, absolute(388, 22, 40, 40), kCloseButton, 0);
    build_grid(c, panel, def, pick, offset);
    // Spawned after the grid so that it is drawn over its upper right corner; ignoring picking
    // keeps the slots beneath it pressable.
    spawn_parts(c.commands, panel, std::tuple{ui::IgnorePicking{}, absolute(394, 92, 40, 40)}, picture(c.art.at(kGridOrnament)));

    ui::Node box_node = column(8, absolute(28, 366, 404, 196));
    box_node.padding = ui::Edges::axes(px(16), px(12));
    const engine::Entity box =
        spawn_parts(c.commands, panel, std::tuple{ui::IgnorePicking{}, box_node}, picture(c.art.at(kInset), even(8)));
    // Quoted once and handed to both the info box and the price plate, so the two can't disagree.
    // An empty quote selects the greeting.
    const std::optional<Quote> q = quote(pick, pick.count, c.inventory, c.db, c.limits);
    if (q) item_state(c, box, pick, *q);
    else greeting(c, box, def);
    price_plate(c, panel, pick, q);

    // The chain and the corners reach past the panel's edges, the chain by 12 pixels on the left,
    // so the panel must not clip its children.
    spawn_parts(c.commands, panel, std::tuple{ui::IgnorePicking{}, absolute(-12, 62, 32, 112)}, picture(c.art.at(kChain)));
    spawn_parts(c.commands, panel, std::tuple{ui::IgnorePicking{}, absolute(-8, 628, 24, 32)}, picture(c.art.at(kCorner)));
    spawn_parts(c.commands, panel, std::tuple{ui::IgnorePicking{}, absolute(444, 628, 24, 32)}, picture(c.art.at(kCorner)));
}

}  // namespace

// Works in three steps: settle the pick and the scroll offset, leave early if nothing shown has
// changed, then despawn the old tree and build a new one. The pick comes first because changing it
// is itself a reason to rebuild.
void rebuild_window(engine::Local<WindowState> state, engine::Res<npc::OpenShop> shop,
                    engine::Res<inventory::LocalInventory> inventory, engine::Res<shared::items::ItemDb> db,
                    engine::Res<shared::lang::Lang> lang, engine::OptRes<inventory::ItemIcons> icons,
                    engine::Res<ui_paint::UiArt> art, engine::Res<engine::Assets<engine::Image>> images,
                    engine::OptResMut<ui::FontFiles> font_files, engine::OptRes<ui::UiFonts> fonts,
                    engine::Query<const engine::Window, engine::With<engine::PrimaryWindow>> windows,
                    engine::OptRes<ui::UiScale> scale, engine::Res<ShopLimits> limits, engine::ResMut<ShopPick> pick,
                    engine::ResMut<ShopScroll> scroll, engine::Query<engine::Entity, engine::With<ShopWindow>> roots,
                    engine::Res<ShopPending> wait, engine::Commands commands, SfxWriter sfx) {
    const bool shop_changed = shop.is_changed();
    if (shop_changed) {
        // Another shop, or closing this one, starts without a pick and at the top of the list.
        // Both are written only when they differ, so an equal value isn't marked as changed.
        pick.set_if_neq(ShopPick{});
        if (scroll.read().offset != 0) scroll->offset = 0;
    }
    // A pick that can no longer be quoted is dropped here, before the change test below, so the
    // greeting replaces it in the same run.
    if (!std::holds_alternative<std::monostate>(pick.read().picked) &&
        !quote(pick.read(), pick.read().count, inventory->inventory, *db, *limits))
        pick.set_if_neq(ShopPick{});

    const engine::Window* window = windows.single();
    // A missing scale or one of zero or less counts as 1, which also keeps the division below
    // sound.
    const float ui_scale = scale && scale->scale > 0 ? scale->scale : 1.0f;
    const bool wide = window && window->logical_size().x / ui_scale >= kWideMinWidth;
    // The icons' arrival counts as a change: a window asked for before them is built now.
    const bool icons_arrived = icons && icons.is_added();
    // Scrolling is not among the reasons, so turning the wheel doesn't rebuild the tree. The width
    // matters only when it crosses the wide limit, not at each resize.
    if (!shop_changed && !inventory.is_changed() && !pick.is_changed() && !limits.is_changed() && !icons_arrived &&
        !wait.is_changed() && wide == state->wide)
        return;
    state->wide = wide;

    bool had_window = false;
    for (engine::Entity e : roots) {
        had_window = true;
        commands.entity(e).despawn();
    }
    // With the shop closed, or the icons not there yet, the old tree is gone and none is built.
    // The closing sound needs a window that was really open.
    if (!shop->shop || !icons) {
        if (had_window) panel_io::play(sfx, "ui.window_close");
        return;
    }
    auto def = db->shops.find(shop->shop->shop);
    if (def == db->shops.end()) return;
    // Silent when an open window is merely refreshed, for example after a purchase; a window that
    // had to wait for its icons still gets its sound when it appears.
    if (shop_changed || !had_window) panel_io::play(sfx, "ui.window_open");

    Ctx c{commands, *art, *images, *icons, *lang, *db, inventory->inventory, *limits, *shop->shop, wait->waiting(), {}};
    // The font name starts empty and stays so when the font resources are absent or the file can't
    // be loaded; only the failed load is logged, and the window is built either way.
    if (font_files && fonts && fonts->fonts) {
        const auto path = std::filesystem::path(shared::assets_dir()) / "fonts/Kanit-Medium.ttf";
        if (auto family = ui::font_from_path(*fonts->fonts, *font_files, path)) c.font = *family;
        else engine::log::warn("client::shop_ui", "{}; the shop window uses the default font", family.error());
    }
    build(c, def->second, pick.read(), scroll.read().offset, wide);
}

}  // namespace client::shop_ui
