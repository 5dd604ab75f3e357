// The bag windows' per-frame systems: pointer tracking, opening and closing, the shop and forge
// placement, page and button presses, filling slots, tabs and footers, lit frames, the stats,
// the tooltip and the ghost, and the HUD buttons; with the rules they apply.
//
// Sections: rules · pointer and windows · slots · stats · tooltip and cursor · HUD buttons.
#include <algorithm>
#include <cmath>

#include "client/common/item_text.hpp"
#include "client/ui_kit/screen.hpp"
#include "client/inventory/inventory_ui_systems.hpp"
#include "engine/log.hpp"

namespace client::inventory_ui {

namespace ui = engine::ui;
using shared::items::EquipSlot;
using shared::items::ItemStack;

// ---- rules -------------------------------------------------------------------------------------

std::uint32_t page_count(std::size_t slots) { return static_cast<std::uint32_t>((slots + kPageCells - 1) / kPageCells); }

// The result points into the inventory or mall list itself, so it holds only while that list stays
// unchanged. An index past the end, an empty slot and a missing mall bag all give null, which lets
// callers pass any index without checking it first.
const ItemStack* slot_stack(SlotSource source, std::size_t index, const shared::items::Inventory& inventory,
                            const mall::LocalMallBag* mall) {
    const shared::items::Slot* slot = nullptr;
    switch (source) {
        case SlotSource::Bag:
            if (index < inventory.bag.size()) slot = &inventory.bag[index];
            break;
        case SlotSource::Equipment:
            if (index < inventory.equipment.size()) slot = &inventory.equipment[index];
            break;
        case SlotSource::MallBag:
            if (mall && index < mall->slots.size()) slot = &mall->slots[index];
            break;
    }
    // Two tests are needed: the first asks whether the index named a slot, the second whether that
    // slot holds a stack. The address taken is of the stored stack, not of a copy that would die
    // on return.
    return slot && *slot ? &**slot : nullptr;
}

// The count wins over the level because both share one small text: 5 items give "5", a single item
// of level 3 gives "+3", and a single item without a level gives an empty text, as does an empty
// slot.
std::string count_text(const ItemStack* stack) {
    if (!stack) return {};
    if (stack->count >= 2) return std::to_string(stack->count);
    if (stack->level > 0) return "+" + std::to_string(stack->level);
    return {};
}

// The server is told a slot as one byte. Index 255 still fits; 256 would wrap to 0 in the cast and
// name a different slot, so it is refused with no value, which the caller has to check. The second
// argument only words the warning.
std::optional<std::uint8_t> wire_slot(std::size_t index, std::string_view what) {
    if (index <= 255) return static_cast<std::uint8_t>(index);
    engine::log::warn("client::inventory_ui", "bag slot {} cannot be named to the server (slots end at 255); {} refused",
                      index, what);
    return std::nullopt;
}

// With 24 slots, 24 used is red, 21 to 23 is gold and 20 is light. The full test has to come
// first: the subtraction below is unsigned and would wrap to a huge number if more were used than
// exist. A bag of no slots counts as full.
ui::Colour bag_count_colour(std::size_t used, std::size_t total) {
    if (used >= total) return colour::kRed;
    if (total - used <= 3) return colour::kGold;
    return colour::kLight;
}

// The tooltip sits 18 right of and below the pointer, pulled back to stay 4 inside the far edges.
// In a window 800 wide, a 200 wide tooltip for a pointer at 700 lands at 596, not 718. The outer
// maximum is applied last, so a tooltip larger than the window keeps its top left corner in view
// and overflows on the far side.
ui::Vec2 tooltip_place(ui::Vec2 at, ui::Vec2 tooltip, ui::Vec2 window) {
    return {std::max(4.0f, std::min(at.x + 18, window.x - tooltip.x - 4)),
            std::max(4.0f, std::min(at.y + 18, window.y - tooltip.y - 4))};
}

// The widths passed in already contain the gap after each button, and a width of 0 closes the row
// up over a missing button. The row starts at a fixed minimum or 6 past the health display,
// whichever is further right: unfolded with the display ending at 230, it starts at 236.
ButtonRow button_row(bool hp_folded, float hp_right, float bag_width, float mall_bag_width, float mall_width) {
    ButtonRow row;
    const float first = std::max(hp_folded ? 54.0f : 216.0f, hp_right + 6);
    row.top = hp_folded ? 0 : 12;
    row.height = hp_folded ? 30 : 36;
    // Each entry adds the widths before it, in the order bag, mall bag, mall, settings. Starting
    // at 236 with widths of 46 this gives 236, 282, 328 and 374. place_bag_button picks from this
    // array by the same order.
    row.left = {first, first + bag_width, first + bag_width + mall_bag_width,
                first + bag_width + mall_bag_width + mall_width};
    return row;
}

// The limit is in interface units, so the logical width is divided by the interface scale: 1600 at
// scale 2 counts as 800. A scale of zero or less is taken as 1, which avoids dividing by zero.
bool wide_enough(const engine::Window& window, float ui_scale) {
    const float width = window.logical_size().x / (ui_scale > 0 ? ui_scale : 1.0f);
    return width >= kBesideMinWidth;
}

// ---- pointer and windows -----------------------------------------------------------------------

void track_pointer(engine::Query<const ui::RelativeCursorPosition, const ui::ComputedNode, engine::With<ui_kit::UiPanel>> panels,
                   engine::Res<Dragging> dragging, engine::ResMut<PointerOverUi> over) {
    // A drag counts as being over the interface wherever the pointer is, so the answer does not
    // flip when an item is carried across the open world between panels.
    bool now = dragging->drag.has_value();
    for (auto [cursor, node] : panels) {
        if (now) break;
        // The cursor being over a panel is not enough: a hidden window's panel must not claim the
        // pointer, so the node has to be visible too.
        now = cursor.over && node.visible;
    }
    // Writing only on a difference keeps the resource from counting as changed in frames where the
    // answer is the same.
    over.set_if_neq(PointerOverUi{now});
}

namespace {

// The parameter is left generic because the button queries differ in their marker filters and so
// in their types. An empty query gives false.
bool any_pressed(auto& buttons) {
    for (const ui::Interaction& i : buttons)
        if (i == ui::Interaction::Pressed) return true;
    return false;
}

// Puts the unlit picture back on every slot in both windows. toggle_window calls it so that a slot
// lit at the moment its window closes does not come back lit when the window is shown again.
void frames_to_normal(engine::Query<const SlotFrame, ui_kit::IconImage, ui::UiImage>& frames) {
    for (auto [frame, icon, picture] : frames) show_frame(icon, picture, frame.normal);
}

}  // namespace

// Requests are gathered first (the mall's flag, the keys, the close buttons) and then weighed
// against each window's present state. The two windows have separate rules: the mall's request can
// open the mall bag but does nothing to the bag.
void toggle_window(engine::OptRes<engine::ButtonInput<engine::KeyCode>> keys, engine::OptRes<engine::InterfaceFocus> focus,
                   engine::OptResMut<mall::MallView> mall,
                   engine::Query<const ui::Interaction, engine::With<BagButton>, Pressed> bag_button,
                   engine::Query<const ui::Interaction, engine::With<MallBagButton>, Pressed> mall_bag_button,
                   engine::Query<const CloseButton, const ui::Interaction, Pressed> closes,
                   engine::Query<const BagWindow, ui::Visibility> roots,
                   engine::Query<const SlotFrame, ui_kit::IconImage, ui::UiImage> frames, engine::ResMut<Hovered> hovered,
                   SfxWriter sfx) {
    bool requested = false;
    // The flag is consumed as soon as it is seen, whether or not the window was already open. Left
    // set, it would reopen the mall bag right after the player closed it.
    if (mall && mall.read().open_bag) {
        requested = true;
        mall->open_bag = false;
    }
    const bool typing = focus && focus->keyboard();  // a text field or a screen has the keys
    const bool key_i = keys && !typing && keys->just_pressed(engine::KeyCode::KeyI);
    const bool key_b = keys && !typing && keys->just_pressed(engine::KeyCode::KeyB);
    // Indexed by the value of WindowId, so the enum has to keep counting from 0 and this array has
    // to grow with it.
    std::array<bool, 2> close{};
    for (auto [button, interaction] : closes)
        if (interaction == ui::Interaction::Pressed) close[static_cast<std::size_t>(button.window)] = true;

    bool any = false;
    for (auto [window, visibility] : roots) {
        const bool shown = visibility.read() != ui::Visibility::Hidden;
        const bool closing = close[static_cast<std::size_t>(window.window)];
        // Three outcomes are kept apart: open, close, and no request at all. Without the empty
        // state a window nobody touched would be forced one way each frame.
        std::optional<bool> open;
        // Covered by another window, the window's key brings it to the front instead of closing it.
        const bool key = window.window == WindowId::Bag ? key_i : key_b;
        const auto name = window.window == WindowId::Bag ? screen::windows::kBag : screen::windows::kMallBag;
        // The key and shown tests come first so that the window stack is asked only about a real
        // press on a visible window. Skipping the rest also means a button press on this window in
        // the same frame is not acted on.
        if (key && shown && screen::window_key(screen::retained_window(name), shown) == screen::KeyPress::Raise) continue;
        if (window.window == WindowId::Bag) {
            // The toggle is tested ahead of the close button, so both arriving together on an open
            // bag still mean a single close.
            if (key_i || any_pressed(bag_button)) open = !shown;
            else if (closing) open = false;
        } else {
            // For a shown mall bag, a toggle or close press takes the value of the mall's request.
            // If the mall asks for the bag in the very frame the player presses the key, the
            // window stays open; with no request it closes.
            const bool toggle = key_b || any_pressed(mall_bag_button);
            if (!shown && (toggle || requested)) open = true;
            else if (shown && (toggle || closing)) open = requested;
        }
        // Nothing to do without a request, or when the window is to be open and already is.
        // Leaving here keeps the sound and the hover reset below from running for nothing.
        if (!open || (shown && *open)) continue;
        play(sfx, *open ? "ui.window_open" : "ui.window_close");
        *visibility = *open ? ui::Visibility::Inherited : ui::Visibility::Hidden;
        any = true;
    }
    // The hover is dropped when a window changes state, because the tooltip is filled from the
    // hovered slot and would otherwise go on describing a slot that is no longer on screen.
    if (!any) return;
    *hovered = Hovered{};
    frames_to_normal(frames);
}

// Opens the bag beside a shop or workbench and closes it again afterwards. The local flag
// remembers that this system did the opening, so a bag the player already had open stays open when
// the shop goes away.
void follow_shop(engine::Local<bool> opened, engine::OptRes<npc::OpenShop> shop, engine::OptRes<craft_ui::OpenStation> station,
                 engine::Query<const engine::Window, engine::With<engine::PrimaryWindow>> windows,
                 engine::OptRes<ui::UiScale> scale, engine::Query<ui::Visibility, engine::With<InventoryWindow>> roots,
                 engine::Query<ui::Node, engine::With<InventoryPanel>> panels, engine::ResMut<Hovered> hovered) {
    const engine::Window* window = windows.single();
    auto root = roots.single();
    auto panel = panels.single();
    if (!window || !root || !panel) return;
    // The shop resource can exist with no shop open, so its content is tested as well. Of the
    // crafting stations, only a workbench counts.
    const bool beside = (shop && shop->shop) || (station && station->is_workbench());
    const bool wide = beside && wide_enough(*window, scale ? scale->scale : 1.0f);
    const ui::Val offset = ui::px(beside && wide ? kBesideOffset : 0.0f);
    // The margin is handled ahead of the change test below, so resizing the window or changing the
    // interface scale moves the panel even while the same shop stays open. Comparing first avoids
    // touching the layout node in frames where nothing moved.
    if (panel->read().margin.left != offset) (*panel)->margin.left = offset;

    // Showing and hiding happen only when the shop or station changes. Were this done every frame,
    // a player who closed the bag during a visit to the shop would see it reopen at once.
    const bool changed = (shop && shop.is_changed()) || (station && station.is_changed());
    if (!changed) return;
    if (beside && wide) {
        // The flag is set only when the bag was really hidden. Setting it for a bag that was
        // already open would make the end of the shop visit close the player's own window.
        if (root->read() == ui::Visibility::Hidden) {
            **root = ui::Visibility::Inherited;
            *opened = true;
        }
    } else if (!beside && *opened) {
        *opened = false;
        **root = ui::Visibility::Hidden;
        *hovered = Hovered{};
    }
}

// Turns presses into changed state or requests and fills no slots itself. A new page number marks
// Pages as changed, and that is what makes refresh_slots point the cells at other slots.
void press_buttons(engine::Query<const PageButton, const ui::Interaction, Pressed> tabs, engine::ResMut<Pages> pages,
                   engine::Query<const ui::Interaction, engine::With<MallShopButton>, Pressed> mall_shop,
                   engine::Query<const ui::Interaction, engine::With<SortButton>, Pressed> sort,
                   engine::OptResMut<mall::MallView> mall, Senders<shared::items::InventoryAction> senders, SfxWriter sfx) {
    for (auto [tab, interaction] : tabs) {
        // Pressing the tab of the page already shown is ignored: it makes no sound, and Pages is
        // not marked changed, which would refill the slots for nothing.
        if (interaction != ui::Interaction::Pressed || pages.read().of(tab.grid) == tab.page) continue;
        pages->of(tab.grid) = tab.page;
        play(sfx, "ui.press");
    }
    // Only a request is left in the mall's state, and only while the mall is not already open, so
    // no stale request waits there to act after the mall is closed.
    if (any_pressed(mall_shop) && mall && !mall.read().open) mall->open_request = true;
    // The click sounds only when the request is on its way.
    if (any_pressed(sort) && send(senders, shared::items::InventoryAction{shared::items::InventoryAction::Sort{}}))
        play(sfx, "ui.click");
}

// ---- slots -------------------------------------------------------------------------------------

void refresh_slots(engine::Res<inventory::LocalInventory> inventory, engine::OptRes<mall::LocalMallBag> mall,
                   engine::Res<Dragging> dragging, engine::ResMut<Pages> pages, engine::Res<shared::items::ItemDb> db,
                   engine::OptRes<inventory::ItemIcons> icons, engine::Res<ui_paint::UiArt> art,
                   engine::Res<shared::lang::Lang> lang, engine::Query<SlotView, engine::Opt<const Cell>, ui::Node> slots,
                   engine::Query<engine::Opt<ui::Visibility>, engine::Opt<ui::UiImage>, engine::Opt<ui::Text>,
                                 engine::Without<SlotView>> parts,
                   engine::Query<const PageLabel, engine::Opt<ui::Node>, engine::Opt<ui_kit::IconImage>,
                                 engine::Opt<ui::UiImage>, engine::Opt<ui::TextColour>> tabs,
                   engine::Query<const FooterText, ui::Text> footers) {
    const bool mall_changed = mall && mall.is_changed();
    // Everything drawn below depends on these four, so a frame in which none changed costs
    // nothing. The drag belongs here because the slot being dragged from is drawn faint.
    if (!inventory.is_changed() && !mall_changed && !dragging.is_changed() && !pages.is_changed()) return;
    const shared::items::Inventory& inv = inventory->inventory;
    // Null stands for no mall bag yet. slot_stack then reports its slots as empty, the length of 0
    // hides its cells, and the footers fall back to zero.
    const mall::LocalMallBag* bag_of_mall = mall ? &*mall : nullptr;
    const std::size_t mall_len = bag_of_mall ? bag_of_mall->slots.size() : 0;
    const inventory::AtlasGrid grid = icons ? icons->grid : inventory::AtlasGrid{};

    // Rounded up, so a partly filled last page counts: 50 slots give (50 + 23) / 24 = 3 pages.
    const std::uint32_t bag_pages = page_count(inv.bag.size());
    // When the bag shrinks, the shown page may no longer exist: on page 2, a drop to 24 slots
    // leaves one page and moves the view to page 0. This has to precede the loop, which computes
    // slot numbers from the page.
    if (pages.read().of(Grid::Bag) >= bag_pages) {
        const std::uint32_t last = bag_pages == 0 ? 0 : bag_pages - 1;
        // With an empty bag there are 0 pages, so page 0 passes the outer test each time. Without
        // this comparison Pages would be written on each run, count as changed, and bring the
        // system back every frame.
        if (pages.read().of(Grid::Bag) != last) pages->of(Grid::Bag) = last;
    }

    for (auto [view, cell, node] : slots) {
        // An equipment slot has no cell and keeps the source and index stored in its view. For a
        // grid cell these values are replaced below from the current page.
        std::size_t index = view.read().index;
        SlotSource source = view.read().source;
        if (cell) {
            source = cell->grid == Grid::Bag ? SlotSource::Bag : SlotSource::MallBag;
            // Cell 5 on page 2 shows slot 2 * 24 + 5 = 53. The sum is done in a wide type, since
            // it can pass what the view's one-byte index holds.
            index = std::size_t{pages.read().of(cell->grid)} * kPageCells + cell->index;
            const std::size_t len = cell->grid == Grid::Bag ? inv.bag.size() : mall_len;
            // Slots past 255 cannot be named to the server: they stay out of sight.
            const bool shown = index < len && index <= 255;
            // Capped before the cast: slot 256 would otherwise become 0 and make the view name the
            // first slot. The cell of such a slot is hidden by the test above, so the capped value
            // is never on display.
            const auto wire = static_cast<std::uint8_t>(std::min<std::size_t>(index, 255));
            // The tooltip and show_shop_pick look items up through the view, so it has to follow
            // the page. It is written only when it differs.
            if (view.read().index != wire || view.read().source != source) {
                view->index = wire;
                view->source = source;
            }
            // Display, unlike visibility, also takes the cell out of the layout, so cells past the
            // end of the bag leave no gap.
            if ((node.read().display != ui::Display::None) != shown)
                node->display = shown ? ui::Display::Flex : ui::Display::None;
        }
        const ItemStack* stack = slot_stack(source, index, inv, bag_of_mall);
        // An item the client's table lacks shows as an empty slot (warned once).
        const std::optional<int> icon_cell = stack ? inventory::icon_cell(*db, stack->item, grid) : std::nullopt;
        // Clearing the pointer makes the code below treat the slot as empty: the count goes blank
        // and an equipment slot shows its name label again. The icon was looked up just before,
        // while the item was still at hand.
        if (stack && !inventory::known_item(*db, stack->item)) stack = nullptr;

        // The icon, count and label are separate nodes reached by entity. Their query leaves out
        // slot nodes, so writing to a part cannot overlap with the slot being iterated. A part
        // that cannot be found is skipped.
        if (auto found = parts.get(view.read().icon)) {
            auto [visibility, picture, text] = *found;
            if (visibility) visibility.set_if_neq(icon_cell ? ui::Visibility::Inherited : ui::Visibility::Hidden);
            if (icon_cell && picture) {
                // The picture is changed on a copy and stored only if it differs, so many slots
                // can be gone through without marking unchanged icons as changed.
                ui::UiImage shown = picture.read();
                shown.atlas_columns = grid.columns;
                shown.atlas_rows = grid.rows;
                shown.atlas_index = *icon_cell;
                // The source slot of a moving drag fades to 0.35 while the ghost carries the icon.
                // Asking for movement first matters: the drag is read right after it, and a mere
                // press should not fade the item.
                const bool ghosted = dragging->moving() && dragging->drag->source == source && dragging->drag->index == index;
                shown.tint = ui::Colour::srgb(1, 1, 1, ghosted ? 0.35f : 1.0f);
                picture.set_if_neq(shown);
            }
        }
        if (auto found = parts.get(view.read().count)) {
            auto [visibility, picture, text] = *found;
            if (text) text.set_if_neq(ui::Text{count_text(stack)});
        }
        // Only equipment slots have a label. It names the empty place and gives way once an item
        // is there.
        if (view.read().label)
            if (auto found = parts.get(*view.read().label)) {
                auto [visibility, picture, text] = *found;
                if (visibility) visibility.set_if_neq(stack ? ui::Visibility::Hidden : ui::Visibility::Inherited);
            }
    }

    for (auto [label, node, icon, picture, colour] : tabs) {
        const bool current = label.page == pages.read().of(label.grid);
        if (icon) {  // the tab button, not its text
            // Bag tabs appear only for pages that exist: with 3 pages, tabs 0 to 2 are shown and
            // the rest leave the layout. Mall tabs are shown whatever the mall bag holds.
            const bool shown = label.grid == Grid::MallBag || label.page < bag_pages;
            if (node && (node.read().display != ui::Display::None) != shown)
                node->display = shown ? ui::Display::Flex : ui::Display::None;
            show_frame(icon, picture, art->at(current ? 17 : 16));
        }
        if (colour) {
            const ui::Colour c = label.grid == Grid::Bag ? (current ? colour::kLight : colour::kDim)
                                                         : (current ? ui::Colour::srgb(1, 1, 1) : colour::kCyan);
            colour.set_if_neq(ui::TextColour{c});
        }
    }

    // Counts filled slots, not items: a stack of 50 counts once.
    auto used_of = [](const shared::items::SlotList& list) {
        return static_cast<std::size_t>(std::ranges::count_if(list, [](const auto& s) { return s.has_value(); }));
    };
    for (auto [footer, text] : footers) {
        std::string value;
        switch (footer.kind) {
            case FooterKind::BagCount:
                value = lang->format("inventory.count", {shared::lang::Arg("used", used_of(inv.bag)),
                                                         shared::lang::Arg("total", inv.bag.size())});
                break;
            case FooterKind::MallCount: {
                // Without a mall bag the count reads from this empty list and gives 0 of 0. The
                // braces around the case are needed, as C++ does not allow a later case label to
                // jump past these initialised variables.
                const shared::items::SlotList none;
                const auto& list = bag_of_mall ? bag_of_mall->slots : none;
                value = lang->format("inventory.count",
                                     {shared::lang::Arg("used", used_of(list)), shared::lang::Arg("total", list.size())});
                break;
            }
            case FooterKind::Gold: value = std::to_string(inv.gold); break;
            case FooterKind::MallBalance: value = std::to_string(bag_of_mall ? bag_of_mall->gems : 0); break;
        }
        text.set_if_neq(ui::Text{std::move(value)});
    }
}

void show_shop_pick(engine::OptRes<shop_ui::ShopPick> pick, engine::OptRes<forge_ui::Forge> forge, engine::Res<Hovered> hovered,
                    engine::Res<inventory::LocalInventory> inventory, engine::OptRes<mall::LocalMallBag> mall,
                    engine::Res<Pages> pages,
                    engine::Query<engine::Entity, const SlotView, const Cell, const SlotFrame, ui_kit::IconImage, ui::UiImage> cells) {
    // The page counts as a cause too, because turning it changes which slot a cell stands for. The
    // lookup below uses the index refresh_slots stored, so this has to run after it to light the
    // right cells.
    const bool changed = (pick && pick.is_changed()) || (forge && forge.is_changed()) || hovered.is_changed() ||
                         inventory.is_changed() || (mall && mall.is_changed()) || pages.is_changed();
    if (!changed) return;
    // Null both when nothing can be picked and when the pick is something other than a sale, so
    // one test below covers both.
    const auto* picked = pick ? std::get_if<shop_ui::ShopPick::Sell>(&pick->picked) : nullptr;
    for (auto [e, view, cell, frame, icon, picture] : cells) {
        bool lit = false;
        // The shop and the forge name bag slots, so the mall bag's cells are left out here; slot 3
        // of the mall bag must not light because slot 3 of the bag was picked. Mall cells light by
        // hover alone.
        if (view.source == SlotSource::Bag) {
            lit = picked && picked->slot == view.index;
            const ItemStack* stack = slot_stack(SlotSource::Bag, view.index, inventory->inventory, nullptr);
            const auto index = view.index;  // clang 14 cannot capture a structured binding
            // Forge entries are matched in two ways. A material is matched by item, so each stack
            // of it on the page lights up; something laid from the bag is matched by slot, so an
            // identical item next to it stays dark.
            if (!lit && stack && forge)
                lit = std::ranges::any_of(forge->laid, [&](const forge_ui::LaidItem& l) {
                    return (l.source == forge_ui::LaidSource::Material && l.item == stack->item) ||
                           (l.source == forge_ui::LaidSource::Bag && l.slot == index);
                });
        }
        // Hover is added last and applies to both grids. With nothing hovered the empty optional
        // equals no entity, so no cell lights from it.
        lit = lit || hovered->slot == e;
        show_frame(icon, picture, lit ? frame.lit : frame.normal);
    }
}

// ---- stats -------------------------------------------------------------------------------------

namespace {

// Maps the held weapon to the equipment slot it is worn in; the sword's is named Weapon. The final
// return covers a value outside the four listed, which an enum can hold after a cast.
EquipSlot slot_of(shared::combat::Weapon weapon) {
    switch (weapon) {
        case shared::combat::Weapon::Bow: return EquipSlot::Bow;
        case shared::combat::Weapon::Sword: return EquipSlot::Weapon;
        case shared::combat::Weapon::Axe: return EquipSlot::Axe;
        case shared::combat::Weapon::Rod: return EquipSlot::Rod;
    }
    return EquipSlot::Weapon;
}

}  // namespace

// Works from plain inputs and touches no interface nodes; refresh_stats gathers the inputs and
// writes the result. The four texts must stay in the order of the Stat values, because they are
// picked by that number.
std::array<std::string, 4> stat_texts(const StatInputs& in, const shared::items::Inventory& inventory,
                                      const shared::items::ItemDb& db, const shared::balance::Balance& balance,
                                      const shared::stats::PerkDb& perks) {
    using shared::combat::Weapon;
    const shared::stats::CombatBonuses bonuses = shared::stats::derive_bonuses(balance, perks, in.level, in.sheet);
    long long attack = 0;
    // An empty slot for the held weapon leaves the attack at 0, so level and bonuses alone do not
    // show as damage.
    if (const auto& stack = inventory.equipment[static_cast<std::size_t>(slot_of(in.held))]) {
        float value = 0;
        // Only the sword and the bow bring their tool's power in. Wear is a percentage lost: power
        // 40 at wear 25 gives 30. An axe or rod goes into the formula with 0 here.
        if (in.held == Weapon::Sword || in.held == Weapon::Bow)
            if (const auto* def = inventory::known_item(db, stack->item))
                if (const auto* tool = std::get_if<shared::items::Tool>(&def->kind))
                    value = tool->power * (1.0f - static_cast<float>(stack->wear) / 100.0f);
        // Ammunition is added after the wear, so a worn bow weakens its own share but not the
        // arrows'. Having no usable ammunition adds nothing.
        if (in.held == Weapon::Bow)
            if (auto best = inventory.best_ammo(db)) value += best->damage;
        // The meal in effect adds its damage. No meal, an unknown item or one that is not food
        // leaves 0.
        float food = 0;
        if (inventory.fed)
            if (const auto* def = inventory::known_item(db, inventory.fed->food))
                if (const auto* meal = std::get_if<shared::items::Food>(&def->kind)) food = meal->damage;
        // The bow takes the bow bonus, the rod none, and the sword and the axe share the melee
        // bonus.
        const float stat = in.held == Weapon::Bow ? bonuses.bow_damage : in.held == Weapon::Rod ? 0.0f : bonuses.melee_damage;
        attack = rounded(balance.weapon_damage(in.held, value, in.level, stack->level, food, stat));
    }
    // Starts from the character's own bonus and adds each worn armour piece. Tools share the
    // equipment list, so entries that are not armour are passed over.
    float defence = bonuses.defense;
    for (const auto& stack : inventory.equipment) {
        if (!stack) continue;
        const auto* def = inventory::known_item(db, stack->item);
        const auto* armour = def ? std::get_if<shared::items::Armor>(&def->kind) : nullptr;
        if (!armour) continue;
        // Level raises a piece's defence and wear lowers it. With base 20, level 2, 0.1 per level
        // and wear 50, the piece adds 20 * 1.2 * 0.5 = 12.
        defence += armour->defense * (1.0f + static_cast<float>(stack->level) * balance.armor.defense_per_level) *
                   (1.0f - static_cast<float>(stack->wear) / 100.0f);
    }
    const float k = balance.combat.defense_scale;
    // The reduction grows with defence but never reaches 100 before rounding: with a scale of 100,
    // defence 50 gives 1 - 100 / 150, shown as 33%. Zero or negative values are caught first,
    // which also keeps the divisor above zero.
    const long long reduction = (k <= 0 || defence <= 0) ? 0 : rounded((1.0f - k / (defence + k)) * 100.0f);
    return {std::to_string(attack),
            defence > 0 ? std::to_string(rounded(defence)) + " (-" + std::to_string(reduction) + "%)" : std::string("0"),
            std::to_string(rounded(in.max_health)), "0%"};
}

void refresh_stats(engine::Query<const shared::combat::Health, const shared::combat::Level,
                                 engine::Opt<const shared::stats::StatSheet>, engine::With<player::LocalPlayer>> players,
                   engine::Res<inventory::LocalInventory> inventory, engine::Res<shared::items::ItemDb> db,
                   engine::Res<shared::balance::Balance> balance, engine::OptRes<shared::stats::PerkDb> perks,
                   engine::OptRes<combat_ui::HeldWeapon> held, engine::Query<const StatText, ui::Text> texts) {
    // With no local player these defaults are used, so the panel still gets texts. There is no
    // change test; the work is done on each run and a text node is written only when its text
    // differs.
    StatInputs in;
    if (auto player = players.single()) {
        const auto& [health, level, sheet] = *player;
        in.level = level.level;
        in.max_health = health.max;
        if (sheet) in.sheet = *sheet;
    }
    if (held) in.held = held->weapon;
    // Static, so the empty table is built once and outlives the call that refers to it when no
    // perks are loaded.
    static const shared::stats::PerkDb kNoPerks{};
    const auto lines = stat_texts(in, inventory->inventory, *db, *balance, perks ? *perks : kNoPerks);
    for (auto [stat, text] : texts) text.set_if_neq(ui::Text{lines[static_cast<std::size_t>(stat.stat)]});
}

// ---- tooltip and cursor ------------------------------------------------------------------------

namespace {

// One row of the tooltip. The order in the vector is the order in which refresh_tooltip adds the
// rows to the tooltip node.
struct TipLine {
    std::string text;
    float size;
    ui::Colour colour;
};

// Builds the text without touching any nodes. Of the slot only its source matters here: it decides
// between the value and the mall's note, and which actions are hinted at.
std::vector<TipLine> tooltip_contents(const SlotView& view, const ItemStack& stack, const shared::items::ItemDef& def,
                                      bool shop_open, const shared::items::ItemDb& db,
                                      const shared::balance::Balance& balance, const shared::lang::Lang& lang) {
    namespace it = shared::items;
    const ui::Colour green = ui::Colour::srgb(0.55f, 0.85f, 0.45f);
    const ui::Colour brass = ui::Colour::srgb(0.78f, 0.62f, 0.34f);
    std::vector<TipLine> out;
    const TooltipText tip = tooltip_lines(lang, def);
    out.push_back({item_name(lang, db, stack), 18, colour::kGold});
    out.push_back({tip.heading, 12, colour::kDim});
    for (const auto& l : tip.lines) out.push_back({l, 14, green});
    for (auto& l : enhancement_lines(lang, balance, db, stack)) out.push_back({std::move(l), 14, green});
    out.push_back({std::string(lang.get(it::desc_key(def.key))), 13, colour::kLight});

    // The views point at string literals, which live for the whole program. A key built at run
    // time would need to be stored elsewhere first.
    std::vector<std::string_view> hints;
    // For two or more items the wording changes to a price for each, and the number stays that of
    // a single item: a stack of 5 worth 10 apiece shows 10, not 50.
    const std::string value =
        lang.format(stack.count < 2 ? "tooltip.value" : "tooltip.value_each", {shared::lang::Arg("value", def.value)});
    if (view.source == SlotSource::MallBag) {
        out.push_back({std::string(lang.get("mall.tradeable")), 13, green});
        hints = {"mall.use_hint"};
    } else {
        out.push_back({value, 13, brass});
        // The order decides. A worn item is tested first, so it offers unequipping even with a
        // shop open. The shop comes before the item kinds, so a bag item offers selling instead of
        // equipping, using or eating while one is open.
        if (view.source == SlotSource::Equipment) hints = {"hint.unequip"};
        else if (shop_open) hints = {"hint.sell", "hint.drop"};
        else if (std::holds_alternative<it::Quiver>(def.kind) || std::holds_alternative<it::Tool>(def.kind) ||
                 std::holds_alternative<it::Armor>(def.kind))
            hints = {"hint.equip", "hint.drop"};
        else if (std::holds_alternative<it::Consumable>(def.kind)) hints = {"hint.use", "hint.drop"};
        else if (std::holds_alternative<it::Food>(def.kind)) hints = {"hint.eat", "hint.drop"};
        else hints = {"hint.drop"};
    }
    for (auto key : hints) out.push_back({std::string(lang.get(key)), 11, colour::kDim});
    return out;
}

}  // namespace

void refresh_tooltip(engine::Res<Hovered> hovered, engine::Res<Dragging> dragging,
                     engine::Res<inventory::LocalInventory> inventory, engine::OptRes<mall::LocalMallBag> mall,
                     engine::OptRes<npc::OpenShop> shop, engine::Res<shared::items::ItemDb> db,
                     engine::Res<shared::balance::Balance> balance, engine::Res<shared::lang::Lang> lang,
                     engine::Query<const SlotView> slots,
                     engine::Query<engine::Entity, ui::Visibility, engine::Opt<const engine::Children>, engine::With<Tooltip>> tooltips,
                     engine::Commands commands) {
    // The rows are rebuilt only when something they depend on changes. Following the pointer is
    // left to follow_cursor, so moving the mouse within one slot does not recreate any text.
    const bool changed = hovered.is_changed() || inventory.is_changed() || (mall && mall.is_changed()) ||
                         dragging.is_changed() || (shop && shop.is_changed());
    if (!changed) return;
    auto tooltip = tooltips.single();
    if (!tooltip) return;
    auto& [root, visibility, children] = *tooltip;
    // Each lookup from here passes null on: no hovered slot, a slot node that is gone, an empty
    // slot or an unknown item all end with no definition, which the single test below turns into a
    // hidden tooltip.
    const SlotView* view = hovered->slot ? slots.get(*hovered->slot) : nullptr;
    const ItemStack* stack = view ? slot_stack(view->source, view->index, inventory->inventory, mall ? &*mall : nullptr) : nullptr;
    const shared::items::ItemDef* def = stack ? inventory::known_item(*db, stack->item) : nullptr;
    // A press that has not moved yet keeps the tooltip. Once the item moves, it makes way for the
    // ghost.
    if (!def || dragging->moving()) {
        visibility.set_if_neq(ui::Visibility::Hidden);
        return;
    }
    visibility.set_if_neq(ui::Visibility::Inherited);
    // Old rows are removed before new ones are added; otherwise each hovered slot would append its
    // text to that of the one before.
    if (children)
        for (const engine::Entity child : children->entities()) commands.entity(child).despawn();
    // The rows ignore picking because near the window's edge tooltip_place can push the tooltip
    // under the pointer. Text that caught the pointer there would take the hover from the slot and
    // make the tooltip flicker.
    for (TipLine& line : tooltip_contents(*view, *stack, *def, shop && shop->shop, *db, *balance, *lang))
        commands
            .spawn(ui::Text{std::move(line.text)}, ui::TextFont{{}, line.size}, ui::TextColour{line.colour},
                   ui::TextShadow{}, ui::TextLayout{ui::Justify::Left, ui::LineBreak::WordBoundary}, ui::IgnorePicking{},
                   ui::Node{})
            .set_parent(root);
}

void follow_cursor(engine::OptRes<ui::PointerInput> pointer, engine::OptRes<ui::UiViewport> viewport,
                   engine::OptRes<ui::UiScale> scale, engine::Res<Dragging> dragging,
                   engine::Res<inventory::LocalInventory> inventory, engine::OptRes<mall::LocalMallBag> mall,
                   engine::Res<shared::items::ItemDb> db,
                   engine::Query<ui::Node, const ui::Visibility, const ui::ComputedNode, engine::With<Tooltip>> tooltips,
                   engine::Query<ui::Node, ui::Visibility, ui::UiImage, engine::With<DragGhost>> ghosts) {
    // Without a pointer or a viewport there is no position to follow, so the tooltip and the ghost
    // stay where they are.
    if (!pointer || !pointer->present || !viewport) return;
    // Pointer and viewport are divided by the same scale, because node positions are in scaled
    // units: a pointer at 900 with scale 1.5 is placed at 600.
    const float s = scale && scale->scale > 0 ? scale->scale : 1.0f;
    const ui::Vec2 at{pointer->position.x / s, pointer->position.y / s};
    const ui::Vec2 window{viewport->size.x / s, viewport->size.y / s};
    if (at.x < 0 || at.y < 0 || at.x > window.x || at.y > window.y) return;
    // Compares before writing, so a pointer at rest does not mark the node as changed and cause
    // fresh layout work.
    auto place = [](engine::Mut<ui::Node>& node, float left, float top) {
        if (node.read().left != ui::px(left) || node.read().top != ui::px(top)) {
            node->left = ui::px(left);
            node->top = ui::px(top);
        }
    };
    for (auto [node, visibility, computed] : tooltips) {
        // A hidden tooltip is not moved. Once refresh_tooltip shows it, this places it by its
        // computed size.
        if (visibility == ui::Visibility::Hidden) continue;
        const ui::Vec2 p = tooltip_place(at, computed.size(), window);
        place(node, p.x, p.y);
    }
    // Stays empty unless a moving drag still has a stack in its source slot. If the server empties
    // that slot in mid-drag, the ghost disappears instead of showing an item that is gone.
    std::optional<int> cell;
    if (dragging->moving())
        if (const ItemStack* stack =
                slot_stack(dragging->drag->source, dragging->drag->index, inventory->inventory, mall ? &*mall : nullptr))
            cell = inventory::icon_cell(*db, stack->item);
    for (auto [node, visibility, picture] : ghosts) {
        visibility.set_if_neq(cell ? ui::Visibility::Inherited : ui::Visibility::Hidden);
        if (!cell) continue;
        ui::UiImage shown = picture.read();
        shown.atlas_index = *cell;
        picture.set_if_neq(shown);
        // The ghost is shifted by a fixed 32 each way and, unlike the tooltip, is not held inside
        // the window, so it stays with the pointer right up to the edges.
        place(node, at.x - 32, at.y - 32);
    }
}

// ---- HUD buttons -------------------------------------------------------------------------------

void place_bag_button(engine::OptRes<settings::HudHidden> hud,
                      engine::Query<ui::Node, const ui::ComputedNode, engine::Has<BagButton>, engine::Has<MallBagButton>,
                                    engine::Has<mall::MallButton>, engine::Has<settings::SettingsButton>,
                                    engine::Or<engine::With<BagButton>, engine::With<MallBagButton>,
                                               engine::With<mall::MallButton>, engine::With<settings::SettingsButton>>>
                          buttons,
                      engine::Query<const ui::ComputedNode, engine::Has<combat_ui::HpCompact>,
                                    engine::Or<engine::With<combat_ui::HpPanel>, engine::With<combat_ui::HpCompact>>>
                          health) {
    std::array<float, 3> steps{};  // bag, mall bag, mall: a missing button takes no room
    // Two passes are needed, since a button's place depends on the widths of those before it and
    // the query promises no such order. The settings button ends the row, so its width is not
    // kept.
    for (auto [node, computed, bag, mall_bag, mall, settings] : buttons) {
        const float step = computed.size().x + 6;
        if (bag) steps[0] = step;
        else if (mall_bag) steps[1] = step;
        else if (mall) steps[2] = step;
    }
    // The row follows the health display: its folded state, and the right edge of what shows.
    const bool folded = hud && hud->hide_hp;
    float hp_right = 0;
    // Of the two health displays only the one matching the folded state counts: the compact one
    // when folded, the full panel otherwise. If neither exists, the edge stays 0 and button_row
    // falls back to its fixed minimum.
    for (auto [computed, compact] : health)
        if (compact == folded) hp_right = std::max(hp_right, computed.rect.x1);
    const ButtonRow row = button_row(folded, hp_right, steps[0], steps[1], steps[2]);
    for (auto [node, computed, bag, mall_bag, mall, settings] : buttons) {
        const float left = row.left[bag ? 0 : mall_bag ? 1 : mall ? 2 : 3];
        const ui::Node& now = node.read();
        // In most frames the row stands still, and leaving here avoids marking the nodes as
        // changed. All three values are compared because folding the health display alters top and
        // height as well as left.
        if (now.left == ui::px(left) && now.top == ui::px(row.top) && now.height == ui::px(row.height)) continue;
        node->left = ui::px(left);
        node->top = ui::px(row.top);
        node->height = ui::px(row.height);
    }
}

namespace {

// Replaces the alpha alone and keeps the picture's tint, so a coloured icon stays coloured when
// dimmed.
void set_opacity(engine::Mut<ui::UiImage>& picture, float alpha) {
    ui::UiImage shown = picture.read();
    shown.tint = shown.tint.with_alpha(alpha);
    picture.set_if_neq(shown);
}

}  // namespace

void refresh_bag_button(engine::Res<inventory::LocalInventory> inventory,
                        engine::Query<const ui::Visibility, engine::With<InventoryWindow>> roots,
                        engine::Query<const ui::Interaction, ui::BorderColour, engine::With<BagButton>> buttons,
                        engine::Query<ui::UiImage, engine::With<BagButtonIcon>> icons,
                        engine::Query<ui::Text, ui::TextColour, engine::With<BagButtonCount>> counts) {
    // A missing bag window counts as closed, so the button can be drawn before the window exists.
    const ui::Visibility* root = roots.single();
    const bool shown = root && *root != ui::Visibility::Hidden;
    for (auto [interaction, border] : buttons) {
        // The icon is dimmed to 0.6 only while the bag is closed and the pointer leaves the button
        // alone; hovering, pressing or an open bag brings it to full strength.
        const float alpha = !shown && interaction == ui::Interaction::None ? 0.6f : 1.0f;
        for (auto picture : icons) set_opacity(picture, alpha);
        border.set_if_neq(ui::BorderColour{shown ? colour::kBorder : ui::Colour::transparent()});
    }
    // The part above runs every time, because hovering and opening do not change the inventory.
    // The count below depends on the inventory alone, so it waits for a change.
    if (!inventory.is_changed()) return;
    const auto& bag = inventory->inventory.bag;
    const auto used = static_cast<std::size_t>(std::ranges::count_if(bag, [](const auto& s) { return s.has_value(); }));
    for (auto [text, colour] : counts) {
        // With 21 of 24 slots filled this shows "21/24", and the line below turns it gold as a
        // warning that space is short.
        text.set_if_neq(ui::Text{std::to_string(used) + "/" + std::to_string(bag.size())});
        colour.set_if_neq(ui::TextColour{bag_count_colour(used, bag.size())});
    }
}

void refresh_mall_bag_button(engine::Query<const BagWindow, const ui::Visibility> roots,
                             engine::Query<const ui::Interaction, ui::BorderColour, engine::With<MallBagButton>> buttons,
                             engine::Query<ui::UiImage, engine::With<MallBagButtonIcon>> icons) {
    // The window is found by its WindowId, since both roots are in the query. The result is
    // gathered with "or", so the bag's root cannot undo a match whichever comes first; with no
    // mall bag window the button looks closed.
    bool shown = false;
    for (auto [window, visibility] : roots) shown = shown || (window.window == WindowId::MallBag && visibility != ui::Visibility::Hidden);
    for (auto [interaction, border] : buttons) {
        const float alpha = shown || interaction != ui::Interaction::None ? 1.0f : 0.6f;
        for (auto picture : icons) set_opacity(picture, alpha);
        border.set_if_neq(ui::BorderColour{shown ? colour::kBorder : ui::Colour::transparent()});
    }
}

}  // namespace client::inventory_ui
