// Moving texts apart along the vertical.
#include "client/ui_kit/keep_apart.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

namespace client::ui_kit {

namespace {

bool meet(const TextBox& a, const TextBox& b, float gap) {
    return a.left < b.left + b.width && b.left < a.left + a.width && a.top < b.top + b.height + gap &&
           b.top < a.top + a.height + gap;
}

bool takes_room(const TextBox& b) { return b.width > 0 && b.height > 0; }

float overlap_area(const TextBox& a, const TextBox& b) {
    const float w = std::min(a.left + a.width, b.left + b.width) - std::max(a.left, b.left);
    const float h = std::min(a.top + a.height, b.top + b.height) - std::max(a.top, b.top);
    return w > 0 && h > 0 ? w * h : 0;
}

}  // namespace

void keep_apart(std::span<TextBox> boxes, Spread spread, float gap) {
    std::vector<std::size_t> order(boxes.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    const bool up = spread == Spread::Up;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const TextBox &x = boxes[a], &y = boxes[b];
        if (x.top != y.top) return up ? x.top > y.top : x.top < y.top;
        return x.left < y.left;
    });
    std::vector<std::size_t> settled;
    settled.reserve(boxes.size());
    for (std::size_t i : order) {
        TextBox& box = boxes[i];
        if (!takes_room(box)) continue;
        // Each move clears one settled box for good (the box only travels one way), so this ends
        // after at most as many moves as there are settled boxes.
        for (std::size_t moves = 0; moves <= settled.size(); ++moves) {
            const auto hit = std::find_if(settled.begin(), settled.end(), [&](std::size_t s) { return meet(box, boxes[s], gap); });
            if (hit == settled.end()) break;
            const TextBox& other = boxes[*hit];
            box.top = up ? other.top - gap - box.height : other.top + other.height + gap;
        }
        settled.push_back(i);
    }
}

void keep_clear(std::span<RankedBox> boxes, std::span<const TextBox> obstacles, float gap, float screen_height) {
    std::vector<std::size_t> order;
    order.reserve(boxes.size());
    for (std::size_t i = 0; i < boxes.size(); ++i)
        if (takes_room(boxes[i].box)) order.push_back(i);
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const RankedBox &x = boxes[a], &y = boxes[b];
        if (x.rank != y.rank) return x.rank < y.rank;
        const float xb = x.box.top + x.box.height, yb = y.box.top + y.box.height;
        if (xb != yb) return xb > yb;
        return x.box.left < y.box.left;
    });
    std::vector<TextBox> blockers;
    blockers.reserve(obstacles.size() + order.size());
    for (const TextBox& o : obstacles)
        if (takes_room(o)) blockers.push_back(o);
    std::vector<float> tops;
    for (std::size_t i : order) {
        TextBox& box = boxes[i].box;
        const float wanted = box.top;
        const bool up_only = boxes[i].moves == Moves::Up;
        auto on_screen = [&](float top) { return top >= 0 && top + box.height <= screen_height; };
        // A text its owner put off the screen (its speaker is past the edge) is not pulled in.
        const bool bounded = on_screen(wanted);
        // The places worth trying: where it is, just above or below each blocker in its column,
        // and on a bounded screen its two edges. Without edges the place above the highest
        // blocker always meets nothing, so a clear place is always found.
        tops.assign(1, wanted);
        if (bounded) {
            tops.push_back(0);
            tops.push_back(screen_height - box.height);
        }
        for (const TextBox& b : blockers) {
            if (!(box.left < b.left + b.width && b.left < box.left + box.width)) continue;
            tops.push_back(b.top - gap - box.height);
            tops.push_back(b.top + b.height + gap);
        }
        std::erase_if(tops, [&](float top) { return (up_only && top > wanted) || (bounded && !on_screen(top)); });
        // Nearest the wanted place first, up on a tie.
        std::stable_sort(tops.begin(), tops.end(), [&](float a, float b) {
            const float da = std::abs(a - wanted), db = std::abs(b - wanted);
            return da != db ? da < db : a < b;
        });
        auto covered = [&](float top) {
            TextBox at = box;
            at.top = top;
            float area = 0;
            // A hair under the gap: a box placed exactly `gap` from another is clear of it,
            // whatever the rounding of its top.
            for (const TextBox& b : blockers)
                if (meet(at, b, gap - 0.01f))
                    area += overlap_area(at, b) + 1e-3f;  // a box within the gap counts a little
            return area;
        };
        const auto clear = std::find_if(tops.begin(), tops.end(), [&](float top) { return covered(top) == 0; });
        if (clear != tops.end()) {
            box.top = *clear;
        } else if (!tops.empty()) {
            // Nothing clear on the screen: the place that hides the least, the nearest of those.
            box.top = *std::min_element(tops.begin(), tops.end(), [&](float a, float b) { return covered(a) < covered(b); });
        }
        blockers.push_back(box);
    }
}

}  // namespace client::ui_kit
