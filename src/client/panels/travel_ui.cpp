/*
 * Offers coach rides while the open NPC service is a coachman's, and acts on the server's answers.
 * draw lists what stops() returns and sends a press as a Ride through pending::send, using the
 * wait that build registers for RideWait and RideResult. receive handles the answers in Update; a
 * departure resets the OpenService resource, and draw then finds no coachman and shows nothing.
 * Gold is only compared with the fare here, not deducted. bot_ride sends the same message without
 * the window or its wait.
 */
#include "client/panels/travel_ui.hpp"

#include <cmath>

#include "client/actors/loot.hpp"
#include "client/actors/npc.hpp"
#include "client/actors/player.hpp"
#include "client/common/inventory.hpp"
#include "client/common/panel_io.hpp"
#include "client/common/pending.hpp"
#include "client/ui_kit/panel_kit.hpp"
#include "engine/imgui/gui.hpp"
#include "engine/imgui/widgets.hpp"
#include "engine/log.hpp"
#include "shared/env.hpp"
#include "shared/lang.hpp"
#include "shared/protocol/trade.hpp"
#include "shared/text.hpp"

namespace client::travel_ui {

namespace {

namespace gui = engine::imgui;
using panel_io::play;
using shared::travel::Ride;
using shared::travel::RideResult;

// The ride on its way: its answer is a RideResult.
struct RideWait {};
using Wait = engine::ResMut<pending::Pending<RideWait>>;

float distance(shared::Vec2 a, shared::Vec2 b) { return std::hypot(a.x - b.x, a.y - b.y); }

// Null when no service is open or the open one isn't a coachman's. The pointer leads into the
// OpenService resource, so it holds only until that resource is replaced.
const npc::OpenService::Open* coachman_of(const npc::OpenService& service) {
    if (!service.service || service.service->kind != shared::world::NpcKind::Coachman) return nullptr;
    return &*service.service;
}

// Only a departure touches the service: after a refusal the window stays open, with the reason in
// the log.
void receive(panel_io::Receivers<RideResult> results, engine::ResMut<npc::OpenService> service,
             engine::Res<shared::lang::Lang> lang, panel_io::SfxWriter sfx,
             engine::MessageWriter<loot::LogMessage> log) {
    for (RideResult result : panel_io::take(results)) {
        switch (result) {
            case RideResult::Departed:
                *service = npc::OpenService{};  // closes whatever service window is open
                play(sfx, "item.coins");
                break;
            case RideResult::NoGold:
                play(sfx, "ui.error");
                log.write({std::string(lang->get("loot.no_gold")), panel_io::kBad});
                break;
            case RideResult::TooFar:
                play(sfx, "ui.error");
                log.write({std::string(lang->get("loot.too_far")), panel_io::kBad});
                break;
        }
    }
}

// Tries again each frame until one ride has gone out. A missing map or player, or no coachman in
// reach, returns with sent still false, so the switch can be set before the world has loaded.
void bot_ride(engine::Local<bool> sent, engine::Query<const shared::Position, engine::With<player::LocalPlayer>> players,
              engine::OptRes<shared::world::WorldMap> map, panel_io::Senders<Ride> senders) {
    if (*sent) return;
    const auto text = shared::dev_env_var("TOVEL_BOT_RIDE");
    if (!text) return;
    const auto coach = bot_coach(*text);
    if (!coach || !map) return;
    const auto player = players.single();
    if (!player) return;
    const shared::Vec2 at{player->x, player->y};
    bool near = false;
    // Compares with the spawn positions in the map, not with live NPC entities. 89 units from a
    // coachman's spawn is near enough, exactly 90 is not.
    for (const auto& spawn : map->npcs)
        near = near || (spawn.kind == shared::world::NpcKind::Coachman && distance(spawn.pos, at) < kBotReach);
    if (!near) return;
    // The flag follows a successful send, so a failed one is tried again and a ride goes out at
    // most once.
    if (panel_io::send(senders, Ride{*coach})) {
        *sent = true;
        engine::log::info("client::travel_ui", "ride bot: riding to coach {}", *coach);
    }
}

void draw(engine::ResMut<npc::OpenService> service, engine::OptRes<shared::world::WorldMap> map,
          engine::Res<inventory::LocalInventory> inventory, engine::Res<shared::lang::Lang> lang,
          engine::OptRes<panel_kit::PanelArt> art, panel_io::Senders<Ride> senders, Wait wait,
          engine::Res<engine::Time> time, panel_io::SfxWriter sfx) {
    // Read, not written: every write tells the talk, plot and market systems the service changed.
    const auto* coachman = coachman_of(service.read());
    if (!coachman || !map || !art) return;
    const std::uint32_t gold = inventory->inventory.gold;
    // Filled inside the nested callbacks and acted on once the window is drawn.
    std::optional<std::uint32_t> ride;
    const std::vector<Stop> rows = stops(*map, coachman->at);
    const bool closed = panel_kit::panel_window(*art, lang->get("travel.title"), panel_kit::TRAVEL, [&] {
        gui::label(lang->format("travel.fare", {{"gold", kFare}}));
        gui::label(lang->format("inventory.gold", {{"amount", gold}}));
        ImGui::Dummy(ImVec2(0, 6));
        panel_kit::inset_panel(*art, [&] {
            for (const Stop& stop : rows) {
                // Every row's button has the same label, and ImGui tells widgets apart by label
                // and ID stack. The coach index keeps the buttons distinct.
                ImGui::PushID(static_cast<int>(stop.coach));
                gui::label(lang->get(stop.region_key));
                ImGui::SameLine();
                // Greyed from the press to the answer: a second press would pay a second fare.
                if (gui::button(lang->get("travel.ride"), can_pay(gold) && !wait.read().waiting())) ride = stop.coach;
                ImGui::PopID();
            }
        });
    });
    // coachman points into the value replaced here, so it must not be used below this line.
    if (closed) *service = npc::OpenService{};
    if (ride && pending::send(wait, senders, Ride{*ride}, time->elapsed_secs())) play(sfx, "ui.click");
}

}  // namespace

// Each row keeps its index in the full list although the own stop is left out: with three coaches
// and the coachman standing at number 1, the rows carry 0 and 2.
std::vector<Stop> stops(const shared::world::WorldMap& map, shared::Vec2 coachman) {
    std::vector<Stop> out;
    const std::vector<shared::Vec2> coaches = map.coach_positions();
    for (std::size_t i = 0; i < coaches.size(); ++i) {
        if (distance(coaches[i], coachman) < kOwnStop) continue;
        // A coach outside every section still gets a row, with the bare key "region.", because the
        // ride needs only the index.
        const auto* section = map.section_at(coaches[i].x, coaches[i].y);
        out.push_back({static_cast<std::uint32_t>(i), "region." + (section ? section->name : std::string())});
    }
    return out;
}

std::optional<std::uint32_t> bot_coach(std::string_view text) { return shared::parse_u32(text); }

void TravelUiPlugin::build(engine::App& app) const {
    app.init_resource<npc::OpenService>().init_resource<inventory::LocalInventory>();
    app.add_message<loot::LogMessage>();
    pending::add<RideWait, RideResult>(app);
    app.add_systems(engine::Schedule::Update, engine::systems(receive, bot_ride));
    // draw makes immediate-mode calls, so it is held back until a context for them exists.
    app.add_systems(engine::Schedule::Gui, engine::systems(draw).run_if(gui::gui_context_exists));
}

}  // namespace client::travel_ui
