// The signed patch manifest: its records and their strict JSON readers, signature verification
// with the build's key, file digests, the patch service's and the web site's addresses, which
// manifest paths are installed where, and the walk that lists installed files as manifest records.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "patchkit/digest.hpp"
#include "patchkit/ed25519.hpp"

namespace patchkit::manifest {

// ---- Records -----------------------------------------------------------------------------------

// The account service's answer on the protocol it speaks.
struct VersionInfo {
    std::uint32_t protocol = 0;
    std::string download_url;
    bool operator==(const VersionInfo&) const = default;
};

// The patch service's document: a manifest's JSON text and the hex Ed25519 signature over it.
struct SignedManifest {
    std::string manifest;
    std::string signature;
    bool operator==(const SignedManifest&) const = default;
};

struct ManifestEntry {
    std::string path;  // relative, '/' separators
    std::uint64_t size = 0;
    std::string sha256;  // 64 lower-case hex digits in a well-formed manifest
    bool operator==(const ManifestEntry&) const = default;
};

struct Manifest {
    std::uint32_t protocol = 0;
    std::vector<ManifestEntry> files;
    bool operator==(const Manifest&) const = default;
};

// Each reader takes one JSON document: the record as an object (every field required, a field
// given twice refused, other keys skipped) or as an array of its field values in order.
// Errors: "missing field `x`", "duplicate field `x`", or a description of the fault, prefixed
// with where it lies when nested ("files[2]: missing field `sha256`").
base::Result<VersionInfo> read_version_info(std::string_view json);
base::Result<SignedManifest> read_signed_manifest(std::string_view json);
base::Result<Manifest> read_manifest(std::string_view json);

// ---- Verification ------------------------------------------------------------------------------

using ed25519::PublicKey;

inline constexpr std::string_view kSignatureMalformed = "the manifest's signature is malformed";
inline constexpr std::string_view kSignatureMismatch = "the manifest's signature does not match";
inline constexpr std::string_view kBadBuildKey = "TOVEL_MANIFEST_PUBKEY must be an Ed25519 public key, 64 hex digits";

// Checks the signature over the manifest text's exact bytes, and only then parses the text.
// Errors: kSignatureMalformed, kSignatureMismatch, or "manifest: " and the reader's error.
base::Result<Manifest> verify_signed_manifest(const SignedManifest& signed_manifest, const PublicKey& key);

// The key manifests must be signed with: the build's TOVEL_MANIFEST_PUBKEY, or, when that is
// empty, the development key. A build key that is not a valid key stops the program.
PublicKey manifest_public_key();

// Whether this is a release build: the build carries a manifest key.
bool has_release_key();

// The key a build-key text stands for (trimmed; empty selects the development key); any other
// text stops the program with kBadBuildKey on standard error. manifest_public_key uses it.
PublicKey public_key_from_build_text(std::string_view text);

// The fixed seed of the development key pair, with which development patch services sign.
const ed25519::Seed& development_seed();

// Hex decoding: two digits a byte, either case; nothing else accepted.
std::optional<std::vector<std::uint8_t>> decode_hex(std::string_view text);

// ---- Digests -----------------------------------------------------------------------------------

using digest::FileDigest;
using digest::file_digest;  // streamed from disk in chunks
using digest::is_sha256_hex;
using digest::Sha256;
using digest::sha256_hex;

// ---- Addresses ---------------------------------------------------------------------------------

// TOVEL_PATCH_URL when set and valid UTF-8 (even when empty), else the built-in address; every
// trailing '/' removed. Reads the environment on every call.
std::string patch_base_url();

// The host of the game's web site, the build's DM_WEB_HOST.
std::string_view web_host();

// The built-in download page: "https://{web host}/downloads".
std::string built_in_download_page();

// "{base}/manifest.signed.json"
std::string manifest_url(std::string_view base);

// "{base}/blobs/{sha256}", only for a digest of exactly 64 lower-case hex digits: any other text
// is refused rather than put into an address (the error names the fault, the caller the entry).
base::Result<std::string> blob_url(std::string_view base, const ManifestEntry& entry);

// ---- Install paths -----------------------------------------------------------------------------

// The operating system whose executables this build installs.
#ifdef _WIN32
inline constexpr std::string_view kThisSystem = "windows";
#else
inline constexpr std::string_view kThisSystem = "linux";
#endif

struct BinPath {
    std::string system;  // "windows" or "linux"
    std::string file_name;
    bool operator==(const BinPath&) const = default;
};

// "bin/{windows|linux}/{file name}": exactly three pieces, a file name that is not empty, "." or
// ".." and holds no '\'.
std::optional<BinPath> bin_path(std::string_view path);

// "data.pak", or "{audio|fonts|game|data|lang|maps|shaders}/..." with no empty, "." or ".." piece, no
// '\' and no leading '/'.
bool is_asset_path(std::string_view path);

struct InstallTarget {
    std::filesystem::path path;
    bool executable = false;  // an executable of this system: installed with its run bit
    bool operator==(const InstallTarget&) const = default;
};

// Where the launcher installs a manifest path: this system's executables into the install
// directory by file name, asset paths under "{install_dir}/assets/"; nothing for the other
// system's executables and for every other path.
std::optional<InstallTarget> install_path(const std::filesystem::path& install_dir, std::string_view path);

// Where the client installs a manifest path: asset paths under its assets folder, nothing else.
std::optional<std::filesystem::path> asset_install_path(const std::filesystem::path& assets_dir,
                                                        std::string_view path);

// Whether target lies strictly below root, by its text and on disk: no ".." leads out, and no
// existing component from below root down to target itself is a symbolic link. Check a path with
// it before writing or deleting there.
bool lies_within(const std::filesystem::path& root, const std::filesystem::path& target);

// ---- Installed files ---------------------------------------------------------------------------

// Appends a record for every regular file below folder, depth first in the order the file system
// lists each folder: its path relative to root ('/' separators, invalid UTF-8 shown as U+FFFD),
// its size and digest. Symbolic links are neither followed nor listed, nor are pipes, sockets
// or devices; a file outside root is skipped. Returns the first error met (listing a folder,
// reading an entry, reading a file), naming the path; records before it stay in the list.
// Digests are computed on every core.
base::Status scan_directory(const std::filesystem::path& root, const std::filesystem::path& folder,
                            std::vector<ManifestEntry>& list);

// When the manifest lists "data.pak": the loose files under assets "data", "lang", "maps" and
// "shaders" (real folders only) whose relative path the manifest does not list, for the caller to
// delete. Never fails: a walk error only shortens the list. Deletes nothing.
std::vector<std::filesystem::path> prune_loose_assets(const std::filesystem::path& assets_dir,
                                                      const Manifest& manifest);

}  // namespace patchkit::manifest
