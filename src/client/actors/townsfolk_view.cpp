// The townsfolk's bodies, labels, chatter, carried deliveries and closed-stall signs.
#include "client/actors/townsfolk_view.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "client/actors/overhead.hpp"
#include "client/actors/player.hpp"
#include "client/actors/sheets.hpp"
#include "client/common/item_icons.hpp"
#include "client/ui_kit/bubble.hpp"
#include "client/ui_kit/keep_apart.hpp"
#include "client/world_view/anim.hpp"
#include "client/world_view/lighting.hpp"
#include "engine/scene/asset_server.hpp"
#include "engine/scene/sprite.hpp"
#include "engine/scene/transform.hpp"
#include "engine/time.hpp"
#include "shared/env.hpp"
#include "shared/items.hpp"
#include "shared/townsfolk_rules.hpp"
#include "shared/world.hpp"

namespace client::townsfolk_view {

namespace {

using engine::Commands;
using engine::Entity;
using shared::Vec2;
using shared::townsfolk::Activity;
using shared::townsfolk::Townsfolk;
using shared::townsfolk::TownsfolkDef;
using shared::world::TownsfolkSpawn;

// One row per facing and nine columns, where column 0 stands and 1 to 8 walk, as `body_cell`
// counts them. The sprite is shown at 96 by 80, half the cell size.
constexpr sheets::Grid kGrid{192, 160, 9, 4};
constexpr float kLabelWidth = 180;
constexpr float kSignWidth = 220;
constexpr float kSignGap = 2;  // between signs lifted apart

float distance(Vec2 a, Vec2 b) { return std::hypot(b.x - a.x, b.y - a.y); }

using overhead::LocalAt;
using overhead::local_at;

// The spawn and definition of a townsfolk, when both exist.
struct Record {
    // Both point into the WorldMap and ItemDb resources, so a Record is for use within one system
    // run. `def` is set only when `spawn` is, so testing `def` covers both.
    const TownsfolkSpawn* spawn = nullptr;
    const TownsfolkDef* def = nullptr;
};
// An index past the end of the map's list gives an empty Record. The definition is found through
// the spawn's id, not the index, so a spawn can come back without one.
Record record_of(std::size_t index, const shared::world::WorldMap* world, const shared::items::ItemDb* db) {
    Record r;
    if (!world || index >= world->townsfolk.size()) return r;
    r.spawn = &world->townsfolk[index];
    if (db) {
        auto it = db->townsfolk.find(r.spawn->id);
        if (it != db->townsfolk.end()) r.def = &it->second;
    }
    return r;
}

// This makes a language key, not text: the id "smith" gives "townsfolk.smith.name". Talkers carry
// the key, and labels look it up through `text_of`.
std::string name_key(std::string_view id) { return "townsfolk." + std::string(id) + ".name"; }

// Both parts are needed: on the way home the activity is already Sleep, but the body is still
// outdoors and must stay visible.
bool asleep_indoors(const Townsfolk& folk) { return folk.activity == Activity::Sleep && folk.arrived; }

std::string text_of(const shared::lang::Lang* lang, const std::string& key) {
    return lang ? std::string(lang->get(key)) : key;
}

// ---- arrival and departure

void on_added(engine::Trigger<engine::OnAdd<Townsfolk>> trigger, engine::Query<const Townsfolk> folks,
              engine::OptRes<shared::world::WorldMap> world, engine::OptRes<shared::items::ItemDb> db,
              engine::ResMut<engine::Assets<engine::TextureAtlasLayout>> layouts, engine::ResMut<sheets::SheetLayouts> cache,
              engine::OptResMut<engine::AssetServer> server, engine::OptResMut<engine::Assets<engine::Image>> images,
              Commands commands) {
    const Townsfolk* folk = folks.get(trigger.target());
    if (!folk) return;
    const Record r = record_of(folk->index, world ? &*world : nullptr, db ? &*db : nullptr);
    // Without a spawn no TownsfolkView is added, and chatter, bodies and labels all query for that
    // view. This observer runs only when Townsfolk is added, so the world map has to be there by
    // then.
    if (!r.spawn) return;
    const std::string look = r.def ? r.def->look : "smith";
    engine::Sprite sprite;
    // The atlas is set even when there is no asset server, so `animate` can choose cells with or
    // without an image.
    sprite.atlas = engine::TextureAtlas{cache->get(*layouts, kGrid), 0};
    if (server && images) sprite.image = server->load_image(*images, "game/art/townsfolk/hd_townsfolk_" + look + ".png");
    sprite.custom_size = engine::Vec2{96, 80};
    // The anchor is a fraction of the shown size: 0.375 of 80 puts it 30 units from the centre.
    sprite.anchor = engine::Anchor::custom({0, -0.375f});
    TownsfolkView view;
    view.id = r.spawn->id;
    // Position and sort key are only placeholders here; `animate` sets both from the shared
    // Position.
    commands.entity(trigger.target())
        .insert(std::move(sprite), engine::Transform{}, engine::Visibility::Inherited, render::YSort{0}, std::move(view));
}

void drop_labels(engine::Trigger<engine::OnRemove<TownsfolkView>> trigger, engine::Query<const TownsfolkView> views,
                 Commands commands) {
    // The label and the carried item are entities of their own, known only through this view, so
    // they would be left behind if not despawned here. Stall signs are matched by index and are
    // cleaned up in `place_signs`.
    const TownsfolkView* view = views.get(trigger.target());
    if (!view) return;
    if (view->label) commands.entity(*view->label).despawn();
    if (view->carried) commands.entity(*view->carried).despawn();
}

// ---- talking

void talkers(engine::Query<Entity, const Townsfolk, engine::Opt<const npc::TownTalker>> folks,
             engine::OptRes<shared::world::WorldMap> world, engine::OptRes<shared::items::ItemDb> db, Commands commands) {
    for (auto [e, folk, present] : folks) {
        const Record r = record_of(folk.index, world ? &*world : nullptr, db ? &*db : nullptr);
        // Without a definition there is nothing to compare with, so a talker already present stays
        // as it is.
        if (!r.spawn || !r.def) continue;
        auto wanted = wanted_talker(folk, *r.spawn, *r.def);
        if (!wanted) {
            if (present) commands.entity(e).remove<npc::TownTalker>();
        } else if (!present || !(*present == *wanted)) {
            // Inserted only when missing or different, so a townsfolk who stays put doesn't get a
            // new component every frame.
            commands.entity(e).insert(std::move(*wanted));
        }
    }
}

void close_shut_shops(engine::ResMut<npc::OpenShop> open, engine::OptRes<shared::items::ItemDb> db,
                      engine::Query<const npc::TownTalker> talkers) {
    const auto& shop = open.read().shop;
    if (!shop || !db || db->townsfolk.empty()) return;
    // Only shops that some townsfolk keeps are closed here. A shop with no such keeper has no
    // TownTalker to match and would otherwise be shut at once.
    const bool kept = std::ranges::any_of(db->townsfolk, [&](const auto& entry) { return entry.second.shop == shop->shop; });
    if (!kept) return;
    // The knock flag must match too. A shop opened at the stall closes once its keeper is in bed,
    // although the same shop now has a talker at the door, and one opened by knocking closes when
    // the keeper has left the bed.
    for (const npc::TownTalker& t : talkers)
        if (t.shop == shop->shop && t.knock == shop->knock) return;
    open->shop.reset();
}

// ---- chatter

void chatter(engine::Res<engine::Time> time, engine::Query<Entity, const shared::Position, const Townsfolk, TownsfolkView> folks,
             LocalAt players, engine::OptRes<shared::lang::Lang> lang, Commands commands) {
    const float dt = time->delta_secs();
    const auto at = local_at(players);
    for (auto [e, pos, folk, view] : folks) {
        // The wait runs down even when nobody is near, and going below zero does no harm, since it
        // is later set afresh instead of added to.
        view->chatter -= dt;
        if (view.read().chatter > 0) continue;
        // Skipping here leaves the timer expired, so the line comes in the first frame the player
        // is in range and the townsfolk is awake.
        if (!at || distance(*at, {pos.x, pos.y}) > kChatterRange || folk.activity == Activity::Sleep) continue;
        const char* suffix = "";
        switch (folk.activity) {
            case Activity::Work: suffix = "work"; break;
            case Activity::Shop: suffix = "shop"; break;
            case Activity::Meal: suffix = "meal"; break;
            case Activity::Fire: suffix = "evening"; break;
            case Activity::Deliver: suffix = "deliver"; break;
            case Activity::Sleep: break;
        }
        // The key is built from id and activity, such as "townsfolk.smith.work". Without a
        // language resource the key itself is spoken.
        const std::string line = text_of(lang ? &*lang : nullptr, "townsfolk." + view.read().id + "." + suffix);
        view->chatter = kChatterEvery;
        // An empty line (most deliveries) says nothing but still waits its turn.
        if (!line.empty()) social_ui::spawn_bubble(commands, e, line);
    }
}

// ---- bodies

void animate(engine::Res<engine::Time> time, engine::OptRes<render::PixelView> pixel_view,
             engine::Query<Entity, TownsfolkView, engine::Sprite, engine::Transform, engine::Visibility, render::YSort,
                           const shared::Position, const shared::Facing, const Townsfolk>
                 folks,
             engine::Query<engine::Transform, render::YSort, engine::With<CarriedItem>, engine::Without<TownsfolkView>> carried,
             engine::OptRes<shared::world::WorldMap> world, engine::OptRes<shared::items::ItemDb> db,
             engine::OptRes<inventory::ItemIcons> icons, engine::ResMut<engine::Assets<engine::TextureAtlasLayout>> layouts,
             engine::ResMut<sheets::SheetLayouts> cache, Commands commands) {
    const float dt = time->delta_secs();
    const float zoom = pixel_view ? pixel_view->shown_zoom : 1.0f;
    const bool iso_view = iso::enabled();
    for (auto [e, view, sprite, transform, visibility, ysort, pos, facing, folk] : folks) {
        const auto want_vis = asleep_indoors(folk) ? engine::Visibility::Hidden : engine::Visibility::Inherited;
        visibility.set_if_neq(want_vis);
        const Vec2 here{pos.x, pos.y};
        const TownsfolkView& v = view.read();
        // The old position must be compared before it is overwritten below. The first frame has
        // none and counts as standing.
        const bool moved = v.last_pos && distance(*v.last_pos, here) > 0.01f;
        // `idle` is the time since the last movement. `body_cell` and `work_bob` wait for 0.12
        // seconds of it, so a few frames without a new position don't break the walk cycle.
        view->idle = moved ? 0.0f : v.idle + dt;
        view->last_pos = here;
        view->clock += dt;
        if (sprite.read().atlas) {
            const std::uint32_t cell = body_cell(facing, v.idle, v.clock);
            // The sprite is opened for writing only when the cell changes, so an unchanged one
            // isn't marked as changed each frame. The transform and sort key below follow the same
            // rule.
            if (sprite.read().atlas->index != cell) sprite->atlas->index = cell;
        }
        const float bob = work_bob(folk, v.idle, v.clock);
        const float x = anim::snap(pos.x, zoom, iso_view), y = anim::snap(pos.y, zoom, iso_view);
        // The bob is taken off after snapping, so it moves the body by a full unit. z is carried
        // over as it stands, and the sort key uses the plain `pos.y`, so bobbing never alters the
        // drawing order.
        const engine::Vec3 at{x, y - bob, transform.read().translation.z};
        if (transform.read().translation != at) transform->translation = at;
        if (ysort.read().key != pos.y) ysort->key = pos.y;

        // The delivery over its head.
        std::optional<std::uint16_t> item;
        const Record r = record_of(folk.index, world ? &*world : nullptr, db ? &*db : nullptr);
        // Only the first delivery of the definition is shown. `db` can be used unchecked because
        // `r.def` is set only when the database exists.
        if (folk.carrying && r.def && !r.def->delivers.empty()) item = db->index_of(r.def->delivers.front().item);
        // While the icons aren't there nothing is spawned and `carried` stays empty, so this is
        // tried again in the next frame.
        if (item && !v.carried && icons) {
            engine::Sprite icon = engine::Sprite::from_image(icons->image);
            const auto& g = icons->grid;
            icon.atlas = engine::TextureAtlas{
                cache->get(*layouts, {static_cast<std::uint32_t>(g.cell), static_cast<std::uint32_t>(g.cell),
                                      static_cast<std::uint32_t>(g.columns), static_cast<std::uint32_t>(g.rows)}),
                static_cast<std::uint32_t>(inventory::icon_cell(*db, *item, g).value_or(0))};
            icon.custom_size = engine::Vec2{14, 14};
            icon.anchor = engine::Anchor::custom({0, -0.5f});
            // The id is stored at once, which keeps the next frame from spawning a second icon.
            // The sort key sits one below the body's, giving the two a fixed order.
            view->carried = commands.spawn(CarriedItem{}, std::move(icon), engine::Transform::from_xyz(x, y + 44, 0),
                                           render::YSort{pos.y - 1})
                                .id();
        } else if (!item && v.carried) {
            commands.entity(*v.carried).despawn();
            // Must go with the despawn: a stale id would keep the next delivery from getting an
            // icon.
            view->carried.reset();
        } else if (v.carried) {
            if (auto c = carried.get(*v.carried)) {
                auto [t, key] = *c;
                // The icon follows the snapped position without the bob, so it stays level while
                // the body moves.
                const engine::Vec3 over{x, y + 44, t.read().translation.z};
                if (t.read().translation != over) t->translation = over;
                if (key.read().key != pos.y - 1) key->key = pos.y - 1;
            }
        }
    }
}

// ---- labels and signs

void place_labels(engine::Query<const shared::Position, const Townsfolk, TownsfolkView, engine::Opt<const npc::TownTalker>> folks,
                  engine::Query<engine::ui::Text, engine::ui::Node, engine::With<TownsfolkLabel>> labels, LocalAt players,
                  engine::OptRes<shared::lang::Lang> lang, overhead::Cameras cameras, overhead::Canvases canvases,
                  overhead::Windows windows, engine::OptRes<engine::ui::UiScale> ui_scale, Commands commands) {
    const auto proj = overhead::Projection::of(cameras, canvases, windows, ui_scale ? &*ui_scale : nullptr);
    const auto at = local_at(players);
    const shared::lang::Lang* l = lang ? &*lang : nullptr;
    for (auto [pos, folk, view, talker] : folks) {
        const std::string name = text_of(l, name_key(view.read().id));
        const bool knock = talker && talker->knock;
        // A knock prompt belongs to the door, so it hangs at the talker's point, 84 up; other
        // labels follow the body, 50 up.
        const Vec2 point = knock ? talker->at : Vec2{pos.x, pos.y};
        const float height = knock ? 84.0f : 50.0f;
        std::string text;
        bool may_spawn = true;
        // The tests run from the strongest reason for silence to the weakest. Out of range, or
        // asleep with no talker yet, leaves the text empty and spawns nothing; within reach the
        // prompt replaces the name. A sleeper beyond talking reach matches no branch, so the text
        // stays empty and the name doesn't show over a hidden body.
        if (!at || distance(*at, point) > kLabelRange) {
            may_spawn = false;
        } else if (asleep_indoors(folk) && !talker) {
            may_spawn = false;
        } else if (talker && distance(*at, talker->at) <= npc::kTalkReach) {
            text = l ? l->format(talker->knock ? "townsfolk.knock" : "npc.talk", {{"name", name}}) : "[E] " + name;
        } else if (!asleep_indoors(folk)) {
            text = name;
        }
        const auto screen = proj.at(point.x, point.y, height);
        if (view.read().label) {
            if (auto found = labels.get(*view.read().label)) {
                auto [t, node] = *found;
                // A label is never removed here when it falls silent: it gets an empty text and is
                // used again, and `drop_labels` despawns it with the view. Off the screen the text
                // is still updated, but the node keeps its place.
                t.set_if_neq(engine::ui::Text{text});
                if (screen) overhead::place(node, *screen, kLabelWidth / 2, 16);
            }
        } else if (may_spawn) {
            view->label = overhead::spawn_label(commands, text, 13, engine::ui::Colour::srgb(1.0f, 0.86f, 0.5f),
                                                overhead::label_node(kLabelWidth, screen, 16), TownsfolkLabel{});
        }
    }
}

void place_signs(engine::Query<const Townsfolk> folks, engine::Query<Entity, const StallSign, engine::ui::Text, engine::ui::Node> signs,
                 engine::Query<const engine::ui::ComputedNode, engine::With<StallSign>> laid_out, LocalAt players,
                 engine::OptRes<shared::world::WorldMap> world, engine::OptRes<shared::items::ItemDb> db,
                 engine::OptRes<shared::lang::Lang> lang, engine::OptRes<lighting::ClockOffset> offset,
                 overhead::Cameras cameras, overhead::Canvases canvases, overhead::Windows windows,
                 engine::OptRes<engine::ui::UiScale> ui_scale, Commands commands) {
    const auto at = local_at(players);
    const std::size_t count = world ? world->townsfolk.size() : 0;
    // Indexed by spawn. It starts all false, so with no local player, language or item database
    // the last loop despawns every sign.
    std::vector<bool> shown(count, false);
    // Where each existing sign wants to be; stalls side by side would put their signs over each
    // other when zoomed out, so the signs are lifted apart before they are placed.
    std::vector<Entity> placed;
    std::vector<ui_kit::TextBox> boxes;
    if (at && lang && db) {
        const float hour = 24.0f * lighting::day_fraction_now(offset ? offset->seconds : 0.0);
        const auto proj = overhead::Projection::of(cameras, canvases, windows, ui_scale ? &*ui_scale : nullptr);
        for (std::size_t i = 0; i < count; ++i) {
            // `world` can be used here because `count` is 0 without it and the loop doesn't run.
            const Record r = record_of(i, &*world, &*db);
            if (!r.def) continue;
            bool open = false;
            // The stall counts as open only once its keeper has arrived, so the sign stays up
            // while the keeper is still walking there, even within shop hours.
            for (const Townsfolk& f : folks) open = open || (f.index == i && f.activity == Activity::Shop && f.arrived);
            if (open || distance(*at, r.spawn->stall) > kSignRange) continue;
            // Set before the screen position is tested, so a sign that is merely off the screen is
            // kept.
            shown[i] = true;
            const std::string text = sign_text(*lang, r.def->day, hour);
            const auto screen = proj.at(r.spawn->stall.x, r.spawn->stall.y, 64);
            bool found = false;
            for (auto [e, sign, t, node] : signs) {
                if (sign.index != i) continue;
                found = true;
                t.set_if_neq(engine::ui::Text{text});
                if (!screen) continue;
                const auto* laid = laid_out.get(e);
                placed.push_back(e);
                // `boxes` and `placed` grow together, and the last loop pairs them by position. A
                // screen x of 400 gives a left edge of 290. The height comes from an earlier
                // layout and is 0 for a sign not laid out yet.
                boxes.push_back({screen->x - kSignWidth / 2, screen->y - 18, kSignWidth, laid ? laid->rect.height() : 0});
            }
            // A new sign is spawned straight at its own spot; it takes part in the lifting from
            // the next run on, when the query finds it.
            if (found) continue;
            engine::ui::Node node = overhead::label_node(kSignWidth, screen, 18);
            node.padding = {engine::ui::px(4), engine::ui::px(4), engine::ui::px(1), engine::ui::px(1)};
            overhead::spawn_label(commands, text, 12, engine::ui::Colour::srgb(0.95f, 0.78f, 0.62f), std::move(node),
                                  StallSign{i}, engine::ui::BackgroundColour{engine::ui::Colour::srgb(0.1f, 0.07f, 0.05f, 0.7f)});
        }
    }
    // This moves the boxes in place, so it has to come after all are gathered and before any is
    // used.
    ui_kit::keep_apart(boxes, ui_kit::Spread::Up, kSignGap);
    for (auto [e, sign, t, node] : signs) {
        // The index is checked first, as a sign can outlast the map it was made for and `shown`
        // would be read past its end.
        if (sign.index >= count || !shown[sign.index]) {
            commands.entity(e).despawn();
            continue;
        }
        const auto k = std::find(placed.begin(), placed.end(), e);
        // No box means the sign has no screen position this frame, so it stays where it was.
        if (k == placed.end()) continue;
        const ui_kit::TextBox& box = boxes[static_cast<std::size_t>(k - placed.begin())];
        // The offsets are zero because the box already has half the width and the 18 taken off.
        overhead::place(node, {box.left, box.top}, 0, 0);
    }
}

}  // namespace

// A talker exists only at the end of a walk: at the stall for Shop, or at home with the knock flag
// for Sleep. Work, Meal, Fire and Deliver give none, so the townsfolk can't be spoken to then.
std::optional<npc::TownTalker> wanted_talker(const Townsfolk& folk, const TownsfolkSpawn& spawn, const TownsfolkDef& def) {
    if (!folk.arrived) return std::nullopt;
    if (folk.activity == Activity::Shop) return npc::TownTalker{def.shop, name_key(spawn.id), spawn.stall, false};
    if (folk.activity == Activity::Sleep) return npc::TownTalker{def.shop, name_key(spawn.id), spawn.home, true};
    return std::nullopt;
}

std::string clock_text(float hour) {
    if (!std::isfinite(hour) || hour < 0) hour = 0;
    // Whole minutes first, so 6.999 h is 07:00 and not 06:59 or 06:60.
    const double minutes = std::round(static_cast<double>(hour) * 60.0);
    // The cap keeps the conversion to an integer in range for huge hours, and the remainder wraps
    // the day: 23.995 h rounds to 1440 minutes and reads 00:00.
    const auto total = static_cast<std::uint64_t>(std::min(minutes, 1e12)) % (24 * 60);
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02u:%02u", static_cast<unsigned>(total / 60), static_cast<unsigned>(total % 60));
    return buf;
}

std::string sign_text(const shared::lang::Lang& lang, std::span<const shared::townsfolk::DayEntry> day, float hour) {
    const Activity now = shared::townsfolk::activity_at(day, hour);
    // Work is the fallback, so Deliver and Shop use it too. Shop gets here when the hours have
    // begun but the keeper hasn't reached the stall.
    const char* key = "townsfolk.sign.work";
    if (now == Activity::Sleep) key = "townsfolk.sign.sleep";
    else if (now == Activity::Meal) key = "townsfolk.sign.meal";
    else if (now == Activity::Fire) key = "townsfolk.sign.evening";
    const std::string sign(lang.get(key));
    // Shop hours are already running, so the next opening would be a later one and mislead; the
    // plain sign is used. It is also used when the day has no opening to come.
    if (now == Activity::Shop) return sign;
    const auto opens = shared::townsfolk::next_shop_open(day, hour);
    if (!opens) return sign;
    return lang.format("townsfolk.sign.opens", {{"sign", sign}, {"time", clock_text(*opens)}});
}

std::uint32_t body_cell(shared::Facing facing, float idle, float clock) {
    // The facing's number is used as the sheet row, so the enum's order and the order of the rows
    // must agree.
    const auto row = static_cast<std::uint32_t>(facing);
    if (idle >= 0.12f) return row * 9;
    // Fifteen cells a second over eight walking cells: at clock 1.0 the count is 15, 15 % 8 = 7,
    // so row 2 shows cell 18 + 1 + 7 = 26. Standing in that row is cell 18.
    return row * 9 + 1 + static_cast<std::uint32_t>(std::floor(clock * 15.0f)) % 8;
}

float work_bob(const Townsfolk& folk, float idle, float clock) {
    // The same 0.12 seconds as in `body_cell`, so the body never bobs while a walking cell is
    // shown.
    if (idle < 0.12f || folk.activity != Activity::Work || !folk.arrived) return 0;
    const float beat = clock * 1.6f;
    // Each beat lasts 0.625 seconds, and the body is one unit down for the first 35 percent of it,
    // about 0.22 seconds.
    return beat - std::floor(beat) < 0.35f ? 1.0f : 0.0f;
}

void TownsfolkViewPlugin::build(engine::App& app) const {
    // The systems and observers below take these as required resources, so they are created here
    // in case no other plugin has done so.
    app.init_resource<sheets::SheetLayouts>().init_resource<engine::Assets<engine::TextureAtlasLayout>>();
    app.init_resource<npc::OpenShop>();
    app.add_observer(on_added);
    app.add_observer(drop_labels);
    // The chain updates the talkers before `close_shut_shops` compares the open shop with them,
    // and all of it comes before NpcTalk.
    app.add_systems(engine::Schedule::Update,
                    engine::systems(talkers, close_shut_shops, chatter).chain().before(npc::NpcTalk{}));
    app.add_systems(engine::Schedule::PostUpdate, engine::systems(animate).in_set(render::DrawPhase::Bodies));
    app.add_systems(engine::Schedule::PostUpdate,
                    engine::systems(place_labels, place_signs).in_set(render::DrawPhase::Overlays));
}

}  // namespace client::townsfolk_view
