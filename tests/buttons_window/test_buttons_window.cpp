// Every button takes its click while the HUD shows: in the game's own window (run under Xvfb)
// against the game stand-in in the same process, at 1280x720 and at 1024x600 in English and in
// Thai, with chat lines showing (the stand-in's own player keeps talking) and the player in its
// party, a scripted player clicks every button of the workbench (the craft and the enhance
// page), the campfire's craft window, the weaponsmith's shop, the trading window and the
// settings window. Each press
// must do what it does on an empty screen: the request it sends reaches the stand-in (its
// counters), or the state it changes changes. The chat box and the party box lie over the lower
// and upper left of these windows; a HUD window that took the pointer over its whole rectangle
// would swallow the clicks there.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "../launcher/fixture.hpp"
#include "client/actors/npc.hpp"
#include "client/actors/player.hpp"
#include "client/common/inventory.hpp"
#include "client/common/settings_state.hpp"
#include "client/crafting/craft_ui.hpp"
#include "client/crafting/forge_ui.hpp"
#include "client/crafting/shop_systems.hpp"
#include "client/crafting/shop_ui.hpp"
#include "client/crafting/trade_ui.hpp"
#include "client/inventory/inventory_ui.hpp"
#include "client/panels/social_ui.hpp"
#include "client/shell/audio.hpp"
#include "client/shell/settings.hpp"
#include "client/shell/settings_window.hpp"
#include "client/world_view/fog.hpp"
#include "client/world_view/render.hpp"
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

using World = engine::World;
using window_script::push_key;
using window_script::Step;
using client::forge_ui::ForgeButton;
using client::shop_ui::ShopButton;
using client::trade_ui::TradeButton;
using Kind = ForgeButton::Kind;

// ---- the player and the screen ----------------------------------------------------------------

engine::Entity me(World& w) {
    auto one = w.query<engine::Entity, engine::With<client::player::LocalPlayer>>().single();
    return one ? *one : engine::Entity{};
}
bool in_world(World& w) { return w.alive(me(w)) && w.get<shared::PlayerName>(me(w)) && w.get<shared::Position>(me(w)); }
std::string my_name(World& w) { return w.get<shared::PlayerName>(me(w))->name; }
const shared::items::Inventory& bag(World& w) { return w.resource<client::inventory::LocalInventory>().inventory; }
const shared::items::ItemDb& db(World& w) { return w.resource<shared::items::ItemDb>(); }
std::uint32_t held(World& w, std::string_view item) { return bag(w).count_item(*db(w).index_of(item)); }
std::optional<std::uint8_t> bag_slot_of(World& w, std::string_view item) {
    const auto index = db(w).index_of(item);
    const auto& slots = bag(w).bag;
    for (std::size_t i = 0; i < slots.size(); ++i)
        if (slots[i] && slots[i]->item == index) return static_cast<std::uint8_t>(i);
    return std::nullopt;
}

void click_at(World& w, ImVec2 at) { window_script::push_click(w.resource<engine::WindowHost>().host->sdl_window(), at); }

const engine::Window* window_of(World& w) {
    for (const engine::Window& win : w.query<const engine::Window, engine::With<engine::PrimaryWindow>>()) return &win;
    return nullptr;
}

// Where a button is clicked: a quarter of its width in from its left edge, half way down. The
// chat box and the party box lie at the left of the screen, so this is the part of a button
// they cover first (the settings' fog button at 1024x600 was dead left of x 432 only).
ImVec2 aim(const engine::ui::Rect& r) { return ImVec2(r.x0 + (r.x1 - r.x0) / 4, (r.y0 + r.y1) / 2); }

// Where to click the one shown retained node with component C that `pick` accepts.
template <class C>
std::optional<ImVec2> button_at(World& w, const std::function<bool(const C&)>& pick) {
    for (auto [c, node] : w.query<const C, const engine::ui::ComputedNode>()) {
        if (!node.visible || !pick(c)) continue;
        const auto r = node.screen_rect();
        if (r.x1 <= r.x0 || r.y1 <= r.y0) continue;
        return aim(r);
    }
    return std::nullopt;
}

