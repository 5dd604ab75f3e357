// SHA-256 digests in manifest form, in memory and streamed from files.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "patchkit/manifest.hpp"

namespace {

using namespace patchkit::manifest;
namespace fs = std::filesystem;

// FIPS 180-4 examples and the usual long one.
const std::pair<std::string, std::string> kKnown[] = {
    {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
     "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
};

// The row for the empty input must stay first in kKnown, because the last check of each round uses
// it as the digest of no bytes at all.
TEST(Digest, KnownDigestsWholeAndInPieces) {
    for (const auto& [input, expected] : kKnown) {
        EXPECT_EQ(sha256_hex(input), expected);
        Sha256 pieces;
        // 997 is no multiple of SHA-256's 64-byte block, so pieces end at shifting places inside a
        // block. The million-byte input takes 1,003 full pieces (999,991 bytes) and a last one of
        // 9; the empty input takes none.
        for (std::size_t at = 0; at < input.size(); at += 997) pieces.update(std::string_view(input).substr(at, 997));
        EXPECT_EQ(pieces.finish_hex(), expected);
        EXPECT_EQ(pieces.finish_hex(), kKnown[0].second);  // starts afresh
    }
}

TEST(Digest, OnlyLowerCaseDigitsFormADigest) {
    const std::string digest = sha256_hex("abc");
    std::string upper = digest;
    // toupper is undefined for negative values other than EOF, hence the cast through unsigned
    // char.
    for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_NE(upper, digest);  // a manifest written in upper case never matches
    EXPECT_TRUE(is_sha256_hex(digest));
    // Each value breaks one rule: letter case, 63 digits, 65 digits, a path start within 64
    // characters, a g in the last place, and no text at all.
    for (const std::string& bad : {upper, digest.substr(1), digest + "0", "../" + digest.substr(3),
                                   digest.substr(0, 63) + "g", std::string()}) {
        EXPECT_FALSE(is_sha256_hex(bad)) << bad;
    }
}

TEST(Digest, FilesAreStreamedInChunks) {
    const fs::path dir = fs::path(::testing::TempDir()) / "patchkit_digest";
    fs::remove_all(dir);
    fs::create_directories(dir);

    // Across the reading chunk's edges: empty, short, one chunk and a bit, several chunks.
    for (std::size_t size : {std::size_t{0}, std::size_t{3}, std::size_t{(1 << 20) + 1}, std::size_t{3 << 20}}) {
        std::string content(size, '\0');
        // i * 131 alone repeats every 256 bytes; adding i >> 11 shifts the pattern by one every
        // 2,048, so the content repeats only after 512 KiB.
        for (std::size_t i = 0; i < size; ++i) content[i] = static_cast<char>(i * 131 + (i >> 11));
        const fs::path file = dir / std::to_string(size);
        std::ofstream(file, std::ios::binary) << content;
        auto d = file_digest(file);
        ASSERT_TRUE(d.ok()) << d.error();
        EXPECT_EQ(d->size, size);
        EXPECT_EQ(d->sha256, sha256_hex(content));
    }

    auto missing = file_digest(dir / "missing");
    ASSERT_FALSE(missing.ok());
    // The message starts with the path, so a caller with many files can tell which one failed.
    EXPECT_TRUE(missing.error().starts_with((dir / "missing").string() + ": ")) << missing.error();

    // A pipe would block the reader forever.
    const fs::path fifo = dir / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    auto piped = file_digest(fifo);
    ASSERT_FALSE(piped.ok());
    EXPECT_EQ(piped.error(), fifo.string() + ": not a regular file");
    fs::remove_all(dir);
}

TEST(Digest, OneFileThatCannotBeReadLeavesEveryOtherFileDigested) {
    const fs::path dir = fs::path(::testing::TempDir()) / "patchkit_digests";
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::vector<fs::path> files;
    std::vector<std::uint64_t> hints;
    for (int i = 0; i < 200; ++i) {
        files.push_back(dir / std::to_string(i));
        hints.push_back(1);
        // File 0 is listed but not created, so its digest fails; each other file holds its own
        // number as text.
        if (i != 0) std::ofstream(files.back(), std::ios::binary) << i;
    }
    // The failing file is taken first: the largest hint goes first.
    hints[0] = 1 << 20;
    const auto got = patchkit::digest::file_digests(files, hints);
    ASSERT_EQ(got.size(), files.size());
    EXPECT_FALSE(got[0].ok());
    // Results stand in the order of the files given, whichever is taken first. As the contents all
    // differ, a digest stored in the wrong slot fails here.
    for (std::size_t i = 1; i < got.size(); ++i) {
        ASSERT_TRUE(got[i].ok()) << i << ": " << got[i].error();
        EXPECT_EQ(got[i]->sha256, sha256_hex(std::to_string(i)));
    }
    fs::remove_all(dir);
}

}  // namespace
