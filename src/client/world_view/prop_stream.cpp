// Prop streaming. Sections: cells and windows · planning one prop · the system and its plugin.
#include "client/world_view/prop_stream.hpp"

#include <cmath>
#include <limits>

#include "client/world_view/map_entity.hpp"
#include "client/world_view/map_view.hpp"
#include "client/world_view/render.hpp"
#include "client/world_view/shadow.hpp"
#include "engine/log.hpp"
#include "engine/scene/asset_server.hpp"
#include "engine/scene/transform.hpp"
#include "shared/world.hpp"

namespace client::map_view {

namespace {
using V = PropKind::Variant;
// Reach beyond the view edge, in world units, at which a cell loads. The keep margin adds 512,
// exactly one cell size, so a cell that has just loaded is dropped only after the camera backs off
// by another 512 units. Keep it the larger of the two, or cells could load and drop in turn.
constexpr float kLoadMargin = 384;
constexpr float kKeepMargin = 384 + 512;
}  // namespace

// ---- cells and windows -------------------------------------------------------------------------

namespace {
// Floor, not truncation, so negative positions file correctly: -10 gives cell -1, not 0. NaN is
// handled first because it would pass both range tests and reach the integer cast, which is
// undefined for it.
std::int32_t cell_coord(float p) {
    const float f = std::floor(p / kCellSize);
    if (std::isnan(f)) return 0;
    if (f <= static_cast<float>(std::numeric_limits<std::int32_t>::min())) return std::numeric_limits<std::int32_t>::min();
    // As a float the largest 32-bit integer rounds up to 2147483648, which no longer fits, so the
    // test must be >= to keep that value from the cast below.
    if (f >= static_cast<float>(std::numeric_limits<std::int32_t>::max())) return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(f);
}

// Both corners are whole cells and the window is inclusive, so a cell that is only partly within
// reach counts as inside.
CellWindow window_around(float cx, float cy, float ex, float ey) {
    return {cell_of(cx - ex, cy - ey), cell_of(cx + ex, cy + ey)};
}
}  // namespace

Cell cell_of(float x, float y) { return {cell_coord(x), cell_coord(y)}; }

// With a 960 x 540 view at (0, 0) the half sizes are 480 and 270. Loading reaches 864 and 654
// units, which gives cells -2 to 1 on both axes; keeping reaches 1376 and 1166, which gives cells
// -3 to 2.
StreamWindows stream_windows(float cx, float cy, engine::Vec2 view, ArtView art) {
    // A view without two positive sides falls back to the default size; stream_props relies on
    // this when it has no PixelView and passes zeros.
    const engine::Vec2 size = view.x > 0 && view.y > 0 ? view : engine::Vec2{960, 540};
    float hx = size.x / 2, hy = size.y / 2;
    if (art == ArtView::Iso) hx = hy = std::sqrt(size.x * size.x + size.y * size.y);
    return {window_around(cx, cy, hx + kLoadMargin, hy + kLoadMargin), window_around(cx, cy, hx + kKeepMargin, hy + kKeepMargin)};
}

// The bounds equal the limits cell_coord saturates to, so no cell that cell_of can return lies
// outside.
StreamWindows every_cell() {
    constexpr auto lo = std::numeric_limits<std::int32_t>::min();
    constexpr auto hi = std::numeric_limits<std::int32_t>::max();
    const CellWindow all{{lo, lo}, {hi, hi}};
    return {all, all};
}

// Clearing both containers together keeps every loaded cell a key of by_cell, which the lookups
// with at() in stream_props depend on. The atlas handles are left alone and survive a map change.
void PropCells::refill(std::span<const shared::world::PropSpawn> props) {
    by_cell.clear();
    loaded.clear();
    // Stores positions in the list, not copies, so the index is only good for the list it was
    // built from. A prop at (600, -10) is filed under cell (1, -1).
    for (std::size_t j = 0; j < props.size(); ++j) by_cell[cell_of(props[j].pos.x, props[j].pos.y)].push_back(j);
}

// Drops run before adds. The load window lies within the keep window, so a cell dropped here is
// not added again in the same call.
CellChanges update_cells(PropCells& cells, const StreamWindows& windows) {
    CellChanges changes;
    for (auto it = cells.loaded.begin(); it != cells.loaded.end();) {
        if (windows.keep.contains(*it)) {
            ++it;
        } else {
            // Copied out before the erase, which invalidates the iterator.
            changes.dropped.push_back(*it);
            it = cells.loaded.erase(it);
        }
    }
    // Walks only cells that hold props, so empty ones never enter the loaded set. The insert both
    // tests and marks: a cell already loaded is not reported, and a reported one already counts as
    // loaded, so the caller must spawn it now.
    for (const auto& [cell, props] : cells.by_cell)
        if (windows.load.contains(cell) && cells.loaded.insert(cell).second) changes.added.push_back(cell);
    return changes;
}

// ---- planning one prop -------------------------------------------------------------------------

namespace {

constexpr engine::Srgba kTuftTint = engine::Srgba::rgb(0.6f, 0.68f, 0.42f);
constexpr engine::Srgba kFernTint = engine::Srgba::rgb(0.7f, 0.76f, 0.55f);
constexpr std::uint32_t kPlantTag = 255;
constexpr std::uint32_t kMirrorTag = 256;

float round_away(float v) { return std::round(v); }  // std::round rounds halves away from zero

// Each tuft takes four draws in a fixed order: x, y, size, mirroring. Adding or reordering draws
// changes the look of every tuft on the map. The tufts of one prop share one depth key, 2 below
// the prop's own.
void plan_tufts(std::uint64_t index, float px, float py, TuftRule rule, const PlanContext& context, std::vector<Piece>& out) {
    TuftRng rng(index);
    const bool swaying = context.sways && context.sways(PropKind(V::Tuft));
    for (std::uint32_t i = 0; i < rule.count; ++i) {
        const float x = round_away(px + (2 * rng.next() - 1) * rule.radius);
        // Lands from 3 below the foot to 2 above it, rounded to whole units.
        const float y = round_away(py + 5 * rng.next() - 3);
        // Between 0.7 and 1, so a tuft is 14 to 20 wide and 8.4 to 12 high.
        const float s = 0.7f + 0.3f * rng.next();
        const bool mirrored = rng.next() < 0.5f;
        Piece tuft;
        tuft.role = PieceRole::Tuft;
        tuft.translation = {x, y, 0};
        tuft.depth_key = py - 2;
        tuft.mirrored = mirrored;
        if (swaying) {
            tuft.form = PieceForm::Swaying;
            tuft.sway_kind = PropKind(V::Tuft);
            // Mirroring travels in the tag here, 511 instead of 255, because spawn_piece reads the
            // mirrored flag only for sprites. Likewise the size goes into the scale, as the custom
            // size is not read for a swaying piece.
            tuft.mesh_tag = kPlantTag + (mirrored ? kMirrorTag : 0);
            tuft.scale = {20 * s, 12 * s, 1};
        } else {
            tuft.image = "game/art/hd_tuft.png";
            tuft.tint = kTuftTint;
            tuft.size = engine::Vec2{20 * s, 12 * s};
        }
        out.push_back(std::move(tuft));
    }
}

}  // namespace

// Pieces are appended in the order shadow, tufts, picture. True means the prop was valid, not that
// a picture was planned.
bool plan_prop(std::uint64_t index, const shared::world::PropSpawn& prop, const PlanContext& context, std::vector<Piece>& out) {
    const PropKind kind = prop.kind;
    const float px = prop.pos.x, py = prop.pos.y;
    const bool iso = context.view == ArtView::Iso;
    // Tested before anything is appended, so a refused prop leaves no stray shadow or tufts.
    // Payloads count from 0: with the 25 cells of a 5 x 5 atlas, 24 passes and 25 is refused.
    if (const auto cells = atlas_cells(kind); cells != 0 && kind.payload >= cells) return false;

    if (!iso) {
        if (const auto extent = prop_extent(kind)) {
            Piece shadow;
            shadow.role = PieceRole::Shadow;
            shadow.size = engine::Vec2{extent->width, extent->height};
            shadow.translation = {px, py + extent->lift, 1.0f};
            out.push_back(std::move(shadow));
        }
        if (const auto tufts = prop_tufts(kind)) plan_tufts(index, px, py, *tufts, context, out);
    }

    // Empty in the isometric view, which also rules out the swaying form below, since that needs
    // the HD size. A context without an hd function falls back to the art table.
    const auto hd = iso ? std::nullopt : (context.hd ? context.hd(kind) : prop_hd_sprite(kind, context.view));
    Piece picture;
    picture.role = PieceRole::Picture;
    if (hd && context.sways && context.sways(kind)) {
        picture.form = PieceForm::Swaying;
        picture.sway_kind = kind;
        picture.mesh_tag = kPlantTag;
        picture.translation = {px, py, 0};
        picture.scale = {hd->width, hd->height, 1};
        picture.depth_key = py;
        out.push_back(std::move(picture));
        return true;
    }
    std::string plain = prop_sprite(kind);
    // The plain picture decides even when HD or isometric art would be drawn. Without it, or
    // without an exists function, the prop keeps its shadow and tufts but gets no picture, and the
    // caller does not warn.
    if (!context.exists || !context.exists(plain)) return true;

    float scale = 1;
    const auto iso_art = prop_iso_art(kind);
    // Isometric art comes first, then the atlas, then HD, then the plain picture. In the isometric
    // view a kind without its own art uses its plain or atlas picture with a scale of 2.
    if (iso && iso_art) {
        picture.image = std::string(*iso_art);
    } else if (atlas_cells(kind) != 0) {
        picture.image = std::move(plain);
        picture.atlas = kind;
        scale = iso ? 2.0f : 1.0f;
    } else if (hd) {
        // Odd-numbered boulders and rabbits take a second picture: boulder 7 gets hd_boulders.png
        // at 118 x 84, boulder 8 the one from the table. The choice rests on the index, so a prop
        // looks the same when its cell reloads.
        if (kind.variant == V::Boulder && index % 2 == 1) {
            picture.image = "game/art/hd_boulders.png";
            picture.size = engine::Vec2{118, 84};
        } else if (kind.variant == V::Rabbit && index % 2 == 1) {
            picture.image = "game/art/hd_rabbit2.png";
            picture.size = engine::Vec2{14, 16};
        } else {
            picture.image = hd->path;
            picture.size = engine::Vec2{hd->width, hd->height};
            if (kind.variant == V::Fern) picture.tint = kFernTint;
            if (kind.variant == V::Tuft) picture.tint = kTuftTint;
        }
    } else {
        picture.image = std::move(plain);
        scale = iso ? 2.0f : 1.0f;
    }
    // Flat pictures get a fixed z and no depth key, so they receive no YSort. Sorted ones use the
    // foot as their key even when lifted, so wall-mounted furniture sorts by where it stands, not
    // where it is drawn.
    if (prop_placement(kind) == Placement::Flat) {
        picture.translation = {px, py, 0.5f};
    } else {
        picture.translation = {px, py + prop_lift(kind), 0};
        picture.scale = {scale, scale, scale};
        picture.depth_key = py;
    }
    out.push_back(std::move(picture));
    return true;
}

// The sways function holds a reference to the set, so the set must outlive the returned context.
PlanContext process_context(const std::set<PropKind>& sway_kinds) {
    PlanContext context;
    context.view = current_view();
    context.exists = [](std::string_view path) { return asset_exists(path); };
    context.sways = [&sway_kinds](PropKind kind) { return sway_kinds.contains(kind); };
    // Copied to a local so the lambda captures the value, not a reference to the context being
    // returned.
    const ArtView view = context.view;
    context.hd = [view](PropKind kind) { return prop_hd_sprite(kind, view); };
    return context;
}

// ---- the system and its plugin -----------------------------------------------------------------

namespace {

using engine::Commands;
using engine::OptRes;
using engine::Query;
using engine::Res;
using engine::ResMut;
using engine::With;

// InCell is the mark stream_props later finds these entities by when their cell drops. Only the
// picture carries PropView, so a prop's index leads to one entity, not to its shadow or tufts.
void spawn_piece(Commands& commands, engine::AssetServer& server, engine::Assets<engine::Image>& images,
                 const PropCells& cells, const shadow::ShadowImage* shadow_image, const sway::Plants* plants, Cell cell,
                 std::uint64_t index, const Piece& piece) {
    engine::Transform transform;
    transform.translation = piece.translation;
    if (piece.form == PieceForm::Swaying && plants) {
        auto e = commands.spawn(MapEntity{}, InCell{cell}, engine::Mesh2d{plants->mesh},
                                engine::MeshMaterial2d{plants->materials.at(piece.sway_kind)}, engine::MeshTag{piece.mesh_tag});
        transform.scale = piece.scale;
        e.insert(transform);
        if (piece.depth_key) e.insert(render::YSort{*piece.depth_key});
        if (piece.role == PieceRole::Picture) e.insert(PropView{index});
        return;
    }
    engine::Sprite sprite;
    // The shadow image is read without a null check: the caller must not pass a shadow piece until
    // the image exists.
    sprite.image = piece.role == PieceRole::Shadow ? shadow_image->image : server.load_image(images, piece.image);
    sprite.color = piece.tint;
    sprite.custom_size = piece.size;
    sprite.flip_x = piece.mirrored;
    // Pictures and tufts stand on their translation, which is the foot; a shadow is centred on its
    // own, which already includes the lift.
    sprite.anchor = piece.role == PieceRole::Shadow ? engine::Anchor::center() : engine::Anchor::bottom_center();
    if (piece.atlas)
        sprite.atlas = engine::TextureAtlas{piece.atlas->variant == V::Decor ? cells.decor_atlas : cells.crop_atlas,
                                            piece.atlas->payload};
    transform.scale = piece.scale;
    auto e = commands.spawn(MapEntity{}, InCell{cell}, std::move(sprite), transform);
    if (piece.depth_key) e.insert(render::YSort{*piece.depth_key});
    if (piece.role == PieceRole::Picture) e.insert(PropView{index});
}

}  // namespace

void stream_props(OptRes<shared::world::WorldMap> world, ResMut<PropCells> cells,
                  Query<const engine::Transform, With<render::WorldCamera>> cameras, OptRes<render::PixelView> view,
                  Query<engine::Entity, const InCell> streamed, ResMut<engine::AssetServer> server,
                  ResMut<engine::Assets<engine::Image>> images, OptRes<shadow::ShadowImage> shadow_image,
                  OptRes<sway::Plants> plants, OptRes<AllProps> all, engine::Local<HdSizes> hd_cache, Commands commands) {
    if (!world) return;
    const ArtView art = current_view();
    StreamWindows windows;
    if (all) {
        windows = every_cell();
    } else {
        const engine::Transform* camera = nullptr;
        std::size_t count = 0;
        for (const auto& t : cameras) camera = &t, ++count;
        // With no camera or several, the loaded cells stay as they are.
        if (count != 1) return;
        const engine::Vec2 size = view ? engine::Vec2{static_cast<float>(view->width), static_cast<float>(view->height)}
                                       : engine::Vec2{};
        windows = stream_windows(camera->translation.x, camera->translation.y, size, art);
    }
    PropCells& index = *cells;
    const CellChanges changes = update_cells(index, windows);
    // Ends the work on frames where no cell enters or leaves, before any planning or file lookup.
    if (changes.dropped.empty() && changes.added.empty()) return;

    if (!changes.dropped.empty()) {
        // A set lets one pass over the streamed entities serve all dropped cells.
        const std::set<Cell> gone(changes.dropped.begin(), changes.dropped.end());
        for (auto [entity, in_cell] : streamed)
            if (gone.contains(in_cell.cell)) commands.entity(entity).despawn();
    }

    // Built here rather than by process_context so that HD sizes come from the cache and swaying
    // follows the materials actually present. The lambdas hold pointers and references that are
    // good for this call only.
    PlanContext context;
    context.view = art;
    context.exists = [](std::string_view path) { return asset_exists(path); };
    const sway::Plants* sway_plants = plants ? &*plants : nullptr;
    const shadow::ShadowImage* shadow = shadow_image ? &*shadow_image : nullptr;
    context.sways = [sway_plants](PropKind kind) { return sway_plants && sway_plants->materials.contains(kind); };
    context.hd = [&hd_cache, art](PropKind kind) {
        // A kind without HD art is cached too, as an empty value, so it is also looked up just
        // once.
        auto [it, fresh] = hd_cache->by_kind.try_emplace(kind);
        if (fresh) it->second = prop_hd_sprite(kind, art);
        return it->second;
    };
    const auto& props = world->props;
    std::vector<Piece> pieces;
    for (const Cell cell : changes.added) {
        for (const std::uint64_t i : index.by_cell.at(cell)) {
            // Guards the access below in case the index was filed from a longer list than the map
            // now holds.
            if (i >= props.size()) {
                engine::log::warn("client::map_view", "prop {} is past the map's {} props; skipped", i, props.size());
                continue;
            }
            // plan_prop appends, so the buffer is emptied for each prop and its storage reused.
            pieces.clear();
            if (!plan_prop(i, props[i], context, pieces)) {
                engine::log::warn("client::map_view", "prop {} has picture {} past its atlas of {}; skipped", i,
                                  static_cast<unsigned>(props[i].kind.payload), atlas_cells(props[i].kind));
                continue;
            }
            for (const Piece& piece : pieces)
                if (piece.role != PieceRole::Shadow || shadow)
                    spawn_piece(commands, *server, *images, index, shadow, sway_plants, cell, i, piece);
        }
    }
    // Counts props filed in loaded cells, including any that were skipped or had no picture.
    std::size_t shown = 0;
    for (const Cell cell : index.loaded) shown += index.by_cell.at(cell).size();
    engine::log::debug("client::map_view", "prop cells: +{} -{} → {} cells, {} of {} props", changes.added.size(),
                       changes.dropped.size(), index.loaded.size(), shown, props.size());
}

void PropStreamPlugin::build(engine::App& app) const {
    // The asset plugin may come later (the window runner adds it); the store is the same one.
    auto& layouts = app.world().init_resource<engine::Assets<engine::TextureAtlasLayout>>();
    // The index starts empty, so stream_props finds nothing to load until refill has run.
    PropCells cells;
    const engine::Vec2 cell{static_cast<float>(kAtlasCell), static_cast<float>(kAtlasCell)};
    cells.decor_atlas = layouts.add(engine::TextureAtlasLayout::from_grid(cell, kDecorColumns, kDecorRows));
    cells.crop_atlas = layouts.add(engine::TextureAtlasLayout::from_grid(cell, kCropColumns, kCropRows));
    app.insert_resource(std::move(cells));
    // After a rebuild, so a new map's cells stream in the frame it arrives.
    if (app.has_plugin<MapViewPlugin>())
        app.add_systems(engine::Schedule::Update,
                        engine::systems(stream_props).in_set(MapViewSystems{}).after(&rebuild_map_view));
    else
        app.add_systems(engine::Schedule::Update, engine::systems(stream_props));
}

}  // namespace client::map_view