// What a case clicks: a point of a button on the screen, none while there is none.
using Target = std::function<std::optional<ImVec2>(World&)>;

template <class C>
Target node(std::function<bool(const C&)> pick) {
    return [pick](World& w) { return button_at<C>(w, pick); };
}
Target forge(Kind kind, std::uint64_t index = 0, std::int32_t step = 0) {
    return node<ForgeButton>([=](const ForgeButton& b) { return b.kind == kind && b.index == index && b.step == step; });
}
template <class A>
Target shop_button() {
    return node<ShopButton>([](const ShopButton& b) { return std::holds_alternative<A>(b.action); });
}
template <class A>
Target trade(std::function<bool(const A&)> also = [](const A&) { return true; }) {
    return node<TradeButton>([also](const TradeButton& b) {
        const A* a = std::get_if<A>(&b.action);
        return a && also(*a);
    });
}
Target gold_step(std::int32_t step) {
    return trade<TradeButton::Gold>([step](const TradeButton::Gold& g) { return g.step == step; });
}
// The trading window's two Cancel buttons: the × of its title row (higher) and the bottom one.
Target trade_cancel(bool title) {
    return [title](World& w) {
        std::optional<ImVec2> found;
        for (auto [b, node] : w.query<const TradeButton, const engine::ui::ComputedNode>()) {
            if (!node.visible || !std::holds_alternative<TradeButton::Cancel>(b.action)) continue;
            const ImVec2 at = aim(node.screen_rect());
            if (!found || (title ? at.y < found->y : at.y > found->y)) found = at;
        }
        return found;
    };
}
Target setting(client::settings::Action action) {
    return node<client::settings::Action>([action](const client::settings::Action& a) { return a == action; });
}

// ---- what a press does ------------------------------------------------------------------------

// A reading of what one press changes: a counter of the stand-in, or a state of the client as text.
using Reading = std::function<std::string(World&)>;

// What a case expects of its press.
enum class Expect : std::uint8_t {
    OneMore,  // the reading, a count, goes up by exactly one
    Changes,  // the reading differs from before the press
};

// One row of a window's table: the button, what the press changes and how.
struct Press {
    std::string what;
    Target target;
    Reading reading;
    Expect expect = Expect::Changes;
};

std::uint64_t counter(standins::GameServer& server, const std::string& name) {
    const auto text = server.command("counters");
    if (!text) return 0;
    const auto at = text->find("\n" + name + " ");
    return at == std::string::npos ? 0 : std::stoull(text->substr(at + name.size() + 2));
}

// ---- the script -------------------------------------------------------------------------------

struct Size {
    int width, height;
};

class Script {
public:
    Script(std::shared_ptr<standins::GameServer> server, Size size) : server_(std::move(server)), size_(size) {}

    std::vector<Step> steps() {
        enter();
        workbench();
        campfire();
        shop();
        trades();
        settings();
        return std::move(steps_);
    }

private:
    std::shared_ptr<standins::GameServer> server_;
    Size size_;
    std::vector<Step> steps_;
    // Client seconds of the stand-in player's last line, so the talk is kept up, not flooded.
    std::shared_ptr<double> said_ = std::make_shared<double>(-100);

    engine::World& server_world() { return server_->app().world(); }

    // The control line with "ID" replaced by the client id of this player.
    std::function<void(World&)> command(std::string line) {
        return [server = server_, line](World& w) {
            const std::string mine = in_world(w) ? my_name(w) : "";
            std::uint64_t id = 0;
            auto& sw = server->app().world();
            for (const auto& [client, entity] : sw.resource<standins::game::GameState>().players)
                if (const auto* n = sw.get<shared::PlayerName>(entity); n && n->name == mine) id = client;
            std::string full = line;
            if (const auto at = full.find("ID"); at != std::string::npos) full.replace(at, 2, std::to_string(id));
            if (auto answer = server->command(full); !answer) std::fprintf(stderr, "%s: %s\n", full.c_str(), answer.error().c_str());
        };
    }
    // Puts the player at `at` on the server, which the client's prediction then follows.
    static void beside(standins::GameServer& server, World& w, shared::Vec2 at) {
        const std::string mine = my_name(w);
        for (auto [n, p] : server.app().world().query<const shared::PlayerName, shared::Position>())
            if (n.name == mine) *p = shared::Position{at.x, at.y};
    }
    std::function<void(World&)> move_to(shared::Vec2 at) {
        return [server = server_, at](World& w) { beside(*server, w, at); };
    }
    static bool near_to(World& w, shared::Vec2 at) {
        const auto* pos = w.get<shared::Position>(me(w));
        return pos && std::hypot(pos->x - at.x, pos->y - at.y) < 8;
    }

