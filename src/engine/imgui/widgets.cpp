// The widget set. Each widget reserves its rectangle with ItemSize/ItemAdd, takes its
// behaviour from ImGui (ButtonBehavior, SliderBehavior, the active id) and draws its text as
// shaped glyph quads.
//
// Sections: shaped text helpers; text widgets; buttons; containers; slider and colour; the
// text field.
#include "engine/imgui/widgets.hpp"

#include <imgui_internal.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <unordered_map>
#include <vector>

#include "engine/imgui/gui.hpp"
#include "engine/imgui/tab_order.hpp"
#include "engine/imgui/text_edit.hpp"

namespace engine::imgui {
namespace {

// ---- shaped text helpers

const window::text::Layout* shape(std::string_view s, float size, float wrap = 0) {
    // Without fonts the layout is null. size_of and draw accept that, so widgets still reserve
    // space and react, with no text. `size` is scaled here, while `wrap` is passed on as given.
    auto& t = text();
    if (!t.fonts) return nullptr;
    return &t.fonts->layout(t.family, window::text::Style{scaled(size), 0, wrap}, s);
}

// A null layout counts as zero by zero, so callers can do their arithmetic without testing the
// pointer.
ImVec2 size_of(const window::text::Layout* l) { return l ? ImVec2(l->width, l->height) : ImVec2(0, 0); }

void draw(ImDrawList* dl, const window::text::Layout* l, ImVec2 pos, ImU32 colour) {
    if (l && text().fonts) text().fonts->draw(dl, *l, pos, colour);
}

ImU32 style_colour(ImGuiCol c) { return ImGui::GetColorU32(c); }

// What is being typed into each slider's number box.
std::unordered_map<ImGuiID, std::string>& number_edits() {
    // Keyed by the id of the number box. References into an unordered_map survive later
    // insertions, so range_slider can hold one across its call to text_field.
    static std::unordered_map<ImGuiID, std::string> edits;
    return edits;
}

// The buttons of the frame being laid out, and of the one before it.
struct DrawnButtons {
    // -1 matches no ImGui frame count, so the first note() starts a fresh list.
    int frame = -1;
    std::vector<DrawnButton> current;
    void note(std::string_view label, ImVec2 min, ImVec2 max, bool enabled) {
        const int now = ImGui::GetFrameCount();
        // The first button of a new frame drops the previous frame's list. A frame without buttons
        // leaves the old list and its old number in place, which is why drawn_buttons compares
        // frame numbers.
        if (now != frame) {
            current.clear();
            frame = now;
        }
        // The entry's `keyboard` flag keeps its default false here; any_button fills it in once
        // keyboard_stop has answered.
        current.push_back({std::string(label), min, max, enabled});
    }
};

DrawnButtons& buttons() {
    static DrawnButtons drawn;
    return drawn;
}

// A text item of its own size at the cursor.
bool text_item(const window::text::Layout* l, ImU32 colour) {
    ImGuiWindow* w = ImGui::GetCurrentWindow();
    if (w->SkipItems) return false;
    const ImVec2 sz = size_of(l);
    // Taken before ItemSize, which moves the cursor on to the next item.
    const ImRect bb(w->DC.CursorPos, ImVec2(w->DC.CursorPos.x + sz.x, w->DC.CursorPos.y + sz.y));
    ImGui::ItemSize(sz, 0);
    // ItemAdd is false for an item that is clipped away. Its space has been reserved by then, so
    // the layout and scroll height stay the same.
    if (!ImGui::ItemAdd(bb, 0)) return false;
    // A colour of 0 stands for the theme's text colour.
    draw(w->DrawList, l, bb.Min, colour ? colour : style_colour(ImGuiCol_Text));
    return true;
}

}  // namespace

// ---- text widgets

void heading(std::string_view s) { text_item(shape(s, text().heading), 0); }

void label(std::string_view s, ImU32 colour, float size) { text_item(shape(s, size > 0 ? size : text().body), colour); }

ImU32 weak_colour() { return style_colour(ImGuiCol_TextDisabled); }

void label_weak(std::string_view s) { label(s, weak_colour()); }

float label_wrapped(std::string_view s, float width, ImU32 colour, float size) {
    // Kept at 1 or more, because a full window leaves no room and 0 is what shape gets for text
    // that is not wrapped.
    if (width <= 0) width = std::max(1.0f, ImGui::GetContentRegionAvail().x);
    const auto* l = shape(s, size > 0 ? size : text().body, width);
    text_item(l, colour);
    // The width is returned even when the text was clipped or the window skips its items, so
    // callers can lay out by it. It is 0 without fonts.
    return l ? l->width : 0;
}

void tooltip(std::string_view s) {
    // This asks about the item submitted just before, so call it directly after the widget it
    // explains.
    if (!ImGui::IsItemHovered()) return;
    ImGui::BeginTooltip();
    // A tooltip window sizes itself to its content, so the wrap width has to be given rather than
    // taken from the room left.
    label_wrapped(s, 320);
    ImGui::EndTooltip();
}

void separator(float width) {
    if (width <= 0) return ImGui::Separator();
    ImGuiWindow* w = ImGui::GetCurrentWindow();
    if (w->SkipItems) return;
    const ImVec2 at = w->DC.CursorPos;
    ImGui::ItemSize(ImVec2(width, 1.0f));
    if (!ImGui::ItemAdd(ImRect(at, ImVec2(at.x + width, at.y + 1.0f)), 0)) return;
    w->DrawList->AddLine(at, ImVec2(at.x + width, at.y), style_colour(ImGuiCol_Separator));
}

// ---- buttons

namespace {

// Enter or Space went down in this frame (held keys do not repeat a press).
bool keyboard_press() {
    for (ImGuiKey k : {ImGuiKey_Enter, ImGuiKey_KeyPadEnter, ImGuiKey_Space})
        if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(k), false)) return true;
    return false;
}

