// Sections: the light bundle; the day (fraction, keyframes, brightness); map lights by prop kind;
// systems (clock, ambient, flicker, glow, crystals, map-light rebuild); the plugin.
#include "client/world_view/lighting.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "client/common/local_player.hpp"
#include "client/world_view/map_view_art.hpp"
#include "client/world_view/render.hpp"
#include "client/world_view/world_materials.hpp"
#include "net/link.hpp"
#include "shared/env.hpp"
#include "shared/movement.hpp"
#include "shared/protocol/craft.hpp"
#include "shared/protocol/session.hpp"
#include "shared/world.hpp"

namespace client::lighting {

using engine::Srgba;
using engine::Vec2;
using engine::Vec4;
using shared::world::PropKind;

// ---- the light bundle

engine::Handle<engine::Material> light_material_of(LightMaterial& shared, engine::Assets<engine::Material>& materials) {
    if (!materials.contains(shared.material)) shared.material = materials.add(light_material());
    return shared.material;
}

LightBundle light_bundle(engine::Handle<engine::Material> material, Srgba colour, float intensity, float radius, float flicker,
                         float x, float y) {
    const engine::LinearRgba linear = colour.to_linear();
    engine::Sprite sprite;  // the white picture
    // The size goes into the sprite and the transform keeps its own scale, so flicker and
    // dim_picked_crystals can write a scale outright without knowing the radius.
    sprite.custom_size = Vec2{2 * radius, 2 * radius};
    return LightBundle{
        LightSource{radius, flicker},
        std::move(sprite),
        engine::SpriteMaterial{material, {linear.red, linear.green, linear.blue, intensity}},
        engine::Transform::from_xyz(x, y, 0),
        engine::RenderLayers::layer(render::kLightLayer),
    };
}

// ---- the day

float day_fraction(double unix_time, double offset, std::optional<float> override_fraction) {
    if (override_fraction) return *override_fraction;
    // The sum stays in double until the wrap: a float near present Unix times moves in steps of
    // 128 seconds. With no offset, second 600 gives 600 / 1200 + 0.35 = 0.85, and second 780
    // reaches 1.0, which wraps to midnight.
    return static_cast<float>(std::fmod((unix_time + offset) / kDaySecs + 0.35, 1.0));
}

float day_fraction_now(double offset) {
    return day_fraction(shared::unix_time(), offset, shared::time_of_day_override());
}

namespace {
// One row of the day's table. ambient_at blends a row into the next and takes the first segment
// whose end lies above the fraction, so the rows must stand in rising order of `at`, from 0 to 1.
struct DayKey {
    float at;
    engine::Vec3 colour;  // linear factors
    float sources;        // how strongly light sources add
};
// The last row repeats the night up to the end of the day.
constexpr std::array<DayKey, 8> kDay{{
    {0.0f, {0.21f, 0.26f, 0.37f}, 1.0f},   // midnight
    {0.2f, {0.24f, 0.28f, 0.38f}, 1.0f},   // before dawn
    {0.28f, {0.95f, 0.72f, 0.62f}, 0.4f},  // sunrise
    {0.36f, {0.92f, 0.92f, 0.88f}, 0.0f},  // morning
    {0.68f, {0.92f, 0.88f, 0.82f}, 0.0f},  // afternoon
    {0.77f, {1.0f, 0.68f, 0.5f}, 0.5f},    // sunset
    {0.86f, {0.21f, 0.26f, 0.37f}, 1.0f},  // night
    {1.0f, {0.21f, 0.26f, 0.37f}, 1.0f},
}};
// These linear colours are mixed in by the share of daylight a section lacks: the first at
// brightness 0, the second from brightness 0.25 up.
constexpr engine::Vec3 kDarkTint{0.15f, 0.14f, 0.21f};
constexpr engine::Vec3 kLitTint{0.13f, 0.19f, 0.15f};

engine::Vec3 mix(engine::Vec3 a, engine::Vec3 b, float t) {
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
}
}  // namespace

// Worked through outdoors (h = 1) at g = 0.24: the segment is 0.2 to 0.28, t is 0.5, the colour is
// (0.595, 0.5, 0.5) and the sources value 0.7. With h = 0 the time of day drops out of the colour,
// which is kDarkTint, and w is 1.
Vec4 ambient_at(float g, float h) {
    // Strict comparisons: a fraction on a key starts the later segment. A negative fraction
    // (a clock before the epoch) falls through to the night.
    std::size_t seg = kDay.size() - 2;
    for (std::size_t i = 0; i + 2 < kDay.size(); ++i)
        if (g >= 0.0f && g < kDay[i + 1].at) {
            seg = i;
            break;
        }
    const DayKey& a = kDay[seg];
    const DayKey& b = kDay[seg + 1];
    // The clamp holds fractions outside the table to its ends: a negative one gives t = 0 in the
    // last segment, one above 1 gives t = 1, and both rows there are night.
    float t = std::clamp((g - a.at) / (b.at - a.at), 0.0f, 1.0f);
    engine::Vec3 day = mix(a.colour, b.colour, t);
    float sources = a.sources + (b.sources - a.sources) * t;
    float k = std::min(4.0f * h, 1.0f);
    engine::Vec3 tint = mix(kDarkTint, kLitTint, k);
    auto blend = [&](float d, float n) { return h * d + (1.0f - h) * n; };
    // Light sources add by the strongest of three claims: the hour, the darkness of the section,
    // and a floor of 0.35 that still lets lamps add a little at noon, when the table has 0.
    return {blend(day.x, tint.x), blend(day.y, tint.y), blend(day.z, tint.z), std::max({sources, 1.0f - h, 0.35f})};
}

float smooth_brightness(std::optional<float> smoothed, float target, float frame_secs) {
    if (!smoothed || std::abs(target - *smoothed) > 0.6f) return target;
    // From 1 toward 0.5 in a frame of 0.1 s the step is 15% of the gap, giving 0.925. The cap at 1
    // makes a frame longer than two thirds of a second land on the target instead of passing it.
    return *smoothed + (target - *smoothed) * std::min(1.5f * frame_secs, 1.0f);
}

// ---- map lights by prop kind

namespace {
constexpr Srgba kOrange{1.0f, 0.62f, 0.3f, 1};
constexpr Srgba kWarmWindow{1.0f, 0.72f, 0.38f, 1};
constexpr Srgba kHouseWindow{1.0f, 0.76f, 0.42f, 1};

// A building's main light plus small steady windows of the same colour.
std::vector<PropLight> house(Srgba colour, std::optional<PropLight> main, std::initializer_list<Vec2> windows,
                             float window_intensity) {
    std::vector<PropLight> out;
    if (main) out.push_back(*main);
    for (Vec2 at : windows) out.push_back({at, colour, window_intensity, 34, 0});
    return out;
}
}  // namespace

std::vector<PropLight> prop_lights(PropKind kind, float wall_torch_height) {
    using shared::world::Furniture;
    auto one = [](Vec2 at, Srgba c, float intensity, float radius, float flicker) {
        return std::vector<PropLight>{{at, c, intensity, radius, flicker}};
    };
    switch (kind.variant) {
        case PropKind::Campfire: return one({0, 8}, kOrange, 3.6f, 160, 0.06f);
        case PropKind::GlowMushrooms: return one({0, 10}, {0.4f, 0.95f, 1.0f, 1}, 0.6f, 52, 0);
        case PropKind::CaveEntrance:
        case PropKind::MineDoor: return {{{0, 24}, kOrange, 2.6f, 110, 0.06f}, {{0, -10}, kOrange, 1.2f, 80, 0.04f}};
        case PropKind::CrystalCluster: return one({0, 14}, {0.55f, 0.8f, 1.0f, 1}, 0.9f, 80, 0);
        case PropKind::CaveTorch: return one({0, 34}, kOrange, 2.0f, 110, 0.08f);
        case PropKind::CaveExit: return one({0, 20}, {1.0f, 0.97f, 0.88f, 1}, 1.0f, 96, 0);
        case PropKind::Lodge:
            return house(kWarmWindow, PropLight{{-20, 22}, kWarmWindow, 2.8f, 130, 0.02f}, {{-62, 38}, {22, 38}, {72, 58}}, 0.7f);
        case PropKind::Smithy: return one({-24, 22}, kOrange, 2.6f, 120, 0.05f);
        case PropKind::Apothecary: return one({6, 30}, {0.55f, 1.0f, 0.6f, 1}, 0.9f, 54, 0);
        case PropKind::Cookhouse: return one({-42, 30}, kWarmWindow, 1.8f, 96, 0.02f);
        case PropKind::WoodShed:
            return house(kWarmWindow, PropLight{{-20, 30}, kWarmWindow, 1.8f, 96, 0.02f}, {{-68, 62}, {10, 40}}, 0.6f);
        case PropKind::Manor:
            return house(kWarmWindow, PropLight{{-42, 30}, kWarmWindow, 1.8f, 96, 0.02f}, {{-80, 120}, {78, 72}}, 0.6f);
        case PropKind::Forge: return one({0, 20}, kOrange, 2.4f, 110, 0.07f);
        // The empty second argument means no main light: these homes are lit by their windows
        // alone.
        case PropKind::HomeSmith: return house(kHouseWindow, {}, {{-40, 32}, {8, 25}, {-15, 72}}, 0.6f);
        case PropKind::HomeHerbalist: return house(kHouseWindow, {}, {{-45, 40}, {35, 30}, {-20, 80}}, 0.6f);
        case PropKind::HomeFisher: return house(kHouseWindow, {}, {{10, 40}, {-40, 50}}, 0.6f);
        case PropKind::HomeFruit: return house(kHouseWindow, {}, {{-40, 36}, {20, 30}}, 0.6f);
        case PropKind::Furniture:
            // The payload is read as a Furniture value only under this kind. Pieces not named here
            // give an empty list, so no light entity is made for them.
            switch (static_cast<Furniture>(kind.payload)) {
                case Furniture::Fireplace: return one({0, 18}, kOrange, 2.4f, 150, 0.07f);
                case Furniture::WallTorch: return one({0, 40}, kOrange, 1.6f, 120, 0.08f);
                case Furniture::BreadOven:
                case Furniture::HearthPot: return one({0, 14}, kOrange, 2.0f, 130, 0.07f);
                case Furniture::WallLantern: return one({0, 30}, {1.0f, 0.78f, 0.48f, 1}, 1.3f, 100, 0.03f);
                default: return {};
            }
        case PropKind::MithrilGold: return one({0, 10}, {1.0f, 0.85f, 0.45f, 1}, 0.35f, 40, 0);
        case PropKind::MithrilBlue: return one({0, 10}, {0.6f, 0.85f, 1.0f, 1}, 0.35f, 40, 0);
        case PropKind::CrystalBlue: return one({0, 14}, {0.55f, 0.8f, 1.0f, 1}, 1.0f, 84, 0);
        case PropKind::CrystalGreen: return one({0, 14}, {0.5f, 1.0f, 0.55f, 1}, 1.0f, 84, 0);
        case PropKind::CrystalPurple: return one({0, 14}, {0.85f, 0.5f, 1.0f, 1}, 1.0f, 84, 0);
        case PropKind::CrystalYellow: return one({0, 14}, {1.0f, 0.85f, 0.4f, 1}, 1.0f, 84, 0);
        // Tied to the picture's height so that the light follows the art: a height of 24 puts it
        // 21 above the prop's position.
        case PropKind::WallTorch: return one({0, wall_torch_height - 3}, kOrange, 1.9f, 104, 0.08f);
        case PropKind::Lantern: return one({0, 9}, {1.0f, 0.8f, 0.45f, 1}, 1.1f, 64, 0.03f);
        default: return {};
    }
}

float wall_torch_height() { return map_view::art_size("game/art/mine/hd_wall_torch.png", {14, 24}).y; }

// Two sine waves of different speed overlap, so the wavering looks less regular. Their weights add
// up to 1, so the scale stays between 1 - depth and 1 + depth: 0.92 to 1.08 for a depth of 0.08.
float flicker_scale(float t, float phase, float depth) {
    return (0.6f * std::sin(9.0f * t + phase) + 0.4f * std::sin(1.7f * phase + 23.0f * t)) * depth + 1.0f;
}

// ---- systems

namespace {

using engine::Assets;
using engine::Commands;
using engine::Query;
using engine::Res;
using engine::ResMut;
using engine::With;
using LocalPlayerAt = Query<const shared::Position, With<player::LocalPlayer>>;

bool is_crystal(PropKind kind) {
    return kind.variant == PropKind::CrystalBlue || kind.variant == PropKind::CrystalGreen ||
           kind.variant == PropKind::CrystalPurple || kind.variant == PropKind::CrystalYellow;
}

// The position of the local player while exactly one exists.
std::optional<shared::Position> local_player(const LocalPlayerAt& players) {
    std::optional<shared::Position> at;
    for (const shared::Position& p : players) {
        if (at) return std::nullopt;
        at = p;
    }
    return at;
}

// The glow carries no MapLight, so a map rebuild leaves it alone. It starts at the origin with
// flicker 0, and follow_player_glow moves it once there is a player.
void setup_player_glow(ResMut<LightMaterial> shared, ResMut<Assets<engine::Material>> materials, Commands commands) {
    LightBundle b = light_bundle(light_material_of(*shared, *materials), {0.75f, 0.8f, 1.0f, 1}, 0.35f, 72, 0, 0, 0);
    commands.spawn(b.source, b.sprite, b.material, b.transform, b.layers, PlayerGlow{});
}

void receive_world_time(Query<const net::MessageReceiver<shared::WorldTime>, With<net::ClientMarker>> clients,
                        ResMut<ClockOffset> offset) {
    // With no connection, or more than one, there is no single clock to follow and the last offset
    // stays.
    if (clients.count() != 1) return;
    // The difference is kept rather than the time, so the clock runs on between messages: server
    // 1000 against local 940 gives 60. When several came in one frame the last one wins.
    for (const auto& receiver : clients)
        for (const shared::WorldTime& m : receiver.received) offset->seconds = m.time - shared::unix_time();
}

struct AmbientState {
    float refresh = 0;               // seconds until the next rewrite
    std::optional<float> brightness;  // the section's, smoothed
};

void update_ambient(engine::Local<AmbientState> state, Res<engine::Time> time, engine::OptRes<render::PixelView> view,
                    Res<ClockOffset> offset, engine::OptRes<shared::world::WorldMap> world, LocalPlayerAt players,
                    ResMut<Assets<engine::Material>> materials) {
    float dt = time->delta_secs();
    float target = 1.0f;
    if (auto at = local_player(players); at && world)
        if (const auto* section = world->section_at(at->x, at->y)) target = section->daylight;
    // Smoothed before either early return, so that the fade keeps pace with real time even in
    // frames that write nothing.
    state->brightness = smooth_brightness(state->brightness, target, dt);

    state->refresh -= dt;
    if (!view) return;
    // While the brightness is still fading, the uniform is rewritten every frame. Once it is
    // within 0.01 of the target only the slow change of the day is left, and about four writes a
    // second are enough for that.
    if (state->refresh > 0 && std::abs(*state->brightness - target) < 0.01f) return;
    state->refresh = 0.25f;

    Vec4 ambient = ambient_at(day_fraction_now(offset->seconds), *state->brightness);
    if (engine::Material* m = materials->get_mut(view->composite); m && !m->uniforms.empty()) m->uniforms[0] = ambient;
}

void flicker(Res<engine::Time> time, Query<engine::Entity, const LightSource, engine::Transform> lights) {
    auto t = static_cast<float>(time->elapsed_secs());
    for (auto [e, light, transform] : lights) {
        // Steady lights keep the scale they have. This matters for crystals: their flicker is 0,
        // and dim_picked_crystals sets their scale.
        if (light.flicker <= 0) continue;
        // The entity index serves as the phase, so torches side by side do not pulse in step.
        float s = flicker_scale(t, static_cast<float>(e.index()), light.flicker);
        transform->scale = {s, s, s};
    }
}

void follow_player_glow(Query<engine::Transform, With<PlayerGlow>> glows, LocalPlayerAt players) {
    if (glows.count() != 1) return;
    auto at = local_player(players);
    if (!at) return;
    // Rounded to whole units, 16 above the player's position: (10.4, 20.7) gives (10, 37). With no
    // player the glow stays where it was.
    for (auto transform : glows) transform->translation = {std::round(at->x), std::round(at->y + 16.0f), 0};
}

void dim_picked_crystals(Query<const CrystalLight, engine::Transform> crystals,
                         Query<const shared::craft::DepletedNode> depleted) {
    for (auto [crystal, transform] : crystals) {
        bool used_up = false;
        for (const auto& node : depleted) used_up = used_up || node.node == crystal.prop;
        float target = used_up ? 0.35f : 1.0f;
        // The scale is compared with the same constants that are written to it, so the exact
        // comparison holds and a settled light is not written again. When its node is no longer
        // depleted the light returns to full size.
        if (transform.read().scale.x != target) transform->scale = {target, target, target};
    }
}

// Every map light of the old map goes; then each lit prop gets its lights.
void spawn_map_lights(Res<shared::world::WorldMap> world, Query<engine::Entity, With<MapLight>> old,
                      ResMut<LightMaterial> shared, ResMut<Assets<engine::Material>> materials, Commands commands) {
    for (engine::Entity e : old) commands.entity(e).despawn();
    const engine::Handle<engine::Material> material = light_material_of(*shared, *materials);
    const float torch = wall_torch_height();
    const auto& props = world->props;
    for (std::size_t i = 0; i < props.size(); ++i) {
        const auto& prop = props[i];
        for (const PropLight& l : prop_lights(prop.kind, torch)) {
            LightBundle b = light_bundle(material, l.colour, l.intensity, l.radius, l.flicker, prop.pos.x + l.offset.x,
                                         prop.pos.y + l.offset.y);
            auto light = commands.spawn(b.source, b.sprite, b.material, b.transform, b.layers, MapLight{});
            // The index stays right because a change of the map runs this system again and makes
            // the lights anew.
            if (is_crystal(prop.kind)) light.insert(CrystalLight{static_cast<std::uint32_t>(i)});
        }
    }
}

}  // namespace

// spawn_map_lights is added on its own so that the run condition holds for it alone; the other
// update systems run every frame.
void LightingPlugin::build(engine::App& app) const {
    using engine::Schedule;
    // The light material is a plain engine material; the store is made here when no renderer did.
    app.init_resource<Assets<engine::Material>>()
        .init_resource<LightMaterial>()
        .init_resource<ClockOffset>()
        .add_systems(Schedule::Startup, engine::systems(setup_player_glow))
        .add_systems(Schedule::Update,
                     engine::systems(receive_world_time, update_ambient, flicker, follow_player_glow, dim_picked_crystals))
        .add_systems(Schedule::Update, engine::systems(spawn_map_lights)
                                           .run_if(engine::resource_exists_and_changed<shared::world::WorldMap>));
}

}  // namespace client::lighting
