// The update check against the patch and version stand-ins, in a temporary install folder.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <thread>

#include "fixture.hpp"
#include "launcher/update.hpp"
#include "patch_service.hpp"
#include "publish.hpp"

namespace {

namespace fs = std::filesystem;
using namespace launcher;
using fixture::read;
using fixture::write;
using update::Failure;
using update::Outcome;

// Runs the update check against a local service and inspects the install folder, the outcome and
// the shared status. publish signs a release, starts a service for it and points two environment
// variables there, so it comes before check or worker. check returns the outcome of one run on the
// fixture's own state, while worker uses a fresh state and collects the final status and the text
// on standard error. Faults are set after publish, because each publish makes a new service. The
// last tests need no service and cover path naming and the client's run check.
const std::string kClient = "#!/bin/sh\nexit 0\n";

class UpdateCheck : public ::testing::Test {
protected:
    // Declared first because install is built from it, and because members are destroyed in
    // reverse: the variables are restored, then the service goes, and the folder it serves from is
    // removed last.
    fixture::TempDir dir;
    fs::path install = dir / "install";
    std::unique_ptr<standins::PatchService> service;
    // Optional because the addresses are known only once a service runs. On a second publish,
    // emplace destroys the old guard first, which restores the original value before the new guard
    // saves it.
    std::optional<fixture::EnvGuard> auth_env, patch_env;
    // This page differs from the one publish announces, so a test can see whether a check has
    // replaced it.
    status::SharedState shared{"https://built-in/downloads"};
    update::Config config;

    void SetUp() override {
        fs::create_directories(install);
        // Keeps the stall cases short. Their expected details quote "1 s", so the two have to
        // change together.
        config.http.stall_timeout_s = 1;
    }

    // Publishes `files` (manifest path -> bytes) with the signing tool and serves them.
    void publish(const std::map<std::string, std::string>& files, bool https = false, std::uint32_t protocol = 37) {
        const fs::path release = dir / "release", patch = dir / "patch";
        // Both folders are emptied so that a second publish in the same test does not carry over
        // files from the first.
        fs::remove_all(release);
        fs::remove_all(patch);
        // A failed ASSERT leaves publish only, not the test that called it, so the test goes on
        // with whatever was set up before.
        ASSERT_TRUE(standins::publish::write_release(release, files));
        ASSERT_TRUE(standins::publish::sign(release, patch, protocol));
        standins::ServiceOptions options{patch, std::nullopt, 37, "https://example.test/get-the-game"};
        if (https) {
            auto pki = standins::tls::make_test_pki(dir.path());
            ASSERT_TRUE(pki) << pki.error();
            options.tls = *pki;
            config.http.ca_file = pki->ca_cert.string();
        }
        // A new service may have another address, so the variables are set again after each start.
        // The faults given to the previous object are not copied here, which is why tests call
        // set_faults after publishing.
        service = std::make_unique<standins::PatchService>(options);
        ASSERT_TRUE(service->start());
        auth_env.emplace("TOVEL_AUTH_URL", service->account_base());
        patch_env.emplace("TOVEL_PATCH_URL", service->patch_base());
    }

    // Works on the fixture's shared state, so status and download page carry over from one call to
    // the next within a test.
    Outcome check() { return update::run_update(shared, install, config); }

    // Runs the worker and returns what it wrote on standard error.
    std::string worker() {
        ::testing::internal::CaptureStderr();
        // A fresh state for every run keeps the status and page of an earlier run out of this
        // one's result.
        auto state = std::make_shared<status::SharedState>("https://built-in/downloads");
        update::update_worker(state, install, config);
        final_status = state->status();
        return ::testing::internal::GetCapturedStderr();
    }
    status::LauncherStatus final_status;

