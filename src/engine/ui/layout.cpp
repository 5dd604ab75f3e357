// The layout pass. Each item is sized by `lay`, which also places its children relative to its
// own border box; a one-entry memo per item makes the repeated sizing of flexbox cheap: an item
// called again with the inputs of its last call keeps its result and its children's places.
//
// Sections: value helpers; flex lines (row and column); grid; absolute children; the item.
#include "engine/ui/layout.hpp"

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>

namespace engine::ui {
namespace {

// Stands for "undefined". NaN compares unequal even to itself and spreads through arithmetic, so
// test it with `defined`, not with ==.
constexpr float kNone = std::numeric_limits<float>::quiet_NaN();
bool defined(float v) { return !std::isnan(v); }

// A percentage needs a defined base: 50% of 200 gives 100, while 50% of an undefined base gives
// the fallback, just as auto does.
float resolve(Val v, float base, float fallback = kNone) {
    switch (v.unit) {
        case Val::Unit::Px: return v.value;
        case Val::Unit::Percent: return defined(base) ? v.value * base / 100 : fallback;
        case Val::Unit::Auto: return fallback;
    }
    return fallback;
}

// The minimum is applied after the maximum and so wins a conflict: 50 with max 60 and min 80 gives
// 80. A percentage limit against an undefined base is ignored, and the result is not negative.
float clamp_size(float v, Val min, Val max, float base) {
    const float hi = resolve(max, base);
    const float lo = resolve(min, base);
    if (defined(hi)) v = std::min(v, hi);
    if (defined(lo)) v = std::max(v, lo);
    return std::max(v, 0.0f);
}

struct Margins {
    float left, right, top, bottom;
    bool auto_left, auto_right, auto_top, auto_bottom;
};

// An auto margin measures 0 here and is only flagged; whoever places the item hands it free space
// later. All four sides, top and bottom included, take their percentages from the one base passed
// in, a width.
Margins margins_of(const Node& n, float base) {
    return {resolve(n.margin.left, base, 0), resolve(n.margin.right, base, 0), resolve(n.margin.top, base, 0),
            resolve(n.margin.bottom, base, 0), n.margin.left.is_auto(), n.margin.right.is_auto(),
            n.margin.top.is_auto(), n.margin.bottom.is_auto()};
}

// Control goes round in a loop: `place_in` or a container calls `lay`, `lay` asks `content_of` for
// the content size, and that runs `row`, `column` or `grid`, which call `lay` on the children.
// Sizes and places are written into the tree's items, with x and y still relative to the parent's
// border box. `finish` turns them into viewport rectangles and must run after `place_in` on the
// same root.
class Engine {
public:
    Engine(LayoutTree& t, Measurer* m) : tree_(t), measurer_(m) {}

