// A curtain that ends play, in a headless app with the login screen beside it: its two buttons
// answer the pointer and the keys, the way back clears play away and shows the login window, and
// the other way ends the program.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "client/login/leave_play.hpp"
#include "client/login/login_plugin.hpp"
#include "client/login/login_screen.hpp"
#include "client/login/reconnect.hpp"
#include "client/shell/loading.hpp"
#include "client/shell/settings_window.hpp"
#include "engine/imgui/widgets.hpp"
#include "harness/client_app.hpp"
#include "harness/headless_gui.hpp"
#include "net/link.hpp"

namespace {

using client::loading::CurtainButton;
using client::reconnect::Phase;

class FinalCurtain : public ::testing::Test {
protected:
    std::filesystem::path dir = std::filesystem::temp_directory_path() / ("final_curtain_" + std::to_string(::getpid()));
    harness::ClientApp app;
    std::optional<harness::HeadlessGui> gui;
    engine::MessageCursor<engine::AppExit> exits;

    void SetUp() override {
        std::filesystem::remove_all(dir);
        ::setenv("TOVEL_SETTINGS", (dir / "settings.ron").c_str(), 1);
        app.world().spawn(client::render::WindowCamera{}, engine::Camera{}, engine::ui::IsDefaultUiCamera{});
        app.insert_resource(client::audio::Mixer{})
            .insert_resource(client::render::PixelView{})
            .insert_resource(client::fog::FogQuality::High)
            .insert_resource(client::ui_paint::UiArt{})
            .insert_resource(client::account_ui::BindView{})
            .insert_resource(client::account_ui::GuestAccount{});
        app.init_resource<engine::Assets<engine::Image>>().init_resource<client::settings::SettingsOpen>();
        app.add_plugins(client::login::LoginPlugin{}, client::reconnect::ReconnectPlugin{},
                        client::loading::LoadingPlugin{});
        gui.emplace(app);
        gui->frames(2);
        // In the world (the harness's client), then sent off: the reconnection keeps the sent-off
        // client entity.
        auto& form = app.world().resource_mut<client::login::LoginForm>();
        form.username = "alice";
        form.playing = true;
        drop(app.world().resource_mut<client::reconnect::Link>());
        gui->frames(3);
    }
    virtual void drop(client::reconnect::Link& link) { link.on_final_drop(); }
    void TearDown() override {
        gui.reset();
        ::unsetenv("TOVEL_SETTINGS");
        std::filesystem::remove_all(dir);
    }
    std::optional<engine::imgui::DrawnButton> button(std::string_view label) {
        for (const auto& b : engine::imgui::drawn_buttons())
            if (b.label == label) return b;
        return std::nullopt;
    }
    bool exited() {
        bool any = false;
        for (const auto& e : exits.read(app.world().resource<engine::Messages<engine::AppExit>>())) any = any || e.code == 0;
        return any;
    }
    const client::loading::Loading& curtain() { return app.world().resource<client::loading::Loading>(); }
    std::size_t clients() { return app.world().query<engine::Entity, const net::ClientMarker>().count(); }
};

TEST_F(FinalCurtain, ShowsItsTextWithAButtonToTheLoginScreenAndOneToQuit) {
    EXPECT_EQ(curtain().text, "The server disconnected you. You can log in again or quit the game");
    ASSERT_TRUE(button("Back to login"));
    ASSERT_TRUE(button("Quit"));
    EXPECT_LT(button("Back to login")->max.x, button("Quit")->min.x) << "side by side, the way back first";
}

TEST_F(FinalCurtain, AClickOnBackToLoginEndsPlayAndShowsTheLoginWindow) {
    const auto back = button("Back to login");
    ASSERT_TRUE(back);
    gui->click({(back->min.x + back->max.x) / 2, (back->min.y + back->max.y) / 2});
    gui->frames(2);
    const auto& form = app.world().resource<client::login::LoginForm>();
    EXPECT_FALSE(form.playing);
    EXPECT_EQ(form.username, "alice");
    EXPECT_EQ(client::login::screen_of(form, nullptr), client::login::Screen::Login);
    EXPECT_EQ(clients(), 0u) << "the sent-off client is gone";
    EXPECT_EQ(app.world().resource<client::reconnect::Link>().phase, Phase::Live);
    EXPECT_FALSE(curtain().final);
    EXPECT_FALSE(curtain().text);
    EXPECT_FALSE(button("Quit")) << "the curtain is down";
    EXPECT_FALSE(exited());
}

TEST_F(FinalCurtain, AClickOnQuitEndsTheProgram) {
    const auto quit = button("Quit");
    ASSERT_TRUE(quit);
    gui->click({(quit->min.x + quit->max.x) / 2, (quit->min.y + quit->max.y) / 2});
    EXPECT_TRUE(exited());
    EXPECT_TRUE(app.world().resource<client::login::LoginForm>().playing) << "nothing else happens";
}

// The keys: Enter presses the chosen button (the way back at first); Tab or an arrow chooses the
// other one.
TEST_F(FinalCurtain, TheKeysChooseAndPressTheButtons) {
    struct Case {
        const char* name;
        std::vector<ImGuiKey> keys;
        bool back, quit;
    };
    const Case cases[] = {
        {"Enter", {ImGuiKey_Enter}, true, false},
        {"Space", {ImGuiKey_Space}, true, false},
        {"Tab, Enter", {ImGuiKey_Tab, ImGuiKey_Enter}, false, true},
        {"Right, Enter", {ImGuiKey_RightArrow, ImGuiKey_KeyPadEnter}, false, true},
        {"Tab, Tab, Enter", {ImGuiKey_Tab, ImGuiKey_Tab, ImGuiKey_Enter}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts sent off again, with the way back chosen.
        app.world().resource_mut<client::login::LoginForm>().playing = true;
        app.world().resource_mut<client::loading::Loading>().chosen = CurtainButton::Login;
        app.world().resource_mut<client::reconnect::Link>().on_final_drop();
        gui->frames(2);
        (void)exited();
        ASSERT_TRUE(button("Quit"));
        for (ImGuiKey k : c.keys) gui->key(k);
        const bool quit = exited();
        gui->frames(2);
        EXPECT_EQ(!app.world().resource<client::login::LoginForm>().playing, c.back);
        EXPECT_EQ(quit, c.quit);
    }
}

// A rejoining curtain (the link dropped, a rejoin on its way) has no buttons, but it holds the
// pointer all the same: nothing of the stale world under it may be hovered (a tooltip would show
// through it) or clicked.
class PassingCurtain : public FinalCurtain {
    void drop(client::reconnect::Link& link) override { link.on_retryable_drop(); }
};

TEST_F(PassingCurtain, HoldsThePointerOverTheWholeScreenWhileItShows) {
    ASSERT_FALSE(curtain().final);
    const auto cover = gui->window("loading_cover");
    ASSERT_TRUE(cover) << "the reconnecting curtain shows";
    EXPECT_EQ(cover->min.x, 0.0f);
    EXPECT_EQ(cover->min.y, 0.0f);
    EXPECT_EQ(cover->width(), 1280.0f);
    EXPECT_EQ(cover->height(), 720.0f);
    gui->move({640, 600});
    gui->frame();
    EXPECT_TRUE(ImGui::GetIO().WantCaptureMouse) << "the pointer belongs to the curtain, not to what lies under it";
}

}  // namespace
