// The login screen's windows, laid out anew each frame in the immediate-mode pass: the two patch
// notices, the login window and the character list. Every action goes through the login flow's
// form rules and send_request.
//
// Sections: shared pieces · the anchored windows · the character list · draw_form.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

#include "client/common/counted_text.hpp"
#include "client/login/login_panels.hpp"
#include "client/login/login_plugin.hpp"
#include "client/login/login_screen.hpp"
#include "client/ui_kit/panel_kit.hpp"
#include "engine/imgui/gui.hpp"
#include "engine/imgui/painting.hpp"
#include "engine/imgui/widgets.hpp"
#include "engine/log.hpp"
#include "engine/render/render.hpp"
#include "os/web.hpp"
#include "shared/lang.hpp"

namespace client::login {
namespace {

namespace gui = engine::imgui;

const ImU32 kWeakTitle = gui::rgb(0x9E8F78);
const ImU32 kError = gui::rgb(0xF07864);
const ImU32 kName = gui::rgb(0xF5CC73);

// Everything a frame of the screen works with.
struct Frame {
    LoginForm& form;
    const shared::lang::Lang& lang;
    const AccountAccess& access;
    ImVec2 screen;
};

void send(Frame& f, std::optional<AccountRequest> request) {
    if (request) send_request(f.form, std::move(*request), f.access);
}

gui::TextFieldOptions field(float width, bool password = false, std::string_view hint = {}) {
    gui::TextFieldOptions o;
    o.width = width;
    o.password = password;
    o.hint = hint;
    return o;
}

// Puts the cursor so the next item, `width` wide, is centred on the window's content.
void centre_next_in_window(float width) {
    const float room = ImGui::GetContentRegionAvail().x;
    if (room > width) ImGui::SetCursorPosX(ImGui::GetCursorPosX() + (room - width) / 2);
}

// Text centred on the window's content, on its own line.
void centred_label(std::string_view text, ImU32 colour, float size) {
    centre_next_in_window(gui::measure_text(text, size).x);
    gui::label(text, colour, size);
}

// `text` wrapped at `width` in a block of `rows` lines that stands whether the text shows or
// not, so the buttons above it never move; a longer text is cut at the block's end and shows
// whole in a tooltip.
void fixed_rows(std::string_view text, float width, int rows, ImU32 colour) {
    const float line = gui::measure_text("Ag").y;
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const ImVec2 end(at.x + width, at.y + line * static_cast<float>(rows));
    ImGui::Dummy(ImVec2(width, end.y - at.y));
    if (text.empty()) return;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->PushClipRect(at, end, true);
    const ImVec2 used = gui::paint_text(dl, text, at, colour, 0, width);
    dl->PopClipRect();
    if (used.y > end.y - at.y + 0.5f) gui::tooltip(text);
}

// Lines kept for the status line (busy, or the last error) under a form's buttons.
constexpr int kStatusRows = 3;

// The status line, busy or the last error (an error that is no language key is a description,
// shown as it is), in the rows kept for it at `width`.
void status_rows(const Frame& f, float width) {
    if (f.form.busy())
        fixed_rows(f.lang.get("login.busy"), width, kStatusRows, ImGui::GetColorU32(ImGuiCol_Text));
    else
        fixed_rows(f.form.error ? f.lang.get(*f.form.error) : std::string_view{}, width, kStatusRows, kError);
}

// A key of the current window's storage that does not depend on the id stack of the moment.
ImGuiID window_key(const char* name) { return ImHashStr(name, 0, ImGui::GetCurrentWindow()->ID); }

// True while the field of `key` is still to take the keyboard since its window showed (each
// showing renews the wish); anything taking the keyboard first (a click, another window's
// field) ends it.
bool keyboard_wish(const char* key) {
    ImGuiStorage* storage = ImGui::GetStateStorage();
    const ImGuiID id = window_key(key);
    bool want = storage->GetBool(id) || ImGui::IsWindowAppearing();
    if (ImGui::GetActiveID() != 0) want = false;
    storage->SetBool(id, want);
    return want;
}

void page_link(std::string_view page) {
    if (!gui::hyperlink(page)) return;
    if (auto st = os::web::open_page(page); !st) engine::log::warn("client::login", "cannot open {}: {}", page, st.error());
}

// ---- the anchored windows -------------------------------------------------------------------

// The frame and widget look of the windows anchored at the bottom centre; popped by its
// destructor.
class AnchoredLook {
public:
    AnchoredLook() {
        ImGui::PushStyleColor(ImGuiCol_WindowBg, gui::premultiplied(0, 0, 0, 140));
        ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
        ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 10);
        ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(26, 18));
        ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8, 8));
    }
    // Inside the window: its own widget look.
    void inside() {
        ImGui::PushStyleColor(ImGuiCol_FrameBg, gui::premultiplied(0, 0, 0, 170));
        ImGui::PushStyleColor(ImGuiCol_Button, gui::premultiplied(14, 14, 14, 14));
        ImGui::PushStyleColor(ImGuiCol_ButtonHovered, gui::premultiplied(30, 30, 30, 30));
        ImGui::PushStyleColor(ImGuiCol_ButtonActive, gui::premultiplied(48, 48, 48, 48));
        ImGui::PushStyleColor(ImGuiCol_Border, gui::premultiplied(48, 48, 48, 48));
        ImGui::PushStyleColor(ImGuiCol_TextSelectedBg, gui::premultiplied(146, 123, 74, 160));
        ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 4);
        inner_ = true;
    }
    // Before the window ends: the toolkit wants what a window pushed popped inside it.
    void leave() {
        if (!inner_) return;
        ImGui::PopStyleVar();
        ImGui::PopStyleColor(6);
        inner_ = false;
    }
    ~AnchoredLook() {
        leave();
        ImGui::PopStyleVar(4);
        ImGui::PopStyleColor();
    }
    AnchoredLook(const AnchoredLook&) = delete;
    AnchoredLook& operator=(const AnchoredLook&) = delete;

