// Replacing one installed file with a manifest entry's content from the patch service: streamed
// into a side file while it is hashed, checked against the entry, flushed, then renamed into
// place. The client's start-up check and the launcher's update check both install through it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "http/client.hpp"
#include "patchkit/manifest.hpp"

namespace patchkit::install {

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
