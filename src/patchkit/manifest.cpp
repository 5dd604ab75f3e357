/*
 * Reads and verifies signed manifests, forms the patch service's addresses, and decides which
 * manifest paths are installed and where. The signed document carries the manifest as text beside
 * its signature; the signature is checked over that text, and only then is the text parsed. A path
 * from a manifest must fit one of two accepted shapes, program or asset, before it is joined to a
 * local folder, and lies_within compares a finished target with what is on disk. The remaining
 * functions list installed files and pick out the loose ones a data pack replaced.
 */
#include "patchkit/manifest.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <unordered_set>

#include "os/env.hpp"
#include "patchkit/build_settings.hpp"
#include "patchkit/json_reader.hpp"
#include "patchkit/walk.hpp"

namespace patchkit::json_reader {

using patchkit::manifest::Manifest;
using patchkit::manifest::ManifestEntry;
using patchkit::manifest::SignedManifest;
using patchkit::manifest::VersionInfo;

// The order of fields matters here and in the tables below, because a record may also arrive as a
// bare array of its values: protocol first, then download_url. Every listed field is required.
template <>
struct Fields<VersionInfo> {
    static constexpr std::array list{field<&VersionInfo::protocol>("protocol"),
                                     field<&VersionInfo::download_url>("download_url")};
};

template <>
struct Fields<SignedManifest> {
    // The manifest is read as a string holding JSON, not as a nested object, so the exact text
    // that was signed is kept for the signature check.
    static constexpr std::array list{field<&SignedManifest::manifest>("manifest"),
                                     field<&SignedManifest::signature>("signature")};
};

template <>
struct Fields<ManifestEntry> {
    static constexpr std::array list{field<&ManifestEntry::path>("path"), field<&ManifestEntry::size>("size"),
                                     field<&ManifestEntry::sha256>("sha256")};
};

template <>
struct Fields<Manifest> {
    // Reading files goes through the ManifestEntry table, which therefore has to be specialised
    // above. A bad size in the third entry is reported at "files[2].size".
    static constexpr std::array list{field<&Manifest::protocol>("protocol"), field<&Manifest::files>("files")};
};

}  // namespace patchkit::json_reader

