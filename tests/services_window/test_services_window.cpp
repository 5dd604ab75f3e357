// The world's paid services played in the game's own window (run under Xvfb) against the game
// stand-in in the same process, in three parts that each start a game of their own (so they run
// side by side): a scripted player readied by the GM command "land" buys a free plot at the land
// office, chooses a cottage at the plot and puts materials in; rides the coach from the village
// to the forest and buys a bag page in the item mall through its confirmation; and at the
// auctioneer lists an item, buys one of Wanderer's and takes its own back to collect it. Each
// window is shot; the pictures are kept in the build tree for a person to look at.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../launcher/fixture.hpp"
#include "client/actors/npc.hpp"
#include "client/actors/player.hpp"
#include "client/common/inventory.hpp"
#include "client/panels/housing_ui.hpp"
#include "client/panels/mall.hpp"
#include "client/panels/market_ui.hpp"
#include "client/shell/app.hpp"
#include "engine/imgui/widgets.hpp"
#include "engine/render/render.hpp"
#include "engine/scene/input.hpp"
#include "engine/scene/window.hpp"
#include "game_parts.hpp"
#include "game_server.hpp"
#include "net/link.hpp"
#include "net/replication.hpp"
#include "play.hpp"
#include "shared/lang.hpp"
#include "shared/protocol/chat.hpp"
#include "shared/protocol/housing.hpp"
#include "shared/protocol/registry.hpp"
#include "window/host.hpp"

