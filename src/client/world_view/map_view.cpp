/*
 * Turns the world map into the entities that show it, and fades trees that hide the local player.
 * When the map arrives or changes, rebuild_map_view removes what the last build made and passes
 * one Builder through base grounds, areas, shapes, cliffs and walls. The builder numbers the still
 * ground in runs as it goes, so the ground steps must be called in drawing order. The meshes and
 * materials it makes are listed in locals of the system, which frees them at the next rebuild.
 * Props are not spawned here; their list goes to PropCells, and the tree fading finds their
 * pictures by PropView.
 */
#include "client/world_view/map_view.hpp"

#include <algorithm>
#include <optional>
#include <string>

#include "client/common/local_player.hpp"
#include "client/world_view/cliffs.hpp"
#include "client/world_view/ground_bake.hpp"
#include "client/world_view/iso.hpp"
#include "client/world_view/map_view_art.hpp"
#include "client/world_view/map_view_ground.hpp"
#include "client/world_view/render.hpp"
#include "engine/log.hpp"
#include "engine/scene/transform.hpp"

namespace client::map_view {

using engine::Vec2;
using shared::world::GroundKind;
using shared::world::WorldMap;

namespace {

constexpr std::string_view kLog = "client::map_view";

engine::Vec2 size_of(const shared::world::Rect& r) { return {r.max.x - r.min.x, r.max.y - r.min.y}; }
engine::Vec2 centre_of(const shared::world::Rect& r) { return {(r.min.x + r.max.x) / 2, (r.min.y + r.max.y) / 2}; }

// Spawning for one rebuild: every entity marked, the ground under the plane when there is one,
// and the meshes and materials remembered so that the next rebuild can free them.
struct Builder {
    engine::Commands& commands;
    engine::AssetServer& server;
    engine::Assets<engine::Image>& images;
    engine::Assets<engine::Mesh>& meshes;
    engine::Assets<engine::Material>& materials;
    std::optional<engine::Entity> plane;
    std::vector<engine::Handle<engine::Mesh>>& made_meshes;
    std::vector<engine::Handle<engine::Material>>& made_materials;

    // The run of the still ground the next still item joins: one more after each water item.
    std::uint8_t run = 0;
    // A flag and not a count: two water items in a row open just one new run.
    bool water_since = false;

    engine::Handle<engine::Image> picture(std::string_view path) { return server.load_image(images, path); }

    // The mark of a still item drawn next (over `bounds`), which the ground bake draws once.
    ground_bake::StillGround still(const shared::world::Rect& bounds, bool fills = false) {
        if (water_since) {
            // The run stops at kRuns, one past the last baked run: with three runs, 0 to 2 are
            // baked and everything after the third break gets 3 and is drawn live. Ground, water,
            // ground gives the runs 0 and 1.
            run = run < ground_bake::kRuns ? static_cast<std::uint8_t>(run + 1) : run;
            water_since = false;
        }
        return {run, {{bounds.min.x, bounds.min.y}, {bounds.max.x, bounds.max.y}}, fills};
    }
    // Water changes every frame: it is drawn live, between the runs it separates.
    void water() { water_since = true; }

    template <class... C>
    void ground(C&&... components) {
        auto e = commands.spawn(MapEntity{}, std::forward<C>(components)...);
        if (plane) e.insert(engine::ChildOf{*plane});
    }