    // Lists what an interrupted or failed replacement could leave behind. A completed
    // self-replacement may rightly leave a .old file, so the tests for that look at the names
    // directly.
    std::vector<std::string> side_files() const {
        std::vector<std::string> out;
        for (const auto& e : fs::recursive_directory_iterator(install)) {
            auto ext = e.path().extension().string();
            if (ext == ".patching" || ext == ".new" || ext == ".old") out.push_back(fs::relative(e.path(), install).string());
        }
        return out;
    }
};

TEST_F(UpdateCheck, InstallsWhatDiffersAndSkipsWhatIsNotOurs) {
    const std::string big(300000, 'b');  // several reads' worth
    publish({{"data/items.ron", "(items: [])"},
             {"fonts/Kanit-Regular.ttf", big},
             {"bin/linux/dunmarsh", kClient},
             {"bin/windows/dunmarsh.exe", "MZ"},
             {"readme.txt", "not installed"},
             {"tools/x.txt", "not an asset folder"}});
    Outcome first = check();
    // Three of the six files count: items.ron, the font and the Linux client. The Windows program,
    // readme.txt and the tools folder are passed over without an error.
    ASSERT_EQ(first, Outcome(status::Ready{3}));
    EXPECT_EQ(read(install / "assets/data/items.ron"), "(items: [])");
    EXPECT_EQ(read(install / "assets/fonts/Kanit-Regular.ttf"), big);
    EXPECT_EQ(read(install / "dunmarsh"), kClient);
    EXPECT_TRUE(fixture::executable(install / "dunmarsh"));
    EXPECT_FALSE(fixture::executable(install / "assets/data/items.ron"));
    EXPECT_FALSE(fs::exists(install / "dunmarsh.exe"));
    EXPECT_FALSE(fs::exists(install / "readme.txt"));
    EXPECT_FALSE(fs::exists(install / "assets/tools"));
    EXPECT_FALSE(fs::exists(install / "tools"));
    EXPECT_TRUE(side_files().empty());
    // Files are fetched in manifest order; the last status written covers every byte.
    const auto total = static_cast<std::uint64_t>(big.size() + kClient.size() + 11);
    EXPECT_EQ(shared.status(), status::LauncherStatus(status::Downloading{total, total, "fonts/Kanit-Regular.ttf"}));
    EXPECT_EQ(shared.download_page(), "https://example.test/get-the-game");

    // Nothing to fetch: Ready with 0, no request for a file, no Downloading status.
    shared.set_status(status::Checking{});
    const auto requests = service->blob_requests();
    EXPECT_EQ(check(), Outcome(status::Ready{0}));
    EXPECT_EQ(service->blob_requests(), requests);
    EXPECT_EQ(shared.status(), status::LauncherStatus(status::Checking{}));
}

TEST_F(UpdateCheck, InstallsTheShadersBesideTheOtherAssetFolders) {
    // A development client reads its shaders from the assets folder.
    publish({{"shaders/composite.frag", "void main() {}\n"}, {"shaders/sway.vert", "void main() {}\n"}, {"lang/en.ron", "{}"}});
    ASSERT_EQ(check(), Outcome(status::Ready{3}));
    EXPECT_EQ(read(install / "assets/shaders/composite.frag"), "void main() {}\n");
    EXPECT_EQ(read(install / "assets/shaders/sway.vert"), "void main() {}\n");
    EXPECT_FALSE(fixture::executable(install / "assets/shaders/sway.vert"));

    publish({{"shaders/composite.frag", "changed\n"}, {"shaders/sway.vert", "void main() {}\n"}, {"lang/en.ron", "{}"}});
    // Only composite.frag has new content; the other two already match, so one file is counted
    // although all three were published again.
    EXPECT_EQ(check(), Outcome(status::Ready{1}));
    EXPECT_EQ(read(install / "assets/shaders/composite.frag"), "changed\n");
}

TEST_F(UpdateCheck, FetchesFilesOfOtherContentOrSizeOnly) {
    publish({{"data/same.ron", "0123456789"}, {"data/size.ron", "0123456789"}, {"data/content.ron", "0123456789"}});
    write(install / "assets/data/same.ron", "0123456789");
    write(install / "assets/data/size.ron", "01234");
    // Same length as the published text, so a comparison of sizes alone would miss it. size.ron
    // differs in length already, 5 bytes against 10, and same.ron must cause no request.
    write(install / "assets/data/content.ron", "9876543210");
    EXPECT_EQ(check(), Outcome(status::Ready{2}));
    EXPECT_EQ(service->blob_requests(), 2u);
    EXPECT_EQ(read(install / "assets/data/content.ron"), "0123456789");
    EXPECT_EQ(read(install / "assets/data/size.ron"), "0123456789");
}

TEST_F(UpdateCheck, EmptyFileIsFetchedAndWritten) {
    publish({{"data/empty.ron", ""}});
    EXPECT_EQ(check(), Outcome(status::Ready{1}));
    // read gives nullopt for a missing file, so an empty string proves that the file was created
    // although there were no bytes to write.
    EXPECT_EQ(read(install / "assets/data/empty.ron"), "");
}

TEST_F(UpdateCheck, ReplacesItselfThroughNewAndOld) {
    // The launcher's own file is recognised by this name at the top of the install folder, where
    // bin/linux/launcher is placed.
    config.own_name = "launcher";
    publish({{"bin/linux/launcher", "new launcher"}, {"data/a.ron", "a"}});
    write(install / "launcher", "old launcher");
    EXPECT_EQ(check(), Outcome(status::Restart{}));  // not Ready, though a.ron was updated too
    EXPECT_EQ(read(install / "launcher"), "new launcher");
    EXPECT_TRUE(fixture::executable(install / "launcher"));
    // The previous program is moved aside rather than deleted, and stays there after the check.
    // The .new file must be gone, as it has become the launcher.
    EXPECT_EQ(read(install / "launcher.old"), "old launcher");
    EXPECT_FALSE(fs::exists(install / "launcher.new"));
    EXPECT_EQ(read(install / "assets/data/a.ron"), "a");
}

TEST_F(UpdateCheck, ReplacesItselfWhenItsFileIsMissing) {
    config.own_name = "launcher";
    publish({{"bin/linux/launcher", "new launcher"}});
    // A leftover from an earlier replacement. With no current launcher to move aside, nothing
    // takes its place, and the check has to end without any .old file.
    write(install / "launcher.old", "stale");
    EXPECT_EQ(check(), Outcome(status::Restart{}));
    EXPECT_EQ(read(install / "launcher"), "new launcher");
    EXPECT_FALSE(fs::exists(install / "launcher.old"));
}

TEST_F(UpdateCheck, AnotherProgramOfTheSameNameElsewhereIsNotSelf) {
    config.own_name = "launcher";
    // Installed as assets/data/launcher, so only the file name matches own_name. It has to be
    // handled as an ordinary asset, giving Ready instead of Restart and no .old copy.
    publish({{"data/launcher", "an asset named like the launcher"}});
    EXPECT_EQ(check(), Outcome(status::Ready{1}));
    EXPECT_FALSE(fs::exists(install / "assets/data/launcher.old"));
}

TEST_F(UpdateCheck, WorksOverHttpsWithTheTrustedAuthorityOnly) {
    publish({{"data/a.ron", "a"}}, true);
    EXPECT_EQ(check(), Outcome(status::Ready{1}));

    // The service still runs with the same certificate; only the client's list of authorities
    // changes. The failure comes at the version request, the first step, so its address opens the
    // detail.
    config.http.ca_file.clear();  // the system's roots do not know the test authority
    auto out = check();
    ASSERT_TRUE(std::holds_alternative<Failure>(out));
    EXPECT_EQ(std::get<Failure>(out).key, "launcher.offline");
    EXPECT_TRUE(std::get<Failure>(out).detail.starts_with(service->account_base() + "/version: "));
}

TEST_F(UpdateCheck, PrunesLooseAssetsOnlyWhenTheManifestHasADataPack) {
    const std::map<std::string, std::string> loose = {{"assets/data/old.ron", "o"},
                                                      {"assets/lang/xx.ron", "x"},
                                                      {"assets/maps/m.ron", "m"},
                                                      {"assets/shaders/s.wgsl", "s"},
                                                      {"assets/audio/a.ogg", "a"},
                                                      {"assets/data/keep.ron", "k"}};
    for (const auto& [p, b] : loose) write(install / p, b);

    // keep.ron is already in place with the same content, so nothing is fetched. Without data.pak
    // in the manifest, the loose files it does not list stay too.
    publish({{"data/keep.ron", "k"}});
    EXPECT_EQ(check(), Outcome(status::Ready{0}));
    for (const auto& [p, b] : loose) EXPECT_TRUE(fs::exists(install / p)) << p;

    publish({{"data.pak", "DUNMPAK1"}, {"data/keep.ron", "k"}});
    // Only data.pak is counted; removed files do not add to the number. keep.ron survives because
    // the manifest lists it, and a.ogg survives without being listed because the audio folder is
    // not pruned.
    EXPECT_EQ(check(), Outcome(status::Ready{1}));
    EXPECT_EQ(read(install / "assets/data.pak"), "DUNMPAK1");
    EXPECT_TRUE(fs::exists(install / "assets/data/keep.ron"));
    EXPECT_TRUE(fs::exists(install / "assets/audio/a.ogg"));
    for (const char* gone : {"assets/data/old.ron", "assets/lang/xx.ron", "assets/maps/m.ron", "assets/shaders/s.wgsl"})
        EXPECT_FALSE(fs::exists(install / gone)) << gone;
}

TEST_F(UpdateCheck, NoPruningAfterAFailure) {
    write(install / "assets/data/old.ron", "o");
    // The manifest has a data pack and does not list old.ron, so a successful check would remove
    // it. After the refused download the pack is not there, and pruning would leave the client
    // with neither copy.
    publish({{"data.pak", "DUNMPAK1"}});
    standins::Faults f;
    f.blob_status = 503;
    service->set_faults(f);
    EXPECT_TRUE(std::holds_alternative<Failure>(check()));
    EXPECT_TRUE(fs::exists(install / "assets/data/old.ron"));
}

struct FailureCase {
    const char* name;
    // Changes a default set of faults, so a case states only what differs from a healthy service.
    std::function<void(standins::Faults&)> fault;
    const char* key;
    // The detail, from the service's addresses.
    std::function<std::string(const standins::PatchService&)> detail;
    bool prefix_only = false;  // the detail's tail is a library's own wording
};

TEST_F(UpdateCheck, EveryFailureNamesItsKeyAndDetailAndIsReported) {
    const std::string file = "data/a.ron";
    // The key tells how far the check came: trouble with the version or the manifest download is
    // offline, a manifest that does not verify or fit the server's protocol is bad_signature, and
    // a refused, damaged or stalled file is download_failed. Details name the full address for the
    // first group and the manifest path for files.
    const std::vector<FailureCase> cases = {
        {"version refused", [](auto& f) { f.version_status = 500; }, "launcher.offline",
         [](auto& s) { return s.account_base() + "/version: The requested URL returned error: 500"; }},
        {"version not JSON of a VersionInfo", [](auto& f) { f.version_bad_json = true; }, "launcher.offline",
         [](auto& s) { return s.account_base() + "/version: "; }, true},
        {"version stalls", [](auto& f) { f.stall = standins::Stall::Version; }, "launcher.offline",
         [](auto& s) { return s.account_base() + "/version: the server stopped sending for 1 s"; }},
        {"manifest missing", [](auto& f) { f.manifest_status = 404; }, "launcher.offline",
         [](auto& s) { return s.patch_base() + "/manifest.signed.json: The requested URL returned error: 404"; }},
        {"manifest not a SignedManifest", [](auto& f) { f.manifest_bad_json = true; }, "launcher.offline",
         [](auto& s) { return s.patch_base() + "/manifest.signed.json: "; }, true},
        {"manifest stalls", [](auto& f) { f.stall = standins::Stall::Manifest; }, "launcher.offline",
         [](auto& s) { return s.patch_base() + "/manifest.signed.json: the server stopped sending for 1 s"; }},
        {"signature tampered", [](auto& f) { f.tampered_signature = true; }, "launcher.bad_signature",
         [](auto&) { return std::string("the manifest's signature does not match"); }},
        {"other protocol", [](auto& f) { f.version_protocol = 38; }, "launcher.bad_signature",
         [](auto&) { return std::string("manifest for protocol 37, server speaks 38"); }},
        {"file refused", [](auto& f) { f.blob_status = 500; }, "launcher.download_failed",
         [&](auto&) { return file + ": The requested URL returned error: 500"; }},
        {"file damaged", [](auto& f) { f.wrong_blob_bytes = true; }, "launcher.download_failed",
         [&](auto&) { return file + " arrived damaged"; }},
        {"file stalls", [](auto& f) { f.stall = standins::Stall::Blob; }, "launcher.download_failed",
         [&](auto&) { return file + ": the server stopped sending for 1 s"; }},
    };
    publish({{file, std::string(200000, 'a')}});
    // Every case runs once without a client and once with one, because can_play must follow from
    // the installed client and not from the kind of failure.
    for (const bool client : {false, true}) {
        if (client) {
            write(install / "dunmarsh", kClient);
            // write does not set the run bit, and a client without it would not count as playable.
            fs::permissions(install / "dunmarsh", fs::perms::owner_all);
        }
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            // A new object for each case, so that the fault of one case does not remain active in
            // the next.
            standins::Faults f;
            c.fault(f);
            service->set_faults(f);
            const std::string err = worker();
            // Has to stop the test here, since std::get on another status would throw before the
            // message could be shown.
            ASSERT_TRUE(std::holds_alternative<status::Failed>(final_status)) << status::debug_form(final_status);
            const auto& failed = std::get<status::Failed>(final_status);
            EXPECT_EQ(failed.key, c.key);
            const std::string want = c.detail(*service);
            if (c.prefix_only) {
                EXPECT_TRUE(failed.detail.starts_with(want) && failed.detail.size() > want.size()) << failed.detail;
            } else {
                EXPECT_EQ(failed.detail, want);
            }
            EXPECT_EQ(failed.can_play, client);
            // A failure is reported twice, first as the plain detail and then as the whole status
            // in its debug form, in that order.
            EXPECT_EQ(err, "launcher: " + failed.detail + "\nlauncher: " + status::debug_form(final_status) + "\n");
            // A bad download leaves neither the file nor its side file behind.
            EXPECT_FALSE(fs::exists(install / "assets" / file));
            EXPECT_TRUE(side_files().empty());
        }
    }
}

