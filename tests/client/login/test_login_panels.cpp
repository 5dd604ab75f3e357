// The login screens' contents in a headless toolkit: when the binding form submits and enables
// its button, and which character each of the three slot cards gets.
#include <gtest/gtest.h>

#include "client/login/login_panels.hpp"
#include "panels/social_app.hpp"

namespace {

namespace lp = client::login_panels;
using client::login::CharacterSummary;

// The form in a plain window every frame, with what the test sets.
class BindForm : public ::testing::Test {
protected:
    // gui is built from app, so app must be declared first. Members are destroyed in reverse
    // order, which also takes gui down before the app it refers to.
    harness::ClientApp app;
    harness::HeadlessGui gui{app};
    std::string username, password, confirm;
    std::optional<std::string> message;
    // The form gets these two anew each frame, so a test that changes one must run another frame
    // before the drawn button shows it.
    bool busy = false, has_session = true;
    int submits = 0;

    void SetUp() override {
        // The lambda reads the fixture's members through this, so later changes to them need no
        // new system. submits goes up once for each frame in which bind_content returns true.
        app.add_systems(engine::Schedule::Gui, engine::systems([this](engine::Res<shared::lang::Lang> lang) {
                            ImGui::SetNextWindowPos({0, 0});
                            ImGui::Begin("bind test", nullptr, ImGuiWindowFlags_AlwaysAutoResize);
                            if (lp::bind_content(*lang, {username, password, confirm, message}, busy, has_session)) ++submits;
                            ImGui::End();
                        }));
        // An auto-resizing window takes its size from the contents of an earlier frame, so the
        // second frame settles the layout before a test clicks by position.
        gui.frames(2);
    }
    // Null when no button with that label was drawn, so the tests assert on it before reading its
    // fields. They also ask again after a frame instead of keeping the pointer.
    const engine::imgui::DrawnButton* bind_button() {
        for (const auto& b : engine::imgui::drawn_buttons())
            if (b.label == "Bind account") return &b;
        return nullptr;
    }
    // Enter in the confirm field.
    void enter_in_confirm() {
        const auto rect = engine::imgui::field_rect("bind_confirm");
        // A failed ASSERT returns from this helper only, not from the test that called it.
        ASSERT_TRUE(rect);
        // The click in the middle of the field gives it the focus, and without that the Enter
        // below would not reach it.
        gui.click({(rect->min.x + rect->max.x) / 2, (rect->min.y + rect->max.y) / 2});
        gui.press_key(engine::KeyCode::Enter);
    }
};

TEST_F(BindForm, TheButtonAndEnterSubmitWithASession) {
    ASSERT_TRUE(bind_button());
    EXPECT_TRUE(bind_button()->enabled);
    const ImVec2 at{(bind_button()->min.x + bind_button()->max.x) / 2, (bind_button()->min.y + bind_button()->max.y) / 2};
    gui.click(at);
    EXPECT_EQ(submits, 1);
    enter_in_confirm();
    EXPECT_EQ(submits, 2);
}

TEST_F(BindForm, WithoutASessionTheButtonIsOffButEnterStillAsks) {
    has_session = false;
    // SetUp drew its frames with a session, so the button still counts as enabled until this
    // frame.
    gui.frame();
    ASSERT_TRUE(bind_button());
    EXPECT_FALSE(bind_button()->enabled);
    gui.click({(bind_button()->min.x + bind_button()->max.x) / 2, (bind_button()->min.y + bind_button()->max.y) / 2});
    EXPECT_EQ(submits, 0);
    // Enter does not go by the button's enabled state: with no session the form still reports a
    // submit, and the caller has to deal with it.
    enter_in_confirm();
    EXPECT_EQ(submits, 1);
}

TEST_F(BindForm, WhileBusyNothingSubmits) {
    busy = true;
    message = "account.bind.mismatch";
    gui.frame();
    ASSERT_TRUE(bind_button());
    EXPECT_FALSE(bind_button()->enabled);
    // Unlike a lacking session, busy stops Enter as well, so a second request cannot start from
    // the keyboard.
    enter_in_confirm();
    EXPECT_EQ(submits, 0);
}

TEST(SlotRow, ThreeCardsTakeTheFirstThreeCharactersOrNone) {
    harness::ClientApp app;
    harness::HeadlessGui gui{app};
    std::vector<CharacterSummary> characters;
    std::vector<std::pair<std::size_t, std::string>> cards;  // slot, name ("" for none)
    std::vector<float> lefts;
    app.add_systems(engine::Schedule::Gui, engine::systems([&] {
                        // Cleared each frame so that the checks see the last frame's cards and not
                        // a sum over several.
                        cards.clear();
                        lefts.clear();
                        ImGui::SetNextWindowPos({0, 0});
                        ImGui::Begin("slots", nullptr, ImGuiWindowFlags_AlwaysAutoResize);
                        lp::slot_row(characters, 200, [&](const lp::Card& card, std::size_t slot, const CharacterSummary* c) {
                            // A slot without a character hands over a null pointer, recorded here
                            // as an empty name.
                            cards.emplace_back(slot, c ? c->name : "");
                            lefts.push_back(card.left);
                            EXPECT_EQ(card.width, 200);
                        });
                        ImGui::End();
                    }));
    characters = {{1, "Ann", 3}};
    gui.frame();
    EXPECT_EQ(cards, (std::vector<std::pair<std::size_t, std::string>>{{0, "Ann"}, {1, ""}, {2, ""}}));
    ASSERT_EQ(lefts.size(), 3u);
    // With a card width of 200, each left edge lies exactly 200 after the one before.
    EXPECT_FLOAT_EQ(lefts[1] - lefts[0], 200) << "side by side, no space between";
    EXPECT_FLOAT_EQ(lefts[2] - lefts[1], 200);

    // Four characters still give three cards: slots 0 to 2 take Ann, Bob and Cat, and Dee gets
    // none.
    characters = {{1, "Ann", 3}, {2, "Bob", 4}, {3, "Cat", 5}, {4, "Dee", 6}};
    gui.frame();
    EXPECT_EQ(cards, (std::vector<std::pair<std::size_t, std::string>>{{0, "Ann"}, {1, "Bob"}, {2, "Cat"}}));
}

}  // namespace