// A button's place in its window's Tab order, inside a TabThroughButtons scope: true while it
// has the keyboard. Tab hands the keyboard on; a click elsewhere or Escape lets it go.
bool keyboard_stop(ImGuiWindow* w, ImGuiID id, const ImRect& bb, bool enabled) {
    detail::TabOrder& order = detail::tab_order();
    if (order.buttons_scope == 0) return false;
    // Noted before any of the early returns below, so a button has its place in the order whether
    // or not it holds the keyboard. Disabled ones are noted too, with their flag.
    const std::size_t place = order.note(ImGui::GetFrameCount(), w->ID, {id, enabled});
    order.start_from_nothing(w->ID, place);
    bool tabbed_in = false;
    // `target` is the id Tab has chosen, waiting for that widget to be drawn. With buttons A, B,
    // C, a Tab on A that picks B is taken up later in the same frame; a Shift+Tab on C that picks
    // B waits for the next frame, as B has been drawn already.
    if (order.target == id) {
        order.target = 0;
        order.focused_button = id;
        // The field Tab came from lets go of the keyboard.
        ImGui::ClearActiveID();
        ImGui::FocusWindow(w);
        // The Tab press that brought the keyboard here still counts as pressed in this frame.
        // Without this flag the button would pass the keyboard straight on to the next one.
        tabbed_in = true;
    }
    if (order.focused_button != id) return false;
    const bool elsewhere = ImGui::IsMouseClicked(0) && !ImGui::IsMouseHoveringRect(bb.Min, bb.Max);
    // Any active widget takes the keyboard away, this button included while the mouse holds it.
    // The ClearActiveID above is therefore needed on arrival, or the field just left would end the
    // focus at once.
    if (elsewhere || ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape)) || ImGui::GetActiveID() != 0) {
        order.focused_button = 0;
        return false;
    }
    if (!tabbed_in && detail::tab_pressed()) {
        const ImGuiID next = order.step(w->ID, id, ImGui::GetIO().KeyShift ? -1 : 1);
        // When step finds no other place to go, the button keeps the keyboard.
        if (next != id && next != 0) {
            order.target = next;
            order.focused_button = 0;
            return false;
        }
    }
    // Keys pressed on a button are the interface's, not the game's.
    ImGui::CaptureKeyboardFromApp(true);
    return true;
}

