// The panel frame in a headless toolkit: where each kind of window goes and stays, the close
// square's place, tint and click, the narrowest content, and windows that share a title.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/ui_kit/panel_kit.hpp"
#include "harness/client_app.hpp"
#include "harness/headless_gui.hpp"

namespace {

namespace pk = client::panel_kit;
using harness::GuiRect;

const ImTextureID CLOSE_TEXTURE = reinterpret_cast<ImTextureID>(5);

pk::PanelArt fake_art() {
    pk::PanelArt art;
    art.panel = {reinterpret_cast<ImTextureID>(1), {64, 64}, {14, 14}};
    art.plate = {reinterpret_cast<ImTextureID>(2), {24, 24}, {6, 6}};
    art.inset = {reinterpret_cast<ImTextureID>(3), {32, 32}, {8, 8}};
    art.bar = {reinterpret_cast<ImTextureID>(4), {24, 9}, {6, 0}};
    art.close = {CLOSE_TEXTURE, {20, 20}, {0, 0}};
    return art;
}

// One window drawn every frame: its settings and title, and what its close flag said.
struct Shown {
    std::string title;
    pk::PanelSettings settings;
    float content_width = 10;
};

class PanelFrame : public ::testing::Test {
protected:
    harness::ClientApp app{harness::Options::bare(harness::kFrame)};
    harness::HeadlessGui gui{app};
    std::vector<Shown> windows;
    std::vector<std::string> closed;  // titles, in the frames their close square was clicked

