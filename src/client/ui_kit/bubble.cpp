// The speech bubble's node.
#include "client/ui_kit/bubble.hpp"

#include <utility>

#include "client/ui_kit/ui_kit.hpp"
#include "engine/ui/node.hpp"

namespace client::social_ui {

void spawn_bubble(engine::Commands& commands, engine::Entity speaker, std::string text) {
    using namespace engine::ui;
    Node node;
    node.position = Position::Absolute;
    node.max_width = px(220);
    node.padding = Edges::axes(px(6), px(3));
    // Hidden until placed: its place needs its laid-out size, which the first layout gives.
    commands.spawn(Bubble{speaker, 0}, Text{std::move(text)}, TextFont{"", 13},
                   TextColour{Colour::srgb(0.12f, 0.09f, 0.07f)},
                   TextLayout{Justify::Centre, LineBreak::WordBoundary}, node,
                   BackgroundColour{Colour::srgb(0.95f, 0.92f, 0.84f, 0.92f)}, Visibility::Hidden, ui_kit::kWorldLayer);
}

}  // namespace client::social_ui
