// The UI plugin's systems: change detection, layout with text measuring, the visibility,
// clip, transform and stacking pass, and picking with pointer events.
//
// Sections: state; text measuring; layout; stacking; picking; plugin.
#include "engine/ui/ui.hpp"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <unordered_map>

#include "engine/scene/camera.hpp"
#include "engine/scene/input.hpp"
#include "engine/ui/layout.hpp"

namespace engine::ui {
namespace {

// ---- state

struct TextKey {
    // Owns its strings, because the views from spans_of point into components that can change
    // before the next comparison.
    std::string family;
    window::text::Style style;
    std::vector<std::string> spans;
    bool operator==(const TextKey&) const = default;
};

constexpr std::uint32_t kNoItem = ~0u;

struct UiState {
    // Starts true so that the first layout_ui lays out whatever exists.
    bool dirty = true;
    std::size_t node_count = 0;
    Vec2 viewport;
    float scale = 0;
    std::uint32_t font_generation = ~0u;
    LayoutTree tree;
    std::vector<Entity> entities;  // by layout item
    std::vector<std::uint32_t> index;  // layout item by entity slot
    std::vector<std::uint32_t> kids;
    std::unordered_map<Entity, TextKey> texts;  // what each text node's ComputedText shows
    PointerMachine pointer;
    std::vector<TargetedEvent> events;
    std::vector<PickTarget> targets;
};

// ---- text measuring

window::text::Style text_style(const TextFont& font, const TextLayout& layout, float width) {
    // Width 0 means no wrapping here. Callers with a real limit pass at least 1, so a very narrow
    // box is not mistaken for an unlimited one.
    return window::text::Style{font.size, font.line_height, layout.linebreak == LineBreak::NoWrap ? 0 : width,
                               layout.justify == Justify::Centre ? window::text::Align::Centre
                                                                 : window::text::Align::Left};
}

// The node's own family comes first, then the DefaultFont resource, then "ui" when there is no
// such resource.
std::string family_of(const World& w, const TextFont& f) {
    if (!f.family.empty()) return f.family;
    const auto* d = w.get_resource<DefaultFont>();
    return d ? d->family : std::string("ui");
}

// The paragraph of a text node: its Text and then its TextSpans.
std::vector<std::string_view> spans_of(const World& w, Entity e) {
    // The views point into the components' strings, so use them before those components are
    // changed or removed.
    std::vector<std::string_view> out;
    if (const auto* t = w.get<Text>(e)) out.push_back(t->value);
    if (const auto* s = w.get<TextSpans>(e))
        for (const auto& sp : s->spans) out.push_back(sp.value);
    return out;
}

class TextMeasurer : public Measurer {
public:
    TextMeasurer(World& w, const std::vector<Entity>& entities, window::text::Fonts* fonts)
        : w_(w), entities_(entities), fonts_(fonts) {}
    Size measure(std::uint32_t item, float max_width) override {
        // Without fonts every text measures as empty, and the rest of the tree can still be laid
        // out.
        if (!fonts_) return {};
        const Entity e = entities_[item];
        // A negative max_width means unlimited and becomes 0. Any other value is raised to at
        // least 1, so that a limit of 0 does not turn into no limit.
        const auto& l = layout(e, max_width < 0 ? 0 : std::max(max_width, 1.0f));
        // The width is rounded up so that a line of 40.2 pixels asks for 41 and does not wrap when
        // laid out again in a box of that width.
        return {std::ceil(l.width), l.height, l.ascent};
    }
    const window::text::Layout& layout(Entity e, float width) {
        // Nodes without TextFont or TextLayout use these default values.
        static const TextFont kFont;
        static const TextLayout kLayout;
        const TextFont* f = w_.get<TextFont>(e);
        const TextLayout* tl = w_.get<TextLayout>(e);
        const auto spans = spans_of(w_, e);
        return fonts_->layout(family_of(w_, f ? *f : kFont), text_style(f ? *f : kFont, tl ? *tl : kLayout, width),
                              std::span<const std::string_view>(spans));
    }

private:
    World& w_;
    const std::vector<Entity>& entities_;
    window::text::Fonts* fonts_;
};

// ---- layout

void build_tree(World& w, UiState& st) {
    // The vectors keep their capacity from one layout to the next.
    st.tree.items.clear();
    st.tree.children.clear();
    st.tree.roots.clear();
    st.entities.clear();
    auto& index = st.index;  // by entity slot; kNoItem where the slot holds no node
    // Resets every slot, so that items of the previous layout cannot be found through entities
    // that are no longer nodes.
    index.assign(w.entity_slots(), kNoItem);
    for (auto [e, node] : w.query<Entity, const Node>()) {
        // Item numbers and positions in entities must stay in step: both grow by one per node, and
        // later steps use one number for both.
        index[e.index()] = st.tree.add(&node, w.has<Text>(e) || w.has<TextSpans>(e));
        st.entities.push_back(e);
    }
    // Gives kNoItem for the null entity, for a slot beyond the table and for an entity that is not
    // a node.
    auto item_of = [&](Entity e) { return e && e.index() < index.size() ? index[e.index()] : kNoItem; };
    std::vector<std::uint32_t>& kids = st.kids;
    // Children are linked in a second pass because a child may come before or after its parent in
    // the query, and its item number must be known first.
    for (std::uint32_t i = 0; i < st.entities.size(); ++i) {
        const Entity e = st.entities[i];
        kids.clear();
        for (Entity c : w.children(e))
            if (auto k = item_of(c); k != kNoItem) kids.push_back(k);
        st.tree.set_children(i, kids);
        if (const auto* s = w.get<ScrollPosition>(e)) st.tree.items[i].scroll = s->y;
        // A node whose parent is missing or is not itself a node starts a tree of its own.
        if (item_of(w.parent(e)) == kNoItem) st.tree.roots.push_back(i);
    }
    // Roots in spawn order, so the tree draws the same way every run.
    std::sort(st.tree.roots.begin(), st.tree.roots.end(),
              [&](std::uint32_t a, std::uint32_t b) { return st.entities[a].index() < st.entities[b].index(); });
}

// What a node inherits while stack walks down. A layout point p lands on screen at offset + scale
// * p; clip is already in screen coordinates.
struct Frame {
    float scale = 1;
    Vec2 offset;
    Rect clip;
    bool visible = true;
    int layer = 0;
    Entity camera;
    Entity window;
    bool overlay = false;
};

struct Stacked {
    int layer;
    std::uint32_t order;
    Entity e;
};

// A window's box `rect` (layout pixels) drawn through `f` is moved and scaled so it lies inside
// the viewport with `margin` to spare and `keep_bottom` more free along the bottom: first scaled
// down about its centre when it is larger than the room, then moved in. Its subtree follows
// through the frame.
void keep_in_view(const Rect& rect, float margin, float keep_bottom, Vec2 viewport, Frame& f) {
    // A bottom band that would leave the window no room at all is not kept.
    if (!(viewport.y - 2 * margin - keep_bottom > 0)) keep_bottom = 0;
    // In a 1280x720 viewport with margin 10 and keep_bottom 100, the room is 1260x600.
    const float room_w = viewport.x - 2 * margin, room_h = viewport.y - 2 * margin - keep_bottom;
    // Written as a negated test so that a NaN also leaves the frame unchanged. It also keeps the
    // divisions below from dividing by zero.
    if (!(room_w > 0 && room_h > 0 && rect.width() > 0 && rect.height() > 0 && f.scale > 0)) return;
    const Vec2 c{(rect.x0 + rect.x1) / 2, (rect.y0 + rect.y1) / 2};
    // Capped at 1, so a window is never enlarged. One 1200 pixels high on screen in a room of 600
    // gets k = 0.5.
    const float k = std::min({1.0f, room_w / (f.scale * rect.width()), room_h / (f.scale * rect.height())});
    if (k < 1) {
        // Moving the offset by scale * c * (1 - k) before scaling by k keeps the centre c at the
        // same screen point.
        f.offset = {f.offset.x + f.scale * c.x * (1 - k), f.offset.y + f.scale * c.y * (1 - k)};
        f.scale *= k;
    }
    // Measured after the shrinking, so the move below works on the final size.
    const Rect r{f.offset.x + f.scale * rect.x0, f.offset.y + f.scale * rect.y0, f.offset.x + f.scale * rect.x1,
                 f.offset.y + f.scale * rect.y1};
    auto shift = [margin](float lo, float hi, float size, float keep_end) {
        // The near edge is tested first. With size 1280 and margin 10, a box from 1200 to 1300
        // moves by -30 and ends at 1270.
        if (lo < margin) return margin - lo;
        if (hi > size - margin - keep_end) return size - margin - keep_end - hi;
        return 0.0f;
    };
    f.offset.x += shift(r.x0, r.x1, viewport.x, 0);
    f.offset.y += shift(r.y0, r.y1, viewport.y, keep_bottom);
}

// Walks depth first, parent before children, so children are drawn over their parent. The frame is
// passed by value: changes reach the subtree but not the siblings. The counter is shared by the
// whole walk.
void stack(World& w, UiState& st, std::uint32_t i, Frame f, std::vector<Stacked>& out, std::uint32_t& counter) {
    const Entity e = st.entities[i];
    const LayoutItem& it = st.tree.items[i];
    // Visible shows a node even below a hidden ancestor; any other value than these two keeps what
    // was inherited.
    if (const auto* v = w.get<Visibility>(e)) {
        if (*v == Visibility::Hidden) f.visible = false;
        else if (*v == Visibility::Visible) f.visible = true;
    }
    // Replaces the inherited layer instead of adding to it, and the subtree takes the new one.
    if (const auto* z = w.get<GlobalZIndex>(e)) f.layer = z->value;
    if (const auto* t = w.get<UiTransform>(e); t && t->scale != 1) {
        // Scales about the node's own centre. With an identity frame, a box from 100 to 200 at
        // scale 2 has centre 150 and offset -150, so it covers 50 to 250.
        const Vec2 c{(it.rect.x0 + it.rect.x1) / 2, (it.rect.y0 + it.rect.y1) / 2};
        f.offset = {f.offset.x + f.scale * c.x * (1 - t->scale), f.offset.y + f.scale * c.y * (1 - t->scale)};
        f.scale *= t->scale;
    }
    if (const auto* layer = w.get<WindowLayer>(e)) {
        // Comes after the node's own transform so that the window is fitted at the size it is
        // really drawn. An inner window replaces the outer one for its subtree.
        f.window = e;
        keep_in_view(it.rect, layer->margin, layer->keep_bottom, st.viewport, f);
    }
    if (w.has<OverlayLayer>(e)) f.overlay = true;
    ComputedNode cn;
    cn.rect = it.rect;
    cn.border = it.border;
    cn.padding = it.padding;
    cn.content_height = it.content_height;
    cn.scroll = it.applied_scroll;
    // Taken before the node's own overflow narrows the clip below, so a node's border is not cut
    // by its own clipping.
    cn.clip = f.clip;
    cn.scale = f.scale;
    cn.offset = f.offset;
    cn.visible = f.visible && it.displayed;
    cn.camera = f.camera;
    cn.window = f.window;
    cn.overlay = f.overlay;
    const std::uint32_t order = counter++;
    // Nodes that are not displayed still get a ComputedNode, but they stay out of the drawing
    // order.
    if (it.displayed) out.push_back({f.layer, order, e});
    if (it.node->overflow != Overflow::Visible) {
        const Rect r = cn.screen_rect();
        // Children are clipped to the area inside the border. Border widths are layout pixels and
        // are scaled to match the screen rectangle. Intersecting means a nested clip can only
        // shrink.
        const Rect inner{r.x0 + it.border.left * f.scale, r.y0 + it.border.top * f.scale, r.x1 - it.border.right * f.scale,
                         r.y1 - it.border.bottom * f.scale};
        f.clip = f.clip.intersect(inner);
    }
    // The stack index is filled in once the order is known.
    if (auto m = w.get_mut<ComputedNode>(e)) {
        // Carries the old stack index over, so that set_if_neq does not report a change merely
        // because the new index is still unknown.
        cn.stack = m.read().stack;
        m.set_if_neq(cn);
    } else {
        w.insert(e, cn);
    }
    for (std::uint32_t k = 0; k < it.child_count; ++k)
        stack(w, st, st.tree.children[it.first_child + k], f, out, counter);
}

// Builds the tree, computes rectangles, refreshes text whose inputs changed, then walks the roots
// to write ComputedNode and the drawing order. The order matters: text needs final widths, and the
// walk needs final rectangles.
void lay_out(World& w, UiState& st) {
    build_tree(w, st);
    auto* fonts = w.get_resource<UiFonts>();
    window::text::Fonts* f = fonts ? fonts->fonts : nullptr;
    TextMeasurer measurer(w, st.entities, f);
    const float scale = st.scale > 0 ? st.scale : 1;
    // Layout works in unscaled pixels: a 1280x720 viewport at scale 2 is laid out as 640x360, and
    // the root frame's scale brings it back to screen size.
    compute_layout(st.tree, {st.viewport.x / scale, st.viewport.y / scale}, &measurer);

    // Text as laid out for the final content width, kept with the node.
    std::erase_if(st.texts, [&](const auto& kv) { return !w.has<Text>(kv.first) && !w.has<TextSpans>(kv.first); });
    if (f) {
        for (std::uint32_t i = 0; i < st.entities.size(); ++i) {
            const LayoutItem& it = st.tree.items[i];
            if (!it.measured) continue;
            const Entity e = st.entities[i];
            // A box 200 wide with borders of 2 and padding of 8 on each side leaves 180. The
            // minimum of 1 keeps a box without room from counting as unlimited width.
            const float width = std::max(1.0f, it.rect.width() - it.border.left - it.border.right - it.padding.left -
                                                   it.padding.right);
            static const TextFont kFont;
            static const TextLayout kLayout;
            const TextFont* tf = w.get<TextFont>(e);
            const TextLayout* tl = w.get<TextLayout>(e);
            const auto style = text_style(tf ? *tf : kFont, tl ? *tl : kLayout, width);
            const auto spans = spans_of(w, e);
            auto found = st.texts.find(e);
            // The old paragraph is kept only if style, family and all spans match. The style
            // includes the wrap width, so resizing a wrapped text lays it out again. A differing
            // number of spans also counts as a change.
            if (found != st.texts.end() && w.has<ComputedText>(e) && found->second.style == style &&
                found->second.family == family_of(w, tf ? *tf : kFont) &&
                std::equal(spans.begin(), spans.end(), found->second.spans.begin(), found->second.spans.end()))
                continue;
            // The strings are copied before the insert below changes the entity that the views
            // point into.
            TextKey key{family_of(w, tf ? *tf : kFont), style, {spans.begin(), spans.end()}};
            w.insert(e, ComputedText{measurer.layout(e, width)});
            st.texts.insert_or_assign(e, std::move(key));
        }
    }

    std::vector<Stacked> order;
    std::uint32_t counter = 0;
    // Large enough to act as no clip at all for the roots.
    const Rect everything{-1e9f, -1e9f, 1e9f, 1e9f};
    for (auto r : st.tree.roots) {
        // Only a root's UiTargetCamera is read; the whole tree below inherits it. Without one the
        // camera stays null and the default UI camera rules apply.
        const auto* own = w.get<UiTargetCamera>(st.entities[r]);
        stack(w, st, r, Frame{scale, {}, everything, true, 0, own ? own->camera : Entity(), Entity(), false}, order, counter);
    }
    // The sort must be stable: within a layer it keeps the order of the walk, and with it parents
    // below their children.
    std::stable_sort(order.begin(), order.end(), [](const Stacked& a, const Stacked& b) { return a.layer < b.layer; });
    auto& frame = w.init_resource<UiFrame>();
    frame.order.clear();
    // The stack index is the position in frame.order, so what is drawn last is also what pick
    // prefers. It is written only when it differs, so unmoved nodes are not marked as changed.
    for (std::uint32_t k = 0; k < order.size(); ++k) {
        frame.order.push_back(order[k].e);
        if (auto m = w.get_mut<ComputedNode>(order[k].e); m && m.read().stack != k) m->stack = k;
    }
}

// Only ever sets the dirty flag and leaves clearing it to layout_ui, so marks made elsewhere, such
// as by mark_removed, are not lost.
void detect_ui_changes(Query<Entity, Or<Changed<Node>, Changed<Children>, Changed<Text>, Changed<TextSpans>,
                                        Changed<TextFont>, Changed<TextLayout>, Changed<ScrollPosition>,
                                        Changed<Visibility>, Changed<GlobalZIndex>, Changed<UiTransform>,
                                        Changed<WindowLayer>>>
                           changed,
                       Query<With<Node>> nodes, ResMut<UiState> st, OptRes<UiViewport> viewport, OptRes<UiScale> scale,
                       OptRes<DefaultFont> font) {
    UiState& s = *st;
    bool dirty = !changed.empty();
    std::size_t count = 0;
    for (auto it = nodes.begin(); it != nodes.end(); ++it) ++count;
    // A removed Node matches no Changed filter and has no removal observer, so the count reveals
    // it. If another node is added in the same frame and the count stays equal, the filter on Node
    // catches that one.
    if (count != s.node_count) dirty = true;
    s.node_count = count;
    // The same fallbacks as in update_layout; if they differed, the two would lay out for
    // different sizes.
    const Vec2 size = viewport ? viewport->size : Vec2{1280, 720};
    const float ui_scale = scale ? scale->scale : 1.0f;
    // Mixing in the hash of the family also reveals a switch to another default family at the same
    // generation. The unsigned sum may wrap, since it is only compared for equality.
    const std::uint32_t gen = font ? font->generation + static_cast<std::uint32_t>(std::hash<std::string>()(font->family)) : 0;
    if (!(size == s.viewport) || ui_scale != s.scale || gen != s.font_generation) dirty = true;
    s.viewport = size;
    s.scale = ui_scale;
    s.font_generation = gen;
    if (dirty) s.dirty = true;
}

// Taking a component away changes the layout as much as changing it.
template <class C>
void mark_removed(Trigger<OnRemove<C>>, ResMut<UiState> st) {
    st->dirty = true;
}

void layout_ui(World& w) {
    auto& st = w.resource_mut<UiState>();
    if (!st.dirty) return;
    // Cleared before the work, so a mark set during the layout remains for the next run.
    st.dirty = false;
    lay_out(w, st);
}

// ---- picking

void pick_ui(World& w) {
    // Runs in PreUpdate and so works on the rectangles of the last layout, which are those the
    // user saw when pointing.
    auto& st = w.resource_mut<UiState>();
    const auto* input = w.get_resource<PointerInput>();
    auto& frame = w.init_resource<UiFrame>();
    // A finger on the screen points, and presses like the primary button; the frame it lifts it
    // still points there, released.
    PointerInput touched;
    // A touch replaces the pointer input entirely. The first active finger counts, and a lifted
    // one only when no finger is still down.
    if (const auto* touches = w.get_resource<Touches>()) {
        const Touch* t = !touches->active.empty()           ? &touches->active.front()
                         : !touches->just_released.empty() ? &touches->just_released.front()
                                                           : nullptr;
        if (t) {
            touched.position = {t->position.x, t->position.y};
            touched.present = true;
            touched.down[0] = !touches->active.empty();
            input = &touched;
        }
    }
    if (!input) return;
    // A tree no camera shows takes no pointer.
    const bool default_shows = ui_camera_shows(w);
    // Without a PointerWindow resource its default value is used.
    static const PointerWindow kAnything;
    const auto* over = w.get_resource<PointerWindow>();
    const PointerWindow& pointer_window = over ? *over : kAnything;
    st.targets.clear();
    // The order holds displayed nodes only, so hidden ones, those of inactive cameras and those
    // outside the pointer's window are left to filter out here.
    for (Entity e : frame.order) {
        const auto* cn = w.get<ComputedNode>(e);
        if (!cn || !cn->visible || !node_camera_shows(w, *cn, default_shows)) continue;
        if (!pickable_under(pointer_window, *cn)) continue;
        st.targets.push_back({e, cn->screen_rect(), cn->clip, cn->stack, !w.has<IgnorePicking>(e)});
    }
    const Vec2 p = input->position;
    // Immediate-mode windows are drawn over the whole tree: under one, no node is hovered and
    // no press begins, so a click on such a window's button does not also press what lies beneath.
    const auto* gui = w.get_resource<InterfaceFocus>();
    const bool under_gui = gui && gui->gui_pointer;
    Entity hovered = input->present && !under_gui ? pick(st.targets, p) : Entity();
    frame.hovered = hovered;

    // The node that shows a press: the picked node or its nearest ancestor with Interaction.
    auto owner = [&](Entity e) {
        while (e && !w.has<Interaction>(e)) e = w.parent(e);
        // Ends with the null entity when no ancestor has Interaction.
        return e;
    };
    const Entity hover_owner = owner(hovered);
    // The pointer machine is updated only further down, so this is the press as of the previous
    // step.
    const Entity press_owner = input->down[0] ? owner(st.pointer.pressed(PointerButton::Primary)) : Entity();
    // In the frame of the press the machine has no target yet, so the hovered owner stands in and
    // shows Pressed without a frame of delay.
    const bool new_press = input->down[0] && !st.pointer.pressed(PointerButton::Primary) && hover_owner;
    for (auto [e, interaction] : w.query<Entity, Interaction>()) {
        Interaction next = Interaction::None;
        // While the primary button is held no node shows Hovered, and the pressed one stays
        // Pressed even after the pointer has left it.
        if (new_press ? e == hover_owner : e == press_owner) next = Interaction::Pressed;
        else if (e == hover_owner && !input->down[0]) next = Interaction::Hovered;
        interaction.set_if_neq(next);
    }
    frame.pointer_over_ui = false;
    for (auto [e, rel] : w.query<Entity, RelativeCursorPosition>()) {
        const auto* cn = w.get<ComputedNode>(e);
        RelativeCursorPosition next;
        if (cn) {
            const Rect r = cn->screen_rect();
            // Measured from the top-left corner: with a rectangle from 100 to 300, x = 150 gives
            // 0.25. Outside the node the values go below 0 or above 1, and a side without length
            // gives 0.
            next.normalized = {r.width() > 0 ? (p.x - r.x0) / r.width() : 0, r.height() > 0 ? (p.y - r.y0) / r.height() : 0};
            // These are the same conditions as for picking, but without the stacking: a node
            // covered by another can still have the cursor over it.
            next.over = input->present && !under_gui && cn->visible && r.contains(p) && cn->clip.contains(p) &&
                        node_camera_shows(w, *cn, default_shows) && pickable_under(pointer_window, *cn);
        }
        frame.pointer_over_ui = frame.pointer_over_ui || next.over;
        rel.set_if_neq(next);
    }

    // The rule game systems read: a node that shows presses or follows the cursor has the
    // pointer, and so has the node a held press began on.
    if (auto* focus = w.get_resource<InterfaceFocus>()) {
        // press_owner keeps the claim while a drag leaves the UI, so the game does not react
        // halfway through it.
        const bool has = hover_owner || press_owner || frame.pointer_over_ui;
        if (focus->ui_pointer != has) w.resource_mut<InterfaceFocus>().ui_pointer = has;
    }

    st.events.clear();
    // Comes after the Interaction and cursor updates, so observers triggered below see this
    // frame's values.
    st.pointer.update(hovered, p, input->down, st.events);
    // Observers may despawn nodes; events to nodes that are gone are dropped.
    const auto events = std::move(st.events);
    // Runs over a local list, so observers that touch UiState cannot disturb the loop. The
    // resource is fetched again below for the same reason, instead of using st.
    for (const auto& ev : events) {
        if (!w.alive(ev.target)) {
            // Also clears the entity from the hover and press state, so no later event is aimed at
            // it.
            w.resource_mut<UiState>().pointer.forget(ev.target);
            continue;
        }
        // Unpacks the variant so that trigger gets the concrete event type.
        std::visit([&](const auto& e) { w.trigger(e, ev.target); }, ev.event);
    }
}

}  // namespace

// The path itself serves as the family name, and loading the same path again returns at once. Two
// spellings of one path count as two fonts.
base::Result<std::string> font_from_path(window::text::Fonts& fonts, FontFiles& files, const std::filesystem::path& path) {
    const std::string family = path.string();
    if (std::find(files.families.begin(), files.families.end(), family) != files.families.end()) return family;
    std::ifstream in(path, std::ios::binary);
    if (!in) return base::error("font " + family + " cannot be read");
    std::ostringstream data;
    data << in.rdbuf();
    if (!in.good() && !in.eof()) return base::error("font " + family + " cannot be read");
    // The bytes move into files before add_font, which receives only a view of them. files must
    // therefore outlive any use the fonts make of that memory; a refused font gives its bytes
    // back.
    files.bytes.push_back(std::move(data).str());
    const std::string& bytes = files.bytes.back();
    if (auto st = fonts.add_font(family, std::as_bytes(std::span(bytes.data(), bytes.size()))); !st) {
        files.bytes.pop_back();
        return base::error(st.error());
    }
    if (auto st = fonts.set_family(family, {family}); !st) return base::error(st.error());
    // Recorded only after both steps succeeded, so a path that failed is tried again on the next
    // call.
    files.families.push_back(family);
    return family;
}

bool pickable_under(const PointerWindow& pointer, const ComputedNode& node) {
    // Overlay nodes skip the window rules and take the pointer only when it is unrestricted, even
    // if they sit inside a window.
    if (node.overlay) return pointer.over == PointerWindow::Over::Anything;
    switch (pointer.over) {
        case PointerWindow::Over::Anything: return true;
        // The nodes outside every window.
        case PointerWindow::Over::Hud: return !node.window;
        case PointerWindow::Over::Window: return node.window == pointer.window;
        case PointerWindow::Over::Other: return false;
    }
    return false;
}

bool node_camera_shows(World& world, const ComputedNode& node, bool default_shows) {
    if (!node.camera) return default_shows;
    const auto* camera = world.get<Camera>(node.camera);
    // A camera entity that is gone or has no Camera shows nothing, and there is no fallback to the
    // default camera.
    return camera && camera->is_active;
}

// One active marked camera is enough. If none is marked the UI shows; if all marked ones are
// inactive it does not.
bool ui_camera_shows(World& world) {
    bool marked = false;
    for (const Camera& camera : world.query<const Camera, With<IsDefaultUiCamera>>()) {
        if (camera.is_active) return true;
        marked = true;
    }
    return !marked;
}

void update_layout(World& world) {
    // Creates the state when needed, so this works without the plugin's systems. It lays out at
    // once, whatever the dirty flag says, and then leaves the flag clear.
    auto& st = world.init_resource<UiState>();
    const auto* viewport = world.get_resource<UiViewport>();
    const auto* scale = world.get_resource<UiScale>();
    st.viewport = viewport ? viewport->size : Vec2{1280, 720};
    st.scale = scale ? scale->scale : 1.0f;
    st.dirty = false;
    lay_out(world, st);
}

// Detection and layout are chained because layout_ui acts on the flag set just before it. The
// removal observers cover what the Changed filters cannot see: a component that is no longer
// there.
void UiPlugin::build(App& app) const {
    app.init_resource<UiState>()
        .init_resource<UiFrame>()
        .init_resource<UiViewport>()
        .init_resource<UiScale>()
        .init_resource<DefaultFont>()
        .init_resource<PointerWindow>()
        .add_systems(Schedule::PreUpdate, systems(pick_ui).in_set(UiSystems::Pick))
        .add_systems(Schedule::PostUpdate, systems(detect_ui_changes, layout_ui).chain().in_set(UiSystems::Layout))
        .add_observer(mark_removed<Text>)
        .add_observer(mark_removed<TextSpans>)
        .add_observer(mark_removed<TextFont>)
        .add_observer(mark_removed<TextLayout>)
        .add_observer(mark_removed<ScrollPosition>)
        .add_observer(mark_removed<Visibility>)
        .add_observer(mark_removed<GlobalZIndex>)
        .add_observer(mark_removed<UiTransform>)
        .add_observer(mark_removed<WindowLayer>);
}

}  // namespace engine::ui
