// CPU time of loot, gathering and chopping effects in a frame (goal: under 1 ms): 50 glowing
// ground items sparkling, a tree felled every 2.5 s with its ghost and twelve planks, and three
// nodes hit by turns every few frames (numbers, chips, puffs, shakes). Headless: the frame holds
// only these plugins, and the same frame without the items and hits is measured beside it. Also
// prints how long the silhouette of one 128 x 320 tree picture takes to make.
#include <chrono>
#include <cstdio>
#include <utility>
#include <vector>

#include "../frame_times.hpp"
#include "client/actors/chop_fx.hpp"
#include "client/actors/effects_fx.hpp"
#include "client/actors/gather.hpp"
#include "client/actors/loot.hpp"
#include "client/actors/loot_glow.hpp"
#include "client/actors/player_input.hpp"
#include "client/inventory/inventory_plugin.hpp"
#include "client/world_view/map_entity.hpp"
#include "client/world_view/map_view.hpp"
#include "client/world_view/render.hpp"
#include "engine/scene/transform.hpp"
#include "net/link.hpp"
#include "shared/protocol/craft.hpp"
#include "shared/protocol/items.hpp"

namespace {

using shared::world::PropKind;

constexpr int kItems = 50;
constexpr int kWarmup = 60;
constexpr int kMeasured = 600;

// Builds the least the plugins need: three items and two gathering rules. The order of the keys
// matters, since the ground items in run() name them by index 0 to 2.
shared::items::ItemDb small_db() {
    shared::items::ItemDb db;
    for (const char* key : {"wood", "stone", "mango"}) {
        shared::items::ItemDef def;
        def.key = key;
        // Read before the push, so the icon equals the item's own index: wood 0, stone 1, mango 2.
        def.icon = db.items.size();
        def.stack = 99;
        db.items.push_back(def);
    }
    // The index is built from the finished list, so an item added after this line would be missing
    // from it.
    db.index = shared::items::ItemDb::build_index(db.items);
    shared::craft::GatherDef rock{"stone", {1, 2}, {}, shared::craft::Profession::Mining, 40, 5, 60, "gather.mine", 0};
    shared::craft::GatherDef tree{"wood", {1, 2}, {}, shared::craft::Profession::Woodcutting, 90, 5, 60, "gather.chop", 0};
    // These two kinds are the ones placed in run()'s map; a new kind of node there needs its own
    // entry here.
    db.gather.emplace(PropKind{PropKind::Boulder}, rock);
    db.gather.emplace(PropKind::tree(shared::world::Tree::Sak), tree);
    return db;
}

// Every third pixel is fully transparent: pixels 0, 3, 6 and so on. As 128 is not a multiple of 3,
// the holes shift from row to row and form slanting lines, so the silhouette has edges all over
// the picture.
engine::Image tree_picture() {
    std::vector<std::uint8_t> px(128 * 320 * 4);
    for (std::size_t i = 0; i < px.size(); i += 4) px[i] = 40, px[i + 1] = 120, px[i + 2] = 30, px[i + 3] = (i / 4) % 3 ? 255 : 0;
    return engine::Image::rgba8(128, 320, std::move(px));
}

struct Figures {
    bench::FrameTimes frames;
    std::size_t sparkles = 0, planks = 0, bits = 0;
};

// Both runs build the same map, nodes, icons and plugins; busy adds only the ground items, the
// fells and the hits, so the difference between the runs is the cost of those.
Figures run(bool busy) {
    engine::App app;
    app.world().resource_mut<engine::TimeSource>().manual_step = std::chrono::nanoseconds(16'666'667);
    app.configure_sets(engine::Schedule::PostUpdate, engine::sets(client::render::DrawPhase::Bodies, client::render::DrawPhase::Camera,
                                                                  client::render::DrawPhase::Overlays)
                                                         .chain());
    // The drawing stages and the map view's set, which these systems are ordered by, with nothing of their own.
    for (auto phase : {client::render::DrawPhase::Bodies, client::render::DrawPhase::Camera, client::render::DrawPhase::Overlays})
        app.add_systems(engine::Schedule::PostUpdate, engine::systems([] {}).in_set(phase));
    app.add_systems(engine::Schedule::Update, engine::systems([] {}).in_set(client::map_view::MapViewSystems{}));
    app.init_resource<engine::Assets<engine::Image>>();
    app.insert_resource(client::player::BotScript{});
    app.insert_resource(client::effects::Shake{});
    app.insert_resource(small_db());
    shared::world::WorldMap map;
    // The order is the numbering used by the PropView entities and the hits below: the tree is 0
    // and the boulders are 1 to 3. Positions must agree too, as boulder n is spawned again at x =
    // 300 + 100 * n.
    map.props = {{PropKind::tree(shared::world::Tree::Sak), {300, 300}},
                 {PropKind{PropKind::Boulder}, {400, 300}},
                 {PropKind{PropKind::Boulder}, {500, 300}},
                 {PropKind{PropKind::Boulder}, {600, 300}}};
    app.insert_resource(map);
    engine::World& w = app.world();
    // The 64 x 64 picture gives four cells of 32 pixels, enough for icons 0 to 2.
    const client::inventory::AtlasGrid grid{32, 2, 2};
    const auto icons = w.resource_mut<engine::Assets<engine::Image>>().add(
        engine::Image::rgba8(64, 64, std::vector<std::uint8_t>(64 * 64 * 4, 180)));
    app.insert_resource(client::inventory::ItemIcons{icons, grid});
    app.add_plugins(client::loot::LootPlugin{}, client::loot_glow::LootGlowPlugin{}, client::chop_fx::ChopFxPlugin{},
                    client::gather::GatherPlugin{});
    // Takes the place of a connection: the loop below puts hits straight into its received list,
    // with no network involved.
    const engine::Entity client = w.spawn(net::ClientMarker{}, net::MessageReceiver<shared::craft::NodeHit>{});
    const auto picture = w.resource_mut<engine::Assets<engine::Image>>().add(tree_picture());
    engine::Sprite tree_sprite = engine::Sprite::from_image(picture);
    // Half the picture's 128 x 320 pixels, so the drawn size and the pixel size differ.
    tree_sprite.custom_size = engine::Vec2{64, 160};
    const engine::Entity tree = w.spawn(client::map_view::PropView{0}, tree_sprite, engine::Transform::from_xyz(300, 300, 0));
    for (std::uint64_t n = 1; n <= 3; ++n)
        w.spawn(client::map_view::PropView{n}, engine::Sprite{}, engine::Transform::from_xyz(300 + 100 * static_cast<float>(n), 300, 0));
    // Ten items to a row and five rows, from (200, 200) to (308, 240), with the three item kinds
    // taking turns.
    if (busy)
        for (int i = 0; i < kItems; ++i)
            w.spawn(shared::items::GroundItem{{static_cast<std::uint16_t>(i % 3), 1, 0, 0, 0}},
                    shared::Position{200 + 12.0f * static_cast<float>(i % 10), 200 + 10.0f * static_cast<float>(i / 10)});
    bench::FrameTimes frames(kWarmup);
    for (int f = 0; f < kWarmup + kMeasured; ++f) {
        if (busy) {
            auto& hits = w.get_mut<net::MessageReceiver<shared::craft::NodeHit>>(client)->received;
            // Frames 0, 150, 300, 450 and 600 send a fell, five in all with the first during
            // warm-up. The same tree entity and sprite serve each time.
            if (f % 150 == 0) w.write_message(client::chop_fx::ChopFx{{300, 300}, tree, tree_sprite, true});
            // Frame 0 hits node 1, frame 8 node 2, frame 16 node 3 and frame 24 node 1 again. The
            // last flag is true once in twelve hits, every 96 frames, and as 12 is a multiple of 3
            // it always falls on node 1.
            if (f % 8 == 0) hits.push_back({static_cast<std::uint32_t>(1 + (f / 8) % 3), 5, (f / 8) % 12 == 0});
        }
        // Messages and hits are queued before the clock starts, so only the plugins' handling of
        // them is timed.
        frames.time([&] { app.update(); });
    }
    return {std::move(frames), w.query<engine::Entity, engine::With<client::loot_glow::Sparkle>>().count(),
            w.query<engine::Entity, engine::With<client::chop_fx::Plank>>().count(),
            w.query<engine::Entity, engine::With<client::gather::Bit>>().count()};
}

}  // namespace

