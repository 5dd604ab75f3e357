// The panel frame in a headless toolkit: where each kind of window goes and stays, the close
// square's place, tint and click, the narrowest content, windows that share a title, and windows
// too large for the game's window drawn smaller inside it.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "client/ui_kit/panel_kit.hpp"
#include "engine/imgui/gui.hpp"
#include "harness/client_app.hpp"
#include "harness/headless_gui.hpp"

namespace {

namespace pk = client::panel_kit;
using harness::GuiRect;

const ImTextureID PANEL_TEXTURE = reinterpret_cast<ImTextureID>(1);
const ImTextureID CLOSE_TEXTURE = reinterpret_cast<ImTextureID>(5);

pk::PanelArt fake_art() {
    pk::PanelArt art;
    art.panel = {PANEL_TEXTURE, {64, 64}, {14, 14}};
    art.plate = {reinterpret_cast<ImTextureID>(2), {24, 24}, {6, 6}};
    art.inset = {reinterpret_cast<ImTextureID>(3), {32, 32}, {8, 8}};
    art.bar = {reinterpret_cast<ImTextureID>(4), {24, 9}, {6, 0}};
    art.close = {CLOSE_TEXTURE, {20, 20}, {0, 0}};
    return art;
}

// How a window's own content is sized: like text, at the window's zoom, or in fixed points.
enum class Content : std::uint8_t { Zoomed, Fixed };

// One window drawn every frame: its settings and title, and what its close flag said.
struct Shown {
    std::string title;
    pk::PanelSettings settings;
    float content_width = 10;
    float content_height = 20;
    Content content = Content::Zoomed;
};

// The bounds of what was painted with one texture.
struct Painted {
    ImVec2 min{1e9f, 1e9f}, max{-1e9f, -1e9f};
    bool empty() const { return min.x > max.x; }
    bool inside(ImVec2 screen) const { return min.x >= 0 && min.y >= 0 && max.x <= screen.x && max.y <= screen.y; }
    float width() const { return max.x - min.x; }
    ImVec2 centre() const { return {(min.x + max.x) / 2, (min.y + max.y) / 2}; }
};

class PanelFrame : public ::testing::Test {
protected:
    harness::ClientApp app{harness::Options::bare(harness::kFrame)};
    harness::HeadlessGui gui{app};
    std::vector<Shown> windows;
    std::vector<std::string> closed;  // titles, in the frames their close square was clicked
    std::map<std::string, float> zooms;  // titles: the zoom their content was last laid out at

