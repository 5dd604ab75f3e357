// The reading rules every data file follows: values, records, errors and their positions.
#include <gtest/gtest.h>

#include <cmath>

#include "shared/enums.hpp"

namespace shared {
namespace {

// Holds one field for each kind of value the reader handles: text, floats, integers of several
// widths, optionals, lists, tuples and maps keyed by text and by enum. The error tests and the
// value tests both read into it.
struct Probe {
    std::string name;
    // A default other than zero, so a test can tell an absent field from one that was merely
    // zeroed.
    float speed = 1.5f;
    std::optional<Vec2> at;
    std::vector<world::WeightedKind> kinds;
    std::uint8_t small = 0;
    std::uint32_t big = 0;
    std::int32_t delta = 0;
    std::uint64_t wide = 0;
    TileRect rect;
    std::optional<ItemAmount> amount;
    std::unordered_map<std::string, std::uint32_t> prices;
    std::map<combat::Weapon, float> weapons;
    // Has an initialiser, yet the record lists it with `req`, so leaving it out of the text is
    // still an error.
    bool flag = false;
};

// The unnamed pointer parameter only selects the overload for `Probe`. The description is a
// function-local static, built on the first call and returned by reference afterwards. The order
// of its fields decides which missing one is reported first.
const data::Record<Probe>& ron_record(const Probe*) {
    static const data::Record<Probe> r{
        "Probe",
        {data::req<&Probe::name>("name"), data::opt<&Probe::speed>("speed"), data::opt<&Probe::at>("at"),
         data::opt<&Probe::kinds>("kinds"), data::opt<&Probe::small>("small"), data::opt<&Probe::big>("big"),
         data::opt<&Probe::delta>("delta"), data::opt<&Probe::wide>("wide"), data::opt<&Probe::rect>("rect"),
         data::opt<&Probe::amount>("amount"), data::opt<&Probe::prices>("prices"),
         data::opt<&Probe::weapons>("weapons"), data::req<&Probe::flag>("flag")}};
    return r;
}

// Supplies the two required fields so that a test writes only what it is about. The closing `)`
// comes straight after the given text: `big: ` takes columns 25 to 29 and the reader then meets
// `)` at column 30 where an integer should be. An unclosed string or comment swallows that `)` and
// ends one column later. Changing the prefix moves every column in the error table.
ron::Parsed<Probe> probe(std::string_view fields) {
    return data::parse<Probe>("(name: \"n\", flag: true, " + std::string(fields) + ")");
}

struct ErrorCase {
    const char* what;
    std::string text;  // fields added to a valid probe record
    // A range ends one column past the last character: in `small: 300` the digits take columns 32
    // to 34, which gives `1:32-1:35`. An error at a single point has one position only.
    std::string error; // the whole error text: position and message
};

// A parameterised suite makes each table row a test of its own, so one wrong message does not hide
// the others.
class ProbeErrors : public testing::TestWithParam<ErrorCase> {};

TEST_P(ProbeErrors, GiveTheExactMessageAndPosition) {
    auto r = probe(GetParam().text);
    // Fatal, because the next line asks for the error, which a successful parse does not have.
    ASSERT_FALSE(r.ok()) << GetParam().what;
    EXPECT_EQ(r.error().text(), GetParam().error) << GetParam().what;
}

// The probe record starts with `(name: "n", flag: true, ` : 24 characters, so the first added
// field begins at column 25.
INSTANTIATE_TEST_SUITE_P(
    Reading, ProbeErrors,
    testing::Values(
        ErrorCase{"record name differs", "at: Some(Point(1.0, 2.0))", "1:34-1:39: Expected struct `Vec2` but found `Point`"},
        ErrorCase{"too few in Vec2", "at: Some(Vec2(1.0))", "1:42: Expected a sequence of 2 f32 values but found one element instead"},
        ErrorCase{"surplus in Vec2", "at: Some(Vec2(1.0, 2.0, 3.0))", "1:49: Expected closing `)`"},
        ErrorCase{"too few in TileRect", "rect: TileRect(0, 0, 10)",
                  "1:48: Expected tuple struct TileRect with 4 elements but found 3 elements instead"},
        ErrorCase{"f64 suffix", "speed: 1.5f64", "1:32-1:38: Expected a 32-bit floating point number but found 1.5f64 instead"},
        ErrorCase{"not a float", "speed: fast", "1:32: Expected float"},
        ErrorCase{"u8 too big", "small: 300", "1:32-1:35: Integer is out of bounds"},
        ErrorCase{"negative u32", "big: -1", "1:30-1:32: Integer is out of bounds"},
        ErrorCase{"u64 overflow", "wide: 18446744073709551616", "1:31-1:51: Integer is out of bounds"},
        ErrorCase{"i32 below range", "delta: -2147483649", "1:32-1:43: Integer is out of bounds"},
        ErrorCase{"other integer suffix", "big: 5u8", "1:30-1:33: Expected a 32-bit unsigned integer but found 5u8 instead"},
        ErrorCase{"byte literal outside u8", "big: b'a'", "1:30-1:34: Expected a 32-bit unsigned integer but found b'a' instead"},
        ErrorCase{"fraction in an integer", "big: 3.5", "1:31: Expected comma"},
        ErrorCase{"digit outside the base", "big: 0b102", "1:34-1:35: Invalid digit `2` for base 2 integers"},
        ErrorCase{"not an integer", "big: many", "1:30: Expected integer"},
        ErrorCase{"leading underscore", "big: _1", "1:30-1:31: Unexpected leading underscore in a number"},
        ErrorCase{"underscore after point", "speed: 1._5", "1:32-1:35: Unexpected underscore in float"},
        ErrorCase{"quoted key", "\"kind\": 1", "1:25: Expected identifier"},
        ErrorCase{"byte string key", "b\"kind\": 1", "1:25: Expected identifier"},
        ErrorCase{"raw byte string key", "br\"kind\": 1", "1:25: Expected identifier"},
        ErrorCase{"hashed raw byte string key", "br#\"kind\"#: 1", "1:25: Expected identifier"},
        ErrorCase{"duplicate field", "big: 1, big: 1", "1:33-1:36: Unexpected duplicate field named `big` in `Probe`"},
        ErrorCase{"no colon", "big 1", "1:29: Expected colon"},
        ErrorCase{"no comma", "big: 1 small: 2", "1:32: Expected comma"},
        ErrorCase{"bare optional", "at: (1, 2)", "1:29: Expected option"},
        ErrorCase{"Some without parenthesis", "at: Some", "1:29-1:33: Expected option"},
        ErrorCase{"named item amount", "amount: Some(Pair(\"k\", 2))", "1:38: Expected opening `(`"},
        ErrorCase{"unquoted text key", "prices: {apple: 2}", "1:34: Expected string"},
        ErrorCase{"map without colon", "prices: {\"apple\" 2}", "1:42: Expected colon"},
        ErrorCase{"enum key of another enum", "weapons: {Slime: 1.0}",
                  "1:35-1:40: Unexpected variant named `Slime` in enum `Weapon`, expected one of `Bow`, `Sword`, `Axe`, or `Rod` instead"},
        ErrorCase{"open string", "name2: \"abc", "1:32-1:37: Expected end of string"},
        ErrorCase{"bad escape", "name2: \"a\\q\"", "1:34-1:36: Invalid escape sequence"},
        ErrorCase{"name needs raw form", "name-x: 1", "1:25-1:31: Found invalid std identifier `name-x`, try the raw identifier `r#name-x` instead"},
        ErrorCase{"character that begins no value", "junk: @", "1:31-1:32: Unexpected char `@`"},
        ErrorCase{"open block comment", "/* /* */", "1:25-1:34: Unclosed block comment"},
        ErrorCase{"text ends inside a value", "big: ", "1:30: Expected integer"}));

// One text exercises the accepted spellings together: spaces inside parentheses, trailing commas,
// number bases, underscores, type suffixes, raw strings, nested comments and a raw identifier. The
// unknown field `junk` also has to be passed over.
TEST(Reading, ValuesInEveryAcceptedForm) {
    auto r = probe(
        "speed: 3, at: Some( Vec2(1.0, -2.5e1,) ), rect: TileRect(0, 0, 10, -4), small: 255, big: 0x10, "
        "delta: -0b101, wide: 1_000_000u64, amount: Some((\"ore\", 2)), prices: {\"a\": 1, r#\"b\"#: 2, \"a\": 3}, "
        "weapons: {Sword: 0.5, Bow: 1.5f32,}, /* nested /* block */ comment */ r#junk: { (1, 2): [1..=2, 'c', b\"x\"] },");
    ASSERT_TRUE(r.ok()) << r.error().text();
    // An integer literal is accepted where a float is wanted.
    EXPECT_EQ(r->speed, 3.0f);
    // `-2.5e1` is -2.5 times 10, so -25.
    EXPECT_EQ(r->at, (Vec2{1.0f, -25.0f}));
    EXPECT_EQ(r->rect, (TileRect{0, 0, 10, -4}));
    // The largest value that fits; the error table refuses 300 for the same field.
    EXPECT_EQ(r->small, 255);
    EXPECT_EQ(r->big, 16u);
    // Sign and base prefix combine: `0b101` is 5, negated to -5.
    EXPECT_EQ(r->delta, -5);
    EXPECT_EQ(r->wide, 1'000'000u);
    EXPECT_EQ(r->amount, (ItemAmount{"ore", 2}));
    // Three pairs are written but `"a"` occurs twice, and the raw string `r#"b"#` is the plain key
    // `b`.
    EXPECT_EQ(r->prices.size(), 2u);
    EXPECT_EQ(r->prices.at("a"), 3u) << "a repeated key keeps the later value";
    EXPECT_EQ(r->weapons.at(combat::Weapon::Sword), 0.5f);
    EXPECT_EQ(r->weapons.at(combat::Weapon::Bow), 1.5f);
}

TEST(Reading, FieldsInAnyOrderWithDefaultsAndNames) {
    // The record name may be written or left out. Here it is given, with the required fields in
    // reverse order and a trailing comma.
    auto a = data::parse<Probe>("Probe(flag: false, name: \"x\",)");
    ASSERT_TRUE(a.ok()) << a.error().text();
    EXPECT_EQ(a->name, "x");
    EXPECT_EQ(a->speed, 1.5f) << "an absent field keeps its default";
    EXPECT_FALSE(a->at.has_value());

    auto missing = data::parse<Probe>("(speed: 2)");
    ASSERT_FALSE(missing.ok());
    // Both `name` and `flag` are missing, and `name` is reported because the record lists it
    // first. The position is that of the closing `)`, column 10, since only there is it known that
    // no more fields follow.
    EXPECT_EQ(missing.error().text(), "1:10: Unexpected missing field named `name` in `Probe`")
        << "the first missing field in declaration order";
}

TEST(Reading, FloatWords) {
    // On failure it records the failure and returns 0, so a bad text is reported without asking a
    // failed result for its value.
    auto one = [](std::string_view text) {
        auto r = probe("speed: " + std::string(text));
        EXPECT_TRUE(r.ok()) << text;
        return r.ok() ? r->speed : 0.0f;
    };
    EXPECT_EQ(one("inf"), INFINITY);
    EXPECT_EQ(one("-inf"), -INFINITY);
    EXPECT_EQ(one("+inf"), INFINITY);
    // NaN is unequal even to itself, so an equality check could never pass.
    EXPECT_TRUE(std::isnan(one("NaN")));
    EXPECT_TRUE(std::isnan(one("-NaN")));
    EXPECT_EQ(one("1.5f32"), 1.5f);
    EXPECT_EQ(one("2."), 2.0f);
    EXPECT_EQ(one("0.1"), 0.1f) << "rounded once, straight to f32";
    // Above the float range of about 3.4e38 the result is infinity and not an error, unlike
    // integers, where a value out of range is refused.
    EXPECT_EQ(one("1e40"), INFINITY);
}

// The input is a C++ raw string, so the backslashes reach the parser untouched and each escape is
// resolved by the code under test.
TEST(Reading, StringsAndEscapes) {
    auto r = data::parse<std::vector<std::string>>(
        R"(["tab\there", "\u{E17}\u{E35}", "\xE0\xB8\x97", r#"raw "quoted" \n"#, "q\"\'\\", "ที่นี่"])");
    ASSERT_TRUE(r.ok()) << r.error().text();
    EXPECT_EQ((*r)[0], "tab\there");
    EXPECT_EQ((*r)[1], "ที");
    // E0 B8 97 is the UTF-8 form of U+0E17. No single byte is valid text, so validity can only be
    // judged once the escapes are put together.
    EXPECT_EQ((*r)[2], "ท") << "byte escapes that form UTF-8 together";
    // In a raw string the backslash and the `n` stay two separate characters.
    EXPECT_EQ((*r)[3], "raw \"quoted\" \\n");
    EXPECT_EQ((*r)[4], "q\"'\\");
    EXPECT_EQ((*r)[5], "ที่นี่");

