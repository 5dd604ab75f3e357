// Shared pieces of the retained interface: the action hint line, image nodes sized from their
// picture, floating world texts and the layer under the interface that every world text takes,
// and the marker of nodes the pointer must not click through.
//
// UiKitPlugin paints the interface art in PreStartup (so every Startup system finds UiArt),
// spawns the hint line in Startup, and in PostUpdate, before the interface is laid out, shows
// the frame's hints and binds icon pictures.
#pragma once

#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "client/common/floater.hpp"
#include "engine/app.hpp"
#include "engine/scene/image.hpp"
#include "engine/ui/node.hpp"

namespace client::ui_kit {

// Resource: the action hints of this frame, in the order their systems ran. Append to show a
// hint this frame; the list is emptied every PostUpdate.
struct ActionHints {
    std::vector<std::string> texts;
    void push(std::string text) { texts.push_back(std::move(text)); }
};

// Marker of the one entity that shows the hint line: a text with a dark backing while it shows a
// hint, in a full-width row above the world's labels.
struct HintText {};

// Marker of a node the pointer must not click through; put it beside the engine's
// RelativeCursorPosition.
struct UiPanel {};

// The picture of an icon node. The node shows it once it is on the GPU, and takes twice its
// size once it is in the image store if it was built while the picture was still missing.
struct IconImage {
    engine::Handle<engine::Image> image;
    bool sized = false;  // the node has the picture's size
};

// The components of an image node: spawn all three together.
struct IconNode {
    engine::ui::Node node;
    engine::ui::UiImage picture;
    IconImage icon;
};

// An image node twice the picture's pixel size, or 24 x 24 while the picture is not in the
// store yet (it then grows to the picture's size when it arrives).
IconNode icon_node(const engine::Assets<engine::Image>& images, engine::Handle<engine::Image> image);

// Shows `image` in an icon node's picture, a slot or tab frame say (only when it is not shown
// already); the kit binds the new picture's texture before the frame is drawn.
void show_frame(engine::Mut<IconImage>& icon, engine::Mut<engine::ui::UiImage>& picture, engine::Handle<engine::Image> image);

// The stacking layer of every node placed at a world point (names over heads, stall signs, plot
// and banner captions, speech bubbles, floating numbers, health bars): below every other root,
// so the HUD and open windows cover them whatever order the roots were made in.
inline constexpr engine::ui::GlobalZIndex kWorldLayer{-1};

// The shadow of a name over a head: close under its letters. The toolkit's own shadow lies 4 px
// off, which under a 13 px name on the light paving reads as a second, dark copy of the name.
inline constexpr engine::ui::TextShadow kNameShadow{{1, 1}, engine::ui::Colour::srgb(0, 0, 0, 0.75f)};

// The components of a floating text at world (x, y); the combat display moves and fades it.
struct FloatingText {
    combat_ui::Floater floater;
    engine::ui::Text text;
    engine::ui::TextFont font;
    engine::ui::TextColour colour;
    engine::ui::TextShadow shadow;
    engine::ui::Node node;
    engine::ui::GlobalZIndex layer = kWorldLayer;
};
FloatingText shadowed_text(float x, float y, std::string text, engine::ui::Colour colour, float size);
// Spawns the parts of a floating text as one entity.
inline engine::Entity spawn_floating(engine::Commands& commands, FloatingText t) {
    return commands.spawn(t.floater, std::move(t.text), std::move(t.font), t.colour, t.shadow, t.node, t.layer).id();
}

// Spawns a node from a tuple of its components (or several tuples joined), as a child of
// `parent` unless that is the null entity; the id is valid at once.
template <class... Parts>
engine::Entity spawn_in(engine::Commands& commands, engine::Entity parent, std::tuple<Parts...> parts) {
    auto e = std::apply([&](auto&&... c) { return commands.spawn(std::move(c)...); }, std::move(parts));
    if (parent) e.set_parent(parent);
    return e.id();
}

template <class... Tuples>
engine::Entity spawn_parts(engine::Commands& commands, engine::Entity parent, Tuples... parts) {
    return spawn_in(commands, parent, std::tuple_cat(std::move(parts)...));
}

// Joins hints for the line: in order, four spaces apart.
std::string join_hints(const std::vector<std::string>& hints);

void spawn_hints(engine::Commands commands);
void show_hints(engine::ResMut<ActionHints> hints,
                engine::Single<engine::ui::Text, engine::ui::BackgroundColour, engine::With<HintText>> line);
// Gives icon nodes their picture's size and GPU texture once each is available.
void bind_icons(engine::World& world);

struct UiKitPlugin {
    void build(engine::App& app) const;
};

}  // namespace client::ui_kit
