// Painting the retained UI: nine-slice geometry, the walk over the nodes, and the ImGui draw
// list painter.
#include "engine/ui/paint.hpp"

#include <algorithm>
#include <cmath>

#include "engine/ui/ui.hpp"

namespace engine::ui {
namespace {

// Turns the visible nodes of the UI into calls on a Painter, and those calls into ImGui draw list
// primitives. paint_ui walks the order held in UiFrame, back to front, and brings layout lengths
// to screen pixels before they reach the painter. Sliced images go through nine_slice, which
// crosses the column and row pieces made by run into tiles. DrawListPainter then writes to its
// draw list, with a quad buffer that text calls reuse.
struct Piece {
    float d0, d1, s0, s1;
};

// Covers [d0, d1) with pieces of the source run [s0, s1): one stretched piece, or tiles of
// `tile` screen pixels, the last one cut together with its source.
void run(float d0, float d1, float s0, float s1, float tile, bool tiled, std::vector<Piece>& out) {
    out.clear();
    // An empty or inverted run leaves no pieces, so nine_slice emits no tiles for a border of zero
    // or a centre squeezed away.
    if (d1 - d0 <= 0 || s1 - s0 <= 0) return;
    if (!tiled || tile <= 0) {
        out.push_back({d0, d1, s0, s1});
        return;
    }
    // A 100 pixel run of a 16 pixel source with tile 32 gives lengths 32, 32, 32 and 4, the last
    // showing 2 source pixels. The 0.01 tolerance stops rounding from adding a sliver at the end.
    for (float d = d0; d < d1 - 0.01f; d += tile) {
        const float len = std::min(tile, d1 - d);
        out.push_back({d, d + len, s0, s0 + (s1 - s0) * len / tile});
    }
}

ImU32 col(Colour c) { return c.to_rgba8(); }

}  // namespace

std::vector<SliceTile> nine_slice(const Rect& dst, const Rect& src, const NineSlice& slice, float scale) {
    const Insets& b = slice.border;
    // Corners keep their scale unless two of them do not fit.
    float k = slice.max_corner_scale * scale;
    // One factor serves both axes, so corners keep their proportions. With borders of 20 + 20, a
    // limit of 2 and a width of 60, k drops to 1.5: the corners meet and the centre columns
    // vanish.
    if (b.left + b.right > 0) k = std::min(k, dst.width() / (b.left + b.right));
    if (b.top + b.bottom > 0) k = std::min(k, dst.height() / (b.top + b.bottom));
    k = std::max(k, 0.0f);
    const float xs[4] = {dst.x0, dst.x0 + b.left * k, dst.x1 - b.right * k, dst.x1};
    const float ys[4] = {dst.y0, dst.y0 + b.top * k, dst.y1 - b.bottom * k, dst.y1};
    const float us[4] = {src.x0, src.x0 + b.left, src.x1 - b.right, src.x1};
    const float vs[4] = {src.y0, src.y0 + b.top, src.y1 - b.bottom, src.y1};
    const float tile = slice.stretch_value * scale;
    std::vector<SliceTile> out;
    std::vector<Piece> cols, rows;
    for (int r = 0; r < 3; ++r) {
        // Only the middle row and column are tiled; corners are single stretched pieces. The rows
        // depend on r alone, so they are built once and crossed with the three column runs.
        run(ys[r], ys[r + 1], vs[r], vs[r + 1], (vs[r + 1] - vs[r]) * tile, r == 1, rows);
        for (int c = 0; c < 3; ++c) {
            run(xs[c], xs[c + 1], us[c], us[c + 1], (us[c + 1] - us[c]) * tile, c == 1, cols);
            for (const auto& y : rows)
                for (const auto& x : cols) out.push_back({{x.d0, y.d0, x.d1, y.d1}, {x.s0, y.s0, x.s1, y.s1}});
        }
    }
    return out;
}

void paint_ui(World& world, Painter& painter) {
    paint_ui(world, [&painter](const ComputedNode&) -> Painter& { return painter; });
}

void paint_ui(World& world, const std::function<Painter&(const ComputedNode&)>& painter_for) {
    const auto* frame = world.get_resource<UiFrame>();
    if (!frame) return;
    const bool default_shows = ui_camera_shows(world);
    const Rect everything{-1e9f, -1e9f, 1e9f, 1e9f};
    std::vector<Colour> colours;
    for (Entity e : frame->order) {
        const auto* cn = world.get<ComputedNode>(e);
        // Skipping happens before push_clip, so a skipped node leaves the painter's clip stack
        // untouched.
        if (!cn || !cn->visible || !node_camera_shows(world, *cn, default_shows)) continue;
        Painter& painter = painter_for(*cn);
        const Rect r = cn->screen_rect();
        const float s = cn->scale;
        // This is ComputedNode's default clip, meaning no ancestor clips the node; the exact
        // comparison saves a push and pop. The clip is passed on as it is, without the node's
        // scale and offset.
        const bool clipped = !(cn->clip == everything);
        if (clipped) painter.push_clip(cn->clip);
        const auto* radius_c = world.get<BorderRadius>(e);
        // Capped at half the shorter side, so an oversized radius gives a pill: 50 on a 40 x 20
        // box becomes 10.
        const float radius = radius_c ? std::min(radius_c->radius * s, std::min(r.width(), r.height()) / 2) : 0;
        if (const auto* sh = world.get<BoxShadow>(e)) {
            const float grow = sh->spread * s;
            const Rect sr{r.x0 + sh->offset.x * s - grow, r.y0 + sh->offset.y * s - grow, r.x1 + sh->offset.x * s + grow,
                          r.y1 + sh->offset.y * s + grow};
            // The radius grows with the spread, which keeps the shadow's corners concentric with
            // the node's.
            painter.shadow(sr, sh->colour, radius + grow, sh->blur * s);
        }
        if (const auto* bg = world.get<BackgroundColour>(e); bg && bg->colour.a > 0) painter.fill(r, bg->colour, radius);
        if (const auto* img = world.get<UiImage>(e); img && img->texture.id) {
            const Rect src = img->source();
            // Image pixels become texture coordinates by dividing by the texture size; the floor
            // of 1 keeps a zero size from dividing by zero.
            const float tw = std::max(img->texture.width, 1.0f), th = std::max(img->texture.height, 1.0f);
            if (img->sliced) {
                for (const auto& t : nine_slice(r, src, img->slice, s))
                    painter.image(img->texture.id, t.dst, {t.src.x0 / tw, t.src.y0 / th}, {t.src.x1 / tw, t.src.y1 / th},
                                  img->tint);
            } else {
                painter.image(img->texture.id, r, {src.x0 / tw, src.y0 / th}, {src.x1 / tw, src.y1 / th}, img->tint);
            }
        }
        if (const auto* bc = world.get<BorderColour>(e); bc && bc->colour.a > 0) {
            const Insets w{cn->border.left * s, cn->border.right * s, cn->border.top * s, cn->border.bottom * s};
            if (w.left > 0 || w.right > 0 || w.top > 0 || w.bottom > 0) painter.border(r, w, bc->colour, radius);
        }
        if (const auto* text = world.get<ComputedText>(e)) {
            const auto& l = text->layout;
            // Centring is worked out in layout pixels and scaled afterwards with the position. The
            // floor keeps the shift whole: content 101 wide around text 50 wide moves it by 25.
            // Text wider than its content gets a negative shift and overhangs both sides.
            const float content_w = cn->rect.width() - cn->border.left - cn->border.right - cn->padding.left - cn->padding.right;
            float x = cn->rect.x0 + cn->border.left + cn->padding.left;
            const float y = cn->rect.y0 + cn->border.top + cn->padding.top;
            const auto* tl = world.get<TextLayout>(e);
            if (tl && tl->justify == Justify::Centre) x += std::floor((content_w - l.width) / 2);
            const Vec2 pos{cn->offset.x + s * x, cn->offset.y + s * y};
            const auto* tc = world.get<TextColour>(e);
            // Colours are indexed by a quad's span number: Text's own colour comes first, then one
            // for each TextSpan.
            colours.assign(1, tc ? tc->colour : Colour{});
            if (const auto* spans = world.get<TextSpans>(e))
                for (const auto& sp : spans->spans) colours.push_back(sp.colour);
            // Without a Text component the first span is the first TextSpan, so the leading colour
            // is dropped to keep the indices aligned.
            if (!world.has<Text>(e)) colours.erase(colours.begin());
            if (const auto* sh = world.get<TextShadow>(e)) {
                // One colour is enough for the whole shadow, because DrawListPainter::text uses
                // the last colour for higher span numbers. It is drawn before the text to lie
                // underneath.
                const Colour shadow[1] = {sh->colour};
                painter.text(l, {pos.x + sh->offset.x * s, pos.y + sh->offset.y * s}, s, shadow);
            }
            painter.text(l, pos, s, colours);
        }
        if (clipped) painter.pop_clip();
    }
}

// The final true intersects this clip with the one already in force, so a node cannot draw outside
// the surrounding clip.
void DrawListPainter::push_clip(const Rect& clip) { list_->PushClipRect({clip.x0, clip.y0}, {clip.x1, clip.y1}, true); }

void DrawListPainter::pop_clip() { list_->PopClipRect(); }

void DrawListPainter::fill(const Rect& r, Colour c, float radius) {
    // The draw list's arcs divide by a segment count read at the radius, and a radius of a
    // fraction of a pixel (a shadow's innermost layer in a window drawn smaller) reads a count
    // of zero: such corners are square.
    list_->AddRectFilled({r.x0, r.y0}, {r.x1, r.y1}, col(c), radius < 0.5f ? 0.0f : radius);
}

void DrawListPainter::border(const Rect& o, const Insets& w, Colour c, float radius) {
    // Rounded borders need equal widths, since AddRect strokes a single thickness. The line is
    // moved in by half its width to stay inside the box: width 4 and radius 10 give an inset of 2
    // and a line radius of 8.
    if (radius >= 0.5f && w.left == w.right && w.left == w.top && w.left == w.bottom) {
        const float h = w.left / 2;
        list_->AddRect({o.x0 + h, o.y0 + h}, {o.x1 - h, o.y1 - h}, col(c), std::max(0.0f, radius - h), 0, w.left);
        return;
    }
    const ImU32 k = col(c);
    // Top and bottom take the full width and the sides fill just the gap between them, so a
    // translucent colour is not blended twice at the corners.
    list_->AddRectFilled({o.x0, o.y0}, {o.x1, o.y0 + w.top}, k);
    list_->AddRectFilled({o.x0, o.y1 - w.bottom}, {o.x1, o.y1}, k);
    list_->AddRectFilled({o.x0, o.y0 + w.top}, {o.x0 + w.left, o.y1 - w.bottom}, k);
    list_->AddRectFilled({o.x1 - w.right, o.y0 + w.top}, {o.x1, o.y1 - w.bottom}, k);
}

void DrawListPainter::shadow(const Rect& r, Colour c, float radius, float blur) {
    if (blur <= 0.5f) {
        fill(r, c, radius);
        return;
    }
    // Layers from blur/2 outside the edge to blur/2 inside it add up to a soft ramp.
    const int layers = std::clamp(static_cast<int>(blur / 2), 3, 12);
    const Colour step = c.with_alpha(c.a / static_cast<float>(layers));
    for (int i = 0; i < layers; ++i) {
        // Layers run from the outermost inwards: a blur of 8 makes four, growing by 3, 1, -1 and
        // -3, each with a quarter of the alpha.
        const float grow = blur / 2 - blur * (static_cast<float>(i) + 0.5f) / static_cast<float>(layers);
        const Rect l{r.x0 - grow, r.y0 - grow, r.x1 + grow, r.y1 + grow};
        // On a small box the inner layers can shrink past nothing and are left out.
        if (l.x1 > l.x0 && l.y1 > l.y0) fill(l, step, std::max(0.0f, radius + grow));
    }
}

void DrawListPainter::image(void* texture, const Rect& r, Vec2 uv0, Vec2 uv1, Colour tint) {
    list_->AddImage(texture, {r.x0, r.y0}, {r.x1, r.y1}, {uv0.x, uv0.y}, {uv1.x, uv1.y}, col(tint));
}

void DrawListPainter::text(const window::text::Layout& layout, Vec2 pos, float scale, std::span<const Colour> span_colours) {
    if (span_colours.empty()) return;
    quads_.clear();
    fonts_.quads(layout, {pos.x, pos.y}, quads_);
    void* bound = nullptr;
    for (const auto& q : quads_) {
        // The texture is switched only when it changes, so neighbouring glyphs of one texture can
        // share a draw command.
        if (q.texture != bound) {
            if (bound) list_->PopTextureID();
            list_->PushTextureID(q.texture);
            bound = q.texture;
        }
        // Quads are laid out at scale 1 from pos and then scaled about it: with pos.x 100 and
        // scale 0.5, an edge at 110 lands on 105.
        const ImVec2 p0{pos.x + (q.p0.x - pos.x) * scale, pos.y + (q.p0.y - pos.y) * scale};
        const ImVec2 p1{pos.x + (q.p1.x - pos.x) * scale, pos.y + (q.p1.y - pos.y) * scale};
        // PrimRectUV writes into space reserved beforehand: six indices and four vertices for a
        // quad. Reserving after the texture push counts them towards that texture's draw command.
        list_->PrimReserve(6, 4);
        list_->PrimRectUV(p0, p1, q.uv0, q.uv1, col(span_colours[std::min<std::size_t>(q.span, span_colours.size() - 1)]));
    }
    if (bound) list_->PopTextureID();
}

}  // namespace engine::ui
