// The interface in a real window under Xvfb: a retained screen (nine-slice panel, shadows,
// Thai and English text with spans, a grid, a scroll area, a scaled subtree) and an ImGui
// window with every widget, then the same with Thai typed into a text field. Screenshots are
// written to DM_SHOT_DIR for a person to look at.
#include <gtest/gtest.h>

#include <imgui_internal.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/imgui/gui.hpp"
#include "engine/imgui/painting.hpp"
#include "engine/imgui/text_edit.hpp"
#include "engine/imgui/widgets.hpp"
#include "engine/ui/paint.hpp"
#include "engine/ui/ui.hpp"
#include "window/host.hpp"
#include "window/texture.hpp"

namespace {

using namespace engine;
using namespace engine::ui;
namespace gui = engine::imgui;

// A file that can't be opened gives an empty string rather than an error, so the caller checks for
// emptiness. Binary mode keeps the font's bytes as stored.
std::string file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A 64 x 64 wooden frame with iron corners and a dark centre, drawn in code.
window::image::Image frame_picture() {
    window::image::Image img;
    img.width = img.height = 64;
    img.rgba.resize(64 * 64 * 4);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            // Distance to the nearest side: 0 on the rim, 31 in the middle. For (5, 40) it is
            // min(5, 23) = 5, so the pixel is wood, with red 120 + (155 % 9) * 3 = 126.
            const int edge = std::min(std::min(x, y), std::min(63 - x, 63 - y));
            std::uint8_t r = 40, g = 30, b = 24;
            if (edge < 14) {  // wood with grain
                r = static_cast<std::uint8_t>(120 + ((x * 7 + y * 3) % 9) * 3);
                g = static_cast<std::uint8_t>(78 + ((x * 5 + y) % 7) * 2);
                b = 42;
            }
            // Order matters: this overwrites the wood with dark lines along the outer rim and the
            // inner edge of the frame, and the iron below then leaves those lines alone through
            // its own edge test.
            if (edge < 2 || edge == 12 || edge == 13) r = 14, g = 10, b = 9;
            if ((x < 14 || x > 49) && (y < 14 || y > 49) && edge >= 2 && edge < 12) r = 130, g = 134, b = 140;
            std::uint8_t* p = &img.rgba[static_cast<std::size_t>((y * 64 + x) * 4)];
            p[0] = r, p[1] = g, p[2] = b, p[3] = 255;
        }
    return img;
}

// A width or height of zero or less is left unset, so that side follows the content; the panel
// passes height 0 for this.
Node abs_box(float x, float y, float w, float h) {
    Node n;
    n.position = Position::Absolute;
    n.left = px(x);
    n.top = px(y);
    if (w > 0) n.width = px(w);
    if (h > 0) n.height = px(h);
    return n;
}

// Appends the text as the parent's last child, so the order of calls is the order in the layout,
// and the caller can reach the new node through children(parent).back(). The text ignores picking,
// leaving the pointer to what lies beneath.
Entity text_node(World& w, Entity parent, std::string s, float size, Colour c, Node n = {}) {
    const Entity e = w.spawn(n, Text{std::move(s)}, TextFont{"", size, 0}, TextColour{c}, TextShadow{{2, 2}, Colour::srgb(0, 0, 0, 0.75f)},
                             IgnorePicking{});
    w.add_child(parent, e);
    return e;
}