    void SetUp() override {
        app.insert_resource(fake_art());
        app.add_systems(engine::Schedule::Gui, engine::systems([this](engine::Res<pk::PanelArt> art) {
                            for (const Shown& w : windows)
                                if (pk::panel_window(*art, w.title, w.settings, [&] {
                                        const float z = w.content == Content::Zoomed ? engine::imgui::zoom() : 1;
                                        zooms[w.title] = engine::imgui::zoom();
                                        ImGui::Dummy({w.content_width * z, w.content_height * z});
                                    }))
                                    closed.push_back(w.title);
                        }));
    }
    static void resize_screen(ImVec2 size) { ImGui::GetIO().DisplaySize = size; }
    // The bounds of what that window painted last frame with `texture`.
    Painted painted(std::string_view identity, ImTextureID texture) {
        Painted out;
        const ImDrawList* list = gui.paint(identity);
        if (!list) return out;
        unsigned first = 0;
        for (const ImDrawCmd& cmd : list->CmdBuffer) {
            if (cmd.TextureId == texture)
                for (unsigned i = first; i < first + cmd.ElemCount; ++i) {
                    const ImVec2 p = list->VtxBuffer[static_cast<int>(list->IdxBuffer[static_cast<int>(i)])].pos;
                    out.min = {std::min(out.min.x, p.x), std::min(out.min.y, p.y)};
                    out.max = {std::max(out.max.x, p.x), std::max(out.max.y, p.y)};
                }
            first += cmd.ElemCount;
        }
        return out;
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

TEST_F(PanelFrame, AWindowTooLargeForTheScreenIsDrawnSmallerWholeInsideItAndAsDesignedOnceThereIsRoom) {
    const ImVec2 large{1280, 720}, small{800, 450};
    struct Case {
        Shown window;
        bool fits_large;  // drawn as designed on the large screen
    };
    const Case cases[] = {
        {{"Stats", pk::STATS, 900, 500}, true},
        {{"Plot", pk::PLOT, 700, 400}, true},          // anchored to the right edge
        {{"Friends", pk::FRIENDS, 600, 420}, true},    // movable, its corner past the small screen's middle
        {{"Market", pk::MARKET, 1400, 300}, false},    // too wide even for the large screen
        {{"Guild", pk::GUILD, 500, 900}, false},       // too tall even for the large screen
        {{"Stats", pk::STATS, 600, 300, Content::Fixed}, true},  // content that does not scale settles too
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.window.title + " " + std::to_string(static_cast<int>(c.window.content_width)));
        const std::string identity(c.window.settings.identity.empty() ? c.window.title : c.window.settings.identity);
        windows = {c.window};
        resize_screen(large);
        gui.frames(6);
        const Painted designed = painted(identity, PANEL_TEXTURE);
        EXPECT_EQ(zooms[c.window.title] == 1, c.fits_large) << zooms[c.window.title];
        EXPECT_TRUE(designed.inside(large));

        for (const ImVec2 screen : {small, large}) {
            resize_screen(screen);
            gui.frames(6);
            const float zoom = zooms[c.window.title];
            const Painted frame = painted(identity, PANEL_TEXTURE), close = painted(identity, CLOSE_TEXTURE);
            ASSERT_FALSE(frame.empty());
            EXPECT_TRUE(frame.inside(screen)) << frame.min.x << "," << frame.min.y << " " << frame.max.x << ","
                                              << frame.max.y << " at zoom " << zoom;
            EXPECT_TRUE(close.inside(screen));
            // The chrome shrinks with the content: the close square is 40 points at the same zoom.
            EXPECT_NEAR(close.width(), pk::CLOSE_SIZE * zoom, 0.01f);
            // And it is where it is painted: a click on it closes the window.
            closed.clear();
            gui.click(close.centre());
            EXPECT_EQ(closed, std::vector<std::string>{c.window.title});
            // Steady: more frames at the same size neither move nor rescale it.
            gui.frames(3);
            EXPECT_EQ(zooms[c.window.title], zoom);
            EXPECT_EQ(painted(identity, PANEL_TEXTURE).min.x, frame.min.x);
            EXPECT_EQ(painted(identity, PANEL_TEXTURE).max.y, frame.max.y);
        }
        // Back on the large screen the window is as it was before the small one.
        EXPECT_FLOAT_EQ(painted(identity, PANEL_TEXTURE).width(), designed.width());
        windows.clear();
        gui.frames(2);
    }
}

TEST_F(PanelFrame, AWindowThatFitsKeepsItsDesignedSizeAsTheScreenShrinksAroundIt) {
    windows = {{"Coach", pk::TRAVEL, 300, 200}};
    gui.frames(3);
    const float width = painted("Coach", PANEL_TEXTURE).width();
    EXPECT_FLOAT_EQ(width, pk::MARGIN_LEFT + 300 + pk::MARGIN_RIGHT);
    // The window is 360 wide: room for it (and the margins) down to 368 points.
    for (const float w : {1000.0f, 600.0f, 368.0f}) {
        resize_screen({w, 500});
        gui.frames(3);
        EXPECT_EQ(zooms["Coach"], 1) << w;
        EXPECT_FLOAT_EQ(painted("Coach", PANEL_TEXTURE).width(), width) << w;
    }
    resize_screen({360, 500});
    gui.frames(3);
    EXPECT_LT(zooms["Coach"], 1);
    EXPECT_TRUE(painted("Coach", PANEL_TEXTURE).inside({360, 500}));
}

}  // namespace
