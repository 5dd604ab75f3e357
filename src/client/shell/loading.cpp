/*
 * Turns the state of the player, the link and the pictures into a curtain over the screen, in
 * steps that share the Loading resource. In Update a Scene is gathered from the world, decide sets
 * or clears the status text from it, and fade then moves the opacity towards what that text asks
 * for. In the Gui pass plan turns opacity and clock into colours and places, and paint draws them,
 * on the foreground list or as a window with two buttons. decide, fade, plan and choose take plain
 * values and make no queries or ImGui calls, so they can be run without a window.
 */
#include "client/shell/loading.hpp"

#include <algorithm>
#include <cmath>

#include "client/actors/player.hpp"
#include "client/login/leave_play.hpp"
#include "client/login/reconnect.hpp"
#include "engine/imgui/widgets.hpp"
#include "engine/scene/asset_server.hpp"
#include "engine/scene/sprite.hpp"
#include "engine/imgui/gui.hpp"
#include "engine/log.hpp"
#include "engine/render/render.hpp"
#include "engine/ui/node.hpp"
#include "window/host.hpp"
#include "net/link.hpp"
#include "shared/movement.hpp"

namespace client::loading {

// Sets full opacity itself instead of leaving it to fade, so the cover is opaque at once. With now
// = 10 the text holds until 10.45 and waits for pictures until 14 at the latest; another call
// starts both periods afresh.
void show_curtain(Loading& loading, float now, std::string_view key) {
    engine::log::info("client::loading", "loading screen: {}", key);
    loading.key = key;
    loading.hold_until = now + kHoldSecs;
    loading.give_up_at = now + kGiveUpSecs;
    loading.alpha = 1.0f;
}

// Compares the scene with what the previous call left in had_player, last_x and last_y, so it
// expects one call per frame, in order. The player's appearance or jump raises the curtain first;
// the link's phase then picks the text.
void decide(Loading& loading, const Scene& scene, const shared::lang::Lang& lang) {
    const float now = scene.now;
    if (scene.player) {
        const auto [x, y] = *scene.player;
        // A player seen after a frame without one counts as entering whatever the distance, so an
        // old position is not compared. Otherwise a step of (200, 200) in one frame is about 283,
        // over 256, and counts as travel; exactly 256 does not.
        if (!loading.had_player)
            show_curtain(loading, now, "loading.entering");
        else if (std::hypot(x - loading.last_x, y - loading.last_y) > kTravelDistance)
            show_curtain(loading, now, "loading.travel");
        // Stored after the comparison above, which needs the previous frame's position.
        loading.had_player = true;
        loading.last_x = x;
        loading.last_y = y;
    } else {
        // Forgetting the player makes the next one raise the entering curtain again.
        loading.had_player = false;
    }
    // Set here and not cleared again by decide, so a final curtain stands even if the phase
    // changes afterwards.
    if (reconnect::is_final(scene.link)) loading.final = true;

    using reconnect::Phase;
    // paint reads this to choose whether the curtain holds the pointer.
    loading.rejoining = scene.link == Phase::Waiting || scene.link == Phase::Requesting;
    std::optional<std::string> text;
    switch (scene.link) {
        case Phase::Waiting:
        case Phase::Requesting: {
            // The sign is tested before the cast because a float of -1 or less has no defined
            // unsigned value. The cast drops the fraction: an age of 179.9 becomes 179 and still
            // reads as a restart, 180.0 does not.
            const bool restarting = scene.restart_notice_age && *scene.restart_notice_age >= 0.0f &&
                                    static_cast<std::uint32_t>(*scene.restart_notice_age) < kRestartNoticeSecs;
            text = lang.format(restarting ? "loading.restarting" : "loading.reconnecting",
                               {{"n", scene.attempt}});
            break;
        }
        case Phase::Outdated: text = std::string(lang.get("loading.outdated")); break;
        case Phase::Expired: text = std::string(lang.get("loading.expired")); break;
        case Phase::Kicked: text = std::string(lang.get("loading.kicked")); break;
        // A live link still shows the entering text while a client exists without a player.
        // Otherwise the key of the last show_curtain stays for the hold time, then for as long as
        // pictures load, up to give_up_at. After that the text stays empty and the curtain falls.
        case Phase::Live:
            if (!scene.player && scene.client_exists)
                text = std::string(lang.get("loading.entering"));
            else if (now < loading.hold_until || (now < loading.give_up_at && scene.images_loading))
                text = std::string(lang.get(loading.key));
            break;
    }
    loading.text = std::move(text);
}

// A full rise takes 1/8 s and a full fall 1/3 s: with dt = 0.1 a fall goes from 1 to 0.7. The
// limits keep alpha within 0 to 1 however long the frame was.
void fade(Loading& loading, float dt) {
    loading.alpha = loading.text ? std::min(loading.alpha + kRiseRate * dt, 1.0f)
                                 : std::max(loading.alpha - kFallRate * dt, 0.0f);
}

std::optional<Plan> plan(const Loading& loading, float now, float screen_w, float screen_h) {
    // Negated so that a NaN opacity gives no plan either.
    if (!(loading.alpha > 0.0f)) return std::nullopt;
    // Every colour below carries this alpha or a part of it, so the whole curtain fades as one;
    // 0.5 gives 127.5, cut to 127.
    const auto a = static_cast<std::uint8_t>(std::clamp(loading.alpha * 255.0f, 0.0f, 255.0f));
    const float cx = screen_w / 2.0f, cy = screen_h / 2.0f;
    const Rgba title{237, 219, 184, a};
    const Rgba body{199, 181, 153, a};
    Plan p{};
    p.cover = {14, 11, 9, a};
    p.title_cx = cx;
    p.title_cy = cy - 34.0f;
    p.title_colour = title;
    p.text_top = cy + 6.0f;
    // Leaves 32 pixels on each side, within 200 to 560: a screen 400 wide wraps at 336, one 800
    // wide at 560, one 200 wide at 200.
    p.wrap_width = std::min(std::max(screen_w - 64.0f, 200.0f), 560.0f);
    p.text_colour = body;
    p.draw_dots = !loading.final;
    // The lit dot moves on three times a second: at now = 1.5 the floor of 4.5 is 4, and 4 modulo
    // 3 lights the middle dot.
    const auto lit = static_cast<int>(std::fmod(std::floor(now * 3.0f), 3.0f));
    for (int i = 0; i < 3; ++i) {
        p.dots[static_cast<std::size_t>(i)] = {cx + 16.0f * static_cast<float>(i - 1), cy + 56.0f};
        // An unlit dot has a quarter of the current alpha, 63 when the curtain is opaque.
        p.dot_colours[static_cast<std::size_t>(i)] =
            i == lit ? title : Rgba{body.r, body.g, body.b, static_cast<std::uint8_t>(a / 4)};
    }
    return p;
}

// A click wins over the keys and also moves the choice. A press is answered before next is looked
// at, so Enter and Tab in the same frame press the button already chosen, not the other one.
std::optional<CurtainButton> choose(Loading& loading, const CurtainInput& input) {
    if (input.clicked) {
        loading.chosen = *input.clicked;
        return input.clicked;
    }
    if (input.press) return loading.chosen;
    if (input.next) loading.chosen = loading.chosen == CurtainButton::Login ? CurtainButton::Quit : CurtainButton::Login;
    return std::nullopt;
}

namespace {

// Whether any sprite's picture is still on its way from the asset server.
bool images_loading(const engine::AssetServer* assets, engine::Query<const engine::Sprite>& sprites) {
    // Without an asset server there is no load state to wait for, so the curtain does not linger
    // for pictures.
    if (!assets) return false;
    for (const engine::Sprite& sprite : sprites)
        if (assets->load_state(sprite.image) == engine::LoadState::Loading) return true;
    return false;
}

void decide_system(engine::ResMut<Loading> loading, engine::Res<engine::Time> time,
                   engine::Res<reconnect::Link> link, engine::Res<reconnect::RestartNotice> notice,
                   engine::Res<shared::lang::Lang> lang,
                   engine::Query<const shared::Position, engine::With<player::LocalPlayer>> players,
                   engine::Query<engine::Entity, engine::With<net::ClientMarker>> clients,
                   engine::Query<const engine::Sprite> sprites, engine::OptRes<engine::AssetServer> assets) {
    Scene scene;
    scene.now = static_cast<float>(time->elapsed_secs());
    // Several local players count as none, just like an empty query, so decide gets a position
    // only when it is unambiguous.
    if (players.count() == 1)
        for (const shared::Position& p : players) scene.player = {{p.x, p.y}};
    scene.client_exists = clients.count() > 0;
    scene.link = link->phase;
    scene.attempt = link->attempt;
    // Stays empty without a notice time, which decide reads as an ordinary reconnection.
    if (notice->at) scene.restart_notice_age = std::chrono::duration<float>(time->elapsed - *notice->at).count();
    scene.images_loading = images_loading(assets ? &*assets : nullptr, sprites);
    decide(*loading, scene, *lang);
}

void fade_system(engine::ResMut<Loading> loading, engine::Res<engine::Time> time) {
    fade(*loading, time->delta_secs());
}

ImU32 rgba(const Rgba& c) { return IM_COL32(c.r, c.g, c.b, c.a); }

// The false turns off key repeat, so a held Tab moves the choice once instead of flicking it back
// and forth.
bool pressed(ImGuiKey key) { return ImGui::IsKeyPressed(ImGui::GetKeyIndex(key), false); }

CurtainInput keys_of_this_frame() {
    CurtainInput in;
    for (ImGuiKey k : {ImGuiKey_Tab, ImGuiKey_LeftArrow, ImGuiKey_RightArrow, ImGuiKey_UpArrow, ImGuiKey_DownArrow})
        in.next = in.next || pressed(k);
    for (ImGuiKey k : {ImGuiKey_Enter, ImGuiKey_KeyPadEnter, ImGuiKey_Space}) in.press = in.press || pressed(k);
    return in;
}

constexpr float kButtonWidth = 220.0f;
constexpr float kButtonGap = 16.0f;

// The cover, the title and the text on `dl`; the text's bottom edge.
float paint_cover(ImDrawList* dl, const Plan& p, const Loading& loading, ImVec2 screen, const shared::lang::Lang& lang,
                  window::text::Fonts* fonts, const std::string& family) {
    // Drawn first so that the title and text land on top of it, and drawn even when the font
    // family is missing.
    dl->AddRectFilled(ImVec2(0, 0), screen, rgba(p.cover));
    float bottom = p.text_top;
    if (!fonts || !fonts->has_family(family)) return bottom;
    const auto& title = fonts->layout(family, kTitleSize, lang.get("loading.title"));
    fonts->draw(dl, title, ImVec2(p.title_cx - title.width / 2, p.title_cy - title.height / 2), rgba(p.title_colour));
    if (loading.text) {
        const auto& text = fonts->layout(family, kTextSize, *loading.text, p.wrap_width);
        // Only text with glyphs moves the bottom edge down; without any, the final curtain's
        // buttons move up towards text_top.
        if (!text.glyphs.empty()) {
            fonts->draw(dl, text, ImVec2(p.title_cx - text.width / 2, p.text_top), rgba(p.text_colour));
            bottom += text.height;
        }
    }
    return bottom;
}

// A final curtain: a window over the whole screen, focused every frame so that it stays in front
// and takes every click, with the two buttons under the text.
std::optional<CurtainButton> paint_final(Loading& loading, const Plan& p, ImVec2 screen, const shared::lang::Lang& lang,
                                         window::text::Fonts* fonts, const std::string& family) {
    // Position, size and focus apply to the next Begin, so they have to be set before it.
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(screen);
    ImGui::SetNextWindowFocus();
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                   ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBackground |
                                   ImGuiWindowFlags_NoNav;
    // Read straight from the keyboard, since NoNav switches off ImGui's own key navigation for
    // this window.
    CurtainInput input = keys_of_this_frame();
    if (ImGui::Begin("###loading_curtain", nullptr, flags)) {
        const float bottom = paint_cover(ImGui::GetWindowDrawList(), p, loading, screen, lang, fonts, family);
        // Centres the pair: 220 + 16 + 220 is 456, from 228 left of the middle to 228 right of it.
        ImGui::SetCursorScreenPos(ImVec2(p.title_cx - kButtonWidth - kButtonGap / 2, bottom + 28.0f));
        const std::pair<CurtainButton, std::string_view> buttons[] = {
            {CurtainButton::Login, lang.get("loading.to_login")}, {CurtainButton::Quit, lang.get("loading.quit")}};
        for (const auto& [which, label] : buttons) {
            if (which != CurtainButton::Login) ImGui::SameLine(0, kButtonGap);
            if (engine::imgui::button(label, true, kButtonWidth)) input.clicked = which;
            // The outline shows the choice as it stood before this frame's input, because choose
            // runs after the buttons are drawn; a change is seen on the next frame.
            if (which == loading.chosen) {
                const ImVec2 lo = ImGui::GetItemRectMin(), hi = ImGui::GetItemRectMax();
                ImGui::GetWindowDrawList()->AddRect(ImVec2(lo.x - 3, lo.y - 3), ImVec2(hi.x + 3, hi.y + 3),
                                                    rgba(p.title_colour), ImGui::GetStyle().FrameRounding + 2, 0, 2.0f);
            }
        }
    }
    // ImGui wants End even when Begin returned false, and the pop has to match the two pushes
    // above.
    ImGui::End();
    ImGui::PopStyleVar(2);
    return choose(loading, input);
}

// A rejoining curtain holds the pointer: an empty window over the whole screen, in front of every
// other, so nothing of the stale world under it is hovered (a bag slot's tooltip would show
// through it) or clicked. The short curtains of entering and travel leave it: a click as they
// fade is meant for the world coming into view.
void hold_pointer(ImVec2 screen) {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(screen);
    ImGui::SetNextWindowFocus();
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                   ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBackground |
                                   ImGuiWindowFlags_NoNav;
    ImGui::Begin("###loading_cover", nullptr, flags);
    ImGui::End();
}

// Over everything: on the immediate-mode foreground, or as the final curtain's window; in the
// interface's default family. Without a window host there is no text to draw, but a final
// curtain's buttons still answer.
void paint(engine::ResMut<Loading> loading, engine::Res<engine::Time> time, engine::Res<shared::lang::Lang> lang,
           engine::OptRes<engine::WindowHost> host, engine::Res<engine::ui::DefaultFont> font,
           engine::MessageWriter<leave_play::BackToLogin> back, engine::MessageWriter<engine::AppExit> exit) {
    window::text::Fonts* fonts = host && host->host ? &host->host->fonts() : nullptr;
    const ImVec2 screen = ImGui::GetIO().DisplaySize;
    // No plan means fully faded: nothing is drawn and no window is put in the pointer's way.
    const auto p = plan(*loading, static_cast<float>(time->elapsed_secs()), screen.x, screen.y);
    if (!p) return;
    if (loading->final) {
        const auto pressed = paint_final(*loading, *p, screen, *lang, fonts, font->family);
        if (pressed == CurtainButton::Login) {
            back.write(leave_play::BackToLogin{});
        } else if (pressed == CurtainButton::Quit) {
            engine::log::info("client::loading", "quit chosen on the curtain that ended play");
            exit.write(engine::AppExit{0});
        }
        return;
    }
    // Comes before the font test, so the pointer is held even when nothing can be drawn.
    if (loading->rejoining) hold_pointer(screen);
    if (!fonts) return;
    // ImGui draws this list above its windows, so the cover hides open panels too.
    ImDrawList* dl = ImGui::GetForegroundDrawList();
    (void)paint_cover(dl, *p, *loading, screen, *lang, fonts, font->family);
    if (p->draw_dots)
        for (std::size_t i = 0; i < p->dots.size(); ++i)
            dl->AddCircleFilled(ImVec2(p->dots[i][0], p->dots[i][1]), kDotRadius, rgba(p->dot_colours[i]), 16);
}

}  // namespace

void LoadingPlugin::build(engine::App& app) const {
    app.init_resource<Loading>();
    app.init_resource<reconnect::Link>().init_resource<reconnect::RestartNotice>();
    // Chained so that fade acts on the text chosen in the same frame; the other way round, the
    // opacity would follow one frame late.
    app.add_systems(engine::Schedule::Update, engine::systems(decide_system, fade_system).chain());
    app.init_resource<engine::ui::DefaultFont>();
    // paint calls ImGui from its first lines, which needs a context, hence the condition.
    app.add_systems(engine::Schedule::Gui, engine::systems(paint).run_if(engine::imgui::gui_context_exists));
}

}  // namespace client::loading
