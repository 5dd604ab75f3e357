// The combat display's tree and its values: the health panel with its trailing bar, the folded
// health button, the food line, the weapon hotbar and the choice of the weapon in hand.
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "client/actors/player.hpp"
#include "client/hud/combat_systems.hpp"
#include "client/ui_kit/keep_apart.hpp"
#include "client/ui_kit/ui_kit.hpp"
#include "engine/scene/asset_server.hpp"

namespace client::combat_ui {

namespace ui = engine::ui;

namespace {

// Builds the HUD once and then keeps it current: spawn_hud creates a fixed tree of nodes tagged
// with marker components, and the update systems find those nodes by marker and write texts,
// widths, tints and visibility. Two resources link the systems. update_loadout fills Loadout from
// the inventory and balance for update_hotbar to draw, and select_weapon sets HeldWeapon, which
// send_held reports to the server and update_hotbar frames in gold. Most writes compare with the
// present value first, so an idle HUD does not mark its nodes as changed.
constexpr ui::Colour kLight = ui::Colour::srgb(0.93f, 0.88f, 0.78f);
constexpr ui::Colour kGold = ui::Colour::srgb(0.78f, 0.62f, 0.34f);
constexpr ui::Colour kDim = ui::Colour::srgb(0.62f, 0.56f, 0.47f);
constexpr ui::Colour kLevelText = ui::Colour::srgb(0.96f, 0.80f, 0.45f);
constexpr ui::Colour kNoArrows = ui::Colour::srgb(1.0f, 0.45f, 0.40f);
constexpr ui::Colour kHpCalm = ui::Colour::srgb(0.72f, 0.13f, 0.12f);
constexpr ui::Colour kHpHot = ui::Colour::srgb(0.95f, 0.25f, 0.18f);
const ui::TextShadow kShadowA{{1.5f, 1.5f}, ui::Colour::srgb(0, 0, 0, 0.85f)};
// The food line's top in pixels, below the open health panel and below the folded button.
// spawn_hud starts with the first and fold_hp switches between them.
constexpr float kFedTop = 98, kFedTopFolded = 52;

const char* const kToolsPath = "game/items/tools.png";
const char* const kIconsPath = "game/items/icons.png";
// Cell indices into item sheets, so they must follow the sheets' layout. The rod's cell is used
// with the grid spawn_hud sets for kIconsPath, the food cell with the image and grid of ItemIcons
// in update_fed.
constexpr int kRodIconCell = 19, kFedIconCell = 34;

ui::TextLayout no_wrap() { return {ui::Justify::Left, ui::LineBreak::NoWrap}; }

// A HUD text: its font size and colour, shadow A, no wrap, never picked.
auto hud_text(std::string value, float size, ui::Colour colour) {
    // Returned as a tuple so that a caller can join a marker to it with tuple_cat and pass the
    // whole bundle to spawn_child.
    return std::tuple{ui::Text{std::move(value)}, ui::TextFont{{}, size}, ui::TextColour{colour}, kShadowA, no_wrap(),
                      ui::IgnorePicking{}, ui::Node{}};
}

// Unpacks the tuple into the arguments of one spawn call, moving each part. A null parent leaves
// the new entity without one.
template <class... C>
engine::Entity spawn_child(engine::Commands& commands, engine::Entity parent, std::tuple<C...> parts) {
    auto e = std::apply([&](auto&&... c) { return commands.spawn(std::move(c)...); }, std::move(parts));
    if (parent) e.set_parent(parent);
    return e.id();
}

ui::Node bar_frame_node(float width, float height) {
    ui::Node n;
    n.width = ui::px(width);
    n.height = ui::px(height);
    n.border = ui::Edges::all(ui::px(1));
    return n;
}

// Absolute, so that two fills in one frame overlap from the same left edge instead of lying side
// by side. The width stays 0 until update_hud sets it.
ui::Node fill_node() {
    ui::Node n;
    n.position = ui::Position::Absolute;
    n.left = ui::px(0);
    n.top = ui::px(0);
    n.height = ui::percent(100);
    n.width = ui::percent(0);
    return n;
}

// Goes through rounded, so a value that is not finite prints as 0.
std::string whole(float v) { return std::to_string(rounded(v)); }

// Linear in every channel, alpha included: t = 0 gives a and t = 1 gives b. t is not clamped here,
// so the caller keeps it from 0 to 1, as update_hud's pulse does.
ui::Colour mix(ui::Colour a, ui::Colour b, float t) {
    return ui::Colour::srgb(a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t);
}

// Reads first and takes write access only when the text differs, so callers can run every frame
// without flagging the node as changed.
template <class T>
void set_text(engine::Mut<ui::Text>& text, T value) {
    if (text.read().value != value) text->value = std::move(value);
}

// A shown node gets Inherited, which leaves it subject to its parent's visibility.
void set_visibility(engine::Mut<ui::Visibility>& v, bool shown) {
    v.set_if_neq(shown ? ui::Visibility::Inherited : ui::Visibility::Hidden);
}

}  // namespace

// ---- rules --------------------------------------------------------------------------------

long long rounded(double v) {
    // Halves round away from zero: 2.5 gives 3 and -2.5 gives -3. NaN and the infinities give 0.
    // The clamp keeps the value inside the range of long long, since casting a double beyond it is
    // undefined.
    const double r = std::round(v);
    return std::isfinite(r) ? static_cast<long long>(std::clamp(r, -9.0e15, 9.0e15)) : 0;
}

// The share of the current level's experience already earned, from 0 to 1. The need is level
// squared times xp_per_level_sq plus xp_base: at level 3 with 10 and 50 it is 140, so 35 points
// fill a quarter. A maximum level of 0 means no cap; at the cap the bar is full whatever the
// experience.
float xp_fill(const shared::balance::Balance& balance, const shared::combat::Level& level) {
    if (balance.stats.max_level > 0 && level.level >= balance.stats.max_level) return 1.0f;
    // Widened to 64 bits before squaring, so the product is not computed in the level's own
    // narrower type.
    const std::uint64_t l = level.level;
    const std::uint64_t need = l * l * balance.player.xp_per_level_sq + balance.player.xp_base;
    // Keeps the division below from running with a zero divisor.
    if (need == 0) return 0.0f;
    return std::clamp(static_cast<float>(static_cast<double>(level.xp) / static_cast<double>(need)), 0.0f, 1.0f);
}

// Follows a rise at once, but waits half a second after a loss and then shrinks by half a bar per
// second. A fall from 1.0 to 0.6 holds for 0.5 s and then takes 0.8 s to catch up. Further losses
// during the wait do not restart it, because hold is refilled only when the fraction reaches or
// passes shown.
void Trail::step(float frac, float dt) {
    if (frac >= shown) {
        shown = frac;
        hold = 0.5f;
    } else if (hold > 0) {
        hold -= dt;
    } else {
        // The max stops a long frame from carrying the trail below the real fraction.
        shown = std::max(shown - 0.5f * dt, frac);
    }
}

// ---- the tree -----------------------------------------------------------------------------

void spawn_hud(engine::Commands commands, engine::OptRes<ui_paint::UiArt> art, engine::OptRes<shared::lang::Lang> lang,
               engine::OptResMut<engine::AssetServer> server, engine::OptResMut<engine::Assets<engine::Image>> images) {
    if (!art) return;  // an app without the interface kit has no HUD
    // 1. The folded health button; its icon keeps the size it had when spawned.
    ui::Vec2 icon_size{12, 12};
    // The heart is drawn at twice its pixel size, so a 9 by 8 image gives 18 by 16. If the image
    // cannot be had at this moment, the 12 by 12 default stays.
    if (images)
        if (const engine::Image* heart = images->get(art->icon_heart))
            icon_size = {2.0f * static_cast<float>(heart->width), 2.0f * static_cast<float>(heart->height)};
    ui::Node compact;
    compact.position = ui::Position::Absolute;
    compact.left = ui::px(0);
    compact.top = ui::px(0);
    compact.height = ui::px(30);
    compact.padding = ui::Edges::axes(ui::px(10), ui::px(0));
    compact.column_gap = 6;
    compact.align_items = ui::AlignItems::Centre;
    // Starts hidden while the panel starts shown; fold_hp swaps the two according to HudHidden.
    const engine::Entity folded =
        commands
            .spawn(HpCompact{}, ui::Interaction::None, ui_kit::UiPanel{}, ui::RelativeCursorPosition{}, ui::GlobalZIndex{1},
                   ui::BackgroundColour{ui::Colour::srgb(0, 0, 0, 0.55f)}, ui::Visibility::Hidden, compact)
            .id();
    ui::Node icon;
    icon.width = ui::px(icon_size.x);
    icon.height = ui::px(icon_size.y);
    spawn_child(commands, folded, std::tuple{ui::UiImage{}, ui_kit::IconImage{art->icon_heart, true}, ui::IgnorePicking{}, icon});
    // Spawned with an empty string; update_hud finds the text by its HudText kind and fills it in.
    spawn_child(commands, folded, std::tuple_cat(std::tuple{HudText{HudTextKind::HpShortText}}, hud_text({}, 13, kLight)));

    // 2. to 5. The panel: header, health row, experience bar.
    ui::Node panel_node;
    panel_node.position = ui::Position::Absolute;
    panel_node.left = ui::px(14);
    panel_node.top = ui::px(12);
    panel_node.direction = ui::Direction::Column;
    panel_node.row_gap = 4;
    const engine::Entity panel = commands.spawn(HpPanel{}, ui::IgnorePicking{}, ui::Visibility::Inherited, panel_node).id();
    ui::Node header_node;
    header_node.column_gap = 6;
    header_node.align_items = ui::AlignItems::Baseline;
    const engine::Entity header = spawn_child(commands, panel, std::tuple{ui::IgnorePicking{}, header_node});
    spawn_child(commands, header, std::tuple_cat(std::tuple{HudText{HudTextKind::LevelText}}, hud_text({}, 13, kGold)));
    spawn_child(commands, header, std::tuple_cat(std::tuple{HudText{HudTextKind::NameText}}, hud_text({}, 15, kLight)));
    spawn_child(commands, header, std::tuple_cat(std::tuple{HudText{HudTextKind::PointsText}}, hud_text({}, 12, kGold)));
    ui::Node hide_node;
    hide_node.margin.left = ui::px(6);
    // The one part of the panel without IgnorePicking, so it takes the pointer while the rest lets
    // it through. Its label below ignores picking too, which leaves the press to this node.
    const engine::Entity hide = spawn_child(
        commands, header, std::tuple{HpHide{}, ui::Interaction::None, ui_kit::UiPanel{}, ui::RelativeCursorPosition{}, hide_node});
    // Looked up once, at spawn. Without a Lang the key itself is shown.
    spawn_child(commands, hide, hud_text(std::string(lang ? lang->get("hud.hide") : "hud.hide"), 11, kDim));

    ui::Node hp_row;
    hp_row.column_gap = 8;
    hp_row.align_items = ui::AlignItems::Centre;
    const engine::Entity row = spawn_child(commands, panel, std::tuple{ui::IgnorePicking{}, hp_row});
    const ui::Colour trough = ui::Colour::srgb(0, 0, 0, 0.45f);
    const ui::Colour edge = ui::Colour::srgb(0, 0, 0, 0.5f);
    const engine::Entity hp_frame = spawn_child(
        commands, row, std::tuple{ui::IgnorePicking{}, ui::BackgroundColour{trough}, ui::BorderColour{edge}, bar_frame_node(180, 10)});
    // The trail is never narrower than the health fill and starts at the same edge, so it has to
    // lie beneath it; it is spawned first, and only the part just lost shows past the health fill.
    spawn_child(commands, hp_frame,
                std::tuple{HudBar{HudBarKind::TrailFill}, ui::IgnorePicking{},
                           ui::BackgroundColour{ui::Colour::srgb(0.93f, 0.78f, 0.55f, 0.8f)}, fill_node()});
    spawn_child(commands, hp_frame,
                std::tuple{HudBar{HudBarKind::HpFill}, ui::IgnorePicking{}, ui::BackgroundColour{kHpCalm}, fill_node()});
    spawn_child(commands, row, std::tuple_cat(std::tuple{HudText{HudTextKind::HpText}}, hud_text({}, 12, kLight)));
    const engine::Entity xp_frame = spawn_child(
        commands, panel, std::tuple{ui::IgnorePicking{}, ui::BackgroundColour{trough}, ui::BorderColour{edge}, bar_frame_node(180, 5)});
    spawn_child(commands, xp_frame,
                std::tuple{HudBar{HudBarKind::XpFill}, ui::IgnorePicking{},
                           ui::BackgroundColour{ui::Colour::srgb(0.88f, 0.70f, 0.25f)}, fill_node()});

    // 6. The food line.
    ui::Node fed_node;
    fed_node.position = ui::Position::Absolute;
    fed_node.left = ui::px(12);
    fed_node.top = ui::px(kFedTop);
    fed_node.column_gap = 4;
    fed_node.align_items = ui::AlignItems::Centre;
    // Hidden until update_fed sees an active meal. The icon's image and grid are also left for
    // update_fed to set.
    const engine::Entity fed = commands.spawn(HudFed{}, ui::Visibility::Hidden, ui::IgnorePicking{}, fed_node).id();
    ui::Node fed_icon;
    fed_icon.width = ui::px(22);
    fed_icon.height = ui::px(22);
    spawn_child(commands, fed, std::tuple{HudFedIcon{}, ui::UiImage{}, ui_kit::IconImage{{}, true}, ui::IgnorePicking{}, fed_icon});
    spawn_child(commands, fed,
                std::tuple{HudFedText{}, ui::Text{}, ui::TextFont{{}, 13}, ui::TextColour{kLight}, ui::TextShadow{},
                           ui::IgnorePicking{}, ui::Node{}});

    // 7. and 8. The hotbar: four slots, the quick bar adds its own to the same row.
    engine::Handle<engine::Image> tools, icons;
    // Without an asset server or image store the handles stay empty, and the slots are still
    // built.
    if (server && images) {
        tools = server->load_image(*images, kToolsPath);
        icons = server->load_image(*images, kIconsPath);
    }
    ui::Node row_node;
    row_node.position = ui::Position::Absolute;
    row_node.bottom = ui::px(12);
    // The row spans the whole screen to centre its slots, so it must ignore picking or the empty
    // space beside them would catch the pointer.
    row_node.width = ui::percent(100);
    row_node.column_gap = 9;
    row_node.justify_content = ui::JustifyContent::Centre;
    const engine::Entity hotbar = commands.spawn(HotbarRow{}, ui_kit::KeepClear{}, ui::IgnorePicking{}, row_node).id();
    for (const Weapon w : kWeapons) {
        ui::Node column;
        column.direction = ui::Direction::Column;
        column.row_gap = 2;
        column.align_items = ui::AlignItems::Centre;
        const engine::Entity col = spawn_child(commands, hotbar, std::tuple{ui::IgnorePicking{}, column});
        ui::Node slot_node;
        slot_node.width = ui::px(54);
        slot_node.height = ui::px(54);
        slot_node.align_items = ui::AlignItems::Centre;
        slot_node.justify_content = ui::JustifyContent::Centre;
        const engine::Entity slot = spawn_child(
            commands, col,
            std::tuple{HotbarSlot{w}, ui::Interaction::None, ui_kit::UiPanel{}, ui::RelativeCursorPosition{}, ui::UiImage{},
                       ui_kit::IconImage{art->slot_27, true}, slot_node});
        // The picture is one cell of a sheet four columns wide. The tools sheet is indexed by
        // index_of, so its first cells must stand in that order; the rod takes its cell from the
        // icons sheet instead, and each sheet needs its own row count.
        ui::UiImage picture;
        const bool rod = w == Weapon::Rod;
        picture.atlas_columns = 4;
        picture.atlas_rows = rod ? 38 : 2;
        picture.atlas_index = rod ? kRodIconCell : static_cast<int>(index_of(w));
        ui::Node icon_node;
        icon_node.width = ui::px(36);
        icon_node.height = ui::px(36);
        spawn_child(commands, slot,
                    std::tuple{HotbarIcon{w}, picture, ui_kit::IconImage{rod ? icons : tools, true}, ui::IgnorePicking{}, icon_node});
        // The level and the count are absolute, in the slot's top and bottom right corners, so
        // they overlay the icon without pushing it off centre.
        ui::Node level_node;
        level_node.position = ui::Position::Absolute;
        level_node.right = ui::px(4);
        level_node.top = ui::px(1);
        spawn_child(commands, slot,
                    std::tuple{HotbarLevel{w}, ui::Text{}, ui::TextFont{{}, 12}, ui::TextColour{kLevelText}, ui::TextShadow{},
                               no_wrap(), ui::IgnorePicking{}, level_node});
        ui::Node count_node;
        count_node.position = ui::Position::Absolute;
        count_node.right = ui::px(4);
        count_node.bottom = ui::px(1);
        spawn_child(commands, slot,
                    std::tuple{HotbarCount{w}, ui::Text{}, ui::TextFont{{}, 11}, ui::TextColour{kLight}, ui::TextShadow{},
                               no_wrap(), ui::IgnorePicking{}, count_node});
        // The printed number comes from index_of, while select_weapon maps the digit keys by
        // position in kWeapons. The two agree only while kWeapons lists the weapons in index_of
        // order.
        spawn_child(commands, col,
                    std::tuple{ui::Text{std::to_string(index_of(w) + 1)}, ui::TextFont{{}, 13}, ui::TextColour{kDim},
                               ui::TextShadow{}, no_wrap(), ui::IgnorePicking{}, ui::Node{}});
    }
}

// ---- values -------------------------------------------------------------------------------

void update_loadout(engine::Res<inventory::LocalInventory> inventory, engine::OptRes<shared::items::ItemDb> db,
                    engine::OptRes<shared::balance::Balance> balance, engine::OptRes<shared::stats::PerkDb> perks,
                    LocalStats players, engine::Query<engine::Entity, engine::With<player::LocalPlayer>,
                                                      engine::Or<engine::Changed<shared::combat::Level>,
                                                                 engine::Changed<shared::stats::StatSheet>>> changed,
                    engine::ResMut<Loadout> loadout) {
    // Recomputes only when the inventory, the balance, or the local player's level or stat sheet
    // has changed. Without the item or balance data the last Loadout stays.
    if (!db || !balance || (!inventory.is_changed() && !balance.is_changed() && changed.empty())) return;
    shared::stats::CombatBonuses bonuses;
    // Bonuses keep their defaults unless there is exactly one local player with both a level and a
    // stat sheet, and the perks are loaded.
    if (auto one = players.single(); one && players.count() == 1 && perks) {
        auto [level, sheet] = *one;
        bonuses = shared::stats::derive_bonuses(*balance, *perks, level.level, sheet);
    }
    // Built afresh on each pass, so nothing from an item since taken off carries over.
    Loadout next;
    const auto& inv = inventory->inventory;
    for (const Weapon w : kWeapons) {
        const std::size_t i = index_of(w);
        const auto slot = static_cast<std::size_t>(shared::items::weapon_slot(w));
        next.worn[i] = inv.equipment[slot].has_value();
        next.level[i] = inv.equipped_level(w);
        // A weapon the balance does not list keeps the default reach and cooldown of a new
        // Loadout.
        if (balance->weapons.contains(w)) {
            next.reach[i] = balance->weapon_reach(w, next.level[i]);
            next.cooldown[i] = balance->weapon_cooldown(bonuses, w);
        }
    }
    next.arrows = inv.ammo_count(*db);
    // Compared before storing, because update_hotbar rewrites its texts whenever Loadout is
    // flagged as changed.
    loadout.set_if_neq(next);
}

// Takes the choice from slot presses first and the digit keys second, so a key wins if both come
// in one frame. The choice is local and immediate; send_held tells the server later. A weapon that
// is not worn can be chosen as well, and update_hotbar merely dims its icon.
void select_weapon(engine::OptRes<engine::ButtonInput<engine::KeyCode>> keys, engine::OptRes<engine::InterfaceFocus> focus,
                   engine::Query<const HotbarSlot, const ui::Interaction, engine::Changed<ui::Interaction>> slots,
                   engine::ResMut<HeldWeapon> held, engine::MessageWriter<audio::Sfx> sfx) {
    auto choose = [&](Weapon w) {
        // Choosing the weapon already in hand does nothing, so it makes no sound.
        if (held->weapon == w) return;
        held->weapon = w;
        sfx.write(audio::Sfx{"ui.press", std::nullopt});
    };
    // The query yields only slots whose Interaction changed, so a button kept down counts once.
    for (auto [slot, interaction] : slots)
        if (interaction == ui::Interaction::Pressed) choose(slot.weapon);
    // The number keys are the game's only while no text field has the keyboard.
    if (!keys || !player::keys_free(focus ? &*focus : nullptr)) return;
    constexpr engine::KeyCode kKeys[] = {engine::KeyCode::Digit1, engine::KeyCode::Digit2, engine::KeyCode::Digit3,
                                         engine::KeyCode::Digit4};
    for (std::size_t i = 0; i < 4; ++i)
        if (keys->just_pressed(kKeys[i])) choose(kWeapons[i]);
}

// Repeats the choice until the server's Holding agrees with it, at most once per half second. If
// the player picks the bow while Holding says sword, the message goes out at once, since the timer
// has run below zero by then, and again 0.5 s later if Holding still says sword.
void send_held(engine::Local<float> timer, engine::Res<engine::Time> time, engine::Res<HeldWeapon> held,
               engine::Query<engine::Opt<const shared::combat::Holding>, engine::With<player::LocalPlayer>> players,
               engine::Query<net::MessageSender<shared::combat::Hold>, engine::With<net::ClientMarker>> senders) {
    *timer -= time->delta_secs();
    // Both counts are checked before single() is dereferenced below.
    if (players.count() != 1 || senders.count() != 1) return;
    const shared::combat::Holding* holding = *players.single();
    // A player without a Holding component gives nothing to compare with, so nothing is sent.
    if (*timer > 0 || !holding || holding->weapon == held->weapon) return;
    (*senders.single())->send<shared::ControlChannel>(shared::combat::Hold{held->weapon});
    *timer = 0.5f;
}

// Writes the player's health, level, name and experience into the nodes spawn_hud tagged. The
// trail is local to this system and advances only on frames with exactly one local player and a
// balance; on other frames the display keeps its last values.
void update_hud(engine::Local<Trail> trail, LocalVitals players, engine::OptRes<shared::balance::Balance> balance,
                engine::OptRes<shared::stats::PerkDb> perks, engine::Res<engine::Time> time,
                engine::OptRes<shared::lang::Lang> lang, engine::Query<const HudText, ui::Text> texts,
                engine::Query<const HudBar, ui::Node, ui::BackgroundColour> bars) {
    if (players.count() != 1 || !balance) return;
    auto [health, level, name, sheet_or_none] = *players.single();
    const float frac = health.fraction();
    const shared::stats::StatSheet sheet = sheet_or_none ? *sheet_or_none : shared::stats::StatSheet{};
    std::string points;
    // Without a Lang the bare key is shown and the arguments are dropped.
    auto say = [&](std::string_view key, std::initializer_list<shared::lang::Arg> args) {
        return lang ? lang->format(key, args) : std::string(key);
    };
    // Unspent stat points take precedence over an open perk pick, as both share one text. With
    // neither, the string stays empty and clears the line.
    if (const std::uint32_t unspent = sheet.unspent_points(*balance, level.level); unspent > 0)
        points = say("hud.points", {{"points", unspent}});
    else if (perks && perks->open_picks(sheet.perks, level.level) > 0)
        points = say("hud.perk", {});
    // Stepped before the bars are written, so the trail's width below belongs to this frame's
    // health.
    trail->step(frac, time->delta_secs());

    const std::string hp = whole(health.hp), max = whole(health.max);
    for (auto [kind, text] : texts) {
        switch (kind.kind) {
            case HudTextKind::NameText: set_text(text, name ? name->name : std::string()); break;
            case HudTextKind::LevelText: set_text(text, say("hud.level", {{"level", level.level}})); break;
            case HudTextKind::HpText: set_text(text, hp + " / " + max); break;
            case HudTextKind::HpShortText: set_text(text, hp + "/" + max); break;
            case HudTextKind::PointsText: set_text(text, points); break;
        }
    }
    // Below a quarter of health the bar swings between the calm and hot reds. At 6 radians a
    // second one swing takes about 1.05 s, and the 0.5 offset and scale keep the result from 0 to
    // 1. From a quarter up it is 0, the plain calm colour.
    const float pulse = frac < 0.25f ? 0.5f + 0.5f * static_cast<float>(std::sin(6.0 * time->elapsed_secs())) : 0.0f;
    for (auto [bar, node, colour] : bars) {
        float width = 0;
        switch (bar.kind) {
            case HudBarKind::HpFill:
                width = 100 * frac;
                colour.set_if_neq(ui::BackgroundColour{mix(kHpCalm, kHpHot, pulse)});
                break;
            case HudBarKind::TrailFill: width = 100 * trail->shown; break;
            case HudBarKind::XpFill: width = 100 * xp_fill(*balance, level); break;
        }
        // Edits a copy and stores it only if it differs, so a bar of steady width does not mark
        // its node as changed.
        ui::Node n = node.read();
        n.width = ui::percent(width);
        node.set_if_neq(n);
    }
}

// Both the hide button and the folded button flip the same flag, and the visibility is then
// derived from the flag on every run, so a change made elsewhere is followed too. The panel and
// compact queries both write Visibility; the Without filter keeps them from sharing an entity.
void fold_hp(engine::ResMut<settings::HudHidden> hidden, engine::MessageWriter<audio::Sfx> sfx,
             engine::Query<const ui::Interaction, engine::Or<engine::With<HpHide>, engine::With<HpCompact>>,
                           engine::Changed<ui::Interaction>> buttons,
             engine::Query<ui::Visibility, engine::With<HpPanel>> panels,
             engine::Query<ui::Visibility, engine::With<HpCompact>, engine::Without<HpPanel>> compacts,
             engine::Query<ui::Node, engine::With<HudFed>> fed, engine::Local<bool> ran) {
    for (const ui::Interaction& i : buttons)
        if (i == ui::Interaction::Pressed) {
            hidden->hide_hp = !hidden->hide_hp;
            sfx.write(audio::Sfx{"ui.click", std::nullopt});
            // One flip per frame: two presses in the same frame would cancel each other out.
            break;
        }
    // Uses read() so that looking at the flag does not count as changing it, which would defeat
    // the is_changed test below.
    const bool folded = hidden.read().hide_hp;
    for (auto v : panels) set_visibility(v, !folded);
    for (auto v : compacts) set_visibility(v, folded);
    // The food line moves only when the flag changes, and on the first run, which places it to
    // match the flag's starting value.
    if (hidden.is_changed() || !*ran) {
        for (auto node : fed) {
            ui::Node n = node.read();
            n.top = ui::px(folded ? kFedTopFolded : kFedTop);
            node.set_if_neq(n);
        }
    }
    *ran = true;
}

// Frames and tints are checked on every run because the held weapon and the cooldowns change apart
// from Loadout. The Without filters keep queries that write the same component on separate
// entities.
void update_hotbar(engine::Res<HeldWeapon> held, engine::Res<LocalCooldowns> cooldowns, engine::Res<Loadout> loadout,
                   engine::OptRes<ui_paint::UiArt> art,
                   engine::Query<const HotbarSlot, ui_kit::IconImage, ui::UiImage> slots,
                   engine::Query<const HotbarIcon, ui::UiImage, engine::Without<HotbarSlot>> icons,
                   engine::Query<const HotbarLevel, ui::Text> levels,
                   engine::Query<const HotbarCount, ui::Text, ui::TextColour, engine::Without<HotbarLevel>> counts) {
    if (!art) return;
    for (auto [slot, icon, picture] : slots)
        ui_kit::show_frame(icon, picture, slot.weapon == held->weapon ? art->slot_27_gold : art->slot_27);
    for (auto [icon, picture] : icons) {
        const std::size_t i = index_of(icon.weapon);
        // The first matching case wins: a weapon not worn is faintest, then one on cooldown, then
        // a bow without arrows. A worn bow with no arrows stays at 0.45 after its cooldown ends. A
        // remaining cooldown of 0.05 s or less already shows as ready.
        float alpha = 1.0f;
        if (!loadout->worn[i])
            alpha = 0.2f;
        else if (auto it = cooldowns->left.find(icon.weapon); it != cooldowns->left.end() && it->second > 0.05f)
            alpha = 0.45f;
        else if (icon.weapon == Weapon::Bow && loadout->arrows == 0)
            alpha = 0.45f;
        if (picture.read().tint.a != alpha) picture->tint.a = alpha;
    }
    // The level and count texts depend on Loadout alone, so they are skipped while it is
    // unchanged. Anything that must refresh every frame belongs above this line.
    if (!loadout.is_changed()) return;
    for (auto [level, text] : levels) {
        // Level 0 leaves the corner blank, and level 3 reads +3.
        const std::uint8_t n = loadout->level[index_of(level.weapon)];
        set_text(text, n ? "+" + std::to_string(n) : std::string());
    }
    for (auto [count, text, colour] : counts) {
        // Only the bow has a count, its arrows; the other slots are kept empty.
        if (count.weapon != Weapon::Bow) {
            set_text(text, std::string());
            continue;
        }
        set_text(text, std::to_string(loadout->arrows));
        colour.set_if_neq(ui::TextColour{loadout->arrows == 0 ? kNoArrows : kLight});
    }
}

// The space from the log's left edge to the hotbar, less a gap of 8. Were kLogLeft 12, a hotbar at
// 400 would leave 380, and one at 100 would give 80, raised to 120. std::clamp needs kLogMaxWidth
// to be no less than kNarrowest.
float log_width_beside(float hotbar_left) {
    constexpr float kGapToHotbar = 8, kNarrowest = 120;
    return std::clamp(hotbar_left - loot::kLogLeft - kGapToHotbar, kNarrowest, loot::kLogMaxWidth);
}

void fit_log_beside_hotbar(engine::Query<const ui::ComputedNode, engine::With<HotbarSlot>> slots,
                           engine::Query<ui::Node, engine::With<loot::LootLog>> logs) {
    // The weapon slots begin the row, so the leftmost of them is where the hotbar begins.
    float left = std::numeric_limits<float>::infinity();
    // A slot of zero width has not been laid out, and its position would pull the minimum to a
    // meaningless place.
    for (const ui::ComputedNode& slot : slots)
        if (slot.rect.width() > 0) left = std::min(left, slot.rect.x0);
    // Still infinite when no slot has a width; the log then keeps the width it has.
    if (!std::isfinite(left)) return;
    const ui::Val width = ui::px(log_width_beside(left));
    for (auto node : logs)
        if (node.read().max_width != width) node->max_width = width;
}

// Turns the seconds left in the inventory into an end time on the local clock, then counts down by
// itself, so the inventory need not change for the line to run out.
void update_fed(engine::Local<FedSeen> seen, engine::Res<engine::Time> time, engine::Res<inventory::LocalInventory> inventory,
                engine::OptRes<inventory::ItemIcons> icons, engine::OptRes<shared::lang::Lang> lang,
                engine::Query<ui::Visibility, engine::With<HudFed>> lines,
                engine::Query<ui::Text, engine::With<HudFedText>> texts,
                engine::Query<ui::UiImage, ui_kit::IconImage, engine::With<HudFedIcon>> pictures) {
    const double now = time->elapsed_secs();
    if (inventory.is_changed()) {
        const auto& fed = inventory->inventory.fed;
        seen->active = fed.has_value();
        if (fed) {
            // A remaining time that is not finite counts as 0, so the line stays hidden rather
            // than showing a nonsensical time.
            seen->ends = now + static_cast<double>(std::isfinite(fed->secs_left) ? fed->secs_left : 0.0f);
            // The picture is set only on an inventory change, so if ItemIcons is absent then, it
            // waits for the next one.
            if (icons)
                for (auto [picture, icon] : pictures) {
                    ui::UiImage p = picture.read();
                    p.atlas_columns = icons->grid.columns;
                    p.atlas_rows = icons->grid.rows;
                    p.atlas_index = kFedIconCell;
                    picture.set_if_neq(p);
                    ui_kit::show_frame(icon, picture, icons->image);
                }
        }
    }
    const double left = seen->ends - now;
    // Both tests are needed: active drops at once when the meal is gone though ends still holds
    // the old time, and the clock ends a meal the inventory still lists.
    const bool shown = seen->active && left > 0;
    for (auto v : lines) set_visibility(v, shown);
    if (!shown) return;
    // Rounds up, so a visible line never reads 0 minutes: 125 s left shows 3, 60 s shows 1, and 5
    // s still shows 1.
    const auto minutes = static_cast<long long>(std::ceil(left / 60.0));
    const std::string text = lang ? lang->format("hud.fed", {{"minutes", minutes}}) : "hud.fed";
    for (auto t : texts) set_text(t, text);
}

}  // namespace client::combat_ui