TEST_F(UpdateCheck, DownloadPageIsTakenBeforeTheManifestIsTrusted) {
    publish({{"data/a.ron", "a"}});
    standins::Faults f;
    // The manifest is signed for protocol 37, so this check fails after the version answer has
    // been read. The page from that answer must be in place even so, since a failed check is when
    // the player needs it.
    f.version_protocol = 99;
    service->set_faults(f);
    EXPECT_TRUE(std::holds_alternative<Failure>(check()));
    EXPECT_EQ(shared.download_page(), "https://example.test/get-the-game");
}

TEST_F(UpdateCheck, UnreachableServiceIsOffline) {
    publish({{"data/a.ron", "a"}});
    // Read while the service is still running. The environment variable keeps pointing at this
    // address after the stop, so the check meets a closed port.
    const std::string base = service->account_base();
    service->stop();
    auto out = check();
    ASSERT_TRUE(std::holds_alternative<Failure>(out));
    EXPECT_EQ(std::get<Failure>(out).key, "launcher.offline");
    EXPECT_TRUE(std::get<Failure>(out).detail.starts_with(base + "/version: ")) << std::get<Failure>(out).detail;
}

TEST_F(UpdateCheck, FileThatCannotBeMovedIntoPlaceIsAWriteFailure) {
    publish({{"data/a.ron", "a"}, {"data/b.ron", "b"}});
    // A folder that is not empty cannot be replaced by renaming a file over it, whatever rights
    // the tests run with. a.ron comes first in the manifest, so it is already installed when b.ron
    // fails.
    fs::create_directories(install / "assets/data/b.ron/in-the-way");
    const std::string err = worker();
    const auto& failed = std::get<status::Failed>(final_status);
    EXPECT_EQ(failed.key, "launcher.write_failed");
    // A write failure names the full path in the install folder, unlike a failed download, which
    // names the manifest path.
    EXPECT_TRUE(failed.detail.starts_with((install / "assets/data/b.ron").string() + ": ")) << failed.detail;
    EXPECT_EQ(read(install / "assets/data/a.ron"), "a");  // files before the failure stay replaced
    EXPECT_TRUE(err.starts_with("launcher: " + failed.detail + "\n"));
}

