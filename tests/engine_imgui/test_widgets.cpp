// The widgets' behaviour in a headless ImGui context (no window, no text drawn): focus and
// typing in a text field, what the input flags say meanwhile, remembered headers, disabled
// buttons and the slider's number box.
#include <gtest/gtest.h>

#include <functional>

#include "engine/imgui/gui.hpp"
#include "engine/imgui/widgets.hpp"

namespace {

namespace gui = engine::imgui;

class Widgets : public ::testing::Test {
protected:
    ImGuiContext* ctx = nullptr;
    ImVec2 item_min, item_max;

    void SetUp() override {
        ctx = ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.DisplaySize = ImVec2(800, 600);
        io.DeltaTime = 1.0f / 60;
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
        for (int k = 0; k < ImGuiKey_COUNT; ++k) io.KeyMap[k] = k;
        gui::set_text({});  // no text module: widgets keep their behaviour and draw no text
    }
    void TearDown() override { ImGui::DestroyContext(ctx); }

    // One frame with the pointer at `mouse`, the left button as given, keys pressed for this
    // frame and characters typed; `body` runs inside a window.
    void frame(const std::function<void()>& body, ImVec2 mouse = {-1, -1}, bool down = false,
               std::initializer_list<ImGuiKey> keys = {}, const char* typed = nullptr) {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = mouse;
        io.MouseDown[0] = down;
        for (bool& k : io.KeysDown) k = false;
        for (auto k : keys) io.KeysDown[k] = true;
        ImGui::NewFrame();
        if (typed) io.AddInputCharactersUTF8(typed);
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(400, 400));
        ImGui::Begin("test");
        body();
        ImGui::End();
        ImGui::Render();
    }
    // Remembers the last item's rectangle.
    void mark() {
        item_min = ImGui::GetItemRectMin();
        item_max = ImGui::GetItemRectMax();
    }
    ImVec2 centre() const { return ImVec2((item_min.x + item_max.x) / 2, (item_min.y + item_max.y) / 2); }
    // Press and release on the remembered item over two frames.
    void click(const std::function<void()>& body) {
        frame(body, centre(), true);
        frame(body, centre(), false);
    }
};

TEST_F(Widgets, ATextFieldTakesTheKeyboardUntilEnter) {
    std::string name;
    gui::TextFieldResult r;
    auto body = [&] {
        r = gui::text_field("name", name, {200, false, "hint", 32});
        mark();
    };
    frame(body);
    EXPECT_FALSE(r.active);
    click(body);
    EXPECT_TRUE(r.active);
    frame(body, centre(), false, {}, "ที่นี่");
    EXPECT_TRUE(r.changed);
    EXPECT_EQ(name, "ที่นี่");
    frame(body, centre());
    EXPECT_TRUE(ImGui::GetIO().WantTextInput);
    EXPECT_TRUE(ImGui::GetIO().WantCaptureKeyboard);
    frame(body, centre(), false, {ImGuiKey_Backspace});
    EXPECT_EQ(name, "ที่นี");  // the last code point only
    frame(body, centre(), false, {ImGuiKey_Enter});
    EXPECT_TRUE(r.submitted);
    EXPECT_FALSE(r.active);
    frame(body, centre(), false, {}, "x");  // typing now goes nowhere
    EXPECT_EQ(name, "ที่นี");
    frame(body);
    EXPECT_FALSE(ImGui::GetIO().WantTextInput);
    EXPECT_FALSE(ImGui::GetIO().WantCaptureKeyboard);
}

