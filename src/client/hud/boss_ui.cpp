// The boss bar and the slam warnings on the ground.
#include "client/hud/boss_ui.hpp"

#include <cmath>
#include <vector>

#include "client/actors/player.hpp"
#include "client/common/sfx.hpp"
#include "client/hud/combat_ui.hpp"
#include "client/ui_kit/keep_apart.hpp"
#include "client/ui_kit/ui_kit.hpp"
#include "client/ui_kit/ui_paint.hpp"
#include "engine/log.hpp"
#include "engine/scene/gizmos.hpp"
#include "net/link.hpp"

namespace client::boss_ui {

namespace ui = engine::ui;

namespace {

using shared::combat::MobKind;

// Indexed in bar_text by the numeric value of MobKind, so the position of an entry matters as much
// as its text. A kind past the end of the table takes the cave troll's key.
constexpr const char* kMobNames[] = {"mob.slime",         "mob.wolf",           "mob.goblin",     "mob.bat",
                                     "mob.cave_troll",    "mob.crystal_slime",  "mob.cave_spider"};
constexpr float kFlat = 0.55f;  // the ground ellipse's height over its width

// Builds the bar once and leaves it hidden: the text and the frame hang under the root, the fill
// under the frame. Without the art nothing is spawned at all, so no entity carries the markers
// that show_bar looks for.
void spawn_bar(engine::Commands commands, engine::OptRes<ui_paint::UiArt> art) {
    if (!art) return;
    ui::Node root;
    root.position = ui::Position::Absolute;
    root.top = ui::px(64);
    root.width = ui::percent(100);
    root.direction = ui::Direction::Column;
    root.row_gap = 4;
    root.align_items = ui::AlignItems::Centre;
    const engine::Entity bar = commands.spawn(BossBar{}, ui_kit::KeepClear{}, ui::Visibility::Hidden, ui::IgnorePicking{}, root).id();
    commands.spawn(BossBarText{}, ui::Text{}, ui::TextFont{{}, 17}, ui::TextColour{ui::Colour::srgb(0.96f, 0.80f, 0.45f)},
                   ui::TextShadow{}, ui::IgnorePicking{}, ui::Node{})
        .set_parent(bar);
    combat_ui::BarFrame f = combat_ui::bar_frame(art->bar_trough, ui::Colour::srgb(0.70f, 0.12f, 0.10f), 436, 14);
    const engine::Entity frame =
        commands.spawn(f.frame, f.picture, ui_kit::IconImage{f.art, true}, ui::IgnorePicking{}).set_parent(bar).id();
    commands.spawn(BossBarFill{}, f.fill, f.colour, ui::IgnorePicking{}).set_parent(frame);
}

// Shows the first troll that passes the test in query order, which need not be the nearest one.
// The early return matters: running off the end of the loop means no troll matched and hides the
// bar.
void show_bar(engine::Query<const shared::Position, engine::With<player::LocalPlayer>> players,
              engine::Query<const shared::Position, const MobKind, const shared::combat::Health,
                            engine::Opt<const shared::combat::BossPhase>> mobs,
              engine::Single<ui::Visibility, engine::With<BossBar>> bar, engine::Single<ui::Node, engine::With<BossBarFill>> fill,
              engine::Single<ui::Text, engine::With<BossBarText>> text, engine::OptRes<shared::lang::Lang> lang) {
    if (players.count() != 1) return;
    const shared::Position& me = *players.single();
    for (auto [at, kind, health, phase] : mobs) {
        // Written as a negated comparison so that a NaN health counts as dead. A troll at exactly
        // kBarRange still shows.
        if (kind != MobKind::CaveTroll || !(health.hp > 0) || std::hypot(at.x - me.x, at.y - me.y) > kBarRange) continue;
        (*bar).set_if_neq(ui::Visibility::Inherited);
        // Edits a copy and hands it to set_if_neq, so the node is written only when the width
        // differs. A fraction of 0.25 gives 25 percent.
        ui::Node n = (*fill).read();
        n.width = ui::percent(100 * health.fraction());
        (*fill).set_if_neq(n);
        std::string now = bar_text(lang ? &*lang : nullptr, kind, health,
                                   phase ? std::optional<std::uint8_t>(phase->phase) : std::nullopt);
        // Compared through read() first, so an unchanged text is not assigned again on each
        // update.
        if ((*text).read().value != now) (*text)->value = std::move(now);
        return;
    }
    (*bar).set_if_neq(ui::Visibility::Hidden);
}

// Takes the messages out of the receiver into a local list first, so that no query is being walked
// while the loop below spawns entities.
void receive_slams(engine::World& w) {
    auto clients = w.query<net::MessageReceiver<shared::combat::BossSlam>, engine::With<net::ClientMarker>>();
    if (clients.count() != 1) return;
    std::vector<shared::combat::BossSlam> slams;
    for (auto r : clients) slams = r->take();
    for (const auto& slam : slams) {
        const auto warning = warning_of(slam);
        if (!warning) {
            engine::log::warn("boss_ui", "a slam warning with a number that is not finite was skipped");
            continue;
        }
        // Announces the blow at the spot where it will fall; the impact has its own sound, played
        // by draw_slams when the time is up.
        w.write_message(audio::Sfx{"mob.cave_troll.attack", warning->at});
        w.spawn(*warning);
    }
}

// Counts the warnings down even without Gizmos, so the landing sound and the despawn do not depend
// on drawing. Landed entities are only noted in the loop and removed after the query is done.
void draw_slams(engine::World& w) {
    const float dt = w.resource<engine::Time>().delta_secs();
    auto* gizmos = w.get_resource_mut<engine::Gizmos>();
    std::vector<engine::Entity> landed;
    for (auto [e, slam] : w.query<engine::Entity, SlamWarning>()) {
        slam->left -= dt;
        // A delay of zero or less ends here on the first pass, which keeps the division by `total`
        // below away from zero.
        if (slam->left <= 0) {
            landed.push_back(e);
            continue;
        }
        if (!gizmos) continue;
        const SlamWarning& s = slam.read();
        // Grows from 0 to 1. With 0.5 s left of 2 s it is 0.75, so a radius of 100 draws an outer
        // ellipse of 100 by 55 and an inner one of 75 by 41.25.
        const float g = 1 - s.left / s.total;
        gizmos->ellipse({s.at.x, s.at.y}, {s.radius, kFlat * s.radius}, engine::Srgba{1.0f, 0.20f, 0.15f, 0.9f});
        gizmos->ellipse({s.at.x, s.at.y}, {g * s.radius, kFlat * g * s.radius}, engine::Srgba{1.0f, 0.45f, 0.20f, 0.8f});
    }
    for (engine::Entity e : landed) {
        // The position is read from the warning, so this must come before the despawn.
        w.write_message(audio::Sfx{"boss.slam", w.get<SlamWarning>(e)->at});
        w.despawn(e);
    }
}

}  // namespace

// Without a language the bare name key is returned, with no health or phase in it.
std::string bar_text(const shared::lang::Lang* lang, MobKind kind, const shared::combat::Health& health,
                     std::optional<std::uint8_t> phase) {
    const auto index = static_cast<std::size_t>(kind);
    const char* name_key = index < std::size(kMobNames) ? kMobNames[index] : "mob.cave_troll";
    const unsigned phase_number = phase ? *phase : 1u;
    if (!lang) return name_key;
    return lang->format("boss.bar", {{"name", std::string(lang->get(name_key))},
                                     {"hp", combat_ui::rounded(health.hp)},
                                     {"max", combat_ui::rounded(health.max)},
                                     {"phase", phase_number}});
}

std::optional<SlamWarning> warning_of(const shared::combat::BossSlam& slam) {
    if (!std::isfinite(slam.x) || !std::isfinite(slam.y) || !std::isfinite(slam.radius) || !std::isfinite(slam.delay))
        return std::nullopt;
    // The delay fills both `left` and `total`, so the inner ellipse starts from nothing.
    return SlamWarning{{slam.x, slam.y}, slam.radius, slam.delay, slam.delay};
}

void BossUiPlugin::build(engine::App& app) const {
    app.add_message<audio::Sfx>();
    app.add_systems(engine::Schedule::Startup, engine::systems(spawn_bar));
    // The chain lets draw_slams age and draw a warning in the same update in which receive_slams
    // spawned it.
    app.add_systems(engine::Schedule::Update, engine::systems(show_bar, receive_slams, draw_slams).chain());
}

}  // namespace client::boss_ui

namespace client::combat_ui {

namespace ui = engine::ui;

// Only fills in components and spawns nothing: the caller puts frame, picture and art on one
// entity and the fill with its colour on a child. The fill starts full, and its owner changes the
// width later.
BarFrame bar_frame(engine::Handle<engine::Image> art, engine::ui::Colour fill, float width, float height) {
    BarFrame f;
    f.frame.width = ui::px(width);
    f.frame.padding = ui::Edges::all(ui::px(8));
    f.picture.sliced = true;
    // Nine-slice borders keep their size while the middle stretches, so one picture serves bars of
    // different widths.
    f.picture.slice.border = {5, 5, 5, 5};
    f.art = art;
    f.fill.width = ui::percent(100);
    f.fill.height = ui::px(height);
    f.colour = ui::BackgroundColour{fill};
    return f;
}

}  // namespace client::combat_ui
