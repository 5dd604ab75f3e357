// What the window shows for each status, its debug form, and the painter's geometry.
#include <gtest/gtest.h>

#include "launcher/app.hpp"
#include "launcher/ui.hpp"

namespace {

using namespace launcher;
using status::LauncherStatus;

// Checks the values behind the window without opening one: the view built for each status, the
// texts for sizes and debug output, and the painter's arithmetic. A status goes through
// status_view together with a page address and a language, and the result is compared as a whole
// or by single fields. This table leaves out launcher.start_failed, so the fallback to the key can
// be seen. The painter tests call plain functions with numbers, such as bar_fill with an explicit
// time, so their results do not depend on a clock.
const char* kEnglish = R"({
    "launcher.checking": "Checking", "launcher.downloading": "{done} / {total} MB",
    "launcher.updated": "Updated {count} files", "launcher.updated.one": "Updated {count} file",
    "launcher.up_to_date": "Up to date",
    "launcher.restart": "Restarting", "launcher.offline": "Offline", "launcher.play": "Play",
    "launcher.retry": "Try again"})";

TEST(StatusView, FollowsTheStatus) {
    const auto lang = lang::LauncherLang::from_texts("en", kEnglish, "{}");
    auto view = [&](LauncherStatus s) { return app::status_view(s, "https://dl", lang); };

    // Expected views are filled by position, so a change in the order of StatusView's fields
    // shifts these values. The last one is can_play, which stays false during a check, a download
    // and a restart.
    ui::StatusView checking{"Checking", ui::Tone::Animated, 0, "Play", {}, {}, {}, false, false};
    EXPECT_EQ(view(status::Checking{}), checking);

    ui::StatusView restart{"Restarting", ui::Tone::Animated, 0, "Play", {}, {}, {}, false, false};
    EXPECT_EQ(view(status::Restart{}), restart);

    // 1048576 of 10485760 bytes gives both the text "1.0 / 10.0" and the progress 0.1. The file
    // name takes the place that holds the reason in a failed view.
    ui::StatusView down{"1.0 / 10.0 MB", ui::Tone::Filled, 0.1f, "Play", "data/a.ron", {}, {}, false, false};
    EXPECT_EQ(view(status::Downloading{1048576, 10485760, "data/a.ron"}), down);
    // A total of zero has to give an empty bar. Dividing 0 by 0 would give NaN, which equals
    // nothing and would fail here.
    EXPECT_EQ(view(status::Downloading{0, 0, "x"}).progress, 0.0f);
    EXPECT_EQ(view(status::Downloading{104857, 0, "x"}).status_text, "0.1 / 0.0 MB");

    ui::StatusView ready{"Updated 1 file", ui::Tone::Filled, 1.0f, "Play", {}, {}, {}, false, true};
    EXPECT_EQ(view(status::Ready{1}), ready);
    EXPECT_EQ(view(status::Ready{2}).status_text, "Updated 2 files");
    EXPECT_EQ(view(status::Ready{0}).status_text, "Up to date");

    ui::StatusView failed{"Offline", ui::Tone::NoBar, 0, "Play", "why", "https://dl", "Try again", true, true};
    // The page address and the retry label appear in the failed view only. can_play is passed on
    // from the status, so an installed client can still be started while offline.
    EXPECT_EQ(view(status::Failed{"launcher.offline", "why", true}), failed);
    EXPECT_FALSE(view(status::Failed{"launcher.start_failed", "x", false}).can_play);
    // Neither table has this key, so the key itself becomes the visible text.
    EXPECT_EQ(view(status::Failed{"launcher.start_failed", "x", false}).status_text, "launcher.start_failed");
}

TEST(StatusView, MegabytesWithOneDecimal) {
    // One megabyte is 1048576 bytes here. The last two cases lie on either side of 0.05 MB, which
    // is 52428.8 bytes: 52428 rounds down to 0.0 and 52429 up to 0.1.
    const std::pair<std::uint64_t, const char*> cases[] = {
        {0, "0.0"}, {1048576, "1.0"}, {10485760, "10.0"}, {1572864, "1.5"}, {52428, "0.0"}, {52429, "0.1"}};
    for (auto [bytes, text] : cases) EXPECT_EQ(app::megabytes(bytes), text) << bytes;
}

