// The bag windows' systems, observers and the rules they apply, for the plugin and for tests.
//
// Sections: rules (plain functions); start-up; window systems (Update chain); HUD buttons;
// slot observers.
#pragma once

#include <optional>
#include <string>
#include <variant>

#include "client/actors/npc.hpp"
#include "client/actors/player.hpp"
#include "client/common/combat_hud.hpp"
#include "client/common/panel_io.hpp"
#include "client/common/settings_state.hpp"
#include "client/common/sfx.hpp"
#include "client/crafting/craft_ui.hpp"
#include "client/crafting/forge_ui.hpp"
#include "client/crafting/shop_ui.hpp"
#include "client/inventory/inventory_plugin.hpp"
#include "client/inventory/inventory_ui.hpp"
#include "client/panels/mall.hpp"
#include "client/ui_kit/ui_kit.hpp"
#include "client/ui_kit/ui_paint.hpp"
#include "engine/scene/input.hpp"
#include "engine/scene/window.hpp"
#include "engine/ui/pointer.hpp"
#include "engine/ui/ui.hpp"
#include "net/link.hpp"
#include "shared/balance_rules.hpp"
#include "shared/combat.hpp"
#include "shared/lang.hpp"
#include "shared/protocol/session.hpp"
#include "shared/stats_rules.hpp"

