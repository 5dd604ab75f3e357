// The gathering module's node-effect systems, for the plugin's chain (inside the module only).
#pragma once

#include <cstdint>
#include <map>
#include <utility>
#include <string>
#include <unordered_set>

#include "client/actors/chop_fx.hpp"
#include "client/actors/gather.hpp"
#include "client/actors/player.hpp"
#include "client/common/sfx.hpp"
#include "client/world_view/map_entity.hpp"
#include "engine/scene/asset_server.hpp"
#include "engine/scene/mesh.hpp"
#include "engine/scene/transform.hpp"
#include "net/link.hpp"
#include "shared/protocol/craft.hpp"

namespace client::gather::detail {

// The used-up nodes the server replicates.
std::unordered_set<std::uint32_t> depleted_set(engine::Query<const shared::craft::DepletedNode>& depleted);

// node_hits keeps this in a Local, so it lasts from one run of that system to the next and other
// systems cannot reach it.
struct HitState {
    std::uint32_t rng = 0;
    // Views into these strings stay valid while keys are added, since a rehash does not move the
    // elements of an unordered_set. Erasing a key or clearing the set would leave such views
    // dangling.
    std::unordered_set<std::string> sound_keys;  // each key once, for the whole run (sounds hold views)
};

// Server and images are optional, the layouts are not: that resource has to be there before this
// system runs.
void load_chop_atlas(engine::OptResMut<engine::AssetServer> server, engine::OptResMut<engine::Assets<engine::Image>> images,
                     engine::ResMut<engine::Assets<engine::TextureAtlasLayout>> layouts, engine::Commands commands);

// Takes Felled for writing, as show_depleted does, so what one of them stores there the other
// sees. World, atlas and item table are optional and can be absent when hits arrive.
void node_hits(engine::Query<net::MessageReceiver<shared::craft::NodeHit>, engine::With<net::ClientMarker>> receivers,
               engine::OptRes<shared::world::WorldMap> world, engine::OptRes<ChopAtlas> atlas,
               engine::OptRes<shared::items::ItemDb> db, engine::Res<engine::Time> time,
               engine::Query<const shared::Position, engine::With<player::LocalPlayer>> players,
               engine::Query<engine::Entity, const map_view::PropView, const engine::Transform, engine::Opt<const engine::Sprite>>
                   props,
               engine::ResMut<LastGain> gain, engine::ResMut<Felled> felled, engine::Local<HitState> state,
               engine::MessageWriter<audio::Sfx> sfx, engine::MessageWriter<chop_fx::ChopFx> chops, engine::Commands commands);

// What each prop kind looks like used up and grown back, by (kind key, gone).
using LookCache = std::map<std::pair<std::uint16_t, bool>, NodeLook>;

// The cache is a Local, so looks outlive a single run. A kind has up to two entries: kind 7 has
// (7, false) for grown back and (7, true) for used up.
void show_depleted(engine::OptRes<shared::world::WorldMap> world, engine::OptRes<shared::items::ItemDb> db,
                   engine::Res<engine::Time> time, engine::ResMut<Felled> felled,
                   engine::Query<const shared::craft::DepletedNode> depleted,
                   engine::Query<const map_view::PropView, engine::Opt<engine::Sprite>, engine::Opt<engine::MeshTag>> props,
                   engine::OptResMut<engine::AssetServer> server, engine::OptResMut<engine::Assets<engine::Image>> images,
                   engine::Local<LookCache> looks);

// An entity is visited only while it has both Shaking and Transform, so removing Shaking ends its
// part in this system.
void shake_nodes(engine::Res<engine::Time> time, engine::Query<engine::Entity, Shaking, engine::Transform> shaking,
                 engine::Commands commands);

// Visits entities that have Bit, Transform and Sprite together; one spawned without a sprite would
// be passed over.
void move_bits(engine::Res<engine::Time> time, engine::Query<engine::Entity, Bit, engine::Transform, engine::Sprite> bits,
               engine::Commands commands);

}  // namespace client::gather::detail
