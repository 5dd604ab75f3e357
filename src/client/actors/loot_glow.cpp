// Loot glow: halo, light and sparkles in the colour of each item's icon.
#include "client/actors/loot_glow.hpp"

#include <algorithm>
#include <cmath>

#include "client/actors/dice.hpp"
#include "client/actors/sheets.hpp"
#include "client/common/item_icons.hpp"
#include "client/world_view/lighting.hpp"
#include "client/world_view/render.hpp"
#include "engine/scene/transform.hpp"
#include "shared/protocol/items.hpp"
#include "shared/protocol/session.hpp"

namespace client::loot_glow {

namespace {

using engine::Commands;
using engine::Entity;

// Gives ground items their glow and keeps the sparkles going. add_glow takes each drawn item
// without a Glowing component, finds its tint in Tints or works it out with icon_tint, then
// attaches the halo and light through halo_bundle. The Glowing component both marks the item as
// done and feeds emit_sparkles, which spawns Sparkle entities that drift_sparkles moves and
// removes. The halo picture must exist first, which is why make_halo runs in Startup.
float round_half_away(float v) { return std::round(v); }

void make_halo(engine::ResMut<engine::Assets<engine::Image>> images, Commands commands) {
    engine::Image image = halo_image();
    image.keep_cpu = false;  // drawn only
    commands.insert_resource(Halo{images->add(std::move(image))});
}

void add_glow(engine::OptRes<inventory::ItemIcons> icons, engine::OptRes<shared::items::ItemDb> db, engine::OptRes<Halo> halo,
              engine::Query<Entity, const shared::items::GroundItem, engine::With<engine::Sprite>, engine::Without<Glowing>> items,
              engine::OptRes<engine::Assets<engine::Image>> images,
              engine::Res<engine::Assets<engine::TextureAtlasLayout>> layouts, engine::ResMut<sheets::SheetLayouts> cache,
              engine::ResMut<Tints> tints, engine::OptResMut<lighting::LightMaterial> shared,
              engine::OptResMut<engine::Assets<engine::Material>> materials, Commands commands) {
    // Items, icons or halo may not be there yet; the items stay without Glowing and are met again
    // in a later frame.
    if (!icons || !db || !halo) return;
    for (auto [e, ground] : items) {
        const shared::items::ItemDef* def = inventory::known_item(*db, ground.stack.item);
        if (!def) continue;  // warned once; an unknown item gets no sprite, so this is rare
        GlowColour colour = kWhiteGlow;
        // Keyed by icon cell and not by item, so items that share an icon share one computation. A
        // white result is stored like any other and is not worked out again.
        if (auto it = tints->by_icon.find(def->icon); it != tints->by_icon.end()) {
            colour = it->second;
        } else {
            const auto& g = icons->grid;
            const sheets::Grid grid{static_cast<std::uint32_t>(g.cell), static_cast<std::uint32_t>(g.cell),
                                    static_cast<std::uint32_t>(g.columns), static_cast<std::uint32_t>(g.rows)};
            // Looked up without creating it: the key has to equal the grid under which the icon
            // layout was cached, cell size, columns and rows alike.
            auto found = cache->by_grid.find(grid);
            const engine::TextureAtlasLayout* layout = found == cache->by_grid.end() ? nullptr : layouts->get(found->second);
            const engine::Image* picture = images ? images->get(icons->image) : nullptr;
            // Skipping before Glowing is inserted is what keeps the item in the query for the
            // retry.
            if (!layout || !picture) continue;  // tried again next frame
            colour = icon_tint(*picture, *layout, def->icon);
            tints->by_icon.emplace(def->icon, colour);
        }
        commands.entity(e).insert(Glowing{colour, 0});
        halo_bundle(commands, e, halo->image, colour, shared ? &*shared : nullptr, materials ? &*materials : nullptr);
    }
}

void emit_sparkles(engine::Res<engine::Time> time, engine::ResMut<SparkRng> rng,
                   engine::Query<const shared::Position, Glowing> items, Commands commands) {
    const float dt = time->delta_secs();
    for (auto [pos, glow] : items) {
        // The timer counts sparkles, not seconds, at 7 per second. From zero, frames of 0.05 s add
        // 0.35 each, so the third reaches 1.05, emits one and keeps 0.05. A frame of 0.5 s emits
        // three at once.
        glow->spark_timer += 7 * dt;
        while (glow.read().spark_timer >= 1) {
            glow->spark_timer -= 1;
            const float r1 = rng->next(), r2 = rng->next();
            // Draws of 0.5 put the sparkle at the item's x and 7 units above its position.
            const shared::Vec2 at{pos.x + 14 * r1 - 7, pos.y + 10 * r2 + 2};
            const engine::Srgba colour = mix_towards(glow.read().colour, engine::LinearRgba{1, 1, 1, 1}.to_srgba(), 0.7f);
            const float r3 = rng->next(), r4 = rng->next(), r5 = rng->next(), r6 = rng->next();
            engine::Sprite sprite;
            sprite.color = colour;
            sprite.custom_size = engine::Vec2{1, 1};
            // Spawned without a parent, so a sparkle finishes its rise even when the item has been
            // taken. The rise and drift are whole distances over its life, not speeds, and the
            // life starts from 0.8 s so it can be divided by.
            commands.spawn(Sparkle{at, 8 + 8 * r3, -3 + 6 * r4, 0, 0.8f + 0.7f * r5, 6.3f * r6}, std::move(sprite),
                           engine::Transform::from_xyz(at.x, at.y, 0), render::YSort{pos.y - 1});
        }
    }
}

void drift_sparkles(engine::Res<engine::Time> time, engine::Query<Entity, Sparkle, engine::Transform, engine::Sprite> sparkles,
                    Commands commands) {
    const float dt = time->delta_secs();
    for (auto [e, spark, transform, sprite] : sparkles) {
        spark->age += dt;
        const Sparkle& s = spark.read();
        const float t = s.age / s.life;
        // Removal at t = 1 comes before the look is worked out, so the fading factor 1 - t stays
        // above zero.
        if (t >= 1) {
            commands.entity(e).despawn();
            continue;
        }
        // Computed from the origin and the age, never from the last translation, so rounding to
        // whole units does not add up over the frames.
        transform->translation.x = round_half_away(s.origin.x + s.drift * t);
        transform->translation.y = round_half_away(s.origin.y + s.rise * t);
        const SparkleLook look = sparkle_look(s);
        sprite->color.alpha = look.alpha;
        sprite->custom_size = engine::Vec2{look.size, look.size};
    }
}

}  // namespace

float SparkRng::next() { return dice::xorshift_unit(state); }

engine::Srgba mix_towards(const GlowColour& c, engine::Srgba to, float t) {
    if (const auto* hsl = std::get_if<engine::Hsla>(&c)) return hsl->mix(to.to_hsla(), t).to_srgba();
    // The colour has two alternatives and the first has returned above, so this get finds the
    // linear one.
    return std::get<engine::LinearRgba>(c).mix(to.to_linear(), t).to_srgba();
}

engine::Image halo_image() {
    std::vector<std::uint8_t> px(16 * 16 * 4);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            // Measures from pixel centres; the middle of the picture lies between its four central
            // pixels, which keeps the disc symmetric.
            const float d = std::hypot(x + 0.5f - 8, y + 0.5f - 8);
            const float v = std::clamp(1 - d / 8, 0.0f, 1.0f);
            // Rounding up gives the hard steps. At half the radius v is 0.5, the power about 0.33,
            // times 4 is 1.32, so the level is 2 and the alpha 127. Beyond the radius v is 0 and
            // the pixel is fully transparent.
            const float level = std::ceil(std::pow(v, 1.6f) * 4);
            const float alpha = std::clamp(std::trunc(level * 0.25f * 255), 0.0f, 255.0f);
            std::uint8_t* p = &px[static_cast<std::size_t>(y * 16 + x) * 4];
            // White in every pixel, so that the sprite's colour alone decides the tint.
            p[0] = p[1] = p[2] = 255;
            p[3] = static_cast<std::uint8_t>(alpha);
        }
    return engine::Image::rgba8(16, 16, std::move(px));
}