namespace client::inventory_ui {

// ---- rules ------------------------------------------------------------------------------------

namespace colour {
inline constexpr engine::ui::Colour kLight = engine::ui::Colour::srgb(0.93f, 0.88f, 0.78f);
inline constexpr engine::ui::Colour kDim = engine::ui::Colour::srgb(0.62f, 0.56f, 0.47f);
inline constexpr engine::ui::Colour kGold = engine::ui::Colour::srgb(0.96f, 0.80f, 0.45f);
inline constexpr engine::ui::Colour kCyan = engine::ui::Colour::srgb(0.56f, 0.86f, 0.95f);
inline constexpr engine::ui::Colour kRed = engine::ui::Colour::srgb(0.92f, 0.36f, 0.30f);
inline constexpr engine::ui::Colour kBorder = engine::ui::Colour::srgb(0.78f, 0.62f, 0.34f, 0.7f);
}  // namespace colour

// Pages a list of `slots` fills: ceil(slots / 24), 0 for none.
std::uint32_t page_count(std::size_t slots);

// The stack a slot shows, or null for an empty slot or an index beyond its list.
const shared::items::ItemStack* slot_stack(SlotSource source, std::size_t index, const shared::items::Inventory& inventory,
                                           const mall::LocalMallBag* mall);

// A slot's count text: the count from 2 up, else "+level" for an enhanced piece, else empty.
std::string count_text(const shared::items::ItemStack* stack);

// A bag slot index as the protocol carries it: none (with a warning naming `what`) past 255.
std::optional<std::uint8_t> wire_slot(std::size_t index, std::string_view what);

// What a drop of a moving drag onto a slot asks of the server.
struct NoDrop {
    bool operator==(const NoDrop&) const = default;
};
using DropEffect = std::variant<NoDrop, shared::items::InventoryAction, shared::mall::MallAction>;
DropEffect drop_effect(const DragRecord& drag, SlotSource target, std::uint8_t target_index,
                       const shared::items::Inventory& inventory, const shared::items::ItemDb& db);

// What a click on a filled bag or equipment slot does, in priority order.
enum class ClickAction : std::uint8_t { Nothing, PickForShop, LayOnForge, UseOrUnequip, Drop };
ClickAction click_action(SlotSource source, engine::ui::PointerButton button, bool shift_held, bool shop_open,
                         bool forge_open);

// The HUD bag count's colour: red when full, gold with 3 or fewer free, light otherwise.
engine::ui::Colour bag_count_colour(std::size_t used, std::size_t total);

// The four stat texts (attack, defense, health, speed).
struct StatInputs {
    std::uint32_t level = 1;
    float max_health = 0;
    shared::stats::StatSheet sheet;
    shared::combat::Weapon held = shared::combat::Weapon::Sword;
};
std::array<std::string, 4> stat_texts(const StatInputs& in, const shared::items::Inventory& inventory,
                                      const shared::items::ItemDb& db, const shared::balance::Balance& balance,
                                      const shared::stats::PerkDb& perks);

// Where the tooltip's top-left goes for a pointer at `at`: 18 right and below it, kept 4 inside
// the window.
engine::ui::Vec2 tooltip_place(engine::ui::Vec2 at, engine::ui::Vec2 tooltip, engine::ui::Vec2 window);

// The HUD button row's left edges (bag, mall bag, mall, settings), its top and height: beside
// the health panel (from 216, 12 from the top, 36 high) or, while it is folded, beside its small
// button (from 54, at the top, 30 high); never over either, whose right edge is `hp_right` (0
// while not laid out).
struct ButtonRow {
    std::array<float, 4> left{};
    float top = 12, height = 36;
};
ButtonRow button_row(bool hp_folded, float hp_right, float bag_width, float mall_bag_width, float mall_width);

// The bag panel's left margin beside a shop or the forge: 366.2 on a window of 958.16 interface
// units or more, else 0.
inline constexpr float kBesideOffset = 366.2f;
inline constexpr float kBesideMinWidth = 958.16f;
bool wide_enough(const engine::Window& window, float ui_scale);

// ---- start-up ---------------------------------------------------------------------------------

// Startup, only when TOVEL_FAKE_INVENTORY is "1": a fixed inventory for looking at the windows.
// An item key the database lacks stops the client with "unknown item {key}".
void fake_inventory(engine::Res<shared::items::ItemDb> db, engine::ResMut<inventory::LocalInventory> inventory);
[[nodiscard]] shared::items::Inventory fake_contents(const shared::items::ItemDb& db);

// PostStartup: both windows, the tooltip and the drag ghost; the bag window opens at start when
// TOVEL_OPEN_INVENTORY is exactly "1".
void spawn_window(engine::Res<inventory::ItemIcons> icons, engine::Res<ui_paint::UiArt> art,
                  engine::Res<engine::Assets<engine::Image>> images, engine::OptResMut<engine::ui::FontFiles> font_files,
                  engine::OptRes<engine::ui::UiFonts> fonts, engine::Res<shared::lang::Lang> lang, engine::Commands commands);
void spawn_bag_button(engine::Res<ui_paint::UiArt> art, engine::Res<engine::Assets<engine::Image>> images,
                      engine::Commands commands);
void spawn_mall_bag_button(engine::Res<ui_paint::UiArt> art, engine::Res<engine::Assets<engine::Image>> images,
                           engine::Commands commands);

// ---- window systems ---------------------------------------------------------------------------

// The client entity's senders, the interface sound and queuing a message: the panels' own.
template <class M>
using Senders = panel_io::Senders<M>;
using SfxWriter = panel_io::SfxWriter;
using Pressed = engine::Changed<engine::ui::Interaction>;
using panel_io::play;
using panel_io::send;

// Shows a slot or tab picture (the UI kit's).
using ui_kit::show_frame;


void track_pointer(engine::Query<const engine::ui::RelativeCursorPosition, const engine::ui::ComputedNode,
                                 engine::With<ui_kit::UiPanel>> panels,
                   engine::Res<Dragging> dragging, engine::ResMut<PointerOverUi> over);

void toggle_window(engine::OptRes<engine::ButtonInput<engine::KeyCode>> keys, engine::OptRes<engine::InterfaceFocus> focus,
                   engine::OptResMut<mall::MallView> mall,
                   engine::Query<const engine::ui::Interaction, engine::With<BagButton>, Pressed> bag_button,
                   engine::Query<const engine::ui::Interaction, engine::With<MallBagButton>, Pressed> mall_bag_button,
                   engine::Query<const CloseButton, const engine::ui::Interaction, Pressed> closes,
                   engine::Query<const BagWindow, engine::ui::Visibility> roots,
                   engine::Query<const SlotFrame, ui_kit::IconImage, engine::ui::UiImage> frames,
                   engine::ResMut<Hovered> hovered, SfxWriter sfx);

void follow_shop(engine::Local<bool> opened, engine::OptRes<npc::OpenShop> shop,
                 engine::OptRes<craft_ui::OpenStation> station,
                 engine::Query<const engine::Window, engine::With<engine::PrimaryWindow>> windows,
                 engine::OptRes<engine::ui::UiScale> scale,
                 engine::Query<engine::ui::Visibility, engine::With<InventoryWindow>> roots,
                 engine::Query<engine::ui::Node, engine::With<InventoryPanel>> panels, engine::ResMut<Hovered> hovered);

void press_buttons(engine::Query<const PageButton, const engine::ui::Interaction, Pressed> tabs, engine::ResMut<Pages> pages,
                   engine::Query<const engine::ui::Interaction, engine::With<MallShopButton>, Pressed> mall_shop,
                   engine::Query<const engine::ui::Interaction, engine::With<SortButton>, Pressed> sort,
                   engine::OptResMut<mall::MallView> mall, Senders<shared::items::InventoryAction> senders, SfxWriter sfx);

void refresh_slots(engine::Res<inventory::LocalInventory> inventory, engine::OptRes<mall::LocalMallBag> mall,
                   engine::Res<Dragging> dragging, engine::ResMut<Pages> pages, engine::Res<shared::items::ItemDb> db,
                   engine::OptRes<inventory::ItemIcons> icons, engine::Res<ui_paint::UiArt> art,
                   engine::Res<shared::lang::Lang> lang,
                   engine::Query<SlotView, engine::Opt<const Cell>, engine::ui::Node> slots,
                   engine::Query<engine::Opt<engine::ui::Visibility>, engine::Opt<engine::ui::UiImage>,
                                 engine::Opt<engine::ui::Text>, engine::Without<SlotView>> parts,
                   engine::Query<const PageLabel, engine::Opt<engine::ui::Node>, engine::Opt<ui_kit::IconImage>,
                                 engine::Opt<engine::ui::UiImage>, engine::Opt<engine::ui::TextColour>> tabs,
                   engine::Query<const FooterText, engine::ui::Text> footers);

void show_shop_pick(engine::OptRes<shop_ui::ShopPick> pick, engine::OptRes<forge_ui::Forge> forge,
                    engine::Res<Hovered> hovered, engine::Res<inventory::LocalInventory> inventory,
                    engine::OptRes<mall::LocalMallBag> mall, engine::Res<Pages> pages,
                    engine::Query<engine::Entity, const SlotView, const Cell, const SlotFrame, ui_kit::IconImage,
                                  engine::ui::UiImage> cells);

void refresh_stats(engine::Query<const shared::combat::Health, const shared::combat::Level,
                                 engine::Opt<const shared::stats::StatSheet>, engine::With<player::LocalPlayer>> players,
                   engine::Res<inventory::LocalInventory> inventory, engine::Res<shared::items::ItemDb> db,
                   engine::Res<shared::balance::Balance> balance, engine::OptRes<shared::stats::PerkDb> perks,
                   engine::OptRes<combat_ui::HeldWeapon> held, engine::Query<const StatText, engine::ui::Text> texts);

void refresh_tooltip(engine::Res<Hovered> hovered, engine::Res<Dragging> dragging,
                     engine::Res<inventory::LocalInventory> inventory, engine::OptRes<mall::LocalMallBag> mall,
                     engine::OptRes<npc::OpenShop> shop, engine::Res<shared::items::ItemDb> db,
                     engine::Res<shared::balance::Balance> balance, engine::Res<shared::lang::Lang> lang,
                     engine::Query<const SlotView> slots,
                     engine::Query<engine::Entity, engine::ui::Visibility, engine::Opt<const engine::Children>,
                                   engine::With<Tooltip>> tooltips,
                     engine::Commands commands);

void follow_cursor(engine::OptRes<engine::ui::PointerInput> pointer, engine::OptRes<engine::ui::UiViewport> viewport,
                   engine::OptRes<engine::ui::UiScale> scale, engine::Res<Dragging> dragging,
                   engine::Res<inventory::LocalInventory> inventory, engine::OptRes<mall::LocalMallBag> mall,
                   engine::Res<shared::items::ItemDb> db,
                   engine::Query<engine::ui::Node, const engine::ui::Visibility, const engine::ui::ComputedNode,
                                 engine::With<Tooltip>> tooltips,
                   engine::Query<engine::ui::Node, engine::ui::Visibility, engine::ui::UiImage, engine::With<DragGhost>> ghosts);

// ---- HUD buttons ------------------------------------------------------------------------------

void place_bag_button(engine::OptRes<settings::HudHidden> hud,
                      engine::Query<engine::ui::Node, const engine::ui::ComputedNode, engine::Has<BagButton>,
                                    engine::Has<MallBagButton>, engine::Has<mall::MallButton>,
                                    engine::Has<settings::SettingsButton>,
                                    engine::Or<engine::With<BagButton>, engine::With<MallBagButton>,
                                               engine::With<mall::MallButton>, engine::With<settings::SettingsButton>>>
                          buttons,
                      engine::Query<const engine::ui::ComputedNode, engine::Has<combat_ui::HpCompact>,
                                    engine::Or<engine::With<combat_ui::HpPanel>, engine::With<combat_ui::HpCompact>>>
                          health);
void refresh_bag_button(engine::Res<inventory::LocalInventory> inventory,
                        engine::Query<const engine::ui::Visibility, engine::With<InventoryWindow>> roots,
                        engine::Query<const engine::ui::Interaction, engine::ui::BorderColour, engine::With<BagButton>> buttons,
                        engine::Query<engine::ui::UiImage, engine::With<BagButtonIcon>> icons,
                        engine::Query<engine::ui::Text, engine::ui::TextColour, engine::With<BagButtonCount>> counts);
void refresh_mall_bag_button(
    engine::Query<const BagWindow, const engine::ui::Visibility> roots,
    engine::Query<const engine::ui::Interaction, engine::ui::BorderColour, engine::With<MallBagButton>> buttons,
    engine::Query<engine::ui::UiImage, engine::With<MallBagButtonIcon>> icons);

// ---- slot observers (attached to every slot node, and the page turn to every tab) -------------

using SlotQuery = engine::Query<const SlotView, const SlotFrame, ui_kit::IconImage, engine::ui::UiImage>;

void on_over(engine::Trigger<engine::ui::PointerOver> trigger, SlotQuery slots, engine::ResMut<Hovered> hovered,
             engine::Res<Dragging> dragging, engine::Res<inventory::LocalInventory> inventory,
             engine::OptRes<mall::LocalMallBag> mall, SfxWriter sfx);
void on_out(engine::Trigger<engine::ui::PointerOut> trigger, SlotQuery slots, engine::ResMut<Hovered> hovered);
void on_click(engine::Trigger<engine::ui::Click> trigger, engine::Query<const SlotView> slots,
              engine::OptRes<engine::ButtonInput<engine::KeyCode>> keys, engine::Res<inventory::LocalInventory> inventory,
              engine::OptRes<mall::LocalMallBag> mall, engine::Res<Dragging> dragging,
              engine::OptRes<npc::OpenShop> shop, engine::OptRes<craft_ui::OpenStation> station,
              engine::Res<shared::items::ItemDb> db, engine::OptResMut<mall::MallView> mall_view,
              engine::OptResMut<shop_ui::ShopPick> pick, engine::OptResMut<forge_ui::Forge> forge,
              Senders<shared::items::InventoryAction> senders, SfxWriter sfx);
void on_drag_start(engine::Trigger<engine::ui::DragStart> trigger, engine::Query<const SlotView> slots,
                   engine::Res<inventory::LocalInventory> inventory, engine::OptRes<mall::LocalMallBag> mall,
                   engine::ResMut<Dragging> dragging);
void on_drag(engine::Trigger<engine::ui::Drag> trigger, engine::ResMut<Dragging> dragging, SfxWriter sfx);
void on_drop(engine::Trigger<engine::ui::DragDrop> trigger, engine::Query<const SlotView> slots,
             engine::Res<Dragging> dragging, engine::Res<inventory::LocalInventory> inventory,
             engine::Res<shared::items::ItemDb> db, Senders<shared::items::InventoryAction> inventory_senders,
             Senders<shared::mall::MallAction> mall_senders, SfxWriter sfx);
void on_drag_end(engine::Trigger<engine::ui::DragEnd> trigger, engine::ResMut<Dragging> dragging);
void turn_page_while_dragging(engine::Trigger<engine::ui::PointerOver> trigger, engine::Query<const PageButton> tabs,
                              engine::Res<Dragging> dragging, engine::ResMut<Pages> pages, SfxWriter sfx);

}  // namespace client::inventory_ui