    // The HUD over the windows: the chat box full, seven lines younger than 12 s (the most it
    // shows while closed; they fade at 20 s, and the box grows down from its top with its
    // lines), the stand-in's player saying more when fewer are; and the party box with both
    // members. The script outlives this object: what it keeps is copied in.
    std::function<bool(World&)> hud_shows() {
        return [said = said_, say = command("say the marsh is quiet tonight, friend; the frogs sing by the old mill")](World& w) {
            const double now = w.resource<engine::Time>().elapsed_secs();
            constexpr std::size_t kShownWhileClosed = 7;
            const auto& lines = w.resource<client::social_ui::Chat>().lines;
            const auto newest = static_cast<std::ptrdiff_t>(std::min(lines.size(), kShownWhileClosed));
            const auto young = std::count_if(lines.rbegin(), lines.rbegin() + newest,
                                             [now](const client::social_ui::ChatEntry& e) { return now - e.at < 12; });
            const bool full = young == static_cast<std::ptrdiff_t>(kShownWhileClosed);
            if (!full && now - *said > 0.1) {
                *said = now;
                say(w);
            }
            return full && w.resource<client::social_ui::Social>().party.size() == 2;
        };
    }

    void step(Step s) { steps_.push_back(std::move(s)); }

    // Clicks each row's button once the HUD shows and the button is on the screen, then waits
    // for its effect; `between` must hold too before each click (an answer the window waits for).
    void presses(const std::string& window, std::vector<Press> rows, std::function<bool(World&)> between = {}) {
        for (Press& row : rows) {
            auto before = std::make_shared<std::string>();
            Target target = row.target;
            Reading reading = row.reading;
            const Expect expect = row.expect;
            step({window + ": " + row.what,
                  [before, target, reading](World& w) {
                      *before = reading(w);
                      if (const auto at = target(w)) click_at(w, *at);
                  },
                  [before, reading, expect](World& w) {
                      const std::string now = reading(w);
                      if (expect == Expect::Changes) return now != *before;
                      return std::stoull(now) == std::stoull(*before) + 1;
                  },
                  2,
                  [hud = hud_shows(), target, between](World& w) { return hud(w) && target(w) && (!between || between(w)); }});
        }
    }

    Reading asked(std::string name) {
        return [server = server_, name](World&) { return std::to_string(counter(*server, name)); };
    }

    void enter() {
        step({"enter the world", [](World&) {}, [](World& w) { return in_world(w) && window_script::curtain_down(w); }, 30});
        const Size size = size_;
        step({"size the window",
              [size](World& w) {
                  for (auto win : w.query<engine::Window, engine::With<engine::PrimaryWindow>>()) {
                      win->width = static_cast<float>(size.width);
                      win->height = static_cast<float>(size.height);
                  }
              },
              [size](World& w) {
                  const engine::Window* win = window_of(w);
                  return win && win->physical_width == static_cast<std::uint32_t>(size.width) &&
                         win->physical_height == static_cast<std::uint32_t>(size.height);
              },
              10});
        step({"be invited to the party", command("invite party ID"),
              [](World& w) { return w.resource<client::social_ui::Social>().party_invite.has_value(); }, 2});
        step({"join the party",
              [](World& w) {
                  const std::string label(w.resource<shared::lang::Lang>().get("trade.accept"));
                  for (const auto& b : engine::imgui::drawn_buttons())
                      if (b.label == label)
                          click_at(w, ImVec2((b.min.x + b.max.x) / 2, (b.min.y + b.max.y) / 2));
              },
              [](World& w) { return w.resource<client::social_ui::Social>().party.size() == 2; }, 2});
        for (const char* give : {"wood 10", "stone 10", "spider_silk 4", "fish 3", "dry_branch 6"})
            step({std::string("be given ") + give, command(std::string("give ID ") + give), [](World&) { return true; }, 1});
        step({"hold what was given", [](World&) {},
              [](World& w) { return held(w, "dry_branch") == 6 && held(w, "wood") == 10 && held(w, "fish") == 3; }, 2});
    }

