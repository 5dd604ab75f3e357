// The sound table's reader and the variant folders: defaults, the reader's errors as the fatal
// start-up text, bus volumes held within 0..1, the data pack, and the listing of .ogg files.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "../../shared/fixtures.hpp"
#include "client/shell/audio.hpp"
#include "engine/audio/clip.hpp"

using namespace client::audio;
using fixtures::Install;

namespace {

// The default header for table() below. It gives all five volumes because a missing one is an
// error: the first malformed case leaves out `ui` and must fail. `sfx: 1` has no decimal point, so
// the reader must also take a whole number as a volume.
constexpr std::string_view kBuses = "buses: (master: 1.0, music: 0.5, ambience: 0.25, sfx: 1, ui: 0.75)";

// Builds a one-line table. `sounds` is only what goes between the braces, so "" gives `sounds:
// {}`, a valid table with no sounds. `buses` replaces the whole field, its name included, so a
// caller passes "buses: (...)" and not just the volumes.
std::string table(std::string_view sounds, std::string_view buses = kBuses) {
    return "Catalog(" + std::string(buses) + ", sounds: {" + std::string(sounds) + "})";
}

}  // namespace

TEST(SoundTable, ADefinitionGivingOnlyItsBusTakesTheDefaults) {
    // The struct name before the parentheses is optional, so both spellings must give the same
    // definition.
    for (std::string_view def : {"(bus: Sfx)", "SoundDef(bus: Sfx)"}) {
        auto catalog = parse_catalog(table("\"a.b\": " + std::string(def)));
        ASSERT_TRUE(catalog) << catalog.error().text();
        const SoundDef* d = catalog->find("a.b");
        ASSERT_NE(d, nullptr);
        // The members are bus, volume, pitch range, cooldown in seconds, voice limit and range in
        // world units. The comparison covers the whole struct, so changing any default breaks this
        // line.
        EXPECT_EQ(*d, (SoundDef{Bus::Sfx, 1.0f, {1.0f, 1.0f}, 0.0f, 4, 320.0f}));
        EXPECT_EQ(catalog->find("a.c"), nullptr);
    }
}

// The text also holds comments, a trailing comma and an unknown field with nested values, which
// the reader has to skip as a whole to find the end of the entry.
TEST(SoundTable, FieldsInAnyOrderUnknownFieldsSkippedAndTheLaterKeyWins) {
    auto catalog = parse_catalog(R"(// comment
        (sounds: {
            "x": (range: 40, max_voices: 0, loop: true, cooldown: 0.5, pitch: (0.9, 1.1), volume: 2, bus: Ui),
            "y": (bus: Music),
            "y": (bus: Ambience, extra: [{"nested": (1, 2)}]),
         }, buses: Buses(ui: 1, sfx: 1, ambience: 1, music: 1, master: 1)) // after
    )");
    ASSERT_TRUE(catalog) << catalog.error().text();
    // A sound's own volume of 2 is kept as it is; only the bus volumes are held within 0..1.
    EXPECT_EQ(*catalog->find("x"), (SoundDef{Bus::Ui, 2.0f, {0.9f, 1.1f}, 0.5f, 0, 40.0f}));
    EXPECT_EQ(catalog->find("y")->bus, Bus::Ambience);
    // Three entries give two sounds, since the second "y" replaces the first instead of being
    // added beside it.
    EXPECT_EQ(catalog->sounds.size(), 2u);
}

TEST(SoundTable, BusVolumesAreHeldWithinZeroAndOneAndNonFiniteOnesAreFull) {
    // 1.5 is cut to 1 and -0.2 raised to 0. NaN needs its own check: it compares false with both
    // limits, so a clamp made of comparisons alone would let it through.
    auto catalog = parse_catalog(table("", "buses: (master: 1.5, music: -0.2, ambience: NaN, sfx: inf, ui: 0.3)"));
    ASSERT_TRUE(catalog) << catalog.error().text();
    // NaN is unequal even to itself, so this exact comparison also fails if one slips past the
    // limits.
    EXPECT_EQ(catalog->buses, (Buses{1.0f, 0.0f, 1.0f, 1.0f, 0.3f}));
}

