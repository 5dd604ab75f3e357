// The broken-install window: its own small window on the window host, texts from the built-in
// tables, the font read straight from the assets folder.
#include <cstdio>
#include <fstream>
#include <sstream>

#include "client/shell/broken.hpp"
#include "os/web.hpp"
#include "shared/env.hpp"
#include "window/host.hpp"
#include "window/text.hpp"

namespace client::broken {
namespace {

constexpr float kMaxWidth = 640.0f;
constexpr float kPad = 16.0f;
constexpr float kTitleSize = 22.0f;
constexpr float kBodySize = 16.0f;
constexpr ImU32 kText = IM_COL32(237, 226, 206, 255);
constexpr ImU32 kLink = IM_COL32(120, 180, 255, 255);

std::optional<std::string> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream s;
    s << in.rdbuf();
    // The stream being read is tested, not s: an empty file sets the fail bit on s alone and so
    // gives an empty string, not a failure.
    if (!in.good() && !in.eof()) return std::nullopt;
    return std::move(s).str();
}

// Text drawn shaped with the game's font when it loaded, else with the toolkit's own.
struct Writer {
    // Borrowed from the window host, so a Writer must not outlive it.
    window::text::Fonts& fonts;
    bool shaped;

    // Draws at the cursor, wrapped to `width`, and moves the cursor below it; returns the size.
    ImVec2 text(std::string_view s, float size, float width, ImU32 colour) {
        const ImVec2 at = ImGui::GetCursorScreenPos();
        if (!shaped) {
            ImGui::PushStyleColor(ImGuiCol_Text, colour);
            // The wrap position is measured from the window's left edge, not from the cursor,
            // hence the sum.
            ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + width);
            ImGui::TextUnformatted(s.data(), s.data() + s.size());
            ImGui::PopTextWrapPos();
            ImGui::PopStyleColor();
            return ImGui::GetItemRectSize();
        }
        const auto& l = fonts.layout("proportional", size, s, width);
        fonts.draw(ImGui::GetWindowDrawList(), l, at, colour);
        // Drawing into the draw list does not move the cursor or count towards the window's size;
        // the dummy item reserves that space. Its sides are at least 1, while the size returned
        // may be 0 for empty text.
        ImGui::Dummy(ImVec2(std::max(1.0f, l.width), std::max(1.0f, l.height)));
        return ImVec2(l.width, l.height);
    }
};

}  // namespace

