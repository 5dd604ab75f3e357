// The client's own small RON files: the fog settings record and its written form, and the
// guest account record, by the common reading rules.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <vector>

#include "client/world_view/fog.hpp"
#include "client/login/login.hpp"

namespace {

using client::fog::FogSettings;
using client::login::Credentials;

// Pins down how the fog settings and the guest account are read from text and how the fog settings
// are written. The reading tests are tables run by check_cases, which takes the parser as an
// argument and so serves both records. The writing tests go the other way, comparing exact lines
// and then parsing the text again, and the save test repeats this on disk. They all lean on the
// equality of the records, which has a test of its own for the fog settings.
FogSettings with_dusk(float v) {
    FogSettings s;
    s.dusk = v;
    return s;
}

// Runs a table of reading cases: each either reads to `want` or fails with `error` in its message.
template <class Case, class Parse>
void check_cases(const std::vector<Case>& cases, Parse parse) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto got = parse(c.text);
        // A case with an error text must be refused, and its want is then never looked at; that is
        // why refused cases leave it empty.
        if (c.error) {
            ASSERT_FALSE(got);
            EXPECT_NE(got.error().text().find(c.error), std::string::npos) << got.error().text();
        } else {
            ASSERT_TRUE(got) << got.error().text();
            // The whole record is compared, so a field absent from the text must keep its default
            // and a skipped unknown field must change nothing.
            EXPECT_EQ(*got, c.want);
        }
    }
}

// The last field may be left out of a row, which makes the row a case that reads successfully.
struct FogCase {
    const char* name;
    std::string text;
    FogSettings want;
    const char* error = nullptr;  // part of the message when refused
};

TEST(FogFile, ReadsByTheCommonRules) {
    FogSettings amount_one;
    amount_one.amount = 1.0f;
    // Three fields differ from the defaults. The row that uses them lists them in another order,
    // with an integer for the cell size and a comma after the last number of the colour.
    FogSettings mixed;
    mixed.color = {0.1f, 0.2f, 0.3f};
    mixed.cell = 8.0f;
    mixed.amount = 2.0f;
    // Where a row expects a place, it is line and column counted from one. In the four-number
    // colour the fourth number starts at column 25, where the closing parenthesis was due after
    // the third number and its permitted comma.
    const std::vector<FogCase> cases = {
        {"empty record", "()", {}},
        {"empty named record", "FogSettings ()", {}},
        {"amount as an integer", "(amount: 1)", amount_one},
        {"only dusk", "(dusk: 0.5)", with_dusk(0.5f)},
        {"any order, trailing comma", "(cell: 8, color: (0.1, 0.2, 0.3,), amount: 2.0,)", mixed},
        {"unknown nested field skipped", "(a: [{\"k\": [1, (2, 3)]}, {}], dusk: 0.5, b: Some(x))", with_dusk(0.5f)},
        {"trailing comment", "(dusk: 0.5) // tuned\n/* done */", with_dusk(0.5f)},
        {"other struct name", "Fog()", {}, "Expected struct `FogSettings` but found `Fog`"},
        {"empty file", "", {}, "Expected opening `(` for struct `FogSettings`"},
        {"only comments", "// nothing\n", {}, "Expected opening `(` for struct `FogSettings`"},
        {"two-number colour", "(color: (0.1, 0.2))", {}, "found 2 elements"},
        {"four-number colour", "(color: (0.1, 0.2, 0.3, 0.4))", {}, "1:25: Expected closing `)`"},
        {"colour as a list", "(color: [0.1, 0.2, 0.3])", {}, "Expected opening `(`"},
        {"named colour", "(color: Color(0.1, 0.2, 0.3))", {}, "Expected opening `(`"},
        {"duplicate amount", "(amount: 1.0, amount: 1.0)", {}, "duplicate field named `amount` in `FogSettings`"},
        {"text for a number", "(amount: \"x\")", {}, "1:"},
        {"text after the record", "() ()", {}, "trailing characters"},
        {"comma right after the parenthesis", "(, amount: 1.0)", {}, "1:"},
        {"two fields without a comma", "(amount: 1.0 dusk: 1.0)", {}, "Expected comma"},
    };
    check_cases(cases, client::fog::parse_fog_file);
}

TEST(FogFile, NestingIsLimited) {
    // The brackets balance and x is an unknown field, which is skipped when its value is shallow,
    // so the depth of 200 is what gets the text refused.
    std::string deep = "(x: ";
    for (int i = 0; i < 200; ++i) deep += "[";
    for (int i = 0; i < 200; ++i) deep += "]";
    deep += ")";
    EXPECT_FALSE(client::fog::parse_fog_file(deep));
}

