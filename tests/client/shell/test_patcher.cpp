// The start-up patch check against the patch and account stand-ins, on a temporary assets folder.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>

#include "../../launcher/fixture.hpp"
#include "client/shell/broken.hpp"
#include "client/shell/patcher.hpp"
#include "patch_service.hpp"
#include "publish.hpp"

namespace {

namespace fs = std::filesystem;
using client::patcher::Blocked;
using client::patcher::PatchStatus;
using fixture::read;
using fixture::write;

// Runs the start-up patch check against a local service that publishes a signed release and can be
// told to misbehave. In most tests publish builds and serves the release, set_faults spoils one
// answer, and check runs the patcher and keeps what it wrote to standard error. The tests then
// compare the returned status, those lines and the files left in the assets folder. Faults belong
// to one service object, so they are set after publish, which creates a new one. The outcome text
// is shared by the whole process and keeps its first value, so it depends on which checks ran
// earlier.
template <class F>
standins::Faults faults(F set) {
    standins::Faults f;
    set(f);
    return f;
}

class PatchCheck : public ::testing::Test {
protected:
    // Declared first because assets is built from it, and because members are destroyed in reverse
    // order: the service goes before the folder it serves from.
    fixture::TempDir dir;
    fs::path assets = dir / "assets";
    std::unique_ptr<standins::PatchService> service;
    client::patcher::Options options;
    // Each call of check overwrites it, so read it before checking again.
    std::string said;  // standard error of the last check

    void SetUp() override {
        fs::create_directories(assets);
        options.assets_dir = assets;
        // The page a blocked notice falls back to when the one named by the service is not
        // accepted.
        options.built_in_page = "https://built-in.test/downloads";
        options.http.stall_timeout_s = 1;
    }

    // Replaces the release, signs it, starts a fresh service and points the options at it. The
    // manifest's protocol is separate from the 37 given to the service, so a case can have a
    // matching server and a manifest for 36. An ASSERT that fails in here leaves only this helper,
    // and the test goes on.
    void publish(const std::map<std::string, std::string>& files, std::uint32_t manifest_protocol = 37,
                 std::string page = "https://www.dunmarsh.example/downloads/th", bool https = false) {
        const fs::path release = dir / "release", patch = dir / "patch";
        // Both folders are emptied so that files of an earlier publish cannot slip into the new
        // manifest.
        fs::remove_all(release);
        fs::remove_all(patch);
        ASSERT_TRUE(standins::publish::write_release(release, files));
        ASSERT_TRUE(standins::publish::sign(release, patch, manifest_protocol));
        standins::ServiceOptions so{patch, std::nullopt, 37, std::move(page)};
        if (https) {
            auto pki = standins::tls::make_test_pki(dir.path());
            ASSERT_TRUE(pki) << pki.error();
            so.tls = *pki;
            options.http.ca_file = pki->ca_cert.string();
        }
        // The assets folder is left alone, so a second publish in one test acts as an update over
        // the files already installed.
        service = std::make_unique<standins::PatchService>(so);
        ASSERT_TRUE(service->start());
        options.account_base = service->account_base();
        options.patch_base = service->patch_base();
    }

    // Uses the options as they stand at the call, so a test can change an address between two
    // checks.
    PatchStatus check() {
        ::testing::internal::CaptureStderr();
        PatchStatus st = client::patcher::check_and_patch(options);
        said = ::testing::internal::GetCapturedStderr();
        return st;
    }