    // Sizes item i and places its children. cb_w/cb_h: the containing block for percentages;
    // fixed_w/fixed_h: sizes imposed by the parent (stretch, flex); avail_w: the width an auto
    // width may fill. Undefined values are NaN.
    void lay(std::uint32_t i, float cb_w, float cb_h, float fixed_w, float fixed_h, float avail_w) {
        LayoutItem& it = tree_.items[i];
        const float args[5] = {cb_w, cb_h, fixed_w, fixed_h, avail_w};
        // On a hit nothing below this item is visited, which is right only because its descendants
        // still hold what the last call gave them. The key does not include the node's style or
        // its scroll, so the memo holds only within one `compute_layout`.
        if (it.memo.valid && same(it.memo.args, args)) {
            it.w = it.memo.w;
            it.h = it.memo.h;
            it.baseline = it.memo.baseline;
            return;
        }
        const Node& n = *it.node;
        it.border = {resolve(n.border.left, cb_w, 0), resolve(n.border.right, cb_w, 0), resolve(n.border.top, cb_w, 0),
                     resolve(n.border.bottom, cb_w, 0)};
        it.padding = {resolve(n.padding.left, cb_w, 0), resolve(n.padding.right, cb_w, 0),
                      resolve(n.padding.top, cb_w, 0), resolve(n.padding.bottom, cb_w, 0)};
        const float pbw = it.border.left + it.border.right + it.padding.left + it.padding.right;
        const float pbh = it.border.top + it.border.bottom + it.padding.top + it.padding.bottom;

        // A size imposed by the parent replaces the node's own, but the node's limits still apply:
        // 300 imposed on a node with max_width 200 gives 200. Parents that need the real size must
        // read it back from the item.
        float w = defined(fixed_w) ? fixed_w : resolve(n.width, cb_w);
        if (defined(w)) w = clamp_size(w, n.min_width, n.max_width, cb_w);
        float h = defined(fixed_h) ? fixed_h : resolve(n.height, cb_h);
        if (defined(h)) h = clamp_size(h, n.min_height, n.max_height, cb_h);

        // The room for content when the width is auto. With avail_w 300, max_width 200 and 20 of
        // border and padding, it is 180.
        float inner_avail = kNone;
        if (defined(avail_w)) {
            float cap = avail_w;
            const float max_w = resolve(n.max_width, cb_w);
            if (defined(max_w)) cap = std::min(cap, max_w);
            inner_avail = std::max(0.0f, cap - pbw);
        }
        const float inner_w = defined(w) ? std::max(0.0f, w - pbw) : kNone;
        const float inner_h = defined(h) ? std::max(0.0f, h - pbh) : kNone;
        Vec2 content = content_of(i, inner_w, inner_h, inner_avail);
        if (!defined(w)) {
            w = clamp_size(content.x + pbw, n.min_width, n.max_width, cb_w);
            // Children measured without a width are placed again within the width settled on
            // (stretching and percentages need it).
            content = content_of(i, w - pbw, inner_h, inner_avail);
        }
        LayoutItem& me = tree_.items[i];
        // Taken before the column pass below, so it is the height the content needs, not the
        // height of the box. The scroll range depends on it.
        me.content_height = content.y;
        if (!defined(h)) {
            h = clamp_size(content.y + pbh, n.min_height, n.max_height, cb_h);
            // Without a height a column packs its children at the top, as there is no free space
            // to share. Once the height is known, the pass is repeated to justify them: 100 of
            // content in a box held to 300 by min_height, with End, starts at 200 if no child
            // grows or has auto margins.
            if (n.display != Display::Grid && n.direction == Direction::Column && n.justify_content != JustifyContent::Start)
                content = content_of(i, w - pbw, h - pbh, inner_avail);
        }
        me.w = w;
        me.h = h;
        // Has to come after w and h are stored, since the padding box is worked out from them.
        place_absolute(i);
        if (me.node->overflow == Overflow::ScrollY) {
            const float room = std::max(0.0f, h - pbh);
            // The requested scroll is left as it is and only the applied one is limited: 500 of
            // content in 200 of room with a scroll of 400 applies 300. Content that fits gives a
            // limit of 0.
            me.applied_scroll = std::clamp(me.scroll, 0.0f, std::max(0.0f, me.content_height - room));
        } else {
            me.applied_scroll = 0;
        }
        // An item whose content set no baseline, such as a grid or an empty container, sits on its
        // bottom edge when a row aligns baselines.
        if (!defined(me.baseline)) me.baseline = h;
        me.memo.valid = true;
        std::copy(args, args + 5, me.memo.args);
        me.memo.w = me.w;
        me.memo.h = me.h;
        me.memo.baseline = me.baseline;
    }

private:
    static bool same(const float* a, const float* b) {
        // Two undefined values must count as equal here. With plain ==, a call with any undefined
        // argument would miss the memo, and most sizing calls leave something undefined.
        for (int k = 0; k < 5; ++k)
            if (!(a[k] == b[k] || (std::isnan(a[k]) && std::isnan(b[k])))) return false;
        return true;
    }

    std::uint32_t child(const LayoutItem& it, std::uint32_t k) const { return tree_.children[it.first_child + k]; }

    bool in_flow(std::uint32_t c) const {
        const Node& n = *tree_.items[c].node;
        return n.display != Display::None && n.position == Position::Relative;
    }

