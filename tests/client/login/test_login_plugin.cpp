// The login plugin in a headless app against the account stand-in: a developer guest start goes
// from nothing to an accepted play answer, keeping the guest file on the way; a guest file that
// cannot be read, or cannot be written, stops on the form with the reason.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "login_app.hpp"
#include "client/login/login_plugin.hpp"

namespace {

using namespace client::login;

using LoginApp = StandinApp;

TEST_F(LoginApp, a_developer_guest_start_creates_plays_and_keeps_the_guest) {
    ::setenv("TOVEL_GUEST", "account", 1);
    ::setenv("TOVEL_USER", "Nok", 1);
    engine::App app;
    // The environment is set before the plugin is added, so the values are in place whenever the
    // plugin reads them.
    app.add_plugins(LoginPlugin{});
    auto& world = app.world();
    // The PendingConnection resource marks the end of the chain: it appears once the play answer
    // has been accepted, so the counts below are final for this run.
    ASSERT_TRUE(run_until(app, [&] { return world.get_resource<PendingConnection>() != nullptr; }));
    const auto& form = world.resource_mut<LoginForm>();
    EXPECT_TRUE(form.playing);
    EXPECT_EQ(service.count("guest"), 1u);
    EXPECT_EQ(service.count("characters"), 1u);
    EXPECT_EQ(service.count("play"), 1u);
    EXPECT_EQ(world.get_resource<PendingConnection>()->start.name, "Nok");
    EXPECT_TRUE(world.get_resource<PendingConnection>()->start.is_guest);
    // TOVEL_USER became the name to play under, while the account itself carries a guest_ name.
    // The two must not be mixed up.
    auto kept = load_guest_account();
    ASSERT_TRUE(kept);
    EXPECT_TRUE(kept->username.starts_with("guest_"));

    // The next start logs in with the kept guest instead of making another one.
    engine::App again;
    // The second app shares the service, the folder and the environment with the first. The counts
    // run on across both, so "guest" staying at 1 and "login" reaching 1 shows that the file was
    // used.
    again.add_plugins(LoginPlugin{});
    ASSERT_TRUE(run_until(again, [&] { return again.world().get_resource<PendingConnection>() != nullptr; }));
    EXPECT_EQ(service.count("guest"), 1u);
    EXPECT_EQ(service.count("login"), 1u);
}

TEST_F(LoginApp, a_guest_the_service_refuses_is_set_aside_and_the_screen_says_so) {
    // A well-formed file for an account the service does not know, so reading succeeds and the
    // refusal comes from the login call.
    ASSERT_TRUE(keep_guest_account({"guest_gone", "whatever"}));
    ::setenv("TOVEL_GUEST", "account", 1);
    engine::App app;
    app.add_plugins(LoginPlugin{});
    auto& world = app.world();
    // Not being busy is also true before the request goes out, so the login count is needed to
    // know that an answer has been handled.
    ASSERT_TRUE(run_until(app, [&] { return !world.resource_mut<LoginForm>().busy() && service.count("login") > 0; }));
    EXPECT_EQ(world.resource_mut<LoginForm>().error, "login.guest_lost");
    // The file is renamed and not deleted, so the old credentials can still be recovered.
    EXPECT_FALSE(std::filesystem::exists(dir / "guest.ron"));
    EXPECT_TRUE(std::filesystem::exists(dir / "guest.ron.bak"));
}

// Binary mode keeps every byte, including \r\n, for exact comparison. A file that cannot be opened
// reads as an empty string.
std::string slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_F(LoginApp, an_unreadable_guest_file_is_kept_aside_and_no_new_guest_is_written_over_it) {
    std::filesystem::create_directories(dir);
    // With guest.ron.bak already taken, the damaged file has to go to guest.ron.bak2, and the
    // earlier copy must survive.
    std::ofstream(dir / "guest.ron.bak") << "an earlier copy";
    const std::string damaged = "(\r\n    username: \"guest_123456\",\r\n    password: \"enc1:AAAA";  // cut short
    std::ofstream(dir / "guest.ron", std::ios::binary) << damaged;
    ::setenv("TOVEL_GUEST", "account", 1);
    ::setenv("TOVEL_USER", "Nok", 1);
    engine::App app;
    app.add_plugins(LoginPlugin{});
    auto& world = app.world();
    // The expected result is that no request is made, so there is no event to wait for. A fixed
    // number of updates gives a wrong request time to show up.
    for (int i = 0; i < 20; ++i) app.update();
    auto& form = world.resource_mut<LoginForm>();
    EXPECT_EQ(service.count("guest"), 0u) << "no account is made over the old one";
    EXPECT_FALSE(form.busy());
    EXPECT_FALSE(form.playing);
    EXPECT_EQ(form.error, "login.guest_unreadable");
    EXPECT_FALSE(std::filesystem::exists(dir / "guest.ron"));
    EXPECT_EQ(slurp(dir / "guest.ron.bak2"), damaged);
    EXPECT_EQ(slurp(dir / "guest.ron.bak"), "an earlier copy");

    // Tapping again makes a new guest, kept in a fresh file; the copies stay as they were.
    send_request(form, *play_as_guest(form), world.resource<AccountAccess>());
    // The damaged file was moved away above, so this request finds no stored guest and asks for a
    // new one: the count goes from 0 to 1.
    ASSERT_TRUE(run_until(app, [&] { return world.get_resource<PendingConnection>() != nullptr; }));
    EXPECT_EQ(service.count("guest"), 1u);
    ASSERT_TRUE(load_guest_account());
    EXPECT_EQ(slurp(dir / "guest.ron.bak2"), damaged);
    EXPECT_EQ(slurp(dir / "guest.ron.bak"), "an earlier copy");
}

TEST_F(LoginApp, a_guest_that_cannot_be_kept_waits_on_the_character_list_with_the_notice) {
    // A file where the settings folder should be: nothing can be written there.
    std::filesystem::create_directories(dir);
    // A path that runs through a regular file can be neither created nor opened, whatever the
    // user's rights, so the save fails reliably.
    std::ofstream(dir / "not_a_folder") << "x";
    ::setenv("TOVEL_SETTINGS", (dir / "not_a_folder" / "settings.ron").c_str(), 1);
    ::setenv("TOVEL_GUEST", "account", 1);
    ::setenv("TOVEL_USER", "Nok", 1);
    engine::App app;
    app.add_plugins(LoginPlugin{});
    auto& world = app.world();
    auto& form = world.resource_mut<LoginForm>();
    ASSERT_TRUE(run_until(app, [&] { return service.count("guest") == 1 && !form.busy(); }));
    // These further updates would let an automatic play go ahead. The zero counts below show that
    // the unsaved guest holds it back.
    for (int i = 0; i < 20; ++i) app.update();
    EXPECT_EQ(form.error, "login.guest_unsaved");
    // The account exists on the service even though its file could not be written, so the session
    // is kept and the player can still go on.
    ASSERT_TRUE(form.session) << "the character list shows the notice";
    EXPECT_FALSE(form.playing);
    EXPECT_EQ(service.count("characters"), 0u);
    EXPECT_EQ(service.count("play"), 0u);
}

TEST_F(LoginApp, a_service_that_never_answers_frees_the_screen_with_unreachable) {
    ::setenv("TOVEL_USER", "alice", 1);
    ::setenv("TOVEL_PASS", "secret1", 1);
    ::setenv("TOVEL_AUTH_URL", "http://127.0.0.1:1/a", 1);
    engine::App app;
    app.add_plugins(LoginPlugin{});
    auto& world = app.world();
    ASSERT_TRUE(run_until(app, [&] { return !world.resource_mut<LoginForm>().busy(); }));
    // The error shows that the request was tried and failed, which the form not being busy would
    // not prove alone.
    EXPECT_EQ(world.resource_mut<LoginForm>().error, "login.unreachable");
    // The failure must also end the automatic start, or the screen would not be left to the
    // player.
    EXPECT_FALSE(world.resource_mut<LoginForm>().auto_play);
}

}  // namespace
