// The social windows played in the game's own window (run under Xvfb) against the game stand-in
// in the same process: a scripted player types a chat line in Thai or English, sees it come back
// in the log and over its head, adds the stand-in's player as a friend, joins its party, turns
// down its guild, founds one of its own and takes it in, then sees the curtain after a restart
// notice and after a kick. Each step is shot; the pictures are kept in the build tree for a
// person to look at.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../launcher/fixture.hpp"
#include "client/actors/player.hpp"
#include "client/login/reconnect.hpp"
#include "client/panels/social_ui.hpp"
#include "client/shell/app.hpp"
#include "engine/imgui/widgets.hpp"
#include "engine/render/render.hpp"
#include "game_parts.hpp"
#include "game_server.hpp"
#include "shared/lang.hpp"
#include "window/host.hpp"
#include "play.hpp"

namespace {

namespace fs = std::filesystem;
using client::social_ui::Chat;
using client::social_ui::Social;
using window_script::push_click;
using window_script::push_key;
using window_script::push_text;

struct Texts {
    std::string lang, line, guild;
};

std::uint64_t the_client_id(standins::GameServer& server) {
    const auto& players = server.app().world().resource<standins::game::GameState>().players;
    return players.empty() ? 0 : players.begin()->first;
}

// The chat open and its field holding the keyboard, so typed text reaches it. Enter opens it only
// while the game has the keys (a closing invitation can hold them a frame longer).
bool chat_has_keys(engine::World& w) { return w.resource<Chat>().open && w.resource<Chat>().field_active; }

bool has_local_player(engine::World& w) { return w.query<engine::Entity, engine::With<client::player::LocalPlayer>>().count() == 1; }

// Clicks every button drawn last frame whose label is the text of `key`.
std::function<void(engine::World&)> press_button(std::string key) {
    return [key](engine::World& w) {
        const std::string_view label = w.resource<shared::lang::Lang>().get(key);
        for (const auto& b : engine::imgui::drawn_buttons())
            if (b.label == label)
                push_click(w.resource<engine::WindowHost>().host->sdl_window(), {(b.min.x + b.max.x) / 2, (b.min.y + b.max.y) / 2});
    };
}
// Whether such a button was drawn last frame: an invitation reaches the window a frame or two
// after the state it sets.
std::function<bool(engine::World&)> button_drawn(std::string key) {
    return [key](engine::World& w) {
        const std::string_view label = w.resource<shared::lang::Lang>().get(key);
        return std::ranges::any_of(engine::imgui::drawn_buttons(), [&](const auto& b) { return b.label == label; });
    };
}

// The script, in order.
std::vector<window_script::Step> script(const Texts& t, std::shared_ptr<standins::GameServer> server, const fs::path& shots) {
    std::vector<window_script::Step> steps;
    auto shot = [&](const std::string& name) {
        const fs::path path = shots / (name + "_" + t.lang + ".png");
        fs::remove(path);
        steps.push_back({"shoot " + name,
                         [path](engine::World& w) { w.resource_mut<engine::ScreenshotRequests>().request(path.string()); },
                         [path](engine::World&) { return fs::exists(path); }, 2});
    };
    auto chat_line = [&](const std::string& line, std::function<bool(engine::World&)> done) {
        steps.push_back({"open the chat", [](engine::World&) { push_key(SDL_SCANCODE_RETURN); },
                         chat_has_keys, 6, window_script::curtain_down});
        steps.push_back({"type " + line, [line](engine::World&) { push_text(line); },
                         [line](engine::World& w) { return w.resource<Chat>().input == line; }, 3});
        steps.push_back({"send " + line, [](engine::World&) { push_key(SDL_SCANCODE_RETURN); }, std::move(done), 10});
    };
    auto command = [server](std::string line) {
        return [server, line](engine::World&) {
            const std::string full = line.find("ID") == std::string::npos
                                         ? line
                                         : line.substr(0, line.find("ID")) + std::to_string(the_client_id(*server));
            if (auto answer = server->command(full); !answer) std::fprintf(stderr, "%s: %s\n", full.c_str(), answer.error().c_str());
        };
    };

    steps.push_back({"enter the world", [](engine::World&) {},
                     [](engine::World& w) { return has_local_player(w) && window_script::curtain_down(w); }});
    steps.push_back({"open the chat", [](engine::World&) { push_key(SDL_SCANCODE_RETURN); },
                     chat_has_keys, 6, window_script::curtain_down});
    steps.push_back({"type the line", [t](engine::World&) { push_text(t.line); },
                     [t](engine::World& w) { return w.resource<Chat>().input == t.line; }, 4});
    shot("chat_open");
    steps.push_back({"send the line", [](engine::World&) { push_key(SDL_SCANCODE_RETURN); },
                     [t](engine::World& w) {
                         bool logged = false;
                         for (const auto& e : w.resource<Chat>().lines) logged |= e.text.find(t.line) != std::string::npos;
                         return logged && w.query<engine::Entity, engine::With<client::social_ui::Bubble>>().count() > 0;
                     },
                     20});
    shot("chat_closed");
    chat_line("/friend add Wanderer", [](engine::World& w) { return !w.resource<Social>().friends.empty(); });
    steps.push_back({"open the friends", [](engine::World&) { push_key(SDL_SCANCODE_L); },
                     [](engine::World& w) { return w.resource<Social>().friends_open; }});
    shot("friends");
    steps.push_back({"close the friends", [](engine::World&) { push_key(SDL_SCANCODE_L); },
                     [](engine::World& w) { return !w.resource<Social>().friends_open; }});
    steps.push_back({"be invited", command("invite party ID"),
                     [](engine::World& w) { return w.resource<Social>().party_invite.has_value(); }});
    shot("party_invite");
    steps.push_back({"accept", press_button("trade.accept"), [](engine::World& w) { return !w.resource<Social>().party.empty(); }, 10,
                     button_drawn("trade.accept")});
    shot("party");
    steps.push_back({"open the guild window", [](engine::World&) { push_key(SDL_SCANCODE_G); },
                     [](engine::World& w) { return w.resource<Social>().guild_open; }});
    shot("guild_none");
    steps.push_back({"close the guild window", [](engine::World&) { push_key(SDL_SCANCODE_G); },
                     [](engine::World& w) { return !w.resource<Social>().guild_open; }});
    steps.push_back({"be invited to a guild", command("invite guild ID"),
                     [](engine::World& w) { return w.resource<Social>().guild_invite.has_value(); }});
    shot("guild_invite");
    steps.push_back({"decline", press_button("trade.decline"),
                     [](engine::World& w) { return !w.resource<Social>().guild_invite.has_value(); }, 10,
                     button_drawn("trade.decline")});
    chat_line("/guild create " + t.guild, [](engine::World& w) { return !w.resource<Social>().guild.name.empty(); });
    chat_line("/guild invite Wanderer", [](engine::World& w) { return w.resource<Social>().guild.members.size() == 2; });
    steps.push_back({"open the guild", [](engine::World&) { push_key(SDL_SCANCODE_G); },
                     [](engine::World& w) { return w.resource<Social>().guild_open; }});
    shot("guild");
    steps.push_back({"close the guild", [](engine::World&) { push_key(SDL_SCANCODE_G); },
                     [](engine::World& w) { return !w.resource<Social>().guild_open; }});
    // A restart notice, then the connection ends: the curtain says the server is updating. The
    // server turns the way back away until the curtain is shot; a slow frame can span a whole
    // drop and rejoin, so nothing else holds the curtain up long enough to see it.
    steps.push_back({"hear a restart", command("restart 30"),
                     [](engine::World& w) { return w.resource<client::reconnect::RestartNotice>().at.has_value(); }});
    steps.push_back({"lose the server",
                     [deny = command("deny on"), close = command("close ID")](engine::World& w) {
                         deny(w);
                         close(w);
                     },
                     [](engine::World& w) { return w.resource<client::reconnect::Link>().reconnecting(); }, 12});
    shot("curtain_restart");
    steps.push_back({"come back", command("deny off"),
                     [server](engine::World& w) {
                         return w.resource<client::reconnect::Link>().phase == client::reconnect::Phase::Live && has_local_player(w) &&
                                server->counters().connections >= 2;
                     },
                     10});
    // Sent off: the curtain says so and stays.
    steps.push_back({"be told off", command("kick ID"),
                     [](engine::World& w) { return w.resource<client::reconnect::KickNotice>().at.has_value(); }});
    steps.push_back({"be sent off", command("close ID"),
                     [](engine::World& w) { return w.resource<client::reconnect::Link>().phase == client::reconnect::Phase::Kicked; },
                     60});
    shot("curtain_kicked");
    return steps;
}

// The game in this process's window with the stand-in beside it, the script played; ends the
// process with 0 when every step was done.
[[noreturn]] void play(const Texts& t) {
    const fs::path shots = DM_SHOT_DIR;
    fs::create_directories(shots);
    window_script::play_game({}, [&](std::shared_ptr<standins::GameServer> server) { return script(t, server, shots); }, 4000);
}

class PanelsWindow : public ::testing::Test {
protected:
    fixture::TempDir config;
};

TEST_F(PanelsWindow, ChatFriendsPartyGuildAndTheCurtainsInThai) {
    fixture::EnvGuard l("TOVEL_LANG", "th"), g("TOVEL_GUEST", "1"), n("TOVEL_NO_PATCH", "1"),
        c("XDG_CONFIG_HOME", config.path().string()), m("TOVEL_MUTE", "1");
    EXPECT_EXIT(play({"th", "สวัสดี ที่นี่ น้ำใส กำลังไป", "หนองน้ำใส"}), ::testing::ExitedWithCode(0), "");
}

TEST_F(PanelsWindow, ChatFriendsPartyGuildAndTheCurtainsInEnglish) {
    fixture::EnvGuard l("TOVEL_LANG", "en"), g("TOVEL_GUEST", "1"), n("TOVEL_NO_PATCH", "1"),
        c("XDG_CONFIG_HOME", config.path().string()), m("TOVEL_MUTE", "1");
    EXPECT_EXIT(play({"en", "Hello from the marsh", "Marsh Wardens"}), ::testing::ExitedWithCode(0), "");
}

}  // namespace
