// The settings file: reading with its range rules, the exact written text, the path rules, the
// backup of an unreadable file, failed writes, and the autosave stepped through time.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <vector>

#include "../../shared/fixtures.hpp"
#include "client/shell/settings.hpp"
#include "engine/log.hpp"

namespace {

namespace fs = std::filesystem;
using namespace client::settings;
using client::fog::FogQuality;
using fixtures::ScopedEnv;

// Reads in binary so that "\r\n" and odd bytes reach the comparisons unchanged. A file that cannot
// be opened comes back as an empty string, the same as an empty file.
std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}
// The stream is a temporary, so it is flushed and closed when the statement ends and the next line
// can already read the text. It truncates an existing file, does not create parent folders, and
// reports no failure.
void spit(const fs::path& p, std::string_view text) { std::ofstream(p, std::ios::binary) << text; }

// The process id and a counter shared by all instances give each object its own folder, so test
// programs running side by side do not meet. The folder is wiped before use because an earlier
// process with the same id may have left one behind.
struct TempDir {
    fs::path path;
    TempDir() {
        static int serial = 0;
        path = fs::temp_directory_path() / ("dm_settings_" + std::to_string(::getpid()) + "_" + std::to_string(serial++));
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~TempDir() {
        std::error_code ec;
        // The error_code overload is needed here: the throwing one could let an exception out of a
        // destructor, which ends the program.
        fs::remove_all(path, ec);
    }
};

// Collects log lines of the settings while alive.
struct LogLines {
    std::vector<std::string> lines;
    LogLines() {
        // The sink holds a pointer to this object, so the object must stay where it is until its
        // destructor runs. Lines are kept as level, space, message, for example "INFO saved
        // settings to ..."; the second argument is dropped.
        engine::log::set_sink([this](engine::log::Level level, std::string_view, std::string_view msg) {
            lines.push_back(std::string(engine::log::level_name(level)) + " " + std::string(msg));
        });
    }
    // Sets an empty sink and does not put an earlier one back, so two of these must not overlap in
    // time.
    ~LogLines() { engine::log::set_sink({}); }
};

// The values here and the lines in example_text describe the same record; a change to one needs
// the same change in the other.
SavedSettings example() {
    SavedSettings s;
    s.master = 0.8f;
    s.music = 0.6f;
    s.ambience = 1.0f;
    s.sfx = 1.0f;
    s.ui = 0.75f;
    s.muted = false;
    s.zoom = 3;
    s.fullscreen = false;
    s.language = "th";
    s.fog = FogQuality::High;
    s.hide_hp = false;
    s.hide_minimap = true;
    s.quick_slots = QuickSlotMap{{"Mali", {std::string("potion_small"), std::nullopt, std::nullopt}}};
    return s;
}

constexpr std::string_view kHeader = "// tovel-mmorpg settings, written by the game (Settings window, O).\n";

// Only the record's lines take the chosen line break. The header and the closing bracket end in a
// plain "\n" in both cases, so with "\r\n" the expected text is deliberately mixed.
std::string example_text(std::string_view nl) {
    std::string body;
    for (std::string_view line :
         {"#![enable(implicit_some)]", "(", "    master: 0.8,", "    music: 0.6,", "    ambience: 1.0,", "    sfx: 1.0,",
          "    ui: 0.75,", "    muted: false,", "    zoom: 3,", "    fullscreen: false,", "    language: \"th\",",
          "    fog: High,", "    hide_hp: false,", "    hide_minimap: true,", "    quick_slots: {",
          "        \"Mali\": (\"potion_small\", None, None),", "    },"}) {
        body += line;
        body += nl;
    }
    return std::string(kHeader) + body + ")\n";
}

TEST(SettingsText, IsExactWithEitherLineBreakAndReadsBack) {
    for (std::string_view nl : {"\n", "\r\n"}) {
        // Shows 1 for "\n" and 2 for "\r\n" in a failure message, where the break itself would be
        // hard to see.
        SCOPED_TRACE(nl.size());
        const std::string text = settings_text(example(), nl);
        EXPECT_EQ(text, example_text(nl));
        auto back = parse_settings(text);
        ASSERT_TRUE(back) << back.error().text();
        EXPECT_EQ(*back, example());
    }
}

TEST(SettingsText, WritesAbsentFieldsAsNoneAndAnEmptyMapAsBraces) {
    SavedSettings s;
    // A present but empty map is not the same as an absent one: it is written as braces, the
    // absent fields as None, and reading must keep the two apart.
    s.quick_slots = QuickSlotMap{};
    const std::string text = settings_text(s);
    EXPECT_NE(text.find("    master: None,\n"), std::string::npos);
    EXPECT_NE(text.find("    fog: None,\n"), std::string::npos);
    // The search text runs on to the closing bracket, so it also pins quick_slots as the last
    // field.
    EXPECT_NE(text.find("    quick_slots: {},\n)\n"), std::string::npos);
    EXPECT_EQ(*parse_settings(text), s);
    EXPECT_EQ(*parse_settings(settings_text(SavedSettings{})), SavedSettings{});
}

TEST(SettingsText, RoundTripsAwkwardNamesAndNumbers) {
    SavedSettings s;
    s.master = 0.1f + 0.2f;
    s.music = 1e-7f;
    s.ambience = 0.0f;
    s.language = "en";
    s.fog = FogQuality::Off;
    // Covers quotes, a backslash, control characters, Thai text, an empty key and a value that
    // begins like a raw string. The slot holding an empty string must not come back as an empty
    // slot.
    s.quick_slots = QuickSlotMap{{"zz \"quoted\" \\ back", {std::nullopt, std::string("a\nb\tc\x01"), std::nullopt}},
                                 {"ผู้เล่น", {std::string("น้ำ"), std::string("r#raw"), std::string("")}},
                                 {"", {std::nullopt, std::nullopt, std::nullopt}}};
    // Written with "\r\n" on purpose: the "\n" inside the slot name must survive as it is while
    // the lines around it end differently.
    auto back = parse_settings(settings_text(s, "\r\n"));
    ASSERT_TRUE(back) << back.error().text();
    EXPECT_EQ(*back, s);
    EXPECT_NE(settings_text(s).find("    music: 0.0000001,\n"), std::string::npos) << "numbers have no exponent";
}

// With error set, the read must fail and want is ignored, which is why those rows leave it as {}.
// With error null, the whole record must equal want.
struct ReadCase {
    const char* name;
    std::string text;
    SavedSettings want;
    const char* error = nullptr;  // part of the message when the file must be refused
};

// Takes a pointer to a member so that one helper serves fields of different types. The other
// fields stay absent, so a comparison with the result also proves that reading filled in nothing
// else.
SavedSettings with(auto SavedSettings::*member, auto value) {
    SavedSettings s;
    s.*member = value;
    return s;
}

TEST(SettingsRead, AppliesRangeRulesAndRefusesMalformedFiles) {
    // With this line at the top a bare value may stand for a present one. The rows without it
    // check the strict form: Some(2) is accepted and a bare 2 is refused.
    const std::string ext = "#![enable(implicit_some)]\n";
    // Finite volumes are pulled into 0 to 1, so 1.5 becomes 1.0 and -0.2 becomes 0.0. NaN and
    // infinity are dropped instead, which is why ui and ambience stay absent here.
    SavedSettings volumes;
    volumes.master = 1.0f;
    volumes.music = 0.0f;
    volumes.sfx = 0.25f;
    SavedSettings some_form = with(&SavedSettings::zoom, std::uint32_t{2});
    some_form.language = "en";
    // The later "a" wins, so its first slot is "y" and not "x". The row for "b" has three empty
    // slots and is still kept.
    SavedSettings slots = with(&SavedSettings::quick_slots,
                               QuickSlotMap{{"a", {std::string("y"), std::nullopt, std::nullopt}},
                                            {"b", {std::nullopt, std::nullopt, std::nullopt}}});
    const std::vector<ReadCase> cases = {
        {"empty record", "()", {}},
        {"named record with comments", "// c\n/* b */ SavedSettings ( ) // end\n", {}},
        {"volumes clamped, NaN and inf absent",
         ext + "(master: 1.5, music: -0.2, ui: NaN, ambience: inf, sfx: 0.25)", volumes},
        {"zoom 0 becomes 1", ext + "(zoom: 0)", with(&SavedSettings::zoom, std::uint32_t{1})},
        {"zoom 12 becomes 8", ext + "(zoom: 12)", with(&SavedSettings::zoom, std::uint32_t{8})},
        {"language de absent", ext + "(language: \"de\")", {}},
        {"language EN absent", ext + "(language: \"EN\")", {}},
        {"language th kept", ext + "(language: \"th\")", with(&SavedSettings::language, std::string("th"))},
        {"Some form without the attribute", "(zoom: Some(2), language: Some(\"en\"), ui: None)", some_form},
        {"fog Low", ext + "(fog: Low)", with(&SavedSettings::fog, FogQuality::Low)},
        {"unknown field skipped", ext + "(extra: [{\"x\": (1, [2])}], hide_hp: true)",
         with(&SavedSettings::hide_hp, true)},
        {"quick slots sorted, repeated key replaced",
         ext + "(quick_slots: {\"b\": (None, None, None), \"a\": (\"x\", None, None), \"a\": (\"y\", None, None),})",
         slots},
        {"zoom -1", ext + "(zoom: -1)", {}, "2:8-2:10: Integer is out of bounds"},
        {"zoom 3.5", ext + "(zoom: 3.5)", {}, "2:"},
        {"fog Medium", ext + "(fog: Medium)", {}, "`Off`, `Low`, or `High`"},
        {"duplicate field", ext + "(muted: true, muted: true)", {}, "duplicate field named `muted`"},
        {"short quick-slot array", ext + "(quick_slots: {\"a\": (None, None)})", {}, "an array of length 3"},
        {"long quick-slot array", ext + "(quick_slots: {\"a\": (None, None, None, None)})", {}, "Expected closing"},
        {"bare value without the attribute", "(zoom: 2)", {}, "Expected option"},
        {"bare quick-slot element without the attribute",
         "(quick_slots: Some({\"a\": (\"x\", None, None)}))", {}, "Expected option"},
        {"other record name", "Settings()", {}, "Expected struct `SavedSettings`"},
        {"trailing text", "() x", {}, "trailing characters"},
    };
    TempDir t;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path p = t.path / "settings.ron";
        spit(p, c.text);
        auto got = read_settings_file(p);
        if (c.error) {
            ASSERT_FALSE(got);
            // Searching backwards from position 0 can match only at the very start, so this checks
            // that the message begins with the path.
            EXPECT_EQ(got.error().rfind(p.string() + ": ", 0), 0u) << got.error();
            EXPECT_NE(got.error().find(c.error), std::string::npos) << got.error();
        } else {
            ASSERT_TRUE(got) << got.error();
            EXPECT_EQ(*got, c.want);
        }
    }
}

