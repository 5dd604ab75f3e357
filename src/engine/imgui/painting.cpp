// Painting helpers and windows.
#include "engine/imgui/painting.hpp"

#include <imgui_internal.h>

#include <cmath>
#include <numbers>
#include <string>

#include "engine/imgui/gui.hpp"

namespace engine::imgui {

// Paints into ImGui draw lists and wraps the opening and closing of windows. A BackgroundSlot
// splits the window's list in two and sends content to the upper channel, so the background can be
// painted once the content's extent is known. Nine-slices are built as one Mesh and handed to
// add_mesh. Text goes through the shared text context: measuring and painting return an empty size
// while no fonts are set, and begin_window relies on both giving the same size when it centres its
// own title.
BackgroundSlot::BackgroundSlot() : list_(ImGui::GetWindowDrawList()) {
    splitter_.Split(list_, 2);
    splitter_.SetCurrentChannel(list_, 1);
}

BackgroundSlot::~BackgroundSlot() { close(); }

// Leaves the list on channel 0, so whatever is drawn between this call and close() also lands
// under the content.
ImDrawList* BackgroundSlot::paint() {
    splitter_.SetCurrentChannel(list_, 0);
    return list_;
}

// The flag lets an explicit close() and the destructor both run while the channels merge only
// once. Merging puts channel 0 ahead of channel 1, which is what places the background underneath.
void BackgroundSlot::close() {
    if (!open_) return;
    open_ = false;
    splitter_.Merge(list_);
}

void add_mesh(ImDrawList* list, const Mesh& mesh) {
    if (mesh.vertices.empty() || mesh.indices.empty()) return;
    // The texture is set before reserving, because the reserved indices are counted into the draw
    // command that is current at that moment.
    list->PushTextureID(mesh.texture);
    list->PrimReserve(static_cast<int>(mesh.indices.size()), static_cast<int>(mesh.vertices.size()));
    // Read after PrimReserve, which may restart the vertex numbering when 16-bit indices run out,
    // and before PrimWriteVtx, which advances it. With a base of 100, mesh index 2 is written as
    // 102.
    const auto base = static_cast<ImDrawIdx>(list->_VtxCurrentIdx);
    for (const auto& v : mesh.vertices) list->PrimWriteVtx(v.pos, v.uv, v.col);
    for (auto i : mesh.indices) list->PrimWriteIdx(static_cast<ImDrawIdx>(base + i));
    list->PopTextureID();
}

// For a 30 px wide image with 10 px margins at scale 2 over 90 points, the columns are 0-20, 20-70
// and 70-90. The middle band's tile is 20 points wide, so tiles start at 20, 40 and 60; the last
// is cut to 10 points and shows image pixels 10 to 15.
void nine_slice_mesh(Mesh& mesh, const FramedImage& image, ImVec2 min, ImVec2 max, float s) {
    const float W = image.size.x, H = image.size.y, mx = image.margin.x, my = image.margin.y;
    struct Band {
        float d0, d1, i0, i1;  // screen range, image range
    };
    const Band rows[3] = {{min.y, min.y + s * my, 0, my}, {min.y + s * my, max.y - s * my, my, H - my}, {max.y - s * my, max.y, H - my, H}};
    const Band cols[3] = {{min.x, min.x + s * mx, 0, mx}, {min.x + s * mx, max.x - s * mx, mx, W - mx}, {max.x - s * mx, max.x, W - mx, W}};
    for (const auto& r : rows) {
        const float th = s * (r.i1 - r.i0);
        // Skips bands with no image or no screen extent, such as zero margins or a centre squeezed
        // out by a small rectangle. A zero tile size would also keep the loops below from
        // advancing.
        if (th <= 0 || r.d1 - r.d0 <= 0) continue;
        for (const auto& c : cols) {
            const float tw = s * (c.i1 - c.i0);
            if (tw <= 0 || c.d1 - c.d0 <= 0) continue;
            // The 0.01 tolerance keeps rounding in the repeated additions from producing a sliver
            // of an extra tile at the band's end.
            for (float y = r.d0; y < r.d1 - 0.01f; y += th) {
                const float h = std::min(th, r.d1 - y);
                for (float x = c.d0; x < c.d1 - 0.01f; x += tw) {
                    const float w = std::min(tw, c.d1 - x);
                    const ImVec2 uv0(c.i0 / W, r.i0 / H), uv1((c.i0 + w / s) / W, (r.i0 + h / s) / H);
                    const auto base = static_cast<ImDrawIdx>(mesh.vertices.size());
                    const ImU32 white = IM_COL32_WHITE;
                    mesh.vertices.push_back({ImVec2(x, y), uv0, white});
                    mesh.vertices.push_back({ImVec2(x + w, y), ImVec2(uv1.x, uv0.y), white});
                    mesh.vertices.push_back({ImVec2(x, y + h), ImVec2(uv0.x, uv1.y), white});
                    mesh.vertices.push_back({ImVec2(x + w, y + h), uv1, white});
                    // Corners are stored top left, top right, bottom left, bottom right; the two
                    // triangles share the diagonal from 1 to 2. The base offset lets several
                    // images be appended to one mesh.
                    for (int k : {0, 1, 2, 2, 1, 3}) mesh.indices.push_back(static_cast<ImDrawIdx>(base + k));
                }
            }
        }
    }
}

void paint_nine_slice(ImDrawList* list, const FramedImage& image, ImVec2 min, ImVec2 max, float scale) {
    Mesh mesh;
    mesh.texture = image.texture;
    nine_slice_mesh(mesh, image, min, max, scale);
    add_mesh(list, mesh);
}

ImDrawList* foreground() { return ImGui::GetForegroundDrawList(); }
ImDrawList* background() { return ImGui::GetBackgroundDrawList(); }

void fill_rect(ImDrawList* list, ImVec2 min, ImVec2 max, ImU32 colour, float rounding) {
    list->AddRectFilled(min, max, colour, rounding);
}

void fill_circle(ImDrawList* list, ImVec2 centre, float radius, ImU32 colour) {
    list->AddCircleFilled(centre, radius, colour, 0);
}

namespace {
// The first point is not repeated at the end, so a stroke has to ask for a closed path. Callers
// pass at least 3 segments, the fewest that enclose an area.
void ellipse_path(ImDrawList* list, ImVec2 c, ImVec2 r, int segments) {
    for (int i = 0; i < segments; ++i) {
        const float a = 2 * std::numbers::pi_v<float> * static_cast<float>(i) / static_cast<float>(segments);
        list->PathLineTo(ImVec2(c.x + r.x * std::cos(a), c.y + r.y * std::sin(a)));
    }
}
}  // namespace

void fill_ellipse(ImDrawList* list, ImVec2 centre, ImVec2 radii, ImU32 colour, int segments) {
    ellipse_path(list, centre, radii, std::max(segments, 3));
    list->PathFillConvex(colour);
}

void stroke_ellipse(ImDrawList* list, ImVec2 centre, ImVec2 radii, ImU32 colour, float thickness, int segments) {
    ellipse_path(list, centre, radii, std::max(segments, 3));
    list->PathStroke(colour, ImDrawFlags_Closed, thickness);
}

ImVec2 measure_text(std::string_view s, float size, float wrap) {
    auto& t = text();
    if (!t.fonts) return {};
    const auto& l = t.fonts->layout(t.family, window::text::Style{scaled(size > 0 ? size : t.body), 0, wrap}, s);
    return {l.width, l.height};
}

ImVec2 paint_text(ImDrawList* list, std::string_view s, ImVec2 pos, ImU32 colour, float size, float wrap) {
    auto& t = text();
    if (!t.fonts) return {};
    const auto& l = t.fonts->layout(t.family, window::text::Style{scaled(size > 0 ? size : t.body), 0, wrap}, s);
    t.fonts->draw(list, l, pos, colour);
    return {l.width, l.height};
}

Interact interact(ImVec2 min, ImVec2 max, std::string_view id) {
    Interact r;
    ImGuiWindow* w = ImGui::GetCurrentWindow();
    const ImGuiID key = w->GetID(id.data(), id.data() + id.size());
    const ImRect bb(min, max);
    // A clipped rectangle reports no hover, hold or click. Nothing here advances the layout
    // cursor, so the area can lie over content that is already laid out.
    if (!ImGui::ItemAdd(bb, key)) return r;
    r.clicked = ImGui::ButtonBehavior(bb, key, &r.hovered, &r.held);
    return r;
}

// The SetNextWindow calls must come before Begin, which consumes them. The "###" prefix makes the
// window's identity depend on `id` alone, so a changing title keeps the same window.
bool begin_window(std::string_view title, std::string_view id, const WindowOptions& o) {
    if (o.anchored) ImGui::SetNextWindowPos(o.anchor, ImGuiCond_Always, o.pivot);
    if (o.size) ImGui::SetNextWindowSize(*o.size, ImGuiCond_Always);
    if (o.max_width > 0) ImGui::SetNextWindowSizeConstraints(ImVec2(0, 0), ImVec2(o.max_width, 1e6f));
    ImGuiWindowFlags flags = ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings;
    if (!o.size) flags |= ImGuiWindowFlags_AlwaysAutoResize;
    if (o.anchored) flags |= ImGuiWindowFlags_NoMove;
    if (!o.title_bar) flags |= ImGuiWindowFlags_NoTitleBar;
    if (!o.frame) flags |= ImGuiWindowFlags_NoBackground;
    // ImGui would draw the title itself, code point by code point: it gets none, and the
    // shaped title is painted into its bar.
    const std::string name = "###" + std::string(id);
    // Begin reads the border size, so the override surrounds just that call and windows opened
    // inside keep the style's border.
    if (!o.frame) ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
    const bool shown = ImGui::Begin(name.c_str(), o.open, flags);
    if (!o.frame) ImGui::PopStyleVar();
    if (shown && o.title_bar) {
        ImGuiWindow* w = ImGui::GetCurrentWindow();
        const ImRect bar = w->TitleBarRect();
        const ImVec2 sz = measure_text(title);
        // Space for a close button, reserved in the width even without one. With a font size of
        // 16, padding of 4 and a title 100 wide, room is 24 and the dummy is 132 wide.
        const float room = ImGui::GetFontSize() + ImGui::GetStyle().FramePadding.x * 2;
        // The title needs room in the bar: the window is at least that wide.
        ImGui::Dummy(ImVec2(sz.x + room + ImGui::GetStyle().FramePadding.x * 2, 0));
        ImDrawList* dl = ImGui::GetWindowDrawList();
        // The content's clip excludes the bar: clip to the bar alone.
        dl->PushClipRect(bar.Min, ImVec2(bar.Max.x - (o.open ? room : 0), bar.Max.y), false);
        paint_text(dl, title, ImVec2(bar.Min.x + ImGui::GetStyle().FramePadding.x, bar.Min.y + (bar.GetHeight() - sz.y) / 2),
                   ImGui::GetColorU32(ImGuiCol_Text));
        dl->PopClipRect();
    }
    return shown;
}

void end_window() { ImGui::End(); }

}  // namespace engine::imgui
