// Immediate-mode debug lines: systems add line strips, ellipses and rectangle outlines each
// frame; they are drawn once, in the world pass of the cameras sharing the group's layers,
// and then kept in `last_frame` (world coordinates) for tests to read.
#pragma once

#include <span>
#include <vector>

#include "engine/app.hpp"
#include "engine/scene/color.hpp"
#include "engine/scene/math.hpp"
#include "engine/scene/transform.hpp"

namespace engine {

struct GizmoLine {
    Vec2 a, b;
    LinearRgba color;
    bool operator==(const GizmoLine&) const = default;
};

struct GizmoConfig {
    bool enabled = true;  // off: nothing is recorded or drawn
    RenderLayers layers;  // layer 0
    float line_width = 1;
};

inline constexpr int kEllipseSegments = 32;

class Gizmos {
public:
    GizmoConfig config;

    void line(Vec2 a, Vec2 b, Color color);
    void line_strip(std::span<const Vec2> points, Color color);
    // A closed 32-segment ellipse.
    void ellipse(Vec2 center, Vec2 half_size, Color color);
    void circle(Vec2 center, float radius, Color color) { ellipse(center, {radius, radius}, color); }
    // An axis-aligned outline.
    void rect(Vec2 center, Vec2 size, Color color);

    // The lines of the current frame, and those of the frame drawn last.
    const std::vector<GizmoLine>& current() const { return current_; }
    const std::vector<GizmoLine>& last_frame() const { return last_; }
    // End of a frame (Last schedule): the current lines become last_frame.
    void finish_frame();

private:
    std::vector<GizmoLine> current_;
    std::vector<GizmoLine> last_;
};

struct GizmoPlugin {
    void build(App& app) const;
};

}  // namespace engine