    // Content size of item i and its children's places (relative to its border box).
    Vec2 content_of(std::uint32_t i, float inner_w, float inner_h, float inner_avail) {
        LayoutItem& it = tree_.items[i];
        // Cleared on every pass so that a baseline from an earlier pass cannot survive; `lay`
        // fills in the fallback if it stays undefined.
        it.baseline = kNone;
        if (it.node->display == Display::None) return {};
        // Without a measurer, a measured item is laid out like an ordinary container.
        if (it.measured && measurer_) {
            // The settled width comes first, then the room available, and -1 when neither is
            // known. The baseline that comes back counts from the top of the content, so border
            // and padding are added to make it count from the border box.
            const float limit = defined(inner_w) ? inner_w : defined(inner_avail) ? inner_avail : -1.0f;
            const auto s = measurer_->measure(i, limit);
            it.baseline = it.border.top + it.padding.top + s.baseline;
            return {s.width, s.height};
        }
        if (it.node->display == Display::Grid) return grid(i, inner_w, inner_h, inner_avail);
        if (it.node->direction == Direction::Row) return row(i, inner_w, inner_h, inner_avail);
        return column(i, inner_w, inner_h, inner_avail);
    }

    // One in-flow child while its line is worked out. `basis` is the size before flexing and
    // weighs the shrinking, `main` is the size along the container's direction as it is flexed and
    // clamped, and `cross` is the size in the other direction. None of them include margins.
    struct Flex {
        std::uint32_t item;
        Margins m;
        float basis, main, cross;
    };

    // Scratch lists per nesting depth, kept between calls so laying out does not allocate.
    struct Scratch {
        std::vector<Flex> flex;
        std::vector<float> starts;
        std::vector<std::uint32_t> cells;
    };
    Scratch& scratch() {
        if (depth_ >= scratch_.size()) scratch_.resize(depth_ + 1);
        return scratch_[depth_];
    }
    // Raises the depth while a container works on its children, so a nested container fills other
    // lists than the ones its parent is still looping over. The destructor lowers it again on
    // every way out.
    struct Deeper {
        explicit Deeper(Engine& e) : e_(e) { ++e_.depth_; }
        ~Deeper() { --e_.depth_; }
        Engine& e_;
    };

    // Free space given to auto margins first, else spread by justify-content.
    static void distribute(std::vector<Flex>& f, float free, JustifyContent justify, float gap, bool row,
                           std::vector<float>& starts) {
        int autos = 0;
        // Each auto side counts once, so an item with both sides auto takes two shares: 60 free
        // over three auto sides gives 20 each. Any auto margin with free space turns
        // justify-content off.
        for (const auto& x : f) autos += row ? (x.m.auto_left + x.m.auto_right) : (x.m.auto_top + x.m.auto_bottom);
        float pos = 0, between = gap;
        const float share = autos > 0 && free > 0 ? free / static_cast<float>(autos) : 0;
        // Negative free space is not shared out: the items start at 0 and run over the far end.
        if (autos == 0 && free > 0) {
            switch (justify) {
                case JustifyContent::Start: break;
                case JustifyContent::Centre: pos = free / 2; break;
                case JustifyContent::End: pos = free; break;
                case JustifyContent::SpaceBetween:
                    // The size check keeps a single item at the start and avoids dividing by zero.
                    // Three items with 40 free and a gap of 10 end up 30 apart.
                    if (f.size() > 1) between += free / static_cast<float>(f.size() - 1);
                    break;
            }
        }
        starts.clear();
        for (std::size_t k = 0; k < f.size(); ++k) {
            const auto& x = f[k];
            const bool a0 = row ? x.m.auto_left : x.m.auto_top, a1 = row ? x.m.auto_right : x.m.auto_bottom;
            pos += (row ? x.m.left : x.m.top) + (a0 ? share : 0);
            // Recorded after the leading margin, so a start is the edge of the item's border box,
            // measured from the container's content box.
            starts.push_back(pos);
            pos += x.main + (row ? x.m.right : x.m.bottom) + (a1 ? share : 0);
            if (k + 1 < f.size()) pos += between;
        }
    }

