/*
 * Paints the launcher with Dear ImGui draw lists and reports which buttons were clicked.
 * install_fonts must run before the first frame, as painting uses the font families it registers;
 * load_banner supplies an optional picture. Each frame, paint_launcher draws from back to front:
 * background, banner, fades, title, card, status column, buttons. ImGui supplies the hit areas
 * through invisible buttons, while their looks are drawn by hand at absolute positions, so the
 * order of calls decides what covers what. The crop and bar geometry is computed by functions that
 * draw nothing.
 */
#include "launcher/ui.hpp"

#include "window/colour.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "os/web.hpp"

namespace embedded {
std::string_view banner_png();
std::string_view kanit_medium();
}  // namespace embedded

namespace launcher::ui {
namespace {

// IM_COL32 puts the channels in the order ImGui expects, so hex values must pass through here:
// 0xE8C476 becomes red 232, green 196, blue 118.
constexpr ImU32 rgb(std::uint32_t hex, std::uint8_t alpha = 255) {
    return IM_COL32((hex >> 16) & 0xFF, (hex >> 8) & 0xFF, hex & 0xFF, alpha);
}

// Palette.
constexpr std::uint32_t kBackground = 0x181513;
constexpr std::uint32_t kGold = 0xE8C476;
constexpr std::uint32_t kDarkBrown = 0x28180A;
constexpr std::uint32_t kAmber = 0xC48C34;
constexpr std::uint32_t kGlow = 0xFFAA3C;
constexpr std::uint32_t kBorder = 0x4A453F;
constexpr std::uint32_t kText = 0xEDE0C7;
constexpr std::uint32_t kFailedText = 0xF08269;
constexpr std::uint32_t kDetail = 0x968C80;
constexpr std::uint32_t kDots = 0x746B5F;
constexpr std::uint32_t kTrack = 0x0E0C0B;
constexpr std::uint32_t kPlay = 0xD6A03E;
constexpr std::uint32_t kPlayHover = 0xF4C868;
constexpr std::uint32_t kPlayBorderHover = 0xFFE8AA;
constexpr std::uint32_t kPlayOff = 0x3A3530;
constexpr std::uint32_t kPlayOffLabel = 0x827A70;
constexpr std::uint32_t kLink = 0xE8C476;
// Ordinary buttons: inactive, hovered, pressed.
constexpr std::uint32_t kButton = 0x2C2825;
constexpr std::uint32_t kButtonHover = 0x3C3631;
constexpr std::uint32_t kButtonPressed = 0x463E37;
constexpr float kButtonRounding = 4;

constexpr float kBodySize = 14;

std::span<const std::byte> bytes(std::string_view s) { return std::as_bytes(std::span(s.data(), s.size())); }

ImVec4 colour4(std::uint32_t hex) { return ImGui::ColorConvertU32ToFloat4(rgb(hex)); }

// A stroke of `width` drawn inside the rectangle's edge, covering whole pixels there. AddRect
// already moves its path half a pixel inwards, onto pixel centres; the rest of the half width
// is added here.
void inner_stroke(ImDrawList* dl, ImVec2 a, ImVec2 b, float rounding, ImU32 colour, float width) {
    // For width 2, h is 1 and in is 0.5; with AddRect's own half pixel the path lies 1 inside the
    // edge and the stroke covers 0 to 2. The radius shrinks by h to follow the path, from 8 to 7,
    // and stops at 0.
    const float h = width / 2;
    const float in = h - 0.5f;
    dl->AddRect(ImVec2(a.x + in, a.y + in), ImVec2(b.x - in, b.y - in), colour, std::max(0.0f, rounding - h), 0, width);
}

// Text centred on `centre`.
void centred(window::text::Fonts& fonts, ImDrawList* dl, const window::text::Layout& l, ImVec2 centre, ImU32 colour) {
    fonts.draw(dl, l, ImVec2(centre.x - l.width / 2, centre.y - l.height / 2), colour);
}

void title(window::text::Fonts& fonts, ImDrawList* dl, float cx, float ty) {
    const auto& l = fonts.layout(kTitle, 64, "Dunmarsh Online");
    const double tau = 2 * std::numbers::pi;
    // The glow is 16 faint copies of the text on each of two rings, with radii 2 * r, so 10 and 7
    // pixels. The copies overlap most near the letters, which makes the light fade outwards.
    for (float r : {5.0f, 3.5f}) {
        const ImU32 c = rgb(kGlow, r > 4 ? 10 : 18);
        for (int i = 0; i < 16; ++i) {
            const double a = i * tau / 16;
            centred(fonts, dl, l, ImVec2(cx + static_cast<float>(std::cos(a)) * 2 * r, ty + static_cast<float>(std::sin(a)) * 2 * r), c);
        }
    }
    // Twelve opaque copies 2.5 pixels away merge into a dark outline. They must follow the glow
    // and precede the two copies below, which cover the middle.
    for (int i = 0; i < 12; ++i) {
        const double a = i * tau / 12;
        centred(fonts, dl, l, ImVec2(cx + static_cast<float>(std::cos(a)) * 2.5f, ty + static_cast<float>(std::sin(a)) * 2.5f),
                rgb(kDarkBrown));
    }
    // This copy sits 1.5 pixels lower, so a thin amber edge stays visible under the gold letters.
    centred(fonts, dl, l, ImVec2(cx, ty + 1.5f), rgb(kAmber));
    centred(fonts, dl, l, ImVec2(cx, ty), rgb(kGold));
}

void card(ImDrawList* dl, ImVec2 a, ImVec2 b) {
    dl->AddRectFilled(a, b, from_premultiplied(29, 26, 24, 235), 8);
    inner_stroke(dl, a, b, 8, rgb(kBorder), 2);
    inner_stroke(dl, ImVec2(a.x + 4, a.y + 4), ImVec2(b.x - 4, b.y - 4), 6, from_premultiplied(32, 29, 26, 70), 1);
    const ImVec2 centre((a.x + b.x) / 2, (a.y + b.y) / 2);
    // Each dot lies 9 pixels from its corner on the line to the centre. In a window of 900 by 460
    // the card is 844 by 170, so the upper left dot is about 8.8 to the right and 1.8 down.
    for (ImVec2 corner : {a, ImVec2(b.x, a.y), ImVec2(a.x, b.y), b}) {
        ImVec2 d(centre.x - corner.x, centre.y - corner.y);
        const float len = std::sqrt(d.x * d.x + d.y * d.y);
        // A card without size has no direction to its centre; skipping the division leaves the dot
        // on the corner.
        if (len > 0) d = ImVec2(d.x / len, d.y / len);
        const ImVec2 p(corner.x + 9 * d.x, corner.y + 9 * d.y);
        dl->AddCircleFilled(p, 2.5f, rgb(kDots), 16);
        dl->AddCircle(p, 2.5f, rgb(kBackground), 16, 1);
    }
}

void progress_bar(ImDrawList* dl, ImVec2 a, ImVec2 b, const StatusView& v, double time) {
    dl->AddRectFilled(a, b, rgb(kTrack), 8);
    inner_stroke(dl, a, b, 8, rgb(kBorder), 1);
    const ImVec2 ia(a.x + 3, a.y + 3), ib(b.x - 3, b.y - 3);
    const Fill f = bar_fill(v.tone, v.progress, ia.x, ib.x - ia.x, time);
    // A fill of one pixel or less is not drawn, so an empty bar shows just its track and border.
    if (f.width > 1) {
        dl->AddRectFilled(ImVec2(f.left, ia.y), ImVec2(f.left + f.width, ib.y), rgb(kAmber), 6);
        // A lighter band over the upper 45 percent of the fill gives it a sheen.
        dl->AddRectFilled(ImVec2(f.left, ia.y), ImVec2(f.left + f.width, ia.y + 0.45f * (ib.y - ia.y)),
                          from_premultiplied(90, 80, 56, 90), 6);
    }
}

// The detail line, cut with an ellipsis, and the whole text as a tooltip when cut and hovered.
float detail_line(window::text::Fonts& fonts, ImDrawList* dl, ImVec2 at, float width, const std::string& text) {
    const auto& l = fonts.layout_line(kProportional, 12, text, width);
    fonts.draw(dl, l, at, rgb(kDetail));
    if (l.truncated && ImGui::IsMouseHoveringRect(at, ImVec2(at.x + l.width, at.y + l.height))) {
        ImGui::BeginTooltip();
        // The wrap width is the display's less 40, held between 200 and 600: a display 900 wide
        // gives 600, one 500 wide gives 460.
        const float wrap = std::max(200.0f, std::min(600.0f, ImGui::GetIO().DisplaySize.x - 40));
        const auto& full = fonts.layout(kProportional, 12, text, wrap);
        fonts.draw(ImGui::GetWindowDrawList(), full, ImGui::GetCursorScreenPos(), rgb(kText));
        // Text drawn straight into the draw list takes no room in ImGui's layout. The Dummy claims
        // it, so the tooltip grows to fit.
        ImGui::Dummy(ImVec2(full.width, full.height));
        ImGui::EndTooltip();
    }
    return l.height;
}

float link(window::text::Fonts& fonts, ImDrawList* dl, ImVec2 at, const std::string& url) {
    const auto& l = fonts.layout(kProportional, kBodySize, url);
    ImGui::SetCursorScreenPos(at);
    ImGui::PushID("download_page");
    // ImGui asserts on an invisible button of zero size, so an empty text still gets one pixel
    // each way.
    const bool clicked = ImGui::InvisibleButton("link", ImVec2(std::max(1.0f, l.width), std::max(1.0f, l.height)));
    const bool hovered = ImGui::IsItemHovered();
    ImGui::PopID();
    fonts.draw(dl, l, at, rgb(kLink));
    if (hovered) {
        ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
        const float y = at.y + l.height - 3;
        dl->AddLine(ImVec2(at.x, y), ImVec2(at.x + l.width, y), rgb(kLink), 1);
    }
    if (clicked) {
        // A failure to open the page goes to standard error only; the window carries on unchanged.
        if (auto st = os::web::open_page(url); !st)
            std::fprintf(stderr, "launcher: cannot open %s: %s\n", url.c_str(), st.error().c_str());
    }
    return l.height;
}

bool play_button(window::text::Fonts& fonts, ImDrawList* dl, ImVec2 a, ImVec2 b, const StatusView& v) {
    ImGui::SetCursorScreenPos(a);
    // The hit area exists even while Play is off. can_play is applied afterwards to both hover and
    // result, so a click on the grey button reports nothing.
    const bool pressed = ImGui::InvisibleButton("play", ImVec2(b.x - a.x, b.y - a.y));
    const bool enabled = v.can_play;
    const bool hovered = enabled && ImGui::IsItemHovered();
    if (enabled) {
        // The glow reaches 4 pixels beyond the button and is drawn first, so only its rim stays
        // visible.
        dl->AddRectFilled(ImVec2(a.x - 4, a.y - 4), ImVec2(b.x + 4, b.y + 4), rgb(kGlow, 30), 12);
        dl->AddRectFilled(a, b, rgb(hovered ? kPlayHover : kPlay), 8);
        inner_stroke(dl, a, b, 8, rgb(hovered ? kPlayBorderHover : kGold), 2);
        if (hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    } else {
        dl->AddRectFilled(a, b, rgb(kPlayOff), 8);
        inner_stroke(dl, a, b, 8, rgb(kBorder), 2);
    }
    dl->AddRectFilled(ImVec2(a.x + 3, a.y + 3), ImVec2(b.x - 3, a.y + 3 + 0.4f * (b.y - a.y)),
                      rgb(0xFFFFFF, enabled ? 40 : 8), 6);
    centred(fonts, dl, fonts.layout(kTitle, 26, v.play_label), ImVec2((a.x + b.x) / 2, (a.y + b.y) / 2),
            rgb(enabled ? kDarkBrown : kPlayOffLabel));
    return enabled && pressed;
}

bool retry_button(window::text::Fonts& fonts, ImDrawList* dl, ImVec2 a, ImVec2 b, const std::string& label) {
    ImGui::SetCursorScreenPos(a);
    const bool clicked = ImGui::InvisibleButton("retry", ImVec2(b.x - a.x, b.y - a.y));
    const bool held = ImGui::IsItemActive();
    const bool hovered = ImGui::IsItemHovered();
    // Held is tested before hovered because a pressed button is usually under the pointer as well.
    const std::uint32_t fill = held ? kButtonPressed : hovered ? kButtonHover : kButton;
    const ImU32 border = held ? ImGui::GetColorU32(ImGuiCol_Border) : rgb(hovered ? kAmber : kBorder);
    dl->AddRectFilled(a, b, rgb(fill), kButtonRounding);
    inner_stroke(dl, a, b, kButtonRounding, border, 1);
    centred(fonts, dl, fonts.layout(kProportional, 14, label), ImVec2((a.x + b.x) / 2, (a.y + b.y) / 2), rgb(kText));
    return clicked;
}

}  // namespace

ImU32 from_premultiplied(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    return window::from_premultiplied(r, g, b, a);
}

void install_fonts(window::text::Fonts& fonts) {
    // Built-in data (Kanit Regular is the window library's own face): these cannot fail unless the
    // build is broken.
    for (auto st : {fonts.add_font("kanit", window::text::builtin_font()),
                    fonts.add_font("kanit-medium", bytes(embedded::kanit_medium()))})
        if (!st) std::fprintf(stderr, "launcher: %s\n", st.error().c_str());
    (void)fonts.set_family(std::string(kProportional), {"kanit"});
    (void)fonts.set_family(std::string(kMonospace), {"kanit"});
    (void)fonts.set_family(std::string(kTitle), {"kanit-medium", "kanit"});

    ImGuiStyle& style = ImGui::GetStyle();
    // This overwrites the whole colour table, so the launcher's own colours must be set after it.
    ImGui::StyleColorsDark(&style);
    style.Colors[ImGuiCol_Text] = colour4(kText);
    style.Colors[ImGuiCol_WindowBg] = colour4(kBackground);
    style.Colors[ImGuiCol_Border] = colour4(kBorder);
    style.Colors[ImGuiCol_Button] = colour4(kButton);
    style.Colors[ImGuiCol_ButtonHovered] = colour4(kButtonHover);
    style.Colors[ImGuiCol_ButtonActive] = colour4(kButtonPressed);
    style.FrameRounding = kButtonRounding;
    style.FrameBorderSize = 1;
}

// A failure to decode or upload is not fatal: without a texture, paint_launcher leaves the plain
// background in place.
std::optional<window::texture::Texture> load_banner() {
    auto img = window::image::decode_png(bytes(embedded::banner_png()), 64u << 20);
    if (!img) return std::nullopt;
    auto tex = window::texture::Texture::upload(*img, window::texture::Filter::Linear);
    if (!tex) return std::nullopt;
    return std::move(tex).value();
}

void vertical_gradient(ImDrawList* list, ImVec2 min, ImVec2 max, ImU32 top, ImU32 bottom) {
    // The font texture's white pixel leaves the vertex colours unchanged, and using it keeps the
    // quad in the same texture as text and shapes.
    const ImVec2 uv = ImGui::GetFontTexUvWhitePixel();
    // Room for two triangles over four corners; the writes below must use exactly these six
    // indices and four vertices.
    list->PrimReserve(6, 4);
    // Read after PrimReserve, which may begin a new vertex range and set this index back to zero.
    const auto base = static_cast<ImDrawIdx>(list->_VtxCurrentIdx);
    list->PrimWriteIdx(base);
    list->PrimWriteIdx(static_cast<ImDrawIdx>(base + 1));
    list->PrimWriteIdx(static_cast<ImDrawIdx>(base + 2));
    list->PrimWriteIdx(base);
    list->PrimWriteIdx(static_cast<ImDrawIdx>(base + 2));
    list->PrimWriteIdx(static_cast<ImDrawIdx>(base + 3));
    // The corners run clockwise from the upper left, matching triangles 0-1-2 and 0-2-3. The
    // colour between top and bottom comes from interpolation across them.
    list->PrimWriteVtx(min, uv, top);
    list->PrimWriteVtx(ImVec2(max.x, min.y), uv, top);
    list->PrimWriteVtx(max, uv, bottom);
    list->PrimWriteVtx(ImVec2(min.x, max.y), uv, bottom);
}

Crop cover_crop(float tw, float th, float iw, float ih) {
    // r compares the target's shape with the image's; the sizes must not be zero. Below 1 the
    // sides are cut: 900 by 300 from 1200 by 300 gives 0.75, so u runs from 0.125 to 0.875.
    // Otherwise top and bottom are cut: from 900 by 600, r is 2 and v runs from 0.25 to 0.75.
    const float r = (tw / th) / (iw / ih);
    if (r < 1) return {ImVec2((1 - r) / 2, 0), ImVec2(1 - (1 - r) / 2, 1)};
    return {ImVec2(0, 0.5f - 0.5f / r), ImVec2(1, 0.5f + 0.5f / r)};
}

Fill bar_fill(Tone tone, float progress, float inner_left, float inner, double time) {
    if (tone == Tone::Filled) {
        // NaN is caught first because std::clamp would let it through. Values outside 0 to 1 stop
        // at the bar's ends.
        const float p = std::isnan(progress) ? 0.0f : std::clamp(progress, 0.0f, 1.0f);
        return {inner_left, p * inner};
    }
    if (tone == Tone::Animated) {
        // A block a quarter of the bar wide swings from end to end. With inner 400 it is 100 wide
        // and its left edge moves between 0 and 300, one full cycle taking about 7.9 seconds.
        const float w = 0.25f * inner;
        const double swing = 0.5 + 0.5 * std::sin(0.8 * time);
        return {inner_left + (inner - w) * static_cast<float>(swing), w};
    }
    return {inner_left, 0};
}

Clicks paint_launcher(window::text::Fonts& fonts, ImVec2 min, ImVec2 max, const window::texture::Texture* banner,
                      const StatusView& v, double time) {
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const float x0 = min.x, y0 = min.y, x1 = max.x, y1 = max.y;
    const float cx = (x0 + x1) / 2;
    Clicks clicks;

    dl->AddRectFilled(min, max, rgb(kBackground));
    if (banner && banner->width() > 0 && banner->height() > 0) {
        const Crop c = cover_crop(x1 - x0, 300, static_cast<float>(banner->width()), static_cast<float>(banner->height()));
        dl->AddImage(banner->id(), ImVec2(x0, y0), ImVec2(x1, y0 + 300), c.uv0, c.uv1, IM_COL32_WHITE);
    }
    // Straight-alpha blending: a fade towards "transparent" keeps the colour and drops the
    // alpha, which blends exactly like the premultiplied fade.
    vertical_gradient(dl, ImVec2(x0, y0), ImVec2(x1, y0 + 120), rgb(0x000000, 150), rgb(0x000000, 0));
    // This fade reaches the solid background colour at 300, just where the banner ends, so the
    // picture has no visible lower edge.
    vertical_gradient(dl, ImVec2(x0, y0 + 160), ImVec2(x1, y0 + 300), rgb(kBackground, 0), rgb(kBackground));

    const float ty = y0 + 92;
    title(fonts, dl, cx, ty);
    const float sy = ty + 44;
    // The shorter, stronger line over the longer one makes the rule brighter towards the middle,
    // where the diamond then covers it.
    dl->AddLine(ImVec2(cx - 150, sy), ImVec2(cx + 150, sy), rgb(kGold, 60), 1.5f);
    dl->AddLine(ImVec2(cx - 110, sy), ImVec2(cx + 110, sy), rgb(kGold, 140), 1.5f);
    const ImVec2 diamond[4] = {ImVec2(cx, sy - 5), ImVec2(cx + 5, sy), ImVec2(cx, sy + 5), ImVec2(cx - 5, sy)};
    dl->AddConvexPolyFilled(diamond, 4, rgb(kDarkBrown));
    dl->AddPolyline(diamond, 4, rgb(kGold), ImDrawFlags_Closed, 1);

    card(dl, ImVec2(x0 + 28, y0 + 266), ImVec2(x1 - 28, y1 - 24));

    // Status column: nothing in it reaches past its edges (a long address would run under Play).
    const float left = x0 + 54, right = x1 - 282;
    // A window 900 wide leaves 564 for the column. At 336 or less nothing would remain, so the
    // width is held at 1 and the clip rectangle below is kept from turning inside out.
    const float width = std::max(1.0f, right - left);
    // y is the running top of the column: each part shown adds its height and a gap of 8, and an
    // absent part takes no room.
    float y = y0 + 286;
    // ImGui's clip limits the mouse as well as the drawing, so the hidden end of a long link
    // cannot be clicked. It must be popped before the buttons, which lie to the right of the
    // column.
    ImGui::PushClipRect(ImVec2(left, y), ImVec2(std::max(left, right), std::max(y, y1 - 44)), true);
    {
        const auto& l = fonts.layout(kProportional, 17, v.status_text, width);
        fonts.draw(dl, l, ImVec2(left, y), rgb(v.failed ? kFailedText : kText));
        y += l.height + 8;
    }
    if (v.tone != Tone::NoBar) {
        progress_bar(dl, ImVec2(left, y), ImVec2(left + width, y + 16), v, time);
        y += 16 + 8;
    }
    if (v.detail) y += detail_line(fonts, dl, ImVec2(left, y), width, *v.detail) + 8;
    if (v.download_page) y += link(fonts, dl, ImVec2(left, y), *v.download_page) + 8;
    ImGui::PopClipRect();

    // Play is centred on the column's height. In a window 460 high, my is 351, so Play spans 322
    // to 380 and Retry 386 to 412, above the card's lower edge at 436.
    const float my = ((y0 + 286) + (y1 - 44)) / 2;
    const ImVec2 pa(x1 - 254, my - 29), pb(x1 - 54, my + 29);
    clicks.play = play_button(fonts, dl, pa, pb, v);
    // status_view gives a label only for Failed, so Retry is neither drawn nor clickable in other
    // states.
    if (v.retry_label) {
        const float bx = (pa.x + pb.x) / 2, by = pb.y;
        clicks.retry = retry_button(fonts, dl, ImVec2(bx - 100, by + 6), ImVec2(bx + 100, by + 32), *v.retry_label);
    }
    return clicks;
}

}  // namespace launcher::ui
