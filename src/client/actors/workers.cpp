// The workers' bodies, labels and lines, and the stock piles at their shops.
#include "client/actors/workers.hpp"

#include <cmath>
#include <variant>

#include "client/actors/overhead.hpp"
#include "client/actors/player.hpp"
#include "client/actors/sheets.hpp"
#include "client/ui_kit/bubble.hpp"
#include "client/world_view/anim.hpp"
#include "engine/scene/asset_server.hpp"
#include "engine/scene/sprite.hpp"
#include "engine/scene/transform.hpp"
#include "engine/time.hpp"
#include "shared/items.hpp"
#include "shared/lang.hpp"
#include "shared/world.hpp"

namespace client::workers {

namespace {

using engine::Commands;
using engine::Entity;
using shared::Vec2;
using shared::workers::ShopStock;
using shared::workers::Worker;
using shared::workers::WorkerState;

constexpr sheets::Grid kGrid{192, 160, 9, 10};
constexpr float kLabelWidth = 160;

float distance(Vec2 a, Vec2 b) { return std::hypot(b.x - a.x, b.y - a.y); }

using overhead::LocalAt;
using overhead::local_at;

bool working(const WorkerState& s) { return std::holds_alternative<WorkerState::Working>(s.value); }

// A pile picture: where it is, how big it is drawn and its three places from the unloading point.
struct PileArt {
    const char* path;
    engine::Vec2 size;
    Vec2 offsets[3];
};
// A null result means the item has no picture, and show_stock then draws nothing for it. The art
// is static, so the returned pointer outlives the call.
const PileArt* pile_art(std::string_view item) {
    static constexpr PileArt kWood{"game/art/hd_log_pile.png", {54, 47}, {{-56, 18}, {-62, -14}, {-22, -30}}};
    static constexpr PileArt kBranch{"game/art/hd_branch.png", {38, 33}, {{-30, -62}, {-58, -56}, {-44, -80}}};
    if (item == "wood") return &kWood;
    if (item == "dry_branch") return &kBranch;
    return nullptr;
}

// A worker that arrives without a world map, or whose index lies past the end of the map's list,
// gets no WorkerView, so chatter, animate and place_labels pass it by. The transform, frame and
// sort key inserted here are starting values that animate replaces.
void on_worker_added(engine::Trigger<engine::OnAdd<Worker>> trigger, engine::Query<const Worker> workers,
                     engine::OptRes<shared::world::WorldMap> world, engine::OptRes<shared::items::ItemDb> db,
                     engine::ResMut<engine::Assets<engine::TextureAtlasLayout>> layouts,
                     engine::ResMut<sheets::SheetLayouts> cache, engine::OptResMut<engine::AssetServer> server,
                     engine::OptResMut<engine::Assets<engine::Image>> images, Commands commands) {
    const Worker* worker = workers.get(trigger.target());
    if (!worker || !world || worker->index >= world->workers.size()) return;
    const auto& spawn = world->workers[worker->index];
    // With no item database, or a profile it does not list, look stays 0 and that picture is used.
    unsigned look = 0;
    if (db)
        if (auto it = db->workers.find(spawn.profile); it != db->workers.end()) look = it->second.look;
    engine::Sprite sprite;
    sprite.atlas = engine::TextureAtlas{cache->get(*layouts, kGrid), 0};
    if (server && images)
        sprite.image = server->load_image(*images, "game/art/workers/hd_worker_" + std::to_string(look) + ".png");
    sprite.custom_size = engine::Vec2{96, 80};
    sprite.anchor = engine::Anchor::custom({0, -0.375f});
    WorkerView view;
    view.profile = spawn.profile;
    commands.entity(trigger.target()).insert(std::move(sprite), engine::Transform{}, render::YSort{0}, std::move(view));
}

// The label is reachable only through the id in the view, so it has to go when the view goes;
// place_labels would never touch it again.
void drop_labels(engine::Trigger<engine::OnRemove<WorkerView>> trigger, engine::Query<const WorkerView> views,
                 Commands commands) {
    const WorkerView* view = views.get(trigger.target());
    if (view && view->label) commands.entity(*view->label).despawn();
}

// One random state for all workers: two due in one frame say successive lines.
void chatter(engine::Local<std::uint32_t> state, engine::Res<engine::Time> time,
             engine::Query<Entity, const shared::Position, WorkerView> workers, LocalAt players,
             engine::OptRes<shared::lang::Lang> lang, Commands commands) {
    const float dt = time->delta_secs();
    const auto at = local_at(players);
    for (auto [e, pos, view] : workers) {
        // The countdown runs on below zero while the player is away, so an overdue worker speaks
        // as soon as the player comes within range. Only a spoken line resets it.
        view->chatter -= dt;
        if (!at || view.read().chatter > 0 || distance(*at, {pos.x, pos.y}) > kChatterRange) continue;
        const std::string key = "worker." + view.read().profile + ".line" + std::to_string(next_line(*state));
        social_ui::spawn_bubble(commands, e, lang ? std::string(lang->get(key)) : key);
        view->chatter = kChatterEvery;
    }
}

void show_stock(engine::Query<const ShopStock, engine::Changed<ShopStock>> changed,
                engine::Query<Entity, const StockPile> piles, engine::OptRes<shared::world::WorldMap> world,
                engine::OptRes<shared::items::ItemDb> db, engine::OptResMut<engine::AssetServer> server,
                engine::OptResMut<engine::Assets<engine::Image>> images, Commands commands) {
    if (!world || !db) return;
    for (const ShopStock& stock : changed) {
        // Several workers may supply one shop; the first in the map's list decides the unloading
        // point for the whole stock.
        const shared::world::WorkerSpawn* spawn = nullptr;
        for (const auto& w : world->workers)
            if (w.shop == stock.shop) {
                spawn = &w;
                break;
            }
        auto shop = db->shops.find(stock.shop);
        if (!spawn || shop == db->shops.end()) continue;
        // The old piles go before the new ones are spawned, since each change draws the shop's
        // full stock again and piles would otherwise build up.
        for (auto [e, pile] : piles)
            if (pile.shop == stock.shop) commands.entity(e).despawn();
        for (const auto& [item, count] : stock.stock) {
            const auto* line = shop->second.stock_line(item);
            const PileArt* art = pile_art(item);
            if (!line || !art) continue;
            // pile_count never exceeds 3, which keeps i inside the three offsets of the art;
            // raising its cap needs more offsets.
            const std::uint32_t n = pile_count(count, line->max);
            for (std::uint32_t i = 0; i < n; ++i) {
                const Vec2 at{spawn->unload.x + art->offsets[i].x, spawn->unload.y + art->offsets[i].y};
                engine::Sprite sprite;
                if (server && images) sprite.image = server->load_image(*images, art->path);
                sprite.custom_size = art->size;
                sprite.anchor = engine::Anchor::bottom_center();
                // The picture is anchored at its bottom, so the pile sorts by the point where it
                // meets the ground.
                commands.spawn(StockPile{stock.shop}, std::move(sprite), engine::Transform::from_xyz(at.x, at.y, 0),
                               render::YSort{at.y});
            }
        }
    }
}

void animate(engine::Res<engine::Time> time, engine::OptRes<render::PixelView> pixel_view,
             engine::Query<WorkerView, engine::Sprite, engine::Transform, render::YSort, const shared::Position,
                           const shared::Facing, const Worker>
                 workers) {
    const float dt = time->delta_secs();
    const float zoom = pixel_view ? pixel_view->shown_zoom : 1.0f;
    const bool iso_view = iso::enabled();
    for (auto [view, sprite, transform, ysort, pos, facing, worker] : workers) {
        const Vec2 here{pos.x, pos.y};
        const WorkerView& v = view.read();
        // On the first frame there is no last position, which counts as standing; idle starts at
        // 1, past the 0.12 s walking limit, so a new worker does not appear in mid-stride.
        const bool moved = v.last_pos && distance(*v.last_pos, here) > 0.01f;
        view->idle = moved ? 0.0f : v.idle + dt;
        view->last_pos = here;
        // The 0.12 s allowance carries the walk over short gaps between position changes. Standing
        // idle resets the clock to 0, so the next walk starts at the beginning of its cycle.
        view->clock = (v.idle < 0.12f || working(worker.state)) ? v.clock + dt : 0.0f;
        if (sprite.read().atlas) {
            const std::uint32_t cell = worker_cell(worker.state, facing, v.idle, v.clock);
            if (sprite.read().atlas->index != cell) sprite->atlas->index = cell;
        }
        // Only x and y are snapped to the pixel grid; the depth already in the transform is kept.
        // The sort key below uses the unsnapped y.
        const engine::Vec3 at{anim::snap(pos.x, zoom, iso_view), anim::snap(pos.y, zoom, iso_view),
                              transform.read().translation.z};
        if (transform.read().translation != at) transform->translation = at;
        if (ysort.read().key != pos.y) ysort->key = pos.y;
    }
}

// A label is made the first time the player comes near and then kept: out of range its text is
// emptied rather than the entity despawned. Without a language resource the key itself is shown.
void place_labels(engine::Query<const shared::Position, WorkerView> workers,
                  engine::Query<engine::ui::Text, engine::ui::Node, engine::With<WorkerLabel>> labels, LocalAt players,
                  engine::OptRes<shared::lang::Lang> lang, overhead::Cameras cameras, overhead::Canvases canvases,
                  overhead::Windows windows, engine::OptRes<engine::ui::UiScale> ui_scale, Commands commands) {
    const auto proj = overhead::Projection::of(cameras, canvases, windows, ui_scale ? &*ui_scale : nullptr);
    const auto at = local_at(players);
    for (auto [pos, view] : workers) {
        const bool near = at && distance(*at, {pos.x, pos.y}) <= kLabelRange;
        std::string text;
        if (near) {
            const std::string key = "worker." + view.read().profile + ".name";
            text = lang ? std::string(lang->get(key)) : key;
        }
        const auto screen = proj.at(pos.x, pos.y, 50);
        if (view.read().label) {
            if (auto found = labels.get(*view.read().label)) {
                auto [t, node] = *found;
                t.set_if_neq(engine::ui::Text{text});
                // With no screen point the node stays where it was. Half the label's width is
                // passed so that the text is centred on the worker.
                if (screen) overhead::place(node, *screen, kLabelWidth / 2, 16);
            }
        } else if (near) {
            view->label = overhead::spawn_label(commands, text, 12, engine::ui::Colour::srgb(0.86f, 0.8f, 0.66f),
                                                overhead::label_node(kLabelWidth, screen, 16), WorkerLabel{});
        }
    }
}

}  // namespace

// Working is tested first, so it wins over walking however recently the worker moved. Standing
// always uses column 0, and the walk uses columns 1 to 8.
std::uint32_t worker_cell(const WorkerState& state, shared::Facing facing, float idle, float clock) {
    if (const auto* w = std::get_if<WorkerState::Working>(&state.value)) {
        // Only the fraction of the second counts. At clock 0.6, f is (0.6 - 0.2857) * 14 = 4.4, so
        // column 4: cell 76 with the alternate flag, 85 without. Below 2/7 f is negative and from
        // 5/7 on it reaches 6; both give column 0.
        const float f = (clock - std::floor(clock) - 0.2857143f) * 14.0f;
        const std::uint32_t column = f >= 0 && f < 6 ? static_cast<std::uint32_t>(std::floor(f)) : 0;
        return (w->alternate ? 8u : 9u) * 9 + column;
    }
    const bool walking = idle < 0.12f;
    // Eight frames at 16 a second repeat every half second. At clock 0.3, 4.8 floors to 4 and
    // gives column 5; for a carrying worker with facing value 2 the cell is (2 + 4) * 9 + 5 = 59.
    const std::uint32_t column = walking ? static_cast<std::uint32_t>(std::floor(clock * 16.0f)) % 8 + 1 : 0;
    std::uint32_t row = static_cast<std::uint32_t>(facing);
    if (std::holds_alternative<WorkerState::Carrying>(state.value)) row += 4;
    return row * 9 + column;
}

std::uint32_t next_line(std::uint32_t& state) {
    state = state * 1103515245u + 12345u;
    return (state >> 16) % 3 + 1;
}

// Three times the fill level, rounded up, so any stock at all shows a pile. With max 10, a count
// of 1 gives 1 pile, 4 gives 2 and 7 gives 3. A max of 0 counts as 1 to avoid dividing by zero,
// and 64 bits keep 3 * count from overflowing.
std::uint32_t pile_count(std::uint32_t count, std::uint32_t max) {
    const std::uint64_t divisor = std::max<std::uint32_t>(max, 1);
    const std::uint64_t piles = (3 * static_cast<std::uint64_t>(count) + divisor - 1) / divisor;
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(piles, 3));
}

void WorkerViewPlugin::build(engine::App& app) const {
    // on_worker_added takes both resources as required, so they must exist before the first worker
    // arrives.
    app.init_resource<sheets::SheetLayouts>().init_resource<engine::Assets<engine::TextureAtlasLayout>>();
    app.add_observer(on_worker_added);
    app.add_observer(drop_labels);
    app.add_systems(engine::Schedule::Update, engine::systems(chatter, show_stock).chain());
    app.add_systems(engine::Schedule::PostUpdate, engine::systems(animate).in_set(render::DrawPhase::Bodies));
    app.add_systems(engine::Schedule::PostUpdate, engine::systems(place_labels).in_set(render::DrawPhase::Overlays));
}

}  // namespace client::workers