    // A ground mesh; `still` unless it is water.
    void ground_mesh(engine::Mesh mesh, engine::Material material, engine::Vec3 at, bool still_ground,
                     const shared::world::Rect& bounds) {
        auto m = meshes.add(std::move(mesh));
        auto mat = materials.add(std::move(material));
        // Both handles go on the lists at once, as nothing else here remembers what to free when
        // the map changes.
        made_meshes.push_back(m);
        made_materials.push_back(mat);
        if (still_ground) {
            ground(engine::Mesh2d{m}, engine::MeshMaterial2d{mat}, engine::Transform::from_xyz(at.x, at.y, at.z), still(bounds));
        } else {
            water();
            ground(engine::Mesh2d{m}, engine::MeshMaterial2d{mat}, engine::Transform::from_xyz(at.x, at.y, at.z));
        }
    }
};

shared::world::Rect mesh_bounds(const engine::Mesh& mesh) {
    shared::world::Rect r{};
    if (mesh.positions.empty()) return r;
    // An empty mesh has left with a zero rectangle. Starting from the first point keeps the origin
    // out: points (100, 50) and (140, 90) must not give a rectangle that reaches to (0, 0).
    r.min = r.max = {mesh.positions[0].x, mesh.positions[0].y};
    for (const auto& p : mesh.positions) {
        r.min.x = std::min(r.min.x, p.x), r.min.y = std::min(r.min.y, p.y);
        r.max.x = std::max(r.max.x, p.x), r.max.y = std::max(r.max.y, p.y);
    }
    return r;
}

void build_base_grounds(Builder& b, const WorldMap& world, bool iso) {
    for (const auto& section : world.sections) {
        const std::string_view path = ground_texture(section.base_ground, iso);
        engine::Sprite sprite = engine::Sprite::from_image(b.picture(path));
        sprite.custom_size = size_of(section.rect);
        sprite.tiled = engine::Tiled{true, true, texture_scale(path)};
        const Vec2 c = centre_of(section.rect);
        b.ground(Name{"Ground " + section.name}, std::move(sprite), engine::Transform::from_xyz(c.x, c.y, kBaseDepth),
                 b.still(section.rect, true));
    }
}

void build_areas(Builder& b, const WorldMap& world, bool iso) {
    for (std::size_t i = 0; i < world.ground.size(); ++i) {
        const AreaPlan plan = plan_area(world.ground[i], i, iso);
        const Vec2 size = size_of(plan.rect), c = centre_of(plan.rect);
        b.ground_mesh(engine::Mesh::rectangle(size.x, size.y), ground_material(plan.params, b.picture(plan.texture)),
                      {c.x, c.y, area_depth(i, world.ground.size())}, world.ground[i].kind != GroundKind::Water, plan.rect);
    }
}

void build_shapes(Builder& b, const WorldMap& world, bool iso) {
    for (std::size_t i = 0; i < world.shapes.size(); ++i) {
        const auto& shape = world.shapes[i];
        // A shape left out still uses up its index, so the depths and plans of the others do not
        // shift.
        if (!has_outline(shape)) {
            // Without an outline its bounds would be infinite.
            engine::log::warn(kLog, "map {}: ground shape {} has {} points, too few for a {}; not drawn",
                              world.shape_map(i), i, shape.points.size(), shape.width > 0.0f ? "path" : "polygon");
            continue;
        }
        const ShapePlan plan = plan_shape(shape, i, iso, asset_exists);
        if (plan.clipped)
            engine::log::warn(kLog, "a ground shape has {} points; only {} are drawn", shape.points.size(),
                              kMaxShapePoints);
        const Vec2 size = size_of(plan.bounds), c = centre_of(plan.bounds);
        b.ground_mesh(engine::Mesh::rectangle(size.x, size.y),
                      shape_material(plan.params, {b.picture(plan.ground), b.picture(plan.bank), b.picture(plan.variant)}),
                      {c.x, c.y, shape_depth(i, world.shapes.size())}, shape.kind != GroundKind::Water, plan.bounds);
    }
}

void build_cliffs(Builder& b, const WorldMap& world) {
    for (const auto& section : world.sections) {
        if (!cliffs::is_cliff_ground(section.base_ground)) continue;
        std::vector<cliffs::CliffStrip> strips = cliffs::find_strips(world, section);
        // One mesh per kind, because a mesh is drawn with one material and the picture is chosen
        // by kind.
        for (GroundKind kind : {GroundKind::CaveWall, GroundKind::CaveWallPurple}) {
            std::vector<cliffs::CliffStrip> of_kind;
            for (const auto& s : strips)
                if (s.kind == kind) of_kind.push_back(s);
            const std::string_view texture = cliffs::cliff_texture(kind);
            if (of_kind.empty() || !asset_exists(texture)) continue;
            engine::Mesh mesh = cliffs::build_mesh(of_kind);
            // Measured before the mesh is moved away in the next statement. The points are already
            // in world coordinates, so the mesh sits at (0, 0) and these bounds serve as they are.
            const shared::world::Rect bounds = mesh_bounds(mesh);
            b.ground_mesh(std::move(mesh), engine::Material::color(engine::Srgba::WHITE, b.picture(texture)),
                          {0, 0, kCliffDepth}, true, bounds);
        }
    }
}

void build_walls(Builder& b, const WorldMap& world) {
    for (const auto& wall : world.walls) {
        for (const WallPiece& piece : wall_pieces(wall, wall_look_at(world, wall), asset_exists)) {
            engine::Sprite sprite;
            sprite.color = piece.colour;
            sprite.custom_size = size_of(piece.rect);
            // A plain colour looks the same stretched; only art repeats (a white texel repeated
            // every half unit would be thousands of quads).
            if (!piece.art.empty()) {
                sprite.image = b.picture(piece.art);
                sprite.tiled = engine::Tiled{true, true, 0.5f};
            }
            const Vec2 c = centre_of(piece.rect);
            // Walls do not lie in the ground, so they are spawned without ground(): they get no
            // parent plane and no StillGround mark, and are ordered by their sort key.
            b.commands.spawn(MapEntity{}, std::move(sprite), engine::Transform::from_xyz(c.x, c.y, 0),
                             render::YSort{piece.sort_key});
        }
    }
}

}  // namespace

void rebuild_map_view(engine::Commands commands, engine::Res<WorldMap> world,
                      engine::Query<engine::Entity, engine::With<MapEntity>> old,
                      engine::ResMut<engine::AssetServer> server, engine::ResMut<engine::Assets<engine::Image>> images,
                      engine::ResMut<engine::Assets<engine::Mesh>> meshes,
                      engine::ResMut<engine::Assets<engine::Material>> materials,
                      engine::OptRes<iso::IsoPlane> plane, engine::ResMut<PropCells> cells,
                      engine::Local<std::vector<engine::Handle<engine::Mesh>>> made_meshes,
                      engine::Local<std::vector<engine::Handle<engine::Material>>> made_materials) {
    // This takes the pictures of the streamed props too, since they carry the same marker.
    for (engine::Entity e : old) commands.entity(e).despawn();
    for (auto h : *made_meshes) meshes->remove(h);
    for (auto h : *made_materials) materials->remove(h);
    // The builder fills these same lists below; handles left in them would be freed a second time
    // at the next rebuild.
    made_meshes->clear();
    made_materials->clear();

    const WorldMap& w = *world;
    const bool iso_on = iso::enabled();
    Builder b{commands,    *server,        *images,
              *meshes,     *materials,     plane ? std::optional(plane->turn) : std::nullopt,
              *made_meshes, *made_materials};
    build_base_grounds(b, w, iso_on);
    build_areas(b, w, iso_on);
    build_shapes(b, w, iso_on);
    build_cliffs(b, w);
    build_walls(b, w);
    // The pictures of the old props went with the despawn above, so the cells now get the new
    // list, the one that PropView indices refer to.
    cells->refill(w.props);
}

// ---- see-through trees ----------------------------------------------------------------------

bool is_tree(shared::world::PropKind kind) {
    using K = shared::world::PropKind;
    switch (kind.variant) {
        case K::PineTree:
        case K::OakTree:
        case K::AutumnTree:
        case K::DeadTree:
        case K::Tree:
        case K::DeadFruit: return true;
        default: return false;
    }
}

// The player counts as a box 20 wide and 40 high from the feet up. A tree of 64 x 96 at (0, 0) and
// a player at (30, 20) overlap by 12 and 40, so the target is 0.45; at (45, 20) the x overlap is
// -3 and the tree stays opaque.
float tree_target_alpha(shared::Position player, Vec2 foot, Vec2 size) {
    constexpr float kSeeThrough = 0.45f;
    // Trees 32 units high or less do not fade, nor does one whose foot is level with the player or
    // higher up, as the player is then in front of it.
    if (!(size.y > 32) || !(player.y > foot.y)) return 1;
    const float overlap_x = std::min(foot.x + size.x / 2, player.x + 10) - std::max(foot.x - size.x / 2, player.x - 10);
    const float overlap_y = std::min(foot.y + size.y, player.y + 40) - std::max(foot.y, player.y);
    return overlap_x > 0 && overlap_y > 0 ? kSeeThrough : 1;
}

float fade_toward(float alpha, float target, float step) {
    // The limit on both sides stops a step from passing the target, and a settled alpha comes back
    // exactly as it was, which the caller's comparison relies on. A frame of 0.05 s gives a step
    // of 0.1375, so four such frames cover the 0.55 between the two alphas.
    return target > alpha ? std::min(alpha + step, target) : std::max(alpha - step, target);
}

void see_through_trees(engine::Res<engine::Time> time, engine::OptRes<WorldMap> world,
                       engine::Query<const shared::Position, engine::With<player::LocalPlayer>> player,
                       engine::OptRes<engine::Assets<engine::Image>> images,
                       engine::Query<const PropView, const engine::Transform, engine::Sprite> trees) {
    if (!world || !images) return;
    const shared::Position* me = player.single();
    if (!me) return;
    // Between 1 and 0.45 in 0.2 s.
    const float step = time->delta_secs() / 0.2f * 0.55f;
    for (auto [view, transform, sprite] : trees) {
        // The picture may come from an earlier map with more props, so its index is checked before
        // it is used.
        if (view.index >= world->props.size()) continue;
        const auto& prop = world->props[static_cast<std::size_t>(view.index)];
        if (!is_tree(prop.kind)) continue;
        const engine::Sprite& s = sprite.read();
        const engine::Image* image = images->get(s.image);
        if (!image) continue;  // not loaded yet
        // Without a custom size the sprite counts as one unit a pixel. The transform's scale is
        // applied next, so the test sees the tree as large as it is drawn.
        const Vec2 size = s.custom_size.value_or(Vec2{static_cast<float>(image->width), static_cast<float>(image->height)});
        const Vec2 scaled{size.x * transform.scale.x, size.y * transform.scale.y};
        const float a = s.color.alpha;
        const float next = fade_toward(a, tree_target_alpha(*me, {prop.pos.x, prop.pos.y}, scaled), step);
        if (next != a) sprite->color.alpha = next;
    }
}

void MapViewPlugin::build(engine::App& app) const {
    using engine::Schedule;
    app.init_resource<PropCells>();
    app.add_systems(Schedule::Update, engine::systems(rebuild_map_view)
                                          .run_if(engine::resource_exists_and_changed<WorldMap>)
                                          .in_set(MapViewSystems{}));
    app.add_systems(Schedule::Update, engine::systems(see_through_trees));
}

}  // namespace client::map_view