int main() {
    const Figures quiet = run(false);
    const Figures busy = run(true);
    std::printf("frame without items or hits           mean %6.3f ms  worst %6.3f ms\n", quiet.frames.mean(),
                quiet.frames.worst());
    std::printf("50 glowing items + fells + node hits  mean %6.3f ms  worst %6.3f ms  (%d frames)\n", busy.frames.mean(),
                busy.frames.worst(), kMeasured);
    std::printf("at the end: %zu sparkles, %zu planks, %zu chips and puffs alive\n", busy.sparkles, busy.planks, busy.bits);
    // The quiet run still has the nodes and the idle plugins, so their cost drops out of this
    // figure.
    std::printf("effects' own share                    mean %6.3f ms  (goal: under 1 ms)\n", busy.frames.mean() - quiet.frames.mean());
    const engine::Image picture = tree_picture();
    bench::FrameTimes shapes;
    std::size_t made = 0;
    // Counting the results uses each one and shows whether the calls succeeded: 50 made means that
    // none came back empty.
    for (int i = 0; i < 50; ++i) shapes.time([&] { made += client::chop_fx::silhouette_of(picture) ? 1 : 0; });
    std::printf("silhouette of a 128 x 320 tree picture  %6.3f ms each (%zu made; once per picture in a run)\n", shapes.mean(),
                made);
    return 0;
}
