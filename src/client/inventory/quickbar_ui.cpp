// The quick bar's slots, their use, drop and clearing, and the developer fill and quick-use
// script.
#include "client/inventory/quickbar_ui.hpp"

#include <algorithm>

#include "client/common/item_text.hpp"
#include "client/inventory/inventory_ui_systems.hpp"
#include "engine/log.hpp"
#include "shared/env.hpp"

namespace client::quickbar {

namespace ui = engine::ui;

namespace {

// kLight marks a count of one or more and kNone a count of zero; kDim is for the key digit under a
// slot. kRefusal tints log lines, which take an engine::Srgba and not an interface colour.
constexpr ui::Colour kLight = ui::Colour::srgb(0.93f, 0.88f, 0.78f);
constexpr ui::Colour kDim = ui::Colour::srgb(0.62f, 0.56f, 0.47f);
constexpr ui::Colour kNone = ui::Colour::srgb(1.0f, 0.45f, 0.4f);
constexpr engine::Srgba kRefusal{1.0f, 0.5f, 0.4f, 1.0f};

// Narrows the view from both ends and copies only what is left. The empty test has to come before
// front() and back(), which are undefined on an empty view; an all-blank part ends as an empty
// string.
std::string trimmed(std::string_view s) {
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!s.empty() && space(s.front())) s.remove_prefix(1);
    while (!s.empty() && space(s.back())) s.remove_suffix(1);
    return std::string(s);
}

// The pointer leads into the player's component, so use it within the running system and don't
// keep it. Null means there is no local player to own a row, and callers then do nothing or show
// empty slots.
const std::string* local_name(LocalNames& names) {
    const shared::PlayerName* name = names.single();
    return name ? &name->name : nullptr;
}

void play(engine::MessageWriter<audio::Sfx>& sfx, std::string_view key) { sfx.write(audio::Sfx{key, std::nullopt}); }

}  // namespace

// Position decides the slot: "a, ,b" gives slot 0 "a", leaves slot 1 empty and gives slot 2 "b".
// Parts after the third are ignored. Keys aren't checked against the item database here; use_slots
// and refresh_slots pass over unknown ones.
QuickSlotRow parse_quick(std::string_view value) {
    QuickSlotRow row;
    for (std::size_t n = 0; n < row.size(); ++n) {
        const std::size_t comma = value.find(',');
        std::string part = trimmed(value.substr(0, comma));
        if (!part.empty()) row[n] = std::move(part);
        // Must stop before the remove_prefix below: npos + 1 wraps to 0, so the last part would be
        // read again into every remaining slot.
        if (comma == std::string_view::npos) break;
        value.remove_prefix(comma + 1);
    }
    return row;
}

// Returns the lowest matching index, unlimited by what the protocol can carry, so a caller that
// sends it must pass it through wire_slot first.
std::optional<std::size_t> first_bag_slot(const shared::items::Inventory& inventory, std::uint16_t item) {
    for (std::size_t i = 0; i < inventory.bag.size(); ++i)
        if (inventory.bag[i] && inventory.bag[i]->item == item) return i;
    return std::nullopt;
}