TEST(SoundTable, MalformedTablesNameTheCause) {
    // `message` is a part of the expected error text, not the whole of it. An empty one is found
    // in any string, so those cases only demand that reading fails.
    struct Case {
        std::string text;
        std::string message;
    };
    const std::vector<Case> cases = {
        {table("", "buses: (master: 1, music: 1, ambience: 1, sfx: 1)"), "missing field named `ui` in `Buses`"},
        {table("\"a\": (volume: 1)"), "missing field named `bus` in `SoundDef`"},
        {table("\"a\": (bus: Effects)"),
         "Unexpected variant named `Effects` in enum `Bus`, expected one of `Music`, `Ambience`, `Sfx`, or `Ui` instead"},
        {table("\"a\": (bus: Sfx, max_voices: 300)"), "out of bounds"},
        {table("\"a\": (bus: Sfx, max_voices: -1)"), ""},
        {table("\"a\": (bus: Sfx, bus: Ui)"), "duplicate field named `bus`"},
        {table("\"a\": (bus: Sfx, pitch: (1.0))"), "tuple of size 2"},
        {table("\"a\": (bus: Sfx, volume: \"loud\")"), ""},
        {table("") + " x", "trailing characters"},
        {"Catalog(buses: (master: 1, music: 1, ambience: 1, sfx: 1, ui: 1))", "missing field named `sounds`"},
        {"Sounds(" + std::string(kBuses) + ", sounds: {})", "Sounds"},
        {"", ""},
    };
    for (const Case& c : cases) {
        auto catalog = parse_catalog(c.text);
        // Stops at the first text that is wrongly accepted, because the next line reads the error
        // and a successful result has none.
        ASSERT_FALSE(catalog) << c.text;
        EXPECT_NE(catalog.error().text().find(c.message), std::string::npos) << c.text << "\n" << catalog.error().text();
    }
}

TEST(SoundTable, ZeroVoicesIsAcceptedAndTheReaderErrorBecomesTheStartUpText) {
    // A limit of 0 is a valid setting for the reader; it is the player that then starts no voice
    // for the key.
    ASSERT_TRUE(parse_catalog(table("\"a\": (bus: Sfx, max_voices: 0)")));

    Install install;
    // This load has to come before the write below, while the folder still has no table. The error
    // of load_catalog is already a string, unlike that of parse_catalog, which is turned into one
    // by text().
    auto missing = load_catalog(shared::DataSource(install.dir().string()));
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.error().starts_with("cannot load sounds: data/sounds.ron: ")) << missing.error();

    install.write("data/sounds.ron", table("\"a\": (bus: Effects)"));
    auto broken = load_catalog(shared::DataSource(install.dir().string()));
    ASSERT_FALSE(broken);
    // After the file name comes the position of the error. table() writes no line breaks, so the
    // line is 1.
    EXPECT_TRUE(broken.error().starts_with("cannot load sounds: data/sounds.ron: 1:")) << broken.error();
    EXPECT_NE(broken.error().find("`Music`, `Ambience`, `Sfx`, or `Ui`"), std::string::npos);
}

TEST(SoundTable, WithADataPackTheTableComesFromThePackAndTheVariantsFromDisk) {
    Install install;
    install.write("data/sounds.ron", table("\"ui.click\": (bus: Ui)"));
    install.write("audio/ui/click/a.ogg", "x");
    // Packing comes after both writes. It removes the loose table, as the next check proves, so a
    // load that succeeds can only have read the pack.
    install.pack();
    ASSERT_FALSE(std::filesystem::exists(install.dir() / "data/sounds.ron"));
    auto catalog = load_catalog(shared::DataSource(install.dir().string()));
    ASSERT_TRUE(catalog) << catalog.error();
    EXPECT_EQ(catalog->find("ui.click")->bus, Bus::Ui);
    // list_variants takes a folder and not a DataSource, and the recording is still found there
    // after packing. Its content "x" is no real sound, so listing does not decode.
    EXPECT_EQ(list_variants(install.dir().string(), "ui.click"), std::vector<std::string>{"audio/ui/click/a.ogg"});
}

TEST(VariantFolders, KeysNameFoldersAndOnlyLowerCaseOggFilesCountInByteOrder) {
    // Each dot becomes a folder separator while underscores stay, so "mob.cave_troll.hurt" is
    // three folders deep and not four.
    EXPECT_EQ(variant_folder("mob.cave_troll.hurt"), "audio/mob/cave_troll/hurt");
    EXPECT_EQ(variant_folder("ui.click"), "audio/ui/click");
    EXPECT_EQ(variant_folder("plain"), "audio/plain");

    Install install;
    // `A.OGG`, `c.wav` and `a.ogg.bak` must be left out. The bare `.ogg` must stay, although
    // std::filesystem sees no extension in such a name, so the rule is a test on the end of the
    // name.
    for (const char* name : {"b.ogg", "a.ogg", "A.OGG", "c.wav", "a.ogg.bak", "10.ogg", "2.ogg", ".ogg"})
        install.write(std::string("audio/x/y/") + name, "x");
    // A folder whose name ends in .ogg is listed too: the name alone decides, not the kind of
    // entry.
    std::filesystem::create_directories(install.dir() / "audio/x/y/dir.ogg");
    // The byte 0xff never occurs in UTF-8, and a file with such a name is left out of the list.
    install.write(std::string("audio/x/y/bad\xff.ogg"), "x");
    // Byte order puts '.' before digits and digits before letters, and "10" before "2" because '1'
    // is less than '2'. Sorting by number would change which recording an index stands for.
    EXPECT_EQ(list_variants(install.dir().string(), "x.y"),
              (std::vector<std::string>{"audio/x/y/.ogg", "audio/x/y/10.ogg", "audio/x/y/2.ogg", "audio/x/y/a.ogg",
                                        "audio/x/y/b.ogg", "audio/x/y/dir.ogg"}));
    EXPECT_TRUE(list_variants(install.dir().string(), "x.z").empty()) << "a missing folder is silent";
    EXPECT_TRUE(list_variants((install.dir() / "nowhere").string(), "x.y").empty());
}

