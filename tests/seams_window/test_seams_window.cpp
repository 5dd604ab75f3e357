// Where the game's modules meet, played in the game's own window (run under Xvfb) against the
// game stand-in in the same process, as a new player plays in the first minutes: Wanderer talks
// until the chat log is long, the player clicks the ground and then chats, whispers to Wanderer
// from the friends window, folds the health panel, joins Wanderer's party and levels up, and
// trades with Wanderer, offering an item and gold right after accepting. Every step waits on
// what it leaves behind: a log line, a resource, a file, the server's own state. The window
// keeps the game's size: the trading window with a new player's full bag needs its height.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "../launcher/fixture.hpp"
#include "client/actors/player.hpp"
#include "client/common/combat_hud.hpp"
#include "client/common/inventory.hpp"
#include "client/common/settings_paths.hpp"
#include "client/common/settings_state.hpp"
#include "client/crafting/trade_ui.hpp"
#include "client/hud/combat_ui.hpp"
#include "client/panels/social_systems.hpp"
#include "client/panels/social_ui.hpp"
#include "engine/imgui/widgets.hpp"
#include "engine/render/render.hpp"
#include "engine/scene/window.hpp"
#include "engine/time.hpp"
#include "engine/ui/node.hpp"
#include "game_parts.hpp"
#include "game_server.hpp"
#include "play.hpp"
#include "shared/lang.hpp"
#include "window/host.hpp"

