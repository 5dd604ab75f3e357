// Ed25519 verification as RFC 8032 has it, the three verification errors and the build key.
#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/sha.h>

#include <algorithm>
#include <string>
#include <vector>

#include "sign_manifest/manifest_signing.hpp"
#include "patchkit/ed25519.hpp"
#include "patchkit/manifest.hpp"

namespace {

using namespace patchkit;
using namespace patchkit::manifest;

// Checks Ed25519 verification against published vectors and edge cases, then the signed manifest
// built on top of it, then the choice of the public key from the build text. Keys, seeds and
// signatures are written as hex and turned into bytes by the helpers at the top, which report a
// bad constant as a test failure. The vectors serve throughout: their seeds sign new texts through
// manifest_signing, and their public keys verify them. The signature is checked before the
// manifest text is parsed, and the expected errors depend on that order.
std::vector<std::uint8_t> unhex(std::string_view text) {
    auto bytes = decode_hex(text);
    EXPECT_TRUE(bytes.has_value()) << text;
    return bytes.value_or(std::vector<std::uint8_t>{});
}

// A wrong length fails the test, but the copy takes only the bytes that both sides have, so a
// short text leaves zeros at the end and a long one cannot overrun the array. EXPECT is used
// because ASSERT cannot stand in a function that returns a value.
template <std::size_t N>
std::array<std::uint8_t, N> unhex_array(std::string_view text) {
    auto bytes = unhex(text);
    std::array<std::uint8_t, N> out{};
    EXPECT_EQ(bytes.size(), N) << text;
    std::copy_n(bytes.begin(), std::min(N, bytes.size()), out.begin());
    return out;
}

// Checks only the length and the digits, not whether the bytes are a point on the curve, so tests
// can also build keys that must fail to decode.
PublicKey key_of(std::string_view hex) { return PublicKey{unhex_array<32>(hex)}; }

// Built from a range, so zero bytes inside a message are kept and do not end the text.
std::string as_text(const std::vector<std::uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// All fields but the name are hex, the message included: "72" is a message of one byte, and the
// empty text is an empty message.
struct Vector {
    const char* name;
    const char* seed;
    const char* public_key;
    const char* message;
    const char* signature;
};

// RFC 8032, section 7.1.
const Vector kRfcVectors[] = {
    {"TEST 1", "9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60",
     "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", "",
     "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe24655141438e7a100b"},
    {"TEST 2", "4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb",
     "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c", "72",
     "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302aeeb00d291612bb0c00"},
    {"TEST 3", "c5aa8df43f9f837bedb7442f31dcb7b166d38535076f094b85ce3a2e0b4458f7",
     "fc51cd8e6218a1a38da47ed00230f0580816ed13ba3303ac5deb911548908025", "af82",
     "6291d657deec24024827e69c3abe01a30ce548a284743a445e3680d7db5ac3ac18ff9b538d16f290ae67f760984dc6594a7c15e9716ed28dc027beceea1ec40a"},
    {"TEST SHA(abc)", "833fe62409237b9d62ec77587520911e9a759cec1d19755b7da901b96dca3d42",
     "ec172b93ad5e563bf4932c70e1245034c35467ef2efd4d64ebf819683467e2bf",
     "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f",
     "dc2a4459e7369633a52b1bf277839a00201009a3efbf3ecb69bea2186c26b58909351fc9ac90b3ecfdfbc7c66431e0303dca179c138ac17ad9bef1177331a704"},
};

TEST(Ed25519, RfcVectorsDeriveSignAndVerify) {
    for (const auto& v : kRfcVectors) {
        const auto seed = unhex_array<32>(v.seed);
        const PublicKey key = key_of(v.public_key);
        const std::string message = as_text(unhex(v.message));
        const auto signature = unhex_array<64>(v.signature);

        EXPECT_EQ(ed25519::public_key_from_seed(seed), key) << v.name;
        // Ed25519 signing is deterministic, with no random input, so the signature can be compared
        // byte for byte.
        EXPECT_EQ(manifest_signing::sign(seed, message), signature) << v.name;
        EXPECT_TRUE(ed25519::verify(signature, message, key)) << v.name;

        auto bad_signature = signature;
        // Flips one bit in R, which fills the first 32 bytes; S fills the last 32.
        bad_signature[0] ^= 1;
        EXPECT_FALSE(ed25519::verify(bad_signature, message, key)) << v.name;
        EXPECT_FALSE(ed25519::verify(signature, message + "x", key)) << v.name;
        // v refers into the array, so the pointer difference is its index. The modulo pairs the
        // last vector with the key of the first, and no vector is paired with itself.
        auto other_key = kRfcVectors[(&v - kRfcVectors + 1) % std::size(kRfcVectors)].public_key;
        EXPECT_FALSE(ed25519::verify(signature, message, key_of(other_key))) << v.name;
    }
}

// Encodings of the curve's neutral element (0, 1): canonical, with the sign bit of x = 0 set, and
// with y = p + 1. Only the first decodes by the RFC's rules.
constexpr char kIdentity[] = "0100000000000000000000000000000000000000000000000000000000000000";
// Points are stored as y in little-endian order with the sign of x in the top bit of the last
// byte, hence 80 at the end for y = 1.
constexpr char kIdentitySigned[] = "0100000000000000000000000000000000000000000000000000000000000080";
// The prime is 2^255 - 19, whose lowest byte is ed, so p + 1 starts with ee and ends with 7f.
// Reduced modulo p it is 1 again, the same point in a second spelling.
constexpr char kIdentityAboveP[] = "eeffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f";
constexpr char kZeroScalar[] = "0000000000000000000000000000000000000000000000000000000000000000";

TEST(Ed25519, PlainCofactorlessCheck) {
    struct Case {
        const char* name;
        const char* key;
        std::string signature;
        bool valid;
    };
    // With A and R the neutral element and S = 0, [S]B - [k]A = R for every message.
    const Case cases[] = {
        {"small-order key and R are not refused", kIdentity, std::string(kIdentity) + kZeroScalar, true},
        {"key with a signed zero x does not decode", kIdentitySigned, std::string(kIdentity) + kZeroScalar, false},
        {"key with y above the prime does not decode", kIdentityAboveP, std::string(kIdentity) + kZeroScalar, false},
        {"R must be the canonical encoding", kIdentity, std::string(kIdentityAboveP) + kZeroScalar, false},
    };
    // In the last case R names the right point but not in its canonical bytes. Its refusal shows
    // that the encoding of R counts, not only the point it stands for.
    for (const auto& c : cases) {
        auto signature = unhex_array<64>(c.signature);
        for (std::string message : {"", "{\"protocol\":37,\"files\":[]}"}) {
            EXPECT_EQ(ed25519::verify(signature, message, key_of(c.key)), c.valid) << c.name;
        }
    }
}

TEST(Ed25519, ScalarAtOrAboveTheGroupOrderIsRefused) {
    const auto& v = kRfcVectors[0];
    auto signature = unhex_array<64>(v.signature);
    // S + L encodes the same residue, so a check that reduced S would take it.
    const auto order = unhex_array<32>("edd3f55c1a631258d69cf7a2def9de1400000000000000000000000000000010");
    unsigned carry = 0;
    for (std::size_t i = 0; i < 32; ++i) {
        // Adds byte by byte: the cast keeps the low eight bits and the rest carries over. The
        // first step is 0x5f + 0xed = 0x14c, which stores 0x4c and carries 1. S is below L, so the
        // sum stays under 2L, about 2^253, and no carry is left after byte 32.
        unsigned sum = signature[32 + i] + order[i] + carry;
        signature[32 + i] = static_cast<std::uint8_t>(sum);
        carry = sum >> 8;
    }
    EXPECT_FALSE(ed25519::verify(signature, "", key_of(v.public_key)));

    // L is congruent to 0 but is itself out of range: S must be strictly below the order.
    std::copy(order.begin(), order.end(), signature.begin() + 32);  // S = L exactly
    EXPECT_FALSE(ed25519::verify(signature, "", key_of(v.public_key)));
}

// A real key with R the neutral element: S = k * a mod L makes [S]B - [k]A the neutral element.
// Stricter checks refuse a small-order R; the plain check does not.
TEST(Ed25519, SmallOrderRWithARealKeyVerifies) {
    const auto& v = kRfcVectors[1];
    const auto seed = unhex_array<32>(v.seed);
    const PublicKey key = key_of(v.public_key);
    const std::string message = "{\"protocol\":37,\"files\":[]}";

    std::array<std::uint8_t, 64> h{};
    SHA512(seed.data(), seed.size(), h.data());
    // The private scalar is the first half of the seed's SHA-512 after clamping: the low three
    // bits are cleared, bit 255 is cleared and bit 254 is set. Without these steps a would not
    // belong to the public key. The second half only serves to derive R when signing, and R is
    // chosen by hand here.
    h[0] &= 248;
    h[31] &= 127;
    h[31] |= 64;

    const auto r = unhex_array<32>(kIdentity);
    // The hash input is R, then the public key, then the message. The verifier rebuilds k from the
    // same bytes, so another order would give another k and the signature would fail.
    std::vector<std::uint8_t> hashed(r.begin(), r.end());
    hashed.insert(hashed.end(), key.bytes.begin(), key.bytes.end());
    hashed.insert(hashed.end(), message.begin(), message.end());
    std::array<std::uint8_t, 64> k_bytes{};
    SHA512(hashed.data(), hashed.size(), k_bytes.data());

    BN_CTX* ctx = BN_CTX_new();
    BIGNUM* a = BN_lebin2bn(h.data(), 32, nullptr);
    // All 64 bytes of the hash are read as one little-endian number; the modular product below
    // reduces it.
    BIGNUM* k = BN_lebin2bn(k_bytes.data(), 64, nullptr);
    const auto order_le = unhex_array<32>("edd3f55c1a631258d69cf7a2def9de1400000000000000000000000000000010");
    BIGNUM* order = BN_lebin2bn(order_le.data(), 32, nullptr);
    BIGNUM* s = BN_new();
    // Reducing modulo L also keeps S below the order, which the verifier demands.
    ASSERT_EQ(BN_mod_mul(s, k, a, order, ctx), 1);
    std::array<std::uint8_t, 64> signature{};
    std::copy(r.begin(), r.end(), signature.begin());
    // Pads with zeros up to 32 bytes, so a small S still fills its half of the signature. The call
    // returns the length it wrote, or -1 if the number does not fit.
    ASSERT_EQ(BN_bn2lebinpad(s, signature.data() + 32, 32), 32);
    for (BIGNUM* n : {a, k, order, s}) BN_free(n);
    BN_CTX_free(ctx);

    EXPECT_TRUE(ed25519::verify(signature, message, key));
    // One more space changes k, and S was computed for the old one.
    EXPECT_FALSE(ed25519::verify(signature, message + " ", key));
}

// Holds a seed and the public key that belongs to it, both from the third vector, so whatever
// signed_text produces verifies under key.
class SignedManifests : public ::testing::Test {
protected:
    const ed25519::Seed seed = unhex_array<32>(kRfcVectors[2].seed);
    const PublicKey key = key_of(kRfcVectors[2].public_key);
    const std::string text = R"({"protocol":37,"files":[{"path":"data/items.ron","size":5,"sha256":"2cf24dba5fb0a30e26e83b2ac5b9e29e1b161e5c1fa7425e73043362938b9824"}]})";

    // Signs the text exactly as given, whether or not it is a manifest. Tests use this to put a
    // good signature on a text that the reader must refuse.
    SignedManifest signed_text(const std::string& manifest_text) const {
        return {manifest_text, digest::to_hex(manifest_signing::sign(seed, manifest_text))};
    }
};

TEST_F(SignedManifests, AGoodSignatureYieldsTheManifestInEitherCase) {
    SignedManifest sm = signed_text(text);
    for (bool upper : {false, true}) {
        // The second pass turns the hex letters of the same signature into capitals; its bytes,
        // and so the result, stay the same.
        if (upper) std::transform(sm.signature.begin(), sm.signature.end(), sm.signature.begin(), ::toupper);
        auto m = verify_signed_manifest(sm, key);
        ASSERT_TRUE(m.ok()) << m.error();
        EXPECT_EQ(m->protocol, 37u);
        ASSERT_EQ(m->files.size(), 1u);
        EXPECT_EQ(m->files[0].path, "data/items.ron");
    }
}

TEST_F(SignedManifests, MalformedSignatures) {
    const std::string good = signed_text(text).signature;
    // Overwrites the first characters and keeps the length of 128, so these cases are refused for
    // the character alone and not for the length.
    auto starting = [&](std::string_view head) {
        std::string s = good;
        std::copy(head.begin(), head.end(), s.begin());
        return s;
    };
    const std::string cases[] = {
        good.substr(0, 127),  // odd length
        good.substr(0, 126),  // 63 bytes
        good + "00",          // 65 bytes
        good + "\n",          // not trimmed
        starting(" "),        // a space
        starting("0x"),       // a prefix
        starting("g"),        // not a digit
        "",
    };
    for (const auto& signature : cases) {
        auto r = verify_signed_manifest({text, signature}, key);
        ASSERT_FALSE(r.ok()) << signature;
        // Every malformed shape gives this one error, apart from kSignatureMismatch, which stands
        // for a well-formed signature that does not fit.
        EXPECT_EQ(r.error(), kSignatureMalformed) << signature;
    }
}

TEST_F(SignedManifests, AnyChangeToTheSignedTextIsAMismatch) {
    const std::string signature = signed_text(text).signature;
    // The first three texts carry the same JSON data as the original: a leading space, two fields
    // swapped, and 37 written as 3.7e1. They still fail, because the signature covers bytes and
    // not values. The last one would not parse at all, yet it is reported as a mismatch, since
    // parsing comes later.
    const std::string changed[] = {
        " " + text,
        R"({"protocol":37,"files":[{"path":"data/items.ron","sha256":"2cf24dba5fb0a30e26e83b2ac5b9e29e1b161e5c1fa7425e73043362938b9824","size":5}]})",
        std::string(text).replace(text.find("37"), 2, "3.7e1"),
        std::string(text).replace(text.find("37"), 2, "38"),
        "not even JSON",
    };
    for (const auto& t : changed) {
        // Makes sure the edit took effect; an unchanged text would verify and prove nothing.
        ASSERT_NE(t, text);
        auto r = verify_signed_manifest({t, signature}, key);
        ASSERT_FALSE(r.ok()) << t;
        EXPECT_EQ(r.error(), kSignatureMismatch) << t;
    }
    auto other_key = verify_signed_manifest({text, signature}, key_of(kRfcVectors[0].public_key));
    ASSERT_FALSE(other_key.ok());
    EXPECT_EQ(other_key.error(), kSignatureMismatch);
}

TEST_F(SignedManifests, EscapesInTheSignedDocumentDoNotMatter) {
    const SignedManifest sm = signed_text(text);
    // The same string value, its quotes and every 'd' written as \u escapes.
    std::string escaped;
    // The signed text holds no backslash or control character, so every character not escaped here
    // can stand in a JSON string as it is.
    for (char c : sm.manifest) {
        if (c == '"') escaped += "\\u0022";
        else if (c == 'd') escaped += "\\u0064";
        else escaped += c;
    }
    auto document = read_signed_manifest("{\"manifest\":\"" + escaped + "\",\"signature\":\"" + sm.signature + "\"}");
    ASSERT_TRUE(document.ok()) << document.error();
    // The reader has already undone the escapes, so the signature is checked over the same bytes
    // that were signed.
    auto m = verify_signed_manifest(*document, key);
    ASSERT_TRUE(m.ok()) << m.error();
    EXPECT_EQ(m->files.at(0).size, 5u);
}

TEST_F(SignedManifests, ASignedTextThatIsNoManifestIsRefusedAfterTheSignature) {
    const std::pair<std::string, std::string> cases[] = {
        {R"({"protocol":37,"files":[["a",1.5,"x"]]})",
         "manifest: files[0].size: 1.5 is not a plain integer, expected an unsigned 64-bit integer"},
        {R"({"protocol":37,"files":[["a",-1,"x"]]})",
         "manifest: files[0].size: -1 is negative, expected an unsigned 64-bit integer"},
        {R"({"protocol":37})", "manifest: missing field `files`"},
    };
    for (const auto& [manifest_text, error] : cases) {
        auto r = verify_signed_manifest(signed_text(manifest_text), key);
        ASSERT_FALSE(r.ok());
        // Reader errors come back with "manifest: " in front, which tells a fault inside the
        // signed text from one in the document around it.
        EXPECT_EQ(r.error(), error);
        // The signature is checked first: unsigned, the same text is only a mismatch.
        auto unsigned_text = verify_signed_manifest({manifest_text, signed_text(text).signature}, key);
        ASSERT_FALSE(unsigned_text.ok());
        EXPECT_EQ(unsigned_text.error(), kSignatureMismatch);
    }
}

TEST(BuildKey, TextsThatSelectAKey) {
    const PublicKey development = ed25519::public_key_from_seed(development_seed());
    const std::string rfc_key = kRfcVectors[0].public_key;
    std::string upper = rfc_key;
    std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);

    EXPECT_EQ(public_key_from_build_text(""), development);
    EXPECT_EQ(public_key_from_build_text(" \t\r\n"), development);
    // Blanks around the key are trimmed, unlike in a signature, where a trailing line feed is
    // refused.
    EXPECT_EQ(public_key_from_build_text("  " + rfc_key + "\n"), key_of(rfc_key));
    EXPECT_EQ(public_key_from_build_text(upper), key_of(rfc_key));
    EXPECT_EQ(public_key_from_build_text(kIdentity), key_of(kIdentity));  // small order, still a point

    // The build's own key: a release build trusts its key and never the development key.
    std::string_view built = BUILD_MANIFEST_KEY;
    // A build text of nothing but blanks counts as no release key, in line with the fallback to
    // the development key checked above.
    EXPECT_EQ(has_release_key(), built.find_first_not_of(" \t\r\n") != std::string_view::npos);
    EXPECT_EQ(manifest_public_key(), public_key_from_build_text(built));
    // Holds in both directions, so the test also fails for a build whose key text spells out the
    // development key.
    EXPECT_EQ(manifest_public_key() == development, !has_release_key());
}

TEST(BuildKeyDeathTest, AnInvalidBuildKeyStopsTheProgram) {
    const std::string rfc_key = kRfcVectors[0].public_key;
    // The first two are 31 and 33 bytes long. The third has 64 characters, but x is no hex digit.
    // The rest are 32 proper bytes that do not decode to a point.
    const std::string cases[] = {
        rfc_key.substr(0, 62),
        rfc_key + "00",
        "0x" + rfc_key.substr(2),
        "02" + std::string(62, '0'),  // y = 2 is not on the curve
        kIdentityAboveP,
        kIdentitySigned,
    };
    for (const auto& text : cases) {
        // The statement runs in a child process, so the loop survives each death. The child must
        // exit with an error and print this message to stderr; stopping for another reason fails
        // the case.
        EXPECT_DEATH((void)public_key_from_build_text(text),
                     "TOVEL_MANIFEST_PUBKEY must be an Ed25519 public key, 64 hex digits")
            << text;
    }
}

}  // namespace
