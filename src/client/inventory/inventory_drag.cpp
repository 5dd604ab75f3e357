// Drag and drop in the bag windows: the seven slot observers (hover, click, drag start, drag,
// drop, drag end), the page turn while dragging over a tab, and the drop and click rules.
//
// A release reports the click and the drops before the drag's end clears the record, so every
// drop target sees the drag, and a click that ends a moving drag is ignored here.
#include <cmath>

#include "client/inventory/inventory_ui_systems.hpp"

namespace client::inventory_ui {

namespace ui = engine::ui;
using shared::items::EquipSlot;
using shared::items::InventoryAction;

// Decides what a finished drag asks of the server without sending anything; on_drop sends the
// result. Pairs that match no rule give NoDrop. Bag slot 3 dropped on bag slot 7 gives Move{3, 7},
// on slot 3 itself NoDrop, and on a mall-bag slot NoDrop, since nothing crosses between the two
// bags.
DropEffect drop_effect(const DragRecord& drag, SlotSource target, std::uint8_t j, const shared::items::Inventory& inventory,
                       const shared::items::ItemDb& db) {
    const std::uint8_t i = drag.index;
    if (drag.source == SlotSource::MallBag) {
        if (target == SlotSource::MallBag && j != i)
            return shared::mall::MallAction{shared::mall::MallAction::Move{i, j}};
        return NoDrop{};
    }
    if (drag.source != SlotSource::Bag) return NoDrop{};
    if (target == SlotSource::Bag) return j != i ? DropEffect{InventoryAction{InventoryAction::Move{i, j}}} : NoDrop{};
    if (target == SlotSource::Equipment) {
        // The source is fixed to Bag here, so no mall bag is passed. An empty slot, an item the
        // database does not know and an item that cannot be worn all end as NoDrop.
        const auto* stack = slot_stack(SlotSource::Bag, i, inventory, nullptr);
        const auto* def = stack ? inventory::known_item(db, stack->item) : nullptr;
        const auto slot = def ? shared::items::equip_slot_of(*def) : std::nullopt;
        // Equipment targets carry the EquipSlot number as their index, so `j` is compared with the
        // item's own slot: a helmet over the weapon place does nothing. The request is a plain Use
        // of the bag slot and does not name the target.
        if (slot && static_cast<std::uint8_t>(*slot) == j) return InventoryAction{InventoryAction::Use{i}};
    }
    return NoDrop{};
}

// The order of the tests is the priority. With a shop and the forge both open, a primary click on
// a bag slot picks it for the shop, while one on an equipment slot goes to the forge. Shift
// matters only for the secondary button, where it turns the click into a drop from the bag.
ClickAction click_action(SlotSource source, ui::PointerButton button, bool shift_held, bool shop_open, bool forge_open) {
    const bool primary = button == ui::PointerButton::Primary;
    if (source == SlotSource::MallBag) return ClickAction::Nothing;
    if (shop_open && primary && source == SlotSource::Bag) return ClickAction::PickForShop;
    if (forge_open && primary) return ClickAction::LayOnForge;
    if (primary) return ClickAction::UseOrUnequip;
    if (button == ui::PointerButton::Secondary && shift_held && source == SlotSource::Bag) return ClickAction::Drop;
    return ClickAction::Nothing;
}

namespace {

// `mall` may be null, as the mall bag is an optional resource for the observers that call this.
bool filled(const SlotView& view, const inventory::LocalInventory& inventory, const mall::LocalMallBag* mall) {
    return slot_stack(view.source, view.index, inventory.inventory, mall) != nullptr;
}

}  // namespace

void on_over(engine::Trigger<ui::PointerOver> trigger, SlotQuery slots, engine::ResMut<Hovered> hovered,
             engine::Res<Dragging> dragging, engine::Res<inventory::LocalInventory> inventory,
             engine::OptRes<mall::LocalMallBag> mall, SfxWriter sfx) {
    auto slot = slots.get(trigger.target());
    if (!slot) return;
    auto& [view, frame, icon, picture] = *slot;
    // Compared before `hovered` is overwritten below, so the sound plays once on entering a filled
    // slot and not again for the same one. It stays quiet while a drag record exists, even before
    // the drag counts as moved.
    if (hovered.read().slot != trigger.target() && !dragging->drag && filled(view, *inventory, mall ? &*mall : nullptr))
        play(sfx, "ui.hover");
    hovered->slot = trigger.target();
    show_frame(icon, picture, frame.lit);
}

void on_out(engine::Trigger<ui::PointerOut> trigger, SlotQuery slots, engine::ResMut<Hovered> hovered) {
    auto slot = slots.get(trigger.target());
    if (!slot) return;
    auto& [view, frame, icon, picture] = *slot;
    // Cleared only while it still names this slot: if the next slot's over event was handled
    // first, the newer hover must survive this late out event.
    if (hovered.read().slot == trigger.target()) hovered->slot.reset();
    show_frame(icon, picture, frame.normal);
}

// Turns a click on a filled slot into one action. Mall-bag slots are dealt with first and never
// reach click_action; the others follow its choice. An optional resource missing for the chosen
// action ends the click, with no fallback to using the item.
void on_click(engine::Trigger<ui::Click> trigger, engine::Query<const SlotView> slots,
              engine::OptRes<engine::ButtonInput<engine::KeyCode>> keys, engine::Res<inventory::LocalInventory> inventory,
              engine::OptRes<mall::LocalMallBag> mall, engine::Res<Dragging> dragging, engine::OptRes<npc::OpenShop> shop,
              engine::OptRes<craft_ui::OpenStation> station, engine::Res<shared::items::ItemDb> db,
              engine::OptResMut<mall::MallView> mall_view, engine::OptResMut<shop_ui::ShopPick> pick,
              engine::OptResMut<forge_ui::Forge> forge, Senders<InventoryAction> senders, SfxWriter sfx) {
    const SlotView* view = slots.get(trigger.target());
    // A press that stays below on_drag's threshold has a record but has not moved, so it still
    // counts as a click.
    if (!view || dragging->moving()) return;
    if (!filled(*view, *inventory, mall ? &*mall : nullptr)) return;
    const ui::PointerButton button = trigger->button;
    if (view->source == SlotSource::MallBag) {
        if (button != ui::PointerButton::Primary || !mall_view) return;
        // Only records which slot awaits confirmation; no request is sent from here.
        mall_view->confirm = mall::PendingUse{view->index};
        play(sfx, "ui.click");
        return;
    }
    const bool shift = keys && (keys->pressed(engine::KeyCode::ShiftLeft) || keys->pressed(engine::KeyCode::ShiftRight));
    const bool shop_open = shop && shop->shop;
    const bool forge_open = station && station->is_workbench();
    switch (click_action(view->source, button, shift, shop_open, forge_open)) {
        case ClickAction::Nothing: return;
        case ClickAction::PickForShop:
            if (!pick) return;
            shop_ui::pick_bag_slot(*pick, view->index, *inventory, *db);
            play(sfx, "ui.press");
            return;
        case ClickAction::LayOnForge: {
            if (!forge) return;
            const auto source = view->source == SlotSource::Bag ? forge_ui::LaidSource::Bag : forge_ui::LaidSource::Equipment;
            play(sfx, forge_ui::lay_item(*forge, source, view->index, *inventory, *db) ? "ui.press" : "ui.error");
            return;
        }
        case ClickAction::UseOrUnequip: {
            // Unequip takes the view's index as an EquipSlot, so equipment slots must be built
            // with indices in that enum's order.
            const InventoryAction action =
                view->source == SlotSource::Bag ? InventoryAction{InventoryAction::Use{view->index}}
                                                : InventoryAction{InventoryAction::Unequip{static_cast<EquipSlot>(view->index)}};
            if (send(senders, action)) play(sfx, "ui.click");  // only once the request is on its way
            return;
        }
        case ClickAction::Drop:
            if (send(senders, InventoryAction{InventoryAction::Drop{view->index}})) play(sfx, "ui.drop_slot");
            return;
    }
}

// Opens the drag record that the other observers test. Equipment slots and empty slots never open
// one, so their later drag and drop events fall through without effect.
void on_drag_start(engine::Trigger<ui::DragStart> trigger, engine::Query<const SlotView> slots,
                   engine::Res<inventory::LocalInventory> inventory, engine::OptRes<mall::LocalMallBag> mall,
                   engine::ResMut<Dragging> dragging) {
    if (trigger->button != ui::PointerButton::Primary) return;
    const SlotView* view = slots.get(trigger.target());
    if (!view || view->source == SlotSource::Equipment) return;
    if (!filled(*view, *inventory, mall ? &*mall : nullptr)) return;
    dragging->drag = DragRecord{view->source, view->index, false};
}

void on_drag(engine::Trigger<ui::Drag> trigger, engine::ResMut<Dragging> dragging, SfxWriter sfx) {
    const auto& drag = dragging.read().drag;
    if (!drag || drag->moved) return;
    // The length of the whole movement counts: (3, 2) is about 3.6 and stays a click, (3, 3) is
    // about 4.2 and becomes a drag. After that `moved` stays set, so the sound plays once per
    // drag.
    if (std::hypot(trigger->distance.x, trigger->distance.y) < 4.0f) return;
    dragging->drag->moved = true;
    play(sfx, "ui.drag_start");
}

void on_drop(engine::Trigger<ui::DragDrop> trigger, engine::Query<const SlotView> slots, engine::Res<Dragging> dragging,
             engine::Res<inventory::LocalInventory> inventory, engine::Res<shared::items::ItemDb> db,
             Senders<InventoryAction> inventory_senders, Senders<shared::mall::MallAction> mall_senders, SfxWriter sfx) {
    if (!dragging->moving()) return;
    const SlotView* view = slots.get(trigger.target());
    if (!view) return;
    // NoDrop matches neither branch and passes silently. The sound waits for send() to succeed, so
    // a request that could not go out is not confirmed to the player.
    std::visit(
        [&](auto&& effect) {
            using E = std::decay_t<decltype(effect)>;
            if constexpr (std::is_same_v<E, InventoryAction>) {
                if (send(inventory_senders, effect)) play(sfx, "ui.drop_slot");
            } else if constexpr (std::is_same_v<E, shared::mall::MallAction>) {
                if (send(mall_senders, effect)) play(sfx, "ui.drop_slot");
            }
        },
        drop_effect(*dragging->drag, view->source, view->index, inventory->inventory, *db));
}

// Clears the record without checking target or button, so a drag released over nothing leaves no
// stale record behind.
void on_drag_end(engine::Trigger<ui::DragEnd>, engine::ResMut<Dragging> dragging) { dragging->drag.reset(); }

void turn_page_while_dragging(engine::Trigger<ui::PointerOver> trigger, engine::Query<const PageButton> tabs,
                              engine::Res<Dragging> dragging, engine::ResMut<Pages> pages, SfxWriter sfx) {
    const PageButton* tab = tabs.get(trigger.target());
    if (!tab || !dragging->moving()) return;
    // Reads through read() and leaves early when the page is already shown, so Pages is not marked
    // changed and no sound plays. The drag record is untouched by a page turn and keeps its source
    // slot.
    if (pages.read().of(tab->grid) == tab->page) return;
    pages->of(tab->grid) = tab->page;
    play(sfx, "ui.press");
}

}  // namespace client::inventory_ui