TEST(DebugForm, NamesFieldsAndEscapesTexts) {
    const std::pair<LauncherStatus, const char*> cases[] = {
        {status::Checking{}, "Checking"},
        {status::Restart{}, "Restart"},
        {status::Ready{3}, "Ready { updated: 3 }"},
        {status::Downloading{1, 2, "data/a.ron"}, R"(Downloading { done: 1, total: 2, file: "data/a.ron" })"},
        {status::Failed{"launcher.offline", "say \"hi\"\\\n\t\x01", true},
         R"(Failed { key: "launcher.offline", detail: "say \"hi\"\\\n\t\u{1}", can_play: true })"},
        {status::Failed{"k", "ที่นี่", false}, R"(Failed { key: "k", detail: "ที่นี่", can_play: false })"},
    };
    for (const auto& [s, text] : cases) EXPECT_EQ(status::debug_form(s), text);
}

TEST(Painter, BannerCoversItsAreaCroppedEvenly) {
    auto near = [](ImVec2 a, ImVec2 b) { return std::abs(a.x - b.x) < 1e-4f && std::abs(a.y - b.y) < 1e-4f; };
    // 900 x 300 over 1280 x 396: cropped left and right.
    auto c = ui::cover_crop(900, 300, 1280, 396);
    // The area's ratio is 3 and the image's about 3.23, so about 0.928 of the width is visible and
    // 0.036 is cut from each side.
    const float r = 3.0f / (1280.0f / 396.0f);
    EXPECT_TRUE(near(c.uv0, ImVec2((1 - r) / 2, 0)) && near(c.uv1, ImVec2(1 - (1 - r) / 2, 1)));
    EXPECT_NEAR(c.uv0.x, 0.036f, 0.001f);
    // Wider than the image: cropped top and bottom; the exact ratio shows all of it.
    c = ui::cover_crop(2000, 300, 1280, 396);
    EXPECT_NEAR(c.uv0.x, 0, 1e-6);
    EXPECT_GT(c.uv0.y, 0);
    // A sum of 1 means that equal strips are cut from top and bottom, here about 0.258 of the
    // height each.
    EXPECT_NEAR(c.uv0.y + c.uv1.y, 1, 1e-6);
    c = ui::cover_crop(1280, 396, 1280, 396);
    EXPECT_TRUE(near(c.uv0, ImVec2(0, 0)) && near(c.uv1, ImVec2(1, 1)));
}

TEST(Painter, BarFillByTone) {
    struct Case {
        ui::Tone tone;
        float progress;
        double time;
        float left, width;
    };
    const float pi = 3.14159265f;
    using ui::Tone;
    // The bar starts at 10 and is 100 wide. Filled limits progress to the range 0 to 1, so 1.5
    // gives 100 and -0.2 gives 0. Animated ignores progress and moves a piece of width 25 over the
    // remaining 75: it sits in the middle, at 10 + 37.5, at time 0 and reaches the ends at plus
    // and minus pi / 1.6.
    const Case cases[] = {
        {Tone::Filled, 0.0f, 0, 10, 0},
        {Tone::Filled, 0.5f, 0, 10, 50},
        {Tone::Filled, 1.5f, 0, 10, 100},
        {Tone::Filled, -0.2f, 0, 10, 0},
        {Tone::NoBar, 0.5f, 0, 10, 0},
        {Tone::Animated, 0, 0, 10 + 37.5f, 25},
        {Tone::Animated, 0, pi / 1.6, 10 + 75, 25},  // swung to the right end
        {Tone::Animated, 0, -pi / 1.6, 10, 25},      // and to the left end
    };
    for (const auto& c : cases) {
        auto f = ui::bar_fill(c.tone, c.progress, 10, 100, c.time);
        EXPECT_NEAR(f.width, c.width, 1e-3) << static_cast<int>(c.tone) << " " << c.progress;
        // With no width nothing is drawn, so the left edge may have any value.
        if (c.width > 0) {
            EXPECT_NEAR(f.left, c.left, 1e-3) << static_cast<int>(c.tone) << " " << c.time;
        }
    }
}

TEST(Painter, PremultipliedColoursBlendTheSameAsStraightOnes) {
    EXPECT_EQ(ui::from_premultiplied(29, 26, 24, 235), IM_COL32(31, 28, 26, 235));
    EXPECT_EQ(ui::from_premultiplied(90, 80, 56, 90), IM_COL32(255, 227, 159, 90));
    EXPECT_EQ(ui::from_premultiplied(1, 2, 3, 255), IM_COL32(1, 2, 3, 255));
    // Alpha 0 cannot be divided by, so the result is fully transparent black whatever the colour
    // was.
    EXPECT_EQ(ui::from_premultiplied(9, 9, 9, 0), IM_COL32(0, 0, 0, 0));
}

}  // namespace
