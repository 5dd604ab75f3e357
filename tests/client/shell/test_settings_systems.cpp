// The settings' systems in an app: the saved values applied at start with and without the
// per-run overrides, and the autosave writing the file through the frames.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "../../shared/fixtures.hpp"
#include "client/shell/settings.hpp"

namespace {

namespace fs = std::filesystem;
using namespace client::settings;
using client::fog::FogQuality;
using fixtures::ScopedEnv;

// This is the language the game is running in, which is separate from LanguageChoice, the one the
// player picked.
shared::lang::Lang thai() {
    shared::lang::Lang l;
    l.code = "th";
    return l;
}

// An app with the resources the settings read and write, and one primary window.
struct SettingsApp {
    engine::App app;
    engine::Entity window;
    SettingsApp() {
        // Each update advances the clock by exactly 100 ms, so ten updates make one second however
        // fast the test runs. The frame counts below rely on this.
        app.world().resource_mut<engine::TimeSource>().manual_step = std::chrono::milliseconds(100);
        app.insert_resource(client::audio::Mixer{})
            .insert_resource(client::render::PixelView{})
            .insert_resource(FogQuality::High)
            .insert_resource(client::quickbar::QuickSlots{})
            .insert_resource(thai());
        window = app.world().spawn(engine::Window{}, engine::PrimaryWindow{});
    }
    engine::World& w() { return app.world(); }
    // Returns a reference to the live resource, so a test can both check a value and change it
    // between frames.
    template <class T>
    T& res() {
        return w().resource_mut<T>();
    }
};

// Runs apply_saved_record as a real startup system and then one frame, so the results can be read
// as soon as this returns. Anything a test wants in place beforehand must be set before the call.
void apply_with(SettingsApp& s, SavedSettings saved, StartOverrides overrides) {
    s.app.init_resource<Autosave>().init_resource<HudHidden>();
    // The record and the overrides are captured by value because the app keeps the system after
    // this function has returned, when references to the parameters would dangle.
    s.app.add_systems(engine::Schedule::PostStartup,
                      engine::systems([saved, overrides](
                                          engine::ResMut<client::audio::Mixer> mixer,
                                          engine::ResMut<client::render::PixelView> view,
                                          engine::Single<engine::Window, engine::With<engine::PrimaryWindow>> window,
                                          engine::ResMut<FogQuality> fog, engine::ResMut<HudHidden> hud,
                                          engine::ResMut<client::quickbar::QuickSlots> slots,
                                          engine::Res<shared::lang::Lang> lang, engine::ResMut<Autosave> autosave,
                                          engine::Commands commands) {
                          apply_saved_record(saved, overrides, mixer, view, window, fog, hud, slots, lang, autosave,
                                             commands);
                      }));
    s.app.update();
}

// The five volumes all differ, so two that were swapped on the way would show. Fog, language and
// window mode also differ from what SettingsApp starts with, so a value that was not applied shows
// as well.
SavedSettings everything() {
    SavedSettings s;
    s.master = 0.5f;
    s.music = 0.4f;
    s.ambience = 0.3f;
    s.sfx = 0.2f;
    s.ui = 0.1f;
    s.muted = true;
    s.zoom = 4;
    s.fullscreen = true;
    s.language = "en";
    s.fog = FogQuality::Low;
    s.hide_hp = true;
    s.hide_minimap = false;
    s.quick_slots = client::quickbar::QuickSlotMap{{"Mali", {std::string("herb"), std::nullopt, std::nullopt}}};
    return s;
}

TEST(ApplySaved, PutsEveryPresentValueInPlace) {
    SettingsApp s;
    // The saved map must replace the slots as a whole; a merge would leave this entry behind.
    s.res<client::quickbar::QuickSlots>().slots["old"] = {};
    apply_with(s, everything(), {});
    EXPECT_EQ(s.res<client::audio::Mixer>(), (client::audio::Mixer{0.5f, 0.4f, 0.3f, 0.2f, 0.1f, true}));
    EXPECT_EQ(s.res<client::render::PixelView>().zoom, 4u);
    EXPECT_EQ(s.w().get<engine::Window>(s.window)->mode, engine::WindowMode::BorderlessFullscreen);
    EXPECT_EQ(s.res<FogQuality>(), FogQuality::Low);
    EXPECT_EQ(s.res<HudHidden>(), (HudHidden{true, false}));
    EXPECT_EQ(s.res<client::quickbar::QuickSlots>().slots, *everything().quick_slots);
    // Neither SettingsApp nor apply_with adds a LanguageChoice, so applying the record must have
    // put it there.
    EXPECT_EQ(s.res<LanguageChoice>().code, "en");
}

TEST(ApplySaved, LeavesTheGamesValuesForAbsentFieldsAndTheOverrides) {
    SettingsApp s;
    s.res<client::audio::Mixer>().muted = true;    // TOVEL_MUTE
    s.res<client::render::PixelView>().zoom = 6;   // TOVEL_ZOOM
    s.res<client::quickbar::QuickSlots>().slots["old"] = {};
    SavedSettings saved;
    saved.muted = false;
    saved.zoom = 2;
    saved.fullscreen = false;
    // The file holds muted false and zoom 2, but both are overridden for this run, so the live
    // values of true and 6 must stay.
    apply_with(s, saved, {.mute = true, .zoom = true});
    EXPECT_EQ(s.res<client::audio::Mixer>(), (client::audio::Mixer{1, 1, 1, 1, 1, true}));
    EXPECT_EQ(s.res<client::render::PixelView>().zoom, 6u);
    EXPECT_EQ(s.w().get<engine::Window>(s.window)->mode, engine::WindowMode::Windowed);
    EXPECT_EQ(s.res<FogQuality>(), FogQuality::High);
    EXPECT_EQ(s.res<HudHidden>(), HudHidden{});
    // Quick slots differ from the other absent fields: without a saved map the slots are emptied,
    // so "old" is gone, whereas volumes and fog keep the game's values.
    EXPECT_TRUE(s.res<client::quickbar::QuickSlots>().slots.empty());
    EXPECT_EQ(s.res<LanguageChoice>().code, std::nullopt) << "the running language is not the player's";
    const Overrides& o = s.res<Autosave>().overrides;
    EXPECT_TRUE(o.mute && o.zoom);
    // The file's own values are remembered beside the flags, so that a later save can write them
    // in place of the overriding ones.
    EXPECT_EQ(o.saved_muted, false);
    EXPECT_EQ(o.saved_zoom, 2u);
}

TEST(AutosaveSystem, WritesTheLiveStateAfterAQuietSecondAndAtExit) {
    const fs::path dir = fs::temp_directory_path() / ("dm_autosave_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    // Points the autosave at a folder of its own. The folder has been removed and is not made
    // again here, so the save must create it.
    ScopedEnv file("TOVEL_SETTINGS", (dir / "settings.ron").string());
    ScopedEnv bot("TOVEL_BOT", nullptr);
    SettingsApp s;
    s.app.init_resource<Autosave>().init_resource<HudHidden>().insert_resource(LanguageChoice{"th"});
    s.app.add_systems(engine::Schedule::Last, engine::systems(autosave));
    s.app.update();  // zoom 0: nothing observed yet
    s.res<client::render::PixelView>().zoom = 3;
    s.app.update();  // first state observed, never written
    s.res<client::audio::Mixer>().music = 0.3f;
    // The first of these updates notices the change and the tenth comes 0.9 s later, just short of
    // the quiet second. The eleventh, below, reaches 1.0 s.
    for (int i = 0; i < 10; ++i) s.app.update();
    EXPECT_FALSE(fs::exists(dir / "settings.ron")) << "not yet a quiet second";
    s.app.update();
    s.app.update();  // the second is counted in 32-bit seconds, so give it one more frame
    auto saved = read_settings_file(dir / "settings.ron");
    ASSERT_TRUE(saved) << saved.error();
    EXPECT_EQ(saved->music, 0.3f);
    EXPECT_EQ(saved->zoom, 3u);
    EXPECT_EQ(saved->fullscreen, false);

    s.w().get_mut<engine::Window>(s.window)->mode = engine::WindowMode::Fullscreen;
    // The exit message makes the write happen in the very next frame; without it the window change
    // would have to wait out its quiet second.
    s.w().write_message(engine::AppExit{});
    s.app.update();
    // Fullscreen mode is saved as fullscreen too, although a saved true is applied as
    // BorderlessFullscreen.
    EXPECT_EQ(read_settings_file(dir / "settings.ron")->fullscreen, true);
    fs::remove_all(dir);
}

// The language of one run (TOVEL_LANG, or the game's default) is never saved: the file keeps the
// saved language through other changes and takes only one the player picks.
TEST(AutosaveSystem, SavesOnlyALanguageThePlayerPicked) {
    struct Case {
        const char* name;
        std::optional<std::string> saved, picked, written;
    };
    const Case cases[] = {
        {"nothing saved, nothing picked: none", std::nullopt, std::nullopt, std::nullopt},
        {"the saved language stays through a volume change", "th", std::nullopt, "th"},
        {"a picked language is saved", std::nullopt, "en", "en"},
        {"a picked language replaces the saved one", "th", "en", "en"},
    };
    const fs::path dir = fs::temp_directory_path() / ("dm_autosave_lang_" + std::to_string(::getpid()));
    ScopedEnv file("TOVEL_SETTINGS", (dir / "settings.ron").string());
    ScopedEnv bot("TOVEL_BOT", nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts each row without a file, so one written by the row before cannot satisfy the
        // checks.
        fs::remove_all(dir);
        SettingsApp s;
        // Differs from the saved "th" and from nothing saved, so the first two rows would fail if
        // the running language reached the file.
        s.res<shared::lang::Lang>().code = "en";  // this run's language, given for the run alone
        SavedSettings saved;
        // The autosave takes no snapshot while zoom is 0, so a zoom is needed for anything to be
        // observed.
        saved.zoom = 3;
        saved.language = c.saved;
        apply_with(s, saved, {});
        s.app.add_message<client::loot::LogMessage>();
        s.app.add_systems(engine::Schedule::Last, engine::systems(autosave));
        // Lets the autosave see the applied state first; the changes below then count as changes
        // and not as the starting point.
        s.app.update();
        // Gives the autosave a reason to write in the rows where no language is picked.
        s.res<client::audio::Mixer>().music = 0.3f;
        if (c.picked) s.res<LanguageChoice>().code = c.picked;
        // These frames cover 1.4 s, enough for the quiet second and some rounding.
        for (int i = 0; i < 14; ++i) s.app.update();
        auto written = read_settings_file(dir / "settings.ron");
        ASSERT_TRUE(written) << written.error();
        EXPECT_EQ(written->music, 0.3f);
        EXPECT_EQ(written->language, c.written);
    }
    fs::remove_all(dir);
}

// Returns the notices that arrived since the last call. The cursor is static and keeps its place
// between calls, so it suits one app per process, read from start to end.
std::vector<std::string> notices(engine::App& app) {
    std::vector<std::string> out;
    static engine::MessageCursor<client::loot::LogMessage> cursor;
    for (const auto& m : cursor.read(app.world().resource_mut<engine::Messages<client::loot::LogMessage>>()))
        out.push_back(m.text);
    return out;
}

// A folder that cannot be written: the window's line and a notice say the changes are not
// saved, no side file stays, and once the folder works again a retry saves and says so.
TEST(AutosaveSystem, SaysWhenSavingFailsAndWhenItWorksAgain) {
    const fs::path dir = fs::temp_directory_path() / ("dm_autosave_fail_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    // An ordinary file stands where the folder is needed, so creating the folder fails and with it
    // the write.
    std::ofstream(dir / "config") << "a file where the settings folder should be";
    ScopedEnv file("TOVEL_SETTINGS", (dir / "config" / "settings.ron").string());
    ScopedEnv bot("TOVEL_BOT", nullptr);
    SettingsApp s;
    s.app.init_resource<Autosave>().init_resource<HudHidden>().insert_resource(LanguageChoice{"th"});
    s.app.add_message<client::loot::LogMessage>();
    s.app.add_systems(engine::Schedule::Last, engine::systems(autosave));
    s.res<client::render::PixelView>().zoom = 3;
    s.app.update();
    s.res<client::audio::Mixer>().music = 0.3f;
    std::vector<std::string> told;
    // The write falls due about one second in, so the failure is reported within these 1.4 s.
    // Notices are gathered after every frame, so a repeated one would show up in the list.
    for (int i = 0; i < 14; ++i) {
        s.app.update();
        for (auto& n : notices(s.app)) told.push_back(n);
    }
    EXPECT_EQ(s.res<Autosave>().health, SaveHealth::Unsaved);
    EXPECT_EQ(save_line_key(s.res<Autosave>().health), "settings.hint_unsaved");
    EXPECT_EQ(told, std::vector<std::string>{"settings.unsaved"}) << "said once, not every retry";

    fs::remove(dir / "config");  // the folder can be made again
    // Stops as soon as saving works again. The limit of 60 frames, 6 s of game time, keeps a retry
    // that never comes from hanging the test.
    for (int i = 0; i < 60 && s.res<Autosave>().health == SaveHealth::Unsaved; ++i) {
        s.app.update();
        for (auto& n : notices(s.app)) told.push_back(n);
    }
    EXPECT_EQ(s.res<Autosave>().health, SaveHealth::Saving) << "tried again without a further change";
    EXPECT_EQ(told, (std::vector<std::string>{"settings.unsaved", "settings.saved_again"}));
    // The folder now exists because the retry made it. The file holds the music volume from before
    // the failure, so the unsaved change was not lost.
    auto saved = read_settings_file(dir / "config" / "settings.ron");
    ASSERT_TRUE(saved) << saved.error();
    EXPECT_EQ(saved->music, 0.3f);
    EXPECT_EQ(save_line_key(SaveHealth::Saving), "settings.hint");
    fs::remove_all(dir);
}

}  // namespace