    // E0 opens a three-byte sequence, but 0x41 is not a continuation byte, so the whole string is
    // refused.
    auto broken = data::parse<std::string>(R"("\xE0\x41")");
    ASSERT_FALSE(broken.ok()) << "byte escapes that do not form UTF-8";
}

TEST(Reading, TopValueFrame) {
    struct Case {
        std::string text;
        std::string error;
    };
    const Case lists[] = {
        {"  // only a comment\n", "2:1: Expected opening `[`"},
        {"[1, 2] ,", "1:8: Non-whitespace trailing characters"},
        {"[1, 2] 3", "1:8: Non-whitespace trailing characters"},
        {"[1 2]", "1:4: Expected comma"},
        {"[1, 2", "1:6: Expected closing `]`"},
        {"#![enable(fast_mode)] []", "1:11-1:20: No RON extension named `fast_mode`"},
    };
    for (const auto& c : lists) {
        auto r = data::parse<std::vector<int>>(c.text);
        ASSERT_FALSE(r.ok()) << c.text;
        EXPECT_EQ(r.error().text(), c.error) << c.text;
    }
    // Whitespace and both comment styles may follow the value; anything else is the
    // trailing-characters error above.
    EXPECT_TRUE(data::parse<std::vector<int>>("[1, 2,] // trailing comment\n /* and block */").ok());
    EXPECT_TRUE(data::parse<std::vector<int>>("[]").ok());
    EXPECT_EQ((data::parse<std::map<std::string, int>>("\n").error().text()), "2:1: Expected opening `{`");
    EXPECT_EQ(data::parse<Probe>("").error().text(), "1:1: Expected opening `(` for struct `Probe`");
    // The text is 17 characters long, so its end is column 18. Because the input really stops
    // here, the message differs from the table's `Expected integer`, where a `)` still follows.
    EXPECT_EQ(data::parse<Probe>("(name: \"n\", big: ").error().text(), "1:18: Unexpected end of RON");
    EXPECT_EQ(data::parse<bool>("yes").error().text(), "1:1: Expected boolean");
}

TEST(Reading, Extensions) {
    // The baseline: without an extension an optional must be written with `Some`. The next parse
    // accepts the same value once `implicit_some` is enabled.
    EXPECT_EQ(probe("at: (1, 2)").error().text(), "1:29: Expected option");
    auto implicit = data::parse<Probe>("#![enable(implicit_some)]\n(name: \"n\", flag: true, at: (1, 2))");
    ASSERT_TRUE(implicit.ok()) << implicit.error().text();
    EXPECT_EQ(implicit->at, (Vec2{1, 2}));

    auto named = data::parse<Probe>("#![enable(explicit_struct_names)] (name: \"n\", flag: true)");
    ASSERT_FALSE(named.ok());
    // The attribute and the space after it take 34 columns, so the `(` that stands where the name
    // should be is at column 35.
    EXPECT_EQ(named.error().text(), "1:35: Expected the explicit struct name `Probe`, but none was found");
    EXPECT_TRUE(data::parse<Probe>("#![enable(explicit_struct_names)] Probe(name: \"n\", flag: true)").ok());

    // With `unwrap_variant_newtypes` the inner parentheses are dropped: `Some(1, 2)` stands for
    // `Some((1, 2))`. One attribute may enable several extensions.
    auto unwrapped = data::parse<Probe>(
        "#![enable(unwrap_variant_newtypes, implicit_some)]\n(name: \"n\", flag: true, at: Some(1, 2), amount: Some(\"k\", 3))");
    ASSERT_TRUE(unwrapped.ok()) << unwrapped.error().text();
    EXPECT_EQ(unwrapped->at, (Vec2{1, 2}));
    EXPECT_EQ(unwrapped->amount, (ItemAmount{"k", 3}));
}

TEST(Reading, ColumnsCountWhatAReaderSees) {
    // Thai clusters (consonant + vowel + tone mark) count as one column each.
    auto thai = data::parse<Probe>("(\n  name: \"ที่นี่ ปิ่น\", speed: x, flag: true)");
    ASSERT_FALSE(thai.ok());
    EXPECT_EQ(thai.error().text(), "2:25: Expected float");

    auto crlf = data::parse<Probe>("(\r\n  name: \"a\",\r\n  speed: y,\r\n)");
    ASSERT_FALSE(crlf.ok());
    EXPECT_EQ(crlf.error().text(), "3:10: Expected float");
}

// To find where an unknown value ends, the reader must understand its whole syntax, including
// ranges, character and byte literals, nested maps and units. The value still has to be well
// formed: the error table refuses `junk: @`.
TEST(Reading, UnknownFieldsArePassedOverWhateverTheyHold) {
    auto r = probe("extra: Some(Foo(a: [1..2, 0x1F, -inf, 'c', b\"x\", br#\"y\"#], b: {\"k\": (1, Bar)}, c: ())), more: Baz");
    EXPECT_TRUE(r.ok()) << r.error().text();
}

TEST(Reading, NestingBudgetStopsDeepInputCleanly) {
    // Each level of nesting costs two units of the budget of 128.
    auto nested = [](int depth) {
        return "(name: \"n\", flag: true, junk: " + std::string(depth, '[') + std::string(depth, ']') + ")";
    };
    // 62 levels cost 124 units and leave 4 for the record around them. 64 levels would use all 128
    // by themselves, so the next parse fails.
    EXPECT_TRUE(data::parse<Probe>(nested(62)).ok());
    auto too_deep = data::parse<Probe>(nested(64));
    ASSERT_FALSE(too_deep.ok());
    EXPECT_EQ(too_deep.error().message, "Exceeded recursion limit");

    // The same error at 10,000 levels shows that the recursion is bounded by the budget and not by
    // the length of the input.
    auto huge = data::parse<Probe>(nested(10'000));
    ASSERT_FALSE(huge.ok());
    EXPECT_EQ(huge.error().message, "Exceeded recursion limit");
}

// The numbers fix the position of chosen variants. Inserting one ahead of them shifts every later
// index and fails here, which matters because a prop kind keeps its payload as such an index.
TEST(Enumerations, VariantOrderIsTheIndex) {
    // The table of names and the constant must grow together with the enum. The last variant,
    // checked at the end, has index 88, one below the count of 89.
    EXPECT_EQ(world::prop_kind_info().variants.size(), world::kPropKindCount);
    EXPECT_EQ(world::kPropKindCount, 89u);
    EXPECT_EQ(data::variant_name(world::GroundKind::Rug), "Rug");
    EXPECT_EQ(static_cast<int>(world::GroundKind::Rug), 14);
    EXPECT_EQ(static_cast<int>(world::Tree::Yangphara), 47);
    EXPECT_EQ(static_cast<int>(world::Herb::Makrut), 19);
    EXPECT_EQ(static_cast<int>(world::Furniture::Shavings), 43);
    EXPECT_EQ(static_cast<int>(combat::MobKind::CaveSpider), 6);
    EXPECT_EQ(static_cast<int>(world::PropKind::MineDoor), 88);
}

TEST(Enumerations, PropKindsWithPayloads) {
    using world::PropKind;
    // Covers unit variants, variants holding another enum and variants holding a number. Spaces, a
    // comment and a trailing comma are allowed inside the parentheses.
    auto r = data::parse<std::vector<PropKind>>(
        "[Crate, Furniture(Crate), Tree(Durian), DeadFruit(Durian), Decor( /* look */ 3 ,), Pebbles(255), Herb(Khing)]");
    ASSERT_TRUE(r.ok()) << r.error().text();
    const auto& k = *r;
    EXPECT_EQ(k[0], PropKind(PropKind::Crate));
    EXPECT_EQ(k[1].variant, PropKind::Furniture);
    // `Crate` alone is a prop kind, while `Furniture(Crate)` is the furniture kind with the index
    // of its own `Crate`, 14, as payload.
    EXPECT_EQ(k[1].payload, 14);
    EXPECT_EQ(k[2].variant, PropKind::Tree);
    EXPECT_EQ(k[2].payload, 30);
    // Both payloads are the index of `Durian`, so equality must compare the variant as well.
    EXPECT_NE(k[2], k[3]) << "same species, different kinds";
    EXPECT_EQ(k[4], PropKind(PropKind::Decor, 3));
    EXPECT_NE(k[4], PropKind(PropKind::Decor, 4));
    EXPECT_EQ(k[6], PropKind::herb(world::Herb::Khing));
    EXPECT_EQ(PropKind(PropKind::Crate, 9), PropKind(PropKind::Crate)) << "a unit variant's payload takes no part";

    // The two keys share the variant and differ in payload only. Two entries show that the payload
    // takes part in telling keys apart.
    std::unordered_map<PropKind, int> keys{{PropKind::tree(world::Tree::YangNa), 1}, {PropKind::tree(world::Tree::Takhian), 2}};
    EXPECT_EQ(keys.size(), 2u);
}

TEST(Enumerations, Errors) {
    struct Case {
        std::string text;
        std::string error;
    };
    // A variant with a payload insists on its parentheses, while a unit variant takes none: after
    // `Bush` the list reader wants a comma at column 6. The number in `Decor` must fit in 8 bits,
    // so 256 is refused.
    const Case cases[] = {
        {"[Decor]", "1:7: Expected opening `(`"},
        {"[Decor()]", "1:8: Expected integer"},
        {"[Decor(256)]", "1:8-1:11: Integer is out of bounds"},
        {"[Bush()]", "1:6: Expected comma"},
        {"[\"Bush\"]", "1:2: Expected identifier"},
        {"[br\"Bush\"]", "1:2: Expected identifier"},
        {"[br#\"Bush\"#]", "1:2: Expected identifier"},
        {"[Tree(Durian]", "1:13: Expected closing `)`"},
    };
    for (const auto& c : cases) {
        auto r = data::parse<std::vector<world::PropKind>>(c.text);
        ASSERT_FALSE(r.ok()) << c.text;
        EXPECT_EQ(r.error().text(), c.error) << c.text;
    }
    auto lemon = data::parse<world::PropKind>("Tree(Lemon)");
    ASSERT_FALSE(lemon.ok());
    // Only the beginning is compared, because the message goes on to name the other variants of
    // the enum.
    EXPECT_TRUE(lemon.error().message.starts_with("Unexpected variant named `Lemon` in enum `Tree`, expected one of `YangNa`, "));
    // Variant names are case-sensitive: `bush` does not match `Bush`. The end and a middle piece
    // of the message are checked in place of the full list of names.
    auto lower = data::parse<world::PropKind>("bush");
    ASSERT_FALSE(lower.ok());
    EXPECT_TRUE(lower.error().message.ends_with("`TunnelMouth`, or `MineDoor` instead"));
    EXPECT_NE(lower.error().message.find("`PineTree`, `OakTree`, "), std::string::npos);

    // An enum of two variants is worded `either ... or`, while longer ones use `one of` with a
    // comma before the last name.
    auto two = data::parse<world::WallLook>("Brick");
    EXPECT_EQ(two.error().message, "Unexpected variant named `Brick` in enum `WallLook`, expected either `Plaster` or `Logs` instead");
}

TEST(Enumerations, WeightedKinds) {
    auto ok = data::parse<std::vector<world::WeightedKind>>("[(Bush, 3), (Fern, 1),]");
    ASSERT_TRUE(ok.ok()) << ok.error().text();
    ASSERT_EQ(ok->size(), 2u);
    EXPECT_EQ((*ok)[0], (world::WeightedKind{world::PropKind::Bush, 3}));
    EXPECT_EQ((*ok)[1].second, 1u);
    EXPECT_EQ(data::parse<std::vector<world::WeightedKind>>("[(Bush)]").error().text(),
              "1:7: Expected a tuple of size 2 but found one element instead");
    // The reader takes exactly two elements and then wants `)`, so the second comma, at column 12,
    // is the error.
    EXPECT_EQ(data::parse<std::vector<world::WeightedKind>>("[(Bush, 3, 1)]").error().text(), "1:12: Expected closing `)`");
    // 4294967296 is 2^32, one more than a 32-bit weight can hold.
    EXPECT_EQ(data::parse<std::vector<world::WeightedKind>>("[(Bush, 4294967296)]").error().text(),
              "1:9-1:19: Integer is out of bounds");
    EXPECT_TRUE(data::parse<std::vector<world::WeightedKind>>("[]")->empty());
}

}  // namespace
}  // namespace shared
