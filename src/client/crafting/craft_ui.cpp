// The station finder and the campfire's craft window: E opens and closes the nearest station,
// walking away closes it, and the window lists the station's recipes with their inputs, level
// and a make button each, rebuilt whenever the station, the bag or the professions change.
//
// Sections: rules · station finder · window building · buttons and scrolling · plugin.
#include "client/common/play_end.hpp"
#include "client/crafting/craft_ui.hpp"
#include "client/ui_kit/screen.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>

#include "client/actors/npc.hpp"
#include "client/actors/player.hpp"
#include "client/actors/player_input.hpp"
#include "client/common/inventory.hpp"
#include "client/common/pending.hpp"
#include "client/crafting/craft_bots.hpp"
#include "client/crafting/craft_nodes.hpp"
#include "client/ui_kit/ui_paint.hpp"
#include "engine/scene/input.hpp"
#include "engine/time.hpp"
#include "shared/craft_rules.hpp"
#include "shared/lang.hpp"
#include "shared/protocol/craft.hpp"
#include "shared/protocol/items.hpp"

namespace client::craft_ui {

namespace {

using namespace craft_nodes;
using ui::Colour;
using ui::px;
using shared::world::PropKind;

constexpr Colour kCream = Colour::srgb(0.93f, 0.88f, 0.78f);
constexpr Colour kMuted = Colour::srgb(0.62f, 0.56f, 0.47f);
constexpr Colour kShort = Colour::srgb(1.0f, 0.55f, 0.45f);
constexpr Colour kEnough = Colour::srgb(0.65f, 0.90f, 0.55f);
constexpr Colour kMakeFill = Colour::srgb(0.36f, 0.25f, 0.16f);
constexpr Colour kMakeHover = Colour::srgb(0.48f, 0.34f, 0.20f);
constexpr Colour kMakeBorder = Colour::srgb(0.78f, 0.62f, 0.34f);
constexpr Colour kDimFill = Colour::srgb(0.22f, 0.17f, 0.13f);
constexpr float kLinePixels = 44.0f;  // a wheel line scrolls one recipe row

bool is_station(PropKind kind) { return kind.variant == PropKind::Campfire || kind.variant == PropKind::Workbench; }

// Without a keyboard resource Shift counts as not held, so a Make press asks for one craft.
bool shift_held(const engine::ButtonInput<engine::KeyCode>* keys) {
    return keys && (keys->pressed(engine::KeyCode::ShiftLeft) || keys->pressed(engine::KeyCode::ShiftRight));
}

}  // namespace

// ---- rules ---------------------------------------------------------------------------------------

std::uint32_t crafting_level(const gather::LocalProfessions& professions) {
    // The level is worked out from the stored experience on each call; the profession's enum value
    // is its index in the xp table.
    return gather::level_of(professions.xp[static_cast<std::size_t>(shared::craft::Profession::Crafting)]);
}

// recipe_row uses this to colour a button and press_buttons to accept a press, so both follow the
// same rule.
bool craftable(const shared::craft::Recipe& recipe, std::uint32_t level, const shared::items::Inventory& inventory,
               const shared::items::ItemDb& db) {
    return level >= recipe.level && shared::craft::max_crafts(inventory, db, recipe) > 0;
}

// With Shift, materials for 3 crafts give 3 and materials for 12 give 5. A maximum of 0 would give
// 0 with Shift but 1 without, so callers check craftable first.
std::uint32_t make_count(bool shift, std::uint32_t max_crafts) { return shift ? std::min(max_crafts, kShiftCrafts) : 1; }

std::optional<Station> station_near(const shared::world::WorldMap& map, shared::Vec2 player) {
    std::optional<Station> best;
    float best_d = 0;
    for (const auto& prop : map.props) {
        if (!is_station(prop.kind)) continue;
        const float d = std::hypot(prop.pos.x - player.x, prop.pos.y - player.y);
        // A prop at exactly kUseReach still counts. The negated comparison drops equal distances,
        // so with props at 50, 40 and 40 units the second one is kept.
        if (d > kUseReach || (best && !(d < best_d))) continue;
        best = Station{prop.pos, prop.kind};
        best_d = d;
    }
    return best;
}

// ---- station finder --------------------------------------------------------------------------------

namespace {

// Closes a station left behind, then offers the hint, then handles E, in that order, so a station
// closed by walking away no longer holds back the hint in the same frame. Without exactly one
// local player, or without a map, nothing is touched and an open station stays open.
void use_station(engine::OptRes<engine::ButtonInput<engine::KeyCode>> keys, engine::OptRes<engine::InterfaceFocus> focus,
                 engine::OptRes<npc::OpenShop> shop, engine::OptRes<shared::lang::Lang> lang,
                 engine::OptResMut<ui_kit::ActionHints> hints, engine::ResMut<OpenStation> open,
                 engine::Query<const shared::Position, engine::With<player::LocalPlayer>> players,
                 engine::OptRes<shared::world::WorldMap> map) {
    auto player = players.single();
    if (!player || !map) return;
    const shared::Vec2 at{player->x, player->y};
    // The closing distance is larger than the opening one, so a player near the edge does not make
    // the window flicker. At 80 units an open station stays open, but a closed one cannot be
    // opened.
    if (const auto& s = open.read().station; s && std::hypot(s->at.x - at.x, s->at.y - at.y) > kWalkAway)
        open->station.reset();

    const std::optional<Station> candidate = station_near(*map, at);
    // No hint is offered while a station is open, although E would then close it. Without a
    // language resource the raw key is shown.
    if (candidate && !open.read().station && hints) {
        const char* key = candidate->kind.variant == PropKind::Campfire ? "craft.hint_campfire" : "craft.hint";
        hints->push(lang ? std::string(lang->get(key)) : std::string(key));
    }

    const bool pressed = keys && keys->just_pressed(engine::KeyCode::KeyE) && player::keys_free(focus ? &*focus : nullptr);
    // A shop that changed in this frame counts as busy even if it is now closed, so the press of E
    // that closed it does not also open a station. This relies on running after the NpcTalk set.
    const bool shop_busy = shop && (shop->shop || shop.is_changed());
    if (!pressed || shop_busy) return;
    // The test goes through read() so that looking does not mark the resource changed; both
    // branches below do mark it.
    if (open.read().station)
        open->station.reset();
    else
        open->station = candidate;  // marked changed even when nothing was near
}

// ---- window building ---------------------------------------------------------------------------------

// A craft on its way; any item notice answers it.
struct CraftWait {};
using CraftPending = pending::Pending<CraftWait>;

// What the row helpers share during one rebuild. It holds references and pointers to resources and
// owns none of them, so it must not outlive the rebuild_window call that makes it. `icons` and
// `lang` may be null, and the helpers then fall back to blank boxes and raw keys.
struct Build {
    engine::Commands& commands;
    const ui_paint::UiArt& art;
    const inventory::ItemIcons* icons;
    const shared::items::ItemDb& db;
    const shared::lang::Lang* lang;
    bool waiting = false;  // a craft is on its way: every Make shows it
    std::string t(std::string_view key) const { return lang ? std::string(lang->get(key)) : std::string(key); }
    std::string item_name(std::uint16_t item) const {
        // An index without a definition gives an empty name instead of a failure.
        const auto* def = db.def(item);
        return def ? t(shared::items::name_key(def->key)) : std::string();
    }
};

void icon(Build& b, engine::Entity parent, std::optional<std::uint16_t> item, float size) {
    const auto* def = item ? b.db.def(*item) : nullptr;
    // An empty box of the same size takes the icon's place, so the texts beside it do not shift
    // once the atlas arrives.
    if (!b.icons || !def) {
        spawn_parts(b.commands, parent, std::tuple{ui::IgnorePicking{}, sized(size, size)});
        return;
    }
    spawn_parts(b.commands, parent, std::tuple{ui::IgnorePicking{}, sized(size, size)},
                atlas_cell(*b.icons, static_cast<int>(def->icon)));
}

// Shows what the bag holds against what one craft needs: 2 of 3 reads "2/3" in the red tone, while
// 3 of 3 already counts as enough and is green. The caller does the counting, because fuel is
// counted differently from the other inputs.
void input_chip(Build& b, engine::Entity parent, std::string_view spec, std::uint32_t have, std::uint32_t need) {
    ui::Node chip;
    chip.align_items = ui::AlignItems::Centre;
    chip.column_gap = 2;
    const engine::Entity row = spawn_parts(b.commands, parent, std::tuple{ui::IgnorePicking{}, chip});
    icon(b, row, b.db.resolve_first(spec), 22);
    spawn_in(b.commands, row,
             text(std::to_string(have) + "/" + std::to_string(need), 12, have < need ? kShort : kEnough));
}

// `index` must be the recipe's place in the whole db.recipes list, not its place in the window,
// because press_buttons uses it to look the recipe up again.
void recipe_row(Build& b, engine::Entity list, std::size_t index, const shared::craft::Recipe& recipe, std::uint32_t level,
                const shared::items::Inventory& inv) {
    ui::Node row;
    row.min_height = px(44);
    row.align_items = ui::AlignItems::Centre;
    row.column_gap = 8;
    const engine::Entity r = spawn_parts(b.commands, list, std::tuple{ui::IgnorePicking{}, row});
    const auto output = b.db.index_of(recipe.output.first);
    icon(b, r, output, 32);
    // An output the database does not know is shown by its raw key, with a blank icon.
    std::string name = output ? b.item_name(*output) : recipe.output.first;
    if (recipe.output.second != 1) name += " \u00d7" + std::to_string(recipe.output.second);
    ui::Node name_box = sized(170, 0);
    // sized() has set a height of 0 pixels; automatic height lets the name take the room it needs,
    // also when it wraps.
    name_box.height = ui::kAuto;
    spawn_in(b.commands, r, text(std::move(name), 14, kCream, name_box));
    ui::Node level_box;
    level_box.width = px(36);
    const std::string level_text = b.lang ? b.lang->format("craft.level", {{"level", recipe.level}})
                                          : "Lv " + std::to_string(recipe.level);
    spawn_in(b.commands, r, text(level_text, 12, level < recipe.level ? kShort : kMuted, level_box));

    ui::Node inputs;
    // The inputs take all the spare width, which pushes the Make button to the right end of the
    // row whatever the number of chips.
    inputs.flex_grow = 1;
    inputs.column_gap = 10;
    inputs.align_items = ui::AlignItems::Centre;
    const engine::Entity chips = spawn_parts(b.commands, r, std::tuple{ui::IgnorePicking{}, inputs});
    for (const auto& [spec, count] : recipe.inputs) input_chip(b, chips, spec, inv.count_spec(b.db, spec), count);
    // Fuel is not among the recipe's inputs, so it gets a chip of its own. The dry branch is only
    // the picture; the number comes from fuel_count.
    if (recipe.fuel > 0) input_chip(b, chips, "dry_branch", inv.fuel_count(b.db), recipe.fuel);

    // While a craft is on its way every row is drawn dim, even those with enough materials. The
    // button is spawned all the same, so that a press on a recipe that cannot be made is answered
    // with the error sound.
    const bool can = craftable(recipe, level, inv, b.db) && !b.waiting;
    ui::Node button;
    button.padding = ui::Edges::axes(px(12), px(3));
    button.border = ui::Edges::all(px(1));
    button.align_items = ui::AlignItems::Centre;
    const engine::Entity make = spawn_parts(
        b.commands, r,
        std::tuple{CraftButton{CraftButton::Kind::Make, static_cast<std::uint16_t>(index)}, ui::Interaction::None, button,
                   ui::BackgroundColour{can ? kMakeFill : kDimFill}, ui::BorderColour{can ? kMakeBorder : kMuted}});
    spawn_in(b.commands, make, text(b.t("craft.make"), 13, can ? kCream : kMuted));
}

// Throws the whole window away and builds it anew on any relevant change, so no row has to be
// updated in place. Whatever must survive a rebuild has to live in a resource, as the scroll
// offset does in ListScroll.
void rebuild_window(engine::Res<OpenStation> open, engine::Res<inventory::LocalInventory> inventory,
                    engine::Res<ListScroll> scroll, engine::Res<shared::items::ItemDb> db,
                    engine::OptRes<shared::lang::Lang> lang, engine::Res<ui_paint::UiArt> art,
                    engine::OptRes<inventory::ItemIcons> icons, engine::Res<gather::LocalProfessions> professions,
                    engine::Query<engine::Entity, engine::With<CraftWindow>> windows, engine::Res<CraftPending> wait,
                    SfxWriter sfx, engine::Commands commands) {
    // The atlas may arrive after the window was built; this one extra rebuild puts the icons in
    // place of the blank boxes.
    const bool icons_came = icons && icons.is_added();
    // `wait` is in the list because the buttons dim when a craft is sent and light up again when
    // it is answered. The scroll offset is left out: scroll_list moves the live list itself, and a
    // rebuild on each wheel turn would be wasted.
    if (!open.is_changed() && !inventory.is_changed() && !professions.is_changed() && !icons_came && !wait.is_changed())
        return;
    // Remembers whether a window was up before this run. Together with open.is_changed() it tells
    // opening and closing from a plain refresh, so a new item in the bag rebuilds the window
    // without a sound.
    bool existed = false;
    for (engine::Entity e : windows) {
        commands.entity(e).despawn();
        existed = true;
    }
    const auto& station = open->station;
    // A workbench gets no window here. Going straight from a campfire to a workbench therefore
    // removes the old window with the closing sound, and E pressed with nothing near stays silent
    // because no window existed.
    if (!station || open->is_workbench()) {
        if (existed && open.is_changed()) play(sfx, "ui.window_close");
        return;
    }
    if (!existed && open.is_changed()) play(sfx, "ui.window_open");

    Build b{commands, *art, icons ? &*icons : nullptr, *db, lang ? &*lang : nullptr, wait->waiting()};
    const bool campfire = station->kind.variant == PropKind::Campfire;
    const std::uint32_t level = crafting_level(*professions);

    // The root covers the whole screen only to centre the panel. It ignores picking, so it does
    // not itself catch the pointer beside the panel.
    ui::Node root = centred({});
    root.position = ui::Position::Absolute;
    root.width = ui::percent(100);
    root.height = ui::percent(100);
    const engine::Entity window =
        spawn_parts(commands, {}, std::tuple{CraftWindow{}, ui::GlobalZIndex{6}, ui::IgnorePicking{}, root});

    ui::Node panel;
    panel.width = px(720);
    panel.direction = ui::Direction::Column;
    panel.row_gap = 10;
    panel.padding = {px(30), px(30), px(24), px(28)};
    const engine::Entity p = spawn_parts(commands, window,
                                         std::tuple{ui_kit::UiPanel{}, ui::RelativeCursorPosition{},
                                                    ui::WindowLayer{std::string(screen::windows::kCraft)}, panel},
                                         picture(art->at(0), 14.0f));

    ui::Node header;
    header.justify_content = ui::JustifyContent::SpaceBetween;
    header.align_items = ui::AlignItems::Centre;
    const engine::Entity head = spawn_parts(commands, p, std::tuple{ui::IgnorePicking{}, header});
    ui::Node left;
    left.column_gap = 8;
    left.align_items = ui::AlignItems::Centre;
    const engine::Entity title_row = spawn_parts(commands, head, std::tuple{ui::IgnorePicking{}, left});
    ui::Node label;
    label.padding = ui::Edges::axes(px(24), px(6));
    const engine::Entity title = spawn_parts(commands, title_row, std::tuple{ui::IgnorePicking{}, label}, picture(art->at(13), 6.0f));
    // The explicit TextShadow gives the title a shadow; text() makes the shadow transparent when
    // none is passed.
    spawn_in(commands, title, text(b.t(campfire ? "craft.title_campfire" : "craft.title"), 20, kCream, {}, {}, ui::TextShadow{}));
    // This button has a picture but no background colour, which is why press_buttons takes the
    // colour as optional.
    spawn_parts(commands, head, std::tuple{CraftButton{CraftButton::Kind::Close, 0}, ui::Interaction::None, sized(32, 32)},
                picture(art->at(5)));

    ui::Node list;
    list.direction = ui::Direction::Column;
    list.row_gap = 2;
    list.padding = ui::Edges::all(px(8));
    // Nine rows of the minimum 44 pixels with eight gaps of 2 take 412, and 428 with the padding,
    // so a tenth row makes the list scroll.
    list.max_height = px(430);
    list.overflow = ui::Overflow::ScrollY;
    // The list starts at the stored offset. Without it, each craft that changes the bag would
    // throw the player back to the top.
    const engine::Entity rows =
        spawn_parts(commands, p, std::tuple{CraftList{}, ui::RelativeCursorPosition{}, ui::ScrollPosition{scroll->y}, list},
                    picture(art->at(14), 6.0f));
    // The loop runs over all recipes and filters inside, so `i` stays the index that the Craft
    // request needs.
    for (std::size_t i = 0; i < db->recipes.size(); ++i)
        if (db->recipes[i].station == station->kind) recipe_row(b, rows, i, db->recipes[i], level, inventory->inventory);

    spawn_in(commands, p, text(b.t(campfire ? "craft.footer_campfire" : "craft.footer"), 12, kMuted));
}

// ---- buttons and scrolling -------------------------------------------------------------------------

void press_buttons(engine::OptRes<engine::ButtonInput<engine::KeyCode>> keys,
                   engine::Query<const ui::Interaction, const CraftButton, engine::Opt<ui::BackgroundColour>,
                                 engine::Changed<ui::Interaction>>
                       buttons,
                   engine::ResMut<OpenStation> open, engine::Res<inventory::LocalInventory> inventory,
                   engine::Res<shared::items::ItemDb> db, engine::Res<gather::LocalProfessions> professions, SfxWriter sfx,
                   Senders<shared::craft::Craft> senders, engine::ResMut<CraftPending> wait, engine::Res<engine::Time> time) {
    // The query yields only buttons whose interaction changed, so holding the mouse down does not
    // send a craft every frame. Shift is looked at when the press is handled, not when the window
    // is built.
    const bool shift = shift_held(keys ? &*keys : nullptr);
    const std::uint32_t level = crafting_level(*professions);
    for (auto [state, button, fill] : buttons) {
        const bool make = button.kind == CraftButton::Kind::Make;
        // Stays null for Close and for an index outside the list; a null recipe makes the button
        // count as not enabled.
        const shared::craft::Recipe* recipe = make && button.recipe < db->recipes.size() ? &db->recipes[button.recipe] : nullptr;
        // Worked out again from the current bag and level, because the colour drawn at the last
        // rebuild does not decide whether a press is accepted.
        const bool enabled = recipe && craftable(*recipe, level, inventory->inventory, *db);
        // Comes before the colouring, so hovering does not light up a dimmed button during the
        // wait. Close is not held up. The state is looked at through read(), as marking it changed
        // would set off a rebuild.
        if (make && wait.read().waiting()) continue;  // one craft at a time: the window shows it waiting
        // A Make button that is not enabled keeps the dim fill it was built with, so only usable
        // ones react to the pointer.
        if (fill && (!make || enabled)) fill.set_if_neq({state == ui::Interaction::Hovered ? kMakeHover : kMakeFill});
        if (state != ui::Interaction::Pressed) continue;
        if (!make) {
            // rebuild_window comes earlier in the chain, so it removes the window and plays the
            // closing sound on the next frame.
            open->station.reset();
            continue;
        }
        if (!enabled) {
            play(sfx, "ui.error");
            continue;
        }
        // `enabled` guarantees a maximum of at least 1, so the count is between 1 and 5: with
        // materials for 3, Shift sends 3 and a plain press sends 1.
        const std::uint32_t count = make_count(shift, shared::craft::max_crafts(inventory->inventory, *db, *recipe));
        // The click says the request is on its way; with no connection nothing is.
        if (pending::send(wait, senders, shared::craft::Craft{button.recipe, count}, time->elapsed_secs())) play(sfx, "ui.click");
    }
}

void scroll_list(engine::MessageReader<engine::MouseWheel> wheels, engine::OptRes<engine::Touches> touches,
                 engine::Local<std::map<std::uint64_t, float>> last_touch,
                 engine::Query<ui::ScrollPosition, const ui::RelativeCursorPosition, engine::With<CraftList>> lists,
                 engine::ResMut<ListScroll> scroll) {
    // A positive delta moves down the list. Wheel values are subtracted, so one line of -1 adds 44
    // pixels, while a device that reports pixels is taken as it is.
    float delta = 0;
    for (const engine::MouseWheel& w : wheels.read()) delta -= w.unit == engine::ScrollUnit::Line ? w.y * kLinePixels : w.y;
    std::map<std::uint64_t, float> now;
    if (touches)
        for (const engine::Touch& t : touches->active) {
            now[t.id] = t.position.y;
            // Each finger is compared with its own position in the last frame. One that went from
            // y 200 to 190 adds 10, so the content follows it; a finger that has just landed has
            // no earlier position and adds nothing, which avoids a jump.
            if (auto before = last_touch->find(t.id); before != last_touch->end()) delta -= t.position.y - before->second;
        }
    // Read before `now` is moved away. The stored positions are replaced before the early return
    // below, so lifted fingers are forgotten even when nothing scrolls.
    const bool touching = !now.empty();
    *last_touch = std::move(now);
    if (delta == 0) return;
    for (auto [position, cursor] : lists) {
        // The wheel counts only with the cursor over the list; a touch is let through without that
        // test.
        if (!cursor.over && !touching) continue;
        // Scrolling up stops at the top: from 30, a delta of -44 gives 0.
        const float y = std::max(position.read().y + delta, 0.0f);
        position.set_if_neq({y});
        // The live position moves the list now, and the resource hands the same offset to the next
        // rebuild.
        scroll.set_if_neq({y});
    }
}

}  // namespace

// ---- plugin ----------------------------------------------------------------------------------------

void CraftUiPlugin::build(engine::App& app) const {
    app.init_resource<OpenStation>().init_resource<ListScroll>().init_resource<gather::LocalProfessions>();
    app.init_resource<player::BotGoal>();
    play_end::reset_on_end<OpenStation>(app);  // the craft window or the forge
    pending::add<CraftWait, shared::items::ItemNotice>(app);
    // The set gives other systems a name to order themselves against; those that read the open
    // station must come after it to see this frame's choice.
    app.add_systems(engine::Schedule::Update, engine::systems(use_station).in_set(UseStation{}).after(npc::NpcTalk{}));
    // The chain order matters: bot_loop precedes rebuild_window so that a station it opens is
    // drawn in the same frame, and `bot` comes last, after the player's own presses are handled.
    app.add_systems(engine::Schedule::Update,
                    engine::systems(bot_loop, rebuild_window, press_buttons, scroll_list, bot).chain().after(UseStation{}));
}

}  // namespace client::craft_ui
