// Small vector and affine types for 2-D scenes: positions, sizes, rectangles and the 2-D affine
// map (with a z that rides along for painter's order) that global transforms are made of.
#pragma once

#include <cmath>

namespace engine {

struct Vec2 {
    float x = 0, y = 0;
    constexpr Vec2 operator+(Vec2 o) const { return {x + o.x, y + o.y}; }
    constexpr Vec2 operator-(Vec2 o) const { return {x - o.x, y - o.y}; }
    constexpr Vec2 operator*(Vec2 o) const { return {x * o.x, y * o.y}; }
    constexpr Vec2 operator/(Vec2 o) const { return {x / o.x, y / o.y}; }
    constexpr Vec2 operator*(float s) const { return {x * s, y * s}; }
    constexpr Vec2 operator/(float s) const { return {x / s, y / s}; }
    constexpr bool operator==(const Vec2&) const = default;
};

struct Vec3 {
    float x = 0, y = 0, z = 0;
    constexpr Vec2 xy() const { return {x, y}; }
    constexpr Vec3 operator+(Vec3 o) const { return {x + o.x, y + o.y, z + o.z}; }
    constexpr Vec3 operator*(Vec3 o) const { return {x * o.x, y * o.y, z * o.z}; }
    constexpr bool operator==(const Vec3&) const = default;
};

struct Vec4 {
    float x = 0, y = 0, z = 0, w = 0;
    constexpr bool operator==(const Vec4&) const = default;
};

// An axis-aligned rectangle by its minimum and maximum corners.
struct Rect {
    Vec2 min, max;
    static constexpr Rect from_center_size(Vec2 c, Vec2 size) { return {c - size / 2, c + size / 2}; }
    constexpr Vec2 size() const { return max - min; }
    constexpr Vec2 center() const { return (min + max) / 2; }
    constexpr bool contains(Vec2 p) const { return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y; }
    constexpr bool operator==(const Rect&) const = default;
};

// x' = a*x + c*y + tx, y' = b*x + d*y + ty, z' = z_scale*z + tz: the 2-D part of a transform
// with rotation about z, plus the depth that orders drawing.
struct Affine2 {
    float a = 1, b = 0, c = 0, d = 1;
    Vec3 t;
    float z_scale = 1;

    constexpr Vec2 apply(Vec2 p) const { return {a * p.x + c * p.y + t.x, b * p.x + d * p.y + t.y}; }
    constexpr Vec2 apply_vector(Vec2 v) const { return {a * v.x + c * v.y, b * v.x + d * v.y}; }
    // this ∘ o: o applies first.
    constexpr Affine2 operator*(const Affine2& o) const {
        Affine2 r;
        r.a = a * o.a + c * o.b;
        r.b = b * o.a + d * o.b;
        r.c = a * o.c + c * o.d;
        r.d = b * o.c + d * o.d;
        Vec2 tt = apply(o.t.xy());
        r.t = {tt.x, tt.y, z_scale * o.t.z + t.z};
        r.z_scale = z_scale * o.z_scale;
        return r;
    }
    bool operator==(const Affine2&) const = default;
};

inline constexpr float kPi = 3.14159265358979323846f;

}  // namespace engine