TEST(SettingsRead, NamesThePathWhenTheFileIsMissingOrNotUtf8) {
    TempDir t;
    auto missing = read_settings_file(t.path / "none.ron");
    ASSERT_FALSE(missing);
    // Compares the whole message, so it depends on the system's own wording for a missing file.
    EXPECT_EQ(missing.error(), (t.path / "none.ron").string() + ": No such file or directory");
    // The byte 0xFF never occurs in valid UTF-8, so the text must be refused whatever the field
    // is.
    spit(t.path / "bad.ron", "(language: \"\xFF\")");
    auto bad = read_settings_file(t.path / "bad.ron");
    ASSERT_FALSE(bad);
    EXPECT_NE(bad.error().find("UTF-8"), std::string::npos);
}

TEST(SettingsPath, FollowsTheVariablesInOrder) {
    struct Case {
        const char *settings, *xdg, *home, *want;
    };
    // An empty TOVEL_SETTINGS falls through to the next variable, and so does an XDG_CONFIG_HOME
    // that is empty or relative. With an empty HOME and nothing before it there is no path at all.
    const Case cases[] = {
        {"/s/my.ron", "/x", "/h", "/s/my.ron"},
        {"", "/x", "/h", "/x/tovel-mmorpg/settings.ron"},
        {nullptr, "relative", "/h", "/h/.config/tovel-mmorpg/settings.ron"},
        {nullptr, "", "/h", "/h/.config/tovel-mmorpg/settings.ron"},
        {nullptr, nullptr, "", nullptr},
        {nullptr, nullptr, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        // These need names: an unnamed temporary would be destroyed before settings_path reads the
        // variables.
        ScopedEnv s("TOVEL_SETTINGS", c.settings), x("XDG_CONFIG_HOME", c.xdg), h("HOME", c.home);
        auto p = settings_path();
        if (!c.want) {
            EXPECT_FALSE(p) << p->string();
            EXPECT_FALSE(guest_path());
            continue;
        }
        ASSERT_TRUE(p);
        EXPECT_EQ(p->string(), c.want);
        // The guest file follows the folder of the settings file, not its name: /s/my.ron gives
        // /s/guest.ron.
        EXPECT_EQ(guest_path()->string(), (fs::path(c.want).parent_path() / "guest.ron").string());
    }
}

TEST(SettingsLoad, ReadsNothingUnderTheBotSwitchAndSaysSoWithoutAFile) {
    TempDir t;
    spit(t.path / "settings.ron", "#![enable(implicit_some)]\n(zoom: 4)");
    ScopedEnv s("TOVEL_SETTINGS", (t.path / "settings.ron").string());
    {
        // An empty value still turns the switch on, unlike the path variables, where empty counts
        // as not given. The valid file with zoom 4 must then be left out without a log line.
        ScopedEnv bot("TOVEL_BOT", "");
        LogLines log;
        EXPECT_EQ(load_saved_settings(), SavedSettings{});
        EXPECT_TRUE(log.lines.empty());
    }
    ScopedEnv bot("TOVEL_BOT", nullptr);
    EXPECT_EQ(load_saved_settings(), with(&SavedSettings::zoom, std::uint32_t{4}));
    // A first start has no file yet: that is told, not warned of. A file that is there and cannot
    // be read, or a folder where the file should be, is still a warning.
    spit(t.path / "broken.ron", "(zoom: ");
    fs::create_directories(t.path / "folder.ron");
    struct Case {
        const char* file;
        // Holds just the beginning of the line, because the reason that follows comes from the
        // parser or the system.
        std::string line;
    };
    const Case cases[] = {
        {"none.ron", "INFO no settings file yet, using defaults: " + (t.path / "none.ron").string()},
        {"broken.ron", "WARN cannot load settings, using defaults: " + (t.path / "broken.ron").string() + ": "},
        {"folder.ron", "WARN cannot load settings, using defaults: " + (t.path / "folder.ron").string() + ": "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ScopedEnv other("TOVEL_SETTINGS", (t.path / c.file).string());
        LogLines log;
        EXPECT_EQ(load_saved_settings(), SavedSettings{});
        // Stops the test when there is no line, since the next check reads the first one.
        ASSERT_EQ(log.lines.size(), 1u);
        EXPECT_TRUE(log.lines[0].starts_with(c.line)) << log.lines[0];
    }
}

TEST(SettingsWrite, KeepsEachUnreadableFileUnderItsOwnNumberedBakBeforeReplacingIt) {
    TempDir t;
    const fs::path p = t.path / "settings.ron", bak = t.path / "settings.ron.bak", bak2 = t.path / "settings.ron.bak2";
    // Taking the plain .bak name beforehand forces the next copy to .bak2 and shows that an
    // existing copy is not overwritten.
    spit(bak, "an older backup");
    // The zoom of 3.5 makes the whole file unreadable although the quick slots are well formed, so
    // the copy is the one place where they survive.
    const std::string first = "#![enable(implicit_some)]\n(zoom: 3.5, quick_slots: {\"Mali\": (\"sword\", None, None)})";
    spit(p, first);
    LogLines log;
    EXPECT_EQ(write_settings(p, example()), WriteOutcome::Saved);
    EXPECT_EQ(slurp(bak), "an older backup");
    EXPECT_EQ(slurp(bak2), first);
    EXPECT_EQ(slurp(p), settings_text(example()));
    // The order matters too: the copy is reported before the save that replaces the original.
    ASSERT_EQ(log.lines.size(), 2u);
    EXPECT_EQ(log.lines[0], "WARN the unreadable settings file was kept as " + bak2.string());
    EXPECT_EQ(log.lines[1], "INFO saved settings to " + p.string());

    // A readable file is simply replaced; the copies stay as they were.
    SavedSettings next = example();
    next.zoom = 5;
    EXPECT_EQ(write_settings(p, next), WriteOutcome::Saved);
    EXPECT_EQ(*read_settings_file(p), next);
    // Had the readable file been copied as well, it would have taken this number.
    EXPECT_FALSE(fs::exists(t.path / "settings.ron.bak3"));

    // The next unreadable file gets the next number, and the earlier copies are still there.
    spit(p, "(fog: Medium)");
    EXPECT_EQ(write_settings(p, next), WriteOutcome::Saved);
    EXPECT_EQ(slurp(t.path / "settings.ron.bak3"), "(fog: Medium)");
    EXPECT_EQ(slurp(bak), "an older backup");
    EXPECT_EQ(slurp(bak2), first);
    EXPECT_EQ(*read_settings_file(p), next);
}

TEST(SettingsWrite, CreatesTheFolderAndReportsEachFailingStep) {
    TempDir t;
    // Two folder levels are missing here, so creating just the last one would not be enough.
    ASSERT_TRUE(save_settings(t.path / "a/b/settings.ron", example()));
    EXPECT_EQ(slurp(t.path / "a/b/settings.ron"), settings_text(example()));

    spit(t.path / "plain", "x");
    // "plain" is an ordinary file, so no folder can be made below it. The error names the folder
    // that failed, not the settings file.
    auto folder = save_settings(t.path / "plain/sub/settings.ron", example());
    ASSERT_FALSE(folder);
    EXPECT_EQ(folder.error().rfind((t.path / "plain/sub").string() + ": ", 0), 0u) << folder.error();

    // A folder standing where the file should be: the rename fails and takes its temporary file.
    fs::create_directories(t.path / "dir.ron/inside");
    auto rename = save_settings(t.path / "dir.ron", example());
    ASSERT_FALSE(rename);
    // The message names the target path, not the temporary file that the rename started from.
    EXPECT_EQ(rename.error().rfind((t.path / "dir.ron").string() + ": ", 0), 0u) << rename.error();
    EXPECT_FALSE(fs::exists(t.path / "dir.ron.tmp"));

    // Created this late so that it collects nothing from the saves above; the check below compares
    // the complete list.
    LogLines log;
    EXPECT_EQ(write_settings(std::nullopt, example()), WriteOutcome::NoPath);
    EXPECT_EQ(log.lines, std::vector<std::string>{"WARN cannot save settings: no settings path (HOME unset)"});
}

// ---- the autosave, stepped through time ---------------------------------------------------

SavedSettings state(float master) {
    SavedSettings s = example();
    s.master = master;
    return s;
}

// One frame of the autosave, with times in seconds. The outcome is reported back only in a frame
// where a write is due; otherwise it is ignored.
struct Step {
    float now;
    std::optional<float> master;  // the live master volume; none: no snapshot this frame
    bool exiting;
    std::optional<float> writes;  // the master volume written this frame, if any
    WriteOutcome outcome = WriteOutcome::Saved;
};

// Plays the frames in order on one Autosave. A due write is answered with settle before the next
// step, as the state machine learns from it whether the write worked.
void run(Autosave& a, const std::vector<Step>& steps) {
    for (const auto& s : steps) {
        SCOPED_TRACE(testing::Message() << "at " << s.now);
        auto due = a.step(s.master ? std::optional(state(*s.master)) : std::nullopt, s.exiting, s.now);
        // A mismatch leaves this function, because the later steps build on this one; the caller
        // goes on with its next case.
        ASSERT_EQ(due.has_value(), s.writes.has_value());
        if (due) {
            EXPECT_EQ(due->master, s.writes);
            a.settle(s.outcome);
        }
    }
}

TEST(Autosave, WritesASettledChangeOnceAfterAQuietSecond) {
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    // The quiet second counts from the latest change. A change at 0.2 is not due at 1.1, when 0.9
    // s have passed, but is at 1.2; with changes at 0.1 and 0.7 nothing is due at 1.5, and the
    // write comes at 1.7. After the failure at 1.1 the same state is not offered again at 2.5, but
    // a change at 3.0 is written at 4.0. A missing snapshot does not stop the clock: the change at
    // 0.6 is still written at 1.8.
    const std::vector<Case> cases = {
        {"first state is never written, even at exit", {{0.0f, 0.5f, true, {}}, {0.1f, 0.5f, true, {}}}},
        {"written 1.0 s after the change",
         {{0.0f, 0.5f, false, {}}, {0.2f, 0.6f, false, {}}, {1.1f, 0.6f, false, {}}, {1.2f, 0.6f, false, 0.6f},
          {5.0f, 0.6f, false, {}}}},
        {"undone within the second: nothing",
         {{0.0f, 0.5f, false, {}}, {0.2f, 0.6f, false, {}}, {0.5f, 0.5f, false, {}}, {3.0f, 0.5f, false, {}}}},
        {"written at once on exit", {{0.0f, 0.5f, false, {}}, {0.2f, 0.6f, false, {}}, {0.3f, 0.6f, true, 0.6f}}},
        {"two changes 0.6 s apart: once, a second after the second",
         {{0.0f, 0.5f, false, {}}, {0.1f, 0.6f, false, {}}, {0.7f, 0.7f, false, {}}, {1.5f, 0.7f, false, {}},
          {1.7f, 0.7f, false, 0.7f}}},
        {"no snapshot while zoom is 0: the pending state waits",
         {{0.0f, {}, false, {}}, {0.5f, 0.5f, false, {}}, {0.6f, 0.6f, false, {}}, {1.8f, {}, false, 0.6f}}},
        {"a failed write is retried on the next change, not every frame",
         {{0.0f, 0.5f, false, {}},
          {0.1f, 0.6f, false, {}},
          {1.1f, 0.6f, false, 0.6f, WriteOutcome::Failed},
          {2.5f, 0.6f, false, {}},
          {3.0f, 0.7f, false, {}},
          {4.0f, 0.7f, false, 0.7f}}},
        {"a failed write is retried at exit",
         {{0.0f, 0.5f, false, {}}, {0.1f, 0.6f, false, {}}, {1.1f, 0.6f, false, 0.6f, WriteOutcome::Failed},
          {2.0f, 0.6f, true, 0.6f}}},
        {"after a failed write, going back to the written state drops it",
         {{0.0f, 0.5f, false, {}}, {0.1f, 0.6f, false, {}}, {1.1f, 0.6f, false, 0.6f, WriteOutcome::Failed},
          {1.5f, 0.5f, false, {}}, {2.0f, 0.5f, true, {}}}},
        {"without a path the state counts as settled",
         {{0.0f, 0.5f, false, {}}, {0.1f, 0.6f, false, {}}, {1.1f, 0.6f, false, 0.6f, WriteOutcome::NoPath},
          {2.0f, 0.6f, true, {}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new object for each case, since it remembers the first state it saw and what was
        // written.
        Autosave a;
        run(a, c.steps);
    }
}

TEST(Autosave, SavesThePlayersValuesNotTheOverrides) {
    Autosave a;
    // The absent zoom is expressed by leaving saved_zoom unset, so the write below must leave zoom
    // absent too.
    a.overrides.mute = a.overrides.zoom = true;
    a.overrides.saved_muted = false;  // the file said: not muted, and no zoom
    SavedSettings live = example();
    live.muted = true;  // TOVEL_MUTE
    live.zoom = 6;      // TOVEL_ZOOM
    // The first step sets the state that later ones are compared with, so nothing is due even
    // though the live values differ from the file.
    EXPECT_FALSE(a.step(live, false, 0.0f));
    live.master = 0.2f;
    // Exiting skips the quiet second, so the volume change is due after 0.1 s. The overridden
    // fields carry the file's values: muted is false although the live value is true, and zoom is
    // absent although it is 6.
    auto due = a.step(live, true, 0.1f);
    ASSERT_TRUE(due);
    EXPECT_EQ(due->muted, false);
    EXPECT_EQ(due->zoom, std::nullopt);
    a.settle(WriteOutcome::Saved);

    // Once the player changes them, the values are theirs.
    live.muted = false;
    // The zoom no longer equals the 6 it started with, which marks it as the player's own, so 4 is
    // written.
    live.zoom = 4;
    due = a.step(live, true, 0.2f);
    ASSERT_TRUE(due);
    EXPECT_EQ(due->muted, false);
    EXPECT_EQ(due->zoom, 4u);
}

}  // namespace
