// The one-line text field: ImGui's active id gives it the keyboard; typed characters and
// editing keys go through TextEdit; the text, hint and caret are drawn shaped.
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "engine/imgui/gui.hpp"
#include "engine/imgui/tab_order.hpp"
#include "engine/imgui/text_edit.hpp"
#include "engine/imgui/widgets.hpp"

namespace engine::imgui {
namespace {

// Runs and draws a one-line field in a single call per frame. Caret and scroll are kept by ImGui
// id between frames, while a TextEdit is built anew over the caller's string whenever the field is
// active. The call first settles who has the keyboard (a Tab target, the caller's request or a
// click), then applies input, then draws, so an edit shows in the same frame. TabOrder is shared
// by all stops: it records them as they are drawn and picks Tab's destination from the previous
// recorded frame.
constexpr std::string_view kBullet = "\xE2\x80\xA2";

// The caret is a byte offset into the real value, not into the bullets of a password. It is
// clamped on use, since the caller may shorten the string between frames.
struct FieldState {
    std::uint32_t caret = 0;
    float scroll = 0;
    double refused_at = -1;  // when typing last went past the limit
};

std::unordered_map<ImGuiID, FieldState>& fields() {
    static std::unordered_map<ImGuiID, FieldState> map;
    return map;
}

// The frame of a full field, and how long it stays thicker after a refused character.
const ImU32 kFullFrame = rgb(0xF07864);
constexpr double kRefusedFlash = 0.6;

// Byte offset of the code point numbered `n` in `s` (or the end).
std::uint32_t offset_of_code_point(std::string_view s, std::size_t n) {
    // Counts lead bytes only: in a text of one ASCII letter and one 3-byte letter, number 1 starts
    // at byte 1 and number 2 gives the end, 4.
    std::size_t seen = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if ((static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) continue;
        if (seen++ == n) return static_cast<std::uint32_t>(i);
    }
    return static_cast<std::uint32_t>(s.size());
}

std::size_t code_points_before(std::string_view s, std::uint32_t offset) {
    std::size_t n = 0;
    for (std::uint32_t i = 0; i < offset && i < s.size(); ++i)
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) ++n;
    return n;
}

// IsKeyPressed repeats by default, so holding Backspace or an arrow key keeps acting.
bool pressed(ImGuiKey key) { return ImGui::IsKeyPressed(ImGui::GetKeyIndex(key)); }

}  // namespace

namespace detail {

// The first stop drawn in a new frame turns the finished order into `last`; step() needs that one
// because `current` is still being filled. The returned place is 0 for the window's first stop.
std::size_t TabOrder::note(int now, ImGuiID window, TabStop stop) {
    if (now != frame) {
        last = std::move(current);
        current.clear();
        frame = now;
        // A button that was not drawn in the last frame has let go of the keyboard.
        bool drawn = false;
        for (const auto& [w, order] : last)
            for (const TabStop& s : order) drawn = drawn || s.id == focused_button;
        if (!drawn) focused_button = 0;
    }
    auto& order = current[window];
    order.push_back(stop);
    return order.size() - 1;
}

ImGuiID TabOrder::step(ImGuiID window, ImGuiID from, int step) const {
    auto it = last.find(window);
    if (it == last.end() || it->second.empty()) return 0;
    const auto& order = it->second;
    const auto at = std::find_if(order.begin(), order.end(), [&](const TabStop& s) { return s.id == from; });
    const auto n = static_cast<std::ptrdiff_t>(order.size());
    // Starting at -1 makes a forward step land on 0, and starting at 0 makes a backward step wrap
    // to the end.
    std::ptrdiff_t i = at == order.end() ? (step > 0 ? -1 : 0) : at - order.begin();
    for (std::ptrdiff_t tries = 0; tries < n; ++tries) {
        // The added n keeps the index positive, as C++ remainders can be negative: from 0 with
        // step -1 and n = 3 this gives 2. The search may come back round to `from` itself, or
        // yield 0 when no stop is enabled.
        i = ((i + step) % n + n) % n;
        if (order[static_cast<std::size_t>(i)].enabled) return order[static_cast<std::size_t>(i)].id;
    }
    return 0;
}

void TabOrder::start_from_nothing(ImGuiID window, std::size_t place) {
    const ImGuiContext& g = *GImGui;
    // Only the stop at place 0 goes on, so this is decided once per window and frame, before later
    // stops are drawn and check the target.
    if (!tab_pressed() || place != 0 || g.ActiveId != 0 || focused_button != 0 || !g.NavWindow ||
        g.NavWindow->ID != window)
        return;
    target = step(window, 0, ImGui::GetIO().KeyShift ? -1 : 1);
}

TabOrder& tab_order() {
    static TabOrder order;
    return order;
}

// Ctrl+Tab is left to ImGui, which uses it to switch windows.
bool tab_pressed() { return pressed(ImGuiKey_Tab) && !ImGui::GetIO().KeyCtrl; }

}  // namespace detail

