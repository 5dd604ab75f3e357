// Sections: the plant mesh and kinds; the walker memory; systems; plugin.
#include "client/world_view/sway.hpp"

#include <algorithm>
#include <cmath>
#include <compare>

#include "client/common/local_player.hpp"
#include "client/world_view/anim.hpp"
#include "client/world_view/wind.hpp"
#include "engine/scene/asset_server.hpp"
#include "engine/scene/color.hpp"
#include "shared/movement.hpp"

namespace client::sway {

using engine::Vec2;
using engine::Vec4;

// ---- the plant mesh and kinds

engine::Mesh plant_mesh() {
    // The quad stands on y 0, centred on x, one unit wide and high. Its v runs from 1 at the foot
    // to 0 at the top, which puts the picture's first row on the upper edge.
    engine::Mesh m;
    m.positions = {{-0.5f, 0, 0}, {0.5f, 0, 0}, {0.5f, 1, 0}, {-0.5f, 1, 0}};
    m.uvs = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    m.indices = std::vector<std::uint16_t>{0, 1, 2, 0, 2, 3};
    return m;
}

// Tints are written as sRGB and converted here, because setup copies them into the uniforms
// unchanged. The last value of each kind is its stiffness.
std::array<PlantKind, 3> plant_kinds() {
    auto linear = [](float r, float g, float b) {
        engine::LinearRgba c = engine::Srgba{r, g, b, 1}.to_linear();
        return Vec4{c.red, c.green, c.blue, 1};
    };
    using shared::world::PropKind;
    return {{
        {PropKind::Tuft, "game/art/hd_tuft.png", linear(0.6f, 0.68f, 0.42f), 1.0f},
        {PropKind::Fern, "game/art/hd_fern.png", linear(0.7f, 0.76f, 0.55f), 0.7f},
        {PropKind::Bush, "game/art/hd_bush.png", Vec4{1, 1, 1, 1}, 0.3f},
    }};
}

// ---- the walker memory

std::pair<std::array<Vec4, kMaxWalkers>, std::uint32_t> WalkerMemory::update(
    std::span<const std::pair<engine::Entity, Vec2>> walkers, std::optional<Vec2> player, float dt) {
    dt = std::min(dt, 0.1f);
    // The new number stamps every walker met in this call; entries still carrying an older one are
    // erased after the loop.
    ++frame_;
    list_.clear();
    for (const auto& [e, p] : walkers) {
        // A newcomer is stored with its present position as the last one, so its first velocity is
        // zero. A known walker keeps its entry, as try_emplace changes nothing then.
        auto [it, fresh] = seen_.try_emplace(e.bits(), Seen{p, {}, frame_});
        Seen& s = it->second;
        // A zero time step gives zero velocity instead of a division by zero. The smoothing then
        // takes a quarter of the new value: a walker setting off at a steady 100 units a second
        // reads 25, 43.75, then about 57.8.
        Vec2 v = dt > 0 ? (p - s.last) / dt : Vec2{};
        // A jump (a warp, a correction) gives no push at all.
        s.smoothed = std::hypot(v.x, v.y) > 400.0f ? Vec2{} : v * 0.25f + s.smoothed * 0.75f;
        s.last = p;
        s.frame = frame_;
        list_.push_back({p.x, p.y, s.smoothed.x, s.smoothed.y});
    }
    // Forgetting absent walkers keeps the map from growing, and one that comes back starts at rest
    // rather than with a speed measured from its old place.
    std::erase_if(seen_, [&](const auto& kv) { return kv.second.frame != frame_; });
    if (player) {
        auto d2 = [&](const Vec4& w) {
            float dx = w.x - player->x, dy = w.y - player->y;
            return dx * dx + dy * dy;
        };
        // Nearest first, so the cut to kMaxWalkers below drops the farthest. strong_order ranks
        // even NaN distances, which a plain less-than would not, and the sort needs a consistent
        // order. Without a player the caller's order decides who is kept.
        std::stable_sort(list_.begin(), list_.end(),
                         [&](const Vec4& a, const Vec4& b) { return std::strong_order(d2(a), d2(b)) < 0; });
    }
    std::array<Vec4, kMaxWalkers> slots;
    // Unused slots lie a million units out on both axes with no velocity, far from ordinary
    // positions.
    slots.fill({1'000'000, 1'000'000, 0, 0});
    auto n = static_cast<std::uint32_t>(std::min<std::size_t>(list_.size(), kMaxWalkers));
    std::copy_n(list_.begin(), n, slots.begin());
    return {slots, n};
}

// ---- systems

namespace {

void setup(engine::OptResMut<engine::AssetServer> server, engine::ResMut<engine::Assets<engine::Image>> images,
           engine::ResMut<engine::Assets<engine::Mesh>> meshes, engine::ResMut<engine::Assets<engine::Material>> materials,
           engine::Commands commands) {
    // Without an asset server there are no pictures: props then draw sprites instead.
    if (!server) return;
    Plants plants{meshes->add(plant_mesh()), {}};
    // Each kind gets one material, so its tint, stiffness and per-frame values are common to all
    // plants drawn with it.
    for (const PlantKind& k : plant_kinds()) {
        SwayParams params;
        params.tint = k.linear_tint;
        // The two zeros are overwritten by blow_plants with the clock and the walker count.
        params.look = {k.stiffness, 8.0f, 0, 0};
        auto picture = server->load_image(*images, k.picture);
        plants.materials.emplace(k.kind, materials->add(sway_material(params, picture)));
    }
    commands.insert_resource(std::move(plants));
}

// Offsets of the dynamic values in the material's uniform block (SwayParams, vec4 by vec4).
constexpr std::size_t kLook = 1, kWind = 2, kWalkers = 3;

// Kept between runs of blow_plants: the memory needs last frame's positions to measure speed, and
// the vector keeps its capacity.
struct Blowing {
    WalkerMemory memory;
    std::vector<std::pair<engine::Entity, Vec2>> walkers;
};

// Gathers the walkers' positions, turns them into slots through WalkerMemory, and writes clock,
// wind and slots into every plant material.
void blow_plants(engine::Local<Blowing> state, engine::Res<engine::Time> time, engine::Res<wind::Wind> wind,
                 engine::OptRes<Plants> plants,
                 engine::Query<const shared::Position, engine::With<player::LocalPlayer>> players,
                 engine::Query<engine::Entity, const shared::Position, engine::With<anim::WalkAnim>> walkers,
                 engine::ResMut<engine::Assets<engine::Material>> materials) {
    if (!plants) return;
    state->walkers.clear();
    for (auto [e, p] : walkers) state->walkers.emplace_back(e, Vec2{p.x, p.y});
    std::optional<Vec2> player;
    // With no local player, or more than one, player stays empty and the walkers are not sorted by
    // distance.
    if (players.count() == 1)
        for (const shared::Position& p : players) player = Vec2{p.x, p.y};
    auto [slots, n] = state->memory.update(state->walkers, player, time->delta_secs());

    // Wrapped like the engine's shader clock, so 32-bit floats keep their precision.
    auto clock = static_cast<float>(std::fmod(time->elapsed_secs(), 3600.0));
    for (const auto& [kind, handle] : plants->materials) {
        engine::Material* m = materials->get_mut(handle);
        // The size test guards the copy below, which writes kMaxWalkers vectors from kWalkers on.
        if (!m || m->uniforms.size() < kWalkers + kMaxWalkers) continue;
        m->uniforms[kLook].z = clock;
        m->uniforms[kLook].w = static_cast<float>(n);
        m->uniforms[kWind] = {wind->velocity.x, wind->velocity.y, 0, 0};
        // The whole array is copied, not just the first n, so walkers from earlier frames do not
        // linger in the later slots.
        std::copy(slots.begin(), slots.end(), m->uniforms.begin() + kWalkers);
    }
}

}  // namespace

void SwayPlugin::build(engine::App& app) const {
    // Sway materials are plain engine materials; the stores are made here when no renderer did.
    app.init_resource<engine::Assets<engine::Image>>()
        .init_resource<engine::Assets<engine::Mesh>>()
        .init_resource<engine::Assets<engine::Material>>()
        .init_resource<wind::Wind>()
        .add_systems(engine::Schedule::Startup, engine::systems(setup))
        .add_systems(engine::Schedule::PostUpdate, engine::systems(blow_plants));
}

}  // namespace client::sway
