// Combat effects on screen: impacts, sparks, heals, the level-up burst, slashes, arrows with
// shadows, lunges, corpses and the camera shake. EffectsPlugin's systems run in Update (they
// react to this frame's messages), the lunge between PostUpdate's Bodies and Camera stages (after
// the walk animation placed the body) and the shake in the Camera stage after the camera follow.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "client/actors/effects.hpp"
#include "engine/app.hpp"
#include "engine/scene/asset.hpp"
#include "engine/scene/image.hpp"
#include "engine/scene/sprite.hpp"

namespace client::effects {

// Seconds of world-camera shake left.
struct Shake {
    float remaining = 0;
};

// The effect sheet: 32-pixel cells, 4 x 2. Absent until start-up inserted it.
struct FxAtlas {
    engine::Handle<engine::Image> image;
    engine::Handle<engine::TextureAtlasLayout> layout;
};
inline constexpr const char* kFxSheet = "game/fx/fx.png";
// Cells of the effect sheet.
inline constexpr std::uint32_t kImpactCells[2] = {2, 3};
inline constexpr std::uint32_t kSlashCell = 4, kBareImpactCell = 5, kHealCell = 6, kLevelUpCell = 7;

// A sprite that plays a few sheet cells, drifts and fades out.
struct Effect {
    std::vector<std::uint32_t> frames;  // never empty
    float fps = 1;
    float age = 0;
    float life = 0;
    float rise = 0;  // units per second; negative sinks
};
struct Spark {
    shared::Vec2 vel;
    float age = 0;
    float life = 0.35f;
};
struct Arrow {
    engine::Entity shadow;
    shared::Vec2 start, dir;
    float distance = 0;
    float travelled = 0;
};
struct Lunge {
    shared::Vec2 dir;
    float t = 0;
};

// The impact height over a target of this kind (a player: none).
[[nodiscard]] float impact_height(std::optional<shared::combat::MobKind> kind);
// Spark i of a burst of `seed`: its velocity and size.
struct SparkShape {
    shared::Vec2 vel;
    float size = 1;
};
[[nodiscard]] SparkShape spark_shape(std::uint32_t i, std::uint32_t seed);
// The cell an effect shows at its age: the last holds.
[[nodiscard]] std::uint32_t effect_cell(const Effect& e);
// An arrow's place above its base line (units) and its angle, `travelled` along `distance`.
struct ArrowPose {
    float lift = 0;
    float angle = 0;
};
[[nodiscard]] ArrowPose arrow_pose(shared::Vec2 dir, float distance, float travelled);
// The camera's shake offset at `elapsed` seconds: x +-1 on alternate 1/60 s steps, y +1 on every
// third.
[[nodiscard]] shared::Vec2 shake_offset(double elapsed);
// A lunge's offset at `t` seconds (whole units), along `dir`.
[[nodiscard]] shared::Vec2 lunge_offset(shared::Vec2 dir, float t);

struct EffectsPlugin {
    void build(engine::App& app) const;
};

}  // namespace client::effects