TEST_F(Widgets, TabAndShiftTabMoveBetweenTheFieldsOfAForm) {
    std::string user, password;
    gui::TextFieldResult r_user, r_password;
    ImVec2 user_centre;
    auto body = [&] {
        r_user = gui::text_field("user", user, {200, false, "", 32});
        mark();
        user_centre = centre();
        r_password = gui::text_field("password", password, {200, true, "", 32});
    };
    auto shift_tab = [&] {
        ImGui::GetIO().KeyShift = true;
        frame(body, {-1, -1}, false, {ImGuiKey_Tab});
        ImGui::GetIO().KeyShift = false;
    };
    frame(body);
    frame(body, user_centre, true);
    frame(body, user_centre, false, {}, "nok");
    ASSERT_TRUE(r_user.active);
    frame(body, {-1, -1}, false, {ImGuiKey_Tab});
    frame(body, {-1, -1}, false, {}, "secret");
    EXPECT_EQ(user, "nok");
    EXPECT_EQ(password, "secret") << "typed after Tab, the password lands in the password field";
    EXPECT_FALSE(r_user.active);
    EXPECT_TRUE(r_password.active);

    shift_tab();
    frame(body, {-1, -1}, false, {}, "!");
    EXPECT_EQ(user, "nok!") << "Shift+Tab goes back";
    shift_tab();
    frame(body, {-1, -1}, false, {}, "1");
    EXPECT_EQ(password, "secret1") << "and round from the first field to the last";
    frame(body, {-1, -1}, false, {ImGuiKey_Tab});
    frame(body, {-1, -1}, false, {}, "2");
    EXPECT_EQ(user, "nok!2") << "and from the last to the first";

    // With no field active, Tab in the focused window starts at the first field.
    frame(body, {-1, -1}, false, {ImGuiKey_Enter});
    ASSERT_FALSE(r_user.active);
    frame(body);
    frame(body, {-1, -1}, false, {ImGuiKey_Tab});
    frame(body, {-1, -1}, false, {}, "3");
    EXPECT_EQ(user, "nok!23");
}

// A form of two fields and three buttons (the middle one disabled) inside a Tab scope, and a
// button after the scope: the keyboard goes field, field, button, button and round, skipping
// the disabled button and the one outside the scope; Enter and Space press the button that has
// it, and typing meanwhile reaches no field.
TEST_F(Widgets, TabGoesThroughTheFieldsThenTheButtonsWhichEnterAndSpacePress) {
    std::string user, password;
    int log_in = 0, guest = 0, help = 0;
    ImVec2 user_centre;
    auto body = [&] {
        {
            gui::TabThroughButtons tab;
            gui::text_field("user", user, {200, false, "", 32});
            mark();
            user_centre = centre();
            gui::text_field("password", password, {200, true, "", 32});
            if (gui::button("Log in")) ++log_in;
            (void)gui::button("Register", false);
            if (gui::button("Guest")) ++guest;
        }
        if (gui::button("Help")) ++help;
    };
    auto keyboard_button = [] {
        for (const auto& b : gui::drawn_buttons())
            if (b.keyboard) return b.label;
        return std::string();
    };
    auto press = [&](ImGuiKey key, bool shift = false) {
        ImGui::GetIO().KeyShift = shift;
        frame(body, {-1, -1}, false, {key});
        ImGui::GetIO().KeyShift = false;
        frame(body);
    };
    frame(body);
    frame(body, user_centre, true);
    frame(body, user_centre, false, {}, "nok");
    press(ImGuiKey_Tab);
    press(ImGuiKey_Tab);
    EXPECT_EQ(keyboard_button(), "Log in");
    EXPECT_TRUE(ImGui::GetIO().WantCaptureKeyboard) << "keys on a button are the interface's";
    frame(body, {-1, -1}, false, {}, "zz");
    EXPECT_EQ(user, "nok");
    EXPECT_EQ(password, "") << "typing on a button reaches no field";
    press(ImGuiKey_Enter);
    EXPECT_EQ(log_in, 1);
    press(ImGuiKey_Tab);
    EXPECT_EQ(keyboard_button(), "Guest") << "the disabled button is passed over";
    press(ImGuiKey_Space);
    EXPECT_EQ(guest, 1);
    press(ImGuiKey_Tab);
    EXPECT_EQ(keyboard_button(), "") << "round to the first field, not to the button outside the scope";
    frame(body, {-1, -1}, false, {}, "!");
    EXPECT_EQ(user, "nok!");
    press(ImGuiKey_Tab, true);
    EXPECT_EQ(keyboard_button(), "Guest") << "Shift+Tab from the first field goes round to the last button";
    press(ImGuiKey_Tab, true);
    press(ImGuiKey_Tab, true);
    frame(body, {-1, -1}, false, {}, "pw");
    EXPECT_EQ(password, "pw") << "and on back to the fields";
    EXPECT_EQ(log_in + guest + help, 2) << "each press once, nothing by Tab itself";

    // A click elsewhere takes the keyboard off a button.
    press(ImGuiKey_Tab);
    ASSERT_EQ(keyboard_button(), "Log in");
    frame(body, {390, 390}, true);
    frame(body, {390, 390}, false);
    EXPECT_EQ(keyboard_button(), "");
    press(ImGuiKey_Enter);
    EXPECT_EQ(log_in, 1);
}

