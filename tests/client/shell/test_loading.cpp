// The loading curtain stepped frame by frame: which text it shows, how long, and how it fades.
#include <gtest/gtest.h>

#include "client/shell/broken.hpp"
#include "client/shell/loading.hpp"

namespace {

using namespace client::loading;
using client::reconnect::Phase;

// Steps the loading curtain without an app or a window. A test changes the Scene, and each frame
// lets decide choose the text and fade move the opacity, both kept in Loading; plan then turns
// that state into positions and colours. The English texts are built in and loaded once for the
// whole run.
const shared::lang::Lang& en() {
    static const auto lang = client::broken::built_in_lang("en");
    return lang;
}

// A curtain driven at 60 frames a second.
struct Curtain {
    Loading loading;
    Scene scene;
    static constexpr float kDt = 1.0f / 60.0f;

    void frame() {
        // The text is decided first so that the fade works towards this frame's decision. Time
        // moves last, so the first frame runs at zero.
        decide(loading, scene, en());
        fade(loading, kDt);
        scene.now += kDt;
    }
    void run_until(float t) {
        while (scene.now < t) frame();
    }
    std::string text() const { return loading.text.value_or("(none)"); }
};

TEST(Curtain, EnteringHoldsThenFades) {
    Curtain c;
    c.frame();
    EXPECT_EQ(c.text(), "(none)");  // the login screen: nothing to cover
    EXPECT_EQ(c.loading.alpha, 0.0f);

    c.scene.client_exists = true;
    c.frame();
    EXPECT_EQ(c.text(), "Entering the world");
    // One frame of 1/60 second at eight per second gives about 0.133.
    EXPECT_NEAR(c.loading.alpha, 8.0f / 60.0f, 1e-6);  // rises in an eighth of a second
    c.run_until(1.0f);
    EXPECT_EQ(c.loading.alpha, 1.0f);

    c.scene.player = {{100.0f, 100.0f}};
    const float arrived = c.scene.now;
    c.frame();
    EXPECT_EQ(c.loading.key, "loading.entering");
    // The margin of 0.02 seconds is a little longer than a frame of about 0.0167, so rounding to
    // whole frames cannot move a check across the limit.
    c.run_until(arrived + kHoldSecs - 0.02f);
    EXPECT_EQ(c.text(), "Entering the world");
    c.run_until(arrived + kHoldSecs + 0.02f);
    EXPECT_EQ(c.text(), "(none)");
    c.run_until(arrived + kHoldSecs + 0.02f + 1.0f / 3.0f + 0.02f);  // falls in a third of a second
    EXPECT_EQ(c.loading.alpha, 0.0f);
    // With the opacity at zero there is nothing to paint, and the plan is empty.
    EXPECT_EQ(plan(c.loading, c.scene.now, 1280, 720), std::nullopt);
}

TEST(Curtain, TravelOnlyBeyond256Units) {
    struct Case {
        float dx;
        bool raised;
    };
    // Exactly 256 units is still walking, and the distance counts in both directions.
    for (const auto& [dx, raised] : {Case{256.0f, false}, Case{256.1f, true}, Case{-300.0f, true}}) {
        Curtain c;
        c.scene.player = {{0.0f, 0.0f}};
        // The first appearance raises the entering curtain, so it has to fade out completely
        // before the jump can be judged.
        c.run_until(2.0f);
        ASSERT_EQ(c.loading.alpha, 0.0f);
        c.scene.player = {{dx, 0.0f}};
        c.frame();
        EXPECT_EQ(c.text(), raised ? "Travelling" : "(none)") << dx;
        EXPECT_EQ(c.loading.alpha, raised ? 1.0f : 0.0f) << dx;  // opaque at once
    }
}

TEST(Curtain, PicturesStillLoadingHoldTheTextUntilTheyFinishOrFourSeconds) {
    Curtain c;
    c.scene.player = {{0.0f, 0.0f}};
    c.scene.images_loading = true;
    c.run_until(3.9f);
    EXPECT_EQ(c.text(), "Entering the world");
    // Pictures are still loading here, so it is the limit of four seconds that takes the text
    // away.
    c.run_until(4.05f);
    EXPECT_EQ(c.text(), "(none)");

    Curtain d;
    d.scene.player = {{0.0f, 0.0f}};
    d.scene.images_loading = true;
    d.run_until(1.0f);
    d.scene.images_loading = false;
    // At one second the text was held by the pictures alone, so it goes in the very next frame.
    d.frame();
    EXPECT_EQ(d.text(), "(none)");
}

TEST(Curtain, PlayerLeavingAndComingBackEntersAgain) {
    Curtain c;
    c.scene.player = {{0.0f, 0.0f}};
    c.run_until(2.0f);
    // A single frame without the player is enough. The return is to the same spot, so this is an
    // entry and not a jump.
    c.scene.player.reset();
    c.frame();
    c.scene.player = {{0.0f, 0.0f}};
    c.frame();
    EXPECT_EQ(c.text(), "Entering the world");
}

TEST(Curtain, LinkStates) {
    struct Case {
        Phase link;
        std::uint32_t attempt;
        std::optional<float> notice_age;
        const char* text;
        bool final;
    };
    // The notice of a restart counts while it is younger than 180 seconds: 179.9 still gives the
    // update text, 180.0 the plain one. The three states that end play are final and show no try
    // number.
    const Case cases[] = {
        {Phase::Waiting, 3, std::nullopt, "Lost the server, reconnecting (try 3)", false},
        {Phase::Requesting, 4, 179.9f, "The server is updating; reconnecting by itself (try 4)", false},
        {Phase::Waiting, 4, 180.0f, "Lost the server, reconnecting (try 4)", false},
        {Phase::Outdated, 0, std::nullopt,
         "The server has a new version. Close the game and open it again through the launcher to update", true},
        {Phase::Expired, 0, std::nullopt, "Your login has expired; please log in again", true},
        {Phase::Kicked, 0, std::nullopt, "The server disconnected you. You can log in again or quit the game",
         true},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.text);
        Curtain c;
        c.scene.player = {{0.0f, 0.0f}};
        c.scene.link = k.link;
        c.scene.attempt = k.attempt;
        c.scene.restart_notice_age = k.notice_age;
        c.run_until(30.0f);  // never fades while the link is not normal
        EXPECT_EQ(c.text(), k.text);
        EXPECT_EQ(c.loading.alpha, 1.0f);
        EXPECT_EQ(c.loading.final, k.final);
        auto p = plan(c.loading, c.scene.now, 1280, 720);
        ASSERT_TRUE(p);
        // The dots mean that something is still going on, so a final curtain has none.
        EXPECT_EQ(p->draw_dots, !k.final);
    }
}

