// Colour packing for Dear ImGui, shared by the launcher and the engine's immediate-mode layer.
#pragma once

#include <cstdint>

#include <imgui.h>

namespace window {

// A colour given premultiplied (each channel already multiplied by alpha / 255), as the
// straight-alpha colour ImGui blends to the same result.
inline ImU32 from_premultiplied(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    if (a == 0) return IM_COL32(0, 0, 0, 0);
    auto un = [a](std::uint8_t c) {
        const unsigned v = (static_cast<unsigned>(c) * 255u + a / 2u) / a;
        return v > 255u ? 255u : v;
    };
    return IM_COL32(un(r), un(g), un(b), a);
}

}  // namespace window
