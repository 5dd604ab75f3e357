// The settings window's rules: volume, zoom and fog steps, the readout texts and segments, and
// the balance notices with refused multipliers.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "client/shell/settings_window.hpp"
#include "engine/log.hpp"

namespace {

using namespace client::settings;
using client::fog::FogQuality;

// Each step goes to the neighbouring tenth instead of adding or taking 0.1, so a volume between
// tenths snaps to the grid: 0.55 goes up to 0.6, not 0.65, and down to 0.5.
TEST(SettingsRules, VolumeStepsLandOnTenthsWithinRange) {
    struct Case {
        float from;
        bool up;
        float want;
    };
    // The sum 0.1f + 0.2f + 0.4f need not equal 0.7f bit for bit. A step that took a value just
    // under or over a tenth as being between tenths could stop at 0.7 again, so both spellings
    // must reach 0.8. At the ends, 0.04 down gives 0 and 0.99999 up gives 1, never a value outside
    // 0 to 1.
    const Case cases[] = {
        {0.55f, true, 0.6f}, {0.55f, false, 0.5f}, {0.7f, true, 0.8f},  {0.1f + 0.2f + 0.4f, true, 0.8f},
        {0.7f, false, 0.6f}, {1.0f, true, 1.0f},   {0.0f, false, 0.0f}, {0.95f, true, 1.0f},
        {0.3f, false, 0.2f}, {0.04f, false, 0.0f}, {0.99999f, true, 1.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << (c.up ? " up" : " down"));
        EXPECT_FLOAT_EQ(step_volume(c.from, c.up), c.want);
    }
    // Ten steps up from 0 reach exactly 1, ten down come back to exactly 0.
    float v = 0.0f;
    // Every result is the next input, so rounding errors would add up over the ten steps. The
    // checks after the loops use EXPECT_EQ because EXPECT_FLOAT_EQ would accept a result a few
    // units in the last place away.
    for (int i = 0; i < 10; ++i) v = step_volume(v, true);
    EXPECT_EQ(v, 1.0f);
    for (int i = 0; i < 10; ++i) v = step_volume(v, false);
    EXPECT_EQ(v, 0.0f);
}

TEST(SettingsRules, ReadoutsShowPercentSegmentsZoomAndFog) {
    struct Case {
        float v;
        const char* percent;
        int lit;
    };
    // Segments light from the half step on: 0.04 lights none, 0.05 lights one and 0.55 lights six.
    // The 0.945 row shows that the count comes from the volume itself and not from the rounded
    // percentage: 9.45 rounds to nine segments, while the 95 in its text would round to ten.
    const Case cases[] = {{0.04f, "4%", 0}, {0.05f, "5%", 1}, {1.0f, "100%", 10}, {0.55f, "55%", 6}, {0.0f, "0%", 0},
                          {0.945f, "95%", 9}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.v);
        EXPECT_EQ(percent_text(c.v), c.percent);
        int lit = 0;
        // Adding the bool results counts the lit segments; which of the ten are lit is not checked
        // here.
        for (std::uint8_t i = 0; i < 10; ++i) lit += segment_lit(c.v, i);
        EXPECT_EQ(lit, c.lit);
    }
    EXPECT_EQ(zoom_text(3), "\u00D73");
    // Zoom stays within 1 and 8. A stored 0 stepped down comes back as 1, so it neither stays at 0
    // nor wraps around as an unsigned number would.
    EXPECT_EQ(step_zoom(8, 1), 8u);
    EXPECT_EQ(step_zoom(1, -1), 1u);
    EXPECT_EQ(step_zoom(0, -1), 1u);
    EXPECT_EQ(step_zoom(3, 1), 4u);
    FogQuality q = FogQuality::High;
    std::vector<FogQuality> seen;
    // The assignment inside the call feeds each level into the next step, so three steps must pass
    // through every level and return to High.
    for (int i = 0; i < 3; ++i) seen.push_back(q = next_fog(q));
    EXPECT_EQ(seen, (std::vector<FogQuality>{FogQuality::Low, FogQuality::Off, FogQuality::High}));
    EXPECT_EQ(fog_key(FogQuality::Off), "settings.off");
    EXPECT_EQ(fog_key(FogQuality::Low), "settings.fog.low");
    EXPECT_EQ(fog_key(FogQuality::High), "settings.fog.high");

    // Every slot gets a different volume, a tenth more than the one before, so two swapped slots
    // would be noticed: slot 2 must read 0.3.
    client::audio::Mixer m{0.1f, 0.2f, 0.3f, 0.4f, 0.5f, false};
    for (std::uint8_t slot = 0; slot < kVolumeSlots; ++slot) EXPECT_FLOAT_EQ(volume_of(m, slot), 0.1f * (slot + 1));
}

shared::lang::Lang english() {
    auto l = shared::lang::Lang::load("en");
    EXPECT_TRUE(l) << l.error();
    return std::move(l).value();
}