namespace patchkit::manifest {

namespace fs = std::filesystem;

// ---- Records -----------------------------------------------------------------------------------

base::Result<VersionInfo> read_version_info(std::string_view json) {
    return json_reader::read_document<VersionInfo>(json);
}

base::Result<SignedManifest> read_signed_manifest(std::string_view json) {
    return json_reader::read_document<SignedManifest>(json);
}

base::Result<Manifest> read_manifest(std::string_view json) { return json_reader::read_document<Manifest>(json); }

// ---- Verification ------------------------------------------------------------------------------

namespace {

// Readable on purpose: it is no secret, and development patch services sign with it.
constexpr char kDevelopmentSeedText[] = "dunmarsh-development-seed-000001";
// The array also counts its closing NUL, hence the minus one. development_seed copies the
// characters themselves as the seed's bytes.
static_assert(sizeof(kDevelopmentSeedText) - 1 == 32);

// Returns a view into s, so the text must outlive it. For "  ab\n", b is 2 and e is 3, which gives
// the two characters "ab".
std::string_view trim(std::string_view s) {
    constexpr std::string_view kSpace = " \t\n\r\f\v";
    std::size_t b = s.find_first_not_of(kSpace);
    if (b == std::string_view::npos) return {};
    std::size_t e = s.find_last_not_of(kSpace);
    return s.substr(b, e - b + 1);
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

// Takes digits of either case: "4f" becomes 4 << 4 | 15, which is 79. Empty text gives an empty
// vector rather than none, so callers have to check the length they need.
std::optional<std::vector<std::uint8_t>> decode_hex(std::string_view text) {
    if (text.size() % 2 != 0) return std::nullopt;
    std::vector<std::uint8_t> out(text.size() / 2);
    for (std::size_t i = 0; i < out.size(); ++i) {
        int hi = hex_digit(text[2 * i]);
        int lo = hex_digit(text[2 * i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out[i] = static_cast<std::uint8_t>(hi << 4 | lo);
    }
    return out;
}

// Expects the signature as 128 hex digits. The three kinds of failure stay distinguishable: a
// malformed signature, one that does not match, and a correctly signed text that is no manifest,
// whose error starts with "manifest: ".
base::Result<Manifest> verify_signed_manifest(const SignedManifest& signed_manifest, const PublicKey& key) {
    const std::string& text = signed_manifest.signature;
    if (text.size() % 2 != 0) return base::error(std::string(kSignatureMalformed));
    auto bytes = decode_hex(text);
    if (!bytes || bytes->size() != 64) return base::error(std::string(kSignatureMalformed));
    ed25519::Signature signature;
    std::copy(bytes->begin(), bytes->end(), signature.begin());
    // Runs over the text as received and before it is parsed; parsing and writing it out again
    // first could change bytes and break the match.
    if (!ed25519::verify(signature, signed_manifest.manifest, key)) return base::error(std::string(kSignatureMismatch));

    auto manifest = read_manifest(signed_manifest.manifest);
    if (!manifest) return base::error("manifest: " + manifest.error());
    return manifest;
}

const ed25519::Seed& development_seed() {
    static const ed25519::Seed seed = [] {
        ed25519::Seed s{};
        std::copy_n(kDevelopmentSeedText, s.size(), s.begin());
        return s;
    }();
    return seed;
}

// Blank text selects the development key. Other text must be the key in hex; if it is not, the
// process ends instead of falling back to the development key.
PublicKey public_key_from_build_text(std::string_view text) {
    std::string_view trimmed = trim(text);
    if (trimmed.empty()) return ed25519::public_key_from_seed(development_seed());
    auto bytes = decode_hex(trimmed);
    PublicKey key;
    if (bytes && bytes->size() == key.bytes.size()) {
        std::copy(bytes->begin(), bytes->end(), key.bytes.begin());
        // The right length is not enough, since not every 32-byte value encodes a point on the
        // curve.
        if (ed25519::decodes_as_point(key)) return key;
    }
    // A fault of the build itself: no manifest can be trusted, so nothing may go on.
    std::fprintf(stderr, "%.*s\n", static_cast<int>(kBadBuildKey.size()), kBadBuildKey.data());
    std::abort();
}

PublicKey manifest_public_key() { return public_key_from_build_text(build_settings::kManifestPublicKey); }

// Trims as public_key_from_build_text does, so that both agree on what counts as blank.
bool has_release_key() { return !trim(build_settings::kManifestPublicKey).empty(); }

// ---- Addresses ---------------------------------------------------------------------------------

std::string patch_base_url() {
    // The environment variable replaces the whole base, scheme and path included. Trailing slashes
    // are then dropped because manifest_url and blob_url add their own.
    std::string base = os::env::text("TOVEL_PATCH_URL").value_or(
        std::string("https://") + build_settings::kPatchHost + "/releases/patch");
    while (!base.empty() && base.back() == '/') base.pop_back();
    return base;
}

std::string_view web_host() { return build_settings::kWebHost; }

std::string built_in_download_page() { return std::string("https://") + build_settings::kWebHost + "/downloads"; }

std::string manifest_url(std::string_view base) { return std::string(base) + "/manifest.signed.json"; }

base::Result<std::string> blob_url(std::string_view base, const ManifestEntry& entry) {
    // The digest becomes part of the address, so this check also keeps slashes and other
    // characters out of it. Upper-case digits are refused too.
    if (!is_sha256_hex(entry.sha256)) {
        return base::error("the manifest's digest is not 64 lower-case hex digits");
    }
    return std::string(base) + "/blobs/" + entry.sha256;
}

// ---- Install paths -----------------------------------------------------------------------------

namespace {

// Keeps empty pieces: "a//b" gives "a", "" and "b", and "a/" ends with an empty one. The checks
// below rely on this to refuse such paths. The pieces are views into path.
std::vector<std::string_view> pieces(std::string_view path) {
    std::vector<std::string_view> out;
    for (std::size_t start = 0;;) {
        std::size_t slash = path.find('/', start);
        if (slash == std::string_view::npos) {
            out.push_back(path.substr(start));
            return out;
        }
        out.push_back(path.substr(start, slash - start));
        start = slash + 1;
    }
}

bool is_asset_folder(std::string_view piece) {
    return piece == "audio" || piece == "fonts" || piece == "game" || piece == "data" || piece == "lang" ||
           piece == "maps" || piece == "shaders";
}

// A file system name cannot hold a NUL: such a path would be cut short and name another file.
bool holds_nul(std::string_view path) { return path.find('\0') != std::string_view::npos; }

}  // namespace

// Accepts exactly three pieces: "bin/linux/tool" gives the system "linux" and the file name
// "tool", while "bin/linux/sub/tool" gives none. The backslash is refused because Windows treats
// it as a separator.
std::optional<BinPath> bin_path(std::string_view path) {
    auto p = pieces(path);
    if (p.size() != 3 || p[0] != "bin" || (p[1] != "windows" && p[1] != "linux")) return std::nullopt;
    std::string_view name = p[2];
    if (name.empty() || name == "." || name == ".." || name.find('\\') != std::string_view::npos) return std::nullopt;
    return BinPath{std::string(p[1]), std::string(name)};
}

// Apart from the data pack, a path needs a known first folder and at least one piece below it.
// "maps/a.map" passes; "maps", "maps//a" and "maps/../a" do not. The callers that join the result
// to a folder depend on the refusal of "..".
bool is_asset_path(std::string_view path) {
    if (path == "data.pak") return true;
    if (path.starts_with('/') || path.find('\\') != std::string_view::npos) return false;
    auto p = pieces(path);
    if (p.size() < 2 || !is_asset_folder(p[0])) return false;
    return std::none_of(p.begin(), p.end(), [](std::string_view s) { return s.empty() || s == "." || s == ".."; });
}

// A program loses its "bin/<system>" prefix and lands directly in install_dir, and only when it is
// for this system. An asset keeps its whole path below "assets".
std::optional<InstallTarget> install_path(const fs::path& install_dir, std::string_view path) {
    if (holds_nul(path)) return std::nullopt;
    if (auto bin = bin_path(path)) {
        if (bin->system != kThisSystem) return std::nullopt;
        return InstallTarget{install_dir / bin->file_name, true};
    }
    if (is_asset_path(path)) return InstallTarget{install_dir / "assets" / fs::path(path), false};
    return std::nullopt;
}

// assets_dir already is the asset folder, so nothing is put in between. Program paths give none,
// since "bin" is no asset folder.
std::optional<fs::path> asset_install_path(const fs::path& assets_dir, std::string_view path) {
    if (holds_nul(path) || !is_asset_path(path)) return std::nullopt;
    return assets_dir / fs::path(path);
}

// Compares the paths as text first, then walks from root down to the target on disk and refuses a
// symbolic link at any step, the target included. Root itself may be a link. With root "/g", the
// target "/g/maps/../../x" normalises to "/x", whose relative path starts with ".." and is
// refused.
bool lies_within(const fs::path& root, const fs::path& target) {
    fs::path rel = target.lexically_normal().lexically_relative(root.lexically_normal());
    // Empty means there is no relative path between the two, and "." means the target is root
    // itself.
    if (rel.empty() || rel == ".") return false;
    fs::path at = root;
    for (const auto& part : rel) {
        if (part == "..") return false;
        if (part.empty() || part == ".") continue;
        at /= part;
        std::error_code ec;
        // Looks at the entry itself; fs::status would follow a link and hide it.
        fs::file_status status = fs::symlink_status(at, ec);
        // Has to be tested before ec, because a missing entry may set ec as well.
        if (status.type() == fs::file_type::not_found) return true;  // nothing further can lead away
        if (ec || fs::is_symlink(status)) return false;
    }
    return true;
}

// ---- Installed files ---------------------------------------------------------------------------

base::Status scan_directory(const fs::path& root, const fs::path& folder, std::vector<ManifestEntry>& list) {
    std::vector<walk::Found> found;
    base::Status status = walk::scan(root, folder, found);
    list.reserve(list.size() + found.size());
    // Appends to what the list already holds. Whatever the walk found is added even when it
    // failed, so the caller must look at the status to know whether the list is complete.
    for (auto& f : found) list.push_back(ManifestEntry{std::move(f.relative), f.digest.size, std::move(f.digest.sha256)});
    return status;
}

// Only lists the files; deleting them is up to the caller. If the manifest lists data.pak and
// lang/a.txt, and the disk holds lang/a.txt and lang/b.txt, just lang/b.txt is returned. Without
// data.pak in the manifest nothing is walked and the list is empty.
std::vector<fs::path> prune_loose_assets(const fs::path& assets_dir, const Manifest& manifest) {
    std::vector<fs::path> out;
    auto listed = [&](std::string_view path) {
        return std::any_of(manifest.files.begin(), manifest.files.end(),
                           [&](const ManifestEntry& e) { return e.path == path; });
    };
    if (!listed("data.pak")) return out;

    std::vector<walk::Found> found;
    // Loose files in the other asset folders, such as audio and fonts, are not candidates even
    // when the manifest does not list them.
    for (const char* name : {"data", "lang", "maps", "shaders"}) {
        fs::path folder = assets_dir / name;
        std::error_code ec;
        // A link in place of the folder is not followed: it may lead anywhere.
        if (!fs::is_directory(fs::symlink_status(folder, ec))) continue;
        (void)walk::scan(assets_dir, folder, found);  // a failed walk only shortens the list
    }

    // Holds views into the manifest's own strings, which stay in place for the whole call.
    std::unordered_set<std::string_view> paths;
    for (const auto& e : manifest.files) paths.insert(e.path);
    for (auto& f : found) {
        // The path found on disk, not one rebuilt from the record's text: a name that is not
        // valid UTF-8 or holds '\' would otherwise name some other file.
        if (!paths.contains(f.relative)) out.push_back(std::move(f.path));
    }
    return out;
}

}  // namespace patchkit::manifest
