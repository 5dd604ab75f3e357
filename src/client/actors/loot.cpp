// The on-screen log, item notices and ground items.
#include "client/actors/loot.hpp"

#include <cmath>
#include <variant>

#include "client/actors/player.hpp"
#include "client/actors/player_input.hpp"
#include "client/actors/sheets.hpp"
#include "client/common/item_icons.hpp"
#include "client/common/item_text.hpp"
#include "client/common/sfx.hpp"
#include "client/world_view/render.hpp"
#include "engine/scene/input.hpp"
#include "engine/scene/sprite.hpp"
#include "engine/scene/transform.hpp"
#include "engine/ui/node.hpp"
#include "net/entity_map.hpp"
#include "net/link.hpp"
#include "shared/protocol/items.hpp"
#include "shared/protocol/session.hpp"

namespace client::loot {

namespace {

using engine::Commands;
using engine::Entity;
using shared::Vec2;
using shared::items::ItemNotice;
using shared::items::ItemStack;
using shared::lang::Arg;

// Looks up the bare name by item key, for "sword" under "item.sword.name". The crafting, enhancing
// and eating notices use it; those that show a whole stack go through inventory_ui::item_name.
std::string plain_name(const shared::lang::Lang& lang, const shared::items::ItemDef& def) {
    return std::string(lang.get("item." + def.key + ".name"));
}

// Counts of 0 and 1 leave the name alone; 3 adds a multiplication sign and the number.
std::string counted(std::string name, std::uint32_t count) {
    if (count < 2) return name;
    return name + " \u00D7" + std::to_string(count);
}

// Returns a translation key, not a name, so the caller still has to look it up. The return after
// the switch covers a value outside the listed ones.
const char* weapon_key(shared::combat::Weapon w) {
    switch (w) {
        case shared::combat::Weapon::Bow: return "weapon.bow";
        case shared::combat::Weapon::Sword: return "weapon.sword";
        case shared::combat::Weapon::Axe: return "weapon.axe";
        case shared::combat::Weapon::Rod: return "weapon.rod";
    }
    return "weapon.sword";
}

// Only chooses the pick-up sound in notice_line: quivers, tools and armour sound as gear, all
// other kinds as plain items.
bool is_gear(const shared::items::ItemDef& def) {
    return std::holds_alternative<shared::items::Quiver>(def.kind) || std::holds_alternative<shared::items::Tool>(def.kind) ||
           std::holds_alternative<shared::items::Armor>(def.kind);
}

float round_half_away(float v) { return std::round(v); }

// ---- the log

void spawn_loot_log(Commands commands) {
    engine::ui::Node node;
    node.position = engine::ui::Position::Absolute;
    node.left = engine::ui::px(kLogLeft);
    // Fixed at the bottom with its top left free, so the column grows upwards and the newest line,
    // the last child, is the lowest.
    node.bottom = engine::ui::px(16);
    node.direction = engine::ui::Direction::Column;
    node.row_gap = 2;
    // Long lines wrap before the centred hotbar (424 px in on a 1280-wide window; the HUD
    // narrows the log where the hotbar starts nearer).
    node.max_width = engine::ui::px(kLogMaxWidth);
    commands.spawn(LootLog{}, node);
}

// Adds a line per message and removes the oldest beyond kMaxLogLines. It needs exactly one
// LootLog, which spawn_loot_log makes at startup.
void show_log_lines(engine::MessageReader<LogMessage> messages,
                    engine::Query<Entity, engine::Opt<const engine::Children>, engine::With<LootLog>> logs,
                    engine::Query<const LogLine> lines, Commands commands) {
    if (logs.count() != 1) return;
    Entity parent;
    // Oldest first: lines are children in the order added, so the child order is the age order.
    std::vector<Entity> shown;
    for (auto [e, children] : logs) {
        parent = e;
        // The log has no Children until its first line is added, and then the list simply stays
        // empty. Children without a LogLine are not counted towards the limit.
        if (children)
            for (Entity c : children->entities())
                if (lines.get(c)) shown.push_back(c);
    }
    std::size_t drop = 0;  // lines of `shown` already removed in this pass
    for (const LogMessage& m : messages.read()) {
        // Despawning is queued, so lines removed here stay in `shown` and `drop` counts them off.
        // With a full log each message removes one line and adds one, which keeps the number at
        // the limit. If more messages than the limit arrive at once, the earliest of them are
        // dropped in the same pass.
        if (shown.size() - drop >= kMaxLogLines) commands.entity(shown[drop++]).despawn();
        engine::ui::TextShadow shadow;
        shadow.colour = engine::ui::Colour::linear(0, 0, 0, 0.75f);
        const Entity line =
            commands
                .spawn(engine::ui::Text{m.text}, engine::ui::TextFont{"", 14},
                       engine::ui::TextColour{engine::ui::Colour::srgb(m.colour.red, m.colour.green, m.colour.blue, m.colour.alpha)},
                       shadow, engine::ui::Node{}, LogLine{})
                .id();
        commands.entity(parent).add_child(line);
        // Counts the new line at once, so the limit also holds among messages of the same pass.
        shown.push_back(line);
    }
}

void fade_log_lines(engine::Res<engine::Time> time, engine::Query<Entity, LogLine, engine::ui::TextColour> lines,
                    Commands commands) {
    const float dt = time->delta_secs();
    for (auto [e, line, colour] : lines) {
        // Each line carries its own remaining seconds, so lines fade independently of their place
        // in the log.
        line->left -= dt;
        if (line->left <= 0) {
            commands.entity(e).despawn();
            continue;
        }
        // The remaining seconds serve as the alpha during the last second: with 2.5 left the line
        // is solid, with 0.4 left its alpha is 0.4.
        const float a = std::min(line.read().left, 1.0f);
        if (colour.read().colour.a != a) colour->colour.a = a;
    }
}

// ---- notices

using NoticeReceivers = engine::Query<net::MessageReceiver<ItemNotice>, engine::With<net::ClientMarker>>;

// Turns each notice into a sound and a log line; show_log_lines, chained after it, puts the line
// on screen.
void receive_notices(NoticeReceivers receivers, engine::OptRes<shared::lang::Lang> lang,
                     engine::OptRes<shared::items::ItemDb> db, engine::MessageWriter<audio::Sfx> sfx,
                     engine::MessageWriter<LogMessage> log) {
    auto receiver = receivers.single();
    // Leaves before take(), so notices are not used up while the language or item table is still
    // missing.
    if (!receiver || !lang || !db) return;
    for (const ItemNotice& n : (*receiver)->take()) {
        auto line = notice_line(n, *lang, *db);
        // A notice that names an unknown item gives neither sound nor text.
        if (!line) continue;
        // These sounds carry no place in the world, unlike the hammer hits in housing_view.cpp,
        // which pass a point.
        sfx.write(audio::Sfx{line->sound, std::nullopt});
        log.write(LogMessage{std::move(line->text), line->colour});
    }
}

// ---- ground items

void on_ground_item(engine::Trigger<engine::OnAdd<shared::items::GroundItem>> trigger, Commands commands) {
    const Entity e = trigger.target();
    // The phase comes from the entity index, so items lying together bob out of step: indices 10
    // and 11 give 7.0 and 7.7 radians. The component also marks the item for show_ground_items,
    // which asks for it.
    commands.entity(e).insert(GroundItemView{static_cast<float>(e.index()) * 0.7f});
}

// Gives each marked ground item its icon. The Without<Sprite> filter drops an item from the query
// once it has a sprite, so the work is done once per item, and items that arrive before the icons
// or the item table wait here for them.
void show_ground_items(engine::OptRes<inventory::ItemIcons> icons, engine::OptRes<shared::items::ItemDb> db,
                       engine::Query<Entity, const shared::items::GroundItem, engine::With<GroundItemView>,
                                     engine::Without<engine::Sprite>>
                           items,
                       engine::ResMut<engine::Assets<engine::TextureAtlasLayout>> layouts,
                       engine::ResMut<sheets::SheetLayouts> cache, Commands commands) {
    if (!icons || !db) return;
    const auto& grid = icons->grid;
    for (auto [e, ground] : items) {
        auto cell = inventory::icon_cell(*db, ground.stack.item, grid);
        if (!cell) continue;  // an item this client does not know: warned once, not drawn
        engine::Sprite sprite = engine::Sprite::from_image(icons->image);
        // The icon image is one sheet: the layout describes its grid of cells and the index picks
        // the item's cell.
        sprite.atlas = engine::TextureAtlas{
            cache->get(*layouts, {static_cast<std::uint32_t>(grid.cell), static_cast<std::uint32_t>(grid.cell),
                                  static_cast<std::uint32_t>(grid.columns), static_cast<std::uint32_t>(grid.rows)}),
            static_cast<std::uint32_t>(*cell)};
        // Drawn at 16 by 16 world units whatever the cell size of the sheet.
        sprite.custom_size = engine::Vec2{16, 16};
        // The transform and sort key are only starting values. bob_ground_items asks for both
        // components, so it takes over once they are on the entity.
        commands.entity(e).insert(std::move(sprite), engine::Transform{}, render::YSort{0});
    }
}

// Works the drawn place out afresh from Position each frame, so the bob does not add up and
// Position stays as it is.
void bob_ground_items(engine::Res<engine::Time> time,
                      engine::Query<const shared::Position, const GroundItemView, engine::Transform, render::YSort> items) {
    const double t = time->elapsed_secs();
    for (auto [pos, view, transform, ysort] : items) {
        const Vec2 at = bob_position({pos.x, pos.y}, view.phase, t);
        transform->translation.x = at.x;
        transform->translation.y = at.y;
        // Sorts by the ground position, not the lifted and bobbing one, so an item does not change
        // its draw order with the swing.
        ysort->key = pos.y;
    }
}

// Asks the server for the nearest item in reach. The item's entity is left alone here.
void pick_up(engine::OptRes<engine::ButtonInput<engine::KeyCode>> keys, engine::OptRes<engine::InterfaceFocus> focus,
             engine::OptRes<player::BotScript> bot, engine::Query<const shared::Position, engine::With<player::LocalPlayer>> players,
             engine::Query<Entity, const shared::Position, engine::With<shared::items::GroundItem>> items,
             engine::Query<net::MessageSender<shared::items::PickUp>, engine::With<net::ClientMarker>> senders) {
    auto player = players.single();
    auto sender = senders.single();
    if (!player || !sender) return;
    // With either of these scripts no key is needed, and a request goes out on each run while an
    // item is in reach.
    const bool bot_on = bot && (bot->value == "fight" || bot->value == "gather");
    // Acts on the press, not while F is held, and only when keys_free allows it. hammer_key in
    // housing_view.cpp reads the same key.
    const bool pressed = keys && keys->just_pressed(engine::KeyCode::KeyF) && player::keys_free(focus ? &*focus : nullptr);
    if (!pressed && !bot_on) return;
    // Two lists filled in step: the index nearest_within finds in `at` names the entity in
    // `which`, so both must get an entry for each item.
    std::vector<Vec2> at;
    std::vector<Entity> which;
    for (auto [e, pos] : items) {
        at.push_back({pos.x, pos.y});
        which.push_back(e);
    }
    const shared::Position& me = *player;
    // With no item in reach nothing is sent. The local entity is translated by to_wire first,
    // since the request has to name it in the form used on the connection.
    if (auto i = nearest_within(at, {me.x, me.y}, kPickUpReach))
        (*sender)->send<shared::ControlChannel>(shared::items::PickUp{net::to_wire(which[*i])});
}

}  // namespace

// Picks sound, text and colour by the kind of notice. The result is empty only when the notice is
// about an item that known_item does not find.
std::optional<NoticeLine> notice_line(const ItemNotice& notice, const shared::lang::Lang& lang,
                                      const shared::items::ItemDb& db) {
    auto display = [&](const ItemStack& s) { return inventory_ui::item_name(lang, db, s); };
    return std::visit(
        [&](const auto& n) -> std::optional<NoticeLine> {
            using T = std::decay_t<decltype(n)>;
            using N = ItemNotice;
            // For notices whose text takes no arguments. The text is copied into a string of the
            // line's own.
            auto fixed = [&](const char* sound, const char* key, engine::Srgba colour) {
                return NoticeLine{sound, std::string(lang.get(key)), colour};
            };
            if constexpr (std::is_same_v<T, N::Gained>) {
                const shared::items::ItemDef* def = inventory::known_item(db, n.stack.item);
                if (!def) return std::nullopt;
                const char* sound = is_gear(*def) ? "item.pickup_gear" : "item.pickup";
                // A single item has its own sentence without a number, so translations need not
                // handle "1". A count of 0 takes this path too.
                if (n.stack.count < 2) return NoticeLine{sound, lang.format("loot.gained_one", {Arg("item", display(n.stack))}), kGreen};
                return NoticeLine{sound, lang.format("loot.gained", {Arg("count", n.stack.count), Arg("item", display(n.stack))}),
                                  kGreen};
            } else if constexpr (std::is_same_v<T, N::Gold>) {
                return NoticeLine{"item.coins", lang.format("loot.gold", {Arg("amount", n.amount)}), kGold};
            } else if constexpr (std::is_same_v<T, N::BagFull>) {
                return fixed("ui.error", "loot.bag_full", kRed);
            } else if constexpr (std::is_same_v<T, N::TooFar>) {
                return fixed("ui.error", "loot.too_far", kRed);
            } else if constexpr (std::is_same_v<T, N::Bought> || std::is_same_v<T, N::Sold>) {
                if (!inventory::known_item(db, n.stack.item)) return std::nullopt;
                // The two trades share this branch and differ in sound and text key: buying sounds
                // like a pick-up, selling like coins. The count is joined to the name by counted,
                // so 3 arrows read as one argument.
                constexpr bool bought = std::is_same_v<T, N::Bought>;
                return NoticeLine{bought ? "item.pickup" : "item.coins",
                                  lang.format(bought ? "loot.bought" : "loot.sold",
                                              {Arg("item", counted(display(n.stack), n.stack.count)), Arg("gold", n.gold)}),
                                  kGold};
            } else if constexpr (std::is_same_v<T, N::NoGold>) {
                return fixed("ui.error", "loot.no_gold", kRed);
            } else if constexpr (std::is_same_v<T, N::ShopClosed>) {
                return fixed("ui.error", "shop.closed", kRed);
            } else if constexpr (std::is_same_v<T, N::SoldOut>) {
                return fixed("ui.error", "shop.sold_out", kRed);
            } else if constexpr (std::is_same_v<T, N::StockLimit>) {
                return NoticeLine{"ui.error", lang.format("shop.stock_limit", {Arg("count", n.count)}), kRed};
            } else if constexpr (std::is_same_v<T, N::Repaired>) {
                return NoticeLine{"item.coins", lang.format("shop.repaired", {Arg("gold", n.gold)}), kGold};
            } else if constexpr (std::is_same_v<T, N::Crafted>) {
                const shared::items::ItemDef* def = inventory::known_item(db, n.stack.item);
                if (!def) return std::nullopt;
                return NoticeLine{"craft.done",
                                  lang.format("craft.made", {Arg("item", counted(plain_name(lang, *def), n.stack.count))}), kGreen};
            } else if constexpr (std::is_same_v<T, N::MissingMaterials>) {
                return fixed("ui.error", "craft.missing", kRed);
            } else if constexpr (std::is_same_v<T, N::NeedLevel>) {
                return NoticeLine{"ui.error", lang.format("craft.need_level", {Arg("level", n.level)}), kRed};
            } else if constexpr (std::is_same_v<T, N::NoArrows>) {
                return fixed("ui.error", "combat.no_arrows", kRed);
            } else if constexpr (std::is_same_v<T, N::NoTool>) {
                // Two lookups: weapon_key gives the key of the tool's name, and the name found is
                // then put into the sentence.
                return NoticeLine{"ui.error", lang.format("combat.no_tool", {Arg("tool", lang.get(weapon_key(n.tool)))}), kRed};
            } else if constexpr (std::is_same_v<T, N::Enhanced> || std::is_same_v<T, N::EnhanceFailed>) {
                const shared::items::ItemDef* def = inventory::known_item(db, n.item);
                if (!def) return std::nullopt;
                // Both outcomes name the item and a level; only sound, sentence and colour differ.
                constexpr bool done = std::is_same_v<T, N::Enhanced>;
                return NoticeLine{done ? "craft.done" : "ui.error",
                                  lang.format(done ? "enhance.done" : "enhance.broke",
                                              {Arg("tool", plain_name(lang, *def)), Arg("level", n.level)}),
                                  done ? kGold : kRed};
            } else {
                // Ate is the last kind left. A new kind of notice without a branch above ends up
                // here and stops the build, so it cannot go unhandled.
                static_assert(std::is_same_v<T, N::Ate>);
                const shared::items::ItemDef* def = inventory::known_item(db, n.item);
                if (!def) return std::nullopt;
                return NoticeLine{"item.potion", lang.format("food.ate", {Arg("item", plain_name(lang, *def))}), kGreen};
            }
        },
        notice.value);
}

// Rounds position and bob separately, so the icon sits on whole units 8 above its place. For
// (10.4, 20.6), phase 0 and t = 0.5 the swing is 1.5 * sin(1.5), about 1.496, which rounds to 1:
// the result is (10, 30). A full swing takes about 2.1 seconds.
shared::Vec2 bob_position(shared::Vec2 pos, float phase, double t) {
    const float bob = round_half_away(1.5f * static_cast<float>(std::sin(3.0 * t + phase)));
    return {round_half_away(pos.x), round_half_away(pos.y) + 8 + bob};
}

// Index of the nearest point, or nothing when the list is empty or all points are too far. The
// reach itself still counts, and a tie goes to the earlier point: with reach 20, distances of 25,
// 12 and 12 give index 1.
std::optional<std::size_t> nearest_within(const std::vector<shared::Vec2>& items, shared::Vec2 from, float reach) {
    std::optional<std::size_t> best;
    float best_d = 0;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const float d = std::hypot(items[i].x - from.x, items[i].y - from.y);
        if (d <= reach && (!best || d < best_d)) {
            best = i;
            best_d = d;
        }
    }
    return best;
}

void LootPlugin::build(engine::App& app) const {
    app.add_message<LogMessage>().add_message<audio::Sfx>();
    // show_ground_items takes both as required resources, so they must exist before the first
    // update.
    app.init_resource<sheets::SheetLayouts>().init_resource<engine::Assets<engine::TextureAtlasLayout>>();
    app.add_systems(engine::Schedule::Startup, engine::systems(spawn_loot_log));
    // No chain here: these four do not rely on an order among themselves. A new item may be drawn
    // or start to bob a frame later, which its next run makes good.
    app.add_systems(engine::Schedule::Update, engine::systems(show_ground_items, bob_ground_items, pick_up, fade_log_lines));
    // Chained so that a notice's line goes into the log in the same frame in which it is received.
    app.add_systems(engine::Schedule::Update, engine::systems(receive_notices, show_log_lines).chain());
    app.add_observer(on_ground_item);
}

}  // namespace client::loot
