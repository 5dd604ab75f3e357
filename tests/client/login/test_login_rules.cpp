// Binding checks, touch controls and the network start's settings.
#include <gtest/gtest.h>

#include "client/login/account_bind.hpp"
#include "client/login/login_connect.hpp"
#include "client/login/touch_rules.hpp"
#include "shared/lang.hpp"

namespace {

TEST(BindChecks, names_passwords_and_confirmations_are_checked_in_order) {
    using client::account_ui::check_bind_form;
    struct Case {
        const char* name;
        const char* password;
        const char* confirmation;
        const char* key;  // empty: passes
    };
    // Spaces around a name are trimmed, but a space inside it is refused. Two letters are too few
    // and seventeen too many. The guest_ prefix is refused in any letter case, while guest12
    // passes because it has no underscore. Passwords count characters, not bytes: five digits fail
    // and six Thai letters pass. They are not trimmed, so "secret " does not match "secret".
    const Case cases[] = {
        {"  alice  ", "secret", "secret", ""},
        {"ab", "secret", "secret", "account.bind.bad_name"},
        {"abcdefghijklmnopq", "secret", "secret", "account.bind.bad_name"},
        {"GuEsT_x", "secret", "secret", "account.bind.bad_name"},
        {"guest12", "secret", "secret", ""},
        {"ali ce", "secret", "secret", "account.bind.bad_name"},
        {"ali-ce", "secret", "secret", "account.bind.bad_name"},
        {"\xe0\xb8\xaa\xe0\xb8\xa1\xe0\xb8\x8a\xe0\xb8\xb2\xe0\xb8\xa2", "secret", "secret", ""},  // Thai letters
        {"alice", "12345", "12345", "account.bind.short_password"},
        {"alice", "\xe0\xb8\x81\xe0\xb8\x82\xe0\xb8\x83\xe0\xb8\x84\xe0\xb8\x85\xe0\xb8\x86",
         "\xe0\xb8\x81\xe0\xb8\x82\xe0\xb8\x83\xe0\xb8\x84\xe0\xb8\x85\xe0\xb8\x86", ""},  // six characters
        {"alice", "secret", "secret ", "account.bind.mismatch"},
    };
    for (const auto& c : cases) {
        auto got = check_bind_form(c.name, c.password, c.confirmation);
        // A passing form gives no key, turned into empty text here to match the table.
        EXPECT_EQ(std::string(got.value_or("")), c.key) << c.name;
    }
    using client::account_ui::parse_open_bind;
    // Only the first comma separates, so a password may contain commas. Without a comma the whole
    // text is the name and the password stays empty.
    EXPECT_EQ(parse_open_bind("bob,pass,word"), (client::account_ui::BindFill{"bob", "pass,word"}));
    EXPECT_EQ(parse_open_bind("bob"), (client::account_ui::BindFill{"bob", ""}));
}

TEST(BindChecks, answers_close_the_window_or_keep_it_with_the_message) {
    using client::account_ui::bind_effects;
    // The first argument is the new session on success, the second the message key on failure.
    auto bound = bind_effects(std::string("s2"), "");
    EXPECT_TRUE(bound.forget_guest_file && bound.clear_guest_flag && bound.close_and_reset);
    EXPECT_EQ(bound.new_session, "s2");
    // The service says the account is no guest any more, so the stored guest file and the flag are
    // out of date and must go, although the bind itself failed. The window stays open to show why.
    auto already = bind_effects(std::nullopt, "account.bind.not_guest");
    EXPECT_TRUE(already.forget_guest_file && already.clear_guest_flag);
    EXPECT_FALSE(already.close_and_reset);
    EXPECT_EQ(already.message, "account.bind.not_guest");
    // A taken name changes nothing about the guest, who can try another name, so the file and the
    // flag must be kept.
    auto taken = bind_effects(std::nullopt, "login.taken");
    EXPECT_FALSE(taken.forget_guest_file || taken.clear_guest_flag || taken.close_and_reset);
    EXPECT_EQ(taken.message, "login.taken");
}

TEST(Touch, buttons_scale_and_scripted_taps) {
    using namespace client::touch;
    // Buttons are checked by position, so inserting or reordering entries in the table breaks
    // these lines.
    EXPECT_EQ(buttons()[5].key, "Enter");
    EXPECT_EQ(buttons()[5].label_size, 15);
    EXPECT_EQ(buttons()[8].key, "O");
    // 540 gives 0.9. The same ratio would give 0.5 for 300 and 1.8 for 1080, but the results are
    // held at 0.7 and 1.0.
    EXPECT_FLOAT_EQ(fit_scale(540), 0.9f);
    EXPECT_FLOAT_EQ(fit_scale(300), 0.7f);
    EXPECT_FLOAT_EQ(fit_scale(1080), 1.0f);
    EXPECT_NEAR(kButtonPx / fit_scale(540), 55.6f, 0.05f);
    // A difference of 0.005 is ignored and one of 0.02 counts, so tiny size changes do not trigger
    // a rescale.
    EXPECT_FALSE(scale_changed(0.9f, 0.905f));
    EXPECT_TRUE(scale_changed(0.9f, 0.92f));

    // Entries without two numbers are dropped and spaces are ignored. The remaining taps close up,
    // so "300 , 400" has index 1 although it stood fourth.
    auto taps = parse_test_taps("100,200; broken ;x,1; 300 , 400");
    EXPECT_EQ(taps, (std::vector<Tap>{{100, 200}, {300, 400}}));
    // An event is reported only in the frame whose step of dt passes its time. Tap 0 starts at 6
    // s: at 6.005 the frame before was at about 5.988, so it fires, and at 6.1 it is long past.
    // The end fires at 6.21, about 0.2 s after the start. Tap 1 follows a second later, and at
    // 8.01 there is no third tap to start.
    const double dt = 1.0 / 60;
    using K = TapEvent::Kind;
    EXPECT_EQ(tap_event(5.99, dt, 2), std::nullopt);
    EXPECT_EQ(tap_event(6.005, dt, 2), (TapEvent{K::Start, 0}));
    EXPECT_EQ(tap_event(6.1, dt, 2), std::nullopt);
    EXPECT_EQ(tap_event(6.21, dt, 2), (TapEvent{K::End, 0}));
    EXPECT_EQ(tap_event(7.01, dt, 2), (TapEvent{K::Start, 1}));
    EXPECT_EQ(tap_event(8.01, dt, 2), std::nullopt);
}

TEST(NetworkStart, presets_protocol_id_and_the_development_key) {
    using namespace client::login;
    EXPECT_EQ(link_preset("good")->latency_ms, 40);
    EXPECT_EQ(link_preset("poor")->loss, 0.1);
    // Preset names match exactly: another letter case, a trailing space or empty text finds none.
    EXPECT_FALSE(link_preset("Good"));
    EXPECT_FALSE(link_preset("good "));
    EXPECT_FALSE(link_preset(""));
    EXPECT_EQ(game_protocol_id(), 0x746f76656c5f6d6dULL);
    // A negative input gives 1, so it cannot wrap into a huge unsigned id. A positive one passes
    // unchanged.
    EXPECT_EQ(direct_client_id(-5), 1u);
    EXPECT_EQ(direct_client_id(1'700'000'000'123'456'789), 1'700'000'000'123'456'789u);
    // Tests run in developer builds: the key is there and makes a token for the server.
    ASSERT_TRUE(development_key());
    auto token = direct_token(net::Address::loopback(5000), 42);
    ASSERT_TRUE(token) << token.error();
    // Reading takes no key, so this checks the open part of the token, where the protocol id has
    // to equal the client's own.
    auto read = net::netcode::read_connect_token(*token);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->protocol_id, game_protocol_id());
}

}  // namespace