    // Grows or shrinks main sizes to fill `space`.
    void flex(std::vector<Flex>& f, float space) {
        // Growing goes by flex_grow alone, shrinking by flex_shrink times basis, so large items
        // give up more: bases of 100 and 300 with equal shrink, 100 over, lose 25 and 75. The sums
        // are tested against 0 before they divide. Min and max are applied by the callers
        // afterwards, so the sizes need not add up to `space`.
        float used = 0, grow = 0, shrink = 0;
        for (auto& x : f) {
            used += x.main;
            grow += tree_.items[x.item].node->flex_grow;
            shrink += tree_.items[x.item].node->flex_shrink * x.basis;
        }
        const float free = space - used;
        if (free > 0 && grow > 0) {
            for (auto& x : f) x.main += free * tree_.items[x.item].node->flex_grow / grow;
        } else if (free < 0 && shrink > 0) {
            for (auto& x : f) x.main = std::max(0.0f, x.main + free * tree_.items[x.item].node->flex_shrink * x.basis / shrink);
        }
    }

    // Works in a fixed order, as each step needs the one before: main sizes from the bases,
    // flexing, a layout of each item at its final width to learn its height, the line height,
    // stretching to it, and last the places.
    Vec2 row(std::uint32_t i, float inner_w, float inner_h, float inner_avail) {
        const LayoutItem& it = tree_.items[i];
        const Node& n = *it.node;
        const float space = defined(inner_w) ? inner_w : inner_avail;  // may be NaN: no limit
        Scratch& sc = scratch();
        Deeper deeper(*this);
        std::vector<Flex>& f = sc.flex;
        f.clear();
        float gaps = 0;
        for (std::uint32_t k = 0; k < it.child_count; ++k) {
            const std::uint32_t c = child(it, k);
            if (!in_flow(c)) continue;
            const Node& cn = *tree_.items[c].node;
            Flex x{c, margins_of(cn, inner_w), 0, 0, 0};
            // The first defined value wins: flex_basis, then width, then the width measured from
            // the content. Percentages of an undefined inner width count as undefined and so end
            // in measuring.
            float basis = resolve(cn.flex_basis, inner_w);
            if (!defined(basis)) basis = resolve(cn.width, inner_w);
            if (!defined(basis)) {
                const float avail = defined(space) ? std::max(0.0f, space - x.m.left - x.m.right) : kNone;
                lay(c, inner_w, inner_h, kNone, kNone, avail);
                basis = tree_.items[c].w;
            }
            x.basis = basis;
            // Only `main` is clamped; `basis` stays as resolved because `flex` uses it as the
            // weight for shrinking.
            x.main = clamp_size(basis, cn.min_width, cn.max_width, inner_w);
            if (!f.empty()) gaps += n.column_gap;
            f.push_back(x);
        }
        float outer = gaps;
        for (const auto& x : f) outer += x.main + x.m.left + x.m.right;
        // A settled width flexes both ways, a mere limit only shrinks. Within a limit of 200,
        // items needing 260 are squeezed, while items needing 120 stay as they are and the row
        // reports 120.
        if (defined(inner_w) || (defined(space) && outer > space)) {
            float margins = gaps;
            for (const auto& x : f) margins += x.m.left + x.m.right;
            const float room = (defined(inner_w) ? inner_w : space) - margins;
            if (defined(inner_w)) flex(f, room);
            else {
                // Measuring within a limit: only shrinking applies.
                float used = 0;
                for (const auto& x : f) used += x.main;
                if (used > room) flex(f, room);
            }
            for (auto& x : f) x.main = clamp_size(x.main, tree_.items[x.item].node->min_width, tree_.items[x.item].node->max_width, inner_w);
        }
        // Cross sizes at the final main sizes.
        float line = 0, max_ascent = 0, max_descent = 0;
        for (auto& x : f) {
            // The height is left open so that it follows from the final width, for instance when
            // text wraps in a narrower item.
            lay(x.item, inner_w, inner_h, x.main, kNone, kNone);
            const LayoutItem& c = tree_.items[x.item];
            x.cross = c.h;
            line = std::max(line, c.h + x.m.top + x.m.bottom);
            if (align_of(i) == AlignItems::Baseline) {
                // Ascent and descent are collected apart because their largest values may come
                // from different items. Heights 20 and 30 with baselines at 15 and 10 give 15
                // above and 20 below: a line of 35, taller than either item.
                max_ascent = std::max(max_ascent, x.m.top + c.baseline);
                max_descent = std::max(max_descent, c.h - c.baseline + x.m.bottom);
            }
        }
        if (align_of(i) == AlignItems::Baseline) line = std::max(line, max_ascent + max_descent);
        // A known inner height sets the line whatever the items need, so the free space below can
        // be negative.
        if (defined(inner_h)) line = inner_h;
        for (auto& x : f) {
            const Node& cn = *tree_.items[x.item].node;
            // A set height or an auto margin above or below opts an item out of stretching. Laying
            // it out again, rather than just writing the new height, lets its own children use
            // that height.
            if (align_of(i) == AlignItems::Stretch && cn.height.is_auto() && !x.m.auto_top && !x.m.auto_bottom) {
                const float target = clamp_size(line - x.m.top - x.m.bottom, cn.min_height, cn.max_height, inner_h);
                if (target != x.cross) {
                    lay(x.item, inner_w, inner_h, x.main, target, kNone);
                    x.cross = target;
                }
            }
        }
        float used = gaps;
        for (const auto& x : f) used += x.main + x.m.left + x.m.right;
        std::vector<float>& starts = sc.starts;
        // With no settled width the row is as wide as its items, so nothing is free to share.
        distribute(f, defined(inner_w) ? inner_w - used : 0, n.justify_content, n.column_gap, true, starts);
        const float ox = it.border.left + it.padding.left, oy = it.border.top + it.padding.top;
        float first_baseline = kNone;
        for (std::size_t k = 0; k < f.size(); ++k) {
            auto& x = f[k];
            LayoutItem& c = tree_.items[x.item];
            float y = x.m.top;
            const float free = line - x.cross - x.m.top - x.m.bottom;
            // Auto margins take the free space before alignment is looked at. An item with only
            // its bottom margin auto stays at the top whatever align_items says.
            if (x.m.auto_top && x.m.auto_bottom) y += free / 2;
            else if (x.m.auto_top) y += free;
            else if (!x.m.auto_bottom) {
                switch (align_of(i)) {
                    case AlignItems::Centre: y += free / 2; break;
                    case AlignItems::End: y += free; break;
                    // Replaces y instead of adding to it, as the top margin is already counted in
                    // `max_ascent`. In the example of 15 and 10 above, the second item moves down
                    // by 5.
                    case AlignItems::Baseline: y = max_ascent - c.baseline; break;
                    default: break;
                }
            }
            c.x = ox + starts[k];
            c.y = oy + y;
            // The first item's baseline becomes the row's own, already measured from the row's
            // border box because c.y is.
            if (!defined(first_baseline)) first_baseline = c.y + c.baseline;
        }
        tree_.items[i].baseline = first_baseline;
        return {used, line};
    }

