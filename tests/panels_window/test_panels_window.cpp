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

namespace {

namespace fs = std::filesystem;
using client::social_ui::Chat;
using client::social_ui::Social;

void push_key(SDL_Scancode code) {
    for (bool down : {true, false}) {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.keysym.scancode = code;
        e.key.keysym.sym = SDL_GetKeyFromScancode(code);
        e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        SDL_PushEvent(&e);
    }
}
// Typed text as the system delivers it: in events of a few whole characters each (an event holds
// at most 31 bytes, ten Thai letters).
void push_text(const std::string& text) {
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = std::min(text.size(), at + sizeof(SDL_TextInputEvent::text) - 1);
        while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        std::memcpy(e.text.text, text.data() + at, end - at);
        SDL_PushEvent(&e);
        at = end;
    }
}
void push_click(SDL_Window* window, ImVec2 at) {
    SDL_WarpMouseInWindow(window, static_cast<int>(at.x), static_cast<int>(at.y));
    SDL_Event m{};
    m.type = SDL_MOUSEMOTION;
    m.motion.x = static_cast<int>(at.x);
    m.motion.y = static_cast<int>(at.y);
    SDL_PushEvent(&m);
    for (bool down : {true, false}) {
        SDL_Event b{};
        b.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        b.button.button = SDL_BUTTON_LEFT;
        b.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        b.button.clicks = 1;
        b.button.x = static_cast<int>(at.x);
        b.button.y = static_cast<int>(at.y);
        SDL_PushEvent(&b);
    }
}

// One step of the player: what it does once, then what must hold before the next step (at least
// `settle` frames later, so the picture has caught up).
struct Step {
    std::string what;
    std::function<void(engine::World&)> act;
    std::function<bool(engine::World&)> ready;
    int settle = 10;
};

struct Texts {
    std::string lang, line, guild;
};

std::uint64_t the_client_id(standins::GameServer& server) {
    const auto& players = server.app().world().resource<standins::game::GameState>().players;
    return players.empty() ? 0 : players.begin()->first;
}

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

// The script, in order.
std::vector<Step> script(const Texts& t, std::shared_ptr<standins::GameServer> server, const fs::path& shots) {
    std::vector<Step> steps;
    auto shot = [&](const std::string& name) {
        const fs::path path = shots / (name + "_" + t.lang + ".png");
        fs::remove(path);
        steps.push_back({"shoot " + name,
                         [path](engine::World& w) { w.resource_mut<engine::ScreenshotRequests>().request(path.string()); },
                         [path](engine::World&) { return fs::exists(path); }, 2});
    };
    auto chat_line = [&](const std::string& line, std::function<bool(engine::World&)> done) {
        steps.push_back({"open the chat", [](engine::World&) { push_key(SDL_SCANCODE_RETURN); },
                         [](engine::World& w) { return w.resource<Chat>().open; }, 6});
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

    steps.push_back({"enter the world", [](engine::World&) {}, has_local_player, 120});
    steps.push_back({"open the chat", [](engine::World&) { push_key(SDL_SCANCODE_RETURN); },
                     [](engine::World& w) { return w.resource<Chat>().open; }, 6});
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
    steps.push_back({"accept", press_button("trade.accept"), [](engine::World& w) { return !w.resource<Social>().party.empty(); }});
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
                     [](engine::World& w) { return !w.resource<Social>().guild_invite.has_value(); }});
    chat_line("/guild create " + t.guild, [](engine::World& w) { return !w.resource<Social>().guild.name.empty(); });
    chat_line("/guild invite Wanderer", [](engine::World& w) { return w.resource<Social>().guild.members.size() == 2; });
    steps.push_back({"open the guild", [](engine::World&) { push_key(SDL_SCANCODE_G); },
                     [](engine::World& w) { return w.resource<Social>().guild_open; }});
    shot("guild");
    steps.push_back({"close the guild", [](engine::World&) { push_key(SDL_SCANCODE_G); },
                     [](engine::World& w) { return !w.resource<Social>().guild_open; }});
    // A restart notice, then the connection ends: the curtain says the server is updating.
    steps.push_back({"hear a restart", command("restart 30"),
                     [](engine::World& w) { return w.resource<client::reconnect::RestartNotice>().at.has_value(); }});
    steps.push_back({"lose the server", command("close ID"),
                     [](engine::World& w) {
                         const auto phase = w.resource<client::reconnect::Link>().phase;
                         return phase == client::reconnect::Phase::Waiting || phase == client::reconnect::Phase::Requesting;
                     },
                     12});
    shot("curtain_restart");
    steps.push_back({"come back", [](engine::World&) {},
                     [](engine::World& w) {
                         return w.resource<client::reconnect::Link>().phase == client::reconnect::Phase::Live && has_local_player(w);
                     },
                     60});
    // Sent off: the curtain says so and stays.
    steps.push_back({"be told off", command("kick ID"),
                     [](engine::World& w) { return w.resource<client::reconnect::KickNotice>().at.has_value(); }});
    steps.push_back({"be sent off", command("close ID"),
                     [](engine::World& w) { return w.resource<client::reconnect::Link>().phase == client::reconnect::Phase::Kicked; },
                     60});
    shot("curtain_kicked");
    return steps;
}

// The game's application in this process's window, the stand-in beside it, the script run; ends
// the process with 0 when every step was done, else 10 + the step that did not come about.
[[noreturn]] void play(const Texts& t) {
    standins::GameOptions options;
    options.target.address = net::Address::loopback(0);
    options.manual_step = std::chrono::nanoseconds(16'666'667);
    auto server = std::make_shared<standins::GameServer>(options);
    if (auto st = server->start(); !st) {
        std::fprintf(stderr, "the stand-in: %s\n", st.error().c_str());
        std::_Exit(3);
    }
    setenv("TOVEL_SERVER_ADDR", server->address().to_string().c_str(), 1);
    const fs::path shots = DM_SHOT_DIR;
    fs::create_directories(shots);
    auto steps = std::make_shared<std::vector<Step>>(script(t, server, shots));

    engine::App app;
    client::app::add_engine(app);
    client::app::build(app, client::patcher::PatchStatus::unchecked());
    app.add_systems(engine::Schedule::Last, engine::systems([server](engine::World&) { server->update(); }));
    struct Progress {
        std::size_t step = 0;
        bool acted = false;
        int frames = 0, total = 0;
    };
    auto progress = std::make_shared<Progress>();
    app.add_systems(engine::Schedule::Update, engine::systems([steps, progress](engine::World& w) {
                        Progress& p = *progress;
                        if (++p.total > 4000 || p.step >= steps->size()) {
                            const int code = p.step >= steps->size() ? 0 : 10 + static_cast<int>(p.step);
                            if (code) std::fprintf(stderr, "stuck at step %zu: %s\n", p.step, (*steps)[p.step].what.c_str());
                            w.write_message(engine::AppExit{code});
                            return;
                        }
                        Step& s = (*steps)[p.step];
                        if (!p.acted) {
                            s.act(w);
                            p.acted = true;
                            p.frames = 0;
                            return;
                        }
                        if (++p.frames >= s.settle && s.ready(w)) {
                            std::fprintf(stderr, "done at frame %d: %s\n", p.total, s.what.c_str());
                            ++p.step;
                            p.acted = false;
                        }
                    }));
    const int code = app.run();
    std::fflush(nullptr);
    std::_Exit(code);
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