// A full field says so, in its result and its frame, and tells the frame something typed did
// not fit; taking a character back makes room again.
TEST_F(Widgets, AFullFieldSaysSoAndTellsWhenTypingDidNotFit) {
    std::string name;
    gui::TextFieldResult r;
    auto body = [&] {
        gui::TextFieldOptions o;
        o.width = 200;
        o.max_chars = 4;
        o.take_keyboard = true;
        r = gui::text_field("name", name, o);
    };
    frame(body);
    frame(body, {-1, -1}, false, {}, "กขค");
    EXPECT_FALSE(r.full);
    EXPECT_FALSE(r.refused);
    frame(body, {-1, -1}, false, {}, "งจฉ");
    EXPECT_EQ(name, "กขคง") << "four Thai letters fit, as four English ones would";
    EXPECT_TRUE(r.full);
    EXPECT_TRUE(r.refused);
    frame(body);
    EXPECT_TRUE(r.full);
    EXPECT_FALSE(r.refused) << "told once, in the frame it happened";
    frame(body, {-1, -1}, false, {ImGuiKey_Backspace});
    EXPECT_FALSE(r.full);
}

TEST_F(Widgets, HeadersStartOpenAndRememberTheirTitleButtonsHonourDisabled) {
    bool audio = false, video = false, enabled = false, disabled = false;
    ImVec2 audio_at;
    auto body = [&] {
        audio = gui::collapsing_header("Audio");
        mark();
        audio_at = centre();
        video = gui::collapsing_header("Video");
        enabled = gui::button("On");
        disabled = gui::button("Off", false);
        mark();
    };
    frame(body);
    EXPECT_TRUE(audio);
    EXPECT_TRUE(video);
    const ImVec2 off = centre();
    frame(body, off, true);
    frame(body, off, false);
    EXPECT_FALSE(disabled);
    frame(body, audio_at, true);
    frame(body, audio_at, false);
    frame(body);
    EXPECT_FALSE(audio);  // closed, and stays closed in later frames
    EXPECT_TRUE(video);
    frame(body);
    EXPECT_FALSE(audio);
    (void)enabled;
}

TEST_F(Widgets, TheSliderTakesATypedNumberWithinItsRange) {
    float volume = 40;
    bool changed = false;
    ImVec2 box;
    auto body = [&] {
        changed = gui::range_slider("Volume", volume, 0, 100);
        mark();  // the number box is the slider's last item (its label takes room only)
        box = centre();
    };
    frame(body);
    struct Case {
        const char* typed;
        float expect;
        bool changes;
    };
    const Case cases[] = {{"75", 75, true}, {"500", 100, true}, {"abc", 100, false}, {"-3", 0, true}};
    for (const auto& c : cases) {
        frame(body, box, true);
        frame(body, box, false);
        for (int i = 0; i < 4; ++i) {  // a key press is a key going down: up again in between
            frame(body, box, false, {ImGuiKey_Backspace});
            frame(body, box, false);
        }
        frame(body, box, false, {}, c.typed);
        frame(body, box, false, {ImGuiKey_Enter});
        EXPECT_FLOAT_EQ(volume, c.expect) << c.typed;
        EXPECT_EQ(changed, c.changes) << c.typed;
    }
}

TEST_F(Widgets, AScrollAreaIsAsTallAsItsContentUpToItsMaximum) {
    int rows = 2;
    float height = 0;
    auto body = [&] {
        gui::begin_scroll_area("list", 100);
        for (int i = 0; i < rows; ++i) ImGui::Dummy(ImVec2(50, 20));
        height = ImGui::GetWindowHeight();
        gui::end_scroll_area();
    };
    frame(body);
    frame(body);
    const float two = height;
    EXPECT_LT(two, 100);
    EXPECT_GE(two, 40);
    rows = 20;
    frame(body);
    frame(body);
    EXPECT_FLOAT_EQ(height, 100);
}

}  // namespace
