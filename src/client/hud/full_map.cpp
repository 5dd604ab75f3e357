// The full map: a darkened screen with the whole region fitted into 900 x 400, section and
// character labels, the minimap's markers inside the region and a legend. Its root's visibility
// is its open state; M, a click on the minimap, Escape and the close button change it.
#include <cmath>
#include <string>

#include "client/actors/player_input.hpp"
#include "client/ui_kit/screen.hpp"
#include "client/hud/minimap.hpp"
#include "client/hud/minimap_parts.hpp"
#include "client/ui_kit/keep_apart.hpp"
#include "client/ui_kit/ui_kit.hpp"
#include "shared/env.hpp"
#include "shared/lang.hpp"
#include "shared/world.hpp"

namespace client::minimap {

namespace ui = engine::ui;
using engine::Entity;
using shared::Vec2;
using shared::world::Rect;
using ui::Colour;
using ui::px;

namespace {

// The panel, the frame and both layers keep this size in interface pixels. Only the picture is
// resized later, by update_full_map, to the size of the scaled region.
constexpr float kBoxW = 900, kBoxH = 400;
// The view shows this much of the world around the region.
constexpr float kViewMargin = 64;

constexpr Colour kGold = Colour::srgb(0.96f, 0.80f, 0.45f);
constexpr Colour kPale = Colour::srgb(0.62f, 0.56f, 0.47f);
constexpr Colour kName = Colour::srgb(0.93f, 0.88f, 0.78f);

// The switch has no default, so a compiler that warns about unhandled enum values points out a new
// kind. At run time a value not listed falls through to the guard's key.
std::string_view npc_key(shared::world::NpcKind kind) {
    using shared::world::NpcKind;
    switch (kind) {
        case NpcKind::Auctioneer: return "npc.auctioneer";
        case NpcKind::Coachman: return "npc.coachman";
        case NpcKind::Weaponsmith: return "npc.weaponsmith";
        case NpcKind::Herbalist: return "npc.herbalist";
        case NpcKind::Cook: return "npc.cook";
        case NpcKind::Woodworker: return "npc.woodworker";
        case NpcKind::Mayor: return "npc.mayor";
        case NpcKind::Guard: return "npc.guard";
    }
    return "npc.guard";
}

// Returns the child, not the parent, so a spawn can be nested in the call and its result used as
// the next parent.
Entity child(engine::World& world, Entity parent, Entity e) {
    world.add_child(parent, e);
    return e;
}

// The label ignores picking so that it does not take the pointer from what lies under it. The
// close button needs this: its Interaction sits on the parent of the "×" text.
Entity spawn_label(engine::World& world, Entity parent, MapText t, ui::Node node) {
    return child(world, parent,
                 world.spawn(std::move(t.text), t.font, t.colour, t.shadow, t.layout, node, ui::IgnorePicking{}));
}

// Absolute at 0, 0 takes the layer out of the picture's flow, so the label layer and the marker
// layer lie on top of each other and share one origin.
ui::Node layer_node() {
    ui::Node n = sized(kBoxW, kBoxH);
    n.position = ui::Position::Absolute;
    n.left = px(0);
    n.top = px(0);
    return n;
}

// The visibility is written only when it differs, but the sound goes out on each call. Callers
// therefore call this only for a real change of state.
void set_opened(engine::Mut<ui::Visibility>& root, bool open, engine::MessageWriter<audio::Sfx>& sfx) {
    root.set_if_neq(open ? ui::Visibility::Inherited : ui::Visibility::Hidden);
    sfx.write(audio::Sfx{open ? "ui.window_open" : "ui.window_close", std::nullopt});
}

// Replaces the whole set of labels instead of moving the old ones. The tops given here are first
// guesses, which spread_labels corrects on later updates, once the texts have been laid out.
void rebuild_labels(engine::World& world, Entity labels, const shared::world::WorldMap& map, const MapPicture& picture,
                    const Rect& bounds, const Rect& view, float z) {
    // The list of children is copied first, because despawning a child may change the list being
    // walked.
    for (Entity e : std::vector<Entity>(world.children(labels).begin(), world.children(labels).end())) world.despawn(e);
    const auto* lang = world.get_resource<shared::lang::Lang>();
    // Without a Lang resource the key itself is shown, so the map still works.
    const auto text = [lang](std::string_view key) { return lang ? std::string(lang->get(key)) : std::string(key); };
    const auto& area = picture.area;
    const auto placed = [](float left, float top, float width) {
        ui::Node n;
        n.position = ui::Position::Absolute;
        n.left = px(left);
        n.top = px(top);
        n.width = px(width);
        return n;
    };
    for (const auto& section : map.sections) {
        const Vec2 centre{(section.rect.min.x + section.rect.max.x) * 0.5f, (section.rect.min.y + section.rect.max.y) * 0.5f};
        // A section belongs to the region that holds its centre, so one that merely touches the
        // border gets no label. paint_ground uses the same test, which keeps names and painted
        // ground in step.
        if (!bounds.contains(centre)) continue;
        // From world units to picture pixels: 0.125 means 8 units to a pixel and has to agree with
        // the scale the picture is painted at. World y grows upward and rows grow downward, hence
        // area.max.y minus y. The name sits 96 units, or 12 picture pixels, below the section's
        // top edge.
        const float x = (centre.x - area.min.x) * 0.125f;
        const float y = (area.max.y - (section.rect.max.y - 96)) * 0.125f;
        // The box is 200 wide and starts 100 left of the point, so centred text is centred on it.
        // With x 300, view.min.x 20 and z 2 the box runs from 460 to 660, around 560.
        spawn_label(world, labels, map_text(text("region." + section.name), 15, kGold, ui::Justify::Centre),
                    placed((x - view.min.x) * z - 100, (y - view.min.y) * z - 10, 200));
    }
    for (const auto& npc : map.npcs) {
        if (!bounds.contains(npc.pos)) continue;
        const float x = (npc.pos.x - area.min.x) * 0.125f;
        const float y = (area.max.y - npc.pos.y) * 0.125f;
        // The same centring with a box 120 wide. The top starts 7 below the character's point, as
        // the marker's icon is centred on that point.
        spawn_label(world, labels, map_text(text(npc_key(npc.kind)), 12, kName, ui::Justify::Centre),
                    placed((x - view.min.x) * z - 60, (y - view.min.y) * z + 7, 120));
    }
}

// Names of characters standing close together (the mayor and the guard at the hall) would be
// written over each other, over the region's name and under the markers' icons: each label's
// text, as last laid out, is moved the shorter way clear of the icons and of the labels before
// it (region names first, then the characters in the map's order), and kept inside the
// picture's `height`.
void spread_labels(engine::World& world, Entity labels, Entity markers, float height) {
    // texts[i] and boxes[i] describe the same label, so a child that is skipped must be left out
    // of both.
    std::vector<Entity> texts;
    std::vector<ui_kit::RankedBox> boxes;
    for (Entity e : world.children(labels)) {
        const auto* node = world.get<ui::Node>(e);
        const auto* laid = world.get<ui::ComputedText>(e);
        if (!node || !laid) continue;
        // The box must cover the written text, not the wider node. A node 200 wide at left 460
        // with text 80 wide gives a box from 520 to 600. Without a pixel width the text is taken
        // to start at the node's left.
        const float inner = node->width.unit == ui::Val::Unit::Px ? node->width.value : laid->layout.width;
        texts.push_back(e);
        boxes.push_back({{node->left.value + (inner - laid->layout.width) / 2, node->top.value, laid->layout.width,
                          laid->layout.height},
                         static_cast<float>(boxes.size())});
    }
    std::vector<ui_kit::TextBox> icons;
    if (markers)
        for (Entity e : world.children(markers)) {
            const auto* node = world.get<ui::Node>(e);
            const auto* shown = world.get<ui::Visibility>(e);
            // Hidden markers take up no room. The visible ones are read before place_markers runs
            // in this update, so their places are those of the run before.
            if (!node || (shown && *shown == ui::Visibility::Hidden)) continue;
            icons.push_back({node->left.value, node->top.value, node->width.value, node->height.value});
        }
    ui_kit::keep_clear(boxes, icons, 1, height);
    for (std::size_t i = 0; i < texts.size(); ++i) {
        ui::Node node = *world.get<ui::Node>(texts[i]);
        // Only a label that moved is inserted again, which spares unchanged nodes a write. The
        // next call starts from the moved top, not from the one rebuild_labels gave.
        if (node.top == px(boxes[i].box.top)) continue;
        node.top = px(boxes[i].box.top);
        world.insert(texts[i], node);
    }
}

}  // namespace

// Builds the whole tree once, with an empty picture and empty layers that update_full_map fills.
// The image assets and MarkerArt must exist by then; Lang may be missing. The title and the legend
// are looked up here, not on later updates.
void spawn_full_map(engine::World& world) {
    const auto* lang = world.get_resource<shared::lang::Lang>();
    const auto text = [lang](std::string_view key) { return lang ? std::string(lang->get(key)) : std::string(key); };
    const auto& images = world.resource<engine::Assets<engine::Image>>();
    const MarkerArt& art = world.resource<MarkerArt>();
    // Only the exact value "1" starts the game with the map open; unset or anything else leaves it
    // closed.
    const bool open = shared::dev_env_var("TOVEL_OPEN_MAP") == std::optional<std::string>("1");

    ui::Node root_node;
    root_node.position = ui::Position::Absolute;
    root_node.width = ui::percent(100);
    root_node.height = ui::percent(100);
    root_node.direction = ui::Direction::Column;
    root_node.align_items = ui::AlignItems::Centre;
    root_node.justify_content = ui::JustifyContent::Centre;
    root_node.row_gap = 14;
    // Hiding this root hides the whole map, as the nodes below set no visibility of their own. The
    // window name given here is the one toggle_full_map asks about when M is pressed.
    const Entity root = world.spawn(FullMap{}, ui_kit::UiPanel{}, ui_kit::CoversWorld{}, ui::RelativeCursorPosition{},
                                    ui::GlobalZIndex{6}, ui::WindowLayer{std::string(screen::windows::kFullMap), 0},
                                    ui::BackgroundColour{Colour::srgb(0, 0, 0, 0.65f)}, root_node,
                                    open ? ui::Visibility::Inherited : ui::Visibility::Hidden);
    ui::Node panel_node;
    panel_node.width = px(kBoxW);
    panel_node.direction = ui::Direction::Column;
    panel_node.row_gap = 12;
    const Entity panel = child(world, root, world.spawn(ui_kit::UiPanel{}, ui::RelativeCursorPosition{}, panel_node));

    ui::Node title_row;
    title_row.align_items = ui::AlignItems::Centre;
    title_row.justify_content = ui::JustifyContent::SpaceBetween;
    const Entity title = child(world, panel, world.spawn(title_row));
    spawn_label(world, title, map_text(text("map.title"), 22, kGold), ui::Node{});
    ui::Node close_node;
    close_node.padding.left = px(6);
    close_node.padding.right = px(6);
    // The button needs an Interaction from the start, since toggle_full_map finds presses by a
    // change of that component.
    const Entity close = child(world, title, world.spawn(FullMapClose{}, ui::Interaction::None, close_node));
    spawn_label(world, close, map_text("\u00d7", 24, kPale), ui::Node{});

    ui::Node frame_node = sized(kBoxW, kBoxH);
    frame_node.align_items = ui::AlignItems::Centre;
    frame_node.justify_content = ui::JustifyContent::Centre;
    const Entity frame = child(world, panel, world.spawn(frame_node, ui::IgnorePicking{}));
    ui::Node pic_node = sized(kBoxW, kBoxH);
    pic_node.border = ui::Edges::all(px(2));
    ui::UiImage picture;
    picture.tint = Colour::srgb(1, 1, 1, 0.72f);
    // The handle starts empty because the picture depends on the region the player is in;
    // update_full_map sets it through show_image.
    const Entity pic = child(world, frame,
                             world.spawn(FullMapPicture{}, pic_node, picture,
                                         ui_kit::IconImage{engine::Handle<engine::Image>{}, true},
                                         ui::BorderColour{Colour::srgb(0, 0, 0, 0.5f)}, ui::IgnorePicking{}));
    // Both layers are children of the picture, so offsets inside them count from its top left
    // corner and follow it when it is resized and centred anew.
    child(world, pic, world.spawn(FullMapLabels{}, layer_node(), ui::IgnorePicking{}));
    child(world, pic, world.spawn(OnFullMap{}, Markers{}, layer_node(), ui::IgnorePicking{}));

    ui::Node legend_node;
    legend_node.justify_content = ui::JustifyContent::Centre;
    legend_node.column_gap = 22;
    const Entity legend = child(world, panel, world.spawn(legend_node));
    const std::pair<std::string_view, engine::Handle<engine::Image>> entries[] = {
        {"map.you", art.arrows[0]},        {"map.players", art.players}, {"map.townsfolk", art.townsfolk},
        {"map.monsters", art.monsters},    {"map.boss", art.boss},       {"map.warp", art.warp},
        {"map.coach", art.coach}};
    for (const auto& [key, image] : entries) {
        ui::Node entry_node;
        entry_node.align_items = ui::AlignItems::Centre;
        entry_node.column_gap = 6;
        const Entity entry = child(world, legend, world.spawn(entry_node));
        const ui::Vec2 size = picture_size(images, image);
        child(world, entry, world.spawn(sized(size.x, size.y), ui::UiImage{}, ui_kit::IconImage{image, true}, ui::IgnorePicking{}));
        spawn_label(world, entry, map_text(text(key), 13, kPale), ui::Node{});
    }
}

// At most one change happens per run: M is tested first, then the ways to open or to close. M and
// a click in the same frame therefore cannot undo each other.
void toggle_full_map(
    engine::OptRes<engine::ButtonInput<engine::KeyCode>> keys, engine::OptRes<engine::InterfaceFocus> focus,
    engine::Query<const ui::Interaction, engine::With<MinimapFrame>, engine::Changed<ui::Interaction>> frames,
    engine::Query<const ui::Interaction, engine::With<FullMapClose>, engine::Changed<ui::Interaction>> closes,
    engine::Single<ui::Visibility, engine::With<FullMap>> root, engine::MessageWriter<audio::Sfx> sfx) {
    // Keys belong to a text field while it has them.
    const bool free = player::keys_free(focus ? &*focus : nullptr);
    // False when there is no keyboard resource or a text field has the keys. That holds for Escape
    // as well as M, while clicks still work.
    const auto pressed = [&](engine::KeyCode k) { return free && keys && keys->just_pressed(k); };
    // The queries hold only interactions that changed, so a button held down counts once and not
    // on each frame.
    const auto clicked = [](auto& query) {
        bool any = false;
        for (const ui::Interaction& i : query) any = any || i == ui::Interaction::Pressed;
        return any;
    };
    engine::Mut<ui::Visibility> v = *root;
    const bool open = v.read() != ui::Visibility::Hidden;
    if (pressed(engine::KeyCode::KeyM)) {
        // When the answer is Raise, M leaves the map's visibility as it is; otherwise it flips it.
        if (screen::window_key(screen::retained_window(screen::windows::kFullMap), open) != screen::KeyPress::Raise)
            set_opened(v, !open, sfx);
    } else if (!open) {
        if (clicked(frames)) set_opened(v, true, sfx);
    } else if (pressed(engine::KeyCode::Escape) || clicked(closes)) {
        set_opened(v, false, sfx);
    }
}

// `shown` remembers the view the labels were built for, so they are rebuilt on opening or when the
// view changes. Markers are placed anew on each update while the map is open.
void update_full_map(engine::World& world, engine::Local<std::optional<Rect>> shown) {
    const Entity root = the_one<FullMap>(world);
    // Forgetting the view while closed makes the next opening build the labels afresh.
    if (!root || is_hidden(world, root)) {
        *shown = std::nullopt;
        return;
    }
    const auto* map = world.get_resource<shared::world::WorldMap>();
    const auto* picture = world.get_resource<MapPicture>();
    const auto at = local_player(world);
    if (!map || !picture || !at) return;
    const Rect bounds = map->region_bounds(at->x, at->y);
    const auto& area = picture->area;
    // The region plus its margin, in picture pixels. The highest world y gives the smallest row,
    // so max.y goes into the first corner. A region of 1600 by 800 units becomes (1600 + 128) / 8
    // = 216 by (800 + 128) / 8 = 116 pixels.
    const Rect view = Rect::from_corners(
        {(bounds.min.x - kViewMargin - area.min.x) * 0.125f, (area.max.y - (bounds.max.y + kViewMargin)) * 0.125f},
        {(bounds.max.x + kViewMargin - area.min.x) * 0.125f, (area.max.y - (bounds.min.y - kViewMargin)) * 0.125f});
    const float w = view.max.x - view.min.x, h = view.max.y - view.min.y;
    // One factor for both axes keeps the region's shape.
    const float z = fit_scale(w, h);

    if (const Entity pic = the_one<FullMapPicture>(world)) {
        show_image(world, pic, picture->image);
        // Copied after show_image, so that inserting the copy cannot bring back an earlier
        // picture. It is inserted only if the cut-out differs.
        ui::UiImage image = *world.get<ui::UiImage>(pic);
        const ui::Rect rect{view.min.x, view.min.y, view.max.x, view.max.y};
        if (!image.has_rect || image.rect != rect) {
            image.has_rect = true;
            image.rect = rect;
            world.insert(pic, image);
        }
        ui::Node node = *world.get<ui::Node>(pic);
        if (node.width != px(w * z) || node.height != px(h * z)) {
            node.width = px(w * z);
            node.height = px(h * z);
            world.insert(pic, node);
        }
    }
    const Entity layer = the_one<OnFullMap>(world);
    // Labels just spawned have no laid-out text to measure, so spreading waits for a later update
    // in which the view is unchanged.
    if (const Entity labels = the_one<FullMapLabels>(world); labels && (!*shown || !(**shown == view))) {
        rebuild_labels(world, labels, *map, *picture, bounds, view, z);
        *shown = view;
    } else if (labels) {
        spread_labels(world, labels, layer, h * z);
    }
    if (!layer) return;
    const auto& images = world.resource<engine::Assets<engine::Image>>();
    std::vector<Placed> placed;
    for (const MarkerEntry& m : collect_markers(tracked_from(world), *map, *at)) {
        if (!bounds.contains(m.at)) continue;
        const ui::Vec2 size = picture_size(images, m.image);
        // The icon's centre goes on the point and its corner is rounded to a whole pixel. At
        // picture column 50, with view.min.x 10, z 3 and an icon 16 wide, left is 40 * 3 - 8 =
        // 112.
        placed.push_back({std::round(((m.at.x - area.min.x) * 0.125f - view.min.x) * z - size.x / 2),
                          std::round(((area.max.y - m.at.y) * 0.125f - view.min.y) * z - size.y / 2), size.x, size.y,
                          m.image});
    }
    place_markers(world, layer, placed);
}

}  // namespace client::minimap
