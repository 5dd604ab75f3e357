// The bag windows' plugin and what it builds once after start-up: both windows with their
// equipment slots, stat box, grids, tabs and footers, the tooltip and drag-ghost roots, the two
// HUD buttons, and the developer fake inventory.
//
// Sections: node pieces · builders (window, slot, grid) · spawning · fake inventory · plugin.
#include <cstdlib>
#include <string>
#include <tuple>

#include "client/common/play_end.hpp"
#include "client/inventory/inventory_ui_systems.hpp"
#include "client/ui_kit/keep_apart.hpp"
#include "client/ui_kit/screen.hpp"
#include "engine/log.hpp"
#include "shared/data_pack.hpp"
#include "shared/items_rules.hpp"

namespace client::inventory_ui {

namespace {

namespace ui = engine::ui;
using ui::Colour;
using ui::px;
using Image = engine::Handle<engine::Image>;

// Everything inside a panel is laid out in unscaled units and shrunk by the panel's transform: the
// 748 by 712 bag window is drawn at about 576 by 548.
constexpr float kPanelScale = 0.77f;
constexpr float kBagWidth = 748, kMallWidth = 484, kPanelHeight = 712;

// ---- node pieces -------------------------------------------------------------------------------

ui::Node absolute(float left, float top, float width, float height) {
    ui::Node n;
    n.position = ui::Position::Absolute;
    n.left = px(left);
    n.top = px(top);
    n.width = px(width);
    n.height = px(height);
    return n;
}

ui::Node centred(ui::Node n) {
    n.align_items = ui::AlignItems::Centre;
    n.justify_content = ui::JustifyContent::Centre;
    return n;
}

// Takes and returns the node by value, so it can wrap absolute() and turn a placed box into a row
// in one expression. Only the left padding is set; the other sides keep what the node had.
ui::Node row(ui::Node n, float left_padding, float gap) {
    n.direction = ui::Direction::Row;
    n.align_items = ui::AlignItems::Centre;
    n.padding.left = px(left_padding);
    n.column_gap = gap;
    return n;
}

// A text that does not wrap and is not picked, with the engine's default shadow.
auto text(std::string value, float size, Colour colour, ui::Node node = {}, std::string family = {}) {
    // Each part has its own type because callers replace single parts with
    // std::get<ui::TextShadow> or std::get<ui::TextLayout>, which stops compiling if a type
    // appears twice.
    return std::tuple{ui::Text{std::move(value)},
                      ui::TextFont{std::move(family), size},
                      ui::TextColour{colour},
                      ui::TextShadow{},
                      ui::TextLayout{ui::Justify::Left, ui::LineBreak::NoWrap},
                      ui::IgnorePicking{},
                      std::move(node)};
}

// An interface-art picture drawn whole, or nine-sliced with `border` on every side.
auto picture(Image image, std::optional<float> border = {}) {
    ui::UiImage p;
    if (border) {
        p.sliced = true;
        p.slice.border = {*border, *border, *border, *border};
    }
    return std::tuple{p, ui_kit::IconImage{image, true}};
}

// One cell of the item icon atlas.
auto atlas_icon(const inventory::ItemIcons& icons, int cell) {
    ui::UiImage p;
    p.atlas_columns = icons.grid.columns;
    p.atlas_rows = icons.grid.rows;
    // The cell counts through the whole atlas and is passed on unchecked, so callers must give one
    // that exists in the grid.
    p.atlas_index = cell;
    return std::tuple{p, ui_kit::IconImage{icons.image, true}};
}

using ui_kit::spawn_in;
using ui_kit::spawn_parts;

// The icon ignores picking, so the pointer hits the button or box around it rather than the
// picture.
engine::Entity icon_in(engine::Commands& commands, engine::Entity parent, const engine::Assets<engine::Image>& images,
                       Image image) {
    ui_kit::IconNode icon = ui_kit::icon_node(images, image);
    return spawn_parts(commands, parent, std::tuple{ui::IgnorePicking{}, icon.node, icon.picture, icon.icon});
}

// ---- builders ----------------------------------------------------------------------------------

// The hotbar's band along the bottom (its 12 px lift, the 54 px slots and their numbers): the
// bags leave it free, so an item can be dragged from a bag onto a quick slot on a small screen.
constexpr float kWindowMargin = 4, kQuickBarBand = 88;

// `root` spans the screen and carries the window's visibility; `panel` is the visible frame that
// the contents are parented to.
struct Built {
    engine::Entity root, panel;
};

// Borrows everything but the title font, so it must not outlive the system call that builds the
// windows. An empty `title_font` means the default font.
struct Context {
    engine::Commands& commands;
    const ui_paint::UiArt& art;
    const engine::Assets<engine::Image>& images;
    const inventory::ItemIcons& icons;
    const shared::lang::Lang& lang;
    std::string title_font;
    std::string t(std::string_view key) const { return std::string(lang.get(key)); }
};

// Builds the frame both windows share: a full-screen root, the panel, the title plate and the
// ornaments. Positions on the right are reckoned from `w`, so one layout serves both widths. The
// caller fills the returned panel.
Built build_window(Context& c, WindowId id, std::string_view title, float w, bool open) {
    ui::Node root_node = centred({});
    root_node.position = ui::Position::Absolute;
    root_node.width = ui::percent(100);
    root_node.height = ui::percent(100);
    const auto number = static_cast<int>(id);
    const engine::Entity root =
        spawn_parts(c.commands, {}, std::tuple{BagWindow{id}, ui::GlobalZIndex{5 + number}, ui::IgnorePicking{},
                                               open ? ui::Visibility::Inherited : ui::Visibility::Hidden, root_node});
    ui::Node panel_node;
    panel_node.width = px(w);
    panel_node.height = px(kPanelHeight);
    // The root centres the panel together with this margin, so the panel sits 32 units above the
    // middle of the screen.
    panel_node.margin.bottom = px(64);
    const engine::Entity panel = spawn_parts(
        c.commands, root,
        std::tuple{ui_kit::UiPanel{}, ui::RelativeCursorPosition{}, ui::Interaction::None,
                   ui::WindowLayer{std::string(id == WindowId::Bag ? screen::windows::kBag : screen::windows::kMallBag),
                                   kWindowMargin, kQuickBarBand},
                   ui::BoxShadow{Colour::srgb(0, 0, 0, 0.6f), {0, 6}, 4, 12}, ui::UiTransform{kPanelScale}, panel_node},
        picture(c.art.at(0), 14.0f));

    const engine::Entity plate =
        spawn_parts(c.commands, panel, std::tuple{row(absolute(20, 12, w - 40, 60), 10, 14)}, picture(c.art.at(13), 6.0f));
    ui::Node box = centred({});
    box.width = px(58);
    box.height = px(48);
    const engine::Entity icon_box = spawn_parts(c.commands, plate, std::tuple{box}, picture(c.art.at(14), 8.0f));
    icon_in(c.commands, icon_box, c.images, c.art.at(26));
    auto title_text = text(c.t(title), 30, Colour::srgb(0.90f, 0.84f, 0.70f), {}, c.title_font);
    std::get<ui::TextShadow>(title_text) = ui::TextShadow{{2, 2}, Colour::srgb(0, 0, 0, 1)};
    // Titles may break between words, unlike the other texts here, so a long translation can take
    // a second line on the plate.
    std::get<ui::TextLayout>(title_text).linebreak = ui::LineBreak::WordBoundary;
    spawn_in(c.commands, plate, std::move(title_text));

    // Built by hand because picture() gives every side the same border, while this strip needs two
    // sides left at zero.
    ui::UiImage divider;
    divider.sliced = true;
    divider.slice.border = {6, 6, 0, 0};
    spawn_parts(c.commands, panel, std::tuple{absolute(12, 72, w - 24, 18), divider, ui_kit::IconImage{c.art.at(6), true}});
    spawn_parts(c.commands, panel, std::tuple{CloseButton{id}, ui::Interaction::None, absolute(w - 72, 22, 40, 40)},
                picture(c.art.at(5)));
    spawn_parts(c.commands, panel, std::tuple{ui::IgnorePicking{}, absolute(-12, 62, 32, 112)}, picture(c.art.at(23)));
    // The corner pieces start at 700 and are 32 high, so they hang 20 units below the panel's 712.
    spawn_parts(c.commands, panel, std::tuple{ui::IgnorePicking{}, absolute(-8, 700, 24, 32)}, picture(c.art.at(24)));
    spawn_parts(c.commands, panel, std::tuple{ui::IgnorePicking{}, absolute(w - 16, 700, 24, 32)}, picture(c.art.at(24)));
    return {root, panel};
}

// What build_slot needs for one slot. `cell` is set for grid slots and left empty for equipment,
// which has no pages.
struct SlotSpec {
    SlotSource source = SlotSource::Bag;
    std::uint8_t index = 0;
    std::optional<Cell> cell;
    Image normal, lit;
    ui::Node node;
    float icon_size = 64;
};

// Indexed by equipment slot number, so the order must match EquipSlot and kEquipPlaces; a
// reordering here would put the wrong label on a place.
constexpr std::array<std::string_view, 11> kEquipKeys = {"equip.head", "equip.body",  "equip.weapon", "equip.back",
                                                         "equip.hands", "equip.feet", "equip.ring",   "equip.neck",
                                                         "equip.bow",   "equip.axe",  "equip.rod"};

// Builds the slot with its icon, optional label and count, then ties them together. The children
// come first because SlotView stores their entities, which the observers use to find the icon and
// the slot's contents. Icon and texts ignore picking, so the slot itself is the target of pointer
// events.
engine::Entity build_slot(Context& c, engine::Entity parent, SlotSpec spec) {
    const engine::Entity slot =
        spawn_parts(c.commands, parent, std::tuple{ui::Interaction::None, centred(spec.node)}, picture(spec.normal));
    ui::Node icon_node;
    icon_node.position = ui::Position::Absolute;
    icon_node.width = px(spec.icon_size);
    icon_node.height = px(spec.icon_size);
    // Starts hidden on atlas cell 0, which is only a filler until the slot is refreshed with a
    // real item.
    const engine::Entity icon = spawn_parts(c.commands, slot, std::tuple{ui::IgnorePicking{}, ui::Visibility::Hidden, icon_node},
                                            atlas_icon(c.icons, 0));
    std::optional<engine::Entity> label;
    // The bounds check keeps an equipment index without a key from reading past the table; such a
    // slot simply has no label.
    if (spec.source == SlotSource::Equipment && spec.index < kEquipKeys.size())
        label = spawn_parts(c.commands, slot, std::tuple{ui::Visibility::Inherited},
                            text(c.t(kEquipKeys[spec.index]), 12, colour::kDim.with_alpha(0.55f)));
    ui::Node count_node;
    // Placed absolutely in the lower right corner, so the count takes no part in the slot's
    // centring and does not push the label aside.
    count_node.position = ui::Position::Absolute;
    count_node.right = px(8);
    count_node.bottom = px(5);
    auto count_text_parts = text({}, 14, colour::kLight, count_node);
    std::get<ui::TextShadow>(count_text_parts) = ui::TextShadow{{1, 1}, Colour::srgb(0, 0, 0, 1)};
    const engine::Entity count = spawn_in(c.commands, slot, std::move(count_text_parts));

    auto e = c.commands.entity(slot);
    e.insert(SlotView{icon, count, label, spec.source, spec.index}, SlotFrame{spec.normal, spec.lit});
    if (spec.cell) e.insert(*spec.cell);
    // The observers sit on each slot entity and rely on the SlotView inserted just above: they
    // look it up from the event's target and return when it is missing.
    e.observe(on_over).observe(on_out).observe(on_click).observe(on_drag_start).observe(on_drag).observe(on_drop).observe(
        on_drag_end);
    return slot;
}

// Builds one page of slots, the tabs beside it and the footer below. No slots are made for the
// other pages: a tab changes the number in Pages, and the same entities serve each page. Returns
// the footer so the caller can append its own balance.
engine::Entity build_grid(Context& c, engine::Entity panel, Grid grid, float x) {
    // The grid itself is exactly four 72-pixel columns wide, centred in its box.
    const engine::Entity box =
        spawn_parts(c.commands, panel, std::tuple{centred(absolute(x, 96, 360, 540))}, picture(c.art.at(14), 8.0f));
    ui::Node cells;
    cells.display = ui::Display::Grid;
    cells.grid_columns = 4;
    // Four columns and three gaps make 288 + 24 = 312, which leaves 24 units on each side of the
    // 360-wide box.
    cells.width = px(4 * 72 + 3 * 8);
    cells.row_gap = 8;
    cells.column_gap = 8;
    const engine::Entity grid_box = spawn_parts(c.commands, box, std::tuple{cells});
    const auto source = grid == Grid::Bag ? SlotSource::Bag : SlotSource::MallBag;
    for (std::uint32_t i = 0; i < kPageCells; ++i) {
        ui::Node cell;
        cell.width = px(72);
        cell.height = px(72);
        // The slot index starts equal to the cell number, as on the first page. It is narrowed to
        // 8 bits, so a page must not hold more than 256 cells.
        build_slot(c, grid_box, {source, static_cast<std::uint8_t>(i), Cell{i, grid}, c.art.at(7), c.art.at(8), cell, 64});
    }
    const std::size_t tabs = grid == Grid::Bag ? kBagTabs : kMallTabs;
    for (std::uint32_t k = 0; k < tabs; ++k) {
        // Tabs stand 2 units right of the grid box, which ends at x + 360. They are 46 high and 52
        // apart: the first starts at 110, the second at 162, with a gap of 6 between them.
        const engine::Entity tab =
            spawn_parts(c.commands, panel,
                        std::tuple{PageButton{k, grid}, PageLabel{k, grid}, ui::Interaction::None,
                                   centred(absolute(x + 362, 110 + 52.0f * static_cast<float>(k), 36, 46))},
                        picture(c.art.at(16), 6.0f));
        // The label shows k + 1 while PageButton and PageLabel hold k, so page 0 reads as 1.
        // PageLabel is on both the tab and its text, so both can be found for the same page.
        if (grid == Grid::Bag)
            spawn_parts(c.commands, tab, std::tuple{PageLabel{k, grid}}, text(std::to_string(k + 1), 18, colour::kDim));
        else
            spawn_parts(c.commands, tab, std::tuple{PageLabel{k, grid}},
                        text(c.lang.format("mall.tab", {shared::lang::Arg("page", k + 1)}), 16, colour::kCyan));
        // This observer acts only during a moving drag; merely hovering over a tab turns no page.
        c.commands.entity(tab).observe(turn_page_while_dragging);
    }
    spawn_parts(c.commands, panel, std::tuple{ui::IgnorePicking{}, absolute(x + 316, 100, 40, 40)}, picture(c.art.at(25)));
    const engine::Entity footer =
        spawn_parts(c.commands, panel, std::tuple{row(absolute(x, 638, 400, 46), 14, 10)}, picture(c.art.at(14), 8.0f));
    icon_in(c.commands, footer, c.images, c.art.at(36));
    ui::Node count;
    // A fixed width keeps what follows in the footer in place when the number of digits changes.
    count.width = px(76);
    spawn_parts(c.commands, footer,
                std::tuple{FooterText{grid == Grid::Bag ? FooterKind::BagCount : FooterKind::MallCount}},
                text({}, 18, colour::kDim, count));
    return footer;
}

// Takes a cell of the item icon atlas, whereas icon_in takes a whole interface picture; the two
// numberings are unrelated.
engine::Entity footer_icon(Context& c, engine::Entity parent, int cell, float size) {
    ui::Node n;
    n.width = px(size);
    n.height = px(size);
    return spawn_parts(c.commands, parent, std::tuple{ui::IgnorePicking{}, n}, atlas_icon(c.icons, cell));
}

// Gives back a bare button with no tag or content. The caller must insert the component that
// identifies it and add the icon and text.
engine::Entity button(Context& c, engine::Entity panel, float left, float top) {
    ui::Node n = centred(absolute(left, top, 124, 38));
    n.column_gap = 6;
    return spawn_parts(c.commands, panel, std::tuple{ui::Interaction::None, n}, picture(c.art.at(1), 6.0f));
}

struct EquipPlace {
    float left, top;
};
// Left and top corners in panel units, by equipment slot number. Places are 60 wide, so the one at
// left 142 is centred on 172, the middle of the equipment box that runs from 46 to 298.
constexpr std::array<EquipPlace, 11> kEquipPlaces = {{{142, 154}, {65, 192}, {58, 270}, {220, 192}, {62, 348},
                                                      {142, 382}, {226, 270}, {222, 348}, {70, 456}, {142, 456},
                                                      {214, 456}}};

// The HUD buttons: top left, black at 55 %, a transparent 1-pixel border.
engine::Entity hud_button(engine::Commands& commands) {
    ui::Node n = absolute(0, 12, 0, 36);
    // Replaces the zero width given to absolute() above, so the button grows with its icon and
    // count.
    n.width = ui::kAuto;
    n.padding = ui::Edges::axes(px(8), px(0));
    n.border = ui::Edges::all(px(1));
    n.align_items = ui::AlignItems::Centre;
    n.column_gap = 6;
    return commands
        .spawn(ui::Interaction::None, ui_kit::UiPanel{}, ui_kit::KeepClear{}, ui::RelativeCursorPosition{},
               ui::BackgroundColour{Colour::srgb(0, 0, 0, 0.55f)}, ui::BorderColour{Colour::transparent()}, n)
        .id();
}

}  // namespace

// ---- spawning ----------------------------------------------------------------------------------

void spawn_window(engine::Res<inventory::ItemIcons> icons, engine::Res<ui_paint::UiArt> art,
                  engine::Res<engine::Assets<engine::Image>> images, engine::OptResMut<engine::ui::FontFiles> font_files,
                  engine::OptRes<engine::ui::UiFonts> fonts, engine::Res<shared::lang::Lang> lang, engine::Commands commands) {
    Context c{commands, *art, *images, *icons, *lang, {}};
    // Without either font resource the titles quietly keep the default font; only a file that
    // fails to load is logged. This must come before build_window, which copies the family into
    // the title text.
    if (font_files && fonts && fonts->fonts) {
        const auto path = std::filesystem::path(shared::assets_dir()) / "fonts/Kanit-Medium.ttf";
        if (auto family = ui::font_from_path(*fonts->fonts, *font_files, path))
            c.title_font = *family;
        else
            engine::log::warn("client::inventory_ui", "{}; window titles use the default font", family.error());
    }
    // Only the exact value "1" opens the bag at start; "true" leaves it closed. The null test has
    // to come first, because a string_view cannot be built from a null pointer.
    const char* open_env = std::getenv("TOVEL_OPEN_INVENTORY");
    const bool open = open_env && std::string_view(open_env) == "1";

    const Built bag = build_window(c, WindowId::Bag, "inventory.title", kBagWidth, open);
    commands.entity(bag.root).insert(InventoryWindow{});
    commands.entity(bag.panel).insert(InventoryPanel{});
    spawn_parts(commands, bag.panel, std::tuple{absolute(46, 96, 252, 588)}, picture(art->at(14), 8.0f));
    const engine::Entity header =
        spawn_parts(commands, bag.panel, std::tuple{row(absolute(58, 106, 228, 40), 12, 10)}, picture(art->at(15), 6.0f));
    icon_in(commands, header, *images, art->at(28));
    spawn_in(commands, header, text(c.t("inventory.equipment"), 19, colour::kLight));
    // This picture lies behind several equipment places, so it ignores picking and cannot take
    // their pointer events.
    spawn_parts(commands, bag.panel, std::tuple{ui::IgnorePicking{}, absolute(96, 150, 152, 296)}, picture(art->at(22)));
    // `s` selects the place, the label key and, through SlotView, the EquipSlot that a click
    // unequips, so the three must agree on the numbering.
    for (std::uint8_t s = 0; s < kEquipPlaces.size(); ++s)
        build_slot(c, bag.panel,
                   {SlotSource::Equipment, s, std::nullopt, art->at(9), art->at(10),
                    absolute(kEquipPlaces[s].left, kEquipPlaces[s].top, 60, 60), 48});

    ui::Node stats = absolute(60, 524, 224, 148);
    stats.direction = ui::Direction::Column;
    stats.padding = {px(14), px(14), px(8), px(8)};
    const engine::Entity stats_box = spawn_parts(commands, bag.panel, std::tuple{stats}, picture(art->at(14), 8.0f));
    constexpr std::array<std::string_view, 4> kStatKeys = {"stat.attack", "stat.defense", "stat.health", "stat.speed"};
    // `k` picks the text key, the picture (32 to 35) and the Stat value together, so the key order
    // must follow the enum. Four rows of 33 fill 132 of the box's 148, leaving 16 for padding;
    // rows do not shrink, and the dividing line is skipped above the first.
    for (std::uint8_t k = 0; k < 4; ++k) {
        ui::Node r = row({}, 0, 10);
        r.height = px(33);
        r.flex_shrink = 0;
        if (k > 0) r.border.top = px(2);
        const engine::Entity stat_row =
            spawn_parts(commands, stats_box, std::tuple{r, ui::BorderColour{Colour::srgb(0.20f, 0.18f, 0.16f)}});
        ui::Node icon_box = centred({});
        icon_box.width = px(28);
        icon_in(commands, spawn_parts(commands, stat_row, std::tuple{icon_box}), *images, art->at(32 + k));
        ui::Node name;
        name.flex_grow = 1;
        spawn_in(commands, stat_row, text(c.t(kStatKeys[k]), 17, colour::kLight, name));
        spawn_parts(commands, stat_row, std::tuple{StatText{static_cast<Stat>(k)}}, text({}, 17, colour::kLight));
    }

    // At 313 the grid box ends at 673 and its tabs at 711, inside the 748-wide panel. The mall
    // grid at 46 ends its tabs at 444 of 484.
    const engine::Entity bag_footer = build_grid(c, bag.panel, Grid::Bag, 313);
    footer_icon(c, bag_footer, 0, 32);
    spawn_parts(commands, bag_footer, std::tuple{FooterText{FooterKind::Gold}}, text({}, 17, colour::kGold));
    // A child of the panel rather than of the footer, so its position is in panel units: it covers
    // 586 to 710, within the footer's 313 to 713.
    const engine::Entity sort = button(c, bag.panel, 586, 642);
    commands.entity(sort).insert(SortButton{});
    icon_in(commands, sort, *images, art->at(27));
    spawn_in(commands, sort, text(c.t("inventory.sort"), 16, colour::kLight));

    // Starts hidden whatever the environment says; the variable read above opens the bag window
    // only.
    const Built mall = build_window(c, WindowId::MallBag, "mallbag.title", kMallWidth, false);
    const engine::Entity mall_footer = build_grid(c, mall.panel, Grid::MallBag, 46);
    footer_icon(c, mall_footer, 126, 32);
    spawn_parts(commands, mall_footer, std::tuple{FooterText{FooterKind::MallBalance}}, text({}, 17, colour::kCyan));
    const engine::Entity shop = button(c, mall.panel, 322, 642);
    commands.entity(shop).insert(MallShopButton{});
    footer_icon(c, shop, 126, 28);
    spawn_in(commands, shop, text(c.t("mallbag.shop"), 16, colour::kLight));

    // No height is set, so the tooltip grows with its lines. It is spawned without a parent, which
    // keeps a window's visibility and scale from applying to it.
    ui::Node tip;
    tip.position = ui::Position::Absolute;
    tip.width = px(250);
    tip.direction = ui::Direction::Column;
    tip.row_gap = 3;
    tip.padding = {px(16), px(16), px(12), px(12)};
    spawn_parts(commands, {}, std::tuple{Tooltip{}, ui::Visibility::Hidden, ui::GlobalZIndex{10}, ui::OverlayLayer{}, ui::IgnorePicking{}, tip},
                picture(art->at(1), 6.0f));
    // Must ignore picking: a ghost under the pointer would otherwise become the drop target in
    // place of the slot beneath it.
    spawn_parts(commands, {},
                std::tuple{DragGhost{}, ui::Visibility::Hidden, ui::GlobalZIndex{20}, ui::OverlayLayer{}, ui::IgnorePicking{},
                           absolute(0, 0, 64, 64)},
                atlas_icon(*icons, 0));
}

void spawn_bag_button(engine::Res<ui_paint::UiArt> art, engine::Res<engine::Assets<engine::Image>> images,
                      engine::Commands commands) {
    const engine::Entity b = hud_button(commands);
    commands.entity(b).insert(BagButton{});
    // The picture gets its own tag besides the button's, so it can be found without walking the
    // children.
    commands.entity(icon_in(commands, b, *images, art->at(38))).insert(BagButtonIcon{});
    auto count = text({}, 13, colour::kLight);
    std::get<ui::TextShadow>(count) = ui::TextShadow{{1.5f, 1.5f}, Colour::srgb(0, 0, 0, 0.85f)};
    spawn_parts(commands, b, std::tuple{BagButtonCount{}}, std::move(count));
}

void spawn_mall_bag_button(engine::Res<ui_paint::UiArt> art, engine::Res<engine::Assets<engine::Image>> images,
                           engine::Commands commands) {
    const engine::Entity b = hud_button(commands);
    commands.entity(b).insert(MallBagButton{});
    commands.entity(icon_in(commands, b, *images, art->at(39))).insert(MallBagButtonIcon{});
}

// ---- fake inventory ----------------------------------------------------------------------------

shared::items::Inventory fake_contents(const shared::items::ItemDb& db) {
    using shared::items::ItemStack;
    // An unknown key stops the program at once, so a renamed item shows up here instead of leaving
    // a gap in the test contents.
    auto index = [&](std::string_view key) {
        auto i = db.index_of(key);
        if (!i) engine::fatal(engine::log::format("unknown item {}", key));
        return *i;
    };
    shared::items::Inventory inv;
    const std::pair<std::string_view, std::uint32_t> bag[] = {
        {"slime_jelly", 12}, {"wolf_pelt", 3},      {"goblin_tooth", 7}, {"leather_vest", 1}, {"potion_small", 5},
        {"potion_large", 1}, {"iron_sword", 1},     {"wolfhide_cloak", 1}, {"wooden_club", 1}, {"grilled_fish", 4}};
    // Entries land in list order from slot 0, which puts the iron sword in slot 6, the one given a
    // level further down. Inserting an entry before it would move that level to another item.
    for (std::size_t i = 0; i < std::size(bag); ++i) inv.bag[i] = ItemStack{index(bag[i].first), bag[i].second, 0, 0, 0};
    for (std::string_view key :
         {"iron_helmet", "leather_vest", "quiver", "rusty_sword", "training_bow", "stone_axe", "fishing_rod"}) {
        const std::uint16_t item = index(key);
        // The item's own definition chooses the place, so an item that cannot be worn is skipped,
        // and of two sharing a place the later key wins.
        if (auto slot = shared::items::equip_slot_of(db.items[item]))
            inv.equipment[static_cast<std::size_t>(*slot)] = ItemStack{item, 1, 0, 0, 0};
    }
    // Skipped when no listed item filled the weapon place. The two levelled items get different
    // uids, 1 here and 2 below, so they stay distinct.
    if (auto& weapon = inv.equipment[static_cast<std::size_t>(shared::items::EquipSlot::Weapon)]) {
        weapon->uid = 1;
        weapon->level = 5;
        weapon->wear = 20;
    }
    if (auto& sixth = inv.bag[6]) {
        sixth->uid = 2;
        sixth->level = 3;
    }
    inv.gold = 450;
    return inv;
}

// Replaces the whole inventory once. A server snapshot received later overwrites it in turn, so
// the fake contents last only until then.
void fake_inventory(engine::Res<shared::items::ItemDb> db, engine::ResMut<inventory::LocalInventory> inventory) {
    inventory->inventory = fake_contents(*db);
}

// ---- plugin ------------------------------------------------------------------------------------

void InventoryUiPlugin::build(engine::App& app) const {
    // Registered here so that systems and observers which require these resources find them from
    // their first run.
    app.init_resource<PointerOverUi>().init_resource<Hovered>().init_resource<Dragging>().init_resource<Pages>();
    // The mall module owns these; the bag windows read them from the first frame.
    app.init_resource<mall::LocalMallBag>().init_resource<mall::MallView>();
    // The bag and mall-bag windows close with the session, and nothing stays hovered or held.
    play_end::hide_on_end<BagWindow>(app);
    play_end::reset_on_end<Hovered>(app);
    play_end::reset_on_end<Dragging>(app);
    // The variable is read when the run condition is evaluated in Startup, not while the plugin is
    // being built.
    app.add_systems(engine::Schedule::Startup, engine::systems(fake_inventory).run_if([] {
        const char* v = std::getenv("TOVEL_FAKE_INVENTORY");
        return v && std::string_view(v) == "1";
    }));
    // Spawning waits for PostStartup because spawn_window requires ItemIcons, which load_icons
    // inserts through commands during Startup.
    app.add_systems(engine::Schedule::PostStartup, engine::systems(spawn_window, spawn_bag_button, spawn_mall_bag_button));
    // Runs after picking so that it works from this frame's pointer result rather than the
    // previous one.
    app.add_systems(engine::Schedule::PreUpdate, engine::systems(track_pointer).after(engine::ui::UiSystems::Pick));
    // The chain puts input before display: windows toggle and buttons act first, then slots, stats
    // and tooltip refresh, so a press shows in the same frame.
    app.add_systems(engine::Schedule::Update,
                    engine::systems(toggle_window, follow_shop, press_buttons, refresh_slots, show_shop_pick, refresh_stats,
                                    refresh_tooltip, follow_cursor)
                        .chain());
    // These three have no order among themselves; they only need the window state that
    // toggle_window has settled for this frame.
    app.add_systems(engine::Schedule::Update,
                    engine::systems(place_bag_button, refresh_bag_button, refresh_mall_bag_button).after(&toggle_window));
}

}  // namespace client::inventory_ui