    // Walks to `at` and presses E; `open` must follow.
    void use_at(const std::string& what, shared::Vec2 at, std::function<bool(World&)> open) {
        step({"walk to the " + what, move_to(at), [at](World& w) { return near_to(w, at) && window_script::curtain_down(w); }, 10});
        step({"open the " + what, [](World&) { push_key(SDL_SCANCODE_E); }, std::move(open), 2});
    }

    // Lays bag items of these kinds on the forge, as dropping them from the bag does.
    std::function<void(World&)> lay(std::vector<std::string> items) {
        return [items](World& w) {
            auto& f = w.resource_mut<client::forge_ui::Forge>();
            for (const std::string& item : items)
                if (const auto slot = bag_slot_of(w, item))
                    (void)client::forge_ui::lay_item(f, client::forge_ui::LaidSource::Bag, *slot,
                                                     w.resource<client::inventory::LocalInventory>(), db(w));
        };
    }

    void workbench() {
        const auto& props = server_world().resource<shared::world::WorldMap>().props;
        shared::Vec2 bench{};
        for (const auto& p : props)
            if (p.kind.variant == shared::world::PropKind::Workbench) bench = p.pos;
        use_at("workbench", {bench.x, bench.y + 34}, [](World& w) {
            return w.resource<client::craft_ui::OpenStation>().is_workbench() && button_at<ForgeButton>(w, [](const ForgeButton& b) {
                       return b.kind == Kind::OpenForge;
                   });
        });
        auto forge_state = [](std::function<std::string(const client::forge_ui::Forge&)> of) -> Reading {
            return [of](World& w) { return of(w.resource<client::forge_ui::Forge>()); };
        };
        const Reading count = forge_state([](const auto& f) { return std::to_string(f.count); });
        const Reading laid = forge_state([](const auto& f) { return std::to_string(f.laid.size()); });
        const Reading catalysts = forge_state([](const auto& f) { return std::to_string(f.catalysts); });
        presses("workbench", {{"the smelting card", forge(Kind::OpenForge), forge_state([](const auto& f) {
                                   return std::to_string(f.forging);
                               })}});

        // The craft page: wood and stone make planks, tiles, arrows and a stone axe.
        step({"lay wood and stone", lay({"wood", "stone"}), [](World& w) { return w.resource<client::forge_ui::Forge>().laid.size() == 2; },
              2});
        presses("workbench craft",
                {{"the second recipe", forge(Kind::Choose, 1), forge_state([](const auto& f) { return std::to_string(f.pick); })},
                 {"+", forge(Kind::More), count},
                 {"Most", forge(Kind::Most), count},
                 {"\u2212", forge(Kind::Fewer), count},
                 {"Forge", forge(Kind::Go), asked_received("shared::craft::Craft"), Expect::OneMore}});
        step({"lay wood and stone again", lay({"wood", "stone"}),
              [](World& w) { return w.resource<client::forge_ui::Forge>().laid.size() == 2; }, 2});
        presses("workbench craft", {{"a laid slot", forge(Kind::Unlay, 1), laid}});

        // The enhance page: the bow at +3 is a risky step, so catalysts may be added and the
        // first Forge asks to be pressed again.
        step({"take the wood off", [](World& w) { w.resource_mut<client::forge_ui::Forge>().laid.clear(); },
              [](World& w) { return w.resource<client::forge_ui::Forge>().laid.empty(); }, 1});
        step({"lay the bow", lay({"hunting_bow"}), [](World& w) { return w.resource<client::forge_ui::Forge>().laid.size() == 1; }, 2});
        presses("workbench enhance",
                {{"catalyst +", forge(Kind::Catalyst, 0, 1), catalysts},
                 {"catalyst \u2212", forge(Kind::Catalyst, 0, -1), catalysts},
                 {"Forge", forge(Kind::Go), forge_state([](const auto& f) { return std::to_string(f.confirming); })},
                 {"Forge again", forge(Kind::Go), asked_received("shared::items::Enhance"), Expect::OneMore},
                 {"close", forge(Kind::Close),
                  [](World& w) { return std::to_string(w.resource<client::craft_ui::OpenStation>().station.has_value()); }}});
    }

