// The login screen's windows, laid out anew each frame in the immediate-mode pass: the two patch
// notices, the login window and the character list. Every action goes through the login flow's
// form rules and send_request.
//
// Sections: shared pieces · the anchored windows · the character list · draw_form.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

#include "client/login/login_plugin.hpp"
#include "client/login/login_screen.hpp"
#include "engine/imgui/gui.hpp"
#include "engine/imgui/painting.hpp"
#include "engine/imgui/widgets.hpp"
#include "engine/render/render.hpp"
#include "engine/log.hpp"
#include "os/web.hpp"
#include "shared/lang.hpp"

namespace client::login {
namespace {

namespace gui = engine::imgui;

const ImU32 kWeakTitle = gui::rgb(0x9E8F78);
const ImU32 kError = gui::rgb(0xF07864);
const ImU32 kGameTitle = gui::rgb(0xE8C476);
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

// Text centred on the window's content, on its own line.
void centred_label(std::string_view text, ImU32 colour, float size) {
    const ImVec2 sz = gui::measure_text(text, size);
    const float room = ImGui::GetContentRegionAvail().x;
    if (room > sz.x) ImGui::SetCursorPosX(ImGui::GetCursorPosX() + (room - sz.x) / 2);
    gui::label(text, colour, size);
}

void status_line(const Frame& f) {
    if (f.form.busy()) {
        gui::label(f.lang.get("login.busy"));
    } else if (f.form.error) {
        // An error that is no language key is a description, shown as it is.
        gui::label(f.lang.get(*f.form.error), kError);
    }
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

void login_window(Frame& f, const patcher::PatchStatus* patch) {
    anchored_window(f, "login.title", "login", [&] {
        centred_label(f.lang.get("game.title"), kGameTitle, 30);
        ImGui::Dummy(ImVec2(0, 4 - ImGui::GetStyle().ItemSpacing.y));
        const bool busy = f.form.busy();
        gui::label(f.lang.get("login.username"));
        gui::text_field("username", f.form.username, field(240));
        gui::label(f.lang.get("login.password"));
        const auto password = gui::text_field("password", f.form.password, field(240, true));
        const bool log_in_pressed = gui::button(f.lang.get("login.login"), !busy);
        ImGui::SameLine();
        const bool register_pressed = gui::button(f.lang.get("login.register"), !busy);
        if ((log_in_pressed || (password.submitted && !busy))) send(f, log_in(f.form));
        if (register_pressed) send(f, create_account(f.form));
        if (gui::button(f.lang.get("login.guest"), !busy, 240)) send(f, play_as_guest(f.form, [] { return load_guest_account(); }));
        status_line(f);
        if (patch) {
            if (patch->updated != 0)
                gui::label_weak(f.lang.format("patch.updated", {{"count", patch->updated}}));
            else if (patch->offline)
                gui::label_weak(f.lang.get("patch.offline"));
        }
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

struct SlotGeometry {
    float s;           // the screen scale
    ImVec2 top_left;   // of the slot's rectangle
    float width() const { return 130 * s; }
    float height() const { return 100 * s + 26; }
    float cx() const { return top_left.x + width() / 2; }
    float u() const { return top_left.y + 26; }
};

void paint_portrait(ImDrawList* dl, ImTextureID texture, const SlotGeometry& g, int frame, bool filled) {
    if (!texture) return;
    const ImVec2 size(192 * g.s, 160 * g.s);
    const ImVec2 min(g.cx() - size.x / 2, g.u() - 48 * g.s);
    const float f = static_cast<float>(frame);
    dl->AddImage(texture, min, ImVec2(min.x + size.x, min.y + size.y), ImVec2(f / 9, 0), ImVec2((f + 1) / 9, 1.0f / 32),
                 filled ? IM_COL32_WHITE : gui::premultiplied(0, 0, 0, 110));
}

// Text centred on cx with its bottom at `bottom`.
void text_above(ImDrawList* dl, std::string_view text, float cx, float bottom, ImU32 colour, float size) {
    const ImVec2 sz = gui::measure_text(text, size);
    gui::paint_text(dl, text, ImVec2(cx - sz.x / 2, bottom - sz.y), colour, size);
}

// Puts the cursor so an item `width` wide is centred on cx.
void centre_next(float cx, float width) {
    ImGui::SetCursorScreenPos(ImVec2(cx - width / 2, ImGui::GetCursorScreenPos().y));
}

void slot(Frame& f, std::size_t i, SlotKind kind, const SlotGeometry& g, ImTextureID portrait) {
    ImDrawList* dl = ImGui::GetWindowDrawList();
    // The portrait and the name reach above the slot and the window.
    dl->PushClipRectFullScreen();
    const ImVec2 max(g.top_left.x + g.width(), g.top_left.y + g.height());
    bool lit = false;
    ImGui::ItemSize(ImVec2(g.width(), g.height()));
    if (kind == SlotKind::Character) {
        // Only a slot with a character takes clicks.
        const auto hit = gui::interact(g.top_left, max, "slot");
        lit = hit.hovered && !f.form.busy();
        if (hit.clicked) send(f, play_character(f.form, i));
    }
    gui::fill_ellipse(dl, ImVec2(g.cx(), g.u() + 92 * g.s), ImVec2(30 * g.s, 8 * g.s),
                      lit ? gui::premultiplied(67, 56, 32, 70) : gui::premultiplied(0, 0, 0, 90));
    paint_portrait(dl, portrait, g, portrait_frame(lit, ImGui::GetTime()), kind == SlotKind::Character);
    if (kind == SlotKind::Character) {
        const CharacterSummary& c = f.form.session->characters[i];
        text_above(dl, c.name, g.cx(), g.u() - 2, lit ? IM_COL32_WHITE : kName, 18);
        const std::string level = f.lang.format("login.level", {{"level", c.level}});
        centre_next(g.cx(), gui::measure_text(level, 13).x);
        gui::label(level, kWeakTitle, 13);
    } else if (kind == SlotKind::NewCharacter) {
        const float width = 130 * g.s - 40;
        centre_next(g.cx(), width);
        const auto name = gui::text_field("new_name", f.form.new_name, field(width, false, f.lang.get("login.new_name")));
        const std::string_view create = f.lang.get("login.create");
        centre_next(g.cx(), gui::measure_text(create).x + ImGui::GetStyle().FramePadding.x * 2);
        const bool pressed = gui::button(create, !f.form.busy());
        if (pressed || (name.submitted && !f.form.busy())) send(f, create_character(f.form));
    } else {
        text_above(dl, f.lang.get("login.empty_slot"), g.cx(), g.u() - 2, kWeakTitle, 15);
    }
    dl->PopClipRect();
}

void character_list(Frame& f, ImTextureID portrait) {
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
        centred_label(f.lang.get("login.characters"), kWeakTitle, 15);
        status_line(f);
        ImGui::Dummy(ImVec2(3 * 130 * s, 6 - ImGui::GetStyle().ItemSpacing.y));
        const auto kinds = slot_kinds(f.form.session->characters.size());
        const ImVec2 row = ImGui::GetCursorScreenPos();
        for (std::size_t i = 0; i < kSlots; ++i) {
            const SlotGeometry g{s, ImVec2(row.x + static_cast<float>(i) * 130 * s, row.y)};
            ImGui::SetCursorScreenPos(g.top_left);
            ImGui::PushID(static_cast<int>(i));
            ImGui::BeginGroup();
            slot(f, i, kinds[i], g, portrait);
            ImGui::EndGroup();
            ImGui::PopID();
            if (!f.form.session) break;  // a click cannot log out, but keep the list safe
        }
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
            character_list(f, portrait);
            break;
        }
        case Screen::Nothing: break;
    }
}

}  // namespace client::login
