// The non-player characters: sprites and labels from the map data, and E to talk to a keeper,
// which opens its window through one of four resources; walking away closes it again.
#include "client/actors/npc.hpp"
#include "client/common/play_end.hpp"

#include <cmath>

#include "client/actors/overhead.hpp"
#include "client/actors/player.hpp"
#include "client/actors/player_input.hpp"
#include "engine/scene/asset_server.hpp"
#include "engine/scene/sprite.hpp"
#include "engine/scene/transform.hpp"
#include "shared/lang.hpp"
#include "shared/world.hpp"

namespace client::npc {

namespace {

using engine::Commands;
using engine::Entity;
using shared::Vec2;
using shared::world::NpcKind;
using shared::world::NpcSpawn;

// Puts the map's keepers and their labels into the world and turns E into an open window or a
// greeting. spawn_npcs rebuilds both when the map changes. In Update talk copies the four
// resources, lets walk_away and press_talk change the copies and writes back what differs; those
// two functions touch no engine state, so the rules can be followed from their arguments alone.
// place_npc_labels runs later, in PostUpdate, and shows the greeting that talk left.
constexpr float kLabelWidth = 180;

float distance(Vec2 a, Vec2 b) { return std::hypot(b.x - a.x, b.y - a.y); }

// The nearest of `items` within reach of p by `at(item)`; a later one wins only when nearer.
template <class Range, class At>
auto nearest(Range&& items, Vec2 p, At at) {
    using Item = std::remove_cvref_t<decltype(*std::begin(items))>;
    // Points into the range itself, so it is good only while those items stay where they are. Null
    // means nobody is in reach, and the distance returned with it is then a meaningless 0.
    const Item* best = nullptr;
    float best_d = 0;
    for (const Item& item : items) {
        const float d = distance(p, at(item));
        if (d <= kTalkReach && (!best || d < best_d)) {
            best = &item;
            best_d = d;
        }
    }
    return std::pair{best, best_d};
}

void spawn_npcs(engine::Res<shared::world::WorldMap> world, engine::Query<Entity, engine::Or<engine::With<Npc>, engine::With<NpcLabel>>> old,
                engine::OptResMut<engine::AssetServer> server, engine::OptResMut<engine::Assets<engine::Image>> images,
                engine::OptRes<shared::lang::Lang> lang, Commands commands) {
    // The query covers keepers and labels alike, so no label is left behind naming a keeper of the
    // previous map.
    for (Entity e : old) commands.entity(e).despawn();
    const bool iso_view = iso::enabled();
    for (const NpcSpawn& spawn : world->npcs) {
        const NpcLook look = npc_look(spawn.kind, iso_view);
        engine::Sprite sprite;
        if (server && images) sprite.image = server->load_image(*images, look.sprite);
        // Looks without a size draw the picture at its own size.
        if (look.size) sprite.custom_size = engine::Vec2{look.size->x, look.size->y};
        sprite.anchor = engine::Anchor::bottom_center();
        const Entity npc =
            commands.spawn(Npc{spawn}, std::move(sprite), engine::Transform::from_xyz(spawn.pos.x, spawn.pos.y, 0),
                           render::YSort{spawn.pos.y})
                .id();
        engine::ui::Node node;
        node.position = engine::ui::Position::Absolute;
        node.width = engine::ui::px(kLabelWidth);
        // Without a language table the key itself is shown, so the label is never missing.
        const std::string title(lang ? lang->get(look.title) : look.title);
        commands.spawn(NpcLabel{npc}, engine::ui::Text{title}, engine::ui::TextFont{"", 13},
                       engine::ui::TextLayout{engine::ui::Justify::Centre, engine::ui::LineBreak::WordBoundary},
                       engine::ui::TextColour{engine::ui::Colour::srgb(1.0f, 0.86f, 0.5f)}, ui_kit::kNameShadow,
                       ui_kit::kWorldLayer, node);
    }
}

using LocalAt = engine::Query<const shared::Position, engine::With<player::LocalPlayer>>;

// Gives a position only when there is exactly one local player; none or several count as no
// position.
std::optional<Vec2> local_at(LocalAt& players) {
    if (players.count() != 1) return std::nullopt;
    for (const shared::Position& p : players) return Vec2{p.x, p.y};
    return std::nullopt;
}

void talk(engine::OptRes<engine::ButtonInput<engine::KeyCode>> keys, engine::OptRes<engine::InterfaceFocus> focus,
          engine::Res<engine::Time> time, engine::Query<const Npc> npcs, engine::Query<const TownTalker> talkers,
          LocalAt players, engine::OptRes<player::BotScript> bot, engine::ResMut<OpenShop> shop,
          engine::ResMut<OpenService> service, engine::ResMut<OpenOffice> office, engine::ResMut<Greeting> greeting) {
    const auto at = local_at(players);
    if (!at) return;
    // Only a real change marks a resource changed, so the windows rebuild only then.
    OpenShop s = shop.read();
    OpenService v = service.read();
    OpenOffice o = office.read();
    Greeting g = greeting.read();
    // Runs before the key is looked at. When a step away closes the window in the same frame as E
    // is pressed, the press then counts as a new talk and not as a request to close.
    walk_away(*at, s, v, o);
    const bool pressed = keys && keys->just_pressed(engine::KeyCode::KeyE) && player::keys_free(focus ? &*focus : nullptr);
    // The scripted player presses in each frame while no shop is open. Once one is, the check
    // stops it, as another press would close the shop again.
    const bool shop_bot = bot && bot->value == "shop" && !s.shop;
    if (pressed || shop_bot) {
        // Map keepers and town talkers are searched separately, and press_talk settles between the
        // two by distance.
        auto [npc, npc_d] = nearest(npcs, *at, [](const Npc& n) { return n.spawn.pos; });
        auto [talker, talker_d] = nearest(talkers, *at, [](const TownTalker& t) { return t.at; });
        press_talk(*at, npc ? &npc->spawn : nullptr, npc_d, talker, talker_d, static_cast<float>(time->elapsed_secs()), s,
                   v, o, g);
    }
    shop.set_if_neq(std::move(s));
    service.set_if_neq(v);
    office.set_if_neq(o);
    greeting.set_if_neq(g);
}

void place_npc_labels(engine::Query<const NpcLabel, engine::ui::Text, engine::ui::Node> labels, engine::Query<const Npc> npcs,
                      LocalAt players, engine::OptRes<shared::lang::Lang> lang, engine::Res<engine::Time> time,
                      engine::Res<Greeting> greeting, overhead::Cameras cameras, overhead::Canvases canvases,
                      overhead::Windows windows, engine::OptRes<engine::ui::UiScale> ui_scale) {
    const auto view = overhead::Projection::of(cameras, canvases, windows, ui_scale ? &*ui_scale : nullptr);
    const NpcSpawn* near = nullptr;
    if (const auto at = local_at(players)) {
        auto [npc, d] = nearest(npcs, *at, [](const Npc& n) { return n.spawn.pos; });
        (void)d;
        if (npc) near = &npc->spawn;
    }
    const float now = static_cast<float>(time->elapsed_secs());
    // The end time was set by press_talk from the same elapsed clock, so the two can be compared
    // directly.
    const bool greeting_on = greeting->line && greeting->line->until > now;
    const bool iso_view = iso::enabled();
    auto text_of = [&](std::string_view key) { return lang ? std::string(lang->get(key)) : std::string(key); };
    for (auto [label, text, node] : labels) {
        // A label whose keeper no longer exists is left as it is.
        const Npc* npc = npcs.get(label.npc);
        if (!npc) continue;
        const NpcSpawn& s = npc->spawn;
        const NpcLook look = npc_look(s.kind, iso_view);
        const std::string name = text_of(look.title);
        std::string want = name;
        const bool greeter = s.kind == NpcKind::Mayor || s.kind == NpcKind::Guard;
        // The keeper is recognised by position. Exact comparison of floats works because the
        // greeting holds an unchanged copy of the spawn's position. A running greeting is tested
        // first and so hides the talk prompt of the same keeper.
        if (greeter && greeting_on && greeting->line->at.x == s.pos.x && greeting->line->at.y == s.pos.y) {
            const std::string line = text_of(s.kind == NpcKind::Mayor ? "npc.greet.mayor" : "npc.greet.guard");
            want = lang ? lang->format("npc.says", {{"name", name}, {"line", line}}) : name + ": " + line;
        } else if (near && near->pos.x == s.pos.x && near->pos.y == s.pos.y) {
            want = lang ? lang->format("npc.talk", {{"name", name}}) : "[E] " + name;
        }
        // Set only when it differs, so a label that stays the same is not marked as changed in
        // each frame.
        text.set_if_neq(engine::ui::Text{want});
        // Without a projected point the node is not touched and keeps its last place.
        if (auto p = view.at(s.pos.x, s.pos.y, look.label_height)) overhead::place(node, *p, kLabelWidth / 2, 18);
    }
}

}  // namespace

// Auctioneer and coachman have one picture per view; the others use a single picture with a fixed
// size in both.
NpcLook npc_look(NpcKind kind, bool iso_view) {
    NpcLook look;
    switch (kind) {
        case NpcKind::Auctioneer:
            look = {"npc.auctioneer", iso_view ? "game/iso/px/auctioneer.png" : "game/td/auctioneer.png", std::nullopt, 38};
            break;
        case NpcKind::Coachman:
            look = {"npc.coachman", iso_view ? "game/iso/px/coachman.png" : "game/td/coachman.png", std::nullopt, 38};
            break;
        case NpcKind::Weaponsmith: look = {"npc.weaponsmith", "game/art/hd_npc_smith.png", Vec2{31, 46}, 42}; break;
        case NpcKind::Herbalist: look = {"npc.herbalist", "game/art/hd_npc_herbalist.png", Vec2{21, 42}, 38}; break;
        case NpcKind::Cook: look = {"npc.cook", "game/art/hd_npc_cook.png", Vec2{25, 43}, 39}; break;
        case NpcKind::Woodworker: look = {"npc.woodworker", "game/art/hd_npc_woodworker.png", Vec2{32, 46}, 42}; break;
        case NpcKind::Mayor: look = {"npc.mayor", "game/art/hd_npc_mayor.png", Vec2{22, 46}, 42}; break;
        case NpcKind::Guard: look = {"npc.guard", "game/art/hd_npc_guard.png", Vec2{27, 48}, 44}; break;
    }
    // Has to follow the switch, since each case replaces the whole look, label height included. In
    // the isometric view all keepers share this height.
    if (iso_view) look.label_height = 52;
    return look;
}

// Measures each window from the position stored when it was opened, so a talker who moves off does
// not close it; only the player's own steps do. At exactly kWalkAway a window stays open.
void walk_away(Vec2 player, OpenShop& shop, OpenService& service, OpenOffice& office) {
    if (office.state == OpenOffice::State::OpenAt && distance(player, office.at) > kWalkAway) office = {};
    if (shop.shop && distance(player, shop.shop->at) > kWalkAway) shop.shop.reset();
    if (service.service && distance(player, service.service->at) > kWalkAway) service.service.reset();
}

void press_talk(Vec2 player, const NpcSpawn* npc, float npc_distance, const TownTalker* talker, float talker_distance,
                float now, OpenShop& shop, OpenService& service, OpenOffice& office, Greeting& greeting) {
    (void)player;
    // Any open window turns the press into a close, and the return keeps the same press from
    // opening another. Closing one keeper's window and opening the next therefore takes two
    // presses.
    if (shop.shop || service.service || office.state != OpenOffice::State::Closed) {
        shop.shop.reset();
        service.service.reset();
        office = {};
        return;
    }
    // A tie goes to the map keeper: at 20 and 20 the keeper answers, with the talker at 19 the
    // talker does. The talker's distance is looked at only when there is one.
    if (npc && (!talker || !(talker_distance < npc_distance))) {
        // The order of the cases matters. A keeper without a shop either greets or, if neither
        // mayor nor guard, opens a service; only then may the shop name be read. A greeting opens
        // no window, so pressing again just renews its time. The view passed to npc_look makes no
        // difference here, as the title is the same in both.
        const bool greeter = npc->kind == NpcKind::Mayor || npc->kind == NpcKind::Guard;
        if (!npc->shop && greeter)
            greeting.line = Greeting::Line{npc->pos, now + kGreetingSecs};
        else if (!npc->shop)
            service.service = OpenService::Open{npc->kind, npc->pos};
        else if (*npc->shop == "land_office")
            office = {OpenOffice::State::OpenAt, npc->pos};
        else
            shop.shop = TownTalker{*npc->shop, std::string(npc_look(npc->kind, false).title), npc->pos, false};
    } else if (talker) {
        // A copy, so the open shop does not depend on the talker entity staying in the world.
        shop.shop = *talker;
    }
}

void NpcPlugin::build(engine::App& app) const {
    app.init_resource<OpenShop>().init_resource<OpenService>().init_resource<Greeting>().init_resource<OpenOffice>();
    // The shop, service and office windows of the session close with it.
    play_end::reset_on_end<OpenShop>(app);
    play_end::reset_on_end<OpenService>(app);
    play_end::reset_on_end<OpenOffice>(app);
    // The greeting goes as well, so its end time is not carried into the next session.
    play_end::reset_on_end<Greeting>(app);
    // The condition also requires the map to exist, which lets spawn_npcs take it as a plain
    // resource without a check.
    app.add_systems(engine::Schedule::Update,
                    engine::systems(spawn_npcs).run_if(engine::resource_exists_and_changed<shared::world::WorldMap>));
    // Placed in a named set, so other systems can be ordered against the talk.
    app.add_systems(engine::Schedule::Update, engine::systems(talk).in_set(NpcTalk{}));
    app.add_systems(engine::Schedule::PostUpdate, engine::systems(place_npc_labels).in_set(render::DrawPhase::Overlays));
}

}  // namespace client::npc
