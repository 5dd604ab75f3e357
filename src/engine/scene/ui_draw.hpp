// The GUI pass: textured quads queued by GUI code each frame for one camera, drawn after that
// camera's world items, in the order queued, in target units (logical pixels for the window)
// with the origin top-left and y down, each clipped to its rectangle. The queue is emptied
// after drawing; queue again every frame (in the Gui schedule or PostUpdate).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "engine/entity.hpp"
#include "engine/scene/asset.hpp"
#include "engine/scene/color.hpp"
#include "engine/scene/image.hpp"
#include "engine/scene/math.hpp"
#include "engine/scene/mesh.hpp"

namespace engine {

struct UiQuad {
    Rect rect;                           // where, in target units
    Rect uv{{0, 0}, {1, 1}};             // what part of the image
    Handle<Image> image = kWhiteImage;
    Srgba color = Srgba::WHITE;          // tint
    std::optional<Rect> clip;            // drawn only inside; none: unclipped
    // A material instead of the sprite shader, drawn on the quad's rectangle (its `uv` input
    // runs 0..1 from the top-left corner); image, uv and color are then ignored.
    Handle<Material> material;
};

struct UiDrawList {
    // The camera whose target the quads go to; the null entity means the first active camera
    // (lowest order) that draws into the primary window.
    void push(Entity camera, const UiQuad& quad) { quads.push_back({camera, quad}); }
    void clear() { quads.clear(); }

    struct Item {
        Entity camera;
        UiQuad quad;
    };
    std::vector<Item> quads;
};

}  // namespace engine