private:
    bool inner_ = false;
};

// A soft shadow under the window just drawn: blur 28, spread 6, no offset, black at 140.
void paint_shadow(ImVec2 min, ImVec2 max) {
    ImDrawList* dl = gui::background();
    constexpr float kSpread = 6, kBlur = 28;
    constexpr int kSteps = 14;
    for (int i = kSteps; i >= 1; --i) {
        const float grow = kSpread + kBlur * static_cast<float>(i) / kSteps;
        const auto alpha = static_cast<std::uint8_t>(140.0f / kSteps * 1.4f);
        dl->AddRectFilled(ImVec2(min.x - grow, min.y - grow), ImVec2(max.x + grow, max.y + grow),
                          IM_COL32(0, 0, 0, alpha), 10 + grow);
    }
}

// A window with its bottom centre 40 points above the screen's; `content` draws after the title
// line.
template <class F>
void anchored_window(const Frame& f, std::string_view title_key, std::string_view id, F&& content) {
    AnchoredLook look;
    gui::WindowOptions options;
    options.anchored = true;
    options.anchor = ImVec2(f.screen.x / 2, f.screen.y - 40);
    options.pivot = ImVec2(0.5f, 1.0f);
    // The title shows once, as the window's first line.
    options.title_bar = false;
    const std::string_view title = f.lang.get(title_key);
    if (gui::begin_window(title, id, options)) {
        look.inside();
        gui::label(title, kWeakTitle, 14);
        ImGui::Dummy(ImVec2(0, 2 - ImGui::GetStyle().ItemSpacing.y));
        content();
        const ImVec2 pos = ImGui::GetWindowPos(), size = ImGui::GetWindowSize();
        paint_shadow(pos, ImVec2(pos.x + size.x, pos.y + size.y));
        look.leave();
    }
    gui::end_window();
}

void update_notice(const Frame& f, const std::string& page) {
    anchored_window(f, "patch.title", "patch_update", [&] {
        gui::label_wrapped(f.lang.get("patch.update_required"), 420);
        page_link(page);
    });
}

