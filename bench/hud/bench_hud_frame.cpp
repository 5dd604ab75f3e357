// CPU time of the combat display in a frame (goal: under 1 ms): the HUD's tree with a local
// player, 50 damaged monsters walking with their bars placed every frame and 30 floaters alive
// (a new one every other frame as the oldest fade). Headless, without layout or drawing, so the
// time is the HUD's systems'. Prints the mean and the worst frame beside the same frame without
// the combat display.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <utility>
#include <vector>

#include "../frame_times.hpp"
#include "../headless_view.hpp"
#include "client/hud/combat_ui.hpp"
#include "client/actors/player.hpp"
#include "client/ui_kit/ui_kit.hpp"
#include "client/ui_kit/ui_paint.hpp"
#include "engine/scene/image.hpp"
#include "engine/ui/node.hpp"
#include "shared/protocol/session.hpp"

namespace {

constexpr int kMobs = 50;
constexpr int kWarmup = 60;
constexpr int kMeasured = 600;

struct Figures {
    bench::FrameTimes frames;
    std::size_t bars = 0, floaters = 0;
};

Figures run(bool with_hud) {
    engine::App app;
    app.world().resource_mut<engine::TimeSource>().manual_step = std::chrono::nanoseconds(16'666'667);
    app.init_resource<engine::Assets<engine::Image>>();
    app.add_systems(engine::Schedule::PreStartup, engine::systems(client::ui_paint::paint_kit));
    if (with_hud) app.add_plugins(client::combat_ui::CombatUiPlugin{});
    engine::World& w = app.world();
    bench::spawn_view(w);
    w.spawn(client::player::LocalPlayer{}, shared::Position{960, 600}, shared::PlayerId{}, shared::combat::Health{20, 100},
            shared::combat::Level{3, 40}, shared::PlayerName{"Bench"});
    std::vector<engine::Entity> mobs;
    for (int i = 0; i < kMobs; ++i)
        mobs.push_back(w.spawn(shared::Position{}, static_cast<shared::combat::MobKind>(i % 7),
                               shared::combat::Health{10.0f + static_cast<float>(i), 100}, shared::combat::MobLevel{1 + static_cast<std::uint32_t>(i % 9)}));
    bench::FrameTimes frames(kWarmup);
    for (int f = 0; f < kWarmup + kMeasured; ++f) {
        const float t = static_cast<float>(f) / 60.0f;
        for (std::size_t i = 0; i < mobs.size(); ++i) {
            auto pos = w.get_mut<shared::Position>(mobs[i]);
            const float fi = static_cast<float>(i);
            pos->x = 700 + 10 * fi + 30 * std::cos(t + fi);
            pos->y = 400 + 8 * fi + 30 * std::sin(t + fi);
        }
        // A floater lives 0.9 s (54 frames): one every other frame keeps about 27 to 30 alive.
        if (with_hud && f % 2 == 0) {
            auto text = client::ui_kit::shadowed_text(800, 500, "12!", engine::ui::Colour::srgb(1, 0.82f, 0.25f), 22);
            w.spawn(text.floater, text.text, text.font, text.colour, text.shadow, text.node);
        }
        frames.time([&] { app.update(); });
    }
    return {std::move(frames), w.query<engine::Entity, engine::With<client::combat_ui::OverheadBar>>().count(),
            w.query<engine::Entity, engine::With<client::combat_ui::Floater>>().count()};
}

}  // namespace

int main() {
    const Figures empty = run(false);
    const Figures hud = run(true);
    std::printf("frame without the combat display        mean %6.3f ms  worst %6.3f ms\n", empty.frames.mean(),
                empty.frames.worst());
    std::printf("HUD, %zu overhead bars, %zu floaters      mean %6.3f ms  worst %6.3f ms  (%d frames)\n", hud.bars,
                hud.floaters, hud.frames.mean(), hud.frames.worst(), kMeasured);
    std::printf("the combat display's own share          mean %6.3f ms  (goal: under 1 ms)\n",
                hud.frames.mean() - empty.frames.mean());
    return 0;
}