void build_retained(World& w, const TextureRef& frame) {
    const Colour label = Colour::srgb(0.93f, 0.88f, 0.78f);
    const Colour gold = Colour::srgb(0.96f, 0.80f, 0.45f);
    Node panel_node = abs_box(30, 30, 560, 0);
    panel_node.direction = Direction::Column;
    panel_node.padding = Edges::axes(px(30), px(24));
    panel_node.row_gap = 10;
    UiImage frame_image;
    frame_image.texture = frame;
    frame_image.sliced = true;
    // Matches the 14 pixel frame that frame_picture draws, so the iron corners fall in the corner
    // slices and keep their shape while the sides stretch.
    frame_image.slice.border = {14, 14, 14, 14};
    const Entity panel = w.spawn(panel_node, frame_image, BoxShadow{Colour::srgb(0, 0, 0, 0.6f), {0, 6}, 4, 12},
                                 RelativeCursorPosition{});
    text_node(w, panel, "ตั้งค่า Settings", 22, gold);
    const Entity thai = text_node(w, panel, "ที่นี่ ปิ่น ตั้ง ผู้เล่น น้ำ กำลัง", 24, label);
    w.insert(thai, TextSpans{{{"  − × ▼ ◆ · —", Colour::srgb(0.62f, 0.56f, 0.47f)}}});
    Node wrapped;
    wrapped.width = px(480);
    text_node(w, panel,
              "ผู้เล่นกำลังเดินทางไปที่นี่ Players travelling here see wrapped lines\nand an embedded break, centred.",
              16, label, wrapped);
    w.insert(w.children(panel).back(), TextLayout{Justify::Centre, LineBreak::WordBoundary});

    // A grid of round and square buttons.
    Node grid;
    grid.display = Display::Grid;
    grid.grid_columns = 4;
    grid.column_gap = 8;
    grid.row_gap = 8;
    const Entity g = w.spawn(grid);
    w.add_child(panel, g);
    for (int i = 0; i < 8; ++i) {
        Node cell;
        cell.height = px(40);
        cell.border = Edges::all(px(2));
        cell.align_items = AlignItems::Centre;
        cell.justify_content = JustifyContent::Centre;
        // Over the eight cells red climbs from 0.2 to 0.76 and blue falls from 0.5 to 0.22. A
        // radius of 20 is half the 40 pixel height, so the odd cells get round ends.
        const Entity c = w.spawn(cell, BackgroundColour{Colour::srgb(0.2f + 0.08f * static_cast<float>(i), 0.3f, 0.5f - 0.04f * static_cast<float>(i), 0.9f)},
                                 BorderColour{Colour::srgb(0.78f, 0.62f, 0.34f)}, BorderRadius{i % 2 ? 20.0f : 4.0f},
                                 Interaction::None);
        w.add_child(g, c);
        text_node(w, c, i % 2 ? "ผู้เล่น" : std::to_string(i), 14, label);
    }

    // A scroll area showing the middle of a long list.
    Node scroll;
    scroll.height = px(90);
    scroll.direction = Direction::Column;
    scroll.overflow = Overflow::ScrollY;
    scroll.border = Edges::all(px(1));
    scroll.padding = Edges::all(px(4));
    const Entity area = w.spawn(scroll, ScrollPosition{40}, BackgroundColour{Colour::srgb(0, 0, 0, 0.35f)},
                                BorderColour{Colour::srgb(0.3f, 0.27f, 0.25f)});
    w.add_child(panel, area);
    for (int i = 0; i < 10; ++i) {
        Node row;
        // Without this the column could squeeze its ten rows into the 90 pixel box, leaving
        // nothing to scroll.
        row.flex_shrink = 0;
        text_node(w, area, "แถวที่ " + std::to_string(i + 1) + " · row " + std::to_string(i + 1), 16, label, row);
    }

    // A scaled-down card, drawn at 70 %, and a centred hint line at the bottom.
    Node card = abs_box(620, 560, 200, 80);
    card.padding = Edges::all(px(10));
    const Entity c = w.spawn(card, BackgroundColour{Colour::srgb(0.5f, 0.2f, 0.2f)}, BorderRadius{12}, UiTransform{0.7f},
                             BoxShadow{Colour::srgb(0, 0, 0, 0.5f), {4, 4}, 0, 6});
    text_node(w, c, "ย่อ 70% scaled", 20, label);
    Node hint;
    hint.position = Position::Absolute;
    hint.bottom = px(20);
    hint.width = percent(100);
    const Entity h = w.spawn(hint, Text{"กด O เพื่อเปิดการตั้งค่า    Press O for settings"}, TextFont{"", 14, 0},
                             TextColour{gold}, TextShadow{{4, 4}, Colour::srgb(0, 0, 0, 0.75f)},
                             TextLayout{Justify::Centre, LineBreak::WordBoundary});
    (void)h;
}

// The widgets are drawn anew each frame and write into these values, so the state must outlive the
// frame loop; the test reads name from it at the end.
struct WidgetState {
    std::string name;
    std::string password = "secret";
    float volume = 40;
    float colour[3] = {0.8f, 0.3f, 0.1f};
    int chosen = 0;
    bool open = true;
};

