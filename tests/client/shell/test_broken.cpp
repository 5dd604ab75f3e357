// The broken-install check on copies of the sample installation, and the window's language and page.
#include <gtest/gtest.h>

#include "../../launcher/fixture.hpp"
#include "client/shell/broken.hpp"

namespace {

namespace fs = std::filesystem;
using namespace client::broken;

// Checks how a broken installation is found and reported. DataCheck copies the sample assets into
// a temporary folder, damages one file at a time and runs check_data on the copy, which gives
// either nothing or the failed file with an error text. The later tests need no files: they cover
// picking a file name out of an error text, choosing the window's language, and building its
// message and download page.
class DataCheck : public ::testing::Test {
protected:
    fixture::TempDir dir;
    fs::path assets = dir / "assets";
    void SetUp() override { fs::copy(fs::path(DM_SOURCE_DIR) / "assets", assets, fs::copy_options::recursive); }
    std::optional<DataFailure> check() {
        // A new source is opened for each call, so the check sees the files as they are on disk at
        // that moment.
        shared::DataSource source(assets.string());
        return check_data(game_requirements(), source);
    }
};

TEST_F(DataCheck, TheSampleInstallationPasses) { EXPECT_EQ(check(), std::nullopt); }

// Every file the game cannot start without stops it, and the window names that file.
TEST_F(DataCheck, EachDamagedOrMissingFileIsNamed) {
    struct Case {
        const char* file;
        bool remove;
        // Searched for as a part of the reported file, so the report may hold more than this name.
        const char* named;
    };
    const Case cases[] = {
        {"lang/th.ron", false, "lang/th.ron"},       {"lang/en.ron", true, "lang/en.ron"},
        {"data/items.ron", false, "data/items.ron"}, {"data/shops.ron", false, "data/shops.ron"},
        {"data/balance.ron", false, "data/balance.ron"},  {"data/houses.ron", false, "data/houses.ron"},
        {"data/perks.ron", false, "data/perks.ron"}, {"maps/world.ron", true, "maps/world.ron"},
        {"maps/village.ron", false, "maps/village.ron"},  {"server/monsters.ron", false, "server/monsters.ron"},
        {"server/loot.ron", false, "server/loot.ron"}, {"data/sounds.ron", false, "data/sounds.ron"},
        {"data/sounds.ron", true, "data/sounds.ron"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const fs::path path = assets / c.file;
        // The content is kept before the damage and written back at the end of the round, so each
        // case has exactly one bad file.
        const auto kept = fixture::read(path);
        if (c.remove)
            fs::remove(path);
        else
            fixture::write(path, "(((( not data");
        auto failure = check();
        ASSERT_TRUE(failure);
        EXPECT_NE(failure->file.find(c.named), std::string::npos) << failure->file << " / " << failure->text;
        fixture::write(path, *kept);
    }
}

TEST_F(DataCheck, ADamagedDataPackIsNamed) {
    fixture::write(assets / "data.pak", "not a pack");
    auto failure = check();
    ASSERT_TRUE(failure);
    // Compares the first eight characters, the length of "data.pak", and leaves open what may
    // follow the name.
    EXPECT_EQ(failure->file.substr(0, 8), "data.pak") << failure->text;
}

TEST(FailedFile, FindsTheFirstDataFileInAnErrorText) {
    struct Case {
        const char* error;
        const char* file;
    };
    // The cases fix which name wins. A file named inside the "cannot load" opening is passed over
    // for the one after it, the assets folder is cut from a full path, and a damaged pack is
    // reported instead of the file being read from it. A quoted name later in the text does not
    // count, and a text without a name gives the fallback.
    for (const auto& [error, file] : std::initializer_list<Case>{
             {"cannot load item data: data/items.ron: line 3: expected ','", "data/items.ron"},
             {"cannot load balance.ron: monsters.ron: no numbers for the Wolf", "monsters.ron"},
             {"cannot load the world: '/inst/assets/maps/cave.ron': No such file", "maps/cave.ron"},
             {"lang/th.ron: damaged data pack: cut short", "data.pak"},
             {"loot.ron: unknown item \"x.ron\"", "loot.ron"},
             {"something failed", "fallback.ron"},
         })
        EXPECT_EQ(failed_file(error, "/inst/assets", "fallback.ron"), file) << error;
}

TEST(BrokenWindow, LanguageChoice) {
    struct Case {
        // No value and an empty string differ: an unset variable lets the saved language decide,
        // while an empty one gives Thai even with "en" saved.
        std::optional<std::string> env, saved;
        const char* code;
        const char* title;
    };
    // A variable that is set wins even when its value is unknown, so "fr" with "en" saved ends in
    // Thai. Codes are matched by case, which makes "EN" unknown as well.
    for (const auto& c : std::initializer_list<Case>{
             {std::nullopt, std::nullopt, "th", "ไฟล์เกมไม่ถูกต้อง"},
             {"en", std::nullopt, "en", "Game files not valid"},
             {"fr", "en", "th", "ไฟล์เกมไม่ถูกต้อง"},
             {"", "en", "th", "ไฟล์เกมไม่ถูกต้อง"},
             {std::nullopt, "en", "en", "Game files not valid"},
             {"EN", std::nullopt, "th", "ไฟล์เกมไม่ถูกต้อง"},
         }) {
        const auto lang = built_in_lang(choose_language(c.env, c.saved));
        EXPECT_EQ(lang.code, c.code);
        EXPECT_EQ(lang.get("patch.blocked_title"), c.title);
    }
}

TEST(BrokenWindow, MessageNamesTheFileAndPageComesFromABlockedNotice) {
    const Broken en{built_in_lang("en"), "https://x.test/", "data/items.ron"};
    // The first 50 characters end in the middle of a word, just far enough to include the file
    // name in its parentheses.
    EXPECT_EQ(message(en).substr(0, 50), "The game's data file (data/items.ron) can't be rea");
    const Broken th{built_in_lang("th"), "https://x.test/", "maps/world.ron"};
    EXPECT_NE(message(th).find("(maps/world.ron)"), std::string::npos);

    using client::patcher::PatchStatus;
    EXPECT_EQ(download_page(PatchStatus::blocked_by(client::patcher::kDamaged, "https://p.test/dl")), "https://p.test/dl");
    // These states are not a blocked notice, so the built-in page is used, even for the update
    // notice that carries an address of its own.
    for (const auto& st : {PatchStatus::update_required("https://p.test/new"), PatchStatus::offline_status(),
                           PatchStatus::unchecked(), PatchStatus::verified_with(3)})
        EXPECT_EQ(download_page(st), client::patcher::built_in_download_page());
}

}  // namespace