// The shared body of button and small_button. The order matters: reserve the space, note the
// button, let the mouse act, let the keyboard act, and only then leave if clipped. The result is
// true in the frame of the press, and never for a disabled button.
bool any_button(std::string_view s, bool enabled, float min_width, float size, float padding_y) {
    ImGuiWindow* w = ImGui::GetCurrentWindow();
    if (w->SkipItems) return false;
    const ImGuiStyle& st = ImGui::GetStyle();
    // The label is the id, so two buttons with the same label in one id scope would clash; wrap
    // them in PushID.
    const ImGuiID id = w->GetID(s.data(), s.data() + s.size());
    const float points = size > 0 ? size : text().body;
    const auto* l = shape(s, points);
    const ImVec2 ts = size_of(l);
    // A 40 wide label with padding 4 needs 48, so a min_width of 100 gives 100. The height is at
    // least the scaled font size, which keeps a button with an empty layout one line tall.
    const ImVec2 sz(std::max(ts.x + st.FramePadding.x * 2, min_width),
                    std::max(ts.y, scaled(points)) + padding_y * 2);
    const ImRect bb(w->DC.CursorPos, ImVec2(w->DC.CursorPos.x + sz.x, w->DC.CursorPos.y + sz.y));
    // The second argument is the text's offset from the top, which lets ImGui line up the
    // baselines of items on the same row.
    ImGui::ItemSize(sz, padding_y);
    // Noted before clipping is known, so buttons scrolled out of view are listed as well.
    buttons().note(s, bb.Min, bb.Max, enabled);
    // A disabled button neither hovers nor presses.
    ImGui::BeginDisabled(!enabled);
    // Must stay between BeginDisabled and EndDisabled, since ItemAdd and ButtonBehavior both read
    // the disabled state.
    const bool added = ImGui::ItemAdd(bb, id);
    bool hovered = false, held = false;
    bool pressed = added && ImGui::ButtonBehavior(bb, id, &hovered, &held);
    ImGui::EndDisabled();
    // Called for clipped buttons too, so Tab can reach one that is scrolled out of view.
    const bool keyboard = keyboard_stop(w, id, bb, enabled);
    // back() is the entry noted above, as no other button is noted in between.
    buttons().current.back().keyboard = keyboard;
    pressed = pressed || (keyboard && enabled && keyboard_press());
    // A clipped button draws nothing but can still have been pressed from the keyboard.
    if (!added) return pressed && enabled;
    const ImU32 fill = !enabled ? style_colour(ImGuiCol_Button)
                       : held   ? style_colour(ImGuiCol_ButtonActive)
                       : hovered ? style_colour(ImGuiCol_ButtonHovered)
                                 : style_colour(ImGuiCol_Button);
    ImGui::RenderFrame(bb.Min, bb.Max, fill, true, st.FrameRounding);
    if (keyboard) {
        // The ring lies 2 outside the frame, and its corner radius grows by the same amount so
        // that the two curves stay parallel.
        const float out = 2;
        w->DrawList->AddRect(ImVec2(bb.Min.x - out, bb.Min.y - out), ImVec2(bb.Max.x + out, bb.Max.y + out), look().accent,
                             st.FrameRounding + out, 0, 2);
    }
    // Centred both ways: a 40 wide label in a 100 wide button starts 30 from its left edge.
    draw(w->DrawList, l, ImVec2(bb.Min.x + (sz.x - ts.x) / 2, bb.Min.y + (sz.y - ts.y) / 2),
         enabled ? style_colour(ImGuiCol_Text) : weak_colour());
    return pressed && enabled;
}

}  // namespace

bool button(std::string_view s, bool enabled, float min_width, float size) {
    return any_button(s, enabled, min_width, size, ImGui::GetStyle().FramePadding.y);
}

bool small_button(std::string_view s, bool enabled) { return any_button(s, enabled, 0, 0, 0); }

// A counter rather than a flag, so scopes can nest; buttons join the Tab order while it is above
// zero.
TabThroughButtons::TabThroughButtons() { ++detail::tab_order().buttons_scope; }
TabThroughButtons::~TabThroughButtons() { --detail::tab_order().buttons_scope; }

const std::vector<DrawnButton>& drawn_buttons() {
    // Static because the function returns a reference, which must outlive the call.
    static const std::vector<DrawnButton> none;
    // Read after a frame or during the next, before it draws buttons of its own.
    return buttons().frame >= ImGui::GetFrameCount() - 1 ? buttons().current : none;
}

