// A monster's body: its kind's sheet at its feet, walking with the animation every character uses.
#include "client/actors/mobs.hpp"

#include "client/actors/sheets.hpp"
#include "client/world_view/anim.hpp"
#include "client/world_view/render.hpp"
#include "engine/scene/asset_server.hpp"
#include "engine/scene/sprite.hpp"
#include "engine/scene/transform.hpp"
#include "shared/protocol/session.hpp"

namespace client::mobs {

namespace {

using shared::combat::MobKind;

// Dresses a monster once, when its MobKind component arrives: mob_sheet turns the kind into a
// picture, cell size and idle flag, and the observer inserts a sprite, transform, sort key and
// walk animation built from them. The layout comes from the shared cache, so kinds with equal
// cells, such as goblin and bat at 48, ask for the same grid. Nothing here runs per frame.
void on_mob_added(engine::Trigger<engine::OnAdd<MobKind>> trigger, engine::Query<const MobKind> kinds,
                  engine::ResMut<engine::Assets<engine::TextureAtlasLayout>> layouts,
                  engine::ResMut<sheets::SheetLayouts> cache, engine::OptResMut<engine::AssetServer> server,
                  engine::OptResMut<engine::Assets<engine::Image>> images, engine::Commands commands) {
    const MobKind* kind = kinds.get(trigger.target());
    if (!kind) return;
    const MobSheet sheet = mob_sheet(*kind);
    engine::Sprite sprite;
    sprite.atlas = engine::TextureAtlas{cache->get(*layouts, {sheet.cell, sheet.cell, 4, 4}), 0};
    // Without an asset server or image store the monster still gets its sprite and animation, just
    // no picture.
    if (server && images) sprite.image = server->load_image(*images, sheet.path);
    // Anchored at the feet, so a 96 unit troll and a 32 unit slime both stand on their position
    // and grow upwards.
    sprite.anchor = engine::Anchor::bottom_center();
    anim::WalkAnim walk;
    walk.frames = {0, 1, 2, 3};
    walk.columns = 4;
    walk.step_every = 2;
    walk.footsteps = false;
    walk.fps = 7;
    walk.idle = 1.0f;
    walk.animate_idle = sheet.animate_idle;
    // Transform and sort key start at zero; they are only starting values until the body is
    // placed.
    commands.entity(trigger.target()).insert(std::move(sprite), engine::Transform{}, render::YSort{0}, std::move(walk));
}

}  // namespace

MobSheet mob_sheet(MobKind kind) {
    // No default case, so a compiler can warn when a new kind has no sheet. A value outside the
    // enum falls through to the slime below.
    switch (kind) {
        case MobKind::Slime: return {"game/art/mobs/slime.png", 32, true};
        case MobKind::Wolf: return {"game/art/mobs/wolf.png", 64, false};
        case MobKind::Goblin: return {"game/art/mobs/goblin.png", 48, false};
        case MobKind::Bat: return {"game/art/mobs/bat.png", 48, true};
        case MobKind::CaveTroll: return {"game/art/mobs/cave_troll.png", 96, false};
        case MobKind::CrystalSlime: return {"game/art/mobs/crystal_slime.png", 48, true};
        case MobKind::CaveSpider: return {"game/art/mobs/cave_spider.png", 64, false};
    }
    return {"game/art/mobs/slime.png", 32, true};
}

void MobViewPlugin::build(engine::App& app) const {
    app.init_resource<sheets::SheetLayouts>().init_resource<engine::Assets<engine::TextureAtlasLayout>>();
    app.add_observer(on_mob_added);
}

}  // namespace client::mobs
