/*
 * Drives the application one update per window frame and paints its status line and loading
 * curtain with text shaped by the host's fonts. The window opens first and the font is registered
 * with it next, since both painters lay out text in that family. Within a frame the update
 * precedes painting, so the drawing shows the state just computed. Screenshot and exit requests
 * are then read from the application and passed to the host, and the loop ends when the host
 * begins no further frame.
 */
#include "client/shell_window.hpp"

#include <cstdio>

#include "client/app.hpp"
#include "client/loading.hpp"
#include "engine/imgui/gui.hpp"
#include "shared/data_pack.hpp"
#include "window/host.hpp"

namespace client::shell_window {
namespace {

constexpr std::string_view kFamily = "proportional";
constexpr float kStatusSize = 16.0f;
constexpr float kStatusTop = 14.0f;

ImU32 rgba(const loading::Rgba& c) { return IM_COL32(c.r, c.g, c.b, c.a); }

// Draws nothing unless exactly one entity matches, so two status lines never print over each
// other; an empty text is skipped as well.
void paint_status(window::text::Fonts& fonts, engine::World& world, ImVec2 screen) {
    auto lines = world.query<const app::StatusLine, engine::With<app::StatusText>>();
    if (lines.count() != 1) return;
    for (const app::StatusLine& line : lines) {
        if (line.text.empty()) return;
        const auto& l = fonts.layout(kFamily, kStatusSize, line.text);
        const ImVec2 at((screen.x - l.width) / 2, kStatusTop);
        ImDrawList* dl = ImGui::GetBackgroundDrawList();
        // The shadow goes first, 4 right and 4 down, so the white text covers it where they
        // overlap.
        fonts.draw(dl, l, ImVec2(at.x + 4, at.y + 4), IM_COL32(0, 0, 0, 191));
        fonts.draw(dl, l, at, IM_COL32(255, 255, 255, 255));
    }
}

void paint_curtain(window::text::Fonts& fonts, const loading::Loading& curtain, const shared::lang::Lang& lang,
                   float now, ImVec2 screen, window::host::Host& host) {
    const auto p = loading::plan(curtain, now, screen.x, screen.y);
    if (!p) return;
    ImDrawList* dl = ImGui::GetForegroundDrawList();
    // The cover must precede the title, text and dots, or it would hide them. The foreground list
    // keeps all of it above the immediate-mode windows.
    dl->AddRectFilled(ImVec2(0, 0), screen, rgba(p->cover));
    const auto& title = fonts.layout(kFamily, loading::kTitleSize, lang.get("loading.title"));
    fonts.draw(dl, title, ImVec2(p->title_cx - title.width / 2, p->title_cy - title.height / 2), rgba(p->title_colour));
    if (curtain.text) {
        const auto& text = fonts.layout(kFamily, loading::kTextSize, *curtain.text, p->wrap_width);
        if (!text.glyphs.empty())
            fonts.draw(dl, text, ImVec2(p->title_cx - text.width / 2, p->text_top), rgba(p->text_colour));
    }
    if (p->draw_dots) {
        for (std::size_t i = 0; i < p->dots.size(); ++i)
            dl->AddCircleFilled(ImVec2(p->dots[i][0], p->dots[i][1]), loading::kDotRadius, rgba(p->dot_colours[i]), 16);
        host.repaint_after(0.0);
    }
}

}  // namespace

int run(engine::App& app) {
    // The font's bytes outlive the host whose fonts use them.
    const auto font = shared::read_data_file("fonts/Kanit-Regular.ttf");
    auto opened = window::host::Host::open({"Dunmarsh Online", 1280, 720, true, IM_COL32(0, 0, 0, 255)});
    if (!opened) {
        std::fprintf(stderr, "cannot open the window: %s\n", opened.error().c_str());
        return 1;
    }
    window::host::Host& host = **opened;
    if (!font)
        std::fprintf(stderr, "cannot read fonts/Kanit-Regular.ttf: %s\n", font.error().message.c_str());
    else if (auto st = host.fonts().add_font("kanit", std::as_bytes(std::span(font->data(), font->size()))); !st)
        std::fprintf(stderr, "font: %s\n", st.error().c_str());
    else
        (void)host.fonts().set_family(std::string(kFamily), {"kanit"});
    // A font that is missing or rejected is reported but not fatal: the loop still runs, with both
    // painters skipped.
    const bool has_text = host.fonts().has_family(kFamily);
    // The immediate-mode windows (the login screen among them) shape their texts here too.
    if (has_text) engine::imgui::set_text({&host.fonts(), std::string(kFamily), 16, 22, 13, 1});

    std::optional<std::string> saving;  // a screenshot asked for, arriving next frame
    int code = 0;
    while (host.begin_frame()) {
        app.update();
        engine::World& world = app.world();
        const ImVec2 screen = host.size();
        if (has_text) {
            paint_status(host.fonts(), world, screen);
            if (world.has_resource<loading::Loading>() && world.has_resource<shared::lang::Lang>())
                paint_curtain(host.fonts(), world.resource<loading::Loading>(), world.resource<shared::lang::Lang>(),
                              static_cast<float>(world.resource<engine::Time>().elapsed_secs()), screen, host);
        }
        // Exchanging the path for nullopt passes each request to the host once; `saving` then
        // holds the path until a picture arrives.
        if (auto& request = world.resource_mut<app::ShotRequest>(); request.path) {
            host.request_screenshot();
            saving = std::exchange(request.path, std::nullopt);
        }
        if (saving)
            if (auto picture = host.take_screenshot()) {
                if (auto st = window::image::write_png(*saving, *picture); !st)
                    std::fprintf(stderr, "cannot write the screenshot %s: %s\n", saving->c_str(), st.error().c_str());
                // Cleared after a failed write too, so the write is not retried.
                saving.reset();
            }
        if (auto exit = app.exit_requested()) {
            // No break here: the current frame still has to reach end_frame, and begin_frame is
            // what ends the loop.
            code = exit->code;
            host.request_close();
        }
        host.repaint_after(1.0 / 60.0);
        host.end_frame();
    }
    // Drops the pointer to the host's fonts before `opened` is destroyed on return.
    engine::imgui::set_text({});
    return code;
}

}  // namespace client::shell_window
