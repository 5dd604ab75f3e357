// Tree chopping effects: swings, flashes, ghosts, planks and logs dropping from a felled crown.
#include "client/actors/chop_fx.hpp"

#include <cmath>
#include <numbers>

#include "client/actors/dice.hpp"
#include "client/actors/effects.hpp"
#include "client/actors/effects_fx.hpp"
#include "client/actors/sheets.hpp"
#include "client/common/item_icons.hpp"
#include "client/common/sfx.hpp"
#include "client/world_view/iso.hpp"
#include "client/world_view/render.hpp"
#include "engine/scene/asset_server.hpp"
#include "engine/scene/transform.hpp"
#include "shared/protocol/items.hpp"
#include "shared/protocol/session.hpp"
#include "window/image.hpp"

namespace client::chop_fx {

namespace {

using engine::Commands;
using engine::Entity;
using shared::Vec2;

// A system divides an effect's age by one of these spans to get its progress, and despawns it once
// the age reaches the span. An axe aged 0.16 s is at 0.16 / 0.32 = 0.5 of its swing.
constexpr float kSwingSecs = 0.32f, kFlashSecs = 0.16f, kGhostSecs = 0.45f;
// Downward pull in world units per second squared, shared by planks and falling logs. From rest at
// height 40, a log lands at sqrt(2 * 320 * 40) = 160 units a second.
constexpr float kGravity = 320.0f;
constexpr int kPlanks = 12;

float round_half_away(float v) { return std::round(v); }

// Copies the fields that decide which pixels show and at what size, so the silhouette overlays the
// tree exactly. The anchor is not copied: the flash takes the tree's, the ghost stands on its
// base, and the caller must set it. The colour stays white because the warm tint is already in the
// silhouette's pixels.
engine::Sprite silhouette_sprite(const engine::Sprite& tree, engine::Handle<engine::Image> image, float alpha) {
    engine::Sprite s;
    s.image = image;
    s.atlas = tree.atlas;
    s.flip_x = tree.flip_x;
    s.flip_y = tree.flip_y;
    s.custom_size = tree.custom_size;
    s.rect = tree.rect;
    s.tiled = tree.tiled;
    s.color = engine::LinearRgba{1, 1, 1, alpha}.to_srgba();
    return s;
}

// The picture's pixels read again from its file, for a picture whose CPU copy went to the GPU.
std::optional<engine::Image> reread(const engine::AssetServer& server, engine::Handle<engine::Image> picture,
                                    const engine::Image& uploaded) {
    // An empty path means there is no file to read the picture from, so the caller goes without a
    // silhouette.
    const std::string path = server.path(picture);
    if (path.empty()) return std::nullopt;
    auto bytes = server.read(path);
    if (!bytes) return std::nullopt;
    constexpr std::size_t kLimit = 64u << 20;
    auto decoded = window::image::decode_png(std::as_bytes(std::span(*bytes)), kLimit);
    if (!decoded) return std::nullopt;
    // Starts from the uploaded picture to keep its other settings. Pixels, size and format must be
    // replaced together, since silhouette_of refuses a picture whose data is not width * height *
    // 4 bytes.
    engine::Image copy = uploaded;
    copy.data = std::move(decoded->rgba);
    copy.width = static_cast<std::uint32_t>(decoded->width);
    copy.height = static_cast<std::uint32_t>(decoded->height);
    copy.format = engine::ImageFormat::Rgba8Srgb;
    return copy;
}

// The silhouette of the tree picture, made once per picture.
std::optional<engine::Handle<engine::Image>> silhouette(Silhouettes& cache, engine::Assets<engine::Image>& images,
                                                        const engine::AssetServer* server, engine::Handle<engine::Image> picture) {
    // Only successes are stored. A picture that yields nothing is tried again at its next hit, and
    // that includes reading its file when the pixel data is empty.
    if (auto it = cache.by_image.find(picture); it != cache.by_image.end()) return it->second;
    const engine::Image* source = images.get(picture);
    if (!source) return std::nullopt;
    auto made = silhouette_of(*source);
    // The file is read only when the pixel data is empty. A picture that has data in a format
    // silhouette_of does not take ends without a silhouette.
    if (!made && source->data.empty() && server)
        if (auto copy = reread(*server, picture, *source)) made = silhouette_of(*copy);
    if (!made) return std::nullopt;
    made->keep_cpu = false;
    const auto h = images.add(std::move(*made));
    cache.by_image.emplace(picture, h);
    return h;
}

// Spawns one axe per axe swing, in the isometric view only; swing_axes then moves and ends it.
// Other weapons are skipped here.
void show_axe_swings(engine::MessageReader<effects::SwingFx> swings, engine::OptResMut<engine::AssetServer> server,
                     engine::OptResMut<engine::Assets<engine::Image>> images,
                     engine::ResMut<engine::Assets<engine::TextureAtlasLayout>> layouts,
                     engine::Local<std::optional<engine::Handle<engine::TextureAtlasLayout>>> layout, Commands commands) {
    for (const effects::SwingFx& m : swings.read()) {
        if (m.weapon != shared::combat::Weapon::Axe || !iso::enabled()) continue;
        if (!*layout) *layout = layouts->add(engine::TextureAtlasLayout::from_grid({32, 32}, 4, 2));
        engine::Sprite sprite;
        if (server && images) sprite.image = server->load_image(*images, "game/items/tools.png");
        sprite.atlas = engine::TextureAtlas{**layout, 2};
        sprite.custom_size = engine::Vec2{20, 20};
        // A swing to the left mirrors the picture top to bottom. The anchor's y changes sign with
        // it, so the axe still hangs from the same point of its picture.
        const bool left = m.dir.x < 0;
        sprite.flip_y = left;
        sprite.anchor = engine::Anchor::custom({-0.32f, left ? 0.32f : -0.32f});
        // axe_pose needs a usable direction, so a zero, infinite or NaN length falls back to (1,
        // 0). A direction (3, 4) has length 5 and becomes (0.6, 0.8).
        const float len = std::hypot(m.dir.x, m.dir.y);
        const Vec2 dir = len > 0 && std::isfinite(len) ? Vec2{m.dir.x / len, m.dir.y / len} : Vec2{1, 0};
        // Starts hidden because its transform is still the default one. swing_axes shows it after
        // giving it a first pose beside its owner.
        commands.spawn(std::move(sprite), engine::Transform{}, engine::Visibility::Hidden, AxeSwing{m.entity, dir, 0});
    }
}

// Places each axe relative to its owner's transform of this frame. Both queries touch Transform,
// one of them writing, and the YSort filter keeps them apart, so an axe must not be given a YSort.
void swing_axes(engine::Res<engine::Time> time,
                engine::Query<Entity, AxeSwing, engine::Transform, engine::Visibility, engine::Sprite,
                              engine::Without<render::YSort>>
                    axes,
                engine::Query<const engine::Transform, const render::YSort> owners, Commands commands) {
    const float dt = time->delta_secs();
    for (auto [e, swing, transform, vis, sprite] : axes) {
        swing->age += dt;
        const AxeSwing& s = swing.read();
        // An owner that has gone, or no longer has a Transform and a YSort, takes its axe with it.
        auto owner = owners.get(s.owner);
        if (!owner) {
            commands.entity(e).despawn();
            continue;
        }
        const float t = s.age / kSwingSecs;
        if (t >= 1) {
            commands.entity(e).despawn();
            continue;
        }
        const AxePose pose = axe_pose(s.dir, t);
        transform->rotation = pose.rotation;
        const engine::Transform& ot = std::get<0>(*owner);
        transform->translation = {ot.translation.x + pose.offset.x, ot.translation.y + pose.offset.y, ot.translation.z + pose.z};
        // Written only on the first pose, so the visibility is not touched again in later frames.
        if (vis.read() != engine::Visibility::Inherited) *vis = engine::Visibility::Inherited;
        sprite->color.alpha = pose.alpha;
    }
}

// Turns each hit into a flash on the tree, or for a felled tree into a fell record, sound, shake,
// ghost and planks. The optional resources limit only what depends on them: without icons or item
// data the planks are left out and the rest still happens.
void hit_trees(engine::MessageReader<ChopFx> chops, engine::OptRes<shared::items::ItemDb> db,
               engine::OptRes<inventory::ItemIcons> icons,
               engine::OptRes<engine::AssetServer> server,
               engine::OptResMut<engine::Assets<engine::Image>> images, engine::ResMut<Silhouettes> cache,
               engine::ResMut<RecentFells> fells, engine::ResMut<ChopRng> rng, engine::OptResMut<effects::Shake> shake,
               engine::ResMut<engine::Assets<engine::TextureAtlasLayout>> layouts,
               engine::ResMut<sheets::SheetLayouts> sheet_cache, engine::MessageWriter<audio::Sfx> sfx, Commands commands) {
    for (const ChopFx& m : chops.read()) {
        std::optional<engine::Handle<engine::Image>> sil;
        if (images) sil = silhouette(*cache, *images, server ? &*server : nullptr, m.sprite.image);
        if (!m.felled) {
            if (!sil) continue;
            engine::Sprite flash = silhouette_sprite(m.sprite, *sil, 0.55f);
            flash.anchor = m.sprite.anchor;  // the tree's own anchor, so the flash covers it exactly
            // The flash is a child of the tree, so its position is relative: no shift, and 0.001
            // in front to be drawn over it.
            const Entity f = commands.spawn(std::move(flash), engine::Transform::from_xyz(0, 0, 0.001f), TreeFlash{0}).id();
            commands.entity(m.tree).add_child(f);
            continue;
        }
        // The tree's height comes from its custom size, else from the picture's height, else it is
        // 80. It sets how high planks start here and how high logs start in drop_from_trees.
        float h = 80;
        if (m.sprite.custom_size)
            h = m.sprite.custom_size->y;
        else if (const engine::Image* img = images ? images->get(m.sprite.image) : nullptr)
            h = static_cast<float>(img->height);
        fells->fells.push_back(Fell{m.at, h, 0});
        sfx.write(audio::Sfx{"gather.tree_fall", m.at});
        // Takes the longer of the two, so a shake with 0.18 s left is not cut to 0.12 s.
        if (shake) shake->remaining = std::max(shake.read().remaining, 0.12f);
        if (sil) {
            engine::Sprite ghost = silhouette_sprite(m.sprite, *sil, 0.6f);
            // Anchored at the bottom, so the scaling in fade_ghosts leaves the foot of the trunk
            // in place.
            ghost.anchor = engine::Anchor::bottom_center();
            commands.spawn(std::move(ghost), engine::Transform::from_xyz(m.at.x, m.at.y, 0), render::YSort{m.at.y}, Ghost{0});
        }
        if (!icons || !db) continue;
        const auto wood = db->index_of("wood");
        const auto cell = wood ? inventory::icon_cell(*db, *wood, icons->grid) : std::nullopt;
        if (!cell) continue;
        const auto& g = icons->grid;
        const auto layout = sheet_cache->get(*layouts, {static_cast<std::uint32_t>(g.cell), static_cast<std::uint32_t>(g.cell),
                                                        static_cast<std::uint32_t>(g.columns), static_cast<std::uint32_t>(g.rows)});
        ChopRng& r = *rng;
        for (int i = 0; i < kPlanks; ++i) {
            // A tree 80 high drops planks from heights between 8 and 72. Each draw is its own
            // initializer, so they happen in the written order; as arguments of a single function
            // call their order would be unspecified, and the same dice could give other planks.
            const float height = r.range(8, 0.9f * h);
            const float ox = r.range(-6, 6), oy = r.range(-4, 4);
            const float vx = r.range(-45, 45), vy = r.range(-22, 12);
            const float vz = r.range(10, 70), spin = r.range(-9, 9), life = r.range(1.6f, 2.4f);
            engine::Sprite plank = engine::Sprite::from_image(icons->image);
            plank.atlas = engine::TextureAtlas{layout, static_cast<std::uint32_t>(*cell)};
            plank.custom_size = engine::Vec2{12, 12};
            // The sort key 0 and this position are only a start: fall_planks sets the key, x and y
            // from the plank's own state at each step.
            commands.spawn(std::move(plank),
                           engine::Transform::from_xyz(round_half_away(m.at.x), round_half_away(m.at.y + height), 9.5f),
                           Plank{{m.at.x + ox, m.at.y + oy}, height, {vx, vy}, vz, spin, 0, life, false}, render::YSort{0});
        }
    }
    auto& list = fells->fells;
    // Runs even in frames without a hit, otherwise old fells would stay until the next one.
    // Erasing keeps the order, which matching_fell relies on to find the oldest first.
    if (!fells.read().fells.empty()) std::erase_if(list, [](const Fell& f) { return f.age >= kFellKeepSecs; });
}

void flash_trees(engine::Res<engine::Time> time, engine::Query<Entity, TreeFlash, engine::Sprite> flashes, Commands commands) {
    const float dt = time->delta_secs();
    for (auto [e, flash, sprite] : flashes) {
        flash->age += dt;
        const float age = flash.read().age;
        if (age >= kFlashSecs) {
            commands.entity(e).despawn();
            continue;
        }
        // Holds full strength for the first half, then fades linearly. At 0.08 s u is 0 and alpha
        // 0.55; at 0.12 s u is 0.5 and alpha 0.275.
        const float u = std::clamp(2 * (age / kFlashSecs - 0.5f), 0.0f, 1.0f);
        sprite->color = engine::LinearRgba{1, 1, 1, 0.55f * (1 - u)}.to_srgba();
    }
}

// Also the one place where fell records age. Without that loop they would never expire, and logs
// appearing much later near the spot would still drop from a crown.
void fade_ghosts(engine::Res<engine::Time> time, engine::ResMut<RecentFells> fells,
                 engine::Query<Entity, Ghost, engine::Sprite, engine::Transform> ghosts, Commands commands) {
    const float dt = time->delta_secs();
    if (!fells.read().fells.empty())
        for (Fell& f : fells->fells) f.age += dt;
    for (auto [e, ghost, sprite, transform] : ghosts) {
        ghost->age += dt;
        const float c = ghost.read().age / kGhostSecs;
        if (c >= 1) {
            commands.entity(e).despawn();
            continue;
        }
        sprite->color = engine::LinearRgba{1, 1, 1, 0.6f * (1 - c)}.to_srgba();
        // The ghost gets narrower and slightly taller as it fades: halfway through, its scale is
        // 0.875 by 1.025 and its alpha 0.3.
        transform->scale = {1 - 0.25f * c, 1 + 0.05f * c, 1};
    }
}

void fall_planks(engine::Res<engine::Time> time,
                 engine::Query<Entity, Plank, engine::Transform, engine::Sprite, render::YSort> planks,
                 engine::MessageWriter<audio::Sfx> sfx, Commands commands) {
    const float dt = time->delta_secs();
    for (auto [e, plank_mut, transform, sprite, ysort] : planks) {
        Plank& p = *plank_mut;
        p.age += dt;
        if (p.age >= p.lifetime) {
            commands.entity(e).despawn();
            continue;
        }
        // Both values are taken before the step, because step_plank may halve or clear the spin
        // and end the motion. The step that lands the plank thus still turns it by its old spin.
        const float spin_before = p.spin;
        const bool turning = p.height > 0 || p.vz > 0;
        if (step_plank(p, dt)) sfx.write(audio::Sfx{"gather.logs_land", p.pos});
        if (turning) transform->rotation += spin_before * dt;
        transform->translation.x = round_half_away(p.pos.x);
        // Height is drawn as a shift up the screen, while the sort key below uses the ground
        // position alone. A plank in the air is therefore sorted by the spot it is above.
        transform->translation.y = round_half_away(p.pos.y + p.height);
        ysort->key = p.pos.y;
        // Opaque until the last half second, then fading linearly: with 0.25 s left the alpha is
        // 0.5.
        sprite->color.alpha = std::min(2 * (p.lifetime - p.age), 1.0f);
    }
}

// Marks every ground item as it appears. Whether it came from a tree is decided later in
// drop_from_trees, so the item may arrive a little before the fell is recorded.
void note_new_loot(engine::Trigger<engine::OnAdd<shared::items::GroundItem>> trigger, Commands commands) {
    commands.entity(trigger.target()).insert(NewLoot{0});
}

// Looks for a fell for each marked item, frame after frame, until one matches or the item is older
// than kFellMatchSecs. A fell is not used up by a match, so several logs can drop from the same
// tree.
void drop_from_trees(engine::Res<engine::Time> time, engine::Res<RecentFells> fells, engine::ResMut<ChopRng> rng,
                     engine::Query<Entity, NewLoot, const shared::Position> items, Commands commands) {
    const float dt = time->delta_secs();
    for (auto [e, loot, pos] : items) {
        loot->age += dt;
        if (const Fell* f = matching_fell(*fells, {pos.x, pos.y})) {
            // The start height lies between 20 and 0.8 of the tree's height. For a tree 80 high, a
            // draw of 0.5 gives 20 + 0.5 * 44 = 42.
            const float r = rng->next();
            // Removing the mark along with adding the fall takes the item out of this query, so
            // its height is drawn only once.
            commands.entity(e).remove<NewLoot>().insert(FallingLoot{20 + r * (0.8f * f->height - 20), 0, false});
        } else if (loot.read().age > kFellMatchSecs) {
            commands.entity(e).remove<NewLoot>();
        }
    }
}

void lift_falling_loot(engine::Res<engine::Time> time,
                       engine::Query<Entity, FallingLoot, engine::Transform, const shared::Position> items,
                       engine::MessageWriter<audio::Sfx> sfx, Commands commands) {
    const float dt = time->delta_secs();
    for (auto [e, falling, transform, pos] : items) {
        bool rests = false;
        if (step_falling(*falling, dt, rests)) sfx.write(audio::Sfx{"gather.logs_land", Vec2{pos.x, pos.y}});
        if (rests) commands.entity(e).remove<FallingLoot>();
        // Added on top of the position the item was given for this frame. If that were not set
        // afresh each frame, the lifts would pile up. On the step that comes to rest the height is
        // 0, so the item ends exactly in its place.
        transform->translation.y += round_half_away(falling.read().height);
    }
}

}  // namespace

// The state must never be 0, because xorshift maps 0 to 0 and every later draw would be 0.
float ChopRng::next() { return dice::xorshift_unit(state); }

AxePose axe_pose(Vec2 dir, float t) {
    const float side = dir.x < 0 ? -1.0f : 1.0f;
    const float peak = 2 * side;
    AxePose pose;
    // The raise covers the first 45 % and slows towards its peak. To the right at t = 0.225, k is
    // 0.5 and the angle is 2 * 0.75 = 1.5.
    if (t < 0.45f) {
        const float k = 1 - t / 0.45f;
        pose.angle = peak * (1 - k * k);  // the raise, fast at first
    } else {
        // The strike speeds up, since u is squared, and takes a quarter of the swing. To the right
        // at t = 0.575, u is 0.5 and the angle is 2 - 2.35 * 0.25 = 1.41.
        const float u = std::min(4 * (t - 0.45f), 1.0f);
        pose.angle = peak + (-0.35f * side - peak) * u * u;  // the strike, held from t = 0.7
    }
    // The picture's resting angle differs by side because a left swing is flipped. With the strike
    // held, direction (1, 0) gives 0 - 0.35 - 0.785 = -1.135 and (-1, 0) gives 3.142 + 0.35 -
    // 2.356 = 1.135, mirror images of each other.
    const float base = dir.x >= 0 ? std::numbers::pi_v<float> / 4 : 3 * std::numbers::pi_v<float> / 4;
    pose.rotation = std::atan2(dir.y, dir.x) + pose.angle - base;
    // A swing straight up or down gets no sideways shift, though side and base treat it as one to
    // the right.
    const float sx = dir.x > 0 ? 1.0f : (dir.x < 0 ? -1.0f : 0.0f);
    pose.offset = {3 * sx, 14};
    pose.z = std::fabs(pose.angle) <= 1.2f ? 0.01f : -0.01f;  // raised high, the axe goes behind its owner
    pose.alpha = t > 0.85f ? (1 - t) / 0.15f : 1.0f;
    return pose;
}

std::optional<engine::Image> silhouette_of(const engine::Image& picture) {
    if (picture.format != engine::ImageFormat::Rgba8Srgb && picture.format != engine::ImageFormat::Rgba8Unorm) return std::nullopt;
    // Widened before multiplying, so a large picture's pixel count does not wrap at 32 bits.
    const std::size_t pixels = static_cast<std::size_t>(picture.width) * picture.height;
    if (picture.data.size() != pixels * 4) return std::nullopt;  // no CPU copy to read
    // Copies everything and then overwrites three of every four bytes. The fourth, alpha, is left
    // alone and is what gives the silhouette its shape.
    engine::Image out = picture;
    // Warm white, sRGB (1, 1, 0.94): stored as it is in an sRGB picture, as its linear value in a plain one.
    const engine::Srgba warm{1.0f, 1.0f, 0.94f, 1.0f};
    const float blue = picture.format == engine::ImageFormat::Rgba8Srgb ? warm.blue : warm.to_linear().blue;
    const std::uint8_t white[3] = {255, 255, static_cast<std::uint8_t>(std::lround(blue * 255))};
    for (std::size_t i = 0; i < pixels; ++i) {
        out.data[i * 4] = white[0];
        out.data[i * 4 + 1] = white[1];
        out.data[i * 4 + 2] = white[2];
    }
    return out;
}

// The list is oldest first, so the first match is the oldest. Both limits are exclusive: a fell
// aged exactly 0.6 s or exactly 48 units away does not match. The pointer leads into the list and
// must not be kept past a change to it.
const Fell* matching_fell(const RecentFells& fells, Vec2 at) {
    for (const Fell& f : fells.fells)
        if (f.age < kFellMatchSecs && std::hypot(f.at.x - at.x, f.at.y - at.y) < kFellMatchReach) return &f;
    return nullptr;
}

bool step_plank(Plank& p, float dt) {
    // A plank at rest has height 0 and no upward speed, so it stops here. The speed is tested too,
    // because just after a bounce the height is 0 while the plank is on its way up.
    if (!(p.height > 0 || p.vz > 0)) return false;
    p.vz -= kGravity * dt;
    p.pos = {p.pos.x + p.vel.x * dt, p.pos.y + p.vel.y * dt};
    p.height += p.vz * dt;
    if (p.height > 0) return false;
    p.height = 0;
    // A first landing at -200 bounces back at 60 with 0.4 of its sideways speed and half its spin.
    // A landing at 60 or slower, or a second one, falls through to the full stop below and reports
    // no bounce.
    if (!p.bounced && p.vz < -60) {
        p.bounced = true;
        p.vz = -0.3f * p.vz;
        p.vel = {p.vel.x * 0.4f, p.vel.y * 0.4f};
        p.spin *= 0.5f;
        return true;
    }
    p.vz = 0;
    p.vel = {0, 0};
    p.spin = 0;
    return false;
}

// Differs from step_plank in that the first landing bounces at any speed. A log landing at -160
// goes back up at 48 and rises about 3.6 units before it rests.
bool step_falling(FallingLoot& f, float dt, bool& rests) {
    f.vz -= kGravity * dt;
    f.height += f.vz * dt;
    rests = false;
    if (f.height > 0) return false;
    f.height = 0;
    if (f.bounced) {
        rests = true;
        return false;
    }
    f.bounced = true;
    f.vz = -0.3f * f.vz;
    return true;
}

// Registers each message and resource its systems cannot do without, including ones other plugins
// register as well. Shake, the item data, the icons and the images are taken as optional instead
// and may be absent.
void ChopFxPlugin::build(engine::App& app) const {
    app.add_message<ChopFx>().add_message<effects::SwingFx>().add_message<audio::Sfx>();
    app.init_resource<RecentFells>().init_resource<ChopRng>().init_resource<Silhouettes>();
    app.init_resource<sheets::SheetLayouts>().init_resource<engine::Assets<engine::TextureAtlasLayout>>();
    app.add_systems(engine::Schedule::Update,
                    engine::systems(show_axe_swings, hit_trees, flash_trees, fade_ghosts, fall_planks, drop_from_trees));
    app.add_systems(engine::Schedule::PostUpdate, engine::systems(swing_axes, lift_falling_loot)
                                                      .after(render::DrawPhase::Bodies)
                                                      .before(render::DrawPhase::Camera));
    app.add_observer(note_new_loot);
}

}  // namespace client::chop_fx