    Reading asked_received(std::string message) { return asked("received " + message); }

    void campfire() {
        const auto& props = server_world().resource<shared::world::WorldMap>().props;
        shared::Vec2 fire{};
        for (const auto& p : props)
            if (p.kind.variant == shared::world::PropKind::Campfire && fire.x == 0) fire = p.pos;
        const auto make = [](World& w) { return client::craft_ui::grilled_fish_recipe(db(w)).value_or(0); };
        const Target make_fish = [make](World& w) {
            const std::uint16_t recipe = make(w);
            return button_at<client::craft_ui::CraftButton>(w, [recipe](const client::craft_ui::CraftButton& b) {
                return b.kind == client::craft_ui::CraftButton::Kind::Make && b.recipe == recipe;
            });
        };
        use_at("campfire", {fire.x, fire.y + 34}, [make_fish](World& w) {
            const auto& open = w.resource<client::craft_ui::OpenStation>();
            return open.station && !open.is_workbench() && make_fish(w);
        });
        presses("campfire", {{"Make grilled fish", make_fish, asked_received("shared::craft::Craft"), Expect::OneMore},
                             {"close",
                              node<client::craft_ui::CraftButton>([](const client::craft_ui::CraftButton& b) {
                                  return b.kind == client::craft_ui::CraftButton::Kind::Close;
                              }),
                              [](World& w) { return std::to_string(w.resource<client::craft_ui::OpenStation>().station.has_value()); }}});
    }

    void shop() {
        shared::Vec2 smith{};
        for (const auto& npc : server_world().resource<shared::world::WorldMap>().npcs)
            if (npc.shop == std::optional<std::string>("weapons")) smith = npc.pos;
        use_at("weaponsmith's shop", {smith.x + 24, smith.y + 16}, [](World& w) {
            return w.resource<client::npc::OpenShop>().shop.has_value() && button_at<ShopButton>(w, [](const ShopButton&) { return true; });
        });
        const Reading count = [](World& w) { return std::to_string(w.resource<client::shop_ui::ShopPick>().count); };
        // Arrows stack by the hundred, so +, Most and − each change the count.
        const Target arrows = [](World& w) {
            const auto arrow = db(w).index_of("arrow");
            return button_at<ShopButton>(w, [arrow](const ShopButton& b) {
                const auto* slot = std::get_if<ShopButton::Slot>(&b.action);
                return slot && slot->item == arrow;
            });
        };
        // The bag opens beside the shop; a click on a bag slot picks it for sale.
        const Target mangoes = [](World& w) {
            const auto slot = bag_slot_of(w, "mango");
            return button_at<client::inventory_ui::SlotView>(w, [slot](const client::inventory_ui::SlotView& v) {
                return slot && v.source == client::inventory_ui::SlotSource::Bag && v.index == *slot;
            });
        };
        // Every purchase, sale and repair waits for the answer to the one before.
        const auto answered = [](World& w) { return !w.resource<client::shop_ui::ShopPending>().waiting(); };
        // Repair stands in the shop's notes, shown while nothing is picked.
        presses("shop",
                {{"Repair", shop_button<ShopButton::Repair>(), asked("asked ShopAction.Repair"), Expect::OneMore},
                 {"the arrows of the grid", arrows,
                  [](World& w) { return std::to_string(w.resource<client::shop_ui::ShopPick>().picked.index()); }},
                 {"+", shop_button<ShopButton::More>(), count},
                 {"Most", shop_button<ShopButton::Most>(), count},
                 {"\u2212", shop_button<ShopButton::Fewer>(), count},
                 {"Buy", shop_button<ShopButton::Confirm>(), asked("asked ShopAction.Buy"), Expect::OneMore},
                 {"the mangoes in the bag", mangoes,
                  [](World& w) { return std::to_string(w.resource<client::shop_ui::ShopPick>().picked.index()); }},
                 {"Sell", shop_button<ShopButton::Confirm>(), asked("asked ShopAction.Sell"), Expect::OneMore},
                 {"close", shop_button<ShopButton::Close>(),
                  [](World& w) { return std::to_string(w.resource<client::npc::OpenShop>().shop.has_value()); }}},
                answered);
    }

