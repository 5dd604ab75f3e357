// The directory walk that lists installed files as manifest records, the scan for installed files
// that differ from the manifest, and pruning of loose assets.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>

#include "patchkit/install.hpp"
#include "patchkit/manifest.hpp"

namespace {

using namespace patchkit::manifest;
namespace fs = std::filesystem;

// Builds small directory trees on disk and checks what the scan lists, which loose assets are
// pruned, which installed files count as stale and which files are really deleted. Each test
// starts from an empty root beside a folder named outside, whose file must neither be listed nor
// removed. Tests lay files down with write, run the function on root or a folder below it, and
// look the resulting entries up through by_path. Links, a pipe and odd file names cover what a
// plain tree would not show.
class Tree : public ::testing::Test {
protected:
    // The two paths below are built from this one, and members are initialised in the order of
    // their declaration, so base has to stay first.
    const fs::path base = fs::path(::testing::TempDir()) / "patchkit_scan";
    const fs::path root = base / "root";
    const fs::path outside = base / "outside";

    void SetUp() override {
        // The folder name is fixed, so leftovers of a run that was cut short are cleared first.
        // remove_all deletes a symbolic link itself and not its target, which matters for the link
        // loops some tests create.
        fs::remove_all(base);
        fs::create_directories(root);
        fs::create_directories(outside);
        write(outside / "secret.txt", "not ours");
    }
    void TearDown() override { fs::remove_all(base); }

    // Makes missing parent folders first, so tests can name a deep path directly. The stream is a
    // temporary that closes at the end of the statement, so the content is on disk before the
    // caller scans. Binary mode keeps the bytes and the size exact.
    static void write(const fs::path& file, const std::string& content) {
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << content;
    }

    // emplace refuses a path that is already there, so a file listed twice fails the test and the
    // first entry stays in the map.
    static std::map<std::string, ManifestEntry> by_path(const std::vector<ManifestEntry>& list) {
        std::map<std::string, ManifestEntry> out;
        for (const auto& e : list) EXPECT_TRUE(out.emplace(e.path, e).second) << "listed twice: " << e.path;
        return out;
    }
};

TEST_F(Tree, ScanListsEveryFileWithSizeAndDigest) {
    // 5 MiB of a pattern that repeats every 251 bytes. As 251 is an odd prime, neighbouring blocks
    // of a power-of-two size differ, and a read loop that swapped or repeated one would change the
    // digest.
    std::string big(5 << 20, '\0');
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i % 251);
    const std::map<std::string, std::string> files = {
        {"a.txt", "hello"},          {"sub/b.bin", big},         {"sub/deeper/empty", ""},
        {"sub/deeper/c", "c"},       {"sub/z/1", "1"},           {"other/x", "x"},
    };
    for (const auto& [path, content] : files) write(root / path, content);

    std::vector<ManifestEntry> list = {{"kept", 1, "x"}};
    ASSERT_TRUE(scan_directory(root, root, list).ok());
    ASSERT_EQ(list.size(), files.size() + 1);
    EXPECT_EQ(list[0].path, "kept");  // appended after what was there
    // The entry put there beforehand has no file on disk, so it must go before the list is
    // compared with the tree.
    list.erase(list.begin());
    auto found = by_path(list);
    for (const auto& [path, content] : files) {
        ASSERT_TRUE(found.contains(path)) << path;
        EXPECT_EQ(found[path].size, content.size()) << path;
        EXPECT_EQ(found[path].sha256, sha256_hex(content)) << path;
    }

    // Depth first: each folder's files come together.
    for (std::string folder : {"sub/", "sub/deeper/", "sub/z/", "other/"}) {
        std::vector<std::size_t> at;
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (list[i].path.starts_with(folder)) at.push_back(i);
        }
        ASSERT_FALSE(at.empty());
        // The positions were collected in rising order, so they are consecutive exactly when last
        // - first + 1 equals their count. Positions 2, 3, 5 would give 4 against 3 and fail.
        EXPECT_EQ(at.back() - at.front() + 1, at.size()) << folder;
    }

    // A sub-folder walked against the same root keeps paths relative to the root.
    std::vector<ManifestEntry> sub;
    ASSERT_TRUE(scan_directory(root, root / "sub" / "deeper", sub).ok());
    EXPECT_EQ(by_path(sub).size(), 2u);
    EXPECT_TRUE(by_path(sub).contains("sub/deeper/c"));
    // Files outside the root are not listed.
    std::vector<ManifestEntry> foreign;
    // A folder that lies outside the given root is no error: the scan succeeds and adds nothing.
    ASSERT_TRUE(scan_directory(root / "sub", root / "other", foreign).ok());
    EXPECT_TRUE(foreign.empty());
}

