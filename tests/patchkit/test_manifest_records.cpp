// The strict JSON readers of the four manifest records.
#include <gtest/gtest.h>

#include <string>

#include "patchkit/manifest.hpp"

namespace {

using namespace patchkit::manifest;

// Feeds JSON text to the readers of the manifest, the signed manifest and the version info, and
// compares either the record that comes back or the error text. Accepted input comes first: the
// object form and the positional array form must give equal records, and the largest integers must
// arrive unchanged. Refused input follows, mostly as a table of Refusal rows that expect_refused
// holds against the result of read_manifest. The tests touch no files and share only this digest
// constant.
const std::string kDigest = "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";

TEST(ManifestRecords, ObjectAndArrayFormsReadAlike) {
    const Manifest expected{37, {{"data/items.ron", 12, kDigest}, {"bin/windows/dunmarsh.exe", 0, kDigest}}};
    const std::string forms[] = {
        R"({"protocol":37,"files":[{"path":"data/items.ron","size":12,"sha256":")" + kDigest +
            R"("},{"path":"bin/windows/dunmarsh.exe","size":0,"sha256":")" + kDigest + R"("}]})",
        // positional records, mixed with objects, fields of an object in any order
        "[37,[[\"data/items.ron\",12,\"" + kDigest + "\"],{\"sha256\":\"" + kDigest +
            "\",\"size\":0,\"path\":\"bin/windows/dunmarsh.exe\"}]]",
        // unknown keys of any value are skipped, even when repeated; whitespace around the value
        " \r\n\t{\"x\":[1,{\"y\":null}],\"x\":-1.5e3,\"protocol\":37,\"files\":[{\"path\":\"data/items.ron\",\"size\":12,"
        "\"sha256\":\"" + kDigest + "\",\"extra\":true},[\"bin/windows/dunmarsh.exe\",0,\"" + kDigest +
            "\"]]} \t\r\n",
    };
    for (const auto& text : forms) {
        auto m = read_manifest(text);
        // The dereference below needs a value, so a form that fails to parse ends the test here
        // with its text and the reader's error.
        ASSERT_TRUE(m.ok()) << text << "\n" << m.error();
        EXPECT_EQ(*m, expected) << text;
    }

    auto empty = read_manifest(R"({"protocol":0,"files":[]})");
    ASSERT_TRUE(empty.ok()) << empty.error();
    EXPECT_TRUE(empty->files.empty());

    auto version = read_version_info(R"([4294967295,"https://dunmarsh.example/downloads"])");
    ASSERT_TRUE(version.ok()) << version.error();
    EXPECT_EQ(*version, (VersionInfo{4294967295u, "https://dunmarsh.example/downloads"}));

    // Texts hold the unescaped value.
    auto sm = read_signed_manifest(R"({"signature":"ab","manifest":"{\"a\":\u0022\u00e9\"}\n"})");
    ASSERT_TRUE(sm.ok()) << sm.error();
    EXPECT_EQ(sm->manifest, "{\"a\":\"\xC3\xA9\"}\n");
    EXPECT_EQ(sm->signature, "ab");
}

TEST(ManifestRecords, LargestIntegersAreAccepted) {
    // These are 2^32 - 1 and 2^64 - 1. A reader that went through a double would round the size,
    // as a double holds only 53 significant bits. The empty digest passes too, so the reader
    // leaves the form of a digest unchecked.
    auto m = read_manifest(R"({"protocol":4294967295,"files":[["a",18446744073709551615,""]]})");
    ASSERT_TRUE(m.ok()) << m.error();
    EXPECT_EQ(m->protocol, 4294967295u);
    EXPECT_EQ(m->files[0].size, 18446744073709551615ull);
}

// One row of the refusal table. The name only labels a failure, so that a broken row can be found
// in the test output.
struct Refusal {
    const char* name;
    std::string text;
    std::string error;  // the whole error text, or its start when it ends in "..."
};

// ASSERT_FALSE returns from this helper alone, so a text that is wrongly accepted fails its own
// row and the caller's loop goes on. It also keeps error() from being asked of a result that
// succeeded.
void expect_refused(const Refusal& c, const base::Result<Manifest>& r) {
    ASSERT_FALSE(r.ok()) << c.name;
    if (c.error.ends_with("...")) {
        EXPECT_TRUE(r.error().starts_with(c.error.substr(0, c.error.size() - 3))) << c.name << ": " << r.error();
    } else {
        EXPECT_EQ(r.error(), c.error) << c.name;
    }
}