// Averages the visible pixels of one cell, favouring the colourful ones, and turns the mean into a
// bright colour of the same hue. A cell, format or buffer it cannot read gives white instead of an
// error.
GlowColour icon_tint(const engine::Image& picture, const engine::TextureAtlasLayout& layout, std::uint64_t cell) {
    if (cell >= layout.textures.size()) return kWhiteGlow;
    const engine::Rect rect = layout.textures[cell];
    // Written as a negated comparison so that a NaN edge is turned away together with an empty or
    // reversed rectangle.
    if (!(rect.max.x > rect.min.x) || !(rect.max.y > rect.min.y)) return kWhiteGlow;
    const bool srgb = picture.format == engine::ImageFormat::Rgba8Srgb;
    if (!srgb && picture.format != engine::ImageFormat::Rgba8Unorm) return kWhiteGlow;
    // The pixels are read from the picture's own bytes, so a picture that did not keep them stops
    // here. Widening the width first keeps the product from overflowing 32 bits.
    if (picture.data.size() != static_cast<std::size_t>(picture.width) * picture.height * 4) return kWhiteGlow;
    double sr = 0, sg = 0, sb = 0, sw = 0;
    const int x0 = static_cast<int>(rect.min.x), y0 = static_cast<int>(rect.min.y);
    const int x1 = static_cast<int>(rect.max.x), y1 = static_cast<int>(rect.max.y);
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            if (x < 0 || y < 0 || x >= static_cast<int>(picture.width) || y >= static_cast<int>(picture.height)) continue;
            const std::uint8_t* p = &picture.data[(static_cast<std::size_t>(y) * picture.width + static_cast<std::size_t>(x)) * 4];
            engine::Srgba c = engine::Srgba::rgba_u8(p[0], p[1], p[2], p[3]);
            // Bytes of a Unorm picture are taken as linear and converted, so both formats are
            // weighed and averaged in sRGB.
            if (!srgb) c = engine::LinearRgba{c.red, c.green, c.blue, c.alpha}.to_srgba();
            if (c.alpha < 0.5f) continue;
            const engine::Hsla h = c.to_hsla();
            // Strong colour counts most: pure red (saturation 1, lightness 0.5) weighs 2.15, any
            // grey 0.15, about a fourteenth. The added 0.15 keeps weights positive, so the sum is
            // 0 only when no pixel was counted.
            const double w = 4.0 * h.saturation * std::min(h.lightness, 1 - h.lightness) + 0.15;
            sr += w * c.red;
            sg += w * c.green;
            sb += w * c.blue;
            sw += w;
        }
    if (sw == 0) return kWhiteGlow;
    const engine::Srgba mean{static_cast<float>(sr / sw), static_cast<float>(sg / sw), static_cast<float>(sb / sw), 1};
    const engine::Hsla m = mean.to_hsla();
    // Keeps the hue but lifts the saturation to at least 0.6 and fixes the lightness, so a dark or
    // dull icon still gives a visible glow.
    return engine::Hsla{m.hue, std::max(m.saturation, 0.6f), 0.68f, m.alpha};
}

