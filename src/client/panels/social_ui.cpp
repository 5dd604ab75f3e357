// The social plugin, and the placing of the speech bubbles over speaking characters.
#include "client/common/play_end.hpp"
#include "client/panels/social_ui.hpp"

#include "client/panels/social_systems.hpp"
#include "engine/imgui/gui.hpp"

namespace client::social_ui {

void place_bubbles(engine::Query<engine::Entity, Bubble, engine::ui::Node, engine::ui::Visibility,
                                 engine::Opt<const engine::ui::ComputedNode>>
                       bubbles,
                   engine::Query<const shared::Position> speakers, engine::Res<engine::Time> time,
                   overhead::Cameras cameras, overhead::Canvases canvases, overhead::Windows windows,
                   engine::OptRes<engine::ui::UiScale> ui_scale, engine::Commands commands) {
    constexpr float kLift = 52, kGap = 4;
    const auto view = overhead::Projection::of(cameras, canvases, windows, ui_scale ? &*ui_scale : nullptr);
    const float dt = time->delta_secs();
    for (auto [entity, bubble, node, visibility, computed] : bubbles) {
        bubble->age += dt;
        auto speaker = speakers.get(bubble.read().speaker);
        if (!speaker || bubble.read().age > kBubbleSecs) {
            commands.entity(entity).despawn();
            continue;
        }
        const shared::Position& at = *speaker;
        const auto p = view.at(at.x, at.y, kLift);
        // A bubble shows only where it belongs: not before its first layout gave it a size, nor
        // while nothing says where its speaker is on screen (it would sit at the window's corner).
        if (!p) {
            visibility.set_if_neq(engine::ui::Visibility::Hidden);
            continue;
        }
        if (!computed) {
            overhead::place(node, *p, 0, kGap);
            continue;
        }
        // Centred over the point, its lower edge a little above it.
        const float w = computed->rect.width(), h = computed->rect.height();
        overhead::place(node, *p, w / 2, h + kGap);
        visibility.set_if_neq(engine::ui::Visibility::Inherited);
    }
}

void SocialUiPlugin::build(engine::App& app) const {
    app.init_resource<Chat>().init_resource<Social>();
    // The friends and guild windows and the session's invitations close with it; the lists wait
    // for the next session's state, and the chat keeps its log and what was typed.
    play_end::on_end(app, [](engine::World& world) {
        if (world.get_resource<Social>()) {
            Social& social = world.resource_mut<Social>();
            social.friends_open = social.guild_open = false;
            social.party_invite.reset();
            social.guild_invite.reset();
        }
        if (world.get_resource<Chat>()) {
            Chat& chat = world.resource_mut<Chat>();
            chat.open = false;
            chat.focus_in = 0;
        }
    });
    app.add_message<audio::Sfx>();
    app.add_systems(engine::Schedule::Update, engine::systems(receive, open_keys, gm_say).chain());
    app.add_systems(engine::Schedule::PostUpdate,
                    engine::systems(place_bubbles).in_set(render::DrawPhase::Overlays));
    app.add_systems(engine::Schedule::Gui,
                    engine::systems(draw_chat, draw_party, draw_invites, draw_friends, draw_guild)
                        .chain()
                        .run_if(engine::imgui::gui_context_exists));
}

}  // namespace client::social_ui
