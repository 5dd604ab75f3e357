// Bringing installed files in line with a manifest: which entries differ from their installed
// file, replacing one with its content from the patch service (streamed into a side file while
// it is hashed, checked against the entry, flushed, then renamed into place), and deleting the
// loose assets a data pack replaced; and keeping the signed manifest an installation last matched,
// to look for missing files by while no patch service answers. The client's start-up check and
// the launcher's update check
// both go through it, and each words the outcome its own way.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.hpp"
#include "http/client.hpp"
#include "patchkit/manifest.hpp"

namespace patchkit::install {

// ---- What differs ------------------------------------------------------------------------------

// Where an installer puts a manifest path; none for a path it does not install
// (manifest::install_path for the launcher, manifest::asset_install_path for the client).
using Where = std::function<std::optional<manifest::InstallTarget>(std::string_view path)>;

struct Stale {
    const manifest::ManifestEntry* entry;  // into the list scanned, which must outlive this
    manifest::InstallTarget target;
};

// The entries that `where` installs whose installed file is missing, unreadable, of another size
// or of another content, in manifest order. Sizes decide without reading; the files whose size
// matches are digested on every core.
[[nodiscard]] std::vector<Stale> stale_files(const std::vector<manifest::ManifestEntry>& files, const Where& where);

// The entries that `where` installs whose installed file is missing, unreadable or of another
// size, in manifest order, reading no file: the quick look for when no repair can follow (the
// client starting while the patch service is out of reach), where digesting every file would
// hold up the start.
[[nodiscard]] std::vector<Stale> missing_files(const std::vector<manifest::ManifestEntry>& files, const Where& where);

// ---- The manifest last verified ---------------------------------------------------------------

// The file, in the folder the check installs into, that keeps the signed manifest the
// installation last matched. Not an asset path, so no manifest can list it.
inline constexpr std::string_view kKeptManifest = "manifest.verified.json";

// Keeps `signed_json`, a signed manifest document whose signature the caller has verified, at
// `path` (written under a second name, flushed and renamed); writes nothing when the file already
// holds exactly it. The error names the file.
base::Status keep_manifest(const std::filesystem::path& path, std::string_view signed_json);

// The manifest kept at `path`, its signature checked again with `key` (the file lies on the
// player's disk, where anything may have changed it): none when no file is there; an error naming
// the file when it cannot be read, is no signed manifest or its signature does not verify.
base::Result<std::optional<manifest::Manifest>> kept_manifest(const std::filesystem::path& path,
                                                              const manifest::PublicKey& key);

// ---- Loose assets ------------------------------------------------------------------------------

// Deletes each of `paths` that lies within root (manifest::lies_within: a folder that became a
// symbolic link since the paths were listed cannot lead the deletion elsewhere). Returns those
// deleted; one that cannot be deleted is passed over.
std::vector<std::filesystem::path> remove_within(const std::filesystem::path& root,
                                                 const std::vector<std::filesystem::path>& paths);

// Deletes the loose assets a data pack replaced (manifest::prune_loose_assets) inside assets_dir;
// returns those deleted.
std::vector<std::filesystem::path> remove_loose_assets(const std::filesystem::path& assets_dir,
                                                       const manifest::Manifest& manifest);

// ---- Replacing one file ------------------------------------------------------------------------

// Where a downloaded file goes and how.
struct Placement {
    Placement(std::filesystem::path root_dir, std::filesystem::path target_file)
        : root(std::move(root_dir)), target(std::move(target_file)) {}

    // The target must lie strictly below root, also on disk (manifest::lies_within): a symbolic
    // link below root cannot lead the write elsewhere.
    std::filesystem::path root;
    std::filesystem::path target;
    // Installed with mode 0755 whatever a side file left over from before had; otherwise the side
    // file is created 0644 (before the umask).
    bool executable = false;
    // The side file: the target with this extension (side_path).
    std::string_view side_extension = "patching";
    // When not empty, the file in place is first renamed to this extension and left there, for a
    // running program that may be renamed but not overwritten; an older file of that name goes,
    // and a missing target is no fault.
    std::string_view previous_extension;
};

// The step that failed, with what `Outcome::path` and `Outcome::cause` then hold.
enum class Fault : std::uint8_t {
    None,
    BadAddress,  // the entry's digest cannot form a blob address; cause: why
    Outside,     // the target leads outside root; path: the target
    NoFolder,    // the target's folder could not be created; path: the folder; cause
    Write,       // the side file could not be created, written, flushed or given its mode; path: it; cause
    Download,    // the request failed (error status, transport, stall, stop, larger than the limit); cause
    Damaged,     // the bytes that arrived are not the entry's size and digest
    Install,     // the rename into place failed; path: the target; cause
};

struct [[nodiscard]] Outcome {
    Fault fault = Fault::None;
    std::filesystem::path path;
    std::string cause;  // the system's, the transfer's or the address check's message

    bool ok() const { return fault == Fault::None; }
    bool operator==(const Outcome&) const = default;
};

// Receives the bytes of this file received so far, after each piece written.
using Progress = std::function<void(std::uint64_t received)>;

// Fetches "{patch_base}/blobs/{entry.sha256}" into the side file, stopping at more bytes than the
// entry lists (Damaged), then checks size and digest, flushes the file, renames it over the target
// and flushes the folder. Creates the target's folder when missing. An entry listed larger than
// max_bytes is refused unfetched (Download, "the file is larger than {max_bytes >> 20} MiB").
// Needs a client used by this thread alone; its stop token ends a download under way (Download,
// http::client::kStopped).
// On any failure the side file it made is removed and the file in place is left as it was (a file
// moved aside for previous_extension is moved back); nothing is said anywhere: the caller words it.
[[nodiscard]] Outcome replace_file(http::client::Client& client, std::string_view patch_base,
                                   const manifest::ManifestEntry& entry, const Placement& placement,
                                   std::uint64_t max_bytes, const Progress& progress = {});

// The file's second name: its extension replaced by `extension` (added when it has none).
[[nodiscard]] std::filesystem::path side_path(const std::filesystem::path& target, std::string_view extension);

}  // namespace patchkit::install
