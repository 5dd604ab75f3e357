// The shared window order in a real window: a retained window that opens comes in front of an
// immediate-mode window opened before it and alone takes the clicks where the two overlap; a click
// on the immediate-mode window raises it again.
#include <gtest/gtest.h>

#include <SDL.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <memory>

#include "engine/imgui/gui.hpp"
#include "engine/render/render.hpp"
#include "engine/ui/ui.hpp"
#include "engine/ui/window_glue.hpp"
#include "window/host.hpp"

namespace {

using namespace engine;
using namespace engine::ui;

struct Seen {
    int retained = 0, immediate = 0;
};
struct RetainedWindow {};

// Index in the immediate-mode display order (later is in front); -1 when not shown.
int order_of(const char* name) {
    const ImGuiWindow* w = ImGui::FindWindowByName(name);
    if (!w || !w->WasActive) return -1;
    for (int i = 0; i < GImGui->Windows.Size; ++i)
        if (GImGui->Windows[i] == w) return i;
    return -1;
}

// A press and release of the left button at `at`, as the system delivers them.
void push_click(SDL_Window* window, ImVec2 at) {
    const Uint32 id = SDL_GetWindowID(window);
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = id;
    e.motion.x = static_cast<int>(at.x);
    e.motion.y = static_cast<int>(at.y);
    SDL_PushEvent(&e);
    for (Uint32 type : {Uint32{SDL_MOUSEBUTTONDOWN}, Uint32{SDL_MOUSEBUTTONUP}}) {
        SDL_Event b{};
        b.type = type;
        b.button.windowID = id;
        b.button.button = SDL_BUTTON_LEFT;
        b.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        b.button.clicks = 1;
        b.button.x = static_cast<int>(at.x);
        b.button.y = static_cast<int>(at.y);
        SDL_PushEvent(&b);
    }
}

TEST(WindowOrder, AnOpenedRetainedWindowComesInFrontAndAClickRaisesTheOtherAgain) {
    App app;
    app.add_plugins(DefaultPlugins{.window = {.title = "order", .width = 480, .height = 240, .scale_factor_override = {},
                                              .vsync = false, .resizable = false, .mode = WindowMode::Windowed}},
                    UiWindowPlugin{});
    auto seen = std::make_shared<Seen>();
    // The retained window: a button over its whole box, hidden until the script shows it.
    app.add_systems(Schedule::Startup, systems([](Commands commands) {
        Node box;
        box.position = Position::Absolute;
        box.left = px(150);
        box.top = px(60);
        box.width = px(200);
        box.height = px(120);
        const Entity win = commands.spawn(box, RetainedWindow{}, WindowLayer{"test"}, ui::Visibility::Hidden,
                                          BackgroundColour{Colour::srgb(0.2f, 0.3f, 0.6f)}).id();
        Node fill;
        fill.width = percent(100);
        fill.height = percent(100);
        commands.entity(win).add_child(commands.spawn(fill, Interaction::None).id());
    }));
    app.add_observer([seen](Trigger<Click>) { ++seen->retained; });
    // The immediate-mode window: one button over its box, (20, 20) to (260, 180).
    app.add_systems(Schedule::Gui, systems([seen]() {
                        ImGui::SetNextWindowPos({20, 20}, ImGuiCond_Always);
                        ImGui::SetNextWindowSize({240, 160}, ImGuiCond_Always);
                        ImGui::Begin("###immediate", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove);
                        if (ImGui::Button("press", ImGui::GetContentRegionAvail())) ++seen->immediate;
                        ImGui::End();
                    }).after(UiSystems::HostWindows).run_if(imgui::gui_context_exists));

    // The script: each step acts once, then waits on what it checks.
    struct Step {
        std::function<void(World&)> act;
        std::function<bool(World&)> done;
    };
    const ImVec2 overlap{200, 120}, immediate_only{40, 40};
    auto sdl = [](World& w) { return w.resource<WindowHost>().host->sdl_window(); };
    auto steps = std::make_shared<std::vector<Step>>(std::vector<Step>{
        {[](World&) {}, [](World&) { return order_of("###immediate") >= 0; }},
        {[](World& w) {
             for (auto [e, v] : w.query<Entity, ui::Visibility>())
                 if (w.has<RetainedWindow>(e)) *v = ui::Visibility::Inherited;
         },
         [](World&) { return order_of("###ui:test") > order_of("###immediate"); }},
        {[=](World& w) { push_click(sdl(w), overlap); }, [seen](World&) { return seen->retained == 1; }},
        {[=](World& w) { push_click(sdl(w), immediate_only); }, [seen](World&) { return seen->immediate == 1; }},
        {[](World&) {}, [](World&) { return order_of("###immediate") > order_of("###ui:test"); }},
        {[=](World& w) { push_click(sdl(w), overlap); }, [seen](World&) { return seen->immediate == 2; }},
    });
    app.add_systems(Schedule::Update, systems([steps](World& w) {
                        static std::size_t at = 0;
                        static bool acted = false;
                        static int waited = 0;
                        if (at == steps->size()) {
                            w.resource_mut<Messages<AppExit>>().write(AppExit{0});
                            return;
                        }
                        if (!acted) {
                            (*steps)[at].act(w);
                            acted = true;
                            waited = 0;
                            return;
                        }
                        if ((*steps)[at].done(w)) {
                            ++at;
                            acted = false;
                        } else if (++waited > 3000) {
                            w.resource_mut<Messages<AppExit>>().write(AppExit{static_cast<int>(10 + at)});
                        }
                    }));
    EXPECT_EQ(app.run(), 0);
    // The click where both overlap went to the window in front only, each time.
    EXPECT_EQ(seen->retained, 1);
    EXPECT_EQ(seen->immediate, 2);
}

}  // namespace
