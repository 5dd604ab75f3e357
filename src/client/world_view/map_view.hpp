// The map view: the world model turned into what the pixel camera draws. The whole world (every
// map placed at its origin) is rebuilt at once, in update, whenever the world model arrives or
// changes: base grounds, ground areas and shapes, cliffs and walls, and the index of props by
// cell that the prop streaming reads after it. Trees fade while the local player stands behind
// them, in update, from the player's replicated position.
#pragma once

#include <cstdint>

#include "client/world_view/map_entity.hpp"
#include "client/world_view/prop_stream.hpp"
#include "engine/app.hpp"
#include "engine/scene/asset.hpp"
#include "engine/scene/asset_server.hpp"
#include "engine/scene/mesh.hpp"
#include "engine/scene/sprite.hpp"
#include "engine/scene/transform.hpp"
#include "shared/movement.hpp"
#include "shared/world.hpp"

namespace client::iso {
struct IsoPlane;
}
namespace client::player {
struct LocalPlayer;
}

namespace client::map_view {

// A label for debugging ("Ground village").
struct Name {
    std::string text;
};

// The update set of the rebuild and the prop streaming (rebuild first); others may run after it.
struct MapViewSystems {};

// Despawns every MapEntity and builds the world's static ground, cliffs and walls again, and
// refills the prop index (emptying its loaded cells). The meshes and materials of the last
// rebuild are removed from their stores.
void rebuild_map_view(engine::Commands commands, engine::Res<shared::world::WorldMap> world,
                      engine::Query<engine::Entity, engine::With<MapEntity>> old,
                      engine::ResMut<engine::AssetServer> server, engine::ResMut<engine::Assets<engine::Image>> images,
                      engine::ResMut<engine::Assets<engine::Mesh>> meshes,
                      engine::ResMut<engine::Assets<engine::Material>> materials,
                      engine::OptRes<iso::IsoPlane> plane, engine::ResMut<PropCells> cells,
                      engine::Local<std::vector<engine::Handle<engine::Mesh>>> made_meshes,
                      engine::Local<std::vector<engine::Handle<engine::Material>>> made_materials);

// The alpha a tree's picture heads for: 0.45 while the player (a 20 x 40 box standing at
// `player`) is north of the tree's foot and overlaps its picture (w x h world units standing
// on `foot`), for trees taller than 32; else 1.
[[nodiscard]] float tree_target_alpha(shared::Position player, engine::Vec2 foot, engine::Vec2 size);
// One frame's fade toward the target by `step`, landing on it exactly.
[[nodiscard]] float fade_toward(float alpha, float target, float step);
// Whether props of the kind fade when the player walks behind them.
[[nodiscard]] bool is_tree(shared::world::PropKind kind);

void see_through_trees(engine::Res<engine::Time> time, engine::OptRes<shared::world::WorldMap> world,
                       engine::Query<const shared::Position, engine::With<player::LocalPlayer>> player,
                       engine::OptRes<engine::Assets<engine::Image>> images,
                       engine::Query<const PropView, const engine::Transform, engine::Sprite> trees);

// The prop index, the rebuild (only when the world model exists and changed) in MapViewSystems,
// and the tree fading. Needs the asset plugin; the isometric plane when present.
struct MapViewPlugin {
    void build(engine::App& app) const;
};

}  // namespace client::map_view
