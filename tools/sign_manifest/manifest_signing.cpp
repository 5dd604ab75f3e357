/*
 * Turns a folder into a manifest and signs the manifest's exact JSON text with Ed25519. A folder
 * scan gives a sorted file list, which is serialised once; that string is both signed and kept,
 * then wrapped with its hex signature in an outer JSON object. Since the signature covers bytes
 * and not fields, any change to field order, spacing or sorting changes it.
 */
#include "sign_manifest/manifest_signing.hpp"

#include <openssl/evp.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <nlohmann/json.hpp>

namespace manifest_signing {

namespace {

struct PkeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct MdCtxFree {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};

// An indent of -1 gives one line without spacing. Bytes that are not valid UTF-8, as a file name
// may hold, become the replacement character instead of throwing.
std::string dump(const nlohmann::ordered_json& j) {
    return j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace

base::Result<Seed> seed_from_hex(std::string_view text) {
    constexpr std::string_view kSpace = " \t\r\n";
    std::size_t b = text.find_first_not_of(kSpace);
    std::size_t e = text.find_last_not_of(kSpace);
    // Text of whitespace alone has no first character to find and becomes an empty view, which the
    // size check refuses. For " ab\n", b is 1 and e is 2, so two characters are kept.
    std::string_view trimmed = b == std::string_view::npos ? std::string_view{} : text.substr(b, e - b + 1);
    auto bytes = patchkit::manifest::decode_hex(trimmed);
    Seed seed{};
    if (!bytes || bytes->size() != seed.size()) return base::error("a seed is 64 hex digits");
    std::copy(bytes->begin(), bytes->end(), seed.begin());
    return seed;
}

patchkit::ed25519::Signature sign(const Seed& seed, std::string_view message) {
    patchkit::ed25519::Signature signature{};
    std::unique_ptr<EVP_PKEY, PkeyFree> key(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, seed.data(), seed.size()));
    std::unique_ptr<EVP_MD_CTX, MdCtxFree> md(EVP_MD_CTX_new());
    std::size_t len = signature.size();
    // Ed25519 hashes internally, so no digest is named and the message goes through in a single
    // call. len enters as the buffer's capacity.
    if (!key || !md || EVP_DigestSignInit(md.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
        EVP_DigestSign(md.get(), signature.data(), &len, reinterpret_cast<const unsigned char*>(message.data()),
                       message.size()) != 1) {
        std::fputs("sign_manifest: the signing library failed\n", stderr);
        // The return type has no room for an error, so stopping here keeps a blank signature from
        // reaching a caller.
        std::abort();
    }
    return signature;
}

std::string manifest_json(const Manifest& manifest) {
    nlohmann::ordered_json files = nlohmann::ordered_json::array();
    for (const auto& f : manifest.files) {
        files.push_back({{"path", f.path}, {"size", f.size}, {"sha256", f.sha256}});
    }
    return dump({{"protocol", manifest.protocol}, {"files", std::move(files)}});
}

std::string signed_manifest_json(const SignedManifest& signed_manifest) {
    // The manifest goes in as a JSON string, not a nested object, so parsing the outer document
    // gives back the very text that was signed.
    return dump({{"manifest", signed_manifest.manifest}, {"signature", signed_manifest.signature}});
}

SignedManifest sign_manifest(const Manifest& manifest, const Seed& seed) {
    SignedManifest out;
    out.manifest = manifest_json(manifest);
    out.signature = patchkit::digest::to_hex(sign(seed, out.manifest));
    return out;
}

base::Result<Manifest> manifest_of_folder(const std::filesystem::path& folder, std::uint32_t protocol) {
    Manifest manifest;
    manifest.protocol = protocol;
    auto status = patchkit::manifest::scan_directory(folder, folder, manifest.files);
    if (!status) return std::move(status).take_error();
    std::sort(manifest.files.begin(), manifest.files.end(),
              [](const auto& a, const auto& b) { return a.path < b.path; });
    return manifest;
}

}  // namespace manifest_signing