TEST_F(UpdateCheck, SuccessfulChecksReportOneLine) {
    publish({{"data/a.ron", "a"}});
    EXPECT_EQ(worker(), "launcher: Ready { updated: 1 }\n");
    EXPECT_EQ(worker(), "launcher: Ready { updated: 0 }\n");
    config.own_name = "launcher";
    publish({{"bin/linux/launcher", "x"}});
    // The install folder holds no launcher yet, so this is a first install of its own file, and
    // that also ends in Restart.
    EXPECT_EQ(worker(), "launcher: Restart\n");
    EXPECT_EQ(final_status, status::LauncherStatus(status::Restart{}));
}

TEST_F(UpdateCheck, CheckerStopsARunningCheckWhenDestroyedAndWritesNoFinalStatus) {
    publish({{"data/a.ron", std::string(200000, 'a')}});
    standins::Faults f;
    f.stall = standins::Stall::Blob;
    // Stall and timeout are both 20 seconds, so neither the service nor the client ends the wait
    // on its own soon.
    f.stall_seconds = 20;
    service->set_faults(f);
    config.http.stall_timeout_s = 20;  // only the stop request can end the download in time
    auto state = std::make_shared<status::SharedState>("https://built-in/downloads");
    ::testing::internal::CaptureStderr();
    {
        // Lives in its own scope so that its destructor runs before the checks below. The run must
        // be over by then, or the captured text, the status and the folder could still change
        // while they are read.
        update::Checker checker(state, install, config);
        checker.start_check();
        // Waits until the run has reached the download, so that the destructor interrupts it there
        // and not before its first request.
        while (!std::holds_alternative<status::Downloading>(state->status()))
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    // A stopped run is neither a success nor a failure, so the last progress report stays as the
    // status.
    EXPECT_TRUE(std::holds_alternative<status::Downloading>(state->status())) << status::debug_form(state->status());
    EXPECT_TRUE(side_files().empty());
    EXPECT_FALSE(fs::exists(install / "assets/data/a.ron"));
}

TEST_F(UpdateCheck, RetryStartsAFreshCheckOnTheSameChecker) {
    publish({{"data/a.ron", "a"}});
    auto state = std::make_shared<status::SharedState>("https://built-in/downloads");
    ::testing::internal::CaptureStderr();
    update::Checker checker(state, install, config);
    // The first pass installs a.ron and reports 1, the second finds it in place and reports 0. The
    // wait below works only if start_check has replaced the earlier Ready by the time it returns;
    // otherwise the second pass would end at once with the old 1.
    for (std::uint64_t want : {1, 0}) {
        checker.start_check();
        while (!std::holds_alternative<status::Ready>(state->status()))
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_EQ(std::get<status::Ready>(state->status()).updated, want);
    }
    (void)::testing::internal::GetCapturedStderr();
}

TEST(SidePath, ReplacesTheExtensionOrAddsOne) {
    // Only the last extension is replaced, so a.tar.gz keeps its .tar. A leading dot does not
    // begin an extension, so .hidden gets one added. The folder stays the same, which keeps the
    // later move within one directory.
    const std::pair<const char*, const char*> cases[] = {
        {"/i/assets/data.pak", "/i/assets/data.patching"},
        {"/i/dunmarsh", "/i/dunmarsh.patching"},
        {"/i/a.tar.gz", "/i/a.tar.patching"},
        {"/i/.hidden", "/i/.hidden.patching"},
    };
    for (auto [in, out] : cases) EXPECT_EQ(update::side_path(in, "patching"), fs::path(out)) << in;
}

TEST(ClientRunnable, NeedsARegularFileWithItsRunBit) {
    fixture::TempDir d;
    EXPECT_FALSE(update::client_runnable(d.path()));
    // A folder normally carries run bits of its own, so testing the bits alone would accept it;
    // the type has to be checked as well.
    fs::create_directories(d / "dunmarsh");
    EXPECT_FALSE(update::client_runnable(d.path()));
    fs::remove(d / "dunmarsh");
    write(d / "dunmarsh", kClient);
    fs::permissions(d / "dunmarsh", fs::perms::owner_read | fs::perms::owner_write);
    // Root may run anything with some run bit; without any, nobody may.
    EXPECT_FALSE(update::client_runnable(d.path()));
    fs::permissions(d / "dunmarsh", fs::perms::owner_all);
    EXPECT_TRUE(update::client_runnable(d.path()));
}

}  // namespace