    void SetUp() override {
        app.insert_resource(fake_art());
        app.add_systems(engine::Schedule::Gui, engine::systems([this](engine::Res<pk::PanelArt> art) {
                            for (const Shown& w : windows)
                                if (pk::panel_window(*art, w.title, w.settings,
                                                     [&] { ImGui::Dummy({w.content_width, 20}); }))
                                    closed.push_back(w.title);
                        }));
    }
    GuiRect rect(const Shown& w) {
        auto r = gui.window(w.settings.identity.empty() ? w.title : w.settings.identity);
        EXPECT_TRUE(r) << w.title << " is not shown";
        return r.value_or(GuiRect{});
    }
    // Where the close square's centre is for a window laid out at `r`.
    static ImVec2 close_centre(GuiRect r) { return {r.max.x - 56, r.min.y + pk::MARGIN_TOP + 24}; }
    // The colour of the close icon's vertices in the last frame's paint of that window.
    std::vector<ImU32> close_tints(std::string_view identity) {
        std::vector<ImU32> out;
        const ImDrawList* list = gui.paint(identity);
        if (!list) return out;
        // Commands share vertex buffers: the icon's quad is the last four vertices its command drew up to.
        unsigned first = 0;
        for (const ImDrawCmd& cmd : list->CmdBuffer) {
            if (cmd.TextureId == CLOSE_TEXTURE) out.push_back(list->VtxBuffer[static_cast<int>(list->IdxBuffer[static_cast<int>(first)])].col);
            first += cmd.ElemCount;
        }
        return out;
    }
};

TEST_F(PanelFrame, AnchoredWindowsSitAtTheirAnchorAndCannotBeDragged) {
    windows = {{"Plot", pk::PLOT}, {"Party", pk::PARTY_INVITE}, {"Item mall", pk::MALL}};
    gui.frames(3);
    const GuiRect plot = rect(windows[0]), party = rect(windows[1]), mall = rect(windows[2]);
    EXPECT_FLOAT_EQ(plot.max.x, 1280 - 20);
    EXPECT_FLOAT_EQ(plot.centre().y, 360);
    EXPECT_FLOAT_EQ(party.min.y, 90);
    EXPECT_FLOAT_EQ(party.centre().x, 640);
    EXPECT_FLOAT_EQ(mall.centre().x, 640);
    EXPECT_FLOAT_EQ(mall.centre().y, 340);

    // Pressing on the plate and pulling does not move an anchored window.
    gui.drag({party.min.x + 40, party.min.y + 30}, {party.min.x + 140, party.min.y + 80});
    EXPECT_FLOAT_EQ(rect(windows[1]).min.y, 90);
    EXPECT_FLOAT_EQ(rect(windows[1]).centre().x, 640);
}

TEST_F(PanelFrame, MovableWindowsStartAtTheirCornerAndKeepADraggedPlaceAcrossATitleChange) {
    windows = {{"Friends", pk::FRIENDS}, {"Guild", pk::GUILD}};
    gui.frames(3);
    EXPECT_FLOAT_EQ(rect(windows[0]).min.x, 250);
    EXPECT_FLOAT_EQ(rect(windows[0]).min.y, 140);
    GuiRect guild = rect(windows[1]);
    EXPECT_FLOAT_EQ(guild.min.x, 520);
    EXPECT_FLOAT_EQ(guild.min.y, 120);

    // Drag the guild window by its plate 100 points right and 50 down.
    const ImVec2 grip{guild.min.x + 60, guild.min.y + 40};
    gui.drag(grip, {grip.x + 100, grip.y + 50});
    guild = rect(windows[1]);
    EXPECT_FLOAT_EQ(guild.min.x, 620);
    EXPECT_FLOAT_EQ(guild.min.y, 170);

    windows[1].title = "Marsh Wardens";  // the player joined a guild: same identity
    gui.frames(2);
    EXPECT_FLOAT_EQ(rect(windows[1]).min.x, 620);
    EXPECT_FLOAT_EQ(rect(windows[1]).min.y, 170);
}

TEST_F(PanelFrame, TheCloseSquareReportsAClickOnlyInItsOwnFrameAndOnlyOnIt) {
    windows = {{"Land office", pk::LAND_OFFICE}};
    gui.frames(3);
    const GuiRect r = rect(windows[0]);
    const ImVec2 centre = close_centre(r);

    gui.click({centre.x - 30, centre.y});  // on the plate, left of the square
    EXPECT_TRUE(closed.empty());
    gui.click({centre.x + 19, centre.y + 19});  // the square's inner corner
    EXPECT_EQ(closed, std::vector<std::string>{"Land office"});
    gui.frames(2);
    EXPECT_EQ(closed.size(), 1u) << "a click is reported once";
    // The frame keeps no state: the window is still there until its draw system stops.
    EXPECT_TRUE(gui.window("Land office"));
}

TEST_F(PanelFrame, TheCloseIconIsGreyUntilThePointerIsOverIt) {
    windows = {{"Market", pk::MARKET}};
    gui.frames(3);
    const ImVec2 centre = close_centre(rect(windows[0]));
    EXPECT_EQ(close_tints("Market"), std::vector<ImU32>{IM_COL32(225, 225, 225, 255)});
    gui.move(centre);  // hovered in the same frame the pointer arrives
    EXPECT_EQ(close_tints("Market"), std::vector<ImU32>{IM_COL32_WHITE});
    gui.move({centre.x, centre.y + 40});
    EXPECT_EQ(close_tints("Market"), std::vector<ImU32>{IM_COL32(225, 225, 225, 255)});
}

TEST_F(PanelFrame, InvitationsHaveNoCloseSquareAndNeedLessRoom) {
    // Headless, titles take no room: the narrowest content is the close button's allowance.
    windows = {{"Party", pk::PARTY_INVITE, 0}, {"Coach", pk::TRAVEL, 0}};
    gui.frames(3);
    const GuiRect party = rect(windows[0]), travel = rect(windows[1]);
    EXPECT_FLOAT_EQ(party.width(), pk::MARGIN_LEFT + 48 + pk::MARGIN_RIGHT);
    EXPECT_FLOAT_EQ(travel.width(), pk::MARGIN_LEFT + 96 + pk::MARGIN_RIGHT);
    EXPECT_TRUE(close_tints("Party").empty());

    gui.click(close_centre(party));
    EXPECT_TRUE(closed.empty());
}

TEST_F(PanelFrame, WideContentWidensTheWindowAndDefaultWidthsAreTheNarrowest) {
    windows = {{"Coach", pk::TRAVEL, 400}, {"Item mall", pk::MALL, 10}, {"Market", pk::MARKET, 900}};
    gui.frames(3);
    EXPECT_FLOAT_EQ(rect(windows[0]).width(), pk::MARGIN_LEFT + 400 + pk::MARGIN_RIGHT);
    EXPECT_FLOAT_EQ(rect(windows[1]).width(), 560);
    EXPECT_FLOAT_EQ(rect(windows[2]).width(), pk::MARGIN_LEFT + 900 + pk::MARGIN_RIGHT);
}

TEST_F(PanelFrame, WindowsWithOneTitleStayApartByIdentity) {
    windows = {{"Item mall", pk::MALL}, {"Item mall", pk::MALL_CONFIRM}, {"Guild", pk::GUILD},
               {"Guild", pk::GUILD_INVITE}};
    gui.frames(3);
    ASSERT_TRUE(gui.window("mall"));
    ASSERT_TRUE(gui.window("mall_confirm"));
    ASSERT_TRUE(gui.window("guild"));
    ASSERT_TRUE(gui.window("guild invite"));
    EXPECT_FLOAT_EQ(gui.window("mall_confirm")->width(), 420);
    EXPECT_FLOAT_EQ(gui.window("guild invite")->min.y, 170);

    // Closing the confirmation does not close the mall.
    gui.click(close_centre(*gui.window("mall_confirm")));
    EXPECT_EQ(closed, std::vector<std::string>{"Item mall"});
    EXPECT_EQ(closed.size(), 1u);
}

TEST_F(PanelFrame, AnInsetPanelAddsItsMarginAroundTheContentAndHandsBackItsResult) {
    float width = 0;
    int answer = 0;
    app.add_systems(engine::Schedule::Gui, engine::systems([&](engine::Res<pk::PanelArt> art) {
                        ImGui::SetNextWindowPos({0, 0});
                        ImGui::Begin("inset test", nullptr, ImGuiWindowFlags_AlwaysAutoResize);
                        answer = pk::inset_panel(*art, [] {
                            ImGui::Dummy({100, 40});
                            return 42;
                        });
                        width = ImGui::GetItemRectSize().x;
                        ImGui::End();
                    }));
    gui.frames(2);
    EXPECT_EQ(answer, 42);
    EXPECT_FLOAT_EQ(width, 100 + 2 * pk::INSET_MARGIN);
}

}  // namespace