void spawn_slots(engine::Query<engine::Entity, engine::With<combat_ui::HotbarRow>> rows, engine::Res<ui_paint::UiArt> art,
                 engine::Commands commands) {
    const auto row = rows.single();
    if (!row) return;
    for (std::uint64_t n = 0; n < 3; ++n) {
        ui::Node cell;
        cell.direction = ui::Direction::Column;
        cell.align_items = ui::AlignItems::Centre;
        // Only the first cell has a margin, which sets the three slots apart from what precedes
        // them in the row.
        cell.margin.left = ui::px(n == 0 ? 18 : 0);
        const engine::Entity c = commands.spawn(cell).set_parent(*row).id();

        ui::Node button;
        button.width = ui::px(54);
        button.height = ui::px(54);
        button.align_items = ui::AlignItems::Centre;
        button.justify_content = ui::JustifyContent::Centre;
        // UiPanel and RelativeCursorPosition make the button match the panel query of the bag's
        // track_pointer, which writes PointerOverUi.
        const engine::Entity b = commands
                                     .spawn(QuickSlot{n}, ui::Interaction::None, ui_kit::UiPanel{},
                                            ui::RelativeCursorPosition{}, ui::UiImage{}, ui_kit::IconImage{art->at(11), true},
                                            button)
                                     .set_parent(c)
                                     .id();
        ui::Node icon;
        icon.width = ui::px(40);
        icon.height = ui::px(40);
        // The icon and count ignore picking so that the button beneath stays the event target; the
        // observers look for QuickSlot on the target and would find none on a child. The icon
        // stays hidden until refresh_slots has a picture for it.
        commands.spawn(QuickIcon{n}, ui::IgnorePicking{}, ui::Visibility::Hidden, ui::UiImage{}, ui_kit::IconImage{{}, true}, icon)
            .set_parent(b);
        ui::Node count;
        count.position = ui::Position::Absolute;
        count.right = ui::px(4);
        count.bottom = ui::px(1);
        commands
            .spawn(QuickCount{n}, ui::IgnorePicking{}, ui::Text{}, ui::TextFont{{}, 11}, ui::TextColour{kLight},
                   ui::TextShadow{}, ui::TextLayout{ui::Justify::Left, ui::LineBreak::NoWrap}, count)
            .set_parent(b);
        commands.entity(b).observe(drop_on_slot).observe(clear_slot);
        // Slots 0, 1 and 2 are labelled 5, 6 and 7, matching kKeys in use_slots; change both
        // together.
        commands
            .spawn(ui::Text{std::to_string(n + 5)}, ui::TextFont{{}, 13}, ui::TextColour{kDim}, ui::TextShadow{},
                   ui::TextLayout{ui::Justify::Left, ui::LineBreak::NoWrap}, ui::IgnorePicking{}, ui::Node{})
            .set_parent(c);
    }
}

// Tries again each frame until the variable is set and the local player exists, then runs once. It
// replaces that character's whole row, including slots the value leaves empty.
void dev_fill(engine::Local<bool> done, LocalNames names, engine::ResMut<QuickSlots> slots) {
    if (*done) return;
    const auto value = shared::dev_env_var("TOVEL_QUICK");
    const std::string* name = local_name(names);
    if (!value || !name) return;
    *done = true;
    slots->slots[*name] = parse_quick(*value);
}

// Clicks, keys and the developer script all add slot indices to one list, which a single loop then
// resolves and sends. Nothing is taken from the bag here: the server is only asked to use the
// slot.
void use_slots(engine::Local<bool> bot_done, engine::OptRes<engine::ButtonInput<engine::KeyCode>> keys,
               engine::OptRes<engine::InterfaceFocus> focus,
               engine::Query<const QuickSlot, const ui::Interaction, engine::Changed<ui::Interaction>> buttons,
               LocalNames names, engine::Res<QuickSlots> slots, engine::Res<inventory::LocalInventory> inventory,
               engine::Res<shared::items::ItemDb> db, engine::Res<shared::lang::Lang> lang, engine::Res<engine::Time> time,
               engine::Query<net::MessageSender<shared::items::InventoryAction>, engine::With<net::ClientMarker>> senders,
               engine::MessageWriter<loot::LogMessage> log, engine::MessageWriter<audio::Sfx> sfx) {
    std::vector<std::size_t> used;
    for (auto [slot, interaction] : buttons)
        if (interaction == ui::Interaction::Pressed) used.push_back(static_cast<std::size_t>(slot.slot));
    if (keys && !(focus && focus->keyboard())) {  // no game key while a text field has them
        constexpr engine::KeyCode kKeys[] = {engine::KeyCode::Digit5, engine::KeyCode::Digit6, engine::KeyCode::Digit7};
        for (std::size_t n = 0; n < 3; ++n)
            if (keys->just_pressed(kKeys[n])) used.push_back(n);
    }
    const std::string* name = local_name(names);
    if (!*bot_done && name && time->elapsed_secs() > 3.0 && shared::dev_env_var("TOVEL_BOT") == "quick") {
        *bot_done = true;
        engine::log::info("client::quickbar", "quick bot: using slot 1");
        used.push_back(0);
    }
    if (!name || used.empty()) return;
    const auto entry = slots->slots.find(*name);
    // A character who never had a quick slot set has no row, which is the same as three empty
    // slots.
    if (entry == slots->slots.end()) return;
    for (const std::size_t n : used) {
        const auto& key = entry->second[n];
        if (!key) continue;
        const auto item = db->index_of(*key);
        if (!item) continue;
        // The bag slot is looked up at each press because the row stores an item key, not a place.
        // With the item in bag slots 3 and 9, Use{3} is sent; once slot 3 is empty, the next press
        // sends Use{9}.
        if (const auto bag_slot = first_bag_slot(inventory->inventory, *item)) {
            const auto wire = inventory_ui::wire_slot(*bag_slot, "the quick slot's use");
            if (!wire) continue;
            // The click sounds only if the message was queued.
            if (inventory_ui::send(senders, shared::items::InventoryAction{shared::items::InventoryAction::Use{*wire}}))
                play(sfx, "ui.click");
        } else {
            // With none left, the press is refused here and nothing is sent. The slot keeps its
            // key, so it works again as soon as the item is back in the bag.
            const std::string item_name{lang->get(shared::items::name_key(db->items[*item].key))};
            log.write(loot::LogMessage{lang->format("quick.none_left", {shared::lang::Arg("item", item_name)}), kRefusal});
            play(sfx, "ui.error");
        }
    }
}

