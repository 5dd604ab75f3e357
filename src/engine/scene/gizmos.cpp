// Gizmo line recording.
#include "engine/scene/gizmos.hpp"

#include <cmath>

namespace engine {

// Records debug lines for the current frame and hands them over when it ends. Shapes are broken
// down into calls of this method, so the enabled switch and the conversion to linear colour sit
// here alone. Lines added after finish_frame() has run belong to the next frame.
void Gizmos::line(Vec2 a, Vec2 b, Color color) {
    if (config.enabled) current_.push_back({a, b, color.to_linear()});
}

void Gizmos::line_strip(std::span<const Vec2> points, Color color) {
    // Starting at 1 makes an empty or one-point strip draw nothing.
    for (std::size_t i = 1; i < points.size(); ++i) line(points[i - 1], points[i], color);
}

void Gizmos::ellipse(Vec2 c, Vec2 half, Color color) {
    Vec2 prev{c.x + half.x, c.y};
    for (int i = 1; i <= kEllipseSegments; ++i) {
        float t = 2 * kPi * static_cast<float>(i) / kEllipseSegments;
        // The last point is the start itself, not its cosine and sine, so rounding cannot leave a
        // gap.
        Vec2 p = i == kEllipseSegments ? Vec2{c.x + half.x, c.y} : Vec2{c.x + half.x * std::cos(t), c.y + half.y * std::sin(t)};
        line(prev, p, color);
        prev = p;
    }
}

void Gizmos::rect(Vec2 c, Vec2 size, Color color) {
    Vec2 h = size / 2;
    Vec2 pts[5] = {{c.x - h.x, c.y - h.y}, {c.x + h.x, c.y - h.y}, {c.x + h.x, c.y + h.y}, {c.x - h.x, c.y + h.y}, {c.x - h.x, c.y - h.y}};
    line_strip(pts, color);
}

void Gizmos::finish_frame() {
    // Swap first, then clear: what is cleared is the older frame, and both buffers keep their
    // capacity.
    last_.swap(current_);
    current_.clear();
}

void GizmoPlugin::build(App& app) const {
    app.init_resource<Gizmos>();
    app.add_systems(Schedule::Last, systems([](ResMut<Gizmos> g) { g->finish_frame(); }).named("finish_gizmos"));
}

}  // namespace engine
