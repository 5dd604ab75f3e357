// Housing plots: pictures and labels redrawn when a plot's state changes, house walls in the
// collision map, the near plot with its hints and the hammer key, and the server's hammer hits.
#include "client/actors/housing_view.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "client/actors/overhead.hpp"
#include "client/actors/player.hpp"
#include "client/actors/player_input.hpp"
#include "client/common/sfx.hpp"
#include "client/ui_kit/ui_kit.hpp"
#include "engine/scene/asset_server.hpp"
#include "engine/scene/input.hpp"
#include "engine/scene/sprite.hpp"
#include "engine/scene/transform.hpp"
#include "engine/time.hpp"
#include "net/link.hpp"
#include "shared/lang.hpp"
#include "shared/world.hpp"

namespace client::housing_view {

namespace {

using engine::Commands;
using engine::Entity;
using shared::Vec2;
using shared::housing::BuildHit;
using shared::housing::HousingAction;
using shared::housing::Plot;
using shared::world::Rect;

// show_plots makes the label node with this width and place_labels hands half of it, 80, to
// overhead::place, so both must keep using the one constant.
constexpr float kLabelWidth = 160;

// Turns a plot index into its rectangle, or null when there is no world or the index is past the
// list: with 3 plots, 2 is found and 3 gives null. Callers skip the plot on null. The pointer
// leads into the world's own list, so use it within the system run and do not store it.
const Rect* site_of(const shared::world::WorldMap* world, std::uint16_t index) {
    if (!world || index >= world->plots.size()) return nullptr;
    return &world->plots[index].rect;
}

// Midway along x and 32 in from min.y: a plot from (100, 50) to (300, 200) gives (200, 82).
// build_hits plays its sounds at this same point.
Vec2 house_foot(const Rect& r) { return {(r.min.x + r.max.x) / 2, r.min.y + 32}; }
// For that same plot this gives (114, 56). The sign picture and the label are both placed from
// here, so they move together if the offsets change.
Vec2 sign_foot(const Rect& r) { return {r.min.x + 14, r.min.y + 6}; }

// Without a language table the key itself is returned and the arguments are dropped, so a label or
// hint still has some text.
std::string text_of(const shared::lang::Lang* lang, std::string_view key, std::initializer_list<shared::lang::Arg> args) {
    return lang ? lang->format(key, args) : std::string(key);
}

// The anchor is the bottom centre, so `at` is the point the picture stands on, and its y is also
// the sort key. At scale 0.5 two image pixels make one world unit. It starts hidden because it has
// no image until show_plots gives it one.
Entity spawn_picture(Commands& commands, Vec2 at) {
    engine::Sprite sprite;
    sprite.anchor = engine::Anchor::bottom_center();
    engine::Transform t = engine::Transform::from_xyz(at.x, at.y, 0);
    t.scale = engine::Vec3{0.5f, 0.5f, 0.5f};
    return commands.spawn(std::move(sprite), t, render::YSort{at.y}, engine::Visibility::Hidden).id();
}

// ---- drawing

void show_plots(engine::Query<Entity, const Plot, engine::Opt<PlotView>> plots, engine::OptRes<shared::world::WorldMap> world,
                engine::OptRes<shared::housing::HouseDb> houses, engine::OptRes<shared::lang::Lang> lang,
                engine::OptResMut<engine::AssetServer> server, engine::OptResMut<engine::Assets<engine::Image>> images,
                engine::Query<engine::Sprite, engine::Visibility> pictures, engine::Query<engine::ui::Text, engine::With<PlotLabel>> labels,
                Commands commands) {
    // Leaving here stores nothing in `drawn`, so the plots are still due for drawing once both
    // resources exist.
    if (!world || !houses) return;
    const shared::lang::Lang* l = lang ? &*lang : nullptr;
    // Gives one picture entity its image, or hides it when there is no path. A hidden picture
    // keeps its old image, which does no harm since a later path replaces it before the picture is
    // shown again.
    auto show = [&](Entity e, const std::optional<std::string>& path) {
        auto picture = pictures.get(e);
        if (!picture) return;
        auto [sprite, visibility] = *picture;
        if (!path) {
            visibility.set_if_neq(engine::Visibility::Hidden);
            return;
        }
        if (server && images) {
            const auto image = server->load_image(*images, *path);
            // Compares through read() first, so a sprite that already has this image is not
            // written to.
            if (sprite.read().image != image) sprite->image = image;
        }
        visibility.set_if_neq(engine::Visibility::Inherited);
    };
    for (auto [e, plot, view] : plots) {
        const Rect* r = site_of(&*world, plot.index);
        if (!r) continue;
        // A new plot only gets its parts in this run. They are spawned through commands, so the
        // `pictures` and `labels` queries cannot find them yet, and drawing waits for a later run.
        // That run is sure to draw: a fresh PlotView holds Owned::NotDrawn, which plot_look never
        // returns.
        if (!view) {
            // Hidden until placed near the player.
            const Entity label = overhead::spawn_label(commands, "", 12, engine::ui::Colour::srgb(1.0f, 0.9f, 0.62f),
                                                       overhead::label_node(kLabelWidth, std::nullopt, 16), PlotLabel{e},
                                                       engine::ui::Visibility::Hidden);
            // The values follow PlotView's field order: sign, house, pile, label, then the undrawn
            // look. The pile stands 30 in from max.x on the sign's line, at (270, 56) for a plot
            // from (100, 50) to (300, 200).
            commands.entity(e).insert(PlotView{spawn_picture(commands, sign_foot(*r)),
                                               spawn_picture(commands, house_foot(*r)),
                                               spawn_picture(commands, {r->max.x - 30, r->min.y + 6}), label, {}});
            continue;
        }
        const PlotLook look = plot_look(plot, *houses);
        if (view.read().drawn == look) continue;
        view->drawn = look;
        const PlotPictures p = plot_pictures(look);
        show(view.read().sign, p.sign);
        show(view.read().house, p.house);
        show(view.read().pile, p.pile);
        std::string text;
        // The owner is tested first, so the two later branches can read *plot.owner. An owned plot
        // with a listing names the owner and says it is for sale, while its sign picture is the
        // same as that of an unowned plot.
        if (!plot.owner) text = text_of(l, "house.sign.for_sale", {});
        else if (!plot.listing) text = text_of(l, "house.sign.owner", {{"name", *plot.owner}});
        else text = text_of(l, "house.sign.owner_selling", {{"name", *plot.owner}});
        if (auto t = labels.get(view.read().label)) t->set_if_neq(engine::ui::Text{std::move(text)});
    }
}

// A plot that goes takes its pictures and label along: a new connection clears the old one's
// plots and replicates its own, which draw themselves afresh.
void drop_view(engine::Trigger<engine::OnRemove<PlotView>> trigger, engine::Query<const PlotView> views,
               Commands commands) {
    // The pictures are entities of their own, not children of the plot, so despawning the plot
    // would leave them standing. Their ids have to be read from the view here, while it is being
    // removed.
    const PlotView* view = views.get(trigger.target());
    if (!view) return;
    for (Entity part : {view->sign, view->house, view->pile, view->label}) commands.entity(part).despawn();
}

// ---- walls

void update_collision_map(engine::Query<const Plot, engine::Changed<Plot>> changed, engine::OptRes<shared::world::WorldMap> world,
                          engine::OptRes<shared::housing::HouseDb> houses,
                          engine::OptResMut<shared::world::CollisionMap> map) {
    if (!world || !houses || !map) return;
    for (const Plot& plot : changed) {
        const Rect* r = site_of(&*world, plot.index);
        if (!r) continue;
        // The list holds one rectangle or none. set_blockers is called with an empty list too, so
        // a plot whose house has no collider reports that instead of being skipped.
        std::vector<Rect> walls;
        if (auto c = shared::housing::house_colliders(plot, {r->min.x, r->min.y, r->max.x, r->max.y}, *houses))
            walls.push_back(Rect::from_corners({c->x0, c->y0}, {c->x1, c->y1}));
        map->set_blockers(plot.index, std::move(walls));
    }
}

// ---- the near plot and the hammer

using LocalPlayers = engine::Query<const shared::Position, engine::Opt<const shared::PlayerName>, engine::With<player::LocalPlayer>>;

// Finds the plot for hammer_key. The edge distance decides which plots qualify, the centre
// distance which of them wins. Take plots spanning x 0 to 100 and 110 to 410 with the player at x
// 106, level with both centres: the second edge is nearer (4 against 6), but the first centre is
// (56 against 154), so the first plot is chosen.
void find_near_plot(LocalPlayers players, engine::OptRes<shared::world::WorldMap> world, engine::ResMut<NearPlot> near) {
    std::optional<std::uint16_t> best;
    if (world && players.count() == 1) {
        Vec2 p;
        for (auto [pos, name] : players) p = {pos.x, pos.y};
        float best_d = 0;
        // The second bound stops at index 65535, so the cast to 16 bits below cannot wrap round to
        // another plot.
        for (std::size_t i = 0; i < world->plots.size() && i <= 0xFFFF; ++i) {
            const Rect& r = world->plots[i].rect;
            if (distance_to(p, r) > kNearReach) continue;
            const float d = std::hypot((r.min.x + r.max.x) / 2 - p.x, (r.min.y + r.max.y) / 2 - p.y);
            // The strict comparison leaves a tie with the lower index.
            if (!best || d < best_d) {
                best = static_cast<std::uint16_t>(i);
                best_d = d;
            }
        }
    }
    // Also stores an empty value when no plot is in reach or there is not exactly one local
    // player, so an old plot does not linger. An equal value is not written again.
    near.set_if_neq(NearPlot{best});
}

// Pushes one hint for the near plot, look or hammer, and sends the blow when F is pressed. It
// relies on find_near_plot having run earlier in the chain. The blow changes nothing here: sound
// and jolt come from build_hits once a BuildHit arrives.
void hammer_key(engine::OptRes<engine::ButtonInput<engine::KeyCode>> keys, engine::OptRes<engine::InterfaceFocus> focus,
                engine::Res<NearPlot> near, LocalPlayers players, engine::Query<const Plot> plots,
                engine::OptRes<shared::world::WorldMap> world, engine::OptRes<shared::housing::HouseDb> houses,
                engine::OptRes<shared::lang::Lang> lang, engine::OptResMut<ui_kit::ActionHints> hints,
                engine::Query<net::MessageSender<HousingAction>, engine::With<net::ClientMarker>> senders) {
    if (!near->plot || !world || !houses || players.count() != 1 || *near->plot >= world->plots.size()) return;
    const Plot* plot = nullptr;
    // NearPlot comes from the map's list, while the state comes from a replicated Plot entity. A
    // site without such an entity gets no hint at all.
    for (const Plot& p : plots)
        if (p.index == *near->plot) plot = &p;
    if (!plot) return;
    Vec2 at;
    const shared::PlayerName* me = nullptr;
    for (auto [pos, name] : players) {
        at = {pos.x, pos.y};
        me = name;
    }
    const auto& site = world->plots[plot->index];
    const shared::lang::Lang* l = lang ? &*lang : nullptr;
    auto hint = [&](std::string text) {
        if (hints) hints->push(std::move(text));
    };
    const std::string look = text_of(l, "house.hint.look", {{"plot", site.key}});
    // Ownership is decided by comparing names, so a player without a PlayerName does not count as
    // the owner.
    const bool mine = plot->owner && me && me->name == *plot->owner;
    // An unowned plot offers only a look, as does another player's plot whose helpers setting is
    // Owner. With any other setting a visitor goes on to the same checks as the owner.
    if (!plot->owner || (!mine && plot->helpers == shared::housing::Helpers::Owner)) {
        hint(look);
        return;
    }
    const Rect& r = site.rect;
    // The plot grown by kHammerReach on each side, edges included: for x 100 to 300 the player may
    // stand from 92 to 308. The corners are square here, unlike the rounded reach that distance_to
    // gives.
    const bool close = r.min.x - kHammerReach <= at.x && at.x <= r.max.x + kHammerReach && r.min.y - kHammerReach <= at.y &&
                       at.y <= r.max.y + kHammerReach;
    // Without exactly one connection a hammer blow could not be sent: no promise of one.
    if (!close || !plot->stage_complete(*houses) || senders.count() != 1) {
        hint(look);
        return;
    }
    hint(text_of(l, "house.hint.hammer", {}));
    // The key is read only after every check that led to the hammer hint, so a blow is sent only
    // while that hint applies. Exactly one sender is certain by now, so the loop sends once.
    if (keys && keys->just_pressed(engine::KeyCode::KeyF) && player::keys_free(focus ? &*focus : nullptr))
        for (auto sender : senders)
            sender->send<shared::ControlChannel>(HousingAction{HousingAction::Work{plot->index}});
}

// Works in two passes: new hits start or restart shakes, then each running shake moves its house.
// Inserts go through commands, so the second pass still sees the old Shake of a house struck in
// this run.
void build_hits(engine::Res<engine::Time> time,
                engine::Query<net::MessageReceiver<BuildHit>, engine::With<net::ClientMarker>> receivers,
                engine::Query<const Plot, const PlotView> plots, engine::Query<Entity, Shake, engine::Transform> shaking,
                engine::Query<const engine::Transform, engine::Opt<const Shake>, engine::Without<PlotView>> houses,
                engine::OptRes<shared::world::WorldMap> world, engine::MessageWriter<audio::Sfx> sfx, Commands commands) {
    std::vector<Entity> struck;  // shaken anew: a running shake's end must not remove the new one
    if (world) {
        for (auto receiver : receivers) {
            // Looks through read() first, so take() is called only on a receiver that holds hits.
            if (receiver.read().received.empty()) continue;
            for (const BuildHit& hit : receiver->take()) {
                const Rect* r = site_of(&*world, hit.plot);
                if (!r) continue;
                const Vec2 c = house_foot(*r);
                // The sound needs only the plot's site, so it is heard even when the house picture
                // has not been spawned yet.
                sfx.write(audio::Sfx{"gather.chop", c});
                if (hit.finished) sfx.write(audio::Sfx{"gather.logs_land", c});
                for (auto [plot, view] : plots) {
                    if (plot.index != hit.plot) continue;
                    auto house = houses.get(view.house);
                    if (!house) continue;
                    auto [transform, running] = *house;
                    // The picture may be half a unit off when the next hit lands. With base 200 it
                    // can stand at 200.5, which would round to 201 and shift the house by one;
                    // taking the running base keeps 200.
                    const float base = running ? running->base : std::round(transform.translation.x);
                    commands.entity(view.house).insert(Shake{0, base});
                    struck.push_back(view.house);
                }
            }
        }
    }
    const float dt = time->delta_secs();
    for (auto [e, shake, transform] : shaking) {
        shake->t += dt;
        // Past kShakeSecs the base itself is used, so the house lands exactly on it before Shake
        // is removed.
        const float x = shake.read().t > kShakeSecs ? shake.read().base : shake.read().base + shake_offset(shake.read().t);
        if (transform.read().translation.x != x) transform->translation.x = x;
        // A removal queued here would be applied after the insert queued above and take the fresh
        // Shake with it, hence the look into `struck`.
        if (shake.read().t > kShakeSecs && std::ranges::find(struck, e) == struck.end()) commands.entity(e).remove<Shake>();
    }
}

// ---- labels

void place_labels(engine::Query<const PlotLabel, engine::ui::Node, engine::ui::Visibility> labels, engine::Query<const Plot> plots,
                  engine::Query<const shared::Position, engine::With<player::LocalPlayer>> players,
                  engine::OptRes<shared::world::WorldMap> world, overhead::Cameras cameras, overhead::Canvases canvases,
                  overhead::Windows windows, engine::OptRes<engine::ui::UiScale> ui_scale) {
    // Without exactly one local player there is nothing to measure from, and labels keep the place
    // and visibility they had.
    if (!world || players.count() != 1) return;
    Vec2 p;
    for (const shared::Position& pos : players) p = {pos.x, pos.y};
    // Built once and used for all labels of this run.
    const auto proj = overhead::Projection::of(cameras, canvases, windows, ui_scale ? &*ui_scale : nullptr);
    for (auto [label, node, visibility] : labels) {
        const Plot* plot = plots.get(label.plot);
        if (!plot) continue;
        const Rect* r = site_of(&*world, plot->index);
        if (!r) continue;
        const Vec2 a = sign_foot(*r);
        // Measured from the sign's foot, not the plot's edge. At exactly 260 the label is already
        // hidden.
        if (std::hypot(a.x - p.x, a.y - p.y) >= kLabelRange) {
            visibility.set_if_neq(engine::ui::Visibility::Hidden);
            continue;
        }
        visibility.set_if_neq(engine::ui::Visibility::Inherited);
        // When the projection gives no point, the label keeps its last place.
        if (auto s = proj.at(a.x, a.y, 34)) overhead::place(node, *s, kLabelWidth / 2, 16);
    }
}

}  // namespace

// Gathers what plot_pictures chooses by, and show_plots redraws only when this value differs from
// the stored one. A picture that depends on anything more needs a new field in PlotLook, filled in
// here.
PlotLook plot_look(const Plot& plot, const shared::housing::HouseDb& houses) {
    PlotLook look;
    look.owned = plot.owner ? PlotLook::Owned::Yes : PlotLook::Owned::No;
    look.style = plot.style;
    look.stage = plot.stage;
    look.progress = plot.build_progress(houses).state;
    look.for_sale = plot.listing.has_value();
    return look;
}

PlotPictures plot_pictures(const PlotLook& look) {
    using shared::housing::BuildState;
    using shared::housing::HouseStyle;
    PlotPictures p;
    // The owner's sign is used only for an owned plot without a listing; in every other case the
    // sale sign stands.
    p.sign = look.owned == PlotLook::Owned::Yes && !look.for_sale ? "game/art/housing/sign_owner.png"
                                                                   : "game/art/housing/sign_sale.png";
    // At stage 1 all styles share one picture. At stage 0, or without a style, `house` stays empty
    // and show_plots hides the picture.
    if (look.style && look.stage == 1) {
        p.house = "game/art/housing/site.png";
    } else if (look.style && look.stage >= 2) {
        // Any style but the first two falls through to "thaihouse", so a new style needs its own
        // case here.
        const char* style = *look.style == HouseStyle::Cottage ? "cottage" : *look.style == HouseStyle::WoodHouse ? "woodhouse" : "thaihouse";
        // Stages from 5 up count as done. A WoodHouse at stage 3 gives
        // "game/art/housing/woodhouse_frame.png".
        const char* stage = look.stage == 2 ? "posts" : look.stage == 3 ? "frame" : look.stage == 4 ? "walls" : "done";
        p.house = std::string("game/art/housing/") + style + "_" + stage + ".png";
    }
    // From stage 5 on there is no pile, whatever the progress says. Below that, Nothing leaves the
    // path empty, which hides the pile.
    if (look.stage < 5) {
        switch (look.progress) {
            case BuildState::UnderHalf: p.pile = "game/art/housing/pile_low.png"; break;
            case BuildState::HalfOrMore: p.pile = "game/art/housing/pile_mid.png"; break;
            case BuildState::Complete: p.pile = "game/art/housing/pile_full.png"; break;
            case BuildState::Nothing: break;
        }
    }
    return p;
}

// On each axis the largest of the three terms is the gap outside the rectangle, or 0 between its
// edges. For a square from 0 to 100 the point (103, -4) gives gaps of 3 and 4, so a distance of 5.
float distance_to(Vec2 p, const Rect& r) {
    const float dx = std::max({r.min.x - p.x, 0.0f, p.x - r.max.x});
    const float dy = std::max({r.min.y - p.y, 0.0f, p.y - r.max.y});
    return std::hypot(dx, dy);
}

// The sign flips about every 0.052 seconds (pi / 60), so a 0.2 second shake changes side three
// times. At t = 0 the sine is 0, which counts as +0.5.
float shake_offset(float t) { return std::sin(60.0f * t) < 0 ? -0.5f : 0.5f; }

void HousingViewPlugin::build(engine::App& app) const {
    // find_near_plot and hammer_key take NearPlot as a required resource, so it has to exist
    // before they first run.
    app.init_resource<NearPlot>();
    app.add_observer(drop_view);
    // The chain matters most for find_near_plot before hammer_key: the other way round, hints and
    // blows would go by the plot of the frame before.
    app.add_systems(engine::Schedule::Update,
                    engine::systems(show_plots, update_collision_map, find_near_plot, hammer_key, build_hits).chain());
    app.add_systems(engine::Schedule::PostUpdate, engine::systems(place_labels).in_set(render::DrawPhase::Overlays));
}

}  // namespace client::housing_view
