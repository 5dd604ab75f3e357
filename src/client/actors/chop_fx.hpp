// Tree chopping on screen: the isometric axe swing, the white flash of a hit tree, and the fell
// with its sound, shake, squashing ghost, twelve bouncing planks and the logs dropping from the
// crown. It only reacts: the server decides every hit and every log.
//
// ChopFxPlugin's Update systems are unordered (they share only the fell records and the dice);
// the axe swing and the falling logs' lift run in PostUpdate between Bodies and Camera, after the
// owners and the items were placed for the frame.
#pragma once

#include <cstdint>
#include <optional>
#include <map>
#include <vector>

#include "engine/app.hpp"
#include "engine/scene/asset.hpp"
#include "engine/scene/image.hpp"
#include "engine/scene/sprite.hpp"
#include "shared/data.hpp"

namespace client::chop_fx {

// One hit on a tree, written by the gathering node effects.
struct ChopFx {
    shared::Vec2 at;      // the tree's base
    engine::Entity tree;  // the prop entity showing it
    engine::Sprite sprite;  // its sprite at the hit
    bool felled = false;
};

struct AxeSwing {
    engine::Entity owner;
    shared::Vec2 dir;
    float age = 0;
};
struct TreeFlash {
    float age = 0;
};
struct Ghost {
    float age = 0;
};
struct Plank {
    shared::Vec2 pos;
    float height = 0;
    shared::Vec2 vel;
    float vz = 0;
    float spin = 0;
    float age = 0;
    float lifetime = 0;
    bool bounced = false;
};
struct NewLoot {
    float age = 0;
};
struct FallingLoot {
    float height = 0;
    float vz = 0;
    bool bounced = false;
};

struct Fell {
    shared::Vec2 at;
    float height = 0;
    float age = 0;
};
// Fells of the last two seconds, oldest first.
struct RecentFells {
    std::vector<Fell> fells;
};
// Silhouettes made so far, by the tree picture they were made from.
struct Silhouettes {
    std::map<engine::Handle<engine::Image>, engine::Handle<engine::Image>> by_image;
};
struct ChopRng {
    std::uint32_t state = 0x2545F491u;
    // One draw in [0, 1).
    float next();
    // One draw in [a, b).
    float range(float a, float b) { return a + next() * (b - a); }
};

inline constexpr float kFellMatchSecs = 0.6f;
inline constexpr float kFellMatchReach = 48.0f;
inline constexpr float kFellKeepSecs = 2.0f;

// The white silhouette of a picture (sRGB 1, 1, 0.94 with each pixel's alpha), or none when its
// pixels are not readable here (no CPU copy, or a format without a reader).
[[nodiscard]] std::optional<engine::Image> silhouette_of(const engine::Image& picture);

// The fell a new ground item at `at` aged `age` drops from: the oldest young fell near it.
[[nodiscard]] const Fell* matching_fell(const RecentFells& fells, shared::Vec2 at);

// The axe of a swing in direction `dir` (unit, or (1, 0)) at `t` of its 0.32 s: its swing angle
// (raised to 2 on its side, struck to -0.35), its rotation, its place beside and above the owner,
// its depth against the owner and its alpha (fading over the last 15 %).
struct AxePose {
    float angle = 0;
    float rotation = 0;
    shared::Vec2 offset;
    float z = 0;
    float alpha = 1;
};
[[nodiscard]] AxePose axe_pose(shared::Vec2 dir, float t);

// One plank step: falls, bounces once when landing faster than 60 units a second, then lies
// still. True when it bounced in this step (the landing sound).
[[nodiscard]] bool step_plank(Plank& p, float dt);
// One falling-item step: always bounces once, rests on the second landing. True when it bounced
// in this step; `rests` is set when it came to rest.
[[nodiscard]] bool step_falling(FallingLoot& f, float dt, bool& rests);

struct ChopFxPlugin {
    void build(engine::App& app) const;
};

}  // namespace client::chop_fx
