// The login flow: developer start switches, what each answer does to the form, and the form's
// actions.
#include <gtest/gtest.h>

#include "client/login/login_flow.hpp"
#include "net/netcode.hpp"

namespace {

using namespace client::login;

// Makes a real token, since applying a play reply decodes and reads it before the game may start.
// value() throws if generation fails, which fails the calling test.
std::string token_text(const net::Address& server) {
    net::netcode::TokenParams p;
    p.protocol_id = 1;
    p.client_id = 2;
    p.servers = {server};
    return net::netcode::to_base64(net::netcode::generate_connect_token(p).value());
}

// A guest file in memory: what it reads as, and what the flow kept and set aside.
struct Recorder {
    // This plays the file's contents. Keeping and setting aside change it, so later reads in a
    // test see what earlier steps did.
    StoredGuest stored = NoGuestFile{};
    bool set_aside_fails = false;
    bool keep_fails = false;
    std::vector<Credentials> kept;
    int set_aside = 0;
    bool held_elsewhere = false;  // another game holds the guest file
    // The functions capture this recorder, so it must outlive the store. Each call returns a new
    // store over the same record, which lets a test pass a fresh one at every step.
    GuestStore store() {
        GuestStore s;
        // No value means the hold was not obtained; an empty hold is enough to count as having it.
        s.hold = [this] { return held_elsewhere ? std::nullopt : std::optional<GuestHold>(GuestHold{}); };
        s.read = [this] { return stored; };
        s.keep = [this](const Credentials& c) -> base::Status {
            // A failed write returns before anything is recorded, so the list holds only
            // credentials that were really kept and the stored guest stays as it was.
            if (keep_fails) return base::error("/ro/guest.ron.tmp: Read-only file system");
            kept.push_back(c);
            stored = c;
            return {};
        };
        s.set_aside = [this]() -> base::Result<std::optional<std::filesystem::path>> {
            // Counted before the failure check, so this is the number of attempts, including those
            // that could not move the file.
            ++set_aside;
            if (set_aside_fails) return base::error("guest.ron: cannot move it");
            // Once moved, the file is gone, so the next read finds no guest and a new one may be
            // made.
            stored = NoGuestFile{};
            return std::optional<std::filesystem::path>("guest.ron.bak");
        };
        return s;
    }
};

// Switches by position; nullptr leaves one unset.
StartSwitches sw(const char* user, const char* pass = nullptr, const char* reg = nullptr, const char* guest = nullptr,
                 bool bot = false) {
    StartSwitches s;
    // A null pointer leaves the switch unset, which differs from a switch set to an empty text.
    auto opt = [](const char* v) { return v ? std::optional<std::string>(v) : std::nullopt; };
    s.user = opt(user);
    s.pass = opt(pass);
    s.register_ = opt(reg);
    s.guest = opt(guest);
    s.bot = bot;
    return s;
}

// The server used when a play reply names none that can be read.
const net::Address kFallback = net::Address::loopback(5000);

TEST(LoginStart, switches_choose_how_the_session_begins) {
    const StoredGuest none = NoGuestFile{};
    const StoredGuest stored = Credentials{"guest_9", "pw"};
    const StoredGuest unreadable = UnreadableGuest{"guest.ron: expected '('"};
    // The last two fields have defaults, so only the rows about an unreadable guest file spell
    // them out.
    struct Case {
        const char* name;
        StartSwitches s;
        StoredGuest guest;
        std::optional<AccountRequest> request;
        bool auto_play, stored_guest, direct;
        std::optional<std::string> error = {};
        bool set_aside_fails = false;
    };
    // The rows also fix the precedence: a user with a password beats the bot switch, and only the
    // exact text "1" turns a login into a registration. Guest "account" goes through the service,
    // while guest "1" skips it and dials directly.
    const Case cases[] = {
        {"nothing: the form", sw(nullptr), none, std::nullopt, false, false, false},
        {"user alone does not log in", sw("u"), none, std::nullopt, false, false, false},
        {"user and pass log in untrimmed", sw(" u ", "p "), none, LoginRequest{" u ", "p "}, true, false, false},
        {"register only with exactly 1", sw("u", "p", "1"), none, RegisterRequest{"u", "p"}, true, false, false},
        {"register with another text logs in", sw("u", "p", "yes"), none, LoginRequest{"u", "p"}, true, false, false},
        {"guest account without a file", sw(nullptr, nullptr, nullptr, "account"), none, GuestRequest{}, true, false, false},
        {"guest account with a file", sw(nullptr, nullptr, nullptr, "account"), stored, LoginRequest{"guest_9", "pw"}, true, true, false},
        {"guest account with an unreadable file: aside, and the form says so", sw(nullptr, nullptr, nullptr, "account"),
         unreadable, std::nullopt, false, false, false, "login.guest_unreadable"},
        {"an unreadable file that cannot be moved stays, and no guest is made", sw(nullptr, nullptr, nullptr, "account"),
         unreadable, std::nullopt, false, false, false, "login.guest_unreadable_stays", true},
        {"guest 1 dials directly", sw(nullptr, nullptr, nullptr, "1"), none, std::nullopt, false, false, true},
        {"bot dials directly", sw(nullptr, nullptr, nullptr, nullptr, true), none, std::nullopt, false, false, true},
        {"credentials win over bot", sw("u", "p", nullptr, nullptr, true), none, LoginRequest{"u", "p"}, true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Recorder rec;
        rec.stored = c.guest;
        rec.set_aside_fails = c.set_aside_fails;
        auto plan = plan_start(c.s, rec.store());
        EXPECT_EQ(plan.request.has_value(), c.request.has_value());
        // The index tells which kind of request was planned. The guard keeps a missing request,
        // already reported above, from being dereferenced.
        if (plan.request && c.request) {
            EXPECT_EQ(plan.request->index(), c.request->index());
        }
        // Only logins have their texts compared, which is how the row with spaces proves that
        // switches are passed on untrimmed.
        if (auto* l = plan.request ? std::get_if<LoginRequest>(&*plan.request) : nullptr) {
            EXPECT_EQ(l->username, std::get<LoginRequest>(*c.request).username);
            EXPECT_EQ(l->password, std::get<LoginRequest>(*c.request).password);
        }
        EXPECT_EQ(plan.auto_play, c.auto_play);
        EXPECT_EQ(plan.stored_guest, c.stored_guest);
        EXPECT_EQ(plan.direct, c.direct);
        EXPECT_EQ(plan.error, c.error);
        // In this table an error appears just in the unreadable file rows, and both try to set the
        // file aside once, even the one where the move fails.
        EXPECT_EQ(rec.set_aside, c.error ? 1 : 0);
        // Planning writes no guest; that waits for the service's answer.
        EXPECT_TRUE(rec.kept.empty());
    }
    LoginForm form;
    form.username = "typed";
    // The user switch names the character if set, otherwise the username in the form does.
    EXPECT_EQ(auto_character_name(form, sw("dev")), "dev");
    EXPECT_EQ(auto_character_name(form, sw(nullptr)), "typed");
}

// Runs the automatic path as three answers in a row on one form: a session without characters
// sends a create, a session with characters sends a play, and the play reply starts the game.
TEST(LoginAnswers, auto_play_creates_then_plays_and_keeps_a_new_guest) {
    Recorder rec;
    LoginForm form;
    form.auto_play = true;
    form.username = "Nok";
    form.password = "secret";
    // An empty character list together with a guest login is what a newly made guest receives.
    SessionReply fresh{"s1", {}, true, GuestLogin{"guest_5", "gp"}};
    auto first = apply_answer(form, fresh, {}, kFallback, rec.store());
    ASSERT_EQ(rec.kept.size(), 1u);
    EXPECT_EQ(rec.kept[0], (Credentials{"guest_5", "gp"}));
    ASSERT_TRUE(first.send);
    EXPECT_EQ(std::get<CreateCharacterRequest>(*first.send).name, "Nok");
    // The typed password is cleared once a session exists.
    EXPECT_TRUE(form.password.empty());
    ASSERT_TRUE(form.session);
    EXPECT_FALSE(form.session->guest);  // the credentials live in the file only

    // With two characters to choose from, automatic play takes the first in the list, id 7.
    auto second = apply_answer(form, SessionReply{"s1", {{7, "Nok", 1}, {8, "B", 2}}, true, {}}, {}, kFallback, rec.store());
    ASSERT_TRUE(second.send);
    EXPECT_EQ(std::get<PlayRequest>(*second.send).character_id, 7);

    // The server text cannot be parsed, so the fallback is dialled, even though the token itself
    // names port 9. The session and the guest mark come from the form, not from this reply.
    auto played = apply_answer(form, PlayReply{7, "Nok", token_text(net::Address::loopback(9)), "not an address"}, {},
                               kFallback, rec.store());
    ASSERT_TRUE(played.play);
    EXPECT_TRUE(form.playing);
    EXPECT_EQ(played.play->server, kFallback);
    EXPECT_EQ(played.play->session, "s1");
    EXPECT_TRUE(played.play->is_guest);
    EXPECT_EQ(played.play->character_id, 7);
}

// The username supplies the character's name, and here it is empty. Automatic play is switched off
// so the player can type one, but the guest is still kept, because the account already exists at
// the service.
TEST(LoginAnswers, a_new_guest_without_a_name_waits_on_the_character_list_without_an_error) {
    Recorder rec;
    LoginForm form;
    form.auto_play = true;
    auto answer = apply_answer(form, SessionReply{"s1", {}, true, GuestLogin{"guest_6", "gp"}}, {}, kFallback, rec.store());
    EXPECT_FALSE(answer.send) << "an empty name is refused by the service: nothing to create yet";
    EXPECT_FALSE(form.auto_play);
    EXPECT_FALSE(form.error);
    ASSERT_TRUE(form.session);
    EXPECT_EQ(rec.kept.size(), 1u);
}

TEST(LoginAnswers, failures_set_the_error_and_a_refused_stored_guest_is_set_aside) {
    Recorder rec;
    LoginForm form;
    form.auto_play = true;
    // Marks the running login as made with the guest file's credentials, which turns a "wrong"
    // answer into a lost guest. The mark is cleared with that answer, so a second refusal is an
    // ordinary one.
    form.stored_guest = true;
    apply_answer(form, FailedOutcome{"login.wrong"}, {}, kFallback, rec.store());
    EXPECT_EQ(rec.set_aside, 1);
    EXPECT_EQ(form.error, "login.guest_lost");
    EXPECT_FALSE(form.auto_play);
    EXPECT_FALSE(form.stored_guest);

    apply_answer(form, FailedOutcome{"login.wrong"}, {}, kFallback, rec.store());
    EXPECT_EQ(rec.set_aside, 1);  // only the stored guest's refusal touches the file
    EXPECT_EQ(form.error, "login.wrong");

    // A taken name says nothing about the session, so the player stays logged in; an expired one
    // drops the session along with setting the error.
    form.session = SessionReply{"s", {}, false, {}};
    apply_answer(form, FailedOutcome{"login.name_taken"}, {}, kFallback, rec.store());
    EXPECT_TRUE(form.session);
    apply_answer(form, FailedOutcome{"login.expired"}, {}, kFallback, rec.store());
    EXPECT_FALSE(form.session);
    EXPECT_EQ(form.error, "login.expired");
}

// The session survives the failed write, since it is the only way left into the new account.
// Stopping automatic play keeps the notice on screen instead of running on into the game.
TEST(LoginAnswers, a_new_guest_that_cannot_be_kept_stops_on_the_character_list_with_the_notice) {
    Recorder rec;
    rec.keep_fails = true;
    LoginForm form;
    form.auto_play = true;
    auto answer = apply_answer(form, SessionReply{"s1", {}, true, GuestLogin{"guest_5", "gp"}}, {}, kFallback, rec.store());
    EXPECT_FALSE(answer.send) << "no character is made and nothing is played past the notice";
    EXPECT_FALSE(form.auto_play);
    EXPECT_EQ(form.error, "login.guest_unsaved");
    EXPECT_EQ(status_key(form), "login.guest_unsaved");
    ASSERT_TRUE(form.session);
    EXPECT_EQ(form.session->session, "s1");
}

// Play as guest over a file that cannot be read: the first tap sets it aside and says so without
// asking the service; the next makes a new guest, which is kept.
TEST(LoginActions, play_as_guest_keeps_an_unreadable_file_aside_before_any_new_guest) {
    // One recorder serves all three taps, so each tap reads the state the one before it left
    // behind.
    Recorder rec;
    rec.stored = UnreadableGuest{"the protected value does not open with this user's key"};
    LoginForm form;
    EXPECT_FALSE(play_as_guest(form, rec.store()));
    EXPECT_EQ(rec.set_aside, 1);
    EXPECT_EQ(form.error, "login.guest_unreadable");
    EXPECT_FALSE(form.auto_play);

    // Setting the file aside emptied the store, so this tap finds no guest and asks for a new one.
    // It is not marked as stored, because no file supplied its credentials.
    auto next = play_as_guest(form, rec.store());
    ASSERT_TRUE(next);
    EXPECT_TRUE(std::holds_alternative<GuestRequest>(*next));
    EXPECT_TRUE(form.auto_play);
    EXPECT_FALSE(form.stored_guest);
    // Keeping the new guest also makes it the stored one, which the third tap then reads and logs
    // in with.
    apply_answer(form, SessionReply{"s2", {}, true, GuestLogin{"guest_6", "gp"}}, {}, kFallback, rec.store());
    EXPECT_EQ(rec.kept, std::vector<Credentials>{(Credentials{"guest_6", "gp"})});
    EXPECT_EQ(rec.set_aside, 1);

    // A stored account logs in as it.
    auto again = play_as_guest(form, rec.store());
    ASSERT_TRUE(again);
    EXPECT_EQ(std::get<LoginRequest>(*again).username, "guest_6");
    EXPECT_TRUE(form.stored_guest);
}

TEST(LoginAnswers, an_unusable_token_leaves_the_screen_with_the_reason) {
    LoginForm form;
    form.session = SessionReply{"s", {{1, "A", 1}}, false, {}};
    // Two ways for a token to be unusable: this text is not base64 at all, while "AAAA" below
    // decodes to three bytes that form no connect token. In both cases the session stays, so the
    // player can try again.
    apply_answer(form, PlayReply{1, "A", "not base64!", {}}, {}, kFallback);
    EXPECT_FALSE(form.playing);
    ASSERT_TRUE(form.error);
    apply_answer(form, PlayReply{1, "A", "AAAA", {}}, {}, kFallback);
    EXPECT_FALSE(form.playing);
    EXPECT_TRUE(form.session);

    // A readable server in the reply wins over the fallback, so port 6000 is dialled and not 5000.
    auto ok = apply_answer(form, PlayReply{std::nullopt, "A", token_text(kFallback), "127.0.0.1:6000"}, {}, kFallback);
    ASSERT_TRUE(ok.play);
    EXPECT_EQ(ok.play->server, net::Address::loopback(6000));
    EXPECT_FALSE(ok.play->character_id);  // no rejoin without the character
}

TEST(LoginActions, form_actions_trim_check_and_respect_busy) {
    LoginForm form;
    // Spaces and tabs around the username are dropped, but the password is sent as typed, since
    // spaces may belong to it.
    form.username = "  alice \t";
    form.password = " pw ";
    auto login = log_in(form);
    ASSERT_TRUE(login);
    EXPECT_EQ(std::get<LoginRequest>(*login).username, "alice");
    EXPECT_EQ(std::get<LoginRequest>(*login).password, " pw ");

    form.session = SessionReply{"s", {{3, "A", 1}}, false, {}};
    // Trimming comes before the checks, so three spaces count as an empty name and get a different
    // message from "ab", which is too short.
    form.new_name = "   ";
    EXPECT_FALSE(create_character(form));
    EXPECT_EQ(form.error, "login.name_empty") << "an empty name says why nothing was made";
    form.new_name = "ab";
    EXPECT_FALSE(create_character(form));
    EXPECT_EQ(form.error, "name.error.length");
    form.new_name = " Brin ";
    auto made = create_character(form);
    ASSERT_TRUE(made);
    EXPECT_EQ(std::get<CreateCharacterRequest>(*made).name, "Brin");
    // The field is cleared once its name has gone into a request; the refused names above stay for
    // correcting.
    EXPECT_TRUE(form.new_name.empty());
    // The argument is a position in the list, not a character id: 0 picks the character with id 3,
    // and 1 is past the end of a one-entry list.
    EXPECT_TRUE(play_character(form, 0));
    EXPECT_FALSE(play_character(form, 1));

    // The sending end stays in scope and unused, so the channel neither closes nor answers and the
    // form remains busy to the end of the test.
    auto [tx, rx] = client::oneshot::channel<AccountOutcome>();
    begin_request(form, std::move(rx));
    EXPECT_FALSE(form.error);
    EXPECT_EQ(status_key(form), "login.busy");
    EXPECT_FALSE(log_in(form));
    EXPECT_FALSE(play_character(form, 0));
    log_out(form);  // still allowed; the running answer is still applied later
    EXPECT_FALSE(form.session);
    EXPECT_TRUE(form.busy());
}

// While another game holds the guest file nothing is read or asked; once it lets go, the guest
// it kept is the one played.
TEST(LoginActions, play_as_guest_waits_for_another_games_hold_then_plays_the_guest_it_kept) {
    Recorder rec;
    rec.held_elsewhere = true;
    LoginForm form;
    // No request comes back, yet the form counts as busy: waiting for the file blocks other
    // actions just as a running request does.
    EXPECT_FALSE(play_as_guest(form, rec.store()));
    EXPECT_TRUE(form.busy());
    EXPECT_EQ(status_key(form), "login.guest_waiting");
    // Called once a frame while waiting; as long as the hold is refused it changes nothing.
    EXPECT_FALSE(resume_guest(form, rec.store()));
    EXPECT_TRUE(form.guest_waiting);
    rec.held_elsewhere = false;
    // The file is read only after the hold is obtained, so the guest written by the other game is
    // found and logged in as, instead of a second one being made.
    rec.stored = Credentials{"guest_other", "pw"};
    auto request = resume_guest(form, rec.store());
    ASSERT_TRUE(request);
    EXPECT_EQ(std::get<LoginRequest>(*request).username, "guest_other");
    EXPECT_TRUE(form.auto_play);
    EXPECT_TRUE(form.stored_guest);
    // The hold lasts while the request runs, so another game cannot read the file before this one
    // has its answer.
    EXPECT_TRUE(form.guest_hold);
    // The hold is released on a failure too; otherwise a service that cannot be reached would keep
    // other games waiting.
    apply_answer(form, FailedOutcome{"login.unreachable"}, {}, kFallback, rec.store());
    EXPECT_FALSE(form.guest_hold) << "the hold goes with the answer";
    EXPECT_FALSE(resume_guest(form, rec.store())) << "nothing waits any more";
}

}  // namespace
