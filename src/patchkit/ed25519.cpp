#include "patchkit/ed25519.hpp"

#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace patchkit::ed25519 {

namespace {

struct BnCtxFree {
    void operator()(BN_CTX* c) const { BN_CTX_free(c); }
};
struct PkeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct MdCtxFree {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};

// Decoding of RFC 8032, 5.1.3, as far as deciding whether it succeeds: x^2 = (y^2 - 1) / (d y^2 + 1)
// must have a root, by Euler's criterion.
bool decodes(const std::array<std::uint8_t, 32>& encoding) {
    std::unique_ptr<BN_CTX, BnCtxFree> owner(BN_CTX_new());
    BN_CTX* ctx = owner.get();
    if (!ctx) return false;
    BN_CTX_start(ctx);
    BIGNUM* p = BN_CTX_get(ctx);
    BIGNUM* y = BN_CTX_get(ctx);
    BIGNUM* d = BN_CTX_get(ctx);
    BIGNUM* t = BN_CTX_get(ctx);
    BIGNUM* u = BN_CTX_get(ctx);
    BIGNUM* v = BN_CTX_get(ctx);
    BIGNUM* x2 = BN_CTX_get(ctx);
    BIGNUM* e = BN_CTX_get(ctx);
    bool result = false;
    auto run = [&]() -> bool {
        if (!e) return false;
        // p = 2^255 - 19
        if (!BN_set_bit(p, 255) || !BN_sub_word(p, 19)) return false;
        std::array<std::uint8_t, 32> le = encoding;
        const bool x_negative = (le[31] >> 7) != 0;
        le[31] &= 0x7F;
        if (!BN_lebin2bn(le.data(), static_cast<int>(le.size()), y)) return false;
        if (BN_cmp(y, p) >= 0) return false;
        // d = -121665 / 121666 mod p
        if (!BN_set_word(t, 121666) || !BN_mod_inverse(d, t, p, ctx)) return false;
        if (!BN_set_word(t, 121665) || !BN_sub(t, p, t) || !BN_mod_mul(d, d, t, p, ctx)) return false;
        // u = y^2 - 1, v = d y^2 + 1
        if (!BN_mod_sqr(t, y, p, ctx)) return false;
        if (!BN_copy(u, t) || !BN_sub_word(u, 1) || !BN_nnmod(u, u, p, ctx)) return false;
        if (!BN_mod_mul(v, d, t, p, ctx) || !BN_add_word(v, 1) || !BN_nnmod(v, v, p, ctx)) return false;
        // v is never 0: -1/d is not a square.
        if (!BN_mod_inverse(t, v, p, ctx) || !BN_mod_mul(x2, u, t, p, ctx)) return false;
        if (BN_is_zero(x2)) return !x_negative;
        if (!BN_copy(e, p) || !BN_sub_word(e, 1) || !BN_rshift1(e, e)) return false;
        if (!BN_mod_exp(t, x2, e, p, ctx)) return false;
        return BN_is_one(t) != 0;
    };
    result = run();
    BN_CTX_end(ctx);
    return result;
}

}  // namespace

bool decodes_as_point(const PublicKey& key) { return decodes(key.bytes); }

bool verify(const Signature& signature, std::string_view message, const PublicKey& key) {
    // The library's own decoding also takes y at or above the prime and a signed zero x; the
    // RFC refuses both, so the key is decoded here first.
    if (!decodes_as_point(key)) return false;
    std::unique_ptr<EVP_PKEY, PkeyFree> pkey(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.bytes.data(), key.bytes.size()));
    std::unique_ptr<EVP_MD_CTX, MdCtxFree> md(EVP_MD_CTX_new());
    bool ok = pkey && md && EVP_DigestVerifyInit(md.get(), nullptr, nullptr, nullptr, pkey.get()) == 1 &&
              EVP_DigestVerify(md.get(), signature.data(), signature.size(),
                               reinterpret_cast<const unsigned char*>(message.data()), message.size()) == 1;
    ERR_clear_error();
    return ok;
}

PublicKey public_key_from_seed(const Seed& seed) {
    PublicKey key;
    std::unique_ptr<EVP_PKEY, PkeyFree> pkey(
        EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, seed.data(), seed.size()));
    std::size_t len = key.bytes.size();
    if (!pkey || EVP_PKEY_get_raw_public_key(pkey.get(), key.bytes.data(), &len) != 1 || len != key.bytes.size()) {
        // Only when memory runs out; no key is better than a made-up one.
        std::fputs("ed25519: cannot derive a public key\n", stderr);
        std::abort();
    }
    return key;
}

}  // namespace patchkit::ed25519
