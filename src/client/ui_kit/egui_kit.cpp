// The immediate-mode kit: nine-slices at the kit's scale, the decorated window, cards and the
// registration of the painted art as toolkit textures.
#include "client/ui_kit/egui_kit.hpp"

#include <algorithm>

#include "client/ui_kit/ui_paint.hpp"
#include "engine/imgui/gui.hpp"
#include "engine/imgui/widgets.hpp"
#include "engine/render/render.hpp"

namespace client::egui_kit {

namespace {

ImVec2 min_of(Rect r) { return {r.min_x, r.min_y}; }
ImVec2 max_of(Rect r) { return {r.max_x, r.max_y}; }

// Art without a texture, as in a headless run, is left out; layout and input carry on without it.
void paint(ImDrawList* list, const FramedImage& art, Rect rect, float zoom) {
    if (art.texture) engine::imgui::add_mesh(list, nine_slice_mesh(art, rect, zoom));
}

// Ends a group begun inside margins at `origin`, reserves its right and bottom margins in the
// layout, and returns the whole box.
Rect end_margined_group(ImVec2 origin, float right, float bottom) {
    ImGui::EndGroup();
    const ImVec2 content_max = ImGui::GetItemRectMax();
    const Rect box{origin.x, origin.y, content_max.x + right, content_max.y + bottom};
    // Content alone would leave the margins out of the enclosing layout, so a strip as wide as the
    // box is laid under it. With origin (100, 100), margins of 16 and content ending at (300,
    // 200), the box ends at (316, 216) and the strip is 216 by 16, starting at (100, 200).
    ImGui::SetCursorScreenPos({box.min_x, content_max.y});
    ImGui::Dummy({box.max_x - box.min_x, bottom});
    return box;
}

}  // namespace

void paint_nine_slice(Mesh& mesh, const FramedImage& art, Rect rect, float zoom) {
    // Margins scale along with the art: at zoom 1 a 14-pixel border is 28 points thick.
    engine::imgui::nine_slice_mesh(mesh, art, min_of(rect), max_of(rect), PIXEL_SCALE * zoom);
}

Mesh nine_slice_mesh(const FramedImage& art, Rect rect, float zoom) {
    Mesh mesh;
    // Set before painting, because paint_nine_slice expects the mesh to carry the art's texture
    // already.
    mesh.texture = art.texture;
    paint_nine_slice(mesh, art, rect, zoom);
    return mesh;
}

float min_content_width(float title_width, bool closable, float zoom) {
    // Only the constants are multiplied, since `title_width` already includes the zoom. A closable
    // window with a title 200 wide needs 296 at zoom 1.
    return title_width + (48 + (closable ? 48 : 0)) * zoom;
}

// Everything in the header is measured from the content corner or the frame's right edge, so a
// wider frame stretches the plate and divider while the close button stays at the right. For a
// frame from (0, 0) to (400, 300) at zoom 1 the corner is (30, 18), the plate spans (30, 18) to
// (370, 66), the divider (12, 70) to (388, 88) and the close button (324, 22) to (364, 62). The
// divider's bottom is 70 below the corner, which is HEADER_HEIGHT, so content begins right under
// it.
WindowParts window_parts(Rect frame, float zoom) {
    const float z = zoom;
    const ImVec2 c{frame.min_x + SIDE_MARGIN * z, frame.min_y + TOP_MARGIN * z};
    WindowParts parts;
    parts.content_corner = c;
    parts.panel = frame;
    parts.divider = {frame.min_x + 12 * z, c.y + 52 * z, frame.max_x - 12 * z, c.y + 70 * z};
    parts.plate = {c.x, c.y, frame.max_x - SIDE_MARGIN * z, c.y + 48 * z};
    parts.title_anchor = {c.x + 18 * z, c.y + 24 * z};
    const ImVec2 centre{frame.max_x - 56 * z, c.y + 24 * z};
    const float half = CLOSE_SIZE * z / 2;
    parts.close = {centre.x - half, centre.y - half, centre.x + half, centre.y + half};
    return parts;
}

// ---- registration ---------------------------------------------------------------------------

FramedImage framed_image(engine::World& world, engine::Handle<engine::Image> image, float margin_x,
                         float margin_y) {
    FramedImage framed;
    // Texture and size are looked up separately: an image absent from the assets leaves `size` at
    // its default.
    framed.texture = engine::gui_texture_id(world, image);
    if (const auto* images = world.get_resource<engine::Assets<engine::Image>>())
        if (const engine::Image* picture = images->get(image))
            framed.size = {static_cast<float>(picture->width), static_cast<float>(picture->height)};
    framed.margin = {margin_x, margin_y};
    return framed;
}

void register_art(engine::World& world) {
    // A copy, so the handles do not depend on the world's storage while the calls below take the
    // world by mutable reference.
    const ui_paint::UiArt art = world.resource<ui_paint::UiArt>();
    EguiArt kit;
    kit.panel = framed_image(world, art.window_frame, 14, 14);
    kit.plate = framed_image(world, art.dark_plate, 6, 6);
    kit.inset = framed_image(world, art.plated_inset, 8, 8);
    kit.bar = framed_image(world, art.header_bar, 6, 0);
    kit.close = framed_image(world, art.close_button, 0, 0);
    world.insert_resource(kit);
}

void EguiKitPlugin::build(engine::App& app) const {
    app.add_systems(engine::Schedule::Startup, engine::systems(register_art));
}

// ---- windows and cards ------------------------------------------------------------------------

DecoratedFrame::DecoratedFrame(std::string_view title, bool closable, float min_content)
    : title_(title), closable_(closable), origin_(ImGui::GetCursorScreenPos()), zoom_(engine::imgui::zoom()) {
    const ImVec2 title_size = engine::imgui::measure_text(title, TITLE_SIZE);
    title_height_ = title_size.y;
    ImGui::SetCursorScreenPos({origin_.x + SIDE_MARGIN * zoom_, origin_.y + TOP_MARGIN * zoom_});
    // The group opened here is closed in finish, so each frame needs exactly one finish call after
    // its content. Item spacing is taken off the header's height because the layout adds it back
    // after the dummy: with a spacing of 4 at zoom 1, 66 + 4 gives the full 70.
    ImGui::BeginGroup();
    // The header: room for the title (and the close button), then the content 70 points down.
    ImGui::Dummy({std::max(min_content_width(title_size.x, closable, zoom_), min_content),
                  HEADER_HEIGHT * zoom_ - ImGui::GetStyle().ItemSpacing.y});
}

// The frame's size is known only once the content is laid out, so the chrome is painted last, into
// the background slot held since construction, which puts it underneath. The panel goes before the
// bar and plate that lie on it.
bool DecoratedFrame::finish(const EguiArt& art) {
    const Rect frame = end_margined_group(origin_, SIDE_MARGIN * zoom_, BOTTOM_MARGIN * zoom_);
    const WindowParts parts = window_parts(frame, zoom_);
    ImDrawList* list = slot_.paint();
    paint(list, art.panel, parts.panel, zoom_);
    paint(list, art.bar, parts.divider, zoom_);
    paint(list, art.plate, parts.plate, zoom_);
    // The anchor is the title's vertical centre while text is placed by its top, hence half the
    // measured height. `title_` is a view, so the caller's string must live until this point.
    engine::imgui::paint_text(list, title_,
                              {parts.title_anchor.x, parts.title_anchor.y - title_height_ / 2},
                              TITLE_COLOUR, TITLE_SIZE);
    bool clicked = false;
    if (closable_) {
        // The button reacts to clicks even when its art has no texture; only the picture depends
        // on that.
        const auto close = engine::imgui::interact(min_of(parts.close), max_of(parts.close), "close");
        if (art.close.texture)
            list->AddImage(art.close.texture, min_of(parts.close), max_of(parts.close), {0, 0}, {1, 1},
                           close.hovered ? IM_COL32_WHITE : CLOSE_IDLE_TINT);
        clicked = close.clicked;
    }
    slot_.close();
    return clicked;
}

// Zoom is stored here so that finish uses the same margins the content was placed with.
CardFrame::CardFrame() : origin_(ImGui::GetCursorScreenPos()), zoom_(engine::imgui::zoom()) {
    ImGui::SetCursorScreenPos({origin_.x + CARD_MARGIN * zoom_, origin_.y + CARD_MARGIN * zoom_});
    ImGui::BeginGroup();
}

void CardFrame::finish(const EguiArt& art) {
    const float margin = CARD_MARGIN * zoom_;
    // The inset covers content plus margins: at zoom 1, content 200 by 100 gets a box of 232 by
    // 132.
    paint(slot_.paint(), art.inset, end_margined_group(origin_, margin, margin), zoom_);
    slot_.close();
}

void section_heading(std::string_view text) { engine::imgui::label(text, TITLE_COLOUR, 18); }

}  // namespace client::egui_kit
