// Every ground item glows in a colour taken from its own icon: a soft halo behind it, a small
// light and a trickle of rising sparkles. The colour of each icon is worked out once.
//
// LootGlowPlugin paints the halo in Startup; in Update it adds the glow to items with a sprite
// and runs the sparkles (emitted, then moved: a chained pair).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <variant>

#include "engine/app.hpp"
#include "engine/scene/asset.hpp"
#include "engine/scene/color.hpp"
#include "engine/scene/image.hpp"
#include "engine/scene/mesh.hpp"
#include "engine/scene/sprite.hpp"
#include "shared/data.hpp"

namespace client::lighting {
struct LightMaterial;
}  // namespace client::lighting

namespace client::loot_glow {

// A glow colour: worked out in hue-saturation-lightness, or plain white (linear) for an icon
// that gave no colour. Mixes happen in the colour's own space.
using GlowColour = std::variant<engine::Hsla, engine::LinearRgba>;
inline constexpr GlowColour kWhiteGlow = engine::LinearRgba{1, 1, 1, 1};

// `c` mixed `t` of the way towards `to`, in `c`'s own space, as sRGB.
[[nodiscard]] engine::Srgba mix_towards(const GlowColour& c, engine::Srgba to, float t);

struct Halo {
    engine::Handle<engine::Image> image;
};
// Glow colours by icon cell.
struct Tints {
    std::map<std::uint64_t, GlowColour> by_icon;
};
struct SparkRng {
    std::uint32_t state = 0x9E3779B9u;
    float next();
};
struct Glowing {
    GlowColour colour = kWhiteGlow;
    float spark_timer = 0;  // sparkles owed
};
struct Sparkle {
    shared::Vec2 origin;
    float rise = 0;
    float drift = 0;
    float age = 0;
    float life = 0;
    float phase = 0;
};

// The 16 x 16 halo: white, alpha in four hard steps from the centre out.
[[nodiscard]] engine::Image halo_image();

// The glow colour of the icon in `cell` of the picture; white when no pixel counts.
[[nodiscard]] GlowColour icon_tint(const engine::Image& picture, const engine::TextureAtlasLayout& layout, std::uint64_t cell);

// A sparkle's alpha and drawn size at its age.
struct SparkleLook {
    float alpha = 0;
    float size = 1;
};
[[nodiscard]] SparkleLook sparkle_look(const Sparkle& s);

// The halo sprite and light under `parent`, in the glow colour (a flying copy uses it too).
// Without the shared light material or the material store only the halo is added.
void halo_bundle(engine::Commands& commands, engine::Entity parent, engine::Handle<engine::Image> halo, const GlowColour& colour,
                 lighting::LightMaterial* shared, engine::Assets<engine::Material>* materials);

struct LootGlowPlugin {
    void build(engine::App& app) const;
};

}  // namespace client::loot_glow