void draw_widgets(WidgetState& s, const gui::FramedImage& frame, bool focus_field) {
    gui::WindowOptions o;
    o.anchored = true;
    o.anchor = ImVec2(1250, 30);
    // The pivot puts the window's top right corner at the anchor, so it grows leftwards and down.
    // At 560 wide it spans x 690 to 1250, clear of the retained panel, which ends at 590.
    o.pivot = ImVec2(1, 0);
    o.max_width = 560;
    o.open = &s.open;
    if (gui::begin_window("ผู้เล่น · Player ที่นี่", "widgets", o)) {
        // Taken before the first widget so that its place in the draw order comes ahead of theirs;
        // the fill is added once the content is laid out.
        gui::BackgroundSlot slot;
        gui::heading("ตั้งค่า ที่นี่ ปิ่น");
        gui::label("ตั้ง ผู้เล่น น้ำ กำลัง − × ▼ ◆ · —");
        gui::label_weak("ข้อความจาง weak text");
        gui::label_wrapped("ผู้เล่นกำลังเดินทางไปที่นี่ และข้อความยาวที่ตัดบรรทัด wrapped inside the window width.", 480);
        gui::hyperlink("เปิดหน้าเว็บ open the page");
        gui::tooltip("คำแนะนำ tooltip");
        if (gui::button("ปุ่ม Button")) s.chosen = 1;
        ImGui::SameLine();
        gui::button("ปิดอยู่ Disabled", false);
        for (int i = 0; i < 3; ++i) {
            if (i) ImGui::SameLine();
            const char* names[] = {"ไทย", "English", "ผู้เล่น"};
            if (gui::selectable(names[i], s.chosen == i)) s.chosen = i;
        }
        if (gui::collapsing_header("เสียง Audio")) {
            gui::range_slider("ระดับเสียง Volume", s.volume, 0, 100);
            gui::colour_button("tint", s.colour);
            ImGui::SameLine();
            gui::label("สี Colour");
        }
        gui::separator();
        // The id depends on the window's id stack, so it must be computed here, at the same level
        // as the text field, to name that field. Making it active gives it the keyboard without a
        // click.
        if (focus_field) ImGui::SetActiveID(ImGui::GetID("name"), ImGui::GetCurrentWindow());
        gui::text_field("name", s.name, {280, false, "ชื่อตัวละคร Character name", 64});
        gui::text_field("password", s.password, {280, true, {}, 64});
        gui::begin_scroll_area("list", 70);
        for (int i = 0; i < 6; ++i) gui::label("รายการ " + std::to_string(i + 1) + " item");
        gui::end_scroll_area();
        // Unlike end_scroll_area, end_grid is called just when its begin returned true. Six cells
        // in three columns fill two rows.
        if (gui::begin_grid("grid", 3, 90)) {
            for (int i = 0; i < 6; ++i) {
                gui::grid_next();
                gui::label(i % 2 ? "กำลัง" : "ช่อง " + std::to_string(i));
            }
            gui::end_grid();
        }
        const ImVec2 p = ImGui::GetCursorScreenPos();
        ImDrawList* dl = ImGui::GetWindowDrawList();
        gui::fill_ellipse(dl, ImVec2(p.x + 40, p.y + 20), ImVec2(36, 14), gui::premultiplied(100, 60, 20, 200));
        gui::fill_circle(dl, ImVec2(p.x + 110, p.y + 20), 14, gui::rgb(0xD6A03E));
        gui::paint_nine_slice(dl, frame, ImVec2(p.x + 150, p.y), ImVec2(p.x + 290, p.y + 40));
        // Draw-list shapes take no layout space, so this reserves it: the drawing reaches 290
        // across and 40 down, within 300 by 44.
        ImGui::Dummy(ImVec2(300, 44));
        // The background slot: painted last, lies under everything above.
        ImGuiWindow* w = ImGui::GetCurrentWindow();
        gui::fill_rect(slot.paint(), ImVec2(w->Pos.x + 4, w->Pos.y + 30), ImVec2(w->Pos.x + 60, w->Pos.y + 90),
                       gui::premultiplied(60, 20, 20, 120));
        slot.close();
    }
    gui::end_window();
    gui::paint_text(gui::foreground(), "ชั้นบนสุด foreground", ImVec2(1040, 770), gui::rgb(0xEDE0C7));
}