bool hyperlink(std::string_view s) {
    ImGuiWindow* w = ImGui::GetCurrentWindow();
    if (w->SkipItems) return false;
    const ImGuiID id = w->GetID(s.data(), s.data() + s.size());
    const auto* l = shape(s, text().body);
    const ImVec2 sz = size_of(l);
    const ImRect bb(w->DC.CursorPos, ImVec2(w->DC.CursorPos.x + sz.x, w->DC.CursorPos.y + sz.y));
    ImGui::ItemSize(sz, 0);
    if (!ImGui::ItemAdd(bb, id)) return false;
    bool hovered = false, held = false;
    const bool pressed = ImGui::ButtonBehavior(bb, id, &hovered, &held);
    draw(w->DrawList, l, bb.Min, look().link);
    if (hovered) {
        ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
        const float y = bb.Max.y - 2;
        w->DrawList->AddLine(ImVec2(bb.Min.x, y), ImVec2(bb.Max.x, y), look().link, 1);
    }
    return pressed;
}

bool selectable(std::string_view s, bool selected) {
    ImGuiWindow* w = ImGui::GetCurrentWindow();
    if (w->SkipItems) return false;
    const ImGuiStyle& st = ImGui::GetStyle();
    const ImGuiID id = w->GetID(s.data(), s.data() + s.size());
    const auto* l = shape(s, text().body);
    const ImVec2 ts = size_of(l);
    // The vertical padding is one FramePadding.y in total, half above the text and half below, so
    // a row is lower than one of buttons.
    const ImVec2 sz(ts.x + st.FramePadding.x * 2, ts.y + st.FramePadding.y);
    const ImRect bb(w->DC.CursorPos, ImVec2(w->DC.CursorPos.x + sz.x, w->DC.CursorPos.y + sz.y));
    ImGui::ItemSize(sz, 0);
    if (!ImGui::ItemAdd(bb, id)) return false;
    bool hovered = false, held = false;
    const bool pressed = ImGui::ButtonBehavior(bb, id, &hovered, &held);
    // A selected item keeps its own fill while hovered.
    if (selected || hovered)
        w->DrawList->AddRectFilled(bb.Min, bb.Max, style_colour(selected ? ImGuiCol_HeaderActive : ImGuiCol_HeaderHovered),
                                   st.FrameRounding);
    draw(w->DrawList, l, ImVec2(bb.Min.x + st.FramePadding.x, bb.Min.y + st.FramePadding.y / 2),
         selected ? look().accent : style_colour(ImGuiCol_Text));
    return pressed;
}

bool collapsing_header(std::string_view title, bool default_open, float fixed_width) {
    ImGuiWindow* w = ImGui::GetCurrentWindow();
    if (w->SkipItems) return false;
    const ImGuiStyle& st = ImGui::GetStyle();
    const ImGuiID id = w->GetID(title.data(), title.data() + title.size());
    ImGuiStorage* storage = w->DC.StateStorage;
    // The default applies until the first click, because SetInt is called just when the header is
    // toggled. After that the stored state wins, even if default_open changes.
    bool open = storage->GetInt(id, default_open ? 1 : 0) != 0;
    const auto* l = shape(title, text().body);
    const ImVec2 ts = size_of(l);
    const float arrow = scaled(text().body) * 0.7f;
    // Never narrower than its content: the arrow, the title and three paddings, one left of the
    // arrow, one between the two and one after the title.
    const float width = std::max(fixed_width > 0 ? fixed_width : ImGui::GetContentRegionAvail().x,
                                 ts.x + arrow + st.FramePadding.x * 3);
    const ImVec2 sz(width, ts.y + st.FramePadding.y * 2);
    const ImRect bb(w->DC.CursorPos, ImVec2(w->DC.CursorPos.x + sz.x, w->DC.CursorPos.y + sz.y));
    ImGui::ItemSize(sz, st.FramePadding.y);
    // A header scrolled out of view still reports its state, so the caller goes on laying out the
    // section and the scroll height does not jump.
    if (!ImGui::ItemAdd(bb, id)) return open;
    bool hovered = false, held = false;
    if (ImGui::ButtonBehavior(bb, id, &hovered, &held)) {
        // Flipped before drawing and returning, so the arrow and the caller's content follow in
        // the same frame.
        open = !open;
        storage->SetInt(id, open ? 1 : 0);
    }
    ImGui::RenderFrame(bb.Min, bb.Max, style_colour(hovered ? ImGuiCol_HeaderHovered : ImGuiCol_Header), false, 0);
    // A triangle pointing down when open, right when closed.
    const ImVec2 c(bb.Min.x + st.FramePadding.x + arrow / 2, (bb.Min.y + bb.Max.y) / 2);
    const float r = arrow / 2;
    if (open)
        w->DrawList->AddTriangleFilled(ImVec2(c.x - r, c.y - r * 0.6f), ImVec2(c.x + r, c.y - r * 0.6f), ImVec2(c.x, c.y + r * 0.8f),
                                       look().accent);
    else
        w->DrawList->AddTriangleFilled(ImVec2(c.x - r * 0.6f, c.y - r), ImVec2(c.x + r * 0.8f, c.y), ImVec2(c.x - r * 0.6f, c.y + r),
                                       look().accent);
    draw(w->DrawList, l, ImVec2(bb.Min.x + st.FramePadding.x * 2 + arrow, bb.Min.y + st.FramePadding.y),
         style_colour(ImGuiCol_Text));
    return open;
}