void blocked_notice(const Frame& f, const patcher::Blocked& blocked) {
    anchored_window(f, "patch.blocked_title", "patch_blocked", [&] {
        gui::label_wrapped(f.lang.get(blocked.key), 420);
        page_link(blocked.page);
    });
}

// The login form's width: its fields, the guest button and the rows below them.
constexpr float kFormWidth = 300;
// Lines kept below the status line for the patch notice; a notice naming missing files gets more,
// for the whole run.
constexpr int kNoticeRows = 2, kMissingNoticeRows = 5;

// The patch check's notice under the form, if it has one.
std::string_view patch_notice(const Frame& f, const patcher::PatchStatus* patch, std::string& scratch) {
    if (!patch) return {};
    if (patch->updated != 0)
        return scratch = f.lang.format(counted_text::counted(f.lang, "patch.updated", static_cast<long long>(patch->updated)),
                                       {{"count", patch->updated}});
    if (patch->offline) return scratch = patcher::offline_notice(f.lang, *patch);
    return {};
}

void login_window(Frame& f, const patcher::PatchStatus* patch) {
    anchored_window(f, "login.title", "login", [&] {
        gui::TabThroughButtons tab_through_buttons;
        centre_next_in_window(gui::measure_text(f.lang.get("game.title"), 30).x);
        login_panels::game_title(f.lang);
        ImGui::Dummy(ImVec2(0, 4 - ImGui::GetStyle().ItemSpacing.y));
        const bool busy = f.form.busy();
        gui::label(f.lang.get("login.username"));
        auto username = field(kFormWidth);
        username.take_keyboard = keyboard_wish("username_wants_keyboard");
        gui::text_field("username", f.form.username, username);
        gui::label(f.lang.get("login.password"));
        const auto password = gui::text_field("password", f.form.password, field(kFormWidth, true));
        const bool log_in_pressed = gui::button(f.lang.get("login.login"), !busy);
        ImGui::SameLine();
        const bool register_pressed = gui::button(f.lang.get("login.register"), !busy);
        if ((log_in_pressed || (password.submitted && !busy))) send(f, log_in(f.form));
        if (register_pressed) send(f, create_account(f.form));
        if (gui::button(f.lang.get("login.guest"), !busy, kFormWidth)) send(f, play_as_guest(f.form));
        // Room is kept for the status and the notice, so nothing above them moves when they show.
        status_rows(f, kFormWidth);
        std::string scratch;
        if (patch)
            fixed_rows(patch_notice(f, patch, scratch), kFormWidth, patch->missing.empty() ? kNoticeRows : kMissingNoticeRows,
                       gui::weak_colour());
    });
}

// ---- the character list ---------------------------------------------------------------------

void log_out_button(Frame& f) {
    gui::WindowOptions options;
    options.anchored = true;
    options.anchor = ImVec2(f.screen.x - 24, 24);
    options.pivot = ImVec2(1, 0);
    options.title_bar = false;
    options.frame = false;
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    if (gui::begin_window("", "login_back", options) && gui::button(f.lang.get("login.back"), true, 0, 15))
        log_out(f.form);
    gui::end_window();
    ImGui::PopStyleVar();
}

// The part of a portrait cell (192 x 160 image pixels) the figure and its shadow stand in.
constexpr float kCellW = 192, kCellH = 160, kSheetColumns = 9, kSheetRows = 32;
constexpr float kCropX = 48, kCropY = 44, kCropW = 96, kCropH = 108;
constexpr float kFeetY = 140;  // where the shadow lies, in the cell