TEST(SettingsReadouts, FollowTheLiveValues) {
    const auto lang = english();
    client::audio::Mixer mixer{0.04f, 0.05f, 1.0f, 0.55f, 0.0f, false};
    // The view refers to the mixer and does not copy it: muting the mixer further down shows
    // through this same view, so the mixer has to outlive it. Fullscreen and fog are the view's
    // own values and are changed on it directly.
    LiveView live{mixer, 3, false, FogQuality::Low, "en", lang};
    auto text = [&](auto r) { return shown(Readout{r}, live).text; };
    auto shade = [&](auto r) { return shown(Readout{r}, live).shade; };
    EXPECT_EQ(text(readout::VolumePercent{0}), "4%");
    EXPECT_EQ(text(readout::VolumePercent{3}), "55%");
    EXPECT_EQ(shade(readout::VolumeSegment{0, 0}), Shade::Unlit);
    // Slot 1 is at 0.05, just enough for its first segment, while slot 0 at 0.04 stays dark. Index
    // 9 is the last segment and needs the full volume of slot 2.
    EXPECT_EQ(shade(readout::VolumeSegment{1, 0}), Shade::Segment);
    EXPECT_EQ(shade(readout::VolumeSegment{2, 9}), Shade::Segment);
    EXPECT_EQ(text(readout::Sound{}), "On");
    EXPECT_EQ(text(readout::Fullscreen{}), "Off");
    EXPECT_EQ(text(readout::Zoom{}), "\u00D73");
    EXPECT_EQ(text(readout::Fog{}), "Low");
    EXPECT_EQ(shade(readout::Language{"en"}), Shade::Heading);
    EXPECT_EQ(shade(readout::Language{"th"}), Shade::Note);

    // Muting keeps lit segments lit, in the note colour, and the sound toggle reads Off.
    mixer.muted = true;
    EXPECT_EQ(shade(readout::VolumeSegment{2, 9}), Shade::Note);
    EXPECT_EQ(shade(readout::VolumeSegment{0, 0}), Shade::Unlit);
    EXPECT_EQ(text(readout::Sound{}), "Off");
    live.fullscreen = true;
    live.fog = FogQuality::Off;
    EXPECT_EQ(text(readout::Fullscreen{}), "On");
    EXPECT_EQ(text(readout::Fog{}), "Off");
}

TEST(SettingsToggle, KeysAndButtonsOpenAndClose) {
    struct Case {
        const char* name;
        ToggleInput in;
        Toggle want;
    };
    // Flags not named in a row are false. The O key and the HUD button give Toggle whether the
    // window is open or not, leaving the caller to flip it; Escape and the close button give Close
    // only for an open window.
    const Case cases[] = {
        {"O toggles a closed window", {.o_pressed = true}, Toggle::Toggle},
        {"O toggles an open window", {.o_pressed = true, .open = true}, Toggle::Toggle},
        {"O while a text field has the keyboard", {.o_pressed = true, .interface_has_keyboard = true}, Toggle::Nothing},
        {"HUD button toggles an open window", {.hud_button_pressed = true, .open = true}, Toggle::Toggle},
        {"Escape closes an open window", {.escape_pressed = true, .open = true}, Toggle::Close},
        {"Escape while a text field has the keyboard",
         {.escape_pressed = true, .interface_has_keyboard = true, .open = true},
         Toggle::Nothing},
        {"close button closes", {.close_button_pressed = true, .open = true}, Toggle::Close},
        {"Escape on a closed window", {.escape_pressed = true}, Toggle::Nothing},
        {"close button of a closed window", {.close_button_pressed = true}, Toggle::Nothing},
    };
    for (const auto& c : cases) EXPECT_EQ(decide_toggle(c.in), c.want) << c.name;
}

TEST(BalanceNotices, PutTheDifficultyInForceAndRefuseBadMultipliers) {
    using shared::balance::Difficulty;
    shared::balance::Balance b;
    // These two values differ from the 1 that the untouched multipliers hold, so the checks below
    // can tell whether a number came from the preset, from the custom set or from the notice.
    b.presets[Difficulty::Hard].mob_hp = 1.5f;
    b.custom.xp = 2.0f;
    std::vector<std::string> warnings;
    // The sink keeps a reference to the local list, so it is replaced at the end of the test,
    // before the list is destroyed.
    engine::log::set_sink([&](engine::log::Level, std::string_view, std::string_view msg) { warnings.emplace_back(msg); });

    shared::balance::BalanceNotice custom{Difficulty::Custom, {}, false};
    // One usable multiplier is mixed with a NaN, a negative and an infinite one. Each is judged by
    // itself, so the 3 for mob_hp goes in although its neighbours are refused.
    custom.multipliers.mob_hp = 3.0f;
    custom.multipliers.xp = std::numeric_limits<float>::quiet_NaN();
    custom.multipliers.loot = -1.0f;
    custom.multipliers.node_hp = std::numeric_limits<float>::infinity();
    apply_balance_notice(b, custom);
    EXPECT_EQ(b.active_difficulty, Difficulty::Custom);
    EXPECT_EQ(b.multipliers.mob_hp, 3.0f);
    // A refused multiplier falls back to the one in the custom set: xp keeps the 2 put there
    // above, loot and node_hp the 1 they had.
    EXPECT_EQ(b.multipliers.xp, 2.0f);
    EXPECT_EQ(b.multipliers.loot, 1.0f);
    EXPECT_EQ(b.multipliers.node_hp, 1.0f);
    ASSERT_EQ(warnings.size(), 3u);
    EXPECT_EQ(warnings[0], "balance notice: refused the xp multiplier nan; keeping 2");

    // Two notices in a row: the second is in force; a preset's notice ignores its multipliers.
    shared::balance::BalanceNotice hard{Difficulty::Hard, {}, false};
    hard.multipliers.mob_hp = -5.0f;
    apply_balance_notice(b, custom);
    apply_balance_notice(b, hard);
    EXPECT_EQ(b.active_difficulty, Difficulty::Hard);
    EXPECT_EQ(b.multipliers.mob_hp, 1.5f);
    // Applying the custom notice again logs its three refusals again, 3 + 3 = 6. The -5 in the
    // Hard notice adds none, since a preset's multipliers are not looked at.
    EXPECT_EQ(warnings.size(), 6u);
    engine::log::set_sink({});
}

}  // namespace
