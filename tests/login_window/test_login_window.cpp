// The login window, the character list and the account binding window in Thai and in English,
// drawn by the engine in a real window under Xvfb. The screenshots are written to DM_SHOT_DIR
// for a person to look at.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "client/login/account_ui.hpp"
#include "client/ui_kit/egui_kit.hpp"
#include "client/login/login_plugin.hpp"
#include "client/login/login_screen.hpp"
#include "client/panels/mall_topup.hpp"
#include "client/ui_kit/ui_kit.hpp"
#include "engine/render/render.hpp"
#include "engine/ui/ui.hpp"
#include "engine/ui/window_glue.hpp"
#include "window/host.hpp"

namespace {

using namespace client;
namespace fs = std::filesystem;

// Runs the login screen in a 1280 x 720 window, sets the scene up after start-up, and saves the
// twelfth frame to `name`.
void shoot(const std::string& code, const std::string& name, std::function<void(engine::World&)> scene) {
    engine::App app;
    app.add_plugins(
        engine::DefaultPlugins{.window = {.title = "login", .width = 1280, .height = 720, .scale_factor_override = {},
                                          .vsync = false, .resizable = false, .mode = engine::WindowMode::Windowed}},
        engine::ui::UiWindowPlugin{}, ui_kit::UiKitPlugin{}, egui_kit::EguiKitPlugin{}, login::LoginPlugin{},
        account_ui::AccountUiPlugin{});
    auto lang = shared::lang::Lang::load(code);
    ASSERT_TRUE(lang) << lang.error();
    app.insert_resource(std::move(lang).value());
    const fs::path shot = fs::path(DM_SHOT_DIR) / name;
    fs::create_directories(shot.parent_path());
    fs::remove(shot);
    // The window camera the HUD is drawn through, over a marsh-green backdrop where the world goes.
    app.add_systems(engine::Schedule::Startup, engine::systems([](engine::Commands commands) {
                        engine::Camera camera;
                        camera.clear = engine::ClearMode::Custom;
                        camera.clear_color = engine::Srgba{0.15f, 0.2f, 0.17f, 1};
                        commands.spawn(render::WindowCamera{}, camera, engine::OrthographicProjection{},
                                       engine::Transform{}, engine::ui::IsDefaultUiCamera{});
                    }));
    app.add_systems(engine::Schedule::PostStartup, engine::systems([scene](engine::World& world) { scene(world); }));
    app.add_systems(engine::Schedule::Update,
                    engine::systems([shot](engine::Local<int> frame, engine::ResMut<engine::ScreenshotRequests> shots,
                                           engine::MessageWriter<engine::AppExit> exit) {
                        if (++*frame == 12) shots->request(shot.string());
                        if (*frame > 200) exit.write(engine::AppExit{2});
                    }));
    app.add_observer([](engine::Trigger<engine::ScreenshotCaptured>, engine::MessageWriter<engine::AppExit> exit) {
        exit.write(engine::AppExit{0});
    });
    ASSERT_EQ(app.run(), 0) << name;
    EXPECT_TRUE(fs::exists(shot)) << name;
}

login::SessionReply two_characters() {
    login::SessionReply s;
    s.session = "s-1";
    s.characters = {{1, "น้ำผึ้ง", 12}, {2, "Pin_ปิ่น", 3}};
    return s;
}

TEST(LoginWindow, LoginScreenInThaiAndEnglish) {
    for (const std::string code : {"th", "en"}) {
        shoot(code, "login_" + code + ".png", [](engine::World& world) {
            auto& form = world.resource_mut<login::LoginForm>();
            form.username = "ผู้เล่น_ที่นี่";
            form.password = "secret";
            form.error = "login.wrong";
            world.insert_resource(patcher::PatchStatus::verified_with(3));
        });
    }
}

TEST(LoginWindow, CharacterListInThaiAndEnglish) {
    for (const std::string code : {"th", "en"}) {
        shoot(code, "characters_" + code + ".png", [](engine::World& world) {
            auto& form = world.resource_mut<login::LoginForm>();
            form.session = two_characters();
            form.new_name = "กำลัง";
        });
    }
}

TEST(LoginWindow, BindWindowInThaiAndEnglish) {
    for (const std::string code : {"th", "en"}) {
        shoot(code, "bind_" + code + ".png", [](engine::World& world) {
            world.resource_mut<login::LoginForm>().playing = true;
            world.insert_resource(mall::AuthSession{"s-1"});
            auto& view = world.resource_mut<account_ui::BindView>();
            view.open = true;
            view.name = "สมชาย_ตั้ง";
            view.password = "secret12";
            view.confirmation = "secret1";
            view.message = "account.bind.mismatch";
        });
    }
}

TEST(LoginWindow, UpdateNoticeBlocksTheLogin) {
    shoot("en", "update_en.png", [](engine::World& world) {
        world.insert_resource(patcher::PatchStatus::update_required("https://www.dunmarsh.example/downloads"));
    });
}

}  // namespace