void refresh_slots(engine::Local<std::optional<Shown>> cache, LocalNames names, engine::Res<QuickSlots> slots,
                   engine::Res<inventory::LocalInventory> inventory, engine::Res<shared::items::ItemDb> db,
                   engine::OptRes<inventory::ItemIcons> icons,
                   engine::Query<const QuickIcon, ui::UiImage, ui_kit::IconImage, ui::Visibility> icon_nodes,
                   engine::Query<const QuickCount, ui::Text, ui::TextColour> counts) {
    // Returning before the cache is written matters: the first run that has icons still sees a
    // difference and draws.
    if (!icons) return;
    Shown now;
    if (const std::string* name = local_name(names)) {
        now.name = *name;
        if (auto e = slots->slots.find(*name); e != slots->slots.end()) now.keys = e->second;
    }
    // The cache starts empty and so differs from any Shown, which forces the first draw. Later
    // runs redraw for another character, other keys or a changed inventory, since counts and tints
    // depend on the last.
    if (*cache == now && !inventory.is_changed()) return;
    *cache = now;
    std::array<std::optional<std::uint16_t>, 3> items;
    // A key the database lacks leaves its entry empty, so the slot is drawn as if nothing were
    // assigned.
    for (std::size_t n = 0; n < 3; ++n)
        if (now.keys[n]) items[n] = db->index_of(*now.keys[n]);
    for (auto [icon, picture, bound, visibility] : icon_nodes) {
        // The clamp keeps a slot number above 2 from reading past the array.
        const auto& item = items[std::min<std::size_t>(icon.slot, 2)];
        const auto cell = item ? inventory::icon_cell(*db, *item, icons->grid) : std::nullopt;
        if (!cell) {
            visibility.set_if_neq(ui::Visibility::Hidden);
            continue;
        }
        // The texture belongs to the former image, so it is cleared along with the change of
        // image.
        if (bound.read().image != icons->image) {
            bound->image = icons->image;
            picture->texture = {};
        }
        // Copied after the clearing above; an earlier copy would put the old texture back when it
        // is written.
        ui::UiImage shown = picture.read();
        shown.atlas_columns = icons->grid.columns;
        shown.atlas_rows = icons->grid.rows;
        shown.atlas_index = *cell;
        // An assigned item the player has run out of stays visible at 0.35 opacity instead of
        // vanishing.
        shown.tint = ui::Colour::srgb(1, 1, 1, inventory->inventory.count_item(*item) >= 1 ? 1.0f : 0.35f);
        picture.set_if_neq(shown);
        visibility.set_if_neq(ui::Visibility::Inherited);
    }
    for (auto [count, text, colour] : counts) {
        const auto& item = items[std::min<std::size_t>(count.slot, 2)];
        if (!item) {
            text.set_if_neq(ui::Text{});
            continue;
        }
        const std::uint32_t n = inventory->inventory.count_item(*item);
        text.set_if_neq(ui::Text{std::to_string(n)});
        colour.set_if_neq(ui::TextColour{n >= 1 ? kLight : kNone});
    }
}

