// The fog's systems and plugin. Sections: world clock; world masks; simulation;
// composite values; plugin.
#include <cstring>
#include <vector>

#include "client/world_view/fog.hpp"
#include "client/world_view/fog_height.hpp"
#include "client/world_view/fog_panel.hpp"
#include "client/world_view/fog_sim.hpp"
#include "client/world_view/lighting.hpp"
#include "client/world_view/render.hpp"
#include "client/world_view/wind.hpp"
#include "engine/log.hpp"
#include "engine/scene/transform.hpp"
#include "net/link.hpp"
#include "shared/env.hpp"
#include "shared/movement.hpp"
#include "shared/protocol/session.hpp"

namespace client::fog {

namespace {

using engine::Assets;
using engine::Image;
using engine::OptRes;
using engine::Query;
using engine::Res;
using engine::ResMut;
using engine::With;

// ---- world clock

// The lighting's clock when it runs (one reading of the server's clock for the whole world view);
// else the fog follows the server's world time itself.
void follow_world_time(Query<const net::MessageReceiver<shared::WorldTime>> receivers,
                       OptRes<lighting::ClockOffset> lighting, ResMut<DayClock> clock) {
    // The early return leaves one source for the offset: messages received in the same frame can't
    // overwrite the lighting's reading.
    if (lighting) {
        clock->offset = lighting->seconds;
        return;
    }
    // Each message overwrites the offset, so the last one read wins, and without messages the old
    // offset stays. With server time 5000 and local time 4700 the offset is 300, which simulate
    // hands on beside the local time.
    for (const auto& receiver : receivers)
        for (const shared::WorldTime& t : receiver.received) clock->offset = t.time - shared::unix_time();
}

// The wind module's wind, when it blows.
void follow_wind(OptRes<wind::Wind> blowing, ResMut<FogWind> wind) {
    // Without a wind resource the fog keeps the last values it was given; they are not zeroed.
    if (!blowing) return;
    *wind = {blowing->velocity.x, blowing->velocity.y, blowing->offset.x, blowing->offset.y};
}

// ---- world masks

void refresh_world(OptRes<shared::world::WorldMap> world, Res<FogSettings> settings, ResMut<FogState> state) {
    if (!world || !(world.is_changed() || settings.is_changed())) return;
    FogState& s = *state;
    fog_sim::rebuild_masks(s.masks, *world, *settings);
    // An empty grid has no cells to refresh; the first fit in simulate reads the new masks anyway.
    if (s.grid.size() > 0) fog_sim::refresh_info(s.grid, s.masks);
}

// ---- simulation

void simulate(Res<engine::Time> time, Res<FogSettings> settings, Res<FogQuality> quality, Res<DayClock> day_clock,
              Res<FogWind> wind, Res<LoginMist> mist, OptRes<render::PixelView> view, WorldCameras cameras,
              Query<engine::Entity, const shared::Position> walkers, ResMut<FogState> state,
              ResMut<Assets<Image>> images, engine::Local<std::vector<fog_sim::Stirrer>> stirrers) {
    const engine::Transform* camera = world_camera(cameras);
    // Written as a negated comparison so that a NaN zoom is refused too; the zoom is a divisor
    // below. Returning here also halts the clock and leaves the remembered walkers as they are.
    if (!view || !camera || *quality == FogQuality::Off || !(view->shown_zoom > 0)) return;
    const FogSettings& s = *settings;
    FogState& st = *state;
    // A long frame counts as a tenth of a second at most, which bounds how far one step can move
    // the fog.
    const float dt = std::min(time->delta_secs(), 0.1f);
    // Wrapping keeps the float fine enough to add small steps: just below 10000 neighbouring
    // values are still only about 0.001 apart.
    st.clock = std::fmod(st.clock + dt, 10000.0f);

    const auto over = fog_override();
    const float day = fog_sim::frame_day_factor(s, over && over->heavy, shared::time_of_day_override(),
                                                shared::unix_time(), day_clock->offset, mist->on);
    const fog_sim::TargetContext target{s, day, wind->offset_x * 0.6f, wind->offset_y * 0.6f};

    // Walkers: a smoothed velocity each; a jump resets it.
    stirrers->clear();
    // Built afresh and moved into the state after the loop, so entities that no longer match the
    // query drop out.
    std::unordered_map<engine::Entity, FogState::Walker> seen;
    for (auto [e, pos] : walkers) {
        // A walker not seen last frame starts from its own position, so its first movement is zero
        // and it stirs nothing yet.
        FogState::Walker last{pos.x, pos.y, 0, 0};
        if (auto it = st.walkers.find(e); it != st.walkers.end()) last = it->second;
        const float mx = dt > 0 ? (pos.x - last.x) / dt : 0, my = dt > 0 ? (pos.y - last.y) / dt : 0;
        FogState::Walker now{pos.x, pos.y, 0, 0};
        if (!(std::hypot(mx, my) > 400)) {
            // A quarter of the new speed enters each frame: a walker starting from rest at 200
            // units per second reads 50, then 87.5. Above 400 the velocity stays zero, but the new
            // position is still stored, so the next frame measures from there.
            now.vx = 0.75f * last.vx + 0.25f * mx;
            now.vy = 0.75f * last.vy + 0.25f * my;
        }
        seen[e] = now;
        stirrers->push_back({pos.x, pos.y, now.vx, now.vy, s.stir_radius});
    }
    st.walkers = std::move(seen);

    // Half the grid's extent in world units per image pixel. At zoom 2 and volume 1.5 an 800 pixel
    // view shows 400 units and the grid spans 600; a volume below 1 counts as 1, so the grid never
    // falls short of the view.
    const float half = std::max(s.volume, 1.0f) / view->shown_zoom / 2;
    const float hw = static_cast<float>(view->width) * half, hh = static_cast<float>(view->height) * half;
    const engine::Vec3 at = camera->translation;
    const shared::world::Rect area{{at.x - hw, at.y - hh}, {at.x + hw, at.y + hh}};
    // The fit comes before the step, which works on the fitted cells. When it is refused, the
    // image keeps its previous contents.
    if (!fog_sim::fit(st.grid, area, std::max(s.cell, 2.0f), st.masks, target)) return;
    fog_sim::step(st.grid, fog_sim::StepParams::from(s), wind->velocity_x, wind->velocity_y, st.clock, dt, *stirrers,
                  target);
    fog_sim::image_bytes(st.grid, st.image);

    if (Image* image = images->get_mut(view->fog_image)) {
        // The bytes are row-major, so the image's size has to change together with its data
        // whenever the fit changes the grid's.
        if (image->width != st.grid.columns || image->height != st.grid.rows) {
            image->width = st.grid.columns;
            image->height = st.grid.rows;
        }
        image->data = st.image;
    }
}

// ---- composite values

void update_uniforms(Res<FogSettings> settings, Res<FogQuality> quality, Res<FogWind> wind, Res<FogState> state,
                     OptRes<render::PixelView> view, WorldCameras cameras, ResMut<Assets<engine::Material>> materials) {
    const engine::Transform* camera = world_camera(cameras);
    if (!view || !camera) return;
    engine::Material* composite = materials->get_mut(view->composite);
    if (!composite) return;
    const FogView fv{camera->translation.x, camera->translation.y, static_cast<float>(view->width),
                     static_cast<float>(view->height), view->shown_zoom};
    const CompositeFog values = composite_fog(*settings, *quality, fog_override(), *state, *wind, fv);
    constexpr std::size_t kFogAt = offsetof(render::CompositeParams, fog) / sizeof(engine::Vec4);
    constexpr std::size_t kVectors = sizeof(render::CompositeParams) / sizeof(engine::Vec4);
    // Grown before the indexed writes below, which would otherwise run past the end; a longer list
    // is left alone.
    if (composite->uniforms.size() < kVectors) composite->uniforms.resize(kVectors);
    composite->uniforms[offsetof(render::CompositeParams, misc) / sizeof(engine::Vec4)].z = values.exposure;
    // Copies the fog vectors as one block, so FogParams must keep the layout of consecutive Vec4s
    // that starts at kFogAt.
    std::memcpy(static_cast<void*>(&composite->uniforms[kFogAt]), &values.fog, sizeof(values.fog));
}

}  // namespace

// ---- plugin

void FogPlugin::build(engine::App& app) const {
    using engine::Schedule;
    LoadedSettings loaded = load_settings(shared::data_source());
    if (loaded.warning) engine::log::warn("client::fog", "{}", *loaded.warning);
    app.insert_resource(loaded.settings);
    // A quality inserted before the plugin is built is kept.
    if (!app.world().has_resource<FogQuality>()) app.insert_resource(FogQuality::High);
    app.init_resource<FogState>().init_resource<LoginMist>().init_resource<DayClock>().init_resource<FogWind>();
    // Chained because simulate reads what the other three write: the clock offset, the wind and
    // the masks.
    app.add_systems(Schedule::Update, engine::systems(follow_world_time, follow_wind, refresh_world, simulate).chain());
    app.add_systems(Schedule::PostUpdate, engine::systems(update_uniforms)
                                              .after(render::DrawPhase::Camera)
                                              .before(engine::SceneSystems::Propagate));
    app.add_plugins(fog_height::FogHeightPlugin{}, fog_panel::FogPanelPlugin{});
}

}  // namespace client::fog