int run(const Broken& broken) {
    // Read before the host exists: the bytes must outlive the fonts that use them.
    const auto font = read_file(shared::assets_dir() + "/fonts/Kanit-Regular.ttf");
    auto host = window::host::Host::open({"Dunmarsh Online", 720, 300, false, IM_COL32(24, 21, 19, 255)});
    if (!host) {
        std::fprintf(stderr, "cannot open the window: %s\n", host.error().c_str());
        // Without a window the program still ends with the broken-install status.
        return kBrokenExit;
    }
    window::host::Host& h = **host;
    // The installed font when it is whole, else the program's own face: both draw Thai.
    bool shaped = font && h.fonts().add_font("kanit", std::as_bytes(std::span(font->data(), font->size()))) &&
                  h.fonts().set_family("proportional", {"kanit"});
    // Tried only if the installed font was not read, added or made the family. If this fails too,
    // shaped stays false and Writer falls back to the toolkit's font.
    if (!shaped)
        shaped = h.fonts().add_font("builtin", window::text::builtin_font()) &&
                 h.fonts().set_family("proportional", {"builtin"});
    Writer w{h.fonts(), shaped};
    const std::string title(broken.lang.get("patch.blocked_title"));
    const std::string body = message(broken);
    const std::string quit(broken.lang.get("patch.quit"));
    const auto shot = shared::env_text("TOVEL_SHOT");
    bool shot_requested = false;
    int code = kBrokenExit;

    while (h.begin_frame()) {
        const ImVec2 screen = h.size();
        // Taken anew each frame from the current size: at 720 wide, 720 - 32 = 688 is cut to 640;
        // at 500 wide the result is 468.
        const float width = std::min(kMaxWidth, screen.x - 2 * kPad);
        // The pivot of one half centres the panel whatever height its text gives it.
        ImGui::SetNextWindowPos(ImVec2(screen.x / 2, screen.y / 2), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
        ImGui::SetNextWindowSizeConstraints(ImVec2(0, 0), ImVec2(width, screen.y));
        ImGui::Begin("broken", nullptr,
                     ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                         ImGuiWindowFlags_AlwaysAutoResize);
        // Text wraps inside the padding: with 8 on each side, 640 leaves 624.
        const float inner = width - 2 * ImGui::GetStyle().WindowPadding.x;
        w.text(title, kTitleSize, inner, kText);
        ImGui::Dummy(ImVec2(1, 8));
        w.text(body, kBodySize, inner, kText);
        ImGui::PushID("page");
        const ImVec2 link_at = ImGui::GetCursorScreenPos();
        const ImVec2 link = w.text(broken.page, kBodySize, inner, kLink);
        // The cursor goes back to where the link text began, so that the invisible button covers
        // exactly that text. The button's sides are kept at 1 or more because the toolkit does not
        // accept a zero size.
        ImGui::SetCursorScreenPos(link_at);
        if (ImGui::InvisibleButton("link", ImVec2(std::max(1.0f, link.x), std::max(1.0f, link.y)))) {
            // A failure is only logged; the window stays open with the address still readable.
            if (auto st = os::web::open_page(broken.page); !st)
                std::fprintf(stderr, "cannot open %s: %s\n", broken.page.c_str(), st.error().c_str());
        }
        // This asks about the last item, so it has to come directly after the link's button.
        if (ImGui::IsItemHovered()) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
        ImGui::PopID();
        ImGui::Dummy(ImVec2(1, 12));
        // The button's own label would be drawn unshaped; the shaped text goes over a blank one.
        const auto& label = h.fonts().layout("proportional", kBodySize, quit);
        // The label gets 24 of width and 10 of height around it, with a minimum width of 80: a
        // label 30 wide gives 80, one 70 wide gives 94.
        const ImVec2 button(std::max(80.0f, (shaped ? label.width : ImGui::CalcTextSize(quit.c_str()).x) + 24),
                            (shaped ? label.height : ImGui::GetTextLineHeight()) + 10);
        const ImVec2 button_at = ImGui::GetCursorScreenPos();
        // The toolkit hides text after "##" and uses it only as the button's identity.
        const bool quit_clicked = ImGui::Button(shaped ? "##quit" : quit.c_str(), button);
        // Drawn after the button so that it lies on top, centred: a label 40 wide on a button of
        // 80 starts 20 in.
        if (shaped)
            h.fonts().draw(ImGui::GetWindowDrawList(), label,
                           ImVec2(button_at.x + (button.x - label.width) / 2, button_at.y + (button.y - label.height) / 2),
                           kText);
        ImGui::End();
        // This is only a request; the rest of the frame still runs, so end_frame is reached for
        // this begin_frame.
        if (quit_clicked) h.request_close();

        if (shot) {
            // The flag keeps this to one request, while the picture is polled for in each frame,
            // as it may arrive in a later one.
            if (!shot_requested && h.time() > 5.0) {
                h.request_screenshot();
                shot_requested = true;
            }
            if (auto picture = h.take_screenshot())
                if (auto st = window::image::write_png(*shot, *picture); !st)
                    std::fprintf(stderr, "cannot write the screenshot %s: %s\n", shot->c_str(), st.error().c_str());
            if (h.time() > 8.0) {
                // The only place the status becomes 0; a window closed before this point still
                // returns kBrokenExit.
                code = 0;
                h.request_close();
            }
        }
        // Asks for a new frame after 0.1 s, so the 5 s and 8 s marks are noticed even without
        // input.
        h.repaint_after(0.1);
        h.end_frame();
    }
    return code;
}

}  // namespace client::broken