TEST(Screens, RetainedAndImmediateInterfacesDrawShapedThai) {
    auto opened = window::host::Host::open({"interface", 1280, 800, false, IM_COL32(38, 52, 44, 255)});
    ASSERT_TRUE(opened) << opened.error();
    auto& host = **opened;
    const std::string regular = file_bytes(std::string(DM_SOURCE_DIR) + "/assets/fonts/Kanit-Regular.ttf");
    ASSERT_FALSE(regular.empty());
    const std::span<const std::byte> files[] = {std::as_bytes(std::span(regular.data(), regular.size()))};
    const float sizes[] = {16};
    ASSERT_TRUE(gui::install_fonts(host.fonts(), "ui", files, sizes));
    gui::set_text({&host.fonts(), "ui", 16, 22, 13, 1});
    gui::apply_look({});

    auto frame_tex = window::texture::Texture::upload(frame_picture(), window::texture::Filter::Nearest);
    ASSERT_TRUE(frame_tex);
    // This and the framed image below carry the texture's id and not the texture, so frame_tex
    // must outlive the frames that draw with them.
    const TextureRef frame{frame_tex->id(), 64, 64};
    const gui::FramedImage framed{frame_tex->id(), {64, 64}, {14, 14}};

    App app;
    app.add_plugins(UiPlugin{}, gui::GuiPlugin{});
    app.world().insert_resource(UiFonts{&host.fonts()});
    build_retained(app.world(), frame);
    WidgetState state;
    const std::filesystem::path dir = DM_SHOT_DIR;
    std::filesystem::create_directories(dir);

    // Twenty code points, with vowel and tone marks counted apart from their consonants. Sent from
    // frame 12 on, they end at frame 31, and the second shot is asked for at 12 + 20 + 3 = 35.
    const std::u32string typing = gui::decode_utf8("ที่นี่ ผู้เล่น กำลัง");
    int frame_no = 0;
    std::size_t typed = 0;
    std::vector<std::string> saved;
    // Ends on two saved shots, after 400 frames, or when the host gives no new frame; the size
    // check after the loop tells success from the other two.
    while (saved.size() < 2 && frame_no < 400 && host.begin_frame()) {
        ++frame_no;
        // Set before the update so that layout works with this frame's window size, and paint_ui
        // then draws the result.
        app.world().insert_resource(UiViewport{{host.size().x, host.size().y}});
        app.update();
        // ImGui draws its background list beneath its windows, so the retained screen lies under
        // the widget window.
        DrawListPainter painter(ImGui::GetBackgroundDrawList(), host.fonts());
        paint_ui(app.world(), painter);
        const bool typing_now = frame_no >= 12;
        // One code point a frame, as a keyboard would send them.
        if (typing_now && typed < typing.size()) {
            std::string one;
            gui::append_utf8(one, typing[typed++]);
            ImGui::GetIO().AddInputCharactersUTF8(one.c_str());
        }
        draw_widgets(state, framed, frame_no == 12);
        if (frame_no == 10 || (typed == typing.size() && frame_no == 12 + static_cast<int>(typing.size()) + 3))
            host.request_screenshot();
        host.end_frame();
        if (auto shot = host.take_screenshot()) {
            const auto path = dir / (saved.empty() ? "interface.png" : "interface_typing.png");
            ASSERT_TRUE(window::image::write_png(path, *shot));
            saved.push_back(path.string());
        }
    }
    gui::set_text({});  // the host's text module goes with the host
    ASSERT_EQ(saved.size(), 2u);
    EXPECT_EQ(state.name, "ที่นี่ ผู้เล่น กำลัง");
    // The field kept the keyboard, so game keys would have been held back.
    app.update();
    EXPECT_TRUE(app.world().resource<gui::GuiInput>().typing_blocked());
    // A fixed entity id, so the lookup depends on the order in which build_retained spawns; an
    // entity added ahead of the panel's first texts could make it name something without a
    // ComputedText.
    const auto* text = app.world().get<ComputedText>(Entity(2, 0));
    ASSERT_NE(text, nullptr);
    EXPECT_GT(text->layout.glyphs.size(), 10u);
}

}  // namespace