// Dropping here only records the item's key for this character; the stack stays in the bag and the
// server is told nothing.
void drop_on_slot(engine::Trigger<ui::DragDrop> trigger, engine::Query<const QuickSlot> buttons,
                  engine::Res<inventory_ui::Dragging> dragging, LocalNames names, engine::ResMut<QuickSlots> slots,
                  engine::Res<inventory::LocalInventory> inventory, engine::Res<shared::items::ItemDb> db,
                  engine::Res<shared::lang::Lang> lang, engine::MessageWriter<loot::LogMessage> log,
                  engine::MessageWriter<audio::Sfx> sfx) {
    const QuickSlot* slot = buttons.get(trigger.target());
    const std::string* name = local_name(names);
    // moving() is tested before the drag record is read. Drags from equipment or the mall bag are
    // ignored without a message.
    if (!slot || !name || !dragging->moving() || dragging->drag->source != inventory_ui::SlotSource::Bag) return;
    const auto& bag = inventory->inventory.bag;
    const std::size_t index = dragging->drag->index;
    // The index dates from the start of the drag, so it is checked against the bag as it is now.
    if (index >= bag.size() || !bag[index]) return;
    const shared::items::ItemDef* def = inventory::known_item(*db, bag[index]->item);
    if (!def) return;
    const bool usable = std::holds_alternative<shared::items::Consumable>(def->kind) ||
                        std::holds_alternative<shared::items::Food>(def->kind);
    if (!usable) {
        log.write(loot::LogMessage{std::string(lang->get("quick.only_usable")), kRefusal});
        play(sfx, "ui.error");
        return;
    }
    // This creates the row on a character's first assignment, so it comes after the checks: a
    // refused drop adds no entry.
    QuickSlotRow& row = slots->slots[*name];
    // An item dropped again moves instead of appearing twice: with {a, b, none}, dropping a on
    // slot 2 gives {none, b, a}. Clearing must precede the assignment below, or it would wipe the
    // new key too.
    for (auto& key : row)
        if (key == def->key) key.reset();
    row[std::min<std::size_t>(slot->slot, 2)] = def->key;
    play(sfx, "ui.drop_slot");
}

void clear_slot(engine::Trigger<ui::Click> trigger, engine::Query<const QuickSlot> buttons, LocalNames names,
                engine::ResMut<QuickSlots> slots, engine::MessageWriter<audio::Sfx> sfx) {
    // Other buttons are left alone, as use_slots handles a press on this same node as a use.
    if (trigger->button != ui::PointerButton::Secondary) return;
    const QuickSlot* slot = buttons.get(trigger.target());
    const std::string* name = local_name(names);
    if (!slot || !name) return;
    auto& map = slots->slots;  // counts as a change even when nothing was there: the settings save again
    const auto entry = map.find(*name);
    if (entry == map.end()) return;
    auto& key = entry->second[std::min<std::size_t>(slot->slot, 2)];
    if (!key) return;
    key.reset();
    play(sfx, "ui.click");
}

void QuickbarPlugin::build(engine::App& app) const {
    app.init_resource<QuickSlots>();
    app.add_systems(engine::Schedule::PostStartup, engine::systems(spawn_slots));
    // The order lets keys from dev_fill be used and drawn in the same frame.
    app.add_systems(engine::Schedule::Update, engine::systems(dev_fill, use_slots, refresh_slots).chain());
}

}  // namespace client::quickbar
