// Reply records read strictly, and the guest file: exact text, sealed password, plain passwords
// still read and sealed on the way, a damaged file told from a missing one and kept aside.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include "client/login/login_guest.hpp"
#include "client/login/login_records.hpp"
#include "os/secret.hpp"

namespace {

using namespace client::login;

// A reply may be an object with its keys in any order or an array with its values in field order.
// Unknown keys are skipped, however deep their values. A repeated or missing required field is an
// error, and so is null for is_guest, though guest may be null.
TEST(ReplyRecords, session_replies_read_by_the_strict_rules) {
    struct Case {
        const char* text;
        const char* error;  // empty: reads
    };
    // The level cases mark the integer rule: 3.0 and 1e2 are refused for their spelling although
    // their values are whole, and 2147483648 is one more than a 32-bit signed integer holds.
    // Errors inside nested values begin with the path to them, such as characters[0].level.
    const Case cases[] = {
        {R"({"session":"s","characters":[]})", ""},
        {R"({"characters":[{"level":2,"name":"A","id":-5}],"session":"s","is_guest":true,"guest":null})", ""},
        {R"(["s",[[1,"A",2]],false,["g","p"]])", ""},
        {R"(["s",[]])", ""},
        {R"({"session":"s","characters":[],"x":{"deep":[1,{"y":null}]}})", ""},
        {" \n{\"session\":\"s\",\"characters\":[]}\r\n\t", ""},
        {R"({"session":"s"})", "missing field `characters` in struct SessionReply"},
        {R"(["s"])", "missing field `characters` in struct SessionReply"},
        {R"({"session":"s","characters":[],"session":"t"})", "duplicate field `session` in struct SessionReply"},
        {R"({"session":"s","characters":[],"is_guest":null})", "is_guest: expected a boolean, found null"},
        {R"({"session":"s","characters":[{"id":1,"name":"A","level":3.0}]})", "characters[0].level: 3.0 is not a plain integer"},
        {R"({"session":"s","characters":[{"id":1,"name":"A","level":2147483648}]})", "characters[0].level: 2147483648 is out of range"},
        {R"({"session":"s","characters":[{"id":1,"name":"A","level":1e2}]})", "not a plain integer"},
        {R"({"session":"s","characters":["A"]})", "characters[0]: invalid type: a string, expected struct CharacterSummary"},
        {R"({"session":"s","characters":[],"guest":{"username":"u"}})", "guest: missing field `password` in struct GuestLogin"},
        {R"("session")", "invalid type: a string, expected struct SessionReply"},
        {R"({"session":"s","characters":[]} x)", "expected end of input"},
        {"", "parse error at line 1, column 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto r = read_session_reply(c.text);
        if (*c.error == '\0') {
            EXPECT_TRUE(r) << r.error();
        } else {
            ASSERT_FALSE(r);
            // Matching a part of the message lets a case name just the piece it cares about, such
            // as "not a plain integer" without its path.
            EXPECT_NE(r.error().find(c.error), std::string::npos) << r.error();
        }
    }
    // Outer values come in field order: session, characters, is_guest, guest. The guest inside is
    // an object with password first, which shows that both forms can be mixed and that keys are
    // matched by name. A negative id is allowed.
    auto full = read_session_reply(R"(["s",[[-5,"A",2]],true,{"password":"p","username":"g"}])");
    ASSERT_TRUE(full);
    EXPECT_EQ(*full, (SessionReply{"s", {{-5, "A", 2}}, true, GuestLogin{"g", "p"}}));
}

TEST(ReplyRecords, play_replies_need_name_and_token_only) {
    auto bare = read_play_reply(R"({"name":"A","token":"AAAA"})");
    ASSERT_TRUE(bare);
    // character_id and server are optional and come back as nullopt when left out.
    EXPECT_EQ(*bare, (PlayReply{std::nullopt, "A", "AAAA", std::nullopt}));
    // The largest signed 64-bit value must arrive exactly, which it would not if it passed through
    // a double. One more, further below, is refused instead of wrapping round.
    auto full = read_play_reply(R"([9223372036854775807,"A","T","127.0.0.1:5000"])");
    ASSERT_TRUE(full);
    EXPECT_EQ(full->character_id, INT64_MAX);
    EXPECT_EQ(full->server, "127.0.0.1:5000");
    // A null character_id counts as absent, so the error names the token and not the id.
    auto no_token = read_play_reply(R"({"name":"A","character_id":null})");
    ASSERT_FALSE(no_token);
    EXPECT_NE(no_token.error().find("missing field `token` in struct PlayReply"), std::string::npos);
    EXPECT_FALSE(read_play_reply(R"({"name":"A","token":"T","character_id":9223372036854775808})"));
    EXPECT_FALSE(read_play_reply(R"(["A","T"])"));  // values in field order: the id comes first
}

TEST(ReplyRecords, single_keys_are_strings_or_missing) {
    EXPECT_EQ(reply_string(R"({"session":"s","x":1})", "session"), "s");
    // A value of another type, a reply that is no object and text that is no JSON all give
    // nullopt, so callers cannot tell these cases from a missing key.
    EXPECT_EQ(reply_string(R"({"session":5})", "session"), std::nullopt);
    EXPECT_EQ(reply_string(R"(["session"])", "session"), std::nullopt);
    EXPECT_EQ(reply_string("not json", "session"), std::nullopt);
}

TEST(RequestBodies, keys_sort_by_bytes_and_strings_escape_only_what_json_needs) {
    EXPECT_EQ(write_body({}), "{}");
    // Byte order puts "B" (0x42) before "a" (0x61). The slash and 0x7f go out unescaped, since
    // JSON requires escapes only for quotes, backslashes and characters below 0x20.
    EXPECT_EQ(write_body({{"b", std::string("x")}, {"B", std::int64_t{-3}}, {"a", std::string("/\x7f")}}),
              "{\n  \"B\": -3,\n  \"a\": \"/\x7f\",\n  \"b\": \"x\"\n}");
    EXPECT_EQ(json_string(std::string("\0\x1f\"\\", 4)), "\"\\u0000\\u001f\\\"\\\\\"");
}

class GuestFile : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes that run at the same time apart, and the removal
        // clears what an aborted run may have left. The "deeper" folder is not created here, so a
        // test that saves first also proves that saving makes the folder.
        dir = std::filesystem::temp_directory_path() / ("guest_test_" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir);
        ::setenv("TOVEL_SETTINGS", (dir / "deeper" / "settings.ron").c_str(), 1);
    }
    void TearDown() override {
        ::unsetenv("TOVEL_SETTINGS");
        std::filesystem::remove_all(dir);
    }
    static std::string slurp(const std::filesystem::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static unsigned mode_of(const std::filesystem::path& p) {
        // Zeroed so that a failed stat gives mode 0, which cannot pass for 0600. The mask drops
        // the file type bits.
        struct stat st{};
        ::stat(p.c_str(), &st);
        return st.st_mode & 0777;
    }
    std::filesystem::path dir;
};

TEST_F(GuestFile, is_written_in_its_exact_form_with_the_password_sealed_and_private) {
    // guest_file_text writes the password as it is given; sealing happens before it, in
    // keep_guest_account. The lines end in \r\n and nothing follows the closing parenthesis.
    EXPECT_EQ(guest_file_text({"guest_1", "enc1:AB=="}), "(\r\n    username: \"guest_1\",\r\n    password: \"enc1:AB==\",\r\n)");
    // The quote and the backslash need escaping in the file, so a wrong escape would show up when
    // the account is read back.
    ASSERT_TRUE(keep_guest_account({"guest_\"1", "pa\\ss"}));
    auto file = dir / "deeper" / "guest.ron";
    std::string text = slurp(file);
    EXPECT_TRUE(text.starts_with("(\r\n    username: \"guest_\\\"1\",\r\n    password: \"enc1:")) << text;
    EXPECT_TRUE(text.ends_with("\",\r\n)"));
    // This is how the plain password would look in the file if it had been written unsealed, with
    // its backslash doubled.
    EXPECT_EQ(text.find("pa\\\\ss"), std::string::npos);
    EXPECT_EQ(mode_of(file), 0600u);
    // The key opens the sealed password, so it has to be as private as the file it protects.
    EXPECT_EQ(mode_of(dir / "deeper" / "secret.key"), 0600u);
    // No temporary file may stay behind after a successful save.
    EXPECT_FALSE(std::filesystem::exists(dir / "deeper" / "guest.ron.tmp"));
    EXPECT_EQ(load_guest_account(), (Credentials{"guest_\"1", "pa\\ss"}));
}

TEST_F(GuestFile, a_plain_password_still_logs_in_and_is_sealed_on_reading) {
    std::filesystem::create_directories(dir / "deeper");
    // Tests what the reader tolerates: a struct name, a comment, fields in another order, an
    // unknown field and no trailing comma.
    std::ofstream(dir / "deeper" / "guest.ron") << "Credentials( // old client\n password: \"plain1\", username: \"g\", extra: 5 )";
    // Loading also writes here: the first call returns the plain password and replaces the file
    // with a sealed one. The second call below gets the same account through the seal.
    EXPECT_EQ(load_guest_account(), (Credentials{"g", "plain1"}));
    EXPECT_NE(slurp(dir / "deeper" / "guest.ron").find("password: \"enc1:"), std::string::npos);
    EXPECT_EQ(load_guest_account(), (Credentials{"g", "plain1"}));
}

TEST_F(GuestFile, unreadable_records_and_foreign_seals_count_as_no_account) {
    std::filesystem::create_directories(dir / "deeper");
    EXPECT_EQ(load_guest_account(), std::nullopt);  // no file
    std::ofstream(dir / "deeper" / "guest.ron") << "(username: \"g\")";
    // A record without its password gives the same nullopt as a missing file. load_guest_account
    // does not tell them apart; read_guest_account does.
    EXPECT_EQ(load_guest_account(), std::nullopt);
    ASSERT_TRUE(keep_guest_account({"g", "secret"}));
    // The file is whole, but without the key that sealed it the password cannot be recovered.
    std::filesystem::remove(dir / "deeper" / "secret.key");
    EXPECT_EQ(load_guest_account(), std::nullopt);
}

TEST_F(GuestFile, a_refused_account_is_set_aside_not_deleted) {
    ASSERT_TRUE(keep_guest_account({"g", "first1"}));
    auto aside = set_guest_account_aside();
    // There are two layers to check: the outer one fails when the move fails, the inner one is
    // empty when there was no file to move.
    ASSERT_TRUE(aside && *aside);
    EXPECT_EQ((*aside)->filename(), "guest.ron.bak");
    ASSERT_TRUE(keep_guest_account({"g", "second"}));
    auto again = set_guest_account_aside();
    ASSERT_TRUE(again && *again);
    EXPECT_EQ((*again)->filename(), "guest.ron.bak2");
    // The first copy still opens after a second save, so setting an account aside must leave a
    // working key where it is, and later saves must reuse it.
    EXPECT_EQ(load_guest_account_at(**aside), (Credentials{"g", "first1"}));
    EXPECT_EQ(load_guest_account(), std::nullopt);
    EXPECT_EQ(read_guest_account(), StoredGuest(NoGuestFile{}));
    auto nothing = set_guest_account_aside();
    // Having no file to set aside is a success with an empty result, not an error.
    ASSERT_TRUE(nothing);
    EXPECT_FALSE(*nothing);
}

// Each way the file stops opening: it reads as unreadable, not as no account, and setting it
// aside keeps its bytes exactly (a key file that is no key goes too), after which a new guest is
// kept and reads back.
TEST_F(GuestFile, a_damaged_file_or_key_is_unreadable_and_goes_aside_whole) {
    const auto folder = dir / "deeper";
    const auto file = folder / "guest.ron", key = folder / "secret.key";
    // protect makes a key file where none exists, so this yields a valid key that did not seal the
    // guest file. Renaming it puts it in place of the right one.
    auto other_key = [&] {
        auto elsewhere = dir / "other.key";
        EXPECT_TRUE(os::secret::protect("x", elsewhere));
        std::filesystem::rename(elsewhere, key);
    };
    struct Case {
        const char* name;
        std::function<void()> damage;
        // True only where the key file itself is unusable. A valid key that merely does not fit
        // stays where it is.
        bool key_goes_aside;
    };
    const Case cases[] = {
        {"garbage", [&] { std::ofstream(file, std::ios::binary) << std::string("\0\xff not ron", 10); }, false},
        {"cut short", [&] { std::filesystem::resize_file(file, std::filesystem::file_size(file) / 2); }, false},
        {"sealed under another key", other_key, false},
        {"key cut short", [&] { std::filesystem::resize_file(key, 5); }, true},
        {"key gone", [&] { std::filesystem::remove(key); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty folder, or the copies of the case before would push the
        // names on to .bak2.
        std::filesystem::remove_all(dir);
        ASSERT_TRUE(keep_guest_account({"guest_7", "first1"}));
        c.damage();
        // Taken after the damage, since these are the bytes that must survive. A missing key is
        // recorded as empty text and is not compared later.
        const std::string damaged = slurp(file);
        const std::string damaged_key = std::filesystem::exists(key) ? slurp(key) : "";
        EXPECT_TRUE(std::holds_alternative<UnreadableGuest>(read_guest_account()));
        // Reading may rewrite a file that holds a plain password, but one it cannot open must stay
        // untouched until it is set aside.
        EXPECT_EQ(slurp(file), damaged) << "reading changes nothing";

        auto aside = set_guest_account_aside();
        ASSERT_TRUE(aside && *aside);
        EXPECT_EQ(**aside, folder / "guest.ron.bak");
        EXPECT_EQ(slurp(folder / "guest.ron.bak"), damaged);
        EXPECT_EQ(std::filesystem::exists(folder / "secret.key.bak"), c.key_goes_aside);
        if (c.key_goes_aside) {
            EXPECT_EQ(slurp(folder / "secret.key.bak"), damaged_key);
        }

        // Saving must work after every kind of damage: it makes a new key where none is left and
        // uses the one in place otherwise. The set-aside copy must not change with it.
        ASSERT_TRUE(keep_guest_account({"guest_8", "second"}));
        EXPECT_EQ(read_guest_account(), StoredGuest(Credentials{"guest_8", "second"}));
        EXPECT_EQ(slurp(folder / "guest.ron.bak"), damaged);
    }
}

TEST_F(GuestFile, without_a_settings_path_nothing_is_kept) {
    ::unsetenv("TOVEL_SETTINGS");
    ::setenv("HOME", "", 1);
    ::unsetenv("XDG_CONFIG_HOME");
    // With no settings variable, an empty HOME and no XDG folder there is nowhere to write. Saving
    // reports that as an error, while loading just finds no account.
    auto st = keep_guest_account({"g", "p"});
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error(), "no place for settings");
    EXPECT_EQ(load_guest_account(), std::nullopt);
}

TEST(Secrets, seal_and_open_round_trip_and_refuse_tampering) {
    auto key = std::filesystem::temp_directory_path() / ("secret_test_" + std::to_string(::getpid()) + ".key");
    // The key file need not exist beforehand: protect creates it, and unprotect must be given the
    // same path.
    auto sealed = os::secret::protect("hunter2", key);
    ASSERT_TRUE(sealed);
    EXPECT_TRUE(os::secret::is_protected(*sealed));
    EXPECT_EQ(os::secret::unprotect(*sealed, key).value(), "hunter2");
    std::string bad = *sealed;
    // Swaps one character for A, or for B if it was A already, so the text differs whatever the
    // seal produced.
    bad[bad.size() - 3] = bad[bad.size() - 3] == 'A' ? 'B' : 'A';
    EXPECT_FALSE(os::secret::unprotect(bad, key));
    // The right prefix is not enough: a body that cannot be decoded is an error as well.
    EXPECT_FALSE(os::secret::unprotect("enc1:%%%", key));
    std::filesystem::remove(key);
}

}  // namespace
