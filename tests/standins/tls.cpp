/*
 * Builds a two-certificate chain on new P-256 keys, a self-signed authority and a loopback server
 * certificate signed by it, and writes it out as PEM. The authority comes first because its
 * certificate and key are needed to make the server's. Failures travel up as a null certificate or
 * false and become an error result; files written before one stay in the directory. The
 * authority's key is never written, so nothing more can be signed once the call returns.
 */
#include "tls.hpp"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <memory>

namespace standins::tls {
namespace {

// One deleter for all three types, chosen by overload. unique_ptr skips it for null, so a failed
// fopen never reaches fclose.
struct Free {
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
    void operator()(X509* p) const { X509_free(p); }
    void operator()(FILE* f) const { std::fclose(f); }
};
using Key = std::unique_ptr<EVP_PKEY, Free>;
using Cert = std::unique_ptr<X509, Free>;

bool add_ext(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // Gives the extension code both certificates: "hash" is computed from the subject's public
    // key, and "keyid:always" copies the issuer's key identifier, so the issuer must already have
    // one.
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (!ext) return false;
    bool ok = X509_add_ext(cert, ext, -1) == 1;
    // X509_add_ext stores a copy, so this one is still ours to free.
    X509_EXTENSION_free(ext);
    return ok;
}

Cert make_cert(EVP_PKEY* key, const char* cn, long serial, X509* issuer, EVP_PKEY* issuer_key, bool ca) {
    Cert cert(X509_new());
    // The field counts from zero: 2 means X.509 v3, the version that allows extensions.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 7 * 24 * 3600);
    X509_set_pubkey(cert.get(), key);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(cn), -1, -1, 0);
    // With no issuer the certificate names itself, so its subject must be set before this, and
    // `issuer_key` must be its own key.
    X509* signer = issuer ? issuer : cert.get();
    X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
    bool ok = true;
    if (ca) {
        ok = add_ext(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE") &&
             add_ext(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign") &&
             add_ext(cert.get(), signer, NID_subject_key_identifier, "hash");
    } else {
        ok = add_ext(cert.get(), signer, NID_basic_constraints, "CA:FALSE") &&
             add_ext(cert.get(), signer, NID_subject_alt_name, "IP:127.0.0.1,IP:::1,DNS:localhost") &&
             add_ext(cert.get(), signer, NID_ext_key_usage, "serverAuth") &&
             add_ext(cert.get(), signer, NID_authority_key_identifier, "keyid:always");
    }
    // Signing comes last because the signature covers every field set above.
    if (!ok || X509_sign(cert.get(), issuer_key, EVP_sha256()) == 0) return nullptr;
    return cert;
}

bool write_cert(const std::filesystem::path& path, X509* cert) {
    std::unique_ptr<FILE, Free> f(std::fopen(path.c_str(), "wb"));
    return f && PEM_write_X509(f.get(), cert) == 1;
}

}  // namespace

base::Result<Pki> make_test_pki(const std::filesystem::path& dir) {
    Key ca_key(EVP_EC_gen("P-256"));
    Key server_key(EVP_EC_gen("P-256"));
    if (!ca_key || !server_key) return base::error("cannot make test keys");
    Cert ca = make_cert(ca_key.get(), "Dunmarsh test CA", 1, nullptr, ca_key.get(), true);
    if (!ca) return base::error("cannot make the test CA");
    Cert server = make_cert(server_key.get(), "127.0.0.1", 2, ca.get(), ca_key.get(), false);
    if (!server) return base::error("cannot make the test server certificate");
    Pki pki{dir / "ca.pem", dir / "server.pem", dir / "server.key"};
    if (!write_cert(pki.ca_cert, ca.get()) || !write_cert(pki.server_cert, server.get()))
        return base::error("cannot write the test certificates");
    std::unique_ptr<FILE, Free> f(std::fopen(pki.server_key.c_str(), "wb"));
    if (!f || PEM_write_PrivateKey(f.get(), server_key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1)
        return base::error("cannot write the test key");
    return pki;
}

}  // namespace standins::tls
