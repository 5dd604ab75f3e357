// The widget set of the immediate-mode windows, built on ImGui's own behaviour functions and
// drawing every text through the shaped text path. Call inside an ImGui window, like ImGui's
// widgets; ids come from the label (or `id`) through ImGui's id stack.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>

namespace engine::imgui {

// ---- text
void heading(std::string_view text);
// One line at the body size (or `size`), in the text colour or `colour`.
void label(std::string_view text, ImU32 colour = 0, float size = 0);
void label_weak(std::string_view text);
// Wrapped at the room left in the window (or at `width`), at the body size (or `size`); returns
// the width of its widest line.
float label_wrapped(std::string_view text, float width = 0, ImU32 colour = 0, float size = 0);
ImU32 weak_colour();
// Shows `text` in a tooltip while the last item is hovered.
void tooltip(std::string_view text);
// A horizontal line across the window, or `width` wide from the cursor (a window that sizes
// itself to its content needs the width: the whole-window line runs through its margins).
void separator(float width = 0);

// ---- buttons
// Inside its scope, the buttons drawn join their window's Tab order after the fields drawn
// before them: Tab and Shift+Tab go through fields and buttons in the order drawn, a button
// that has the keyboard shows a ring and is pressed by Enter or Space. Open it inside the
// window, around the form's fields and buttons.
class TabThroughButtons {
public:
    TabThroughButtons();
    ~TabThroughButtons();
    TabThroughButtons(const TabThroughButtons&) = delete;
    TabThroughButtons& operator=(const TabThroughButtons&) = delete;
};
// At least `min_width` wide; its text at `size` points (0: the body size).
bool button(std::string_view label, bool enabled = true, float min_width = 0, float size = 0);
// A button for a row beside a name or an item: no frame padding above and below, so it does not
// make the row taller than its text.
bool small_button(std::string_view label, bool enabled = true);
// Underlined on hover with a hand cursor; true when clicked (opening the page is the caller's).
bool hyperlink(std::string_view text);
// A label that can be chosen; put several in a row with ImGui::SameLine().
bool selectable(std::string_view label, bool selected);
// Open by default (or closed); the state is remembered by title within the window. As wide as
// the room left in the window, or `width` (auto-sized windows need a width of their own).
bool collapsing_header(std::string_view title, bool default_open = true, float width = 0);

// ---- containers
// A vertical scroll area as tall as its content up to `max_height`, as wide as the room left or
// `width`; pair with end_scroll_area.
void begin_scroll_area(std::string_view id, float max_height, float width = 0);
void end_scroll_area();
// A grid of `columns` columns at least `min_column_width` wide; call grid_next() before each
// cell. Returns false when nothing is to be drawn (then do not call end_grid).
bool begin_grid(std::string_view id, int columns, float min_column_width);
void grid_next();
void end_grid();

// ---- values
// A slider over [min, max] with an editable number box and the label on its right; true when
// the value changed.
bool range_slider(std::string_view label, float& value, float min, float max, int decimals = 0, float width = 160);
// A colour swatch that opens a picker; `rgb` is linear light.
bool colour_button(std::string_view id, float rgb[3]);

struct TextFieldOptions {
    float width = 240;
    bool password = false;
    std::string_view hint;  // shown weak while the field is empty
    // The most characters (code points: each Thai letter, vowel and mark as typed, one key
    // each, like an English letter) the field takes. A full field draws its frame in the
    // warning colour, so nothing typed past the limit is lost unseen.
    std::size_t max_chars = 256;
    bool take_keyboard = false;  // the field takes the keyboard in this frame (caret at the end)
    bool show_count = false;     // "typed/limit" at the field's right once it is nearly full
};
struct TextFieldResult {
    bool changed = false;
    bool submitted = false;  // Enter pressed: the field lets go of the keyboard this frame
    bool active = false;
    bool full = false;     // the text holds max_chars characters
    bool refused = false;  // characters typed or pasted in this frame did not fit
};
// A one-line field editing `text`; its caret stays on grapheme-cluster boundaries, so Thai
// marks are never split from their consonant by the caret. Tab and Shift+Tab hand the keyboard
// to the next and the previous field of the same window, in the order they are drawn (round
// at the ends); in a focused window where no field has the keyboard, they give it to the
// first or the last field.
TextFieldResult text_field(std::string_view id, std::string& text, const TextFieldOptions& options = {});

// Where the field drawn with this id text was last drawn, in screen points; nothing when no
// field of that id text was drawn. For tests that point at a field.
struct FieldRect {
    ImVec2 min, max;
};
std::optional<FieldRect> field_rect(std::string_view id);

// The buttons (both sizes) of the last frame laid out, in the order they were drawn, with their
// labels; empty when the last frame drew none. For tests that click a button by its label.
struct DrawnButton {
    std::string label;
    ImVec2 min, max;
    bool enabled = true;
    bool keyboard = false;  // it has the keyboard (Tab brought it there)
};
const std::vector<DrawnButton>& drawn_buttons();

}  // namespace engine::imgui