    // Unlike `row`, this lays each child out before flexing, because a child's height depends on
    // the width it gets. The width is settled first and heights are flexed afterwards.
    Vec2 column(std::uint32_t i, float inner_w, float inner_h, float inner_avail) {
        const LayoutItem& it = tree_.items[i];
        const Node& n = *it.node;
        const float space_w = defined(inner_w) ? inner_w : inner_avail;
        Scratch& sc = scratch();
        Deeper deeper(*this);
        std::vector<Flex>& f = sc.flex;
        f.clear();
        float gaps = 0, width = 0;
        const AlignItems align = align_of(i);
        for (std::uint32_t k = 0; k < it.child_count; ++k) {
            const std::uint32_t c = child(it, k);
            if (!in_flow(c)) continue;
            const Node& cn = *tree_.items[c].node;
            Flex x{c, margins_of(cn, inner_w), 0, 0, 0};
            const float room = defined(space_w) ? std::max(0.0f, space_w - x.m.left - x.m.right) : kNone;
            // Stretching needs a settled width. While the column is still being measured its
            // children take their natural widths, and `lay` calls again with the width found so
            // that they stretch then.
            const bool stretch = align == AlignItems::Stretch && cn.width.is_auto() && !x.m.auto_left &&
                                 !x.m.auto_right && defined(inner_w);
            float fixed_w = stretch ? clamp_size(room, cn.min_width, cn.max_width, inner_w) : kNone;
            lay(c, inner_w, inner_h, fixed_w, kNone, room);
            x.cross = tree_.items[c].w;
            float basis = resolve(cn.flex_basis, inner_h);
            if (!defined(basis)) basis = tree_.items[c].h;
            x.basis = basis;
            x.main = clamp_size(basis, cn.min_height, cn.max_height, inner_h);
            width = std::max(width, x.cross + x.m.left + x.m.right);
            if (!f.empty()) gaps += n.row_gap;
            f.push_back(x);
        }
        float margins = gaps;
        for (const auto& x : f) margins += x.m.top + x.m.bottom;
        if (defined(inner_h)) flex(f, inner_h - margins);
        float used = gaps;
        for (auto& x : f) {
            const Node& cn = *tree_.items[x.item].node;
            x.main = clamp_size(x.main, cn.min_height, cn.max_height, inner_h);
            // Only a child whose height was changed by flexing or its limits is laid out again,
            // with its width pinned so that `cross` stays true.
            if (x.main != tree_.items[x.item].h) lay(x.item, inner_w, inner_h, tree_.items[x.item].w, x.main, kNone);
            used += x.main + x.m.top + x.m.bottom;
        }
        std::vector<float>& starts = sc.starts;
        distribute(f, defined(inner_h) ? inner_h - used : 0, n.justify_content, n.row_gap, false, starts);
        // Children align within the settled width, or within the widest child when there is none.
        const float line = defined(inner_w) ? inner_w : width;
        const float ox = it.border.left + it.padding.left, oy = it.border.top + it.padding.top;
        float first_baseline = kNone;
        for (std::size_t k = 0; k < f.size(); ++k) {
            auto& x = f[k];
            LayoutItem& c = tree_.items[x.item];
            float xpos = x.m.left;
            const float free = line - x.cross - x.m.left - x.m.right;
            if (x.m.auto_left && x.m.auto_right) xpos += free / 2;
            else if (x.m.auto_left) xpos += free;
            else if (!x.m.auto_right) {
                if (align == AlignItems::Centre) xpos += free / 2;
                else if (align == AlignItems::End) xpos += free;
            }
            c.x = ox + xpos;
            c.y = oy + starts[k];
            if (!defined(first_baseline)) first_baseline = c.y + c.baseline;
        }
        tree_.items[i].baseline = first_baseline;
        return {width, used};
    }