TEST(Curtain, PaintPlan) {
    Loading l;
    l.alpha = 0.5f;
    auto p = plan(l, 1.4f, 1280, 720);
    ASSERT_TRUE(p);
    // Half of 255 is 127.5, cut to 127. A dim dot has a quarter of that, 31.875, cut to 31.
    EXPECT_EQ(p->cover, (Rgba{14, 11, 9, 127}));
    // Heights are measured from the middle of the screen at 360: the title 34 above, the text 6
    // below and the dots 56 below.
    EXPECT_EQ(p->title_cy, 360.0f - 34.0f);
    EXPECT_EQ(p->text_top, 366.0f);
    EXPECT_EQ(p->wrap_width, 560.0f);
    EXPECT_EQ(p->dots[0], (std::array<float, 2>{624.0f, 416.0f}));
    // floor(1.4 * 3) = 4, and 4 mod 3 lights the middle dot; the others at a quarter.
    EXPECT_EQ(p->dot_colours[1], (Rgba{237, 219, 184, 127}));
    EXPECT_EQ(p->dot_colours[0], (Rgba{199, 181, 153, 31}));
    // The text is 560 wide at most and otherwise the screen less 64, so 500 gives 436; 100 would
    // give 36 and is raised to the minimum of 200.
    EXPECT_EQ(plan(l, 1.4f, 100, 80)->wrap_width, 200.0f);
    EXPECT_EQ(plan(l, 1.4f, 500, 80)->wrap_width, 436.0f);
    l.alpha = 0.0f;
    EXPECT_EQ(plan(l, 1.4f, 1280, 720), std::nullopt);
}

}  // namespace