namespace {

namespace fs = std::filesystem;
using shared::housing::Plot;
using World = engine::World;
using window_script::push_key;
using window_script::push_text;

void push_click(World& w, float x, float y) {
    window_script::push_click(w.resource<engine::WindowHost>().host->sdl_window(), ImVec2(x, y));
}
// The last (or the first) enabled button of the last frame whose label starts with `label`.
const engine::imgui::DrawnButton* find_button(std::string_view label, bool first = false) {
    const engine::imgui::DrawnButton* hit = nullptr;
    for (const auto& b : engine::imgui::drawn_buttons())
        if (b.enabled && std::string_view(b.label).substr(0, label.size()) == label && !(first && hit)) hit = &b;
    return hit;
}
// Clicks that button; false without one.
bool click_button(World& w, std::string_view label, bool first = false) {
    const engine::imgui::DrawnButton* hit = find_button(label, first);
    if (!hit) return false;
    push_click(w, (hit->min.x + hit->max.x) / 2, (hit->min.y + hit->max.y) / 2);
    return true;
}
// A button's label, as the player reads it in the language shown.
using Label = std::function<std::string(World&)>;
// A step's wait before it clicks: the answer that readied the step can reach the window a frame
// or two after the state it changed.
std::function<bool(World&)> drawn(Label label, bool first = false) {
    return [label, first](World& w) { return find_button(label(w), first) != nullptr; };
}
// The market window's price field of the first bag slot from `slot` that holds an item.
std::optional<engine::imgui::FieldRect> price_field(World& w, std::size_t& slot) {
    const auto& bag = w.resource<client::inventory::LocalInventory>().inventory.bag;
    while (slot < bag.size() && !bag[slot]) ++slot;
    return engine::imgui::field_rect("price" + std::to_string(slot));
}
// The part of a language text before its first placeholder, which a button's label starts with.
std::string text_before_field(const World& w, std::string_view key) {
    const std::string_view text = w.resource<shared::lang::Lang>().get(key);
    return std::string(text.substr(0, text.find('{')));
}
std::string text_of(const World& w, std::string_view key) { return std::string(w.resource<shared::lang::Lang>().get(key)); }

engine::Entity local_player(World& w) {
    auto one = w.query<engine::Entity, engine::With<client::player::LocalPlayer>>().single();
    return one ? *one : engine::Entity{};
}
bool in_world(World& w) {
    const engine::Entity me = local_player(w);
    return w.alive(me) && w.get<shared::PlayerName>(me) && w.get<shared::Position>(me);
}
std::string my_name(World& w) { return w.get<shared::PlayerName>(local_player(w))->name; }
const Plot* plot_of(World& w, std::uint16_t index) {
    for (const Plot& p : w.query<const Plot>())
        if (p.index == index) return &p;
    return nullptr;
}
std::uint32_t gold(World& w) { return w.resource<client::inventory::LocalInventory>().inventory.gold; }
bool near_to(World& w, shared::Vec2 at, float reach) {
    const auto* pos = w.get<shared::Position>(local_player(w));
    return pos && std::hypot(pos->x - at.x, pos->y - at.y) < reach;
}
using window_script::curtain_down;
// Arrived at `at` with the curtain of a long move gone.
bool arrived(World& w, shared::Vec2 at) { return near_to(w, at, 8) && curtain_down(w); }
shared::Vec2 npc_at(const shared::world::WorldMap& map, shared::world::NpcKind kind) {
    for (const auto& npc : map.npcs)
        if (npc.kind == kind) return npc.pos;
    return {};
}
const shared::market::Listing* own_listing(World& w) {
    for (const auto& l : w.resource<client::market_ui::MarketView>().state.listings)
        if (l.mine) return &l;
    return nullptr;
}

// The script's parts, each played in a game of its own so that they run side by side; each starts
// in the world, readied by the GM command.
enum class Part : std::uint8_t { LandAndPlot, CoachAndMall, Market };

// The script of one part, in order.
std::vector<window_script::Step> script(const std::string& lang, Part part, std::shared_ptr<standins::GameServer> server,
                                        const fs::path& shots) {
    std::vector<window_script::Step> steps;
    auto shot = [&](const std::string& name) {
        const fs::path path = shots / (name + "_" + lang + ".png");
        fs::remove(path);
        steps.push_back({"shoot " + name,
                         [path](World& w) { w.resource_mut<engine::ScreenshotRequests>().request(path.string()); },
                         [path](World&) { return fs::exists(path); }, 2});
    };
    // Puts the player at `at` on the server, which the client's prediction then follows.
    auto move_to = [server](shared::Vec2 at) {
        return [server, at](World& w) {
            const std::string name = my_name(w);
            for (auto [e, n] : server->app().world().query<engine::Entity, const shared::PlayerName>())
                if (n.name == name) *server->app().world().get_mut<shared::Position>(e) = shared::Position{at.x, at.y};
        };
    };
    const auto& map = server->app().world().resource<shared::world::WorldMap>();
    const auto& site = map.plots.at(0).rect;
    const shared::Vec2 by_plot{(site.min.x + site.max.x) / 2, site.min.y - 12};
    const shared::Vec2 coachman = npc_at(map, shared::world::NpcKind::Coachman);
    const shared::Vec2 auctioneer = npc_at(map, shared::world::NpcKind::Auctioneer);
    auto click = [](Label label) { return [label](World& w) { click_button(w, label(w)); }; };
    auto text = [](std::string key) -> Label { return [key](World& w) { return text_of(w, key); }; };

    steps.push_back({"enter the world", [](World&) {}, [](World& w) { return in_world(w) && curtain_down(w); }, 120});

    // The GM command readies the player and has the server open the land office.
    steps.push_back({"ask for land",
                     [](World& w) {
                         auto sender = w.query<net::MessageSender<shared::chat::GmCommand>, engine::With<net::ClientMarker>>().single();
                         if (sender) (*sender)->send<shared::ControlChannel>(shared::chat::GmCommand{"land"});
                     },
                     [](World& w) {
                         return w.resource<client::npc::OpenOffice>().state != client::npc::OpenOffice::State::Closed &&
                                w.resource<client::housing_ui::OfficeView>().treasury.gold > 0 && gold(w) >= 20'000;
                     },
                     20});
    if (part == Part::LandAndPlot) {
        // A plot picked on the map, as a click on it does.
        steps.push_back({"pick the free plot",
                         [](World& w) {
                             auto& view = w.resource_mut<client::housing_ui::OfficeView>();
                             view.selected = 0;
                             view.months = 1;
                         },
                         [](World&) { return true; }});
        shot("office_free");
        const Label buy = [](World& w) { return text_before_field(w, "house.buy"); };
        steps.push_back({"buy it", click(buy), [](World& w) { return plot_of(w, 0) && plot_of(w, 0)->owner == my_name(w); }, 20,
                         drawn(buy)});
        shot("office_mine");
    }
    steps.push_back({"leave the office", [](World& w) { w.resource_mut<client::npc::OpenOffice>() = {}; },
                     [](World&) { return true; }});

    if (part == Part::LandAndPlot) {
        // At the plot: E opens its window; the owner chooses a cottage and puts in what the bag holds.
        steps.push_back({"walk to the plot", move_to(by_plot), [by_plot](World& w) { return arrived(w, by_plot); }, 30});
        steps.push_back({"open the plot", [](World&) { push_key(SDL_SCANCODE_E); },
                         [](World& w) { return w.resource<client::housing_ui::PlotWindow>().plot == std::optional<std::uint16_t>(0); }});
        shot("plot_choose");
        steps.push_back({"choose a cottage", click(text("house.style.cottage")),
                         [](World& w) { return plot_of(w, 0)->style.has_value(); }, 20, drawn(text("house.style.cottage"))});
        steps.push_back({"put materials in", click(text("house.plot.deposit")),
                         [](World& w) {
                             const Plot* p = plot_of(w, 0);
                             return p->stage_complete(w.resource<shared::housing::HouseDb>());
                         },
                         20, drawn(text("house.plot.deposit"))});
        shot("plot_building");
        steps.push_back({"hammer", click(text("house.plot.hammer")),
                         [](World& w) { return plot_of(w, 0)->work > 0 || plot_of(w, 0)->stage > 0; }, 20,
                         drawn(text("house.plot.hammer"))});
        steps.push_back({"close the plot", [](World&) { push_key(SDL_SCANCODE_E); },
                         [](World& w) { return !w.resource<client::housing_ui::PlotWindow>().plot; }});
    }

    if (part == Part::CoachAndMall) {
        // The coachman: E opens the stops, Ride takes the coach for the fare.
        const shared::Vec2 by_coachman{coachman.x + 24, coachman.y + 16};
        steps.push_back({"walk to the coachman", move_to(by_coachman), [by_coachman](World& w) { return arrived(w, by_coachman); }, 30});
        steps.push_back({"talk to him", [](World&) { push_key(SDL_SCANCODE_E); },
                         [](World& w) {
                             const auto& s = w.resource<client::npc::OpenService>().service;
                             return s && s->kind == shared::world::NpcKind::Coachman;
                         }});
        shot("travel");
        auto fare = std::make_shared<std::uint32_t>();
        steps.push_back({"ride",
                         [fare](World& w) {
                             *fare = gold(w);
                             click_button(w, text_of(w, "travel.ride"));
                         },
                         [fare, coachman](World& w) {
                             return !w.resource<client::npc::OpenService>().service && gold(w) + 15 == *fare &&
                                    !near_to(w, coachman, 160) && curtain_down(w);
                         },
                         30, drawn(text("travel.ride"))});
        shot("travel_arrived");

        // The item mall: P opens it; Buy asks first; yes buys the page into the mall bag.
        steps.push_back({"open the mall", [](World&) { push_key(SDL_SCANCODE_P); },
                         [](World& w) {
                             // Its pictures come from the item atlas, once that is on the GPU.
                             const auto* icons = w.get_resource<client::mall::PanelIcons>();
                             return w.resource<client::mall::MallView>().open && w.resource<client::mall::LocalMallBag>().gems > 0 &&
                                    icons && icons->texture;
                         }});
        auto gems = std::make_shared<std::uint64_t>();
        steps.push_back({"buy a page",
                         [gems](World& w) {
                             *gems = w.resource<client::mall::LocalMallBag>().gems;
                             click_button(w, text_of(w, "mall.buy"), true);  // the bag page, first on sale
                         },
                         [](World& w) { return w.resource<client::mall::MallView>().confirm.has_value(); }, 10,
                         drawn(text("mall.buy"), true)});
        shot("mall_confirm");
        steps.push_back({"say yes", click(text("mall.yes_buy")),
                         [gems](World& w) { return w.resource<client::mall::LocalMallBag>().gems < *gems; }, 20,
                         drawn(text("mall.yes_buy"))});
        shot("mall_bought");
        steps.push_back({"close the mall", [](World&) { push_key(SDL_SCANCODE_P); },
                         [](World& w) { return !w.resource<client::mall::MallView>().open; }});
    }

    if (part == Part::Market) {
        // The auctioneer: a price typed beside a bag item lists it; Wanderer's first listing is bought;
        // the own listing is taken back and collected from the mailbox.
        const shared::Vec2 by_auctioneer{auctioneer.x + 24, auctioneer.y + 16};
        steps.push_back({"walk to the auctioneer", move_to(by_auctioneer),
                         [by_auctioneer](World& w) { return arrived(w, by_auctioneer); }, 30});
        steps.push_back({"talk to the auctioneer", [](World&) { push_key(SDL_SCANCODE_E); },
                         [](World& w) { return !w.resource<client::market_ui::MarketView>().state.listings.empty(); }});
        // One opening asks the market once, however many frames the window is drawn.
        steps.push_back({"browse once", [](World&) {},
                         [server](World&) {
                             const auto counters = server->command("counters");
                             return counters && counters->find("received shared::market::MarketAction 1\n") != std::string::npos;
                         },
                         30});
        auto slot = std::make_shared<std::size_t>();
        steps.push_back({"click a price field",
                         [slot](World& w) {
                             if (const auto field = price_field(w, *slot))
                                 push_click(w, (field->min.x + field->max.x) / 2, (field->min.y + field->max.y) / 2);
                         },
                         [](World& w) { return w.resource<engine::InterfaceFocus>().keyboard(); }, 4,
                         [slot](World& w) { return price_field(w, *slot).has_value(); }});
        steps.push_back({"type a price", [](World&) { push_text("250"); },
                         [slot](World& w) {
                             const auto& prices = w.resource<client::market_ui::MarketView>().prices;
                             const auto it = prices.find(static_cast<std::uint8_t>(*slot));
                             return it != prices.end() && it->second.text == "250";
                         },
                         4});
        shot("market_priced");
        steps.push_back({"list it", click(text("market.list")), [](World& w) { return own_listing(w) != nullptr; }, 20,
                         drawn(text("market.list"))});
        auto before = std::make_shared<std::uint32_t>();
        steps.push_back({"buy Wanderer's",
                         [before](World& w) {
                             *before = gold(w);
                             click_button(w, text_of(w, "market.buy"));
                         },
                         [before](World& w) { return gold(w) < *before; }, 20, drawn(text("market.buy"))});
        steps.push_back({"take the own one back", click(text("market.cancel")),
                         [](World& w) {
                             return !own_listing(w) && !w.resource<client::market_ui::MarketView>().state.items.empty();
                         },
                         20, drawn(text("market.cancel"))});
        shot("market_mailbox");
        steps.push_back({"collect", click(text("market.collect")),
                         [](World& w) { return w.resource<client::market_ui::MarketView>().state.items.empty(); }, 20,
                         drawn(text("market.collect"))});
        shot("market_collected");
    }
    return steps;
}

// The game in this process's window with the stand-in beside it (no monsters in the way), the
// part's script played; ends the process with 0 when every step was done.
[[noreturn]] void play(const std::string& lang, Part part) {
    const fs::path shots = DM_SHOT_DIR;
    fs::create_directories(shots);
    standins::GameOptions options;
    options.monster = false;
    window_script::play_game(options, [&](std::shared_ptr<standins::GameServer> server) { return script(lang, part, server, shots); },
                             6000);
}

class ServicesWindow : public ::testing::TestWithParam<std::string> {
protected:
    void play_part(Part part) {
        fixture::EnvGuard l("TOVEL_LANG", GetParam()), g("TOVEL_GUEST", "1"), n("TOVEL_NO_PATCH", "1"),
            c("XDG_CONFIG_HOME", config.path().string()), m("TOVEL_MUTE", "1");
        EXPECT_EXIT(play(GetParam(), part), ::testing::ExitedWithCode(0), "");
    }
    fixture::TempDir config;
};

TEST_P(ServicesWindow, ThePlayerBuysAPlotAtTheLandOfficeAndBuildsACottageOnIt) { play_part(Part::LandAndPlot); }

TEST_P(ServicesWindow, ThePlayerRidesTheCoachAndBuysABagPageInTheMall) { play_part(Part::CoachAndMall); }

TEST_P(ServicesWindow, ThePlayerListsBuysTakesBackAndCollectsOnTheMarket) { play_part(Part::Market); }

INSTANTIATE_TEST_SUITE_P(Languages, ServicesWindow, ::testing::Values("th", "en"),
                         [](const ::testing::TestParamInfo<std::string>& language) { return language.param; });

}  // namespace