// The figure at `s` points per image pixel, centred in the card, over its shadow; dark for a
// slot without a character.
void portrait_item(const login_panels::Card& card, ImTextureID texture, float s, int frame, bool lit, bool filled) {
    const ImVec2 size(kCropW * s, kCropH * s);
    card.centre_next(size.x);
    const ImVec2 min = ImGui::GetCursorScreenPos();
    ImGui::Dummy(size);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    gui::fill_ellipse(dl, ImVec2(min.x + size.x / 2, min.y + (kFeetY - kCropY) * s), ImVec2(30 * s, 8 * s),
                      lit ? gui::premultiplied(67, 56, 32, 70) : gui::premultiplied(0, 0, 0, 90));
    if (!texture) return;
    const float left = static_cast<float>(frame) * kCellW + kCropX;
    dl->AddImage(texture, min, ImVec2(min.x + size.x, min.y + size.y),
                 ImVec2(left / (kCellW * kSheetColumns), kCropY / (kCellH * kSheetRows)),
                 ImVec2((left + kCropW) / (kCellW * kSheetColumns), (kCropY + kCropH) / (kCellH * kSheetRows)),
                 filled ? IM_COL32_WHITE : gui::premultiplied(0, 0, 0, 110));
}

void centred_in(const login_panels::Card& card, std::string_view text, ImU32 colour, float size) {
    card.centre_next(gui::measure_text(text, size).x);
    gui::label(text, colour, size);
}

// The most characters a character name may have.
constexpr std::size_t kNameChars = 16;

// The row's cards are as tall as the tallest content of the frame before, so their panels end
// level; `measured` collects this frame's tallest content for the next.
struct CardHeights {
    float tallest = 0, measured = 0;
};

// One slot card: on its panel, the name, the figure and the level of a character; the name
// field and Create in the first free slot; a dark figure in the others.
void slot_card(Frame& f, const login_panels::Card& outer, std::size_t i, SlotKind kind, float s, ImTextureID portrait,
               const panel_kit::PanelArt* art, CardHeights& heights) {
    constexpr float kGap = 4;  // between neighbouring cards
    ImGuiStorage* storage = ImGui::GetStateStorage();
    const ImGuiID lit_key = ImGui::GetID("lit");
    const bool lit = kind == SlotKind::Character && storage->GetBool(lit_key) && !f.form.busy();
    const ImVec2 top_left(outer.left + kGap, ImGui::GetCursorScreenPos().y);
    ImGui::SetCursorScreenPos(top_left);
    const float inner_width = outer.width - 2 * kGap - 2 * gui::zoomed(panel_kit::INSET_MARGIN);
    auto content = [&] {
        const float top = ImGui::GetCursorScreenPos().y;
        const login_panels::Card card{ImGui::GetCursorScreenPos().x, inner_width};
        ImGui::Dummy(ImVec2(inner_width, 0));
        if (kind == SlotKind::Character) {
            const CharacterSummary& c = f.form.session->characters[i];
            centred_in(card, c.name, lit ? IM_COL32_WHITE : kName, 18);
            portrait_item(card, portrait, s, portrait_frame(lit, ImGui::GetTime()), lit, true);
            centred_in(card, f.lang.format("login.level", {{"level", c.level}}), kWeakTitle, 13);
        } else if (kind == SlotKind::NewCharacter) {
            portrait_item(card, portrait, s, 0, false, false);
            const float width = std::min(inner_width, 130 * s - 40);
            card.centre_next(width);
            auto options = field(width, false, f.lang.get("login.new_name"));
            options.max_chars = kNameChars;
            options.show_count = true;
            options.take_keyboard = keyboard_wish("name_wants_keyboard");
            const auto name = gui::text_field("new_name", f.form.new_name, options);
            const std::string_view create = f.lang.get("login.create");
            card.centre_next(gui::measure_text(create).x + ImGui::GetStyle().FramePadding.x * 2);
            const bool pressed = gui::button(create, !f.form.busy());
            if (pressed || (name.submitted && !f.form.busy())) send(f, create_character(f.form));
        } else {
            portrait_item(card, portrait, s, 0, false, false);
            centred_in(card, f.lang.get("login.empty_slot"), kWeakTitle, 15);
        }
        const float natural = ImGui::GetItemRectMax().y - top;
        heights.measured = std::max(heights.measured, natural);
        const float pad = heights.tallest - natural - ImGui::GetStyle().ItemSpacing.y;
        if (pad > 0) ImGui::Dummy(ImVec2(inner_width, pad));
    };
    // The card's panel keeps the world from showing through an empty slot.
    if (art) {
        panel_kit::inset_panel(*art, content);
    } else {
        ImGui::SetCursorScreenPos({top_left.x + gui::zoomed(panel_kit::INSET_MARGIN), top_left.y + gui::zoomed(panel_kit::INSET_MARGIN)});
        ImGui::BeginGroup();
        content();
        ImGui::EndGroup();
    }
    if (kind != SlotKind::Character) return;
    // Only a slot with a character takes clicks, anywhere on its card.
    const auto hit = gui::interact(top_left, ImGui::GetItemRectMax(), "slot");
    storage->SetBool(lit_key, hit.hovered);
    if (hit.clicked) send(f, play_character(f.form, i));
}