SparkleLook sparkle_look(const Sparkle& s) {
    const float t = s.age / s.life;
    // Three factors: a fade over the whole life, a quick fade-in during its first sixth, and a
    // twinkle between 0.2 and 1 that never goes fully dark. Halfway through life the alpha is
    // therefore between 0.1 and 0.5.
    const float alpha = (1 - t) * std::min(6 * t, 1.0f) * (0.4f * std::sin(14 * s.age + s.phase) + 0.6f);
    // The phase also picks the large sparkles: above 3.8 they are 2 units wide until 60 percent of
    // their life, the rest stay at 1.
    const float size = t < 0.6f && s.phase > 3.8f ? 2.0f : 1.0f;
    return {alpha, size};
}

void halo_bundle(Commands& commands, Entity parent, engine::Handle<engine::Image> halo, const GlowColour& colour,
                 lighting::LightMaterial* shared, engine::Assets<engine::Material>* materials) {
    // Halo and light share this colour, the tint moved a little over halfway to warm gold; only
    // the halo lowers its alpha.
    const engine::Srgba c = mix_towards(colour, engine::Srgba{1.0f, 0.85f, 0.45f, 1.0f}, 0.55f);
    engine::Sprite sprite = engine::Sprite::from_image(halo);
    sprite.color = c.with_alpha(0.55f);
    sprite.custom_size = engine::Vec2{26, 26};
    // The slightly negative z, relative to the parent, puts the halo behind the item's picture.
    const Entity h = commands.spawn(std::move(sprite), engine::Transform::from_xyz(0, 0, -0.001f)).id();
    commands.entity(parent).add_child(h);
    if (!shared || !materials) return;
    lighting::LightBundle light = lighting::light_bundle(lighting::light_material_of(*shared, *materials), c, 2.0f, 40, 0, 0, 0);
    const Entity l = commands.spawn(light.source, light.sprite, light.material, light.transform, light.layers).id();
    commands.entity(parent).add_child(l);
}

void LootGlowPlugin::build(engine::App& app) const {
    app.init_resource<Tints>().init_resource<SparkRng>();
    app.init_resource<sheets::SheetLayouts>().init_resource<engine::Assets<engine::TextureAtlasLayout>>();
    app.init_resource<engine::Assets<engine::Image>>();
    app.add_systems(engine::Schedule::Startup, engine::systems(make_halo));
    app.add_systems(engine::Schedule::Update, engine::systems(emit_sparkles, drift_sparkles).chain());
    // Not ordered against the sparkle pair, so a new item's first sparkle may be counted from this
    // frame or the next.
    app.add_systems(engine::Schedule::Update, engine::systems(add_glow));
}

}  // namespace client::loot_glow
