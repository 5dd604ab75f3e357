// The data pack format and where each data path is read from.
#include <gtest/gtest.h>

#include <filesystem>

#include "fixtures.hpp"
#include "shared/data_pack.hpp"

namespace shared {
namespace {

namespace fs = std::filesystem;

// Gives each test its own installation folder with one loose file on either side of the rule:
// data/ can be served from a pack, shaders/ can't.
class TempAssets : public testing::Test {
protected:
    void SetUp() override {
        write("data/items.ron", "loose items");
        write("shaders/world.glsl", "loose shader");
    }
    void write(const std::string& rel, std::string_view bytes) { install_.write(rel, bytes); }
    // Opens a new source at every call, so a data.pak the test has just written is taken into
    // account. Success and failure are folded into one string, which lets a single comparison
    // check both the outcome and the text.
    std::string read(std::string_view path) {
        DataSource source(install_.dir().string());
        auto r = source.read(path);
        return r.ok() ? "ok: " + *r : "error: " + r.error().message;
    }
    fixtures::Install install_;
};

std::string raw_pack(std::string_view body) {
    // A pack around a hand-made decompressed body, to reach the malformed cases.
    std::string out = "DUNMPAK1";
    // Stored deflate block: BFINAL=1, BTYPE=00, LEN, NLEN, data.
    out += '\x01';
    // LEN is a 16-bit field, so a body may hold at most 65535 bytes; a longer one would be cut to
    // its low 16 bits and no longer match the data.
    auto len = static_cast<std::uint16_t>(body.size());
    out += static_cast<char>(len & 0xFF);
    out += static_cast<char>(len >> 8);
    // NLEN is the ones' complement of LEN. ~ works on an int after promotion, so the masks are
    // needed to drop the high bits.
    out += static_cast<char>(~len & 0xFF);
    out += static_cast<char>((~len >> 8) & 0xFF);
    out += body;
    return out;
}

// Writes the low n bytes of v, lowest first: le(9, 2) is 09 00. n must not exceed 4, as a shift by
// 32 is undefined. The result is a std::string, so its zero bytes survive being joined to other
// parts.
std::string le(std::uint32_t v, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
    return s;
}

// The unpacked body is a 4-byte count, then for each entry a 2-byte name length, the name, a
// 4-byte data length and the data. One entry "a" holding "x" takes 4 + 2 + 1 + 4 + 1 = 12 bytes.
TEST(DataPackFormat, RoundTripAndMalformedPacks) {
    // Covers text beyond ASCII and an entry longer than one stored deflate block can hold.
    DataPack entries{{"data/items.ron", "items"}, {"lang/th.ron", "ไทย"}, {"maps/world.ron", std::string(100000, 'x')}};
    auto parsed = parse_data_pack(write_data_pack(entries));
    ASSERT_TRUE(parsed.ok()) << parsed.error();
    EXPECT_EQ(*parsed, entries);

    struct Case {
        std::string what, file, error;
    };
    // The length 0xFFFFFFFF matters for the bounds check: added to an offset in 32 bits it would
    // wrap round to a small number and seem to fit.
    const Case cases[] = {
        {"seven bytes", "DUNMPAK", "not a data pack"},
        {"wrong magic", "DUNMPAK2" + write_data_pack({}).substr(8), "not a data pack"},
        {"cut deflate stream", write_data_pack(entries).substr(0, 40), "damaged data pack: unexpected end of stream"},
        {"no count", raw_pack("\x01\x00"), "damaged data pack: cut short"},
        {"count beyond entries", raw_pack(le(2, 4) + le(1, 2) + "a" + le(1, 4) + "x"), "damaged data pack: cut short"},
        {"name past end", raw_pack(le(1, 4) + le(9, 2) + "ab"), "damaged data pack: cut short"},
        {"data past end", raw_pack(le(1, 4) + le(1, 2) + "a" + le(0xFFFFFFFF, 4) + "x"), "damaged data pack: cut short"},
        {"name not UTF-8", raw_pack(le(1, 4) + le(1, 2) + "\xFF" + le(0, 4)), "damaged data pack: bad path"},
    };
    for (const auto& c : cases) {
        auto r = parse_data_pack(c.file);
        ASSERT_FALSE(r.ok()) << c.what;
        EXPECT_EQ(r.error(), c.error) << c.what;
    }

    // The count decides where reading ends. Bytes left in the body after the last entry, and bytes
    // after the deflate stream, are both ignored.
    auto extra = parse_data_pack(raw_pack(le(1, 4) + le(1, 2) + "a" + le(1, 4) + "x" + "trailing bytes") + "after stream");
    ASSERT_TRUE(extra.ok()) << extra.error();
    EXPECT_EQ(extra->at("a"), "x");

    auto twice = parse_data_pack(raw_pack(le(2, 4) + le(1, 2) + "a" + le(1, 4) + "1" + le(1, 2) + "a" + le(1, 4) + "2"));
    ASSERT_TRUE(twice.ok());
    EXPECT_EQ(twice->at("a"), "2") << "the later entry of a name wins";

    auto empty = parse_data_pack(write_data_pack({}));
    ASSERT_TRUE(empty.ok());
    EXPECT_TRUE(empty->empty());
}

TEST_F(TempAssets, WithoutAPackEverythingComesFromTheFolder) {
    EXPECT_EQ(read("data/items.ron"), "ok: loose items");
    EXPECT_EQ(read("shaders/world.glsl"), "ok: loose shader");
    EXPECT_EQ(read("data/missing.ron"), "error: No such file or directory");
}

// The first path component picks the place. Once a pack exists, data, lang and maps are looked up
// there alone, even when the folder has the file.
TEST_F(TempAssets, APackServesDataLangAndMapsOnly) {
    write("data.pak", write_data_pack({{"data/items.ron", "packed items"}, {"data", "bare"}}));
    EXPECT_EQ(read("data/items.ron"), "ok: packed items");
    EXPECT_EQ(read("data"), "ok: bare") << "a path with no slash is its own first component";
    EXPECT_EQ(read("data/recipes.ron"), "error: data/recipes.ron is not in data.pak") << "no fallback to disk";
    EXPECT_EQ(read("lang/th.ron"), "error: lang/th.ron is not in data.pak");
    EXPECT_EQ(read("shaders/world.glsl"), "ok: loose shader");
    EXPECT_EQ(read("./data/items.ron"), "ok: loose items") << "only an exact first component counts";
    // "Data" is not "data", so the folder is asked; the expected error needs a file system that
    // tells upper and lower case apart.
    EXPECT_EQ(read("Data/items.ron"), "error: No such file or directory");
}

TEST_F(TempAssets, ADamagedPackFailsItsPathsWithoutFallingBack) {
    write("data.pak", "DUNMPAK");
    EXPECT_EQ(read("data/items.ron"), "error: not a data pack");
    EXPECT_EQ(read("shaders/world.glsl"), "ok: loose shader");
}

// The error is prefixed with data.pak, not with the path asked for, since the pack is what failed.
TEST_F(TempAssets, APackThatCannotBeReadIsNamed) {
    fs::create_directory(install_.dir() / "data.pak");  // exists, but no bytes can be read from it
    EXPECT_EQ(read("data/items.ron"), "error: data.pak: Is a directory");
}

TEST_F(TempAssets, EmptyFolderMeansTheWorkingDirectory) {
    auto cwd = fs::current_path();
    fs::current_path(install_.dir());
    DataSource source("");
    auto r = source.read("shaders/world.glsl");
    // Put back before the assertions: a failing ASSERT returns at once and would leave later tests
    // running in this folder. The read has to come before this line, because the empty folder name
    // depends on the working directory.
    fs::current_path(cwd);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(*r, "loose shader");
}

}  // namespace
}  // namespace shared
