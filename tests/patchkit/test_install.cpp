// Replacing one installed file from the patch stand-in over loopback HTTP: each way it ends, what
// it leaves on disk, and the placements the launcher needs for its own program.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <stop_token>

#include "patch_service.hpp"
#include "patchkit/install.hpp"

namespace {

namespace fs = std::filesystem;
using patchkit::install::Fault;
using patchkit::install::Outcome;
using patchkit::install::Placement;
using patchkit::manifest::ManifestEntry;

// Runs replace_file against a patch service in the same process and compares the install folder
// before and after. SetUp empties the base folder, publishes two blobs under their digests and
// starts the service; replace() builds a client and makes one call. The table test rebuilds the
// root for each case, lets the case change what it needs, takes a snapshot of the tree, and then
// expects either that snapshot or the same one with the target swapped. Faults have to reach the
// service before the call they should affect.
const std::string kNew(200000, 'n');  // several pieces' worth
// Differs from kNew in length and content, so an untouched file cannot be taken for a replaced
// one.
const std::string kOld = "the installed file";

void write(const fs::path& p, const std::string& bytes) {
    fs::create_directories(p.parent_path());
    // The temporary stream is flushed and closed at the end of this statement, so a read on the
    // next line sees all the bytes.
    std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

// A file that cannot be opened reads as an empty string, so a match with non-empty content also
// proves that the file exists.
std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return std::move(s).str();
}

// Everything below a folder: relative path -> content, "<folder>" or "<link>" (never followed).
std::map<std::string, std::string> tree(const fs::path& root) {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        const std::string rel = fs::relative(e.path(), root).string();
        // Links are tested first because is_directory looks through them: a link to a folder would
        // otherwise be listed as a folder.
        if (e.is_symlink())
            out[rel] = "<link>";
        else if (e.is_directory())
            out[rel] = "<folder>";
        else
            out[rel] = read(e.path());
    }
    return out;
}

class Install : public ::testing::Test {
protected:
    // The process id keeps two runs at the same time out of each other's folder. The paths below
    // are built from base, so it has to stay declared before them.
    const fs::path base = fs::path(::testing::TempDir()) / ("patchkit_install_" + std::to_string(::getpid()));
    const fs::path root = base / "root";
    const fs::path elsewhere = base / "elsewhere";
    const fs::path target = root / "data/a.ron";
    std::unique_ptr<standins::PatchService> service;

    void SetUp() override {
        fs::remove_all(base);
        fs::create_directories(elsewhere);
        // The service serves blobs by digest; no manifest is needed to fetch one.
        for (const std::string* bytes : {&kNew, &kOld})
            write(base / "patch/blobs" / patchkit::manifest::sha256_hex(*bytes), *bytes);
        standins::ServiceOptions options;
        options.folder = base / "patch";
        service = std::make_unique<standins::PatchService>(options);
        ASSERT_TRUE(service->start());
    }
    void TearDown() override {
        // The service serves from this folder, so it is destroyed before the folder is removed.
        service.reset();
        fs::remove_all(base);
    }

    // Describes the bytes truthfully in size and digest; a case then falsifies one field.
    static ManifestEntry listed(const std::string& bytes) {
        return ManifestEntry{"data/a.ron", bytes.size(), patchkit::manifest::sha256_hex(bytes)};
    }

    Outcome replace(const ManifestEntry& entry, const Placement& place, std::uint64_t max_bytes,
                    std::vector<std::uint64_t>* progress = nullptr, std::stop_token stop = {}) {
        // A new client for each call, because the stop token is part of the options it is built
        // with.
        http::client::Options options;
        options.stall_timeout_s = 1;
        options.stop = std::move(stop);
        http::client::Client client(options);
        return patchkit::install::replace_file(client, service->patch_base(), entry, place, max_bytes,
                                               [&](std::uint64_t received) {
                                                   if (progress) progress->push_back(received);
                                               });
    }
};

// What a case changes from the good file served and listed over an installed data/a.ron.
struct Arrange {
    // These are references, so a case changes the test's own locals before the faults go to the
    // service and the entry goes to replace().
    standins::Faults& serve;
    ManifestEntry& list;
    const fs::path& root;
    const fs::path& elsewhere;
    std::stop_source& stop;
};