TEST(SampleInstallation, EveryKeyOfTheTableHasRecordingsThatDecode) {
    const std::string assets = std::string(DM_SOURCE_DIR) + "/assets";
    auto catalog = load_catalog(shared::DataSource(assets));
    ASSERT_TRUE(catalog) << catalog.error();
    // Every key the client can ask for.
    std::vector<std::string_view> keys = {"ui.hover",     "ui.click",     "ui.window_open", "ui.window_close",
                                          "ui.drop_slot", "item.equip_weapon", "item.equip_armor", "item.potion",
                                          "combat.swing", "combat.bow",   "combat.hit",     "combat.hit_player",
                                          "player.death", "music.village", "music.forest",  "music.combat",
                                          "amb.forest",   "loop.campfire"};
    // The bounds here and in the ground loop are plain numbers cast to the enums. A kind added
    // with the value 7, or a ground with 15, is not checked until its bound is raised.
    for (int kind = 0; kind < 7; ++kind)
        for (std::string_view event : {"hurt", "attack", "death"})
            keys.push_back(mob_sound_key(static_cast<shared::combat::MobKind>(kind), event));
    for (int ground = 0; ground < 15; ++ground) keys.push_back(footstep_key(static_cast<shared::world::GroundKind>(ground)));
    for (std::string_view key : keys) EXPECT_NE(catalog->find(key), nullptr) << key;
    // The loop above goes from the client's keys to the table; this one goes from the table to the
    // disk, so it also covers entries that are not in the list.
    for (const auto& [key, def] : catalog->sounds) {
        auto paths = list_variants(assets, key);
        ASSERT_FALSE(paths.empty()) << key;
        for (const std::string& path : paths) {
            std::ifstream in(assets + "/" + path, std::ios::binary);
            // The extra parentheses around the first iterator keep this from being parsed as a
            // function declaration.
            std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            auto clip = engine::audio::decode_ogg(bytes);
            EXPECT_TRUE(clip) << path;
        }
    }
}

// The client's code names its sounds as literal keys (in requests, reply tables and key tables):
// every dotted lower-case literal in src/client that is neither a language key nor a file name
// nor an immediate-mode id is a sound key, and the sample table has each.
TEST(SampleInstallation, EverySoundTheClientsCodeNamesIsInTheTable) {
    const std::filesystem::path root(DM_SOURCE_DIR);
    auto catalog = load_catalog(shared::DataSource((root / "assets").string()));
    ASSERT_TRUE(catalog) << catalog.error();
    std::set<std::string> texts;
    {
        std::ifstream in(root / "assets/lang/en.ron");
        // Takes the quoted name at the start of a line when a colon follows, so a language entry
        // is seen only if it begins its own line.
        const std::regex entry(R"re(^\s*"([^"]+)"\s*:)re");
        std::smatch m;
        for (std::string line; std::getline(in, line);)
            if (std::regex_search(line, m, entry)) texts.insert(m[1]);
    }
    // Without this check an unreadable language file would leave the set empty, and each language
    // key in the code would be reported as a missing sound.
    ASSERT_GT(texts.size(), 100u);
    const std::set<std::string> files = {"png", "ron", "frag", "vert", "pak", "key", "bak", "ogg", "ttf", "json"};
    // Group 1 matches only when the literal follows `GetID(`; group 2 is the key. At least one dot
    // is needed and the first part takes no digits, so "ui.click" matches but "plain" does not.
    const std::regex literal(R"re((GetID\(\s*)?"([a-z_]+(?:\.[a-z0-9_]+)+)")re");
    std::size_t named = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root / "src/client")) {
        const auto ext = entry.path().extension();
        if (ext != ".cpp" && ext != ".hpp") continue;
        std::ifstream in(entry.path());
        // The iterator below points into this string, so it has to outlive the inner loop. Reading
        // the file whole also lets `GetID(` and its literal stand on different lines.
        const std::string code((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        for (auto it = std::sregex_iterator(code.begin(), code.end(), literal); it != std::sregex_iterator(); ++it) {
            const std::string key = (*it)[2];
            // The file test looks at what follows the last dot: "font.ttf" gives "ttf" and is
            // skipped. A sound key ending in one of those words would be skipped as well.
            if ((*it)[1].matched || texts.contains(key) || files.contains(key.substr(key.rfind('.') + 1))) continue;
            ++named;
            EXPECT_NE(catalog->find(key), nullptr)
                << key << " in " << entry.path().filename().string() << " is not in data/sounds.ron";
        }
    }
    // `named` counts occurrences, not different keys. The floor catches a pattern or path that no
    // longer matches anything, which would otherwise pass without checking a single key.
    EXPECT_GT(named, 50u);
}