TextFieldResult text_field(std::string_view id_text, std::string& value, const TextFieldOptions& o) {
    TextFieldResult result;
    ImGuiWindow* w = ImGui::GetCurrentWindow();
    if (w->SkipItems) return result;
    ImGuiContext& g = *GImGui;
    ImGuiIO& io = ImGui::GetIO();
    const ImGuiStyle& st = ImGui::GetStyle();
    const ImGuiID id = w->GetID(id_text.data(), id_text.data() + id_text.size());
    const float body = scaled(text().body);
    const ImVec2 sz(o.width, body * 1.5f + st.FramePadding.y * 2);
    const ImRect bb(w->DC.CursorPos, ImVec2(w->DC.CursorPos.x + sz.x, w->DC.CursorPos.y + sz.y));
    ImGui::ItemSize(bb, st.FramePadding.y);
    // A clipped field returns before it is noted, so Tab does not stop at it.
    if (!ImGui::ItemAdd(bb, id)) return result;
    const bool hovered = ImGui::ItemHoverable(bb, id);
    if (hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_TextInput);
    FieldState& state = fields()[id];
    detail::TabOrder& order = detail::tab_order();
    const std::size_t place = order.note(g.FrameCount, w->ID, {id, true});
    // Keyed by the plain id text rather than the ImGui id, so fields of the same name in different
    // windows share an entry and the last one drawn wins.
    order.rects[std::string(id_text)] = FieldRect{bb.Min, bb.Max};
    // Tab in a focused window where nothing has the keyboard starts at either end.
    order.start_from_nothing(w->ID, place);
    const bool tab = detail::tab_pressed();
    bool active = g.ActiveId == id;
    // The caret goes to the end (where a click lands is told below, when it can be).
    auto take_keyboard = [&] {
        ImGui::SetActiveID(id, w);
        ImGui::SetFocusID(id, w);
        ImGui::FocusWindow(w);
        // Releases any button that held the keyboard, so Enter and Space typed here do not press
        // it.
        order.focused_button = 0;
        active = true;
        state.caret = static_cast<std::uint32_t>(value.size());
    };
    // Remembered for the whole call: the Tab press that brought the keyboard here must not also
    // pass it on further down.
    const bool tabbed_in = !active && order.target == id;
    if (tabbed_in) {
        order.target = 0;
        take_keyboard();
    } else if (!active && o.take_keyboard) {
        take_keyboard();
    }
    const bool clicked = hovered && ImGui::IsMouseClicked(0);
    if (clicked && !active) {
        take_keyboard();
    } else if (active && ImGui::IsMouseClicked(0) && !hovered) {
        ImGui::ClearActiveID();
        active = false;
    }

    // One bullet per code point, so combining marks count separately and positions can be mapped
    // by counting.
    auto display_of = [&]() {
        if (!o.password) return value;
        std::string d;
        for (std::size_t n = code_points_before(value, static_cast<std::uint32_t>(value.size())); n > 0; --n) d += kBullet;
        return d;
    };
    // Bullets are 3 bytes each: a caret at byte 4, after an ASCII letter and a 3-byte letter,
    // becomes byte 6 in the displayed text.
    auto to_display = [&](std::uint32_t caret) {
        return o.password ? static_cast<std::uint32_t>(code_points_before(value, caret) * kBullet.size()) : caret;
    };
    const float pad = st.FramePadding.x;
    const float text_x = bb.Min.x + pad;
    const float text_y = bb.Min.y + (sz.y - body * 1.5f) / 2;

    if (active) {
        // ImGui drops an active id that is not kept alive each frame.
        ImGui::KeepAliveID(id);
        g.WantTextInputNextFrame = 1;
        // Claims left and right for the caret, so ImGui's keyboard navigation does not move away
        // on them.
        g.ActiveIdUsingNavDirMask |= (1 << ImGuiDir_Left) | (1 << ImGuiDir_Right);
        TextEdit edit(value, std::min<std::uint32_t>(state.caret, static_cast<std::uint32_t>(value.size())));
        // Uses the scroll of the previous frame, which is what the user clicked on. The caret
        // moves before the typed characters are inserted, so they go in at the clicked spot. For a
        // password, the hit is divided by the bullet size to get a code point number.
        if (clicked && text().fonts) {
            const std::string shown = display_of();
            const auto& l = text().fonts->layout(text().family, window::text::Style{body}, shown);
            const auto stops = window::text::caret_stops(shown);
            const std::uint32_t hit =
                window::text::hit_caret(l, stops, ImVec2(io.MousePos.x - text_x + state.scroll, body / 2));
            edit.place(o.password ? offset_of_code_point(value, hit / kBullet.size()) : hit);
        }
        std::u32string typed;
        for (ImWchar c : io.InputQueueCharacters) typed += static_cast<char32_t>(c);
        // Emptied so that a field taking the keyboard later in this frame does not enter the same
        // characters again.
        io.InputQueueCharacters.resize(0);
        // Pasted text joins the typed characters and passes through the same filter and limit in
        // insert().
        if (io.KeyCtrl && pressed(ImGuiKey_V))
            if (const char* clip = ImGui::GetClipboardText()) typed += decode_utf8(clip);
        const auto inserted = edit.insert(typed, o.max_chars);
        if (inserted) result.changed = true;
        if (inserted.refused) {
            result.refused = true;
            state.refused_at = g.Time;
        }
        // The edit's own result is needed too: Backspace at the start of the text changes nothing
        // and must not report a change.
        if (pressed(ImGuiKey_Backspace) && edit.backspace()) result.changed = true;
        if (pressed(ImGuiKey_Delete) && edit.erase_forward()) result.changed = true;
        if (pressed(ImGuiKey_LeftArrow)) edit.left();
        if (pressed(ImGuiKey_RightArrow)) edit.right();
        if (pressed(ImGuiKey_Home)) edit.home();
        if (pressed(ImGuiKey_End)) edit.end();
        // Saved because the TextEdit ends with this block.
        state.caret = edit.caret();
        if (tab && !tabbed_in) {
            // The next field takes the keyboard when drawn: later this frame, or first thing in
            // the next when it comes before this one.
            const ImGuiID next = order.step(w->ID, id, io.KeyShift ? -1 : 1);
            // A lone stop finds itself and sets no target. Otherwise this field stays active until
            // the target is drawn and takes over.
            if (next != id) order.target = next;
        }
        // Both keys release the keyboard, but only Enter submits. Escape does not restore the
        // earlier text, since edits were made directly in the value.
        if (pressed(ImGuiKey_Enter) || pressed(ImGuiKey_KeyPadEnter)) {
            result.submitted = true;
            ImGui::ClearActiveID();
            active = false;
        } else if (pressed(ImGuiKey_Escape)) {
            ImGui::ClearActiveID();
            active = false;
        }
    }
    result.active = active;
    const std::size_t chars = count_chars(value);
    result.full = chars >= o.max_chars;

    ImGui::RenderFrame(bb.Min, bb.Max, ImGui::GetColorU32(ImGuiCol_FrameBg), false, st.FrameRounding);
    // Fullness takes precedence over the accent of an active field.
    const ImU32 frame = result.full ? kFullFrame : active ? look().accent : ImGui::GetColorU32(ImGuiCol_Border);
    const bool flash = state.refused_at >= 0 && g.Time - state.refused_at < kRefusedFlash;
    w->DrawList->AddRect(bb.Min, bb.Max, frame, st.FrameRounding, 0, flash ? 2.5f : 1.0f);
    // Without fonts the field still accepts input and shows its frame, but no text or caret.
    if (!text().fonts) return result;
    // The count takes the right end of the field once the text nears its limit.
    float count_width = 0;
    // Integer form of three quarters: with a limit of 20 the count appears from 15 characters.
    if (o.show_count && chars * 4 >= o.max_chars * 3) {
        const std::string count = std::to_string(chars) + "/" + std::to_string(o.max_chars);
        const auto& c = text().fonts->layout(text().family, window::text::Style{scaled(text().small)}, count);
        count_width = c.width + pad;
        text().fonts->draw(w->DrawList, c, ImVec2(bb.Max.x - pad - c.width, bb.Min.y + (sz.y - c.height) / 2),
                           result.full ? kFullFrame : ImGui::GetColorU32(ImGuiCol_TextDisabled));
    }
    const std::string shown = display_of();
    const auto& l = text().fonts->layout(text().family, window::text::Style{body, body * 1.5f}, shown);
    // With a width of 200, padding of 4 and a count taking 34, the text gets 158. The minimum of 1
    // keeps this positive in very narrow fields.
    const float inner = std::max(1.0f, o.width - pad * 2 - count_width);
    const float caret_x = window::text::caret_at(l, to_display(std::min<std::uint32_t>(state.caret, static_cast<std::uint32_t>(value.size())))).x;
    // Keep the caret in view; a text that fits is not scrolled.
    if (l.width <= inner) state.scroll = 0;
    else if (caret_x - state.scroll > inner) state.scroll = caret_x - inner;
    else if (caret_x < state.scroll) state.scroll = caret_x;
    // Pulls the text back after deletions: at inner width 158, a scroll of 92 becomes 43 once the
    // text shrinks to 200. The extra 1 leaves room for the caret at the end.
    state.scroll = std::clamp(state.scroll, 0.0f, std::max(0.0f, l.width + 1 - inner));
    // Intersected with the window's own clip, and stopped short of the count so that scrolled text
    // does not run under it.
    ImGui::PushClipRect(ImVec2(bb.Min.x + 1, bb.Min.y + 1), ImVec2(bb.Max.x - 1 - count_width, bb.Max.y - 1), true);
    if (value.empty() && !o.hint.empty()) {
        const auto& hint = text().fonts->layout(text().family, window::text::Style{body, body * 1.5f}, o.hint);
        text().fonts->draw(w->DrawList, hint, ImVec2(text_x, text_y), ImGui::GetColorU32(ImGuiCol_TextDisabled));
    }
    text().fonts->draw(w->DrawList, l, ImVec2(text_x - state.scroll, text_y), ImGui::GetColorU32(ImGuiCol_Text));
    // Visible for 0.8 of every 1.2 seconds.
    if (active && std::fmod(static_cast<float>(g.Time), 1.2f) < 0.8f) {
        const float x = std::round(text_x - state.scroll + caret_x);
        w->DrawList->AddLine(ImVec2(x, text_y + body * 0.2f), ImVec2(x, text_y + body * 1.3f), ImGui::GetColorU32(ImGuiCol_Text), 1.5f);
    }
    ImGui::PopClipRect();
    return result;
}

// Gives the rectangle from the last time the field was drawn, or nothing if it has not been drawn
// yet.
std::optional<FieldRect> field_rect(std::string_view id) {
    const auto& rects = detail::tab_order().rects;
    const auto it = rects.find(std::string(id));
    if (it == rects.end()) return std::nullopt;
    return it->second;
}

}  // namespace engine::imgui