void character_list(Frame& f, ImTextureID portrait, const panel_kit::PanelArt* art) {
    gui::fill_rect(gui::background(), ImVec2(0, 0), f.screen, gui::premultiplied(0, 0, 0, 130));
    log_out_button(f);
    if (!f.form.session) return;  // logged out just now

    const float s = static_cast<float>(screen_scale(f.screen.y));
    gui::WindowOptions options;
    options.anchored = true;
    options.anchor = ImVec2(f.screen.x / 2, f.screen.y - 36);
    options.pivot = ImVec2(0.5f, 1.0f);
    options.title_bar = false;
    options.frame = false;
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    if (gui::begin_window("", "characters", options)) {
        gui::TabThroughButtons tab_through_buttons;
        const float card_width = 130 * s;
        ImGui::Dummy(ImVec2(login_panels::kCardSlots * card_width, 0));
        centred_label(f.lang.get("login.characters"), kWeakTitle, 15);
        // Room is kept for the status, so the cards and their buttons stay put when it shows.
        status_rows(f, login_panels::kCardSlots * card_width);
        ImGui::Dummy(ImVec2(0, 6));
        const auto kinds = slot_kinds(f.form.session->characters.size());
        ImGuiStorage* storage = ImGui::GetStateStorage();
        const ImGuiID tallest_key = ImGui::GetID("tallest_card");
        CardHeights heights{storage->GetFloat(tallest_key), 0};
        login_panels::slot_row(f.form.session->characters, card_width,
                               [&](const login_panels::Card& card, std::size_t i, const CharacterSummary*) {
                                   if (f.form.session) slot_card(f, card, i, kinds[i], s, portrait, art, heights);
                               });
        storage->SetFloat(tallest_key, heights.measured);
    }
    gui::end_window();
    ImGui::PopStyleVar();
}

}  // namespace

// ---- draw_form --------------------------------------------------------------------------------

void draw_form(engine::World& world) {
    if (!ImGui::GetCurrentContext() || !world.has_resource<LoginForm>() || !world.has_resource<shared::lang::Lang>())
        return;
    auto& form = world.resource_mut<LoginForm>();
    const auto* patch = world.get_resource<patcher::PatchStatus>();
    const Screen screen = screen_of(form, patch);
    if (screen == Screen::Nothing) return;
    const AccountAccess fallback_access;
    const auto* access = world.get_resource<AccountAccess>();
    Frame f{form, world.resource<shared::lang::Lang>(), access ? *access : fallback_access, ImGui::GetIO().DisplaySize};
    switch (screen) {
        case Screen::UpdateRequired: update_notice(f, *patch->update_page); break;
        case Screen::Blocked: blocked_notice(f, *patch->blocked); break;
        case Screen::Login: login_window(f, patch); break;
        case Screen::Characters: {
            ImTextureID portrait = nullptr;
            if (const auto* p = world.get_resource<Portrait>()) portrait = engine::gui_texture_id(world, p->image);
            character_list(f, portrait, world.get_resource<panel_kit::PanelArt>());
            break;
        }
        case Screen::Nothing: break;
    }
}

}  // namespace client::login
