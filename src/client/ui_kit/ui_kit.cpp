// The hint line, icon nodes and floating texts.
#include "client/ui_kit/ui_kit.hpp"

#include <utility>

#include "client/ui_kit/keep_apart.hpp"
#include "client/ui_kit/ui_paint.hpp"
#include "engine/render/render.hpp"
#include "engine/ui/ui.hpp"

namespace client::ui_kit {

using namespace engine::ui;

namespace {

// Icon nodes show pixel art at two interface pixels per image pixel.
constexpr float ICON_SCALE = 2.0f;
constexpr float ICON_PLACEHOLDER = 24.0f;

void size_from(Node& node, const engine::Image& image) {
    node.width = px(ICON_SCALE * static_cast<float>(image.width));
    node.height = px(ICON_SCALE * static_cast<float>(image.height));
}

}  // namespace

IconNode icon_node(const engine::Assets<engine::Image>& images, engine::Handle<engine::Image> image) {
    IconNode icon;
    icon.icon.image = image;
    if (const engine::Image* picture = images.get(image)) {
        size_from(icon.node, *picture);
        icon.icon.sized = true;
    } else {
        icon.node.width = px(ICON_PLACEHOLDER);
        icon.node.height = px(ICON_PLACEHOLDER);
    }
    return icon;
}

void show_frame(engine::Mut<IconImage>& icon, engine::Mut<UiImage>& picture, engine::Handle<engine::Image> image) {
    if (!icon || !picture || icon.read().image == image) return;
    icon->image = image;
    picture->texture = {};  // bound again by bind_icons before the frame is drawn
}

void bind_icons(engine::World& world) {
    const auto* images = world.get_resource<engine::Assets<engine::Image>>();
    if (!images) return;
    // Collected first: looking up a GPU texture touches the world.
    std::vector<engine::Entity> waiting;
    for (auto [e, icon, picture] : world.query<engine::Entity, const IconImage, const UiImage>())
        if (!icon.sized || !picture.texture.id) waiting.push_back(e);
    for (const engine::Entity e : waiting) {
        const IconImage icon = *world.get<IconImage>(e);
        const engine::Image* image = images->get(icon.image);
        if (!image) continue;
        const float w = static_cast<float>(image->width), h = static_cast<float>(image->height);
        if (!icon.sized) {
            size_from(*world.get_mut<Node>(e), *image);
            world.get_mut<IconImage>(e)->sized = true;
        }
        if (!world.get<UiImage>(e)->texture.id)
            if (void* id = engine::gui_texture_id(world, icon.image))
                world.get_mut<UiImage>(e)->texture = TextureRef{id, w, h};
    }
}

FloatingText shadowed_text(float x, float y, std::string text, Colour colour, float size) {
    FloatingText t;
    t.floater = {x, y, 0};
    t.text.value = std::move(text);
    t.font.size = size;
    t.colour.colour = colour;
    t.node.position = Position::Absolute;
    return t;
}

std::string join_hints(const std::vector<std::string>& hints) {
    std::string line;
    for (std::size_t i = 0; i < hints.size(); ++i) {
        if (i > 0) line += "    ";
        line += hints[i];
    }
    return line;
}

namespace {
Colour hint_backing(const std::string& line) {
    return line.empty() ? Colour::transparent() : Colour::srgb(0.05f, 0.04f, 0.03f, 0.72f);
}
}  // namespace

void spawn_hints(engine::Commands commands) {
    // The line's row lies above the world's signs and name plates, and its text has a dark
    // backing while it shows a hint: a hint over a stall's sign stays readable.
    Node row;
    row.position = Position::Absolute;
    row.bottom = px(90);
    row.width = percent(100);
    row.justify_content = JustifyContent::Centre;
    const engine::Entity parent = commands.spawn(row, GlobalZIndex{1}, IgnorePicking{}).id();
    Node text;
    text.padding = Edges::axes(px(10), px(3));
    // World texts keep off the line too, so a sign never peeks out from under its backing.
    commands.spawn(HintText{}, KeepClear{}, Text{}, TextFont{"", 14}, TextColour{Colour::srgb(0.96f, 0.80f, 0.45f)}, TextShadow{},
                   TextLayout{Justify::Centre, LineBreak::WordBoundary}, text, BackgroundColour{hint_backing("")},
                   IgnorePicking{}, engine::ChildOf{parent});
}

void show_hints(engine::ResMut<ActionHints> hints,
                engine::Single<engine::ui::Text, engine::ui::BackgroundColour, engine::With<HintText>> line) {
    std::string joined = join_hints(hints.read().texts);
    hints->texts.clear();  // marks the list changed even when it was empty
    auto [text, backing] = *line;
    backing.set_if_neq(BackgroundColour{hint_backing(joined)});
    // An unchanged line is left alone, so the text is not laid out again.
    text.set_if_neq(Text{std::move(joined)});
}

void UiKitPlugin::build(engine::App& app) const {
    app.init_resource<ActionHints>()
        .add_systems(engine::Schedule::PreStartup, engine::systems(ui_paint::paint_kit))
        .add_systems(engine::Schedule::Startup, engine::systems(spawn_hints))
        .add_systems(engine::Schedule::PostUpdate,
                     engine::systems(show_hints, bind_icons).before(UiSystems::Layout));
}

}  // namespace client::ui_kit