// ---- containers

// The ids of the scroll areas open now, innermost last.
std::vector<ImGuiID>& open_scroll_areas() {
    // A stack, so that areas can nest: each end_scroll_area takes the key its own begin pushed.
    static std::vector<ImGuiID> ids;
    return ids;
}

void begin_scroll_area(std::string_view id, float max_height, float width) {
    ImGuiWindow* w = ImGui::GetCurrentWindow();
    const ImGuiID key = w->GetID(id.data(), id.data() + id.size());
    // The content's height from the last frame decides the height now.
    const float content = w->DC.StateStorage->GetFloat(key, max_height);
    // At least 1, because BeginChild reads a height of 0 as all the room left.
    const float h = std::max(1.0f, std::min(max_height, content));
    open_scroll_areas().push_back(key);
    // The child is named "scroll" in each area, so the key on the id stack is what tells several
    // areas in one window apart.
    ImGui::PushID(static_cast<int>(key));
    ImGui::BeginChild("scroll", ImVec2(width, h), false);
}

void end_scroll_area() {
    ImGuiWindow* child = ImGui::GetCurrentWindow();
    // Measured before EndChild, while the child is still the current window.
    const float content = child->DC.CursorMaxPos.y - child->DC.CursorStartPos.y;
    ImGui::EndChild();
    ImGui::PopID();
    const ImGuiID key = open_scroll_areas().back();
    open_scroll_areas().pop_back();
    // After EndChild the parent is current again, and its storage is where begin_scroll_area looks
    // the height up.
    ImGui::GetCurrentWindow()->DC.StateStorage->SetFloat(key, content);
}

bool begin_grid(std::string_view id, int columns, float min_column_width) {
    // A string_view need not end in a null, and BeginTable wants a C string.
    const std::string name(id);
    if (!ImGui::BeginTable(name.c_str(), std::max(1, columns), ImGuiTableFlags_SizingFixedFit | ImGuiTableFlags_NoPadOuterX))
        return false;
    // Columns have to be set up before the first cell, so this comes ahead of any grid_next.
    for (int c = 0; c < columns; ++c) ImGui::TableSetupColumn(nullptr, ImGuiTableColumnFlags_WidthFixed, min_column_width);
    return true;
}

void grid_next() { ImGui::TableNextColumn(); }

void end_grid() { ImGui::EndTable(); }

// ---- slider and colour