struct Case {
    const char* name;
    std::function<void(Arrange&)> arrange;
    Fault fault;
    const char* path;   // Outcome::path, relative to root ("" for none)
    // An empty piece is found in every string, so a case with "" here leaves the cause unchecked.
    const char* cause;  // a piece of Outcome::cause
};

TEST_F(Install, EachOutcomeLeavesTheFileReplacedOrEverythingAsItWas) {
    const Case cases[] = {
        {"good file", [](Arrange&) {}, Fault::None, "", ""},
        {"good file where there was none, nor its folder", [](Arrange& a) { fs::remove_all(a.root / "data"); },
         Fault::None, "", ""},
        {"one byte changed", [](Arrange& a) { a.serve.wrong_blob_bytes = true; }, Fault::Damaged, "", ""},
        {"listed shorter than served", [](Arrange& a) { --a.list.size; }, Fault::Damaged, "", ""},
        // The digest matches: only the size tells.
        {"listed longer than served", [](Arrange& a) { ++a.list.size; }, Fault::Damaged, "", ""},
        {"server has no such blob",
         [](Arrange& a) { a.list.sha256 = patchkit::manifest::sha256_hex("nothing served"); }, Fault::Download, "",
         "404"},
        {"server error", [](Arrange& a) { a.serve.blob_status = 500; }, Fault::Download, "", "500"},
        {"body cut off halfway",
         [](Arrange& a) {
             // With no seconds to stall, the body ends before the listed size; that counts as a
             // failed download, not as a damaged file.
             a.serve.stall = standins::Stall::Blob;
             a.serve.stall_seconds = 0;
         },
         Fault::Download, "", ""},
        {"listed larger than allowed", [](Arrange& a) { a.list.size = 3u << 20; }, Fault::Download, "",
         "the file is larger than 1 MiB"},
        {"digest not lower-case hex", [](Arrange& a) { a.list.sha256[0] = 'A'; }, Fault::BadAddress, "",
         "64 lower-case hex digits"},
        {"stop asked for", [](Arrange& a) { a.stop.request_stop(); }, Fault::Download, "", "stopped"},
        {"folder is a file",
         [](Arrange& a) {
             // A plain file takes the folder's name, so the folder cannot be made and the outcome
             // names data, not the target below it.
             fs::remove_all(a.root / "data");
             write(a.root / "data", "a file where a folder should be");
         },
         Fault::NoFolder, "data", ""},
        {"side file cannot be made",
         [](Arrange& a) { fs::create_directories(a.root / "data/a.patching/in-the-way"); }, Fault::Write,
         "data/a.patching", ""},
        {"target is a folder",
         [](Arrange& a) {
             // The folder holds a child, so the tree comparison also shows that its content
             // survived the refused replacement.
             fs::remove(a.root / "data/a.ron");
             fs::create_directories(a.root / "data/a.ron/inside");
         },
         Fault::Install, "data/a.ron", ""},
        {"folder is a link leading outside",
         [](Arrange& a) {
             // elsewhere lies beside root, so a write through this link would leave the install
             // folder; the emptiness check at the end of the loop would catch it.
             fs::remove_all(a.root / "data");
             fs::create_directory_symlink(a.elsewhere, a.root / "data");
         },
         Fault::Outside, "data/a.ron", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from one installed file and nothing else, whatever the case before it
        // left behind.
        fs::remove_all(root);
        write(target, kOld);
        standins::Faults faults;
        ManifestEntry entry = listed(kNew);
        std::stop_source stop;
        Arrange arrange{faults, entry, root, elsewhere, stop};
        c.arrange(arrange);
        // Passed on in each round, even when the case changed nothing, so that the last case's
        // faults do not carry over.
        service->set_faults(faults);

        // Taken after arrange and before the call, so the case's own changes count as the starting
        // state.
        auto expected_tree = tree(root);
        std::vector<std::uint64_t> progress;
        // The limit is 1 MiB (1 << 20): the 200,000 bytes of kNew pass, while the case that lists
        // 3 MiB is refused.
        const Outcome out = replace(entry, {root, target}, 1u << 20, &progress, stop.get_token());

        EXPECT_EQ(out.fault, c.fault) << out.cause;
        // The empty case is handled apart because root / "" is root with a trailing slash, which
        // does not equal an empty path.
        EXPECT_EQ(out.path, *c.path ? root / c.path : fs::path());
        EXPECT_NE(out.cause.find(c.cause), std::string::npos) << out.cause;
        if (c.fault == Fault::None) {
            // Needed by the case that removed data, whose snapshot has neither the folder nor the
            // file; in the plain good case it changes nothing.
            expected_tree["data"] = "<folder>";
            expected_tree["data/a.ron"] = kNew;
            ASSERT_FALSE(progress.empty());
            // Progress is the running total, not the size of each piece: it ends at 200,000 and
            // does not fall on the way.
            EXPECT_EQ(progress.back(), kNew.size());
            EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
        }
        // On failure nothing changed, side file included; on success only the target did.
        EXPECT_EQ(tree(root), expected_tree);
        EXPECT_TRUE(fs::is_empty(elsewhere));
    }
}

TEST_F(Install, RefusedSizesAndAddressesCostNoRequest) {
    // No field is falsified here: the true 200,000 bytes are already over the 1,000 allowed below.
    ManifestEntry too_large = listed(kNew);
    ManifestEntry bad_digest = listed(kNew);
    bad_digest.sha256 = "../../etc/passwd";
    for (const ManifestEntry& e : {too_large, bad_digest})
        EXPECT_FALSE(replace(e, {root, target}, 1000).ok());
    EXPECT_EQ(service->blob_requests(), 0u);
}

TEST_F(Install, RunningProgramIsMovedAsideAndTheNewOneMayRun) {
    const fs::path program = root / "launcher";
    Placement self(root, program);
    self.executable = true;
    // An extension takes the place of the target's own: data/a.ron goes through data/a.patching in
    // the table above, while launcher, which has none, gives launcher.new and launcher.old.
    self.side_extension = "new";
    self.previous_extension = "old";
    ManifestEntry entry = listed(kNew);
    // The listed path differs from the target on purpose: the placement decides where the file
    // goes.
    entry.path = "bin/linux/launcher";

    // A side file left over without its run bit, and an older "old" that goes.
    write(program, kOld);
    write(root / "launcher.new", "left over");
    ::chmod((root / "launcher.new").c_str(), 0600);
    write(root / "launcher.old", "older still");
    ASSERT_TRUE(replace(entry, self, 1u << 20).ok());
    EXPECT_EQ(read(program), kNew);
    // Holds the program just replaced and not the older content, so one previous program is kept
    // at a time.
    EXPECT_EQ(read(root / "launcher.old"), kOld);
    EXPECT_FALSE(fs::exists(root / "launcher.new"));
    struct stat st {};
    ASSERT_EQ(::stat(program.c_str(), &st), 0);
    // The mask drops the file type and keeps the permission bits. The leftover side file had 0600,
    // so 0755 shows that its mode was not carried over.
    EXPECT_EQ(st.st_mode & 0777, 0755u);

    // No program in place yet: nothing to keep, no fault.
    fs::remove(program);
    // Removed so that the check after the call can tell whether a new launcher.old was made.
    fs::remove(root / "launcher.old");
    ASSERT_TRUE(replace(entry, self, 1u << 20).ok());
    EXPECT_EQ(read(program), kNew);
    EXPECT_FALSE(fs::exists(root / "launcher.old"));

    // A damaged download leaves the running program where it is.
    write(program, kOld);
    standins::Faults f;
    f.wrong_blob_bytes = true;
    service->set_faults(f);
    EXPECT_EQ(replace(entry, self, 1u << 20).fault, Fault::Damaged);
    EXPECT_EQ(read(program), kOld);
    // No launcher.old means the program was not left moved aside, and no launcher.new means the
    // bad download was cleared away.
    EXPECT_FALSE(fs::exists(root / "launcher.old"));
    EXPECT_FALSE(fs::exists(root / "launcher.new"));
}

}  // namespace