    // ---- grid: equal columns, rows as tall as their tallest cell

    Vec2 grid(std::uint32_t i, float inner_w, float inner_h, float inner_avail) {
        const LayoutItem& it = tree_.items[i];
        const Node& n = *it.node;
        // At least one column: zero would divide by zero below and keep the row loop from moving
        // on.
        const int cols = std::max(1, n.grid_columns);
        Scratch& sc = scratch();
        Deeper deeper(*this);
        std::vector<std::uint32_t>& cells = sc.cells;
        cells.clear();
        for (std::uint32_t k = 0; k < it.child_count; ++k)
            if (in_flow(child(it, k))) cells.push_back(child(it, k));
        float col_w;
        const float gaps = n.column_gap * static_cast<float>(cols - 1);
        if (defined(inner_w)) {
            // A width of 320 with three columns and gaps of 10 gives (320 - 20) / 3 = 100.
            col_w = (inner_w - gaps) / static_cast<float>(cols);
        } else {
            // Columns as wide as the widest cell, within the room there is.
            col_w = 0;
            for (auto c : cells) {
                // A measuring call only: cells are laid out again below at the column width.
                // Percentages have no base here, so percentage margins count as 0.
                lay(c, kNone, inner_h, kNone, kNone, kNone);
                const auto m = margins_of(*tree_.items[c].node, kNone);
                col_w = std::max(col_w, tree_.items[c].w + m.left + m.right);
            }
            if (defined(inner_avail)) col_w = std::min(col_w, std::max(0.0f, (inner_avail - gaps) / static_cast<float>(cols)));
        }
        // Gaps wider than the grid itself would make the columns negative.
        col_w = std::max(0.0f, col_w);
        const float ox = it.border.left + it.padding.left, oy = it.border.top + it.padding.top;
        float y = 0;
        for (std::size_t start = 0; start < cells.size(); start += static_cast<std::size_t>(cols)) {
            const std::size_t end = std::min(cells.size(), start + static_cast<std::size_t>(cols));
            float row_h = 0;
            // The first loop finds the row height and the second uses it, since stretching and
            // aligning a cell need the tallest cell of its row. A percentage height has no base in
            // a cell and is sized from the content.
            for (std::size_t k = start; k < end; ++k) {
                const std::uint32_t c = cells[k];
                const Node& cn = *tree_.items[c].node;
                const auto m = margins_of(cn, col_w);
                const float fixed = cn.width.is_auto() ? std::max(0.0f, col_w - m.left - m.right) : kNone;
                lay(c, col_w, kNone, fixed, kNone, col_w - m.left - m.right);
                row_h = std::max(row_h, tree_.items[c].h + m.top + m.bottom);
            }
            for (std::size_t k = start; k < end; ++k) {
                const std::uint32_t c = cells[k];
                const Node& cn = *tree_.items[c].node;
                const auto m = margins_of(cn, col_w);
                if (align_of(i) == AlignItems::Stretch && cn.height.is_auto()) {
                    const float target = std::max(0.0f, row_h - m.top - m.bottom);
                    if (target != tree_.items[c].h) lay(c, col_w, kNone, tree_.items[c].w, target, kNone);
                }
                LayoutItem& ci = tree_.items[c];
                const float col = static_cast<float>(k - start);
                // The third column, with columns of 100 and gaps of 10, starts at 220 plus its
                // left margin.
                ci.x = ox + col * (col_w + n.column_gap) + m.left;
                ci.y = oy + y + m.top;
                if (align_of(i) == AlignItems::Centre) ci.y += (row_h - ci.h - m.top - m.bottom) / 2;
                if (align_of(i) == AlignItems::End) ci.y += row_h - ci.h - m.top - m.bottom;
            }
            y += row_h;
            if (end < cells.size()) y += n.row_gap;
        }
        (void)inner_h;
        // Empty columns count towards the width: two cells in a grid of three still report three
        // columns and both gaps. A grid without cells reports 0.
        const float rows_w = cells.empty() ? 0 : col_w * static_cast<float>(cols) + gaps;
        return {rows_w, y};
    }

