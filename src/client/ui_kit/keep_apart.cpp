// Moving texts apart along the vertical.
#include "client/ui_kit/keep_apart.hpp"

#include <algorithm>
#include <numeric>
#include <vector>

namespace client::ui_kit {

namespace {

bool meet(const TextBox& a, const TextBox& b, float gap) {
    return a.left < b.left + b.width && b.left < a.left + a.width && a.top < b.top + b.height + gap &&
           b.top < a.top + a.height + gap;
}

bool takes_room(const TextBox& b) { return b.width > 0 && b.height > 0; }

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

}  // namespace client::ui_kit
