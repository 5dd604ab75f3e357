// The login screens' window contents: the binding form, the slot cards and the title.
#include "client/login/login_panels.hpp"

#include <imgui.h>

#include <algorithm>

#include "engine/imgui/gui.hpp"
#include "engine/imgui/widgets.hpp"

namespace client::login_panels {

namespace gui = engine::imgui;

namespace {

constexpr float kBindWidth = 360;

gui::TextFieldOptions field(float width, bool password) {
    gui::TextFieldOptions o;
    o.width = width;
    o.password = password;
    return o;
}

// The dummy is an item of its own, so ImGui adds ItemSpacing.y after it; taking that off here
// makes the extra gap the larger of `points` and the spacing. With a spacing of 6, space(4) gives
// a dummy of height 0 and a gap of 6.
void space(float points) { ImGui::Dummy({0, std::max(0.0f, points - ImGui::GetStyle().ItemSpacing.y)}); }

}  // namespace

bool bind_content(const shared::lang::Lang& lang, BindFields f, bool busy, bool has_session) {
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {ImGui::GetStyle().ItemSpacing.x, 6});
    // 500 points available give 360, 200 give 200; the floor of 1 keeps the width positive when no
    // room is left.
    const float width = std::min(kBindWidth, std::max(1.0f, ImGui::GetContentRegionAvail().x));
    gui::label_wrapped(lang.get("account.bind.intro"), width, IM_COL32(168, 152, 138, 255));
    space(4);
    gui::label(lang.get("login.username"));
    gui::text_field("bind_name", f.username, field(width, false));
    gui::label(lang.get("login.password"));
    gui::text_field("bind_password", f.password, field(width, true));
    gui::label(lang.get("account.bind.confirm"));
    const gui::TextFieldResult confirm = gui::text_field("bind_confirm", f.confirm, field(width, true));
    space(4);
    const bool clicked = gui::button(lang.get("account.bind.submit"), !busy && has_session);
    if (busy)
        gui::label(lang.get("login.busy"));
    else if (f.message)
        gui::label_wrapped(lang.get(*f.message), width, IM_COL32(240, 120, 100, 255));
    ImGui::PopStyleVar();
    // The button's enabled flag does not cover the confirm field, so `busy` is tested again for a
    // submit from there.
    return !busy && (clicked || confirm.submitted);
}

// With left 100 and width 200, an item 80 wide starts at x 160; one wider than the card starts at
// its left edge. The y position stays.
void Card::centre_next(float item_width) const {
    ImGui::SetCursorScreenPos({left + std::max(0.0f, (width - item_width) / 2), ImGui::GetCursorScreenPos().y});
}

// Calls `card` once for each of the kCardSlots slots, with null for a slot past the end of
// `characters`; characters beyond kCardSlots are not drawn.
void slot_row(std::span<const login::CharacterSummary> characters, float card_width,
              const std::function<void(const Card&, std::size_t, const login::CharacterSummary*)>& card) {
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {0, ImGui::GetStyle().ItemSpacing.y});
    for (std::size_t slot = 0; slot < kCardSlots; ++slot) {
        if (slot > 0) ImGui::SameLine();
        // The slot's ID keeps widgets with the same label in different cards apart.
        ImGui::PushID(static_cast<int>(slot));
        // The group makes the whole card one item, so the next SameLine continues beside it and
        // not beside its last widget.
        ImGui::BeginGroup();
        const Card c{ImGui::GetCursorScreenPos().x, card_width};
        // The card keeps its width whatever it holds.
        ImGui::Dummy({card_width, 0});
        card(c, slot, slot < characters.size() ? &characters[slot] : nullptr);
        ImGui::EndGroup();
        ImGui::PopID();
    }
    ImGui::PopStyleVar();
}

void game_title(const shared::lang::Lang& lang) { gui::label(lang.get("game.title"), IM_COL32(232, 196, 118, 255), 30); }

}  // namespace client::login_panels
