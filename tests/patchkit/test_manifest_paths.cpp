// Patch service addresses, which manifest paths are installed where, and the containment check.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include "patchkit/manifest.hpp"

namespace {

using namespace patchkit::manifest;
namespace fs = std::filesystem;

// Checks the rules that decide where a manifest path may land and the addresses built for the
// patch service. One table sends each path through bin_path, is_asset_path and install_path, and
// the installed ones on to lies_within and asset_install_path, so that the answers must agree.
// Links need a real folder tree, which the last test builds with ways out of it. The base address
// depends on an environment variable, so the tests that set it run in a fixture that clears it
// again.
struct PathCase {
    std::string path;
    std::optional<BinPath> bin;
    bool asset;
    const char* installed;  // below the install directory, or nullptr when not installed
};

TEST(InstallPaths, WhichPathsAreInstalledWhere) {
    using std::nullopt;
    // Being well formed is not enough to be installed: bin/windows/dunmarsh.exe splits into a
    // system and a name but gets no target on this build, and readme.txt is neither a program nor
    // an asset.
    const PathCase cases[] = {
        // This Linux build installs its own executables and skips the other system's.
        {"bin/linux/dunmarsh", BinPath{"linux", "dunmarsh"}, false, "dunmarsh"},
        {"bin/linux/launcher", BinPath{"linux", "launcher"}, false, "launcher"},
        {"bin/windows/dunmarsh.exe", BinPath{"windows", "dunmarsh.exe"}, false, nullptr},
        {"bin/windows/sub/a.exe", nullopt, false, nullptr},
        {"bin/windows/", nullopt, false, nullptr},
        {"bin/windows/..", nullopt, false, nullptr},
        {"bin/linux/.", nullopt, false, nullptr},
        {"bin/windows/a\\b.exe", nullopt, false, nullptr},
        {"bin/macos/a", nullopt, false, nullptr},
        {"Bin/linux/a", nullopt, false, nullptr},
        {"data.pak", nullopt, true, "assets/data.pak"},
        {"fonts/Kanit-Regular.ttf", nullopt, true, "assets/fonts/Kanit-Regular.ttf"},
        {"maps/town/props.ron", nullopt, true, "assets/maps/town/props.ron"},
        {"audio", nullopt, false, nullptr},
        {"audio/", nullopt, false, nullptr},
        {"audio//x.ogg", nullopt, false, nullptr},
        {"/audio/x.ogg", nullopt, false, nullptr},
        {"audio/./x.ogg", nullopt, false, nullptr},
        {"data/x/..", nullopt, false, nullptr},
        {"data/../../x", nullopt, false, nullptr},
        {"Audio/x.ogg", nullopt, false, nullptr},
        {"shaders/composite.frag", nullopt, true, "assets/shaders/composite.frag"},
        {"Shaders/a.frag", nullopt, false, nullptr},
        {"readme.txt", nullopt, false, nullptr},
        {"./data.pak", nullopt, false, nullptr},
        {"data.pak/x", nullopt, false, nullptr},
        {"../x", nullopt, false, nullptr},
        {"data\\x", nullopt, false, nullptr},
        {"", nullopt, false, nullptr},
        // A NUL would cut the file name short on disk: an asset path by its text, never installed.
        {std::string("data/a\0b", 8), nullopt, true, nullptr},
        {std::string("bin/linux/a\0b", 13), BinPath{"linux", std::string("a\0b", 3)}, false, nullptr},
    };
    // Absolute, because lies_within refuses a relative target; the test creates nothing there.
    const fs::path install = "/games/dunmarsh";
    for (const auto& c : cases) {
        EXPECT_EQ(bin_path(c.path), c.bin) << c.path;
        EXPECT_EQ(is_asset_path(c.path), c.asset) << c.path;
        auto target = install_path(install, c.path);
        if (!c.installed) {
            EXPECT_FALSE(target.has_value()) << c.path;
            continue;
        }
        ASSERT_TRUE(target.has_value()) << c.path;
        EXPECT_EQ(target->path, install / c.installed) << c.path;
        // Programs alone get the run bit: bin/linux/launcher becomes launcher with it, data.pak
        // becomes assets/data.pak without it.
        EXPECT_EQ(target->executable, c.bin.has_value()) << c.path;
        EXPECT_TRUE(lies_within(install, target->path)) << c.path;

        // The client installs asset paths alone, below its assets folder.
        auto asset = asset_install_path(install / "assets", c.path);
        // A row that gets this far is installed, so it is either a program or an asset; for a
        // program the client's function must give nothing.
        EXPECT_EQ(asset.has_value(), !c.bin.has_value()) << c.path;
        if (asset) {
            EXPECT_EQ(*asset, target->path) << c.path;
        }
    }
}

class PatchUrl : public ::testing::Test {
protected:
    // The variable belongs to the whole process, so it is cleared here even when an assertion ends
    // the test early.
    void TearDown() override { ::unsetenv("TOVEL_PATCH_URL"); }
};

TEST_F(PatchUrl, EnvironmentOrBuiltInWithoutTrailingSlashes) {
    ::unsetenv("TOVEL_PATCH_URL");
    // Read while the variable is unset, so this is the fallback; it is kept for the row whose
    // value is not valid UTF-8.
    const std::string built_in = patch_base_url();
    EXPECT_TRUE(built_in.starts_with("https://")) << built_in;
    EXPECT_TRUE(built_in.ends_with("/releases/patch")) << built_in;

    // Slashes go from the end alone: /patch/// becomes /patch and /// becomes empty, while the two
    // after http: stay.
    const std::pair<const char*, std::string> cases[] = {
        {"http://127.0.0.1:8080/patch///", "http://127.0.0.1:8080/patch"},
        {"http://127.0.0.1:8080/patch", "http://127.0.0.1:8080/patch"},
        {"", ""},  // set but empty: no fallback
        {"///", ""},
        {"http://[::1]:9/\xC3\xA9/", "http://[::1]:9/\xC3\xA9"},
        {"http://x/\xFF/", built_in},  // not valid UTF-8
    };
    for (const auto& [value, expected] : cases) {
        ::setenv("TOVEL_PATCH_URL", value, 1);
        EXPECT_EQ(patch_base_url(), expected) << value;
    }
}

TEST(PatchUrls, ManifestAndBlobAddresses) {
    EXPECT_EQ(manifest_url("http://127.0.0.1:8080/patch"), "http://127.0.0.1:8080/patch/manifest.signed.json");
    // An empty base is not refused; the result is then a bare path.
    EXPECT_EQ(manifest_url(""), "/manifest.signed.json");

    ManifestEntry entry{"data/items.ron", 3, sha256_hex("abc")};
    auto url = blob_url("http://h/p", entry);
    ASSERT_TRUE(url.ok()) << url.error();
    // The digest alone names the blob: data/items.ron does not appear in the address.
    EXPECT_EQ(*url, "http://h/p/blobs/" + entry.sha256);

    // Only a well-formed digest goes into an address.
    for (std::string bad : {std::string("BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD"),
                            std::string("../../manifest.signed.json"), entry.sha256 + "?x=1", std::string()}) {
        // Size and path stay good, so the refusal can come from the digest alone. The first value
        // is the digest of abc again, in upper case.
        entry.sha256 = bad;
        auto refused = blob_url("http://h/p", entry);
        ASSERT_FALSE(refused.ok()) << bad;
        EXPECT_EQ(refused.error(), "the manifest's digest is not 64 lower-case hex digits");
    }
}

TEST(InstallPaths, LiesWithinRefusesWayOutByTextOrByLink) {
    const fs::path root = fs::path(::testing::TempDir()) / "patchkit_within";
    // This name begins with the whole of root's name, so a check that compared plain text prefixes
    // would take the folder for a part of root.
    const fs::path outside = fs::path(::testing::TempDir()) / "patchkit_within_outside";
    fs::remove_all(root);
    fs::remove_all(outside);
    fs::create_directories(root / "assets" / "fonts");
    fs::create_directories(outside);
    // Makes assets/data/x.ron a file that can be opened and whose text looks inside, though it
    // really lies in the other folder.
    fs::create_directory_symlink(outside, root / "assets" / "data");
    std::ofstream(outside / "x.ron") << "x";
    // Here the folders are real and just the last part is a link, so checking the parent folder
    // would not be enough.
    fs::create_symlink(outside / "x.ron", root / "assets" / "fonts" / "a.ttf");

    // A target need not exist yet, nor its folders, as on a first install. The root itself does
    // not count as within. assets/../../x goes down one folder and up two, so it ends beside root.
    const std::pair<fs::path, bool> cases[] = {
        {root / "assets" / "fonts" / "new.ttf", true},  // not there yet
        {root / "assets" / "maps" / "deep" / "new.ron", true},
        {root / "assets" / "." / "fonts" / "b.ttf", true},
        {root / "dunmarsh", true},
        {root, false},
        {root / "..", false},
        {root / "assets" / ".." / ".." / "x", false},
        {outside / "x.ron", false},
        {"relative/x", false},
        {root / "assets" / "data" / "x.ron", false},  // through a linked folder
        {root / "assets" / "fonts" / "a.ttf", false},  // the file itself is a link
    };
    for (const auto& [target, inside] : cases) EXPECT_EQ(lies_within(root, target), inside) << target;
    // remove_all deletes a link and not what it leads to, so the outside folder needs its own
    // call.
    fs::remove_all(root);
    fs::remove_all(outside);
}

}  // namespace