TEST_F(Tree, ScanNeverFollowsLinksNorOpensPipes) {
    write(root / "data" / "real.ron", "real");
    fs::create_directory_symlink(outside, root / "data" / "linked_dir");
    fs::create_symlink(outside / "secret.txt", root / "data" / "linked_file");
    // This link points back to the root above it, so a walk that followed it would go round and
    // list real.ron again under longer paths.
    fs::create_directory_symlink(root, root / "data" / "loop");
    fs::create_symlink(root / "missing", root / "data" / "dangling");
    // Opening a pipe for reading blocks until a writer appears, so a scan that opened this one to
    // hash it would hang instead of failing.
    ASSERT_EQ(::mkfifo((root / "data" / "pipe").c_str(), 0600), 0);

    std::vector<ManifestEntry> list;
    ASSERT_TRUE(scan_directory(root, root, list).ok());
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].path, "data/real.ron");
}

TEST_F(Tree, NamesBecomeManifestText) {
    // The byte FF cannot occur in UTF-8, so the manifest text gets U+FFFD, the bytes EF BF BD, in
    // its place.
    write(root / "data" / "bad\xFF.ron", "1");
    // E2 82 opens a three-byte sequence that is never completed. The cut sequence becomes one
    // replacement character, not one for each byte.
    write(root / "data" / "cut\xE2\x82.ron", "2");
    // On this file system the backslash is an ordinary character of a single name; in the manifest
    // text it turns into a slash, so the path reads as if there were a folder a.
    write(root / "data" / "a\\b.ron", "3");
    write(root / "data" / "\xE0\xB8\x97\xE0\xB8\xB5\xE0\xB9\x88.ron", "4");  // Thai stays as it is

    std::vector<ManifestEntry> list;
    ASSERT_TRUE(scan_directory(root, root, list).ok());
    auto found = by_path(list);
    EXPECT_TRUE(found.contains("data/bad\xEF\xBF\xBD.ron"));
    EXPECT_TRUE(found.contains("data/cut\xEF\xBF\xBD.ron"));
    EXPECT_TRUE(found.contains("data/a/b.ron"));
    EXPECT_TRUE(found.contains("data/\xE0\xB8\x97\xE0\xB8\xB5\xE0\xB9\x88.ron"));
}

TEST_F(Tree, ScanReportsTheFolderItCannotList) {
    write(root / "file", "x");
    std::vector<ManifestEntry> list = {{"kept", 1, "x"}};
    // One folder does not exist and the other path is a regular file. Both must give an error that
    // starts with the path, and the caller's list must stay as it was.
    for (const fs::path& folder : {root / "missing", root / "file"}) {
        auto status = scan_directory(root, folder, list);
        ASSERT_FALSE(status.ok()) << folder;
        EXPECT_TRUE(status.error().starts_with(folder.string() + ": ")) << status.error();
    }
    EXPECT_EQ(list.size(), 1u);
}

TEST_F(Tree, PruneListsLooseFilesOnlyWhenTheManifestHasAPack) {
    const fs::path assets = root / "assets";
    for (const char* path : {"data.pak", "data/x.ron", "data/y.ron", "data/sub/z.ron", "lang/en.ron", "maps/m.ron",
                             "shaders/a.wgsl", "audio/s.ogg", "fonts/f.ttf", "game/g.png"}) {
        write(assets / path, path);
    }
    write(assets / "data" / "odd\xFF.ron", "odd");
    // Size and digest here do not fit the files on disk, which hold their own path as content.
    // Listed files are kept all the same, so pruning goes by path alone.
    auto entry = [](const char* path) { return ManifestEntry{path, 1, sha256_hex("x")}; };

    // Without data.pak in the manifest nothing is pruned, although many loose files here are not
    // listed.
    EXPECT_TRUE(prune_loose_assets(assets, Manifest{37, {entry("data/x.ron"), entry("audio/s.ogg")}}).empty());

    const Manifest with_pack{37, {entry("data.pak"), entry("data/x.ron"), entry("lang/en.ron")}};
    auto removed = prune_loose_assets(assets, with_pack);
    // Folders in their order; within one, the walk's order.
    std::vector<fs::path> expected_data = {assets / "data" / "y.ron", assets / "data" / "sub" / "z.ron",
                                           assets / "data" / "odd\xFF.ron"};
    // Of the unlisted files, three lie under data, one under maps and one under shaders. The files
    // in audio, fonts and game are unlisted too but stay out of the result, and lang has only its
    // listed file.
    ASSERT_EQ(removed.size(), 5u);
    std::vector<fs::path> first(removed.begin(), removed.begin() + 3);
    // The order in which a directory yields its names is unspecified, so the files of data are
    // sorted before the comparison. The order between folders is fixed and is checked by index
    // below.
    std::sort(first.begin(), first.end());
    std::sort(expected_data.begin(), expected_data.end());
    EXPECT_EQ(first, expected_data);  // the odd name is returned as it lies on disk
    EXPECT_EQ(removed[3], assets / "maps" / "m.ron");
    EXPECT_EQ(removed[4], assets / "shaders" / "a.wgsl");
}

