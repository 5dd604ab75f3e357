// The chat box in the lower left corner: the log (fading while closed) and, while open, the
// input field that asks for the keyboard two frames after Enter opened it, and goes on asking
// until it has it.
#include <imgui.h>

#include <cmath>
#include <utility>

#include "client/panels/social_systems.hpp"
#include "client/ui_kit/screen.hpp"
#include "engine/imgui/gui.hpp"
#include "engine/imgui/painting.hpp"
#include "engine/imgui/widgets.hpp"

namespace client::social_ui {

namespace gui = engine::imgui;

namespace {

constexpr float kLeft = 12, kWidth = 420, kMargin = 4, kRounding = 6, kTextSize = 15;
constexpr float kTopClosed = 196, kTopOpen = 300;  // above the screen's bottom
constexpr float kLogClosed = 160, kLogOpen = 220;  // the log's highest
constexpr float kFieldWidth = 400;

std::uint8_t scaled(std::uint8_t channel, float strength) {
    return static_cast<std::uint8_t>(std::lround(static_cast<float>(channel) * strength));
}

// One log line on its dark strip; both fade with `strength`. The entry colour scaled channel by
// channel is a premultiplied colour: the text keeps its hue and loses opacity.
void log_line(const ChatEntry& e, float strength, float wrap) {
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const ImVec2 size = gui::measure_text(e.text, kTextSize, wrap);
    ImDrawList* list = ImGui::GetWindowDrawList();
    list->AddRectFilled(at, {at.x + size.x, at.y + size.y}, IM_COL32(0, 0, 0, std::lround(90 * strength)));
    gui::paint_text(list, e.text, at,
                    gui::premultiplied(scaled(e.colour.r, strength), scaled(e.colour.g, strength),
                                       scaled(e.colour.b, strength), scaled(e.colour.a, strength)),
                    kTextSize, wrap);
    ImGui::Dummy(size);
}

// The log, kept scrolled to its newest line unless the player scrolled up.
void log_list(const Chat& chat, double now) {
    gui::begin_scroll_area("chat_log", chat.open ? kLogOpen : kLogClosed);
    const bool at_end = ImGui::GetScrollY() >= ImGui::GetScrollMaxY() - 1;
    const float wrap = std::max(1.0f, ImGui::GetContentRegionAvail().x);
    for (const ShownLine& line : shown_lines(chat, now)) log_line(*line.entry, line.strength, wrap);
    if (at_end) ImGui::SetScrollHereY(1.0f);
    gui::end_scroll_area();
}

// What was typed while the field was still asking for the keyboard is kept for it, so the
// first letters after Enter reach the line however long the field waits.
void hold_typed(Chat& chat) {
    ImVector<ImWchar>& queue = ImGui::GetIO().InputQueueCharacters;
    for (ImWchar c : queue) chat.held.push_back(c);
    queue.resize(0);
}

void give_back_held(Chat& chat) {
    if (chat.held.empty()) return;
    ImVector<ImWchar>& queue = ImGui::GetIO().InputQueueCharacters;
    ImVector<ImWchar> typed;
    for (std::uint32_t c : chat.held) typed.push_back(static_cast<ImWchar>(c));
    for (ImWchar c : queue) typed.push_back(c);
    queue.swap(typed);
    chat.held.clear();
}

}  // namespace

void draw_chat(engine::ResMut<Chat> chat_res, engine::ResMut<Social> social_res, engine::Res<engine::Time> time,
               engine::Res<shared::lang::Lang> lang,
               engine::Query<engine::Entity, engine::With<player::LocalPlayer>> players, DM_SOCIAL_SENDER_PARAMS) {
    if (players.count() == 0) return;
    Chat& chat = *chat_res;
    const double now = time->elapsed_secs();
    const ImVec2 screen = ImGui::GetIO().DisplaySize;
    ImGui::SetNextWindowPos({kLeft, screen.y - (chat.open ? kTopOpen : kTopClosed)}, ImGuiCond_Always);
    ImGui::SetNextWindowSizeConstraints({kWidth, 0}, {kWidth, 1e6f});
    ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoMove |
                             ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_AlwaysAutoResize |
                             ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNav;
    // Part of the HUD: under every window, and a closed box is only a view, so clicks go through
    // to what lies under it; an open one takes them on its field and its log.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0, 0});
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
    const bool shown = screen::begin_hud_window("###chat", flags);
    ImGui::PopStyleVar(2);
    std::optional<std::string> submitted;
    if (shown) {
        gui::BackgroundSlot slot;
        const ImVec2 origin = ImGui::GetCursorScreenPos();
        ImGui::SetCursorScreenPos({origin.x + kMargin, origin.y + kMargin});
        ImGui::BeginGroup();
        ImGui::PushItemWidth(kWidth - 2 * kMargin);
        log_list(chat, now);
        if (chat.open) {
            const bool asking = chat.focus_in == 1;
            if (chat.focus_in > 1) --chat.focus_in;
            give_back_held(chat);
            gui::TextFieldOptions options;
            options.width = kFieldWidth;
            options.hint = lang->get("chat.hint");
            options.take_keyboard = asking;
            options.show_count = true;  // a line nearing its limit shows how much room is left
            const gui::TextFieldResult field = gui::text_field("chat_input", chat.input, options);
            screen::mark_actionable();
            if (field.active) chat.focus_in = 0;
            else if (chat.focus_in != 0) hold_typed(chat);
            const bool lost = chat.field_active && !field.active;
            chat.field_active = field.active;
            if (field.submitted) {
                submitted = std::exchange(chat.input, {});
                chat.open = false;
            } else if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape)) || (lost && chat.focus_in == 0)) {
                chat.open = false;
            }
        }
        ImGui::PopItemWidth();
        ImGui::EndGroup();
        const ImVec2 max = ImGui::GetItemRectMax();
        const ImVec2 frame_max{origin.x + kWidth, max.y + kMargin};
        ImGui::SetCursorScreenPos({origin.x, max.y});
        ImGui::Dummy({kWidth, kMargin});
        if (chat.open || submitted) slot.paint()->AddRectFilled(origin, frame_max, IM_COL32(0, 0, 0, 170), kRounding);
        // The open log scrolls under the wheel and its scrollbar.
        if (chat.open) screen::mark_actionable(origin, frame_max);
        slot.close();
    }
    screen::end_hud_window();
    // An open box has the keyboard from the frame Enter opened it, also in the two frames
    // before its field takes the focus: no game key acts meanwhile.
    if (chat.open) {
        ImGui::CaptureKeyboardFromApp(true);
    } else {
        chat.field_active = false;
        chat.focus_in = 0;
        chat.held.clear();
    }
    if (submitted) submit_line(*submitted, chat, *social_res, DM_SOCIAL_SENDERS, *lang, now);
}

}  // namespace client::social_ui