TEST(FogFile, WrittenTextIsExactAndReadsBack) {
    // The default settings are written with Windows line ends. Splitting at the newline leaves the
    // carriage return on a line, which makes visible which lines use the requested ending: the
    // opening comment and the closing parenthesis do not.
    const std::string text = client::fog::fog_file_text(FogSettings{}, "\r\n");
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    // One comment, the opening parenthesis, 29 fields and the closing parenthesis make 32 lines,
    // so field lines run from index 2 to 30.
    ASSERT_EQ(lines.size(), 32u);
    EXPECT_EQ(lines[0], "// The fog's look (src/client/fog). Tuned in game with F9.");
    EXPECT_EQ(lines[1], "(\r");
    EXPECT_EQ(lines[2], "    amount: 0.7,\r");
    EXPECT_EQ(lines[3], "    color: (0.64, 0.68, 0.7),\r");
    EXPECT_EQ(lines[4], "    exposure: 1.0,\r");
    EXPECT_EQ(lines[15], "    noise_scale: 220.0,\r");
    EXPECT_EQ(lines[30], "    dusk: 0.4,\r");
    EXPECT_EQ(lines[31], ")");
    EXPECT_EQ(text.back(), '\n');
    EXPECT_EQ(text[text.size() - 2], ')');

    // Values that are hard to write as text: one third needs about nine digits to come back as the
    // same float, and a millionth would be lost with a few fixed decimals.
    FogSettings odd;
    odd.amount = 5.0f;
    odd.color = {1.0f / 3.0f, 0.0f, 1e-6f};
    odd.noise_scale = 1234.5678f;
    odd.day = -0.0f;
    // Reading must not depend on the line ending, so both kinds make the round trip.
    for (std::string_view nl : {"\n", "\r\n"}) {
        auto back = client::fog::parse_fog_file(client::fog::fog_file_text(odd, nl));
        ASSERT_TRUE(back) << back.error().text();
        EXPECT_EQ(*back, odd);
        EXPECT_EQ(*client::fog::parse_fog_file(client::fog::fog_file_text(FogSettings{}, nl)), FogSettings{});
    }
}

TEST(FogFile, SavesThroughATemporaryFileIntoAnExistingFolderOnly) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("dm_fog_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    FogSettings s = with_dusk(0.9f);
    ASSERT_TRUE(client::fog::save_settings(s, (dir / "fog.ron").string()));
    // Binary mode keeps the line ends as they are on disk, so the comparison is exact.
    std::ifstream in(dir / "fog.ron", std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), client::fog::fog_file_text(s));
    // The temporary file must not stay behind after a successful save.
    EXPECT_FALSE(fs::exists(dir / "fog.ron.tmp"));
    auto st = client::fog::save_settings(s, (dir / "missing/fog.ron").string());
    ASSERT_FALSE(st);
    // The error names the temporary file because that is the first one opened. The missing folder
    // is not created.
    EXPECT_EQ(st.error(), (dir / "missing/fog.ron.tmp").string() + ": No such file or directory");
    fs::remove_all(dir);
}

TEST(FogSettings, ComparesEveryNumberAndCountsNaNAsDifferent) {
    const FogSettings base;
    EXPECT_EQ(base, FogSettings{});
    for (const auto& f : client::fog::fog_fields()) {
        // The colour has no pointer to a single number and is skipped here; its blue part is
        // checked after the loop.
        if (!f.number) continue;
        SCOPED_TRACE(f.name);
        FogSettings nan = base;
        nan.*f.number = std::numeric_limits<float>::quiet_NaN();
        // NaN is unequal even to itself, so the record must compare number by number. A comparison
        // of raw bytes would call these two equal.
        EXPECT_FALSE(nan == nan);
        EXPECT_FALSE(nan == base);
    }
    FogSettings blue = base;
    // The default blue is 0.7, so a step of 0.01 in one part of the colour must be enough to make
    // the records differ.
    blue.color.b = 0.71f;
    EXPECT_FALSE(blue == base);
    // The colour counts as one field, which gives the same 29 as the field lines in the written
    // file.
    EXPECT_EQ(client::fog::fog_fields().size(), 29u);
    EXPECT_EQ(client::fog::fog_fields()[1].name, "color");
}

struct GuestCase {
    const char* name;
    const char* text;
    Credentials want;
    const char* error = nullptr;
};

TEST(GuestFile, NeedsBothFieldsAsStrings) {
    // The second row decodes a raw string that holds a quote and an escape for a Thai letter. With
    // both fields missing, the user name is the one reported.
    const std::vector<GuestCase> cases = {
        {"in order", "(username: \"g1\", password: \"pw\")", {"g1", "pw"}},
        {"reversed and named", "Credentials(password: r#\"p\"w\"#, username: \"g\\u{e01}\")", {"gก", "p\"w"}},
        {"unknown field ignored", "(username: \"u\", note: [1, 2], password: \"p\")", {"u", "p"}},
        {"only the user name", "(username: \"u\")", {}, "missing field named `password` in `Credentials`"},
        {"empty record", "()", {}, "missing field named `username` in `Credentials`"},
        {"unquoted user name", "(username: guest, password: \"p\")", {}, "1:"},
        {"duplicate", "(username: \"a\", username: \"a\", password: \"p\")", {}, "duplicate field named `username`"},
        {"text after the record", "(username: \"a\", password: \"p\") x", {}, "trailing characters"},
    };
    check_cases(cases, client::login::parse_guest_file);
}

}  // namespace
