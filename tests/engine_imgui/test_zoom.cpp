// A window's zoom pushed over the global one: what it scales, and that its pop puts the style
// and the text scale back exactly, where scaling back by the inverse would not.
#include <gtest/gtest.h>

#include <imgui.h>

#include "engine/imgui/gui.hpp"

namespace {

namespace gui = engine::imgui;

TEST(WindowZoom, ScalesTheStyleTextAndZoomAndItsPopRestoresThemExactly) {
    ImGuiContext* ctx = ImGui::CreateContext();
    gui::set_text({});
    gui::apply_look({});
    const ImGuiStyle before = ImGui::GetStyle();

    gui::push_window_zoom(0.7f);
    EXPECT_FLOAT_EQ(gui::zoom(), 0.7f);
    EXPECT_FLOAT_EQ(gui::zoomed(40), 28);
    EXPECT_FLOAT_EQ(gui::scaled(20), 14);
    EXPECT_EQ(ImGui::GetStyle().ItemSpacing.x, 5);  // 8 at 0.7, rounded down by the style
    EXPECT_EQ(ImGui::GetStyle().WindowPadding.y, 7);
    gui::push_window_zoom(0.5f);  // nested: the factors multiply
    EXPECT_FLOAT_EQ(gui::zoom(), 0.35f);
    EXPECT_FLOAT_EQ(gui::scaled(20), 7);
    gui::pop_window_zoom();
    EXPECT_FLOAT_EQ(gui::zoom(), 0.7f);
    EXPECT_EQ(ImGui::GetStyle().ItemSpacing.x, 5);
    gui::pop_window_zoom();

    EXPECT_EQ(gui::zoom(), 1);
    EXPECT_EQ(gui::scaled(20), 20);
    const ImGuiStyle& after = ImGui::GetStyle();
    EXPECT_EQ(after.ItemSpacing.x, before.ItemSpacing.x);
    EXPECT_EQ(after.ItemSpacing.y, before.ItemSpacing.y);
    EXPECT_EQ(after.WindowPadding.x, before.WindowPadding.x);
    EXPECT_EQ(after.FramePadding.y, before.FramePadding.y);
    EXPECT_EQ(after.ScrollbarSize, before.ScrollbarSize);
    EXPECT_EQ(after.WindowBorderSize, before.WindowBorderSize);
    ImGui::DestroyContext(ctx);
}

}  // namespace