bool range_slider(std::string_view s, float& value, float min, float max, int decimals, float width) {
    ImGuiWindow* w = ImGui::GetCurrentWindow();
    if (w->SkipItems) return false;
    const ImGuiStyle& st = ImGui::GetStyle();
    // Pushed after the SkipItems return, so each push meets the PopID at the end. The label keeps
    // "slider" and "number" distinct between sliders.
    ImGui::PushID(s.data(), s.data() + s.size());
    const ImGuiID id = w->GetID("slider");
    const float h = scaled(text().body) + st.FramePadding.y * 2;
    const ImRect bb(w->DC.CursorPos, ImVec2(w->DC.CursorPos.x + width, w->DC.CursorPos.y + h));
    ImGui::ItemSize(bb, st.FramePadding.y);
    bool changed = false;
    if (ImGui::ItemAdd(bb, id)) {
        // SliderBehavior reacts to the mouse just while its id is active, so the click that
        // activates it is handled here first.
        const bool hovered = ImGui::ItemHoverable(bb, id);
        if (hovered && ImGui::IsMouseClicked(0)) {
            ImGui::SetActiveID(id, w);
            ImGui::SetFocusID(id, w);
            ImGui::FocusWindow(w);
        }
        ImRect grab;
        // The format also sets the rounding: dragged values are rounded to three decimals,
        // whatever `decimals` shows.
        changed = ImGui::SliderBehavior(bb, id, ImGuiDataType_Float, &value, &min, &max, "%.3f", 0, &grab);
        ImGui::RenderFrame(bb.Min, bb.Max, style_colour(ImGuiCol_FrameBg), true, st.FrameRounding);
        // The guard avoids dividing by zero on an empty range. For 30 in 20 to 60, t is 0.25, so a
        // 160 wide slider is filled for 39 of its inner 156. The clamp below covers a value
        // outside the range.
        const float t = max > min ? (value - min) / (max - min) : 0;
        w->DrawList->AddRectFilled(ImVec2(bb.Min.x + 2, bb.Min.y + 2),
                                   ImVec2(bb.Min.x + 2 + (bb.GetWidth() - 4) * std::clamp(t, 0.0f, 1.0f), bb.Max.y - 2),
                                   premultiplied(90, 72, 36, 140), st.FrameRounding);
        if (grab.Max.x > grab.Min.x) w->DrawList->AddRectFilled(grab.Min, grab.Max, look().accent, st.GrabRounding);
    }
    // The number box: shows the value, takes a typed one on Enter or when left.
    ImGui::SameLine();
    auto& edits = number_edits();
    const ImGuiID box = w->GetID("number");
    std::string& buffer = edits[box];
    // Read before text_field, which may give up the keyboard. In that frame `editing` is still
    // true, and the typed text is taken below.
    const bool editing = ImGui::GetActiveID() == box;
    char shown[32];
    std::snprintf(shown, sizeof shown, "%.*f", decimals, static_cast<double>(value));
    // Outside editing the box follows the value, so it moves along with a drag. During editing it
    // is left alone, or each frame would overwrite what is being typed.
    if (!editing) buffer = shown;
    const auto r = text_field("number", buffer, {scaled(56), false, {}, 24});
    if (editing && (r.submitted || !r.active)) {
        float typed = 0;
        const auto [end, ec] = std::from_chars(buffer.data(), buffer.data() + buffer.size(), typed);
        // The whole text must be a number, so "12abc" and an empty box leave the value alone.
        // from_chars also accepts "inf" and "nan", hence the isfinite test.
        if (ec == std::errc() && end == buffer.data() + buffer.size() && std::isfinite(typed)) {
            // Typing 150 on a 0 to 100 slider gives 100; if the value was 100 before, no change is
            // reported.
            typed = std::clamp(typed, min, max);
            if (typed != value) {
                value = typed;
                changed = true;
            }
        }
    }
    ImGui::SameLine();
    const auto* l = shape(s, text().body);
    // Saved before ItemSize moves the cursor. The label only takes up space and is no part of the
    // clickable area.
    const ImVec2 p = w->DC.CursorPos;
    ImGui::ItemSize(ImVec2(size_of(l).x, h), st.FramePadding.y);
    draw(w->DrawList, l, ImVec2(p.x, p.y + (h - size_of(l).y) / 2), style_colour(ImGuiCol_Text));
    ImGui::PopID();
    return changed;
}

bool colour_button(std::string_view id, float rgb[3]) {
    ImGui::PushID(id.data(), id.data() + id.size());
    // The picker works in sRGB, as the eye sees it; the value stays linear.
    float shown[3] = {linear_to_srgb(rgb[0]), linear_to_srgb(rgb[1]), linear_to_srgb(rgb[2])};
    bool changed = false;
    const float edge = scaled(text().body) + ImGui::GetStyle().FramePadding.y * 2;
    // A click on the swatch just opens the popup; the picker below runs in each frame while it
    // stays open.
    if (ImGui::ColorButton("##swatch", ImVec4(shown[0], shown[1], shown[2], 1), ImGuiColorEditFlags_NoTooltip,
                           ImVec2(edge * 1.6f, edge)))
        ImGui::OpenPopup("picker");
    if (ImGui::BeginPopup("picker")) {
        if (ImGui::ColorPicker3("##picker", shown, ImGuiColorEditFlags_NoSidePreview | ImGuiColorEditFlags_PickerHueBar)) {
            // Converted back just when the picker reports a change, so an open picker does not
            // shift the value through repeated rounding.
            for (int k = 0; k < 3; ++k) rgb[k] = srgb_to_linear(shown[k]);
            changed = true;
        }
        ImGui::EndPopup();
    }
    ImGui::PopID();
    return changed;
}

}  // namespace engine::imgui
