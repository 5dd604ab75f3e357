// The login window, the character list and the account binding window in Thai and in English,
// drawn by the engine in a real window under Xvfb. The screenshots are written to DM_SHOT_DIR
// for a person to look at.
#include <gtest/gtest.h>

#include <SDL.h>
#include <imgui_internal.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "client/login/account_ui.hpp"
#include "client/ui_kit/egui_kit.hpp"
#include "client/login/login_plugin.hpp"
#include "client/login/login_screen.hpp"
#include "client/panels/mall_topup.hpp"
#include "client/ui_kit/ui_kit.hpp"
#include "engine/imgui/widgets.hpp"
#include "engine/render/render.hpp"
#include "engine/scene/input.hpp"
#include "engine/ui/ui.hpp"
#include "engine/ui/window_glue.hpp"
#include "account_service.hpp"
#include "window/host.hpp"
#include "window_script.hpp"

namespace {

using namespace client;
namespace fs = std::filesystem;

// The login screen's plugins in a 1280 x 720 window, with the texts of `code`.
void add_login_screen(engine::App& app, const std::string& code) {
    // The window is 1280 x 720 and cannot be resized, so the layout the tests measure and
    // photograph has the same space in each run. Assets come from the source tree through
    // DM_SOURCE_DIR, so the test does not depend on the folder it is started in.
    app.add_plugins(
        engine::DefaultPlugins{.window = {.title = "login", .width = 1280, .height = 720, .scale_factor_override = {},
                                          .vsync = false, .resizable = false, .mode = engine::WindowMode::Windowed},
                              .asset_root = fs::path(DM_SOURCE_DIR) / "assets"},
        engine::ui::UiWindowPlugin{}, ui_kit::UiKitPlugin{}, egui_kit::EguiKitPlugin{}, login::LoginPlugin{},
        account_ui::AccountUiPlugin{});
    // An ASSERT inside this helper returns from the helper alone, not from the test that called
    // it. If the texts fail to load, the App is left without its Lang resource, which is why
    // callers look at HasFatalFailure() before they go on.
    auto lang = shared::lang::Lang::load(code);
    ASSERT_TRUE(lang) << lang.error();
    app.insert_resource(std::move(lang).value());
}

// Runs the login screen, sets the scene up after start-up, and saves the twelfth frame to `name`.
void shoot(const std::string& code, const std::string& name, std::function<void(engine::World&)> scene) {
    engine::App app;
    add_login_screen(app, code);
    // Stops here when add_login_screen gave up. Running the app without its texts would bury the
    // real cause under later errors.
    if (::testing::Test::HasFatalFailure()) return;
    const fs::path shot = fs::path(DM_SHOT_DIR) / name;
    fs::create_directories(shot.parent_path());
    // A picture left by an earlier run would satisfy the fs::exists check at the end, so it goes
    // first.
    fs::remove(shot);
    // The window camera the HUD is drawn through, over a marsh-green backdrop where the world goes.
    app.add_systems(engine::Schedule::Startup, engine::systems([](engine::Commands commands) {
                        engine::Camera camera;
                        camera.clear = engine::ClearMode::Custom;
                        camera.clear_color = engine::Srgba{0.15f, 0.2f, 0.17f, 1};
                        commands.spawn(render::WindowCamera{}, camera, engine::OrthographicProjection{},
                                       engine::Transform{}, engine::ui::IsDefaultUiCamera{});
                    }));
    // The scene runs one schedule after Startup, so the values it puts into the form and the
    // resources are not overwritten by systems that fill them in during Startup.
    app.add_systems(engine::Schedule::PostStartup, engine::systems([scene](engine::World& world) { scene(world); }));
    app.add_systems(engine::Schedule::Update,
                    engine::systems([shot](engine::Local<int> frame, engine::ResMut<engine::ScreenshotRequests> shots,
                                           engine::MessageWriter<engine::AppExit> exit) {
                        // The counter goes up before the comparison, so the first update is frame
                        // 1 and the picture is asked for on frame 40, leaving 39 earlier updates
                        // for the layout to settle.
                        if (++*frame == 40) shots->request(shot.string());
                        // If the capture is not reported, the run ends from frame 201 on with
                        // status 2, which fails the assertion on app.run() instead of hanging the
                        // test.
                        if (*frame > 200) exit.write(engine::AppExit{2});
                    }));
    // The request is only queued on frame 40. Leaving from the capture event rather than straight
    // after the request keeps the app alive until the picture has been taken.
    app.add_observer([](engine::Trigger<engine::ScreenshotCaptured>, engine::MessageWriter<engine::AppExit> exit) {
        exit.write(engine::AppExit{0});
    });
    // Status 0 comes from the capture observer and 2 from the frame limit. The picture's content
    // is not compared here: the test proves that the screen ran and the file was written, and a
    // person judges the looks.
    ASSERT_EQ(app.run(), 0) << name;
    EXPECT_TRUE(fs::exists(shot)) << name;
}

// A session filled in by hand, so the character list can be drawn without an account service. One
// name is Thai with stacked vowel and tone marks, the other mixes Latin and Thai, so both scripts
// meet in one list.
login::SessionReply two_characters() {
    login::SessionReply s;
    s.session = "s-1";
    s.characters = {{1, "น้ำผึ้ง", 12}, {2, "Pin_ปิ่น", 3}};
    return s;
}

TEST(LoginWindow, LoginScreenInThaiAndEnglish) {
    for (const std::string code : {"th", "en"}) {
        // The scene writes straight into the login form's resource instead of typing, which keeps
        // this picture independent of keyboard handling. Typing has its own tests further down.
        shoot(code, "login_" + code + ".png", [](engine::World& world) {
            auto& form = world.resource_mut<login::LoginForm>();
            // The first syllable carries a vowel below its consonant and a tone mark above it, so
            // the picture shows whether the field leaves enough height for both.
            form.username = "ผู้เล่น_ที่นี่";
            form.password = "secret";
            // The form holds the key of a text, not the text itself. The same scene therefore
            // serves both languages, and the words come from the Lang resource.
            form.error = "login.wrong";
            world.insert_resource(patcher::PatchStatus::verified_with(3));
        });
    }
}

TEST(LoginWindow, CharacterListInThaiAndEnglish) {
    for (const std::string code : {"th", "en"}) {
        shoot(code, "characters_" + code + ".png", [](engine::World& world) {
            auto& form = world.resource_mut<login::LoginForm>();
            // Having a session is what turns the form into the character list; no request is made
            // to get there.
            form.session = two_characters();
            form.new_name = "กำลัง";
        });
    }
}

TEST(LoginWindow, BindWindowInThaiAndEnglish) {
    for (const std::string code : {"th", "en"}) {
        shoot(code, "bind_" + code + ".png", [](engine::World& world) {
            // The bind window belongs to a player who is already in the game, so the form is
            // marked as playing and a session is supplied before the view is opened.
            world.resource_mut<login::LoginForm>().playing = true;
            world.insert_resource(mall::AuthSession{"s-1"});
            auto& view = world.resource_mut<account_ui::BindView>();
            view.open = true;
            view.name = "สมชาย_ตั้ง";
            view.password = "secret12";
            // One character short of the password above ("secret1" against "secret12"), so the
            // fields agree with the mismatch message set below. The message is set directly;
            // nothing is submitted.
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

namespace {

// Events as the system would send them, queued for the window's next frame.
using window_script::push_click;
using window_script::push_key;
using window_script::push_text;
// SDL carries the turn twice, as whole steps and as a precise float. The cast drops the fraction:
// 1 gives 1 and 1.0, while 0.5 would give 0 and 0.5. SDL_PushEvent copies the event, so the local
// variable may go out of scope.
void push_wheel(float y) {
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.y = static_cast<int>(y);
    e.wheel.preciseY = y;
    SDL_PushEvent(&e);
}

// What the scripted player did and saw.
struct Script {
    // The values are copied out of the form on the script's last frame, because the test compares
    // them after app.run() has returned.
    std::string username, password;
    bool wheel_over_the_window = false;  // the immediate-mode layer said the pointer is its
    int wheel_messages = 0;
};

}  // namespace

// A player clicks the user-name field with a click shorter than a frame, types a name, takes
// ten letters back with ten quick BackSpaces, tabs to the password, types it, goes back with
// Shift+Tab and adds a letter, then turns the wheel over the window: every event sent between
// two frames reaches the field, in order, and the wheel is the interface's.
TEST(LoginWindow, QuickClicksKeysTabAndTheWheelReachTheForm) {
    engine::App app;
    add_login_screen(app, "en");
    if (::testing::Test::HasFatalFailure()) return;
    const fs::path shot = fs::path(DM_SHOT_DIR) / "login_typed_en.png";
    fs::create_directories(shot.parent_path());
    fs::remove(shot);
    // Shared between the system, which fills it in while the app runs, and the test body, which
    // reads it afterwards. The lambda holds a copy of the pointer, so both see the same Script.
    auto script = std::make_shared<Script>();
    app.add_systems(
        engine::Schedule::Update,
        engine::systems([shot, script](engine::Local<int> frame, engine::Res<login::LoginForm> form,
                                       engine::Res<engine::InterfaceFocus> focus,
                                       engine::MessageReader<engine::MouseWheel> wheel, engine::OptRes<engine::WindowHost> host,
                                       engine::ResMut<engine::ScreenshotRequests> shots,
                                       engine::MessageWriter<engine::AppExit> exit) {
            // The whole script hangs on this count, starting at 1. The gaps between the steps give
            // the interface frames to take in one batch of events before the next is sent.
            const int f = ++*frame;
            const auto user = engine::imgui::field_rect("username");
            // The messages are read on each frame, not just after the wheel is turned, so a stray
            // or doubled one would also show up in the count, which must end at 1.
            for (const auto& m : wheel.read()) {
                (void)m;
                ++script->wheel_messages;
                // The focus is sampled in the frame in which the message arrives, since that is
                // when a system reading the wheel has to decide whose it is.
                script->wheel_over_the_window = focus->gui_pointer && focus->pointer();
            }
            if (f == 10) {
                // Without the field's rectangle there is nothing to aim at, and without a host
                // there is no window to send to. Status 3 tells this case apart from the
                // time-out's 2.
                if (!user || !host || !host->host) {
                    exit.write(engine::AppExit{3});
                    return;
                }
                // Aims at the middle of the rectangle as it was drawn, so the click keeps hitting
                // the field if the layout changes.
                push_click(host->host->sdl_window(), ImVec2((user->min.x + user->max.x) / 2, (user->min.y + user->max.y) / 2));
            }
            // Thirteen letters are queued in one frame. The ten BackSpaces that follow on frame 20
            // take back a to j and leave "nok"; a lost or merged event would leave a different
            // name.
            if (f == 14)
                for (const char* c : {"n", "o", "k", "a", "b", "c", "d", "e", "f", "g", "h", "i", "j"}) push_text(c);
            // Press and release are sent as pairs within one frame. If the input were sampled once
            // a frame, the ten presses would collapse into one or none, and the name would stay
            // too long.
            if (f == 20)
                for (int i = 0; i < 10; ++i) push_key(SDL_SCANCODE_BACKSPACE, true), push_key(SDL_SCANCODE_BACKSPACE, false);
            // Tab and the letters are queued together, so the order matters: the focus has to move
            // before "p" and "w" are applied, or they would end up in the user name.
            if (f == 60) {
                push_key(SDL_SCANCODE_TAB, true);
                push_key(SDL_SCANCODE_TAB, false);
                push_text("p");
                push_text("w");
            }
            // Shift is pressed before Tab and released after it, so Tab is seen with Shift held
            // and goes backwards. The "!" then has to join the user name, making "nok!", while the
            // password stays "pw".
            if (f == 70) {
                push_key(SDL_SCANCODE_LSHIFT, true);
                push_key(SDL_SCANCODE_TAB, true);
                push_key(SDL_SCANCODE_TAB, false);
                push_key(SDL_SCANCODE_LSHIFT, false);
                push_text("!");
            }
            if (f == 80) push_wheel(1);
            if (f == 90) shots->request(shot.string());
            // Two frames after the request, so the screenshot can be written before the app is
            // told to leave. The file's existence is checked after the run.
            if (f == 92) {
                script->username = form->username;
                script->password = form->password;
                exit.write(engine::AppExit{0});
            }
            if (f > 300) exit.write(engine::AppExit{2});
        }));
    ASSERT_EQ(app.run(), 0) << "the user-name field was drawn and the script ran";
    EXPECT_EQ(script->username, "nok!");
    EXPECT_EQ(script->password, "pw") << "typed after Tab, into the password field";
    EXPECT_EQ(script->wheel_messages, 1);
    EXPECT_TRUE(script->wheel_over_the_window) << "the wheel over the login window is the interface's";
    EXPECT_TRUE(fs::exists(shot));
}

namespace {

// Finds a button by its visible text, so the caller must pass the label in the language on screen.
// A button that was not drawn comes back with an empty label, which the callers use as the test
// for "not there yet".
engine::imgui::DrawnButton button_of(std::string_view label) {
    for (const auto& b : engine::imgui::drawn_buttons())
        if (b.label == label) return b;
    return {};
}

// The label of the button that has the keyboard; empty when none has.
std::string keyboard_button() {
    // A text field is not among the drawn buttons, so the result is also empty while a field has
    // the keyboard. The keyboard test relies on this after Shift+Tab back to the name.
    for (const auto& b : engine::imgui::drawn_buttons())
        if (b.keyboard) return b.label;
    return {};
}

// The comparison is exact on purpose: a shift by a fraction of a pixel counts as a move. Both
// corners are compared, so a button that changes its size fails as well.
bool same_place(const engine::imgui::DrawnButton& a, const engine::imgui::DrawnButton& b) {
    return a.min.x == b.min.x && a.min.y == b.min.y && a.max.x == b.max.x && a.max.y == b.max.y;
}

// An error line and the busy line show in rows kept for them on the character list as on the
// form: the list, its name field, Create and the way back keep their place when they come and go.
TEST(LoginWindow, TheCharacterListsButtonsKeepTheirPlaceWhateverItSays) {
    for (const std::string code : {"en", "th"}) {
        SCOPED_TRACE(code);
        engine::App app;
        add_login_screen(app, code);
        if (::testing::Test::HasFatalFailure()) return;
        login::SessionReply one;
        one.session = "s-1";
        one.characters = {{1, "น้ำผึ้ง", 12}};
        // Set before the app runs, so the character list is what gets drawn, with no login step in
        // the script.
        app.world().resource_mut<login::LoginForm>().session = one;
        const auto& lang = app.world().resource<shared::lang::Lang>();
        // The labels are copied into strings of their own, because the lambdas below keep them and
        // use them while the app is running.
        const std::vector<std::string> labels{std::string(lang.get("login.create")), std::string(lang.get("login.back"))};
        // Where the buttons, the name field and the list's window are.
        struct Places {
            std::vector<engine::imgui::DrawnButton> buttons;
            ImVec2 field, window_min, window_max;
        };
        // Takes one snapshot of the layout. A field or window that is not found leaves its
        // position at zero, which would then differ from the quiet snapshot.
        auto places = [labels] {
            Places out;
            for (const auto& l : labels) out.buttons.push_back(button_of(l));
            if (const auto field = engine::imgui::field_rect("new_name")) out.field = field->min;
            // ImGui builds a window's identity from the part starting at "###", so this finds the
            // list whatever title the language puts in front of it.
            if (const ImGuiWindow* window = ImGui::FindWindowByName("###characters")) {
                out.window_min = window->Pos;
                out.window_max = {window->Pos.x + window->Size.x, window->Pos.y + window->Size.y};
            }
            return out;
        };
        auto seen = std::make_shared<std::vector<Places>>();
        auto drawn = [labels](engine::World&) { return !button_of(labels.front()).label.empty(); };
        // Builds the action of a step: it sets the error to a text key, or clears it when given
        // nullopt.
        auto set_error = [](std::optional<std::string> error) {
            return [error](engine::World& w) { w.resource_mut<login::LoginForm>().error = error; };
        };
        // push_back returns nothing, so the comma supplies the true that lets the step pass.
        // Passing at the first call also means one snapshot per recording step.
        auto record = [=](engine::World&) { return seen->push_back(places()), true; };
        const fs::path shot = fs::path(DM_SHOT_DIR) / ("characters_error_" + code + ".png");
        // The "looked at" step takes the file's existence as the sign that the capture is done. An
        // old file would let it pass at once, and the error could be cleared before the picture is
        // taken.
        fs::remove(shot);
        // The quiet list comes first because it is the yardstick for the others. The last step
        // clears the error again, which shows that the layout also holds on the way back.
        std::vector<window_script::Step> steps{
            {"the quiet list", [](engine::World&) {}, record, 3, drawn},
            {"a short error", set_error("login.name_empty"), record, 3},
            {"the longest error", set_error("login.guest_unreadable"), record, 3},
            {"looked at", [shot](engine::World& w) { w.resource_mut<engine::ScreenshotRequests>().request(shot.string()); },
             [shot](engine::World&) { return fs::exists(shot); }, 3},
            {"the error gone", set_error(std::nullopt), record, 3},
        };
        window_script::add_script(app, std::move(steps), 600);
        ASSERT_EQ(app.run(), 0);
        // Four of the five steps record: quiet, short error, longest error and error gone. The
        // screenshot step adds nothing.
        ASSERT_EQ(seen->size(), 4u);
        const Places& quiet = seen->front();
        // Two buttons that were both not drawn would compare as being in the same place, so the
        // yardstick has to hold a real button before the comparison means something.
        ASSERT_FALSE(quiet.buttons.front().label.empty());
        for (std::size_t k = 1; k < seen->size(); ++k) {
            const Places& p = (*seen)[k];
            SCOPED_TRACE("step " + std::to_string(k));
            for (std::size_t i = 0; i < labels.size(); ++i)
                EXPECT_TRUE(same_place(quiet.buttons[i], p.buttons[i])) << labels[i] << " moved";
            EXPECT_EQ(p.field.x, quiet.field.x);
            EXPECT_EQ(p.field.y, quiet.field.y) << "the name field moved";
            // Only the vertical edges are compared: the top shows growth upward, the bottom shows
            // growth downward.
            EXPECT_EQ(p.window_min.y, quiet.window_min.y) << "the list grew upward";
            EXPECT_EQ(p.window_max.y, quiet.window_max.y);
        }
    }
}

// The account stand-in for one test, and a settings folder of its own.
class WithAccounts : public ::testing::Test {
protected:
    void SetUp() override {
        // The service has to be running before its address is put into the environment below.
        ASSERT_TRUE(service.start());
        // The process number keeps test programs running side by side out of each other's
        // settings. Removing the folder first clears what an earlier process with the same number
        // may have left.
        dir = fs::temp_directory_path() / ("login_window_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        ::setenv("TOVEL_SETTINGS", (dir / "settings.ron").c_str(), 1);
        ::setenv("TOVEL_AUTH_URL", service.base().c_str(), 1);
    }
    // The environment belongs to the whole process, so the variables are taken back; otherwise
    // later tests in this program would still point at a service that has gone.
    void TearDown() override {
        ::unsetenv("TOVEL_SETTINGS");
        ::unsetenv("TOVEL_AUTH_URL");
        fs::remove_all(dir);
    }
    standins::AccountService service;
    fs::path dir;
};

}  // namespace

// The player only types: the name lands in the user-name field at once, Tab goes on to the
// password and through Log in, Create account and Play as guest, Shift+Tab back to Create
// account, and Enter presses it (the stand-in counts one registration). On the character list
// the name field has the keyboard at once; Create with no name says why, and the field takes
// no more than the 16 characters a name may have, showing that it is full.
TEST_F(WithAccounts, TheLoginAndCharacterScreensWorkFromTheKeyboard) {
    using window_script::push_key;
    using window_script::push_text;
    for (const std::string code : {"en", "th"}) {
        SCOPED_TRACE(code);
        engine::App app;
        add_login_screen(app, code);
        if (::testing::Test::HasFatalFailure()) return;
        const auto& lang = app.world().resource<shared::lang::Lang>();
        const std::string log_in(lang.get("login.login")), create_account(lang.get("login.register")),
            guest(lang.get("login.guest")), create(lang.get("login.create"));
        const std::string user = "typist_" + code;
        // The count carries over from the first language to the second, so the checks ask for one
        // more than this starting value rather than for exactly one.
        const std::size_t registered = service.count("register");
        const fs::path shot = fs::path(DM_SHOT_DIR) / ("keyboard_" + code + ".png");
        fs::remove(shot);
        auto form = [](engine::World& w) -> const login::LoginForm& { return w.resource<login::LoginForm>(); };
        auto tab = [](bool shift = false) {
            return [shift](engine::World&) {
                if (shift) push_key(SDL_SCANCODE_LSHIFT, true);
                push_key(SDL_SCANCODE_TAB);
                if (shift) push_key(SDL_SCANCODE_LSHIFT, false);
            };
        };
        // Builds the check of a step: true once the button with this label has the keyboard.
        auto on = [](std::string label) { return [label](engine::World&) { return keyboard_button() == label; }; };
        // Each step starts from the focus the one before left behind, so their order is fixed. The
        // Tab to the password has no check of its own, as a field is not a button; the next step
        // proves it by finding the text in the password and the user name unchanged.
        std::vector<window_script::Step> steps{
            {"type a user name as soon as the form shows", [user](engine::World&) { push_text(user); },
             [=](engine::World& w) { return form(w).username == user; }, 3,
             [](engine::World&) { return engine::imgui::field_rect("username").has_value(); }},
            {"Tab to the password", tab(), [](engine::World&) { return true; }, 3},
            {"type the password", [](engine::World&) { push_text("secret12"); },
             [=](engine::World& w) { return form(w).password == "secret12" && form(w).username == user; }, 3},
            {"Tab to Log in", tab(), on(log_in), 3},
            {"Tab to Create account", tab(), on(create_account), 3},
            {"Tab to Play as guest", tab(), on(guest), 3},
            {"Shift+Tab back to Create account", tab(true), on(create_account), 3},
            {"Enter creates the account", [](engine::World&) { push_key(SDL_SCANCODE_RETURN); },
             [=, this](engine::World& w) { return form(w).session.has_value() && service.count("register") == registered + 1; }, 3},
            {"type a character name as soon as the list shows", [](engine::World&) { push_text("Mali"); },
             [=](engine::World& w) { return form(w).new_name == "Mali"; }, 3,
             [](engine::World&) { return engine::imgui::field_rect("new_name").has_value(); }},
            {"take it back", [](engine::World&) {
                 // One BackSpace for each of the four letters of "Mali". The name has to be empty
                 // for the next steps, where Create must refuse it.
                 for (int i = 0; i < 4; ++i) push_key(SDL_SCANCODE_BACKSPACE);
             },
             [=](engine::World& w) { return form(w).new_name.empty(); }, 3},
            {"Tab to Create", tab(), on(create), 3},
            {"Space on Create with no name says why", [](engine::World&) { push_key(SDL_SCANCODE_SPACE); },
             [=](engine::World& w) { return form(w).error == std::optional<std::string>("login.name_empty"); }, 3},
            {"Shift+Tab back to the name and type past its limit", [](engine::World&) {
                 push_key(SDL_SCANCODE_LSHIFT, true);
                 push_key(SDL_SCANCODE_TAB);
                 push_key(SDL_SCANCODE_LSHIFT, false);
             },
             [](engine::World&) { return keyboard_button().empty(); }, 3},
            {"type twenty letters", [](engine::World&) { push_text("abcdefghijklmnopqrst"); },
             [=](engine::World& w) { return form(w).new_name == "abcdefghijklmnop"; }, 3},
            {"the full field on screen",
             [shot](engine::World& w) { w.resource_mut<engine::ScreenshotRequests>().request(shot.string()); },
             [shot](engine::World&) { return fs::exists(shot); }, 3},
        };
        window_script::add_script(app, std::move(steps), 3000);
        EXPECT_EQ(app.run(), 0) << "every step came about (see the log for the one that did not)";
        // Checked again after the last step: the keys pressed on the character list must not have
        // sent a second registration.
        EXPECT_EQ(service.count("register"), registered + 1);
        EXPECT_EQ(service.count("login"), 0u) << "Enter pressed Create account, not Log in";
    }
}

// An error line, the busy line and the patch check's notice show in rows kept for them: no
// button moves when they come and go, and the fields are as wide as the panel.
TEST(LoginWindow, TheFormsButtonsKeepTheirPlaceWhateverItSays) {
    for (const std::string code : {"en", "th"}) {
        SCOPED_TRACE(code);
        engine::App app;
        add_login_screen(app, code);
        if (::testing::Test::HasFatalFailure()) return;
        // An offline patch status makes the form show its notice, so the buttons are measured with
        // that row in use, and the field's width is compared with the notice present.
        app.insert_resource(patcher::PatchStatus::offline_status());
        const auto& lang = app.world().resource<shared::lang::Lang>();
        const std::vector<std::string> labels{std::string(lang.get("login.login")), std::string(lang.get("login.register")),
                                              std::string(lang.get("login.guest"))};
        struct Seen {
            std::vector<engine::imgui::DrawnButton> quiet, error, long_error;
            float field_width = 0, window_width = 0;
        };
        auto seen = std::make_shared<Seen>();
        auto places = [labels] {
            std::vector<engine::imgui::DrawnButton> out;
            for (const auto& l : labels) out.push_back(button_of(l));
            return out;
        };
        // Waits for the guest button, the last of the three labels, before the quiet form is
        // measured.
        auto drawn = [labels](engine::World&) { return !button_of(labels.back()).label.empty(); };
        const fs::path shot = fs::path(DM_SHOT_DIR) / ("login_error_" + code + ".png");
        fs::remove(shot);
        std::vector<window_script::Step> steps{
            {"the quiet form", [](engine::World&) {},
             [=](engine::World&) {
                 // Assigned rather than appended, so if this check returns false below and runs
                 // again, the newer positions simply replace the older ones.
                 seen->quiet = places();
                 const auto field = engine::imgui::field_rect("username");
                 ImGuiWindow* window = ImGui::FindWindowByName("###login");
                 if (!field || !window) return false;
                 seen->field_width = field->max.x - field->min.x;
                 // The width left for content is the window's width less the padding on both
                 // sides: a window 400 wide with a padding of 10 leaves 380 for the field.
                 seen->window_width = window->Size.x - 2 * window->WindowPadding.x;
                 return true;
             },
             3, drawn},
            {"a short error", [](engine::World& w) { w.resource_mut<login::LoginForm>().error = "login.wrong"; },
             [=](engine::World&) { return seen->error = places(), true; }, 3},
            {"the longest error",
             [](engine::World& w) { w.resource_mut<login::LoginForm>().error = "login.guest_unreadable"; },
             [=](engine::World&) { return seen->long_error = places(), true; }, 3},
            {"looked at", [shot](engine::World& w) { w.resource_mut<engine::ScreenshotRequests>().request(shot.string()); },
             [shot](engine::World&) { return fs::exists(shot); }, 3},
        };
        window_script::add_script(app, std::move(steps), 600);
        ASSERT_EQ(app.run(), 0);
        for (std::size_t i = 0; i < labels.size(); ++i) {
            EXPECT_TRUE(same_place(seen->quiet[i], seen->error[i])) << labels[i] << " moved for a short error";
            EXPECT_TRUE(same_place(seen->quiet[i], seen->long_error[i])) << labels[i] << " moved for a long error";
        }
        // A difference of up to one pixel is allowed, which leaves room for rounding in the
        // layout. The button positions above get no such allowance.
        EXPECT_NEAR(seen->field_width, seen->window_width, 1) << "with the notice shown the fields fill the panel";
    }
}
