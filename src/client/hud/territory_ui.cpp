// The banner captions: states from the server into Banners, and one caption node per banner
// placed over it while the player is near.
#include "client/hud/territory_ui.hpp"

#include <cmath>

#include "client/actors/overhead.hpp"
#include "client/actors/player.hpp"
#include "client/hud/combat_ui.hpp"
#include "engine/log.hpp"
#include "net/link.hpp"
#include "shared/world.hpp"

namespace client::territory_ui {

namespace ui = engine::ui;

namespace {

// Shows the state of each territory banner as a caption above it while the local player is in
// range. receive files the server's states in Banners, and show reads them to write, place or hide
// the caption nodes. One index ties everything together: the banner's position in the world map,
// its slot in Banners::states and its BannerLabel. A banner without a stored state still gets a
// caption, which reads as free.
constexpr float kCaptionHeight = 78, kCaptionWidth = 240, kCaptionDrop = 24;

void receive(engine::Query<net::MessageReceiver<shared::territory::TerritoryState>, engine::With<net::ClientMarker>> clients,
             engine::OptRes<shared::world::WorldMap> map, engine::ResMut<Banners> banners) {
    if (clients.count() != 1) return;
    auto receiver = *clients.single();
    if (receiver.read().received.empty()) return;
    // Without a map the count is 0, so store refuses the states taken in this run and they are
    // logged as skipped.
    const std::size_t count = map ? map->banner_positions().size() : 0;
    for (auto& state : receiver->take()) {
        // Copied first, because the state is moved into store and the warning still needs the
        // number.
        const std::uint32_t index = state.banner;
        if (!store(*banners, std::move(state), count))
            engine::log::warn("territory_ui", "a banner state for banner {} was skipped: the world has {} banners", index, count);
    }
}

void show(engine::Res<Banners> banners, engine::OptRes<shared::world::WorldMap> map,
          engine::Query<const shared::Position, engine::With<player::LocalPlayer>> players,
          engine::OptRes<ui::UiScale> scale, overhead::Windows windows, overhead::Cameras cameras, overhead::Canvases canvases,
          engine::OptRes<shared::lang::Lang> lang,
          engine::Query<const BannerLabel, ui::Text, ui::Node, ui::Visibility> labels,
          engine::Local<std::vector<shared::Vec2>> spots, engine::Commands commands) {
    if (!map) return;
    // The banners stand where the world map puts them: looked up again only when it changes (a
    // change seen in a frame without a player still counts).
    if (map.is_changed()) *spots = map->banner_positions();
    if (players.count() != 1 || !lang) return;
    const shared::Position& me = *players.single();
    const std::vector<shared::Vec2>& positions = *spots;
    const std::size_t n = labels.count();
    // Spawns just the missing captions: with 3 nodes and 5 positions it adds indexes 3 and 4.
    // Nodes are not removed here, so this relies on the existing ones being numbered from 0
    // without gaps.
    for (std::size_t i = n; i < positions.size(); ++i) {
        ui::Node node;
        node.position = ui::Position::Absolute;
        node.width = ui::px(kCaptionWidth);
        commands.spawn(BannerLabel{i}, ui::Text{}, ui::TextFont{{}, 13}, ui::TextColour{ui::Colour::srgb(0.96f, 0.80f, 0.45f)},
                       ui::TextShadow{}, ui::TextLayout{ui::Justify::Centre, ui::LineBreak::WordBoundary}, ui::IgnorePicking{},
                       ui::Visibility::Hidden, ui_kit::kWorldLayer, node);
    }
    // Built once per run and shared by the captions, since the cameras and windows are the same
    // for them.
    const overhead::Projection view = overhead::Projection::of(cameras, canvases, windows, scale ? &*scale : nullptr);
    for (auto [label, text, node, visibility] : labels) {
        if (label.index >= positions.size()) {
            visibility.set_if_neq(ui::Visibility::Hidden);  // a world with fewer banners: no stale caption
            continue;
        }
        const shared::Vec2 at = positions[label.index];
        // A player at exactly kCaptionRange still sees the caption.
        if (std::hypot(at.x - me.x, at.y - me.y) > kCaptionRange) {
            visibility.set_if_neq(ui::Visibility::Hidden);
            continue;
        }
        visibility.set_if_neq(ui::Visibility::Inherited);
        // Null both when the states do not reach this index yet and when the slot is empty;
        // caption accepts null.
        const auto* state = label.index < banners->states.size() && banners->states[label.index]
                                ? &*banners->states[label.index]
                                : nullptr;
        std::string now = caption(*lang, state);
        // Written when the text differs, so an unchanged caption is left alone.
        if (text.read().value != now) text->value = std::move(now);
        // Without a projected point the node keeps its last place. Half the width is passed as the
        // offset to centre the caption on the banner.
        if (auto p = view.at(at.x, at.y, kCaptionHeight)) overhead::place(node, *p, kCaptionWidth / 2, kCaptionDrop);
    }
}

}  // namespace

bool store(Banners& banners, shared::territory::TerritoryState state, std::size_t banner_count) {
    const std::size_t index = state.banner;
    // Checked before the resize, so an index outside the world cannot grow the list. With 5
    // banners, index 4 stored in an empty list makes 5 slots and leaves 0 to 3 empty; a later
    // state for the same banner replaces the earlier one.
    if (index >= banner_count) return false;
    if (index >= banners.states.size()) banners.states.resize(index + 1);
    banners.states[index] = std::move(state);
    return true;
}

std::string caption(const shared::lang::Lang& lang, const shared::territory::TerritoryState* state) {
    // The first line names the holder, or says the territory is free when there is no state or no
    // holder.
    std::string text = state && state->holder ? lang.format("territory.held", {{"guild", *state->holder}})
                                              : std::string(lang.get("territory.free"));
    if (!state) return text;
    // Contested wins over a running capture, so the text has at most one extra line and shows no
    // percentage while contested.
    if (state->contested) {
        text += "\n";
        text += lang.get("territory.contested");
    } else if (state->capture) {
        // Progress is a fraction: 0.5 is shown as 50.
        const long long percent = combat_ui::rounded(static_cast<double>(state->capture->progress) * 100.0);
        text += "\n";
        text += lang.format("territory.capturing", {{"guild", state->capture->guild}, {"percent", percent}});
    }
    return text;
}

void TerritoryUiPlugin::build(engine::App& app) const {
    app.init_resource<Banners>();
    app.add_systems(engine::Schedule::Update, engine::systems(receive));
    app.add_systems(engine::Schedule::PostUpdate, engine::systems(show).in_set(render::DrawPhase::Overlays));
}

}  // namespace client::territory_ui