    AlignItems align_of(std::uint32_t i) const { return tree_.items[i].node->align_items; }

    // ---- absolute children: placed in the padding box by their offsets

    void place_absolute(std::uint32_t i) {
        const LayoutItem& it = tree_.items[i];
        const float pw = it.w - it.border.left - it.border.right;
        const float ph = it.h - it.border.top - it.border.bottom;
        for (std::uint32_t k = 0; k < it.child_count; ++k) {
            const std::uint32_t c = child(it, k);
            const Node& cn = *tree_.items[c].node;
            if (cn.display == Display::None || cn.position != Position::Absolute) continue;
            place_in(c, pw, ph, it.border.left, it.border.top);
        }
    }

public:
    // Also places the roots, with the viewport as the box. pw and ph are the box's size, ox and oy
    // its corner in the coordinates wanted for the item.
    void place_in(std::uint32_t c, float pw, float ph, float ox, float oy) {
        const Node& cn = *tree_.items[c].node;
        const auto m = margins_of(cn, pw);
        const float l = resolve(cn.left, pw), r = resolve(cn.right, pw);
        const float t = resolve(cn.top, ph), b = resolve(cn.bottom, ph);
        float fixed_w = kNone, fixed_h = kNone;
        // Two opposite offsets settle an auto size: a box of 400 with left 10 and right 30 gives
        // 360, less the margins.
        if (cn.width.is_auto() && defined(l) && defined(r)) fixed_w = std::max(0.0f, pw - l - r - m.left - m.right);
        if (cn.height.is_auto() && defined(t) && defined(b)) fixed_h = std::max(0.0f, ph - t - b - m.top - m.bottom);
        const float avail = std::max(0.0f, pw - (defined(l) ? l : 0) - m.left - m.right);
        lay(c, pw, ph, fixed_w, fixed_h, avail);
        LayoutItem& ci = tree_.items[c];
        float x = m.left, y = m.top;
        if (defined(l)) x = l + m.left;
        else if (defined(r)) x = pw - r - ci.w - m.right;
        if (defined(t)) y = t + m.top;
        else if (defined(b)) y = ph - b - ci.h - m.bottom;
        // Auto margins centre an absolute node between its offsets.
        if (defined(l) && defined(r) && m.auto_left && m.auto_right) x = l + (pw - l - r - ci.w) / 2;
        if (defined(t) && defined(b) && m.auto_top && m.auto_bottom) y = t + (ph - t - b - ci.h) / 2;
        ci.x = ox + x;
        ci.y = oy + y;
    }