namespace {

namespace fs = std::filesystem;
using World = engine::World;
using client::social_ui::Chat;
using client::social_ui::Social;
using client::trade_ui::Trade;
using client::trade_ui::TradeButton;
using window_script::push_key;
using window_script::push_text;
using window_script::Step;

void click_at(World& w, float x, float y) {
    window_script::push_click(w.resource<engine::WindowHost>().host->sdl_window(), {x, y});
}

engine::Entity me(World& w) {
    auto one = w.query<engine::Entity, engine::With<client::player::LocalPlayer>>().single();
    return one ? *one : engine::Entity{};
}
bool in_world(World& w) { return w.alive(me(w)) && w.get<shared::PlayerName>(me(w)); }
std::string my_name(World& w) { return w.get<shared::PlayerName>(me(w))->name; }
std::string text_of(World& w, std::string_view key) { return std::string(w.resource<shared::lang::Lang>().get(key)); }

bool logged(World& w, std::string_view text) {
    for (const auto& e : w.resource<Chat>().lines)
        if (e.text.find(text) != std::string::npos) return true;
    return false;
}

// Clicks the centre of the one shown retained node that `pick` accepts; false without one.
template <class Marker>
bool click_node(World& w, const std::function<bool(const Marker&)>& pick = [](const Marker&) { return true; }) {
    for (auto [marker, node] : w.query<const Marker, const engine::ui::ComputedNode>()) {
        if (!node.visible || !pick(marker)) continue;
        const auto r = node.screen_rect();
        click_at(w, (r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2);
        return true;
    }
    return false;
}
bool click_trade_button(World& w, std::function<bool(const TradeButton&)> pick) { return click_node<TradeButton>(w, pick); }

// Clicks the first toolkit button of the last frame with the text of `key` as its label.
bool click_button(World& w, std::string_view key) {
    const std::string label = text_of(w, key);
    for (const auto& b : engine::imgui::drawn_buttons())
        if (b.label == label) {
            click_at(w, (b.min.x + b.max.x) / 2, (b.min.y + b.max.y) / 2);
            return true;
        }
    return false;
}

std::string settings_text() {
    const auto path = client::settings::settings_path();
    std::ifstream in(path ? *path : fs::path());
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}
bool saved_hide_hp(bool hidden) {
    const std::string text = settings_text();
    const auto at = text.find("hide_hp");
    return at != std::string::npos && text.substr(at, text.find('\n', at) - at).find(hidden ? "true" : "false") != std::string::npos;
}

std::vector<Step> script(std::shared_ptr<standins::GameServer> server) {
    std::vector<Step> steps;
    auto& server_world = server->app().world();
    auto command = [server](std::string line) {
        return [server, line](World& w) {
            const std::string mine = w.alive(me(w)) ? my_name(w) : "";
            std::uint64_t id = 0;
            for (const auto& [client, entity] : server->app().world().resource<standins::game::GameState>().players)
                if (const auto* n = server->app().world().get<shared::PlayerName>(entity); n && n->name == mine) id = client;
            const auto at = line.find("ID");
            const std::string full = at == std::string::npos ? line : line.substr(0, at) + std::to_string(id) + line.substr(at + 2);
            if (auto answer = server->command(full); !answer) std::fprintf(stderr, "%s: %s\n", full.c_str(), answer.error().c_str());
        };
    };
    auto chat_line = [&](const std::string& line, std::function<bool(World&)> done) {
        steps.push_back({"open the chat for " + line, [](World&) { push_key(SDL_SCANCODE_RETURN); },
                         [](World& w) { return w.resource<Chat>().open; }, 3});
        steps.push_back({"type " + line, [line](World&) { push_text(line); },
                         [line](World& w) { return w.resource<Chat>().input == line; }, 2});
        steps.push_back({"send " + line, [](World&) { push_key(SDL_SCANCODE_RETURN); }, std::move(done), 2});
    };

    steps.push_back({"enter the world", [](World&) {}, in_world, 2});

    // 1. After Wanderer's chatter has faded from the closed box the open log is much taller than
    // the closed one; a click on the ground takes the toolkit's navigation elsewhere.
    steps.push_back({"hear Wanderer talk",
                     [command](World& w) {
                         for (int i = 1; i <= 9; ++i) command("say line " + std::to_string(i) + " of the marsh")(w);
                     },
                     [](World& w) { return logged(w, "line 9 of the marsh"); }, 2});
    steps.push_back({"let the talk fade from the closed box", [](World&) {},
                     [](World& w) {
                         return client::social_ui::shown_lines(w.resource<Chat>(), w.resource<engine::Time>().elapsed_secs()).size() <= 1;
                     },
                     2});
    steps.push_back({"click the ground",
                     [](World& w) {
                         for (const auto& win : w.query<const engine::Window, engine::With<engine::PrimaryWindow>>())
                             click_at(w, win.width / 2 + 90, win.height / 2 + 50);
                     },
                     [](World&) { return true; }, 3});
    chat_line("hello", [](World& w) { return logged(w, my_name(w) + ": hello"); });

    // The friends window's Whisper fills the chat, which takes the keyboard for the rest.
    chat_line("/friend add Wanderer", [](World& w) {
        const auto& friends = w.resource<Social>().friends;
        return !friends.empty() && friends.front().online;
    });
    steps.push_back({"open the friends", [](World&) { push_key(SDL_SCANCODE_L); },
                     [](World& w) { return w.resource<Social>().friends_open; }, 3});
    steps.push_back({"whisper to Wanderer", [](World& w) { (void)click_button(w, "friend.whisper"); },
                     [](World& w) { return w.resource<Chat>().open && w.resource<Chat>().input == "/w Wanderer "; }, 2});
    steps.push_back({"type the whisper", [](World&) { push_text("psst"); },
                     [](World& w) { return w.resource<Chat>().input == "/w Wanderer psst"; }, 2});
    steps.push_back({"send the whisper", [](World&) { push_key(SDL_SCANCODE_RETURN); },
                     [](World& w) { return logged(w, "I hear you, " + my_name(w)); }, 2});
    steps.push_back({"close the friends", [](World&) { push_key(SDL_SCANCODE_L); },
                     [](World& w) { return !w.resource<Social>().friends_open; }, 2});

    // 2. The health panel's Hide folds it, and the settings file says so; the folded button
    // brings it back.
    steps.push_back({"hide the health panel", [](World& w) { (void)click_node<client::combat_ui::HpHide>(w); },
                     [](World& w) { return w.resource<client::settings::HudHidden>().hide_hp && saved_hide_hp(true); }, 2});
    steps.push_back({"show the health panel", [](World& w) { (void)click_node<client::combat_ui::HpCompact>(w); },
                     [](World& w) { return !w.resource<client::settings::HudHidden>().hide_hp && saved_hide_hp(false); }, 2});

    // 7. In Wanderer's party the player's own row follows the level the server gives.
    steps.push_back({"be invited to the party", command("invite party ID"),
                     [](World& w) { return w.resource<Social>().party_invite.has_value(); }, 2});
    steps.push_back({"join the party", [](World& w) { (void)click_button(w, "trade.accept"); },
                     [](World& w) { return w.resource<Social>().party.size() == 2; }, 2});
    steps.push_back({"reach level 10", command("level ID 10"),
                     [](World& w) {
                         auto characters = w.query<const shared::PlayerName, engine::Opt<const shared::combat::Level>,
                                                   engine::Opt<const shared::combat::Health>>();
                         for (const auto& m : client::social_ui::party_as_shown(w.resource<Social>(), characters))
                             if (m.name == my_name(w)) return m.level == 10;
                         return false;
                     },
                     2});

    // 6. Beside Wanderer, T asks it to trade and it invites back; right after accepting, an item
    // and ten gold go into the offer at once.
    auto ask = [server, &server_world](World& w) {
        shared::Position at{};
        for (auto [n, p] : server_world.query<const shared::PlayerName, const shared::Position>())
            if (n.name == standins::game::kCompanionName) at = p;
        const std::string mine = my_name(w);
        for (auto [n, p] : server_world.query<const shared::PlayerName, shared::Position>())
            if (n.name == mine) *p = shared::Position{at.x, at.y - 16};
        push_key(SDL_SCANCODE_T);
    };
    steps.push_back({"ask Wanderer to trade", ask,
                     [ask, tries = std::make_shared<int>(0)](World& w) {
                         if (w.resource<Trade>().invite) return true;
                         // Wanderer walks on; the next T finds it in reach.
                         if (++*tries % 40 == 0) ask(w);
                         return false;
                     },
                     2});
    steps.push_back({"accept the trade",
                     [](World& w) {
                         (void)click_trade_button(w, [](const TradeButton& b) { return std::holds_alternative<TradeButton::Accept>(b.action); });
                     },
                     [](World& w) { return w.resource<Trade>().state.has_value(); }, 2});
    steps.push_back({"offer an item and ten gold at once",
                     [](World& w) {
                         (void)click_trade_button(w, [](const TradeButton& b) { return std::holds_alternative<TradeButton::Add>(b.action); });
                         (void)click_trade_button(w, [](const TradeButton& b) {
                             const auto* gold = std::get_if<TradeButton::Gold>(&b.action);
                             return gold && gold->step == 10;
                         });
                     },
                     [](World& w) {
                         const auto& state = w.resource<Trade>().state;
                         const std::uint32_t gold = std::min(10u, w.resource<client::inventory::LocalInventory>().inventory.gold);
                         return state && state->mine.items.size() == 1 && state->mine.gold == gold;
                     },
                     2});
    steps.push_back({"cancel the trade",
                     [](World& w) {
                         (void)click_trade_button(w, [](const TradeButton& b) { return std::holds_alternative<TradeButton::Cancel>(b.action); });
                     },
                     [](World& w) { return !w.resource<Trade>().state; }, 2});
    return steps;
}

class SeamsWindow : public ::testing::TestWithParam<const char*> {
protected:
    fixture::TempDir config;
};

TEST_P(SeamsWindow, TheChatTheHealthPanelThePartyAndTradeHoldWhereTheyMeet) {
    fixture::EnvGuard l("TOVEL_LANG", GetParam()), g("TOVEL_GUEST", "1"), n("TOVEL_NO_PATCH", "1"),
        c("XDG_CONFIG_HOME", config.path().string()), m("TOVEL_MUTE", "1");
    EXPECT_EXIT(window_script::play_game({}, script, 3000), ::testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(InBothLanguages, SeamsWindow, ::testing::Values("en", "th"));

}  // namespace