    // Beside Wanderer, T asks it to trade and it invites back.
    void invited(const std::string& which) {
        auto ask = [server = server_](World& w) {
            std::optional<shared::Vec2> wanderer;
            for (auto [n, p] : server->app().world().query<const shared::PlayerName, const shared::Position>())
                if (n.name == standins::game::kCompanionName) wanderer = shared::Vec2{p.x, p.y - 16};
            if (wanderer) beside(*server, w, *wanderer);
            push_key(SDL_SCANCODE_T);
        };
        step({"be invited to trade " + which, ask,
              [ask, tries = std::make_shared<int>(0)](World& w) {
                  if (w.resource<client::trade_ui::Trade>().invite &&
                      button_at<TradeButton>(w, [](const TradeButton& b) { return std::holds_alternative<TradeButton::Accept>(b.action); }))
                      return true;
                  // Wanderer walks on; the next T finds it in reach.
                  if (++*tries % 40 == 0) ask(w);
                  return false;
              },
              2});
    }

    void trades() {
        const Reading trading = [](World& w) { return std::to_string(w.resource<client::trade_ui::Trade>().state.has_value()); };
        invited("a first time");
        presses("trade invitation", {{"Decline", trade<TradeButton::Decline>(), asked("asked TradeEdit.Cancel"), Expect::OneMore}});
        invited("a second time");
        presses("trade invitation", {{"Accept", trade<TradeButton::Accept>(), trading}});
        const Reading gold = [](World& w) {
            const auto& s = w.resource<client::trade_ui::Trade>().state;
            return std::to_string(s ? s->mine.gold : 0);
        };
        presses("trade", {{"Add", trade<TradeButton::Add>(), asked("asked TradeEdit.Add"), Expect::OneMore},
                          {"+10", gold_step(10), gold},
                          {"+1", gold_step(1), gold},
                          {"\u22121", gold_step(-1), gold},
                          {"\u221210", gold_step(-10), gold},
                          {"Remove", trade<TradeButton::Remove>(), asked("asked TradeEdit.Remove"), Expect::OneMore},
                          {"Cancel", trade_cancel(false), trading}});
        invited("a third time");
        presses("trade", {{"Accept", trade<TradeButton::Accept>(), trading}, {"the title's \u00d7", trade_cancel(true), trading}});
        invited("a fourth time");
        presses("trade", {{"Accept", trade<TradeButton::Accept>(), trading},
                          {"Ready", trade<TradeButton::Ready>(), asked("asked TradeEdit.Ready"), Expect::OneMore}});
    }