namespace {

TEST(LanguageKeys, every_key_the_login_shows_is_in_both_tables) {
    // The list is kept by hand: a key the login starts to show is checked only once it is added
    // here.
    const char* keys[] = {"login.busy", "login.wrong", "login.invalid", "login.no_slot", "login.taken",
                          "login.name_invalid", "login.name_taken", "login.expired", "login.server_error",
                          "login.unreachable", "login.guest_lost", "login.guest_unreadable",
                          "login.guest_unreadable_stays", "login.guest_unsaved", "account.bind.bad_name",
                          "account.bind.short_password", "account.bind.mismatch", "account.bind.not_guest",
                          "account.bind.done", "account.reminder", "name.error.length", "name.error.rude",
                          "game.title", "login.title", "login.username", "login.password", "login.login",
                          "login.register", "login.guest", "login.back", "login.characters", "login.level",
                          "login.new_name", "login.name_empty", "login.create", "login.empty_slot", "patch.title", "patch.update_required",
                          "patch.blocked_title", "patch.updated", "patch.offline", "account.bind.title",
                          "account.bind.intro", "account.bind.confirm", "account.bind.submit", "mall.topup_opening",
                          "mall.topup_failed"};
    for (const char* code : {"th", "en"}) {
        // A table that fails to load ends the test at once, so a broken "th" table leaves "en"
        // unchecked.
        auto table = shared::lang::load_table(code);
        ASSERT_TRUE(table) << table.error();
        // EXPECT lets the loop go on, so one run names all the keys a table lacks.
        for (const char* k : keys) EXPECT_TRUE(table->contains(k)) << code << " " << k;
    }
}

}  // namespace