TEST(ManifestRecords, ManifestFaultsAreRefusedWithTheirCause) {
    // The digest with its JSON quotes, ready to be spliced into rows that cannot be a single raw
    // literal.
    const std::string e = "\"" + kDigest + "\"";
    // Errors inside an entry start with its place, counted from 0, as in files[1], while errors of
    // the outer record have no prefix. The minus sign is judged before the range, so -0 and a
    // negative number too long for 64 bits are both called negative. Columns count from 1:
    // {"protocol":1,"files":[]} fills columns 1 to 25, so an x right after it is reported at 26,
    // and a second value after one space at 27. The depth limit also holds inside a key that is
    // otherwise skipped.
    const Refusal cases[] = {
        {"missing files", R"({"protocol":37})", "missing field `files`"},
        {"missing protocol", R"({"files":[]})", "missing field `protocol`"},
        {"duplicate protocol", R"({"protocol":37,"files":[],"protocol":37})", "duplicate field `protocol`"},
        {"entry missing digest", R"({"protocol":1,"files":[{"path":"a","size":1}]})",
         "files[0]: missing field `sha256`"},
        {"entry duplicate path", R"({"protocol":1,"files":[["a",1,"x"],{"path":"a","path":"b","size":1,"sha256":"x"}]})",
         "files[1]: duplicate field `path`"},
        {"negative protocol", R"({"protocol":-1,"files":[]})", "protocol: -1 is negative, expected an unsigned 32-bit integer"},
        {"minus zero", R"({"protocol":-0,"files":[]})", "protocol: -0 is negative, expected an unsigned 32-bit integer"},
        {"protocol beyond 32 bits", R"({"protocol":4294967296,"files":[]})",
         "protocol: 4294967296 is out of range, expected an unsigned 32-bit integer"},
        {"size beyond 64 bits", "{\"protocol\":1,\"files\":[[\"a\",18446744073709551616," + e + "]]}",
         "files[0].size: 18446744073709551616 is out of range, expected an unsigned 64-bit integer"},
        {"huge negative size", "{\"protocol\":1,\"files\":[[\"a\",-99999999999999999999," + e + "]]}",
         "files[0].size: -99999999999999999999 is negative, expected an unsigned 64-bit integer"},
        {"fraction", "{\"protocol\":1,\"files\":[[\"a\",1.5," + e + "]]}",
         "files[0].size: 1.5 is not a plain integer, expected an unsigned 64-bit integer"},
        {"whole fraction", "{\"protocol\":1,\"files\":[[\"a\",1.0," + e + "]]}", "files[0].size: 1.0 is not a plain integer..."},
        {"exponent", "{\"protocol\":1,\"files\":[[\"a\",1e3," + e + "]]}", "files[0].size: 1e3 is not a plain integer..."},
        {"number as text", "{\"protocol\":\"37\",\"files\":[]}",
         "protocol: expected an unsigned 32-bit integer, found a string"},
        {"null path", "{\"protocol\":1,\"files\":[[null,1," + e + "]]}", "files[0].path: expected a string, found null"},
        {"short positional entry", "{\"protocol\":1,\"files\":[[\"a\",1]]}", "files[0]: expected an array of 3 values, found 2"},
        {"long positional entry", "{\"protocol\":1,\"files\":[[\"a\",1," + e + ",4]]}",
         "files[0]: expected an array of 3 values, found 4"},
        {"files not a list", R"({"protocol":1,"files":{}})", "files: expected an array, found an object"},
        {"entry not a record", R"({"protocol":1,"files":["a"]})", "files[0]: expected an object or an array, found a string"},
        {"document not a record", "37", "expected an object or an array, found 37"},
        {"trailing value", R"({"protocol":1,"files":[]} {})", "parse error at line 1, column 27: ..."},
        {"trailing text", R"({"protocol":1,"files":[]}x)", "parse error at line 1, column 26: ..."},
        {"not JSON", "{protocol:1}", "parse error at line 1, column 2: ..."},
        {"empty document", "", "parse error at line 1, column 1: ..."},
        {"invalid UTF-8 in a text", "{\"protocol\":1,\"files\":[[\"\xFF\",1," + e + "]]}", "parse error at line 1, column 26: ..."},
        {"nesting too deep", "{\"skip\":" + std::string(200, '[') + std::string(200, ']') + ",\"protocol\":1,\"files\":[]}",
         "nesting deeper than 128 levels"},
    };
    for (const auto& c : cases) expect_refused(c, read_manifest(c.text));
}

TEST(ManifestRecords, SignedManifestAndVersionReadersAreEquallyStrict) {
    // The manifest has to arrive as a string, because the signature is made over its exact text
    // and a nested object would have no such text of its own.
    auto nested = read_signed_manifest(R"({"manifest":{"protocol":1,"files":[]},"signature":"00"})");
    ASSERT_FALSE(nested.ok());
    EXPECT_EQ(nested.error(), "manifest: expected a string, found an object");

    auto missing = read_signed_manifest(R"({"manifest":"{}"})");
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error(), "missing field `signature`");

    auto duplicate = read_version_info(R"({"protocol":37,"download_url":"a","download_url":"b"})");
    ASSERT_FALSE(duplicate.ok());
    EXPECT_EQ(duplicate.error(), "duplicate field `download_url`");

    // The positional form has a fixed length for each record: two values here, three for a file
    // entry.
    auto three = read_version_info(R"([37,"a","b"])");
    ASSERT_FALSE(three.ok());
    EXPECT_EQ(three.error(), "expected an array of 2 values, found 3");
}

}  // namespace
