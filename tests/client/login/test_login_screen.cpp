// The login screen's rules and systems without a window: which screen shows, the character
// list's scale and slots, framing the spawn point, hiding the HUD until play; the form's actions,
// the account binding and the top-up link in a headless app against the account stand-in.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "login_app.hpp"
#include "client/login/account_ui.hpp"
#include "client/world_view/fog.hpp"
#include "client/login/login_guest.hpp"
#include "client/login/login_screen.hpp"
#include "client/panels/mall_topup.hpp"
#include "engine/ui/ui.hpp"

namespace {

using namespace client;
using namespace client::login;

// ---- screen rules -------------------------------------------------------------------------

TEST(LoginScreen, the_update_notice_wins_then_the_blocked_one_then_login_or_characters) {
    // A new form has no session and is not playing, which is the plain login state. The test then
    // sets one field at a time, so each expectation differs from the one before by a single cause.
    LoginForm form;
    const auto update = patcher::PatchStatus::update_required("https://www.dunmarsh.example/downloads");
    // Carries an update notice and a blocked notice together, the only way to see which of the two
    // wins. Expecting UpdateRequired for it below fixes that order.
    auto both = update;
    both.blocked = patcher::Blocked{patcher::kDamaged, "https://www.dunmarsh.example/downloads"};
    const auto blocked = patcher::PatchStatus::blocked_by(patcher::kBadSignature, "https://x.example/");
    const auto fine = patcher::PatchStatus::verified_with(3);
    EXPECT_EQ(screen_of(form, nullptr), Screen::Login);
    EXPECT_EQ(screen_of(form, &fine), Screen::Login);
    EXPECT_EQ(screen_of(form, &both), Screen::UpdateRequired);
    EXPECT_EQ(screen_of(form, &blocked), Screen::Blocked);
    form.session = SessionReply{};
    EXPECT_EQ(screen_of(form, &fine), Screen::Characters);
    EXPECT_EQ(screen_of(form, &blocked), Screen::Blocked);  // no way past a blocking notice
    // Playing outranks everything, even a status with both notices set: once play has begun no
    // login screen may cover the game.
    form.playing = true;
    EXPECT_EQ(screen_of(form, &both), Screen::Nothing);
}

TEST(LoginScreen, scale_slots_and_walking_frames) {
    // The scale steps up at exactly 720 and 1080, so each step is tried one unit below and on the
    // edge. A height of 0 still gives 1, never a scale of zero.
    const std::pair<float, int> scales[] = {{0, 1}, {359, 1}, {719, 1}, {720, 2}, {1079, 2}, {1080, 3}};
    for (auto [height, s] : scales) EXPECT_EQ(screen_scale(height), s) << height;

    using K = SlotKind;
    // There are three slots whatever the count: characters fill from the left, the first free slot
    // offers a new character and the rest stay empty. With 2 characters the third slot is the
    // offer; from 3 on there is none.
    const std::pair<std::size_t, std::array<K, 3>> slots[] = {
        {0, {K::NewCharacter, K::Empty, K::Empty}},
        {2, {K::Character, K::Character, K::NewCharacter}},
        {3, {K::Character, K::Character, K::Character}},
        {5, {K::Character, K::Character, K::Character}},  // only the first three show
    };
    for (const auto& [n, kinds] : slots) EXPECT_EQ(slot_kinds(n), kinds) << n;

    // Frame 0 is the standing pose, whatever the time. Walking uses frames 1 to 8 at sixteen a
    // second, so 7/16 s gives 1 + 7 = 8. Sixteenths are exact in binary, so rounding cannot push a
    // time over a frame edge.
    EXPECT_EQ(portrait_frame(false, 12.3), 0);
    EXPECT_EQ(portrait_frame(true, 0.0), 1);
    EXPECT_EQ(portrait_frame(true, 7.0 / 16), 8);
    EXPECT_EQ(portrait_frame(true, 8.0 / 16), 1);  // the cycle wraps after eight frames
}

// Takes the lower corner first, then the upper one; y grows upwards, so y1 is the top edge. Only
// the rectangle is filled in, the rest of the section keeps its defaults.
shared::world::MapSection section(float x0, float y0, float x1, float y1) {
    shared::world::MapSection s;
    s.rect = shared::world::Rect::from_corners({x0, y0}, {x1, y1});
    return s;
}

TEST(LoginScreen, framing_keeps_the_view_inside_the_spawn_section_or_region) {
    shared::world::WorldMap map;
    // Larger than the sections together, which leaves ground outside all of them for the
    // whole-world case below.
    map.size = {4000, 3000};
    // A wide town over a forest below it; a narrow alley to the east touching neither.
    map.sections = {section(0, 1000, 2000, 2000), section(0, 0, 2000, 1000), section(3000, 0, 3300, 3000)};
    const shared::Vec2 view{1280, 720};

    // One spawn point and zoom with the camera centre expected for them, all in world units except
    // the zoom.
    struct Case {
        shared::Vec2 spawn;
        float zoom;
        shared::Vec2 camera;
    };
    // The camera is first put a tenth of the shown height below the spawn, then confined. Near the
    // top edge at zoom 2 that is 1990 - 36 = 1954, held at 2000 - 180 = 1820. Near the town's
    // bottom 974 stands, where the town alone would have stopped it at 1180. In the last case a
    // pixel is a third of a unit: 1000.2 * 3 = 3000.6 rounds to 3001, and 3001 / 3 = 1000.3333.
    const Case cases[] = {
        // Zoom 2 shows 640 x 360: the spawn a tenth of that (36) above the centre.
        {{1000, 1500}, 2, {1000, 1464}},
        // Near the town's west and top edges: held in by half the view.
        {{10, 1990}, 2, {320, 1820}},
        // Near the town's bottom: the forest below is part of the region, so no stop there.
        {{1000, 1010}, 2, {1000, 974}},
        // A zoom below 1 counts as 1: 1280 x 720 shown, the alley is narrower and centres.
        {{3100, 1500}, 0, {3150, 1428}},
        // Outside every section: the whole world (0..size) confines it; 320 x 180 shown.
        {{3800, 2990}, 4, {3800, 2910}},
        // Snapped to the window's pixels at zoom 3: 1000 - 24 = 976 exactly; 1500 - 24 stays.
        {{1000.2f, 1500}, 3, {1000.3333f, 1476}},
    };
    for (const Case& c : cases) {
        // The cases share one map and only the spawn moves, so no case may change the sections or
        // the size.
        map.spawn = c.spawn;
        const auto at = frame_spawn_position(map, view, c.zoom);
        // The tolerance is needed because the expected 1000.3333 is itself a rounded third.
        EXPECT_NEAR(at.x, c.camera.x, 1e-3) << c.spawn.x << "," << c.spawn.y;
        EXPECT_NEAR(at.y, c.camera.y, 1e-3) << c.spawn.x << "," << c.spawn.y;
    }
}

// ---- the HUD and the account stand-in --------------------------------------------------------

class LoginScreenApp : public StandinApp {
protected:
    // Returns void because the ASSERT macros can only be used in a function that does.
    static void add_lang(engine::App& app) {
        auto lang = shared::lang::Lang::load("en");
        ASSERT_TRUE(lang) << lang.error();
        app.insert_resource(std::move(lang).value());
    }
    static std::vector<std::string> log_lines(engine::App& app) {
        std::vector<std::string> out;
        auto& messages = app.world().resource_mut<engine::Messages<loot::LogMessage>>();
        // The cursor is new on every call, so reading here uses nothing up and a later call can
        // return the same lines again. That is why tests that have already read the log look at
        // its last line.
        engine::MessageCursor<loot::LogMessage> cursor;
        for (const auto& m : cursor.read(messages)) out.push_back(m.text);
        return out;
    }
};

TEST_F(LoginScreenApp, the_hud_is_bound_to_a_hidden_camera_until_play_begins) {
    engine::App app;
    app.add_plugins(LoginPlugin{});
    auto& world = app.world();
    // Spawned before the first frame with the default marker on it, so the test can see the marker
    // taken away and later given back to this same entity.
    const engine::Entity window_camera =
        world.spawn(render::WindowCamera{}, engine::Camera{}, engine::ui::IsDefaultUiCamera{});
    app.update();
    EXPECT_TRUE(world.resource<fog::LoginMist>().on);
    EXPECT_FALSE(world.has<engine::ui::IsDefaultUiCamera>(window_camera));
    // The extra parentheses keep the comma between the template arguments from splitting the
    // macro's own arguments.
    EXPECT_EQ((world.query<engine::Entity, engine::With<HudHidden>>().count()), 1u);
    EXPECT_FALSE(engine::ui::ui_camera_shows(world));
    EXPECT_EQ((world.query<engine::Entity, engine::With<InterfaceCamera>>().count()), 1u);

    // Setting the flag by hand stands for an accepted play request. One frame must then undo the
    // whole hidden state: mist off, marker back, hidden camera gone.
    world.resource_mut<LoginForm>().playing = true;
    app.update();
    EXPECT_FALSE(world.resource<fog::LoginMist>().on);
    EXPECT_TRUE(world.has<engine::ui::IsDefaultUiCamera>(window_camera));
    EXPECT_EQ((world.query<engine::Entity, engine::With<HudHidden>>().count()), 0u);
    EXPECT_TRUE(engine::ui::ui_camera_shows(world));
}

TEST_F(LoginScreenApp, the_login_screen_and_then_the_loading_curtain_hold_the_game_s_keys_and_pointer) {
    engine::App app;
    app.add_plugins(LoginPlugin{});
    auto& world = app.world();
    world.insert_resource(engine::InterfaceFocus{});
    world.insert_resource(loading::Loading{});
    app.update();
    EXPECT_TRUE(world.resource<engine::InterfaceFocus>().screen);

    // The two reasons for holding the input change over in the same frame: the form lets go just
    // as the curtain text appears, so the focus must not drop in between.
    world.resource_mut<LoginForm>().playing = true;
    world.resource_mut<loading::Loading>().text = "Entering the world";
    app.update();
    EXPECT_TRUE(world.resource<engine::InterfaceFocus>().screen) << "the curtain covers the world";

    // An absent text, not an empty one, is what lifts the curtain. With the form already playing,
    // no reason to hold the input is left.
    world.resource_mut<loading::Loading>().text.reset();
    app.update();
    EXPECT_FALSE(world.resource<engine::InterfaceFocus>().screen);
}

TEST_F(LoginScreenApp, a_development_connection_never_hides_the_hud) {
    ::setenv("TOVEL_GUEST", "1", 1);
    engine::App app;
    app.add_plugins(LoginPlugin{});
    const engine::Entity window_camera =
        app.world().spawn(render::WindowCamera{}, engine::Camera{}, engine::ui::IsDefaultUiCamera{});
    // Two frames are run, so hiding that came one frame late would be caught too.
    app.update();
    app.update();
    EXPECT_TRUE(app.world().has<engine::ui::IsDefaultUiCamera>(window_camera));
    // The mist resource must be missing altogether here, not merely switched off as it is after a
    // normal login.
    EXPECT_FALSE(app.world().has_resource<fog::LoginMist>());
    EXPECT_TRUE(app.world().resource<LoginForm>().playing);
}

TEST_F(LoginScreenApp, log_in_create_and_play_hand_over_the_session_resources) {
    service.add_account("nok_01", "secret1");
    engine::App app;
    app.add_plugins(LoginPlugin{});
    auto& world = app.world();
    app.update();
    // This reference is used to the end of the test while frames run, so it relies on the form
    // being changed in place and not inserted anew.
    auto& form = world.resource_mut<LoginForm>();
    const auto& access = world.resource<AccountAccess>();

    // A wrong password: the key, the screen free again, the typed texts kept.
    form.username = "  nok_01 ";
    form.password = "wrong1";
    // The dereference needs a form that passes its own checks. Refused input yields an empty
    // result, as the one-letter name does further down.
    send_request(form, *log_in(form), access);
    ASSERT_TRUE(run_until(app, [&] { return !form.busy(); }));
    EXPECT_EQ(form.error, "login.wrong");
    EXPECT_EQ(form.password, "wrong1");

    // Only the password is typed again. The name still has the blanks it was typed with, and the
    // login succeeds all the same.
    form.password = "secret1";
    send_request(form, *log_in(form), access);
    ASSERT_TRUE(run_until(app, [&] { return !form.busy(); }));
    ASSERT_TRUE(form.session);
    EXPECT_TRUE(form.password.empty());
    EXPECT_TRUE(form.session->characters.empty());

    // A refused name sends nothing; a good one comes back in the list.
    form.new_name = "x";
    EXPECT_FALSE(create_character(form));
    EXPECT_EQ(form.error, "name.error.length");
    // The blanks around the name are cut off before it is sent: the list comes back with plain
    // "Mali".
    form.new_name = " Mali ";
    send_request(form, *create_character(form), access);
    ASSERT_TRUE(run_until(app, [&] { return !form.busy(); }));
    ASSERT_EQ(form.session->characters.size(), 1u);
    EXPECT_EQ(form.session->characters[0].name, "Mali");

    send_request(form, *play_character(form, 0), access);
    // Waits for the connection resource instead of the busy flag, because that resource is the
    // hand-over being tested and the checks below read it.
    ASSERT_TRUE(run_until(app, [&] { return world.get_resource<PendingConnection>() != nullptr; }));
    EXPECT_TRUE(form.playing);
    ASSERT_TRUE(world.get_resource<mall::AuthSession>());
    EXPECT_EQ(world.resource<mall::AuthSession>().session, form.session->session);
    EXPECT_FALSE(world.resource<account_ui::GuestAccount>().guest);
    EXPECT_EQ(world.resource<PendingConnection>().start.character_id, form.session->characters[0].id);
}

TEST_F(LoginScreenApp, a_guest_entering_the_world_is_reminded_and_binds_with_the_switch) {
    ::setenv("TOVEL_GUEST", "account", 1);
    ::setenv("TOVEL_OPEN_BIND", "  Somchai ,secret12", 1);
    ::setenv("TOVEL_USER", "Nok", 1);  // the automatically made character's name
    engine::App app;
    add_lang(app);
    app.add_plugins(LoginPlugin{}, account_ui::AccountUiPlugin{});
    auto& world = app.world();
    // Nothing is typed or clicked: the switch alone has to get a guest account and a character and
    // ask to play.
    ASSERT_TRUE(run_until(app, [&] { return world.get_resource<PendingConnection>() != nullptr; }));
    ASSERT_TRUE(world.resource<account_ui::GuestAccount>().guest);
    ASSERT_TRUE(std::filesystem::exists(dir / "guest.ron"));
    // Kept as a copy, because binding replaces the stored session and the two are compared
    // afterwards.
    const std::string guest_session = world.resource<mall::AuthSession>().session;

    // The local player's appearance is what counts as entering the world; the reminder and the
    // bind window follow in the next frame.
    world.spawn(player::LocalPlayer{});
    app.update();
    const auto reminder = log_lines(app);
    ASSERT_EQ(reminder.size(), 1u);
    EXPECT_EQ(reminder[0], world.resource<shared::lang::Lang>().get("account.reminder"));
    EXPECT_TRUE(world.resource<account_ui::BindView>().open);
    // The switch's value is split at the comma, and the password part fills the confirmation as
    // well, so the two always match.
    EXPECT_EQ(world.resource<account_ui::BindView>().confirmation, "secret12");

    ASSERT_TRUE(run_until(app, [&] { return !world.resource<account_ui::BindView>().busy(); }));
    EXPECT_EQ(service.count("guest/claim"), 1u);
    EXPECT_FALSE(world.resource<account_ui::BindView>().open);
    EXPECT_FALSE(world.resource<account_ui::GuestAccount>().guest);
    EXPECT_NE(world.resource<mall::AuthSession>().session, guest_session);
    EXPECT_FALSE(std::filesystem::exists(dir / "guest.ron"));
    EXPECT_EQ(log_lines(app).back(), "Account bound. Log in as Somchai from now on");
    const auto claims = service.requests();
    // The name reaches the service without the blanks it had in the switch.
    EXPECT_NE(claims.back().body.find("\"username\": \"Somchai\""), std::string::npos) << claims.back().body;
}

TEST_F(LoginScreenApp, binding_checks_and_refusals_keep_the_window_with_the_message) {
    engine::App app;
    add_lang(app);
    app.add_plugins(account_ui::AccountUiPlugin{});
    auto& world = app.world();
    app.update();
    auto& view = world.resource_mut<account_ui::BindView>();
    view.open = true;
    view.name = "Somchai";
    // Five characters is too short, and the confirmation matches, so length is the only thing
    // wrong. The check comes before any request, which is why the made-up session does not matter
    // and the view is not busy.
    view.password = "12345";
    view.confirmation = "12345";
    view.submit("no-session", {});
    EXPECT_EQ(view.message, "account.bind.short_password");
    EXPECT_FALSE(view.busy());

    // A bound account's session: the service says it is no guest, which also clears the flag.
    const std::string session = service.add_account("already", "secret1");
    // Set against the truth on purpose, to show that the service's refusal corrects it.
    world.resource_mut<account_ui::GuestAccount>().guest = true;
    view.password = view.confirmation = "secret12";
    view.submit(session, {});
    ASSERT_TRUE(run_until(app, [&] { return !view.busy(); }));
    EXPECT_TRUE(view.open);
    EXPECT_EQ(view.message, "account.bind.not_guest");
    EXPECT_FALSE(world.resource<account_ui::GuestAccount>().guest);
}

TEST_F(LoginScreenApp, top_up_opens_the_page_or_says_why_not) {
    engine::App app;
    add_lang(app);
    app.add_plugins(mall::TopUpPlugin{});
    auto& world = app.world();
    const mall::AuthSession session{service.add_account("payer", "secret1")};
    std::string opened;
    // The last argument takes the place of opening a browser and notes the address instead. It
    // captures `opened` by reference, so that string has to outlive the request.
    mall::run_topup_request(world.resource_mut<mall::TopUp>(), session, {}, [&](std::string_view url) -> base::Status {
        opened = url;
        return {};
    });
    ASSERT_TRUE(run_until(app, [&] { return !world.resource<mall::TopUp>().pending; }));
    EXPECT_EQ(opened, "https://shop.dunmarsh.example/topup");
    EXPECT_EQ(log_lines(app), std::vector<std::string>{"The top-up page opened in your browser"});

    // With the service answering 503, the opener has nothing to open and the player is given the
    // reason in the log.
    service.set_fault("topup/link", {503, {}, 0, {}});
    mall::run_topup_request(world.resource_mut<mall::TopUp>(), session, {}, [](std::string_view) { return base::Status{}; });
    ASSERT_TRUE(run_until(app, [&] { return !world.resource<mall::TopUp>().pending; }));
    EXPECT_EQ(log_lines(app).back(), "Could not open the top-up page: top-ups are not open");
}

}  // namespace
