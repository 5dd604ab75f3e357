// The signing tool: a folder in, a signed manifest and its blobs out, verifiable by the readers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "sign_manifest/manifest_signing.hpp"
#include "patchkit/manifest.hpp"

namespace {

using namespace patchkit::manifest;
namespace fs = std::filesystem;

// Reads the bytes unchanged. A file that cannot be opened gives an empty string instead of an
// error, so a missing output shows up later as a failed parse or a hash that does not match.
std::string slurp(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Goes through the shell, which lets callers add redirections to the arguments. The result is the
// raw status of std::system and not the exit code, so compare it only with zero.
int run(const std::string& args) { return std::system((std::string(SIGN_MANIFEST_EXE) + " " + args).c_str()); }

class SignTool : public ::testing::Test {
protected:
    const fs::path base = fs::path(::testing::TempDir()) / "patchkit_sign";
    void SetUp() override {
        fs::remove_all(base);
        // The paths are not in sorted order here, so the order the first test expects has to come
        // from the tool. The literal is split after \x7f because the hex escape would otherwise
        // take the E as another digit.
        for (const auto& [path, content] : {std::pair{"data/items.ron", "(items: [])"}, {"fonts/f.ttf", "font"},
                                           {"bin/linux/dunmarsh", "\x7f" "ELF"}}) {
            fs::create_directories((base / "folder" / path).parent_path());
            std::ofstream(base / "folder" / path, std::ios::binary) << content;
        }
    }
    void TearDown() override { fs::remove_all(base); }
};

TEST_F(SignTool, SignsAFolderWithTheDevelopmentSeed) {
    ASSERT_EQ(run("--protocol 37 --dev-seed --blobs " + (base / "blobs").string() + " --out " +
                  (base / "manifest.signed.json").string() + " " + (base / "folder").string() + " 2>/dev/null"),
              0);
    auto document = read_signed_manifest(slurp(base / "manifest.signed.json"));
    ASSERT_TRUE(document.ok()) << document.error();
    auto manifest = verify_signed_manifest(*document, public_key_from_build_text(""));
    ASSERT_TRUE(manifest.ok()) << manifest.error();
    EXPECT_EQ(manifest->protocol, 37u);
    ASSERT_EQ(manifest->files.size(), 3u);
    EXPECT_EQ(manifest->files[0].path, "bin/linux/dunmarsh");  // sorted by path
    EXPECT_EQ(manifest->files[1].path, "data/items.ron");
    EXPECT_EQ(manifest->files[2].path, "fonts/f.ttf");
    for (const auto& entry : manifest->files) {
        // A blob's file name is the hash of its content, so hashing what lies under that name
        // checks the name and the bytes together. The size is compared with the source file.
        EXPECT_EQ(sha256_hex(slurp(base / "blobs" / entry.sha256)), entry.sha256) << entry.path;
        EXPECT_EQ(slurp(base / "folder" / entry.path).size(), entry.size) << entry.path;
    }
}

TEST_F(SignTool, SignsWithASeedFileAndPrintsItsKey) {
    // RFC 8032 TEST 1.
    std::ofstream(base / "seed") << "9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60\n";
    const std::string key_hex = "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a";
    ASSERT_EQ(run("--public-key --seed-file " + (base / "seed").string() + " > " + (base / "key").string()), 0);
    EXPECT_EQ(slurp(base / "key"), key_hex + "\n");

    // The largest protocol an unsigned 32-bit number holds is accepted; one more is refused in the
    // test below. Without --out the manifest goes to standard output.
    ASSERT_EQ(run("--protocol 4294967295 --seed-file " + (base / "seed").string() + " " + (base / "folder").string() +
                  " > " + (base / "out").string() + " 2>/dev/null"),
              0);
    auto document = read_signed_manifest(slurp(base / "out"));
    ASSERT_TRUE(document.ok()) << document.error();
    EXPECT_TRUE(verify_signed_manifest(*document, public_key_from_build_text(key_hex)).ok());
    // Parsing does not check the signature: the same document reads well and fails only when
    // verified with another key.
    auto with_development_key = verify_signed_manifest(*document, public_key_from_build_text(""));
    ASSERT_FALSE(with_development_key.ok());
    EXPECT_EQ(with_development_key.error(), kSignatureMismatch);
}

TEST_F(SignTool, RefusesBadArguments) {
    const std::string folder = (base / "folder").string();
    // Six hex digits make three bytes, where the seed file above holds 32.
    std::ofstream(base / "short_seed") << "9d61b1\n";
    for (const std::string& args : {"--protocol 37 " + folder,                                  // no seed
                                   "--protocol 37 --dev-seed --seed-file x " + folder,          // two seeds
                                   "--protocol 4294967296 --dev-seed " + folder,                // out of range
                                   "--protocol 37 --seed-file " + (base / "short_seed").string() + " " + folder,
                                   "--protocol 37 --dev-seed " + (base / "missing").string()}) {
        EXPECT_NE(run(args + " >/dev/null 2>&1"), 0) << args;
    }
}

}  // namespace