    void settings() {
        using namespace client::settings;
        step({"open the settings", [](World&) { push_key(SDL_SCANCODE_O); },
              [](World& w) { return w.resource<client::settings::SettingsOpen>().open; }, 2});
        std::vector<Press> rows;
        for (std::uint8_t slot = 0; slot < kVolumeSlots; ++slot) {
            const Reading volume = [slot](World& w) { return std::to_string(volume_of(w.resource<client::audio::Mixer>(), slot)); };
            rows.push_back({"volume " + std::to_string(slot) + " \u2212", setting({action::Volume{slot, false}}), volume});
            rows.push_back({"volume " + std::to_string(slot) + " +", setting({action::Volume{slot, true}}), volume});
        }
        const Reading muted = [](World& w) { return std::to_string(w.resource<client::audio::Mixer>().muted); };
        const Reading zoom = [](World& w) { return std::to_string(w.resource<client::render::PixelView>().zoom); };
        const Reading language = [](World& w) { return w.resource<LanguageChoice>().code.value_or("-"); };
        rows.push_back({"sound", setting({action::ToggleMute{}}), muted});
        rows.push_back({"sound back", setting({action::ToggleMute{}}), muted});
        rows.push_back({"zoom +", setting({action::Zoom{1}}), zoom});
        rows.push_back({"zoom \u2212", setting({action::Zoom{-1}}), zoom});
        rows.push_back({"fog", setting({action::CycleFog{}}),
                        [](World& w) { return std::to_string(static_cast<int>(w.resource<client::fog::FogQuality>())); }});
        rows.push_back({"Thai", setting({action::Language{"th"}}), language});
        rows.push_back({"English", setting({action::Language{"en"}}), language});
        presses("settings", std::move(rows));

        // Full screen and back: each click waits until the window has its new size, so that the
        // next one is aimed at where the button now is.
        const Reading mode = [](World& w) {
            const engine::Window* win = window_of(w);
            return win ? std::to_string(static_cast<int>(win->mode)) : "";
        };
        const Size size = size_;
        const auto sized = [](std::uint32_t width, std::uint32_t height) {
            return [width, height](World& w) {
                const engine::Window* win = window_of(w);
                return win && win->physical_width == width && win->physical_height == height;
            };
        };
        presses("settings", {{"full screen", setting({action::ToggleFullscreen{}}), mode}});
        step({"fill the screen", [](World&) {},
              [sized](World& w) {
                  SDL_DisplayMode screen{};
                  return SDL_GetDesktopDisplayMode(0, &screen) == 0 &&
                         sized(static_cast<std::uint32_t>(screen.w), static_cast<std::uint32_t>(screen.h))(w);
              },
              2});
        presses("settings", {{"windowed again", setting({action::ToggleFullscreen{}}), mode}});
        step({"the window at its size again", [](World&) {},
              sized(static_cast<std::uint32_t>(size.width), static_cast<std::uint32_t>(size.height)), 2});
    }
};

// The game in this process's window with the stand-in beside it (no monsters in the way), the
// script played at `size`; ends the process with 0 when every step was done.
[[noreturn]] void play(Size size) {
    standins::GameOptions options;
    options.monster = false;
    window_script::play_game(
        options, [size](std::shared_ptr<standins::GameServer> server) { return Script(std::move(server), size).steps(); }, 20000);
}

// At a window size, in a language: Thai labels are longer, so the buttons stand elsewhere.
using Case = std::tuple<Size, std::string>;

class ButtonsWindow : public ::testing::TestWithParam<Case> {
protected:
    fixture::TempDir config;
};

TEST_P(ButtonsWindow, EveryButtonOfTheWindowsTakesItsClickWhileChatLinesAndThePartyBoxShow) {
    const auto& [size, lang] = GetParam();
    fixture::EnvGuard l("TOVEL_LANG", lang), g("TOVEL_GUEST", "1"), n("TOVEL_NO_PATCH", "1"), c("XDG_CONFIG_HOME", config.path().string()),
        m("TOVEL_MUTE", "1");
    EXPECT_EXIT(play(size), ::testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(AtTwoSizesInBothLanguages, ButtonsWindow,
                         ::testing::Combine(::testing::Values(Size{1280, 720}, Size{1024, 600}), ::testing::Values("en", "th")),
                         [](const ::testing::TestParamInfo<Case>& one) {
                             const Size size = std::get<0>(one.param);
                             return std::to_string(size.width) + "x" + std::to_string(size.height) + "_" + std::get<1>(one.param);
                         });

}  // namespace