    // Viewport coordinates from the places relative to parents; relative offsets and scroll.
    void finish(std::uint32_t i, float px, float py, bool shown) {
        LayoutItem& it = tree_.items[i];
        const Node& n = *it.node;
        float x = px + it.x, y = py + it.y;
        // Relative offsets are added after layout, so they move the item and everything inside it
        // but leave its siblings in place. Left wins over right and top over bottom; percentages
        // have no base here and are ignored.
        if (n.position == Position::Relative) {
            const float l = resolve(n.left, kNone), t = resolve(n.top, kNone);
            if (defined(l)) x += l;
            else if (defined(resolve(n.right, kNone))) x -= resolve(n.right, kNone);
            if (defined(t)) y += t;
            else if (defined(resolve(n.bottom, kNone))) y -= resolve(n.bottom, kNone);
        }
        it.displayed = shown && n.display != Display::None;
        // A hidden item gets an empty rectangle, and the flag passed down hides its descendants
        // too.
        it.rect = it.displayed ? Rect{x, y, x + it.w, y + it.h} : Rect{x, y, x, y};
        for (std::uint32_t k = 0; k < it.child_count; ++k)
            finish(child(it, k), x, y - it.applied_scroll, it.displayed);
    }

private:
    LayoutTree& tree_;
    Measurer* measurer_;
    std::deque<Scratch> scratch_;  // a deque: growing it keeps outer levels' references
    std::size_t depth_ = 0;
};

}  // namespace

Rect Rect::intersect(const Rect& o) const {
    Rect r{std::max(x0, o.x0), std::max(y0, o.y0), std::min(x1, o.x1), std::min(y1, o.y1)};
    // Rectangles that do not meet give an empty one, not a negative size: 0 to 10 with 20 to 30
    // becomes 20 to 20.
    if (r.x1 < r.x0) r.x1 = r.x0;
    if (r.y1 < r.y0) r.y1 = r.y0;
    return r;
}

// Returns the index by which the tree refers to the item. Only the pointer is kept, so the node
// must outlive the layout.
std::uint32_t LayoutTree::add(const Node* node, bool measured) {
    LayoutItem it;
    it.node = node;
    it.measured = measured;
    items.push_back(it);
    return static_cast<std::uint32_t>(items.size() - 1);
}

// Children of one parent lie side by side in the shared list, in layout order. Calling this again
// for a parent appends a new run and leaves the old one unused.
void LayoutTree::set_children(std::uint32_t parent, const std::vector<std::uint32_t>& kids) {
    items[parent].first_child = static_cast<std::uint32_t>(children.size());
    items[parent].child_count = static_cast<std::uint32_t>(kids.size());
    children.insert(children.end(), kids.begin(), kids.end());
}

void compute_layout(LayoutTree& tree, Vec2 viewport, Measurer* measurer) {
    // Styles, scroll or the tree may have changed since the last run, and the memo's key would not
    // show it.
    for (auto& it : tree.items) it.memo.valid = false;
    Engine e(tree, measurer);
    for (auto r : tree.roots) {
        e.place_in(r, viewport.x, viewport.y, 0, 0);
        e.finish(r, 0, 0, true);
    }
}

}  // namespace engine::ui