    // Collects downloads left under their temporary name. The assets folder must exist, because
    // the iterator throws on a missing one.
    std::vector<std::string> side_files() const {
        std::vector<std::string> out;
        for (const auto& e : fs::recursive_directory_iterator(assets))
            if (e.path().extension() == ".patching") out.push_back(e.path().string());
        return out;
    }
};

TEST_F(PatchCheck, RepairsAssetFilesOnlyAndVerifies) {
    publish({{"data/items.ron", "(items: [])"},
             {"fonts/Kanit-Regular.ttf", std::string(300000, 'k')},
             {"lang/en.ron", "{}"},
             {"bin/linux/dunmarsh", "program"},
             {"bin/windows/dunmarsh.exe", "MZ"},
             {"tools/notes.txt", "not an asset folder of the manifest"}},
            37, "https://www.dunmarsh.example/downloads/th", true);
    write(assets / "lang/en.ron", "{}");  // already right: not fetched
    write(assets / "data/items.ron", "(items: [1])");

    // Two files are counted: the wrong items.ron and the missing font. The lang file matches, and
    // the bin and tools entries are not counted at all.
    EXPECT_EQ(check(), PatchStatus::verified_with(2));
    EXPECT_EQ(said, "patcher: updated 2 of 2 files\n");
    // The service's own count shows that the matching file was not downloaded again, which the
    // status alone would not prove.
    EXPECT_EQ(service->blob_requests(), 2u);
    EXPECT_EQ(read(assets / "data/items.ron"), "(items: [])");
    EXPECT_EQ(read(assets / "fonts/Kanit-Regular.ttf"), std::string(300000, 'k'));
    EXPECT_FALSE(fs::exists(assets / "bin"));
    // Looks beside the assets folder as well, since a bin path could also be resolved against its
    // parent.
    EXPECT_FALSE(fs::exists(dir / "bin"));
    EXPECT_FALSE(fs::exists(assets / "tools"));
    EXPECT_TRUE(side_files().empty());

    // Nothing left to fetch: verified with 0 and no line at all.
    EXPECT_EQ(check(), PatchStatus::verified_with(0));
    EXPECT_EQ(said, "");
    // Holds only while the first check finished in this process was a verified one, because later
    // results do not replace it.
    EXPECT_EQ(client::patcher::outcome_text(), "verified");
}

// Each way the check can end short of verified, with the line it writes.
TEST_F(PatchCheck, EachFailureEndsInItsStatusAndLine) {
    struct Case {
        const char* name;
        standins::Faults faults;
        std::uint32_t manifest_protocol;
        PatchStatus expected;
        // Only the start is compared, because some lines go on with an error text that depends on
        // the system.
        std::string line_start;
    };
    const std::string page = "https://www.dunmarsh.example/downloads/th";
    // The cases follow the order of the check: version, manifest, signature, protocol, files.
    // Failing to get a version or a manifest means offline, another protocol asks for an update,
    // and a bad signature or file blocks.
    const Case cases[] = {
        {"version 500", faults([](standins::Faults& f) { f.version_status = 500; }), 37, PatchStatus::offline_status(),
         "patcher: account service unreachable ("},
        {"version not a record", faults([](standins::Faults& f) { f.version_bad_json = true; }), 37,
         PatchStatus::offline_status(), "patcher: account service unreachable ("},
        {"version stalls", faults([](standins::Faults& f) {
             // Three seconds of silence against a limit of one, so the client gives up first and
             // treats the service as unreachable.
             f.stall = standins::Stall::Version;
             f.stall_seconds = 3;
         }),
         37, PatchStatus::offline_status(), "patcher: account service unreachable ("},
        {"server speaks 38", faults([](standins::Faults& f) { f.version_protocol = 38; }), 37,
         PatchStatus::update_required(page), "patcher: the server speaks protocol 38, we speak 37\n"},
        {"manifest 500", faults([](standins::Faults& f) { f.manifest_status = 500; }), 37,
         PatchStatus::offline_status(), "patcher: no manifest ("},
        {"manifest not a record", faults([](standins::Faults& f) { f.manifest_bad_json = true; }), 37,
         PatchStatus::offline_status(), "patcher: no manifest ("},
        {"manifest stalls", faults([](standins::Faults& f) {
             f.stall = standins::Stall::Manifest;
             f.stall_seconds = 3;
         }),
         37, PatchStatus::offline_status(), "patcher: no manifest ("},
        {"signature does not match", faults([](standins::Faults& f) { f.tampered_signature = true; }), 37,
         PatchStatus::blocked_by(client::patcher::kBadSignature, page),
         "patcher: the manifest's signature does not match; not trusting the account service's files\n"},
        // Signed by us for another version: an update, not a forgery.
        {"manifest for protocol 36", standins::Faults{}, 36, PatchStatus::update_required(page),
         "patcher: the manifest is for protocol 36, we speak 37\n"},
        {"file arrives damaged", faults([](standins::Faults& f) { f.wrong_blob_bytes = true; }), 37,
         PatchStatus::blocked_by(client::patcher::kDamaged, page),
         "patcher: data/a.ron arrived damaged\npatcher: updated 0 of 1 files\n"
         "patcher: these files still don't match the signed manifest: [\"data/a.ron\"]\n"},
        {"file refused", faults([](standins::Faults& f) { f.blob_status = 404; }), 37,
         PatchStatus::blocked_by(client::patcher::kDamaged, page), "patcher: data/a.ron failed: "},
        {"file stalls", faults([](standins::Faults& f) {
             f.stall = standins::Stall::Blob;
             f.stall_seconds = 3;
         }),
         37, PatchStatus::blocked_by(client::patcher::kDamaged, page),
         "patcher: data/a.ron failed: the server stopped sending for 1 s\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this a file left by one case could already match and need no download in the
        // next.
        fs::remove_all(assets);
        fs::create_directories(assets);
        publish({{"data/a.ron", std::string(200000, 'a')}}, c.manifest_protocol, page);
        // Must come after publish, which has just replaced the service.
        service->set_faults(c.faults);
        EXPECT_EQ(check(), c.expected);
        EXPECT_EQ(said.substr(0, c.line_start.size()), c.line_start) << said;
        if (c.expected.blocked || c.expected.update_page || c.expected.offline) {
            // A download that fails or does not match must not appear under its final name.
            EXPECT_FALSE(fs::exists(assets / "data/a.ron"));
        }
        EXPECT_TRUE(side_files().empty());
        // Stops the service before the next publish deletes the patch folder it serves.
        service.reset();
    }
}

TEST_F(PatchCheck, UnreachableServiceIsOffline) {
    // Nothing is expected to listen on this loopback port, so the connection fails at once instead
    // of waiting for the stall limit.
    options.account_base = "http://127.0.0.1:1/a";
    options.patch_base = "http://127.0.0.1:1/patch";
    EXPECT_EQ(check(), PatchStatus::offline_status());
    // Searching backwards from position 0 can match only at the start, so this is a "starts with"
    // test. The reason in brackets is left open, and the next line checks what follows it.
    EXPECT_EQ(said.rfind("patcher: account service unreachable (", 0), 0u) << said;
    EXPECT_NE(said.find("); starting with the files we have\n"), std::string::npos) << said;
}

TEST_F(PatchCheck, BlockedNoticeShowsOnlyOurOwnPage) {
    // Three near misses: another host, the right host without https, and the right name placed
    // before an @, where it is only user information and the real host comes after.
    for (const char* page : {"https://evil.test/downloads", "http://www.dunmarsh.example/downloads",
                             "https://www.dunmarsh.example@evil.test/"}) {
        SCOPED_TRACE(page);
        publish({{"data/a.ron", "a"}}, 37, page);
        // The bad signature is there to get a blocked status, the result that carries the page.
        service->set_faults(faults([](standins::Faults& f) { f.tampered_signature = true; }));
        EXPECT_EQ(check(), PatchStatus::blocked_by(client::patcher::kBadSignature, options.built_in_page));
        service.reset();
    }
    struct Case {
        const char* url;
        bool trusted;
    };
    // The host must match as a whole and in any letter case; a port of 443, a query or a missing
    // path does no harm. The right name as the front of a longer host, or inside the path of
    // another, is refused.
    for (const auto& [url, trusted] : std::initializer_list<Case>{{"https://www.dunmarsh.example/downloads", true},
                                                                  {"https://WWW.Dunmarsh.Example:443/get?x=1", true},
                                                                  {"https://www.dunmarsh.example", true},
                                                                  {"https://www.dunmarsh.example.evil.test/", false},
                                                                  {"https://evil.test/www.dunmarsh.example", false},
                                                                  {"javascript:alert(1)", false},
                                                                  {"", false}})
        EXPECT_EQ(client::patcher::trusted_page(url), trusted) << url;
}

TEST_F(PatchCheck, SlowButSteadyDownloadLongerThanTheLimitSucceeds) {
    // 1,048,576 bytes at 400,000 per second take about 2.6 s. The limit has to measure the gap
    // between arriving bytes, not the whole download.
    const std::string big(1 << 20, 'b');
    publish({{"audio/big.ogg", big}});
    service->set_faults(
        faults([](standins::Faults& f) { f.blob_rate = 400000; }));  // about 2.6 s, well past the 1 s stall limit
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(check(), PatchStatus::verified_with(1));
    // Proves that the slow rate took effect; a fast download would pass the other checks without
    // testing the limit.
    EXPECT_GT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_EQ(read(assets / "audio/big.ogg"), big);
}

TEST_F(PatchCheck, FilesThatCannotBeWrittenAreNamedAndLeaveNoPartialFile) {
    publish({{"data/a.ron", "aaaa"}, {"maps/b.ron", "bbbb"}});
    // A plain file holds the name data, so the folder for a.ron cannot be created.
    write(assets / "data", "a file where a folder should be");
    // The folder has something inside, so it can be neither overwritten by a file nor removed as
    // an empty one.
    fs::create_directories(assets / "maps/b.ron/inside");  // a folder where the file should be
    const PatchStatus st = check();
    // Stops here if the check was not blocked, since the next line dereferences it.
    ASSERT_TRUE(st.blocked);
    EXPECT_EQ(st.blocked->key, client::patcher::kDamaged);
    EXPECT_NE(said.find("patcher: cannot create " + (assets / "data").string() + ": "), std::string::npos) << said;
    EXPECT_NE(said.find("patcher: cannot write " + (assets / "maps/b.ron").string() + ": "), std::string::npos) << said;
    // Both files were tried: the first failure did not end the run, and each has its own line
    // above.
    EXPECT_NE(said.find("patcher: updated 0 of 2 files\n"), std::string::npos);
    EXPECT_TRUE(side_files().empty());
}

TEST_F(PatchCheck, DataPackRemovesLooseDataFilesOnly) {
    publish({{"data.pak", "pack"}, {"lang/th.ron", "{}"}});
    write(assets / "data/items.ron", "loose");
    write(assets / "lang/th.ron", "{}");
    write(assets / "shaders/light.glsl", "loose");
    write(assets / "fonts/extra.ttf", "kept: not a data folder");
    // Only the pack is fetched, since lang/th.ron already matches. Removed loose files do not add
    // to the count.
    EXPECT_EQ(check(), PatchStatus::verified_with(1));
    EXPECT_FALSE(fs::exists(assets / "data/items.ron"));
    EXPECT_FALSE(fs::exists(assets / "shaders/light.glsl"));
    EXPECT_TRUE(fs::exists(assets / "lang/th.ron"));
    // Kept although the manifest does not list it: being unlisted is no reason for removal, only
    // lying in a folder that the pack replaces.
    EXPECT_TRUE(fs::exists(assets / "fonts/extra.ttf"));
    EXPECT_NE(
        said.find("patcher: removed " + (assets / "data/items.ron").string() + ", which the data pack replaces\n"),
        std::string::npos)
        << said;
    EXPECT_EQ(read(assets / "data.pak"), "pack");

    // This release lists no pack, so the same loose file now stays. Removal follows the manifest
    // and not the folder's name alone.
    publish({{"lang/th.ron", "{}"}});
    write(assets / "data/items.ron", "loose");
    EXPECT_EQ(check(), PatchStatus::verified_with(0));
    EXPECT_TRUE(fs::exists(assets / "data/items.ron"));
}

// A verified check keeps its manifest; a later start with no service in reach names the
// installed files that went missing or changed size since, and only those.
TEST_F(PatchCheck, OfflineTheFilesAreComparedWithTheLastVerifiedManifest) {
    const std::map<std::string, std::string> release{
        {"data/a.ron", "aaaa"}, {"game/art/mobs/goblin.png", std::string(5000, 'g')}, {"lang/en.ron", "{}"}};
    const fs::path kept = assets / "manifest.verified.json";
    struct Case {
        const char* name;
        // Runs after the verified check and before the offline one, standing for what happened to
        // the files between two starts.
        std::function<void()> damage;
        std::vector<std::string> named;
        std::string line;  // the start of the line after the unreachable service's
    };
    const Case cases[] = {
        {"nothing changed", [] {}, {}, ""},
        {"a file removed", [&] { fs::remove(assets / "game/art/mobs/goblin.png"); }, {"game/art/mobs/goblin.png"},
         "patcher: installed files missing or of another size than the last verified manifest lists (1): "
         "[\"game/art/mobs/goblin.png\"]\n"},
        {"a file cut short and one removed",
         [&] {
             // From 5000 bytes to 10, so the size alone gives it away. The two names are expected
             // in path order, not in the order of the damage.
             fs::resize_file(assets / "game/art/mobs/goblin.png", 10);
             fs::remove(assets / "data/a.ron");
         },
         {"data/a.ron", "game/art/mobs/goblin.png"},
         "patcher: installed files missing or of another size than the last verified manifest lists (2): "
         "[\"data/a.ron\", \"game/art/mobs/goblin.png\"]\n"},
        {"a file of the same size but other bytes passes: sizes only", [&] { write(assets / "lang/en.ron", "[]"); }, {}, ""},
        {"the kept manifest edited", [&] {
             std::string text = read(kept).value_or("");
             // The replacement has the same length and leaves the JSON readable, so it is the
             // signature that no longer fits. With no manifest to compare against, the file
             // removed below is not named either.
             text.replace(text.find("goblin"), 6, "gobbin");
             write(kept, text);
             fs::remove(assets / "data/a.ron");
         },
         {}, "patcher: cannot compare the files with the last verified manifest: " + kept.string() + ": "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(assets);
        fs::create_directories(assets);
        publish(release);
        // The folder was emptied, so all three files are fetched, and this check leaves the
        // manifest that the offline one will use.
        ASSERT_EQ(check(), PatchStatus::verified_with(3));
        ASSERT_TRUE(fs::exists(kept)) << "the verified manifest is kept";
        service.reset();
        // Changing this address is enough, as the check ends at the version request. The next
        // publish sets it back.
        options.account_base = "http://127.0.0.1:1/a";
        c.damage();
        EXPECT_EQ(check(), PatchStatus::offline_status(c.named));
        // Skips the line about the unreachable service, which is written first in every case.
        const std::size_t second = said.find('\n') + 1;
        EXPECT_EQ(said.substr(second, c.line.size()), c.line) << said;
        // Comparing with an empty line would pass whatever followed, so here the output must end
        // after its first line.
        if (c.line.empty()) {
            EXPECT_EQ(second, said.size()) << said;
        }
    }
}

TEST_F(PatchCheck, OnlyAVerifiedAndMatchedManifestIsKept) {
    const fs::path kept = assets / "manifest.verified.json";
    publish({{"data/a.ron", "a"}});
    service->set_faults(faults([](standins::Faults& f) { f.tampered_signature = true; }));
    EXPECT_TRUE(check().blocked);
    EXPECT_FALSE(fs::exists(kept)) << "a manifest whose signature fails";
    // The helper starts from a fresh set of faults, so the signature is good again and the check
    // gets as far as the files.
    service->set_faults(faults([](standins::Faults& f) { f.wrong_blob_bytes = true; }));
    EXPECT_TRUE(check().blocked);
    EXPECT_FALSE(fs::exists(kept)) << "a manifest the files could not be brought in line with";
    // An empty set clears the faults on the same running service, and the file that failed before
    // can now be fetched.
    service->set_faults({});
    EXPECT_TRUE(check().verified);
    const auto first = read(kept);
    // The kept file is read as an optional, so its presence is settled before the text is
    // searched.
    ASSERT_TRUE(first);
    EXPECT_NE(first->find("\"signature\""), std::string::npos) << "the signed document, to verify again at each start";

    // A newer release replaces it at the next verified check.
    publish({{"data/a.ron", "b"}});
    EXPECT_TRUE(check().verified);
    EXPECT_NE(read(kept), first);
}

TEST(PatchNotice, TheOfflineNoticeNamesTheFirstMissingFilesAndCountsTheRest) {
    const auto lang = client::broken::built_in_lang("en");
    // Ends at the open bracket because each case supplies its own count and list.
    const std::string lead = "Could not check for updates, and some game files are missing or damaged (";
    const std::string tail = ". Go online and start the game again to restore them";
    struct Case {
        std::vector<std::string> missing;
        std::string want;
    };
    // Up to three names are written out. With five missing files the first three are named and 5 -
    // 3 = 2 are counted; an empty list gets a different sentence without brackets.
    const Case cases[] = {
        {{}, "Could not check for updates; playing with the files on this device"},
        {{"game/art/mobs/goblin.png"}, lead + "1): game/art/mobs/goblin.png" + tail},
        {{"a", "b", "c"}, lead + "3): a, b, c" + tail},
        {{"a", "b", "c", "d", "e"}, lead + "5): a, b, c and 2 more" + tail},
    };
    for (const Case& c : cases)
        EXPECT_EQ(client::patcher::offline_notice(lang, PatchStatus::offline_status(c.missing)), c.want);
    // A check that was not offline has nothing to tell, so the notice is empty.
    EXPECT_EQ(client::patcher::offline_notice(lang, PatchStatus::verified_with(0)), "");
    const auto th = client::broken::built_in_lang("th");
    // Looks only for the file name, so the Thai wording can change without breaking the test.
    EXPECT_NE(client::patcher::offline_notice(th, PatchStatus::offline_status({"game/art/mobs/goblin.png"}))
                  .find("game/art/mobs/goblin.png"),
              std::string::npos);
}

TEST(PatchOutcome, DeveloperSwitchesSkipAndTheFirstOutcomeStays) {
    // Points the checks that are not skipped at a port with no service, so they end offline
    // without needing a network.
    fixture::EnvGuard auth("TOVEL_AUTH_URL", "http://127.0.0.1:1/a");
    struct Case {
        std::optional<std::string> no_patch, bot;
        bool skipped;
    };
    // The first switch works only as exactly "1": "true" and a 1 with a trailing space are
    // ignored. The second works by being set at all, even to nothing.
    for (const auto& c : std::initializer_list<Case>{{"1", std::nullopt, true},
                                                     {"true", std::nullopt, false},
                                                     {"1 ", std::nullopt, false},
                                                     {std::nullopt, "", true},
                                                     {std::nullopt, "yes", true},
                                                     {std::nullopt, std::nullopt, false}}) {
        // The guards live for one pass of the loop, so a switch does not carry over into the next
        // case.
        fixture::EnvGuard no_patch("TOVEL_NO_PATCH", c.no_patch);
        fixture::EnvGuard bot("TOVEL_BOT", c.bot);
        ::testing::internal::CaptureStderr();
        const PatchStatus st = client::patcher::check_and_patch();
        const std::string err = ::testing::internal::GetCapturedStderr();
        // A skipped check returns a default status, which is neither verified nor offline.
        EXPECT_EQ(st, c.skipped ? PatchStatus{} : PatchStatus::offline_status()) << c.no_patch.value_or("-");
        // Skipping writes nothing, while the offline result leaves its line.
        EXPECT_EQ(err.empty(), c.skipped);
    }
    // Whatever came first in this process stays, whatever the later checks find.
    const std::string_view now = client::patcher::outcome_text();
    // One pass is skipped and one really runs and ends offline. The text is compared with its
    // earlier value and not a fixed one, since it depends on the tests that ran before.
    for (const char* skip : {"1", "0"}) {
        fixture::EnvGuard no_patch("TOVEL_NO_PATCH", skip);
        ::testing::internal::CaptureStderr();
        (void)client::patcher::check_and_patch();
        (void)::testing::internal::GetCapturedStderr();
    }
    EXPECT_EQ(client::patcher::outcome_text(), now);
}

}  // namespace
