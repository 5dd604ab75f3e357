// The minimap: its marker art, its node tree, the heading arrow, zoom and fold buttons, and the
// per-frame update that moves the picture window and the pooled markers; the plugin that
// schedules both maps and the picture painter.
#include "client/common/play_end.hpp"
#include "client/hud/minimap.hpp"

#include <cmath>
#include <cstdio>
#include <numbers>

#include "client/common/settings_state.hpp"
#include "client/common/sfx.hpp"
#include "client/hud/minimap_parts.hpp"
#include "client/ui_kit/keep_apart.hpp"
#include "client/ui_kit/ui_kit.hpp"
#include "client/ui_kit/ui_paint.hpp"
#include "client/world_view/lighting.hpp"
#include "engine/scene/input.hpp"
#include "shared/env.hpp"
#include "shared/lang.hpp"
#include "shared/world.hpp"

namespace client::minimap {

namespace ui = engine::ui;
using engine::Entity;
using shared::Vec2;
using ui::Colour;
using ui::px;

namespace {

constexpr float kView = 192;     // the picture window, layout pixels
// Equals kView plus the 2 px border that spawn_minimap puts on each side, so changing the window
// size or the border means changing this too.
constexpr float kFrame = 196;    // with its border
constexpr float kReach = 4;      // a marker centre this far outside the window is still placed
// Side of the square box used when a picture is not in the image store; picture_size and the
// fold-out tab both rely on it so that a node never ends up without a size.
constexpr float kMarkerFallback = 12;

constexpr Colour kPale = Colour::srgb(0.62f, 0.56f, 0.47f);
constexpr Colour kName = Colour::srgb(0.93f, 0.88f, 0.78f);

// Makes a square canvas of size by size, lets the callback draw on it, and hands the pixels to the
// image store; the returned handle is what MarkerArt keeps.
engine::Handle<engine::Image> painted(engine::Assets<engine::Image>& images, std::int32_t size, auto paint) {
    ui_paint::Canvas canvas(size, size);
    paint(canvas);
    return ui_paint::to_image(images, std::move(canvas));
}

constexpr ui_paint::Palette kPlayers{{30, 60, 110}, {70, 130, 210}, {150, 200, 250}};
constexpr ui_paint::Palette kTownsfolk{{30, 80, 30}, {70, 160, 60}, {150, 220, 120}};
constexpr ui_paint::Palette kWarp{{70, 30, 100}, {140, 80, 200}, {210, 160, 250}};

// A folded map with a red route across it, for the fold-out tab.
ui_paint::Canvas paint_map_icon() {
    const std::vector<ui_paint::GlyphLayer> layers{
        {ui_paint::PARCHMENT,
         {"###.###.###", "###########", "###########", "###########", "###########", "###########",
          "###########", ".###.###.##"}},
        {ui_paint::RED, {"", ".#.........", "..#....#...", "...#..#.#..", "....##...#.", ".........#."}},
    };
    return ui_paint::paint_glyph(layers);
}

// Inserts the art at once, so the trees spawned next in the same schedule find it.
void paint_markers(engine::World& world) {
    auto& images = world.resource_mut<engine::Assets<engine::Image>>();
    MarkerArt art;
    // One arrow per 45 degree step, and the slot number is the same number heading_of returns, so
    // collect_markers can index the array with the heading directly.
    for (std::uint32_t n = 0; n < 8; ++n)
        art.arrows[n] = painted(images, 11, [n](ui_paint::Canvas& c) {
            const auto p = heading_arrow(n);
            ui_paint::paint_quad(c, ui_paint::GOLD, 11, {p[0][0], p[0][1]}, {p[1][0], p[1][1]}, {p[2][0], p[2][1]},
                                 {p[3][0], p[3][1]});
        });
    art.players = painted(images, 6, [](auto& c) { ui_paint::paint_disc(c, kPlayers, 7, 6, 2.0f); });
    art.monsters = painted(images, 5, [](auto& c) { ui_paint::paint_disc(c, ui_paint::RED, 7, 5, 1.5f); });
    art.boss = painted(images, 8, [](auto& c) { ui_paint::paint_disc(c, ui_paint::RED, 7, 8, 3.0f); });
    art.townsfolk = painted(images, 6, [](auto& c) { ui_paint::paint_disc(c, kTownsfolk, 7, 6, 2.0f); });
    art.warp = painted(images, 9, [](auto& c) { ui_paint::paint_diamond(c, kWarp, 9, 4); });
    art.coach = painted(images, 9, [](auto& c) { ui_paint::paint_diamond(c, ui_paint::BRASS, 9, 4); });
    art.map_icon = ui_paint::to_image(images, paint_map_icon());
    world.insert_resource(std::move(art));
}

// Takes the text bundle by value so its string can be moved into the entity. The extra components
// are tags such as MinimapName, which let update_minimap find the label later.
Entity spawn_text(engine::World& world, Entity parent, MapText text, auto... extra) {
    const Entity e = world.spawn(std::move(text.text), text.font, text.colour, text.shadow, text.layout, ui::Node{},
                                 ui::IgnorePicking{}, extra...);
    world.add_child(parent, e);
    return e;
}

ui::Node centred(ui::Node n) {
    n.align_items = ui::AlignItems::Centre;
    n.justify_content = ui::JustifyContent::Centre;
    return n;
}

ui::Node absolute_box(float w, float h) {
    ui::Node n = sized(w, h);
    n.position = ui::Position::Absolute;
    n.left = px(0);
    n.top = px(0);
    return n;
}

// The sign of step does two jobs: it picks the minus or plus label here, and zoom_buttons adds it
// to the zoom index when the button is pressed.
Entity spawn_zoom_button(engine::World& world, Entity parent, std::int32_t step) {
    const Entity b = world.spawn(ZoomButton{step}, ui::Interaction::None, ui_kit::UiPanel{},
                                 ui::RelativeCursorPosition{}, centred(sized(22, 22)));
    world.add_child(parent, b);
    spawn_text(world, b, map_text(step < 0 ? "\u2212" : "+", 16, kPale));
    return b;
}

// Builds two separate trees. The first is a column holding the framed picture with its marker
// layer, then a row with zoom out, name and clock, zoom in and hide; the second is the fold-out
// tab. It reads MarkerArt without a check, so paint_markers has to run first, while a missing Lang
// only makes the hide label show its key.
void spawn_minimap(engine::World& world) {
    const auto* lang = world.get_resource<shared::lang::Lang>();
    const auto& images = world.resource<engine::Assets<engine::Image>>();
    const auto& art = world.resource<MarkerArt>();

    ui::Node root_node;
    root_node.position = ui::Position::Absolute;
    root_node.top = px(12);
    root_node.right = px(12);
    root_node.direction = ui::Direction::Column;
    root_node.align_items = ui::AlignItems::Centre;
    root_node.row_gap = 4;
    const Entity root = world.spawn(Minimap{}, ui_kit::KeepClear{}, root_node, ui::Visibility::Inherited);

    ui::Node frame_node = sized(kFrame, kFrame);
    frame_node.border = ui::Edges::all(px(2));
    // Markers are placed with centres up to 4 px beyond the window, so their overhanging parts
    // have to be cut off at the frame.
    frame_node.overflow = ui::Overflow::Clip;
    const Entity frame = world.spawn(MinimapFrame{}, ui::Interaction::None, ui_kit::UiPanel{},
                                     ui::RelativeCursorPosition{}, frame_node,
                                     ui::BorderColour{Colour::srgb(0, 0, 0, 0.5f)});
    world.add_child(root, frame);
    ui::UiImage picture;
    picture.tint = Colour::srgb(1, 1, 1, 0.72f);
    const Entity pic = world.spawn(MinimapPicture{}, absolute_box(kView, kView), picture,
                                   ui_kit::IconImage{engine::Handle<engine::Image>{}, true}, ui::IgnorePicking{});
    world.add_child(frame, pic);
    // Has the same size and origin as the picture node, so the window pixels that update_minimap
    // works out can be used unchanged as left and top of the markers.
    const Entity layer = world.spawn(OnMinimap{}, Markers{}, absolute_box(kView, kView), ui::IgnorePicking{});
    world.add_child(frame, layer);

    ui::Node row_node;
    row_node.width = px(kFrame);
    row_node.align_items = ui::AlignItems::Centre;
    row_node.justify_content = ui::JustifyContent::SpaceBetween;
    row_node.column_gap = 4;
    const Entity row = world.spawn(row_node);
    world.add_child(root, row);
    spawn_zoom_button(world, row, -1);
    ui::Node texts_node;
    texts_node.column_gap = 8;
    texts_node.align_items = ui::AlignItems::Baseline;
    const Entity texts = world.spawn(texts_node, ui::IgnorePicking{});
    world.add_child(row, texts);
    // The name and clock start empty; update_minimap fills them on the first frame the minimap is
    // shown.
    spawn_text(world, texts, map_text("", 13, kName), MinimapName{});
    spawn_text(world, texts, map_text("", 11, kPale), MinimapClock{});
    spawn_zoom_button(world, row, +1);
    const Entity hide =
        world.spawn(MinimapHide{}, ui::Interaction::None, ui_kit::UiPanel{}, ui::RelativeCursorPosition{}, ui::Node{});
    world.add_child(row, hide);
    spawn_text(world, hide, map_text(std::string(lang ? lang->get("hud.hide") : "hud.hide"), 11, kPale));

    ui::Node tab_node = centred(sized(54, 30));
    tab_node.position = ui::Position::Absolute;
    tab_node.right = px(0);
    tab_node.top = px(0);
    // Kept out of the minimap's own tree on purpose: update_minimap hides that root while folded,
    // and the tab has to be visible at exactly that time.
    const Entity tab = world.spawn(MinimapTab{}, ui::Interaction::None, ui_kit::UiPanel{}, ui::RelativeCursorPosition{},
                                   ui::GlobalZIndex{1}, ui::BackgroundColour{Colour::srgb(0, 0, 0, 0.55f)},
                                   ui::Visibility::Hidden, tab_node);
    ui_kit::IconNode icon = ui_kit::icon_node(images, art.map_icon);
    if (!images.get(art.map_icon)) icon.node = sized(kMarkerFallback, kMarkerFallback);
    const Entity icon_e = world.spawn(icon.node, icon.picture, icon.icon, ui::IgnorePicking{});
    world.add_child(tab, icon_e);
}

// Takes the step since the previous run and turns it into one of eight directions. The position is
// remembered even when the step is too short or too long to count, so each step is measured from
// the last run and a jump affects one run at most.
void track_heading(LocalAt players, engine::ResMut<Heading> heading) {
    const auto at = local_at(players);
    if (!at) return;
    Heading h = heading.read();
    // The first run has no earlier position, so the step is zero, heading_of rejects it and the
    // arrow keeps its starting direction.
    const Vec2 delta = h.has_last ? Vec2{at->x - h.last.x, at->y - h.last.y} : Vec2{};
    h.last = *at;
    h.has_last = true;
    if (const auto d = heading_of(delta)) h.direction = *d;
    heading.set_if_neq(h);
}

// Reports a fresh press only because both callers filter their query on a changed Interaction;
// with an unfiltered query a held button would count on every run.
bool became_pressed(auto& query) {
    bool pressed = false;
    for (const ui::Interaction& i : query) pressed = pressed || i == ui::Interaction::Pressed;
    return pressed;
}

void zoom_buttons(engine::Query<const ui::Interaction, const ZoomButton, engine::Changed<ui::Interaction>> buttons,
                  engine::ResMut<Zoom> zoom, engine::MessageWriter<audio::Sfx> sfx) {
    for (auto [interaction, button] : buttons) {
        if (interaction != ui::Interaction::Pressed) continue;
        // The index is unsigned, so the sum is done in signed 64 bits: index 0 with step -1 gives
        // -1, which clamps back to 0 instead of wrapping to a huge number.
        const auto next =
            static_cast<std::uint32_t>(std::clamp(static_cast<std::int64_t>(zoom.read().index) + button.step,
                                                  std::int64_t{0}, std::int64_t{kZoomScale.size() - 1}));
        // At either end of the zoom range a press leaves the resource untouched and plays no
        // click.
        if (next == zoom.read().index) continue;
        zoom->index = next;
        sfx.write(audio::Sfx{"ui.click", std::nullopt});
    }
}

// The hide button and the tab flip the same setting, since only one of them is meant to show at a
// time. Presses on both in one run still flip it once. update_minimap runs later in the same chain
// and shows the result in that frame.
void fold_minimap(engine::Query<const ui::Interaction, engine::With<MinimapHide>, engine::Changed<ui::Interaction>> hide,
                  engine::Query<const ui::Interaction, engine::With<MinimapTab>, engine::Changed<ui::Interaction>> tab,
                  engine::ResMut<settings::HudHidden> hidden, engine::MessageWriter<audio::Sfx> sfx) {
    const bool pressed_hide = became_pressed(hide);
    const bool pressed_tab = became_pressed(tab);
    if (!pressed_hide && !pressed_tab) return;
    hidden->hide_minimap = !hidden.read().hide_minimap;
    sfx.write(audio::Sfx{"ui.click", std::nullopt});
}


double day_fraction(const engine::World& world) {
    if (const auto f = shared::time_of_day_override()) return *f;
    const auto* offset = world.get_resource<lighting::ClockOffset>();
    const double t = (shared::unix_time() + (offset ? offset->seconds : 0.0)) / 1200.0 + 0.35;
    return std::fmod(t, 1.0);
}



// Runs on the whole world because it both reads game state and edits UI nodes. It settles
// visibility first and stops there if the minimap is not to be seen; after that it moves the
// picture window, then the texts, then the markers, all from one view centre so that they line up.
void update_minimap(engine::World& world) {
    const Entity root = the_one<Minimap>(world);
    const Entity full = the_one<FullMap>(world);
    const Entity tab = the_one<MinimapTab>(world);
    const auto* hidden = world.get_resource<settings::HudHidden>();
    const bool folded = hidden && hidden->hide_minimap;
    // A full map that was not spawned counts as closed; is_hidden alone would report it as not
    // hidden and keep the minimap away.
    const bool full_closed = !full || is_hidden(world, full);
    set_visibility(world, tab, full_closed && folded ? ui::Visibility::Inherited : ui::Visibility::Hidden);

    const auto* map = world.get_resource<shared::world::WorldMap>();
    const auto* picture = world.get_resource<MapPicture>();
    const auto at = local_player(world);
    // Without a map, a painted picture or exactly one local player there is nothing to centre on,
    // so the whole tree is hidden. Its contents stay as they were, which does not matter until it
    // is shown again, because they are then updated in the same run.
    if (!map || !picture || !at || !full_closed || folded) {
        set_visibility(world, root, ui::Visibility::Hidden);
        return;
    }
    set_visibility(world, root, ui::Visibility::Inherited);

    // Keeps the array access in range even if something else has set a larger index.
    const std::uint32_t zoom = std::min<std::uint32_t>(world.resource<Zoom>().index, kZoomScale.size() - 1);
    const float s = kZoomScale[zoom];
    // Half the window's width measured in picture pixels: at a scale of 2 this is 192 / 2 * 0.5 =
    // 48, so the window cuts out 96 by 96 picture pixels.
    const float half = kView / s * 0.5f;
    const ViewCentre c = view_centre(*picture, *at, s);
    if (const Entity pic = the_one<MinimapPicture>(world)) {
        show_image(world, pic, picture->image);
        // This copy has to be taken after show_image, which may clear the texture on the node; a
        // copy taken earlier would put the old texture back when it is inserted below.
        ui::UiImage image = *world.get<ui::UiImage>(pic);
        const ui::Rect rect{c.x - half, c.y - half, c.x + half, c.y + half};
        // Inserting only on a real difference leaves the component alone while the player stands
        // still.
        if (!image.has_rect || image.rect != rect) {
            image.has_rect = true;
            image.rect = rect;
            world.insert(pic, image);
        }
    }

    const auto* lang = world.get_resource<shared::lang::Lang>();
    const auto* section = map->section_at(at->x, at->y);
    // Where no section covers the player the key is just the bare prefix, and without a Lang
    // resource the key itself is shown.
    const std::string key = "region." + (section ? section->name : std::string());
    set_text(world, the_one<MinimapName>(world), lang ? std::string(lang->get(key)) : key);
    set_text(world, the_one<MinimapClock>(world), clock_text(day_fraction(world)));

    const Entity layer = the_one<OnMinimap>(world);
    if (!layer) return;
    const auto& images = world.resource<engine::Assets<engine::Image>>();
    std::vector<Placed> placed;
    const Tracked t = tracked_from(world);
    for (const MarkerEntry& m : collect_markers(t, *map, *at)) {
        // Eight world units make one picture pixel, hence 0.125. With scale 2, half 48 and c.x
        // 100, a marker 1000 units right of the area's left edge is at picture pixel 125, which is
        // 73 from the window's left edge and so 146 layout pixels in.
        const float px_x = ((m.at.x - picture->area.min.x) * 0.125f - (c.x - half)) * s;
        // World y grows upward and picture y downward, so this axis is measured from the top of
        // the area.
        const float px_y = ((picture->area.max.y - m.at.y) * 0.125f - (c.y - half)) * s;
        // The upper limit 196 is also kView plus kReach, so the margin is 4 px on all four sides.
        if (px_x < -kReach || px_x > kFrame || px_y < -kReach || px_y > kFrame) continue;
        const ui::Vec2 size = picture_size(images, m.image);
        // Turns the centre into a top left corner and rounds it, so markers sit on whole layout
        // pixels.
        placed.push_back({std::round(px_x - size.x / 2), std::round(px_y - size.y / 2), size.x, size.y, m.image});
    }
    place_markers(world, layer, placed);
}

}  // namespace

// ---- shared helpers -------------------------------------------------------------------------

void set_visibility(engine::World& world, Entity e, ui::Visibility v) {
    if (!e) return;
    // Skips the write when nothing would change, which matters because this is called every frame;
    // an entity without the component gets one.
    if (const auto* now = world.get<ui::Visibility>(e); now && *now == v) return;
    world.insert(e, v);
}

// A null entity or one without a Visibility component counts as not hidden, so a caller that wants
// a missing node treated as closed must test for it separately.
bool is_hidden(engine::World& world, Entity e) {
    const auto* v = e ? world.get<ui::Visibility>(e) : nullptr;
    return v && *v == ui::Visibility::Hidden;
}

void set_text(engine::World& world, Entity e, const std::string& value) {
    if (!e) return;
    if (const auto* t = world.get<ui::Text>(e); t && t->value == value) return;
    world.insert(e, ui::Text{value});
}

// Gathers what collect_markers needs in one pass over the world. The art pointer refers to the
// live resource, so the result is for immediate use and not for keeping; if the art is absent the
// pointer is null and no markers are made.
Tracked tracked_from(engine::World& world) {
    Tracked t;
    t.art = world.get_resource<MarkerArt>();
    if (const auto* h = world.get_resource<Heading>()) t.heading = h->direction;
    // The local player is left out here because collect_markers adds it separately as the heading
    // arrow; otherwise it would get a dot as well.
    for (const shared::Position& p :
         world.query<const shared::Position, engine::With<shared::PlayerId>, engine::Without<player::LocalPlayer>>())
        t.players.push_back(Vec2{p.x, p.y});
    // Cave trolls are the one kind flagged as boss. Dead monsters are listed too, with alive set
    // to false, and are dropped in collect_markers.
    for (auto [p, kind, health] : world.query<const shared::Position, const shared::combat::MobKind, const shared::combat::Health>())
        t.monsters.push_back({{p.x, p.y}, kind == shared::combat::MobKind::CaveTroll, health.hp > 0});
    return t;
}

// Returns a position only when exactly one local player exists; none or several both give nothing,
// which makes update_minimap hide the minimap.
std::optional<Vec2> local_player(engine::World& world) {
    std::optional<Vec2> at;
    std::size_t n = 0;
    for (const shared::Position& p : world.query<const shared::Position, engine::With<player::LocalPlayer>>()) {
        at = Vec2{p.x, p.y};
        ++n;
    }
    return n == 1 ? at : std::nullopt;
}

std::array<std::array<float, 2>, 4> heading_arrow(std::uint32_t n) {
    // Tip, right corner, notch and left corner around the centre, pointing up because picture y
    // grows downward.
    constexpr std::array<std::array<float, 2>, 4> base{{{0, -4.8f}, {3.8f, 4.2f}, {0, 2.4f}, {-3.8f, 4.2f}}};
    // With y pointing down, a positive angle turns the arrow clockwise on screen. For n = 2 the
    // angle is 90 degrees and the tip (0, -4.8) moves to (4.8, 0), pointing east, which matches
    // heading_of.
    const double theta = static_cast<double>(n % 8) * std::numbers::pi / 4;
    const double cs = std::cos(theta), sn = std::sin(theta);
    std::array<std::array<float, 2>, 4> out{};
    for (std::size_t i = 0; i < 4; ++i) {
        const double x = base[i][0], y = base[i][1];
        out[i] = {static_cast<float>(x * cs - y * sn), static_cast<float>(x * sn + y * cs)};
    }
    return out;
}

std::optional<std::uint32_t> heading_of(Vec2 delta) {
    const float len = std::hypot(delta.x, delta.y);
    // Steps of 0.3 or less are treated as standing still, and those of 64 or more as a jump rather
    // than a walk. Writing the test negated also rejects a NaN length.
    if (!(len > 0.3f && len < 64.0f)) return std::nullopt;
    // Passing x before y measures the angle from north, clockwise, instead of the usual
    // anticlockwise from east.
    double a = std::atan2(static_cast<double>(delta.x), static_cast<double>(delta.y));
    if (a < 0) a += 2 * std::numbers::pi;
    // Rounds to the nearest 45 degrees. An angle of 350 degrees gives 7.78, which rounds to 8, and
    // the remainder brings it back to 0 for north.
    return static_cast<std::uint32_t>(std::lround(a / (std::numbers::pi / 4))) % 8;
}

std::string clock_text(double day_fraction) {
    const double minutes = day_fraction * 24 * 60;
    // The first test catches NaN as well as zero and negative values. The cap comes before the
    // cast because converting a double that does not fit an unsigned integer is undefined.
    const std::uint32_t m = !(minutes > 0) ? 0 : minutes >= 4294967295.0 ? 4294967295u : static_cast<std::uint32_t>(minutes);
    char buf[16];
    // A fraction of 0.75 is 1080 minutes and prints 18:00; a full 1.0 is 1440 minutes and wraps to
    // 00:00.
    std::snprintf(buf, sizeof buf, "%02u:%02u", (m / 60) % 24, m % 60);
    return buf;
}

// Finds the picture pixel to put in the middle of the window: the player's, held back near the
// edges so that the window does not run past the map bounds.
ViewCentre view_centre(const MapPicture& picture, Vec2 player, float scale) {
    const float half = kView / scale * 0.5f;
    const auto& b = picture.bounds;
    const auto& a = picture.area;
    const auto axis = [half](float lo, float hi, float p) {
        if (lo > hi) std::swap(lo, hi);
        // If the window is at least as wide as the bounds, they are simply centred. That test also
        // protects the clamp, whose lower limit must not exceed its upper one. With half 48 and
        // bounds 0 to 300, a player at 20 gives 48 and one at 290 gives 252.
        const float c = 2 * half >= hi - lo ? (lo + hi) / 2 : std::clamp(p, lo + half, hi - half);
        // Whole picture pixels keep the picture from shifting by fractions as the player moves.
        return std::round(c);
    };
    // On the y axis the top bound comes first, since flipping the axis turns the largest world y
    // into the smallest picture y.
    return {axis((b.min.x - a.min.x) * 0.125f, (b.max.x - a.min.x) * 0.125f, (player.x - a.min.x) * 0.125f),
            axis((a.max.y - b.max.y) * 0.125f, (a.max.y - b.min.y) * 0.125f, (a.max.y - player.y) * 0.125f)};
}

// Largest scale at which a w by h picture fits in 900 by 400; both sides must be above zero.
// Enlargements are cut to whole multiples, so 400 by 100 gives 2.25 and then 2, while shrinking
// keeps the fraction, so 1800 by 400 gives 0.5.
float fit_scale(float w, float h) {
    const float z = std::min(900.0f / w, 400.0f / h);
    return z >= 1 ? std::floor(z) : z;
}

// The order of the list matters, because place_markers gives entry k to pool node k: fixed places
// come first, then monsters, other players and, last, the local player's arrow.
std::vector<MarkerEntry> collect_markers(const Tracked& t, const shared::world::WorldMap& world, Vec2 player) {
    std::vector<MarkerEntry> out;
    if (!t.art) return out;
    const MarkerArt& art = *t.art;
    for (const auto& warp : world.warps)
        out.push_back({{(warp.area.min.x + warp.area.max.x) * 0.5f, (warp.area.min.y + warp.area.max.y) * 0.5f}, art.warp});
    for (const Vec2 c : world.coach_positions()) out.push_back({c, art.coach});
    for (const auto& npc : world.npcs) out.push_back({npc.pos, art.townsfolk});
    for (const MonsterSeen& m : t.monsters)
        if (m.alive) out.push_back({m.at, m.boss ? art.boss : art.monsters});
    for (const Vec2 p : t.players) out.push_back({p, art.players});
    // The remainder keeps the index within the eight arrows whatever heading was passed in.
    out.push_back({player, art.arrows[t.heading % 8]});
    return out;
}

// Art is shown at twice its pixel size, so the 11 px arrow takes up 22 layout pixels.
ui::Vec2 picture_size(const engine::Assets<engine::Image>& images, engine::Handle<engine::Image> image) {
    if (const engine::Image* i = images.get(image))
        return {2.0f * static_cast<float>(i->width), 2.0f * static_cast<float>(i->height)};
    return {kMarkerFallback, kMarkerFallback};
}

// Does nothing when the node already shows this handle. Otherwise it also empties the node's
// texture, so that the previous picture is not left in place beside the new handle.
void show_image(engine::World& world, Entity node, engine::Handle<engine::Image> image) {
    const auto* icon = world.get<ui_kit::IconImage>(node);
    if (icon && icon->image == image) return;
    world.insert(node, ui_kit::IconImage{image, true});
    if (auto picture = world.get_mut<ui::UiImage>(node)) picture->texture = {};
}

// Reuses marker nodes from frame to frame instead of despawning them. With 5 nodes in the pool and
// 3 markers, nodes 0 to 2 are updated and 3 and 4 hidden; with 7 markers, two nodes are spawned
// and added. The layer must carry a Markers component, as it is read without a check.
void place_markers(engine::World& world, Entity layer, const std::vector<Placed>& placed) {
    // Works on a copy, because the loop inserts and spawns in the same world that holds the
    // component.
    std::vector<Entity> pool = world.get<Markers>(layer)->pool;
    const std::size_t before = pool.size();
    for (std::size_t k = 0; k < placed.size(); ++k) {
        const Placed& p = placed[k];
        ui::Node node;
        node.position = ui::Position::Absolute;
        node.left = px(p.left);
        node.top = px(p.top);
        node.width = px(p.width);
        node.height = px(p.height);
        if (k < pool.size()) {
            const Entity e = pool[k];
            if (const auto* now = world.get<ui::Node>(e); !now || *now != node) world.insert(e, node);
            show_image(world, e, p.image);
            // A reused node may have been hidden in an earlier frame when fewer markers were in
            // view.
            set_visibility(world, e, ui::Visibility::Inherited);
            continue;
        }
        const Entity e = world.spawn(Marker{}, node, ui::UiImage{}, ui_kit::IconImage{p.image, true}, ui::IgnorePicking{},
                                     ui::Visibility::Inherited);
        world.add_child(layer, e);
        pool.push_back(e);
    }
    for (std::size_t k = placed.size(); k < pool.size(); ++k) set_visibility(world, pool[k], ui::Visibility::Hidden);
    // The pool only ever grows, so a changed size means new nodes that have to be recorded;
    // without this they would be spawned again on the next call.
    if (pool.size() != before) world.get_mut<Markers>(layer)->pool = std::move(pool);
}

MapText map_text(std::string value, float size, Colour colour, ui::Justify justify) {
    return {ui::Text{std::move(value)}, ui::TextFont{"", size}, ui::TextColour{colour},
            ui::TextShadow{{1.5f, 1.5f}, Colour::srgb(0, 0, 0, 0.85f)}, ui::TextLayout{justify, ui::LineBreak::NoWrap}};
}

void MinimapPlugin::build(engine::App& app) const {
    app.init_resource<Zoom>().init_resource<Heading>();
    app.init_resource<settings::HudHidden>();
    play_end::hide_on_end<FullMap>(app);
    app.add_message<audio::Sfx>();
    app.add_systems(engine::Schedule::Startup, engine::systems(paint_markers, spawn_minimap, spawn_full_map).chain());
    // Not ordered against the chain below; update_minimap copes by keeping the minimap hidden
    // until a MapPicture exists.
    app.add_systems(engine::Schedule::Update, engine::systems(paint_picture));
    // Heading and button presses are handled before the two update systems, so a turn, zoom or
    // fold shows in the same frame.
    app.add_systems(engine::Schedule::Update, engine::systems(track_heading, toggle_full_map, zoom_buttons, fold_minimap,
                                                              update_minimap, update_full_map)
                                                  .chain());
}

}  // namespace client::minimap