TEST_F(Tree, PruneNeverReachesThroughLinks) {
    const fs::path assets = root / "assets";
    write(assets / "data" / "loose.ron", "x");
    fs::create_symlink(outside / "secret.txt", assets / "data" / "link.ron");
    fs::create_directory_symlink(outside, assets / "data" / "linked");
    fs::create_directory_symlink(outside, assets / "lang");  // the pruned folder itself is a link

    // No data.pak exists on disk in this test; its entry in the manifest is enough to turn pruning
    // on.
    auto removed = prune_loose_assets(assets, Manifest{1, {{"data.pak", 1, ""}}});
    ASSERT_EQ(removed.size(), 1u);
    EXPECT_EQ(removed[0], assets / "data" / "loose.ron");
    EXPECT_TRUE(lies_within(assets, removed[0]));
}

TEST_F(Tree, StaleFilesAreTheInstalledEntriesThatAreMissingOrDiffer) {
    write(root / "same.ron", "same");
    write(root / "other_size.ron", "longer than listed");
    write(root / "other_content.ron", "abcd");
    write(root / "skipped.ron", "never looked at");
    const std::vector<ManifestEntry> files = {
        {"same.ron", 4, sha256_hex("same")},
        {"missing.ron", 4, sha256_hex("gone")},
        {"other_size.ron", 4, sha256_hex("four")},
        {"skipped.ron", 1, sha256_hex("x")},  // this installer does not install it
        {"other_content.ron", 4, sha256_hex("wxyz")},
    };
    // The callback maps a manifest path to its place on disk. An empty optional takes the entry
    // out of the check, which is why skipped.ron is not reported although its size differs.
    const auto stale = patchkit::install::stale_files(files, [&](std::string_view path) -> std::optional<InstallTarget> {
        if (path == "skipped.ron") return std::nullopt;
        return InstallTarget{root / path, path == "missing.ron"};
    });
    ASSERT_EQ(stale.size(), 3u);
    // The result holds pointers to the caller's entries, so the manifest list must outlive it and
    // must not be resized meanwhile.
    EXPECT_EQ(stale[0].entry, &files[1]);  // in manifest order, pointing into the list
    EXPECT_EQ(stale[0].target, (InstallTarget{root / "missing.ron", true}));
    EXPECT_EQ(stale[1].entry, &files[2]);
    // This file has the listed size of 4 bytes, so only the digest can tell abcd from wxyz.
    EXPECT_EQ(stale[2].entry, &files[4]);
    EXPECT_EQ(stale[2].target.path, root / "other_content.ron");
}

TEST_F(Tree, LooseAssetsAreDeletedOnlyInsideTheAssetsFolder) {
    const fs::path assets = root / "assets";
    write(assets / "data" / "loose.ron", "x");
    write(outside / "data" / "also.ron", "not ours either");
    fs::create_directory_symlink(outside, assets / "linked");
    // A list made before a folder gave way to a link, or naming a way out by its text.
    const std::vector<fs::path> listed = {assets / "data" / "loose.ron", assets / "linked" / "secret.txt",
                                          assets / "data" / ".." / ".." / "outside" / "data" / "also.ron",
                                          assets / "data" / "gone.ron"};
    const auto removed = patchkit::install::remove_within(assets, listed);
    // Of the four listed paths only the first is deleted and returned. A file that is already gone
    // is left out of the result without stopping the rest.
    EXPECT_EQ(removed, std::vector<fs::path>{assets / "data" / "loose.ron"});
    EXPECT_FALSE(fs::exists(assets / "data" / "loose.ron"));
    EXPECT_TRUE(fs::exists(outside / "secret.txt"));
    EXPECT_TRUE(fs::exists(outside / "data" / "also.ron"));

    write(assets / "data.pak", "p");
    write(assets / "lang" / "xx.ron", "x");
    // Prunes and deletes in one call. The unlisted lang/xx.ron goes, while data.pak is in the
    // manifest and stays.
    EXPECT_EQ(patchkit::install::remove_loose_assets(assets, Manifest{1, {{"data.pak", 1, ""}}}),
              std::vector<fs::path>{assets / "lang" / "xx.ron"});
    EXPECT_TRUE(fs::exists(assets / "data.pak"));
}

}  // namespace
