// Installed files against a manifest: the scan for what differs (and the quicker one for what is
// missing), one file from the patch service into place (side file, digest check, flush, rename),
// the manifest kept after a verified check, and the pruning of loose assets.
#include "patchkit/install.hpp"

#include <optional>
#include <system_error>

#include "os/files.hpp"

namespace patchkit::install {
namespace fs = std::filesystem;

namespace {

Outcome failed(Fault fault, fs::path path = {}, std::string cause = {}) {
    return Outcome{fault, std::move(path), std::move(cause)};
}

// Why the sink stopped a download before its end.
enum class Stop : std::uint8_t { None, Longer, Write };

}  // namespace

// Works in two passes: sizes are compared first, and only files whose size matches are read and
// digested. Entries for which where gives no target are left out. The results point into files, so
// that vector must outlive them.
std::vector<Stale> stale_files(const std::vector<manifest::ManifestEntry>& files, const Where& where) {
    std::vector<Stale> all;
    std::vector<bool> differs;
    std::vector<fs::path> to_digest;
    std::vector<std::uint64_t> sizes;
    std::vector<std::size_t> digest_of;
    for (const auto& e : files) {
        auto target = where(e.path);
        if (!target) continue;
        std::error_code ec;
        const auto size = fs::file_size(target->path, ec);
        // A file whose size cannot be read, such as a missing one, counts as differing.
        const bool other_size = ec || size != e.size;
        if (!other_size) {
            // Remembers which place in all each digest belongs to. If the second of three files
            // has the wrong size, digest_of holds 0 and 2, and digests[1] settles differs[2].
            digest_of.push_back(all.size());
            to_digest.push_back(target->path);
            sizes.push_back(size);
        }
        all.push_back({&e, std::move(*target)});
        differs.push_back(other_size);
    }
    const auto digests = digest::file_digests(to_digest, sizes);
    for (std::size_t i = 0; i < digests.size(); ++i)
        differs[digest_of[i]] = !digests[i] || digests[i]->sha256 != all[digest_of[i]].entry->sha256;
    std::vector<Stale> out;
    // Walking all in order keeps the result in the manifest's order, whichever pass found the
    // difference.
    for (std::size_t i = 0; i < all.size(); ++i)
        if (differs[i]) out.push_back(std::move(all[i]));
    return out;
}

// Reads no contents, so a file altered without a change of size is not reported; stale_files finds
// those.
std::vector<Stale> missing_files(const std::vector<manifest::ManifestEntry>& files, const Where& where) {
    std::vector<Stale> out;
    for (const auto& e : files) {
        auto target = where(e.path);
        if (!target) continue;
        std::error_code ec;
        const auto size = fs::file_size(target->path, ec);
        if (ec || size != e.size) out.push_back({&e, std::move(*target)});
    }
    return out;
}

base::Status keep_manifest(const fs::path& path, std::string_view signed_json) {
    // An identical copy is left alone, which spares a write and a flush. A file that is absent or
    // cannot be read simply goes on to the write.
    if (auto held = os::files::read_all(path); held && *held == signed_json) return {};
    return os::files::write_atomic(path, signed_json);
}

// An empty optional means nothing is kept at path. A file that is there but cannot be read, parsed
// or verified is an error, so callers can tell the two apart.
base::Result<std::optional<manifest::Manifest>> kept_manifest(const fs::path& path, const manifest::PublicKey& key) {
    std::error_code ec;
    // symlink_status looks at the link itself, so a link to nowhere counts as present and shows up
    // as a read error, not as no manifest.
    if (!fs::exists(fs::symlink_status(path, ec))) return std::optional<manifest::Manifest>{};
    auto text = os::files::read_all(path);
    if (!text) return base::error(path.string() + ": " + text.error());
    auto signed_manifest = manifest::read_signed_manifest(*text);
    if (!signed_manifest) return base::error(path.string() + ": " + signed_manifest.error());
    auto verified = manifest::verify_signed_manifest(*signed_manifest, key);
    if (!verified) return base::error(path.string() + ": " + verified.error());
    return std::optional<manifest::Manifest>(std::move(*verified));
}

std::vector<fs::path> remove_within(const fs::path& root, const std::vector<fs::path>& paths) {
    std::vector<fs::path> removed;
    for (const auto& path : paths) {
        // Paths outside root are skipped without an error.
        if (!manifest::lies_within(root, path)) continue;
        std::error_code ec;
        // remove returns false both for a file already gone and for a failure, so the list names
        // only what this call deleted.
        if (fs::remove(path, ec)) removed.push_back(path);
    }
    return removed;
}

std::vector<fs::path> remove_loose_assets(const fs::path& assets_dir, const manifest::Manifest& manifest) {
    return remove_within(assets_dir, manifest::prune_loose_assets(assets_dir, manifest));
}

fs::path side_path(const fs::path& target, std::string_view extension) {
    fs::path p = target;
    // Replaces the last extension or adds one where there is none: "bin/game.dat" with ".new"
    // gives "bin/new" preceded by the stem, "bin/game.new". The folder stays the same, which lets
    // the later rename work within one file system.
    p.replace_extension(extension);
    return p;
}

// The address, the target's place and the listed size are checked before anything is created or
// fetched. The download goes to a side file, and the target is touched only once that file has the
// listed size and digest and is flushed. From the side file's creation on, failures leave through
// discard.
Outcome replace_file(http::client::Client& client, std::string_view patch_base, const manifest::ManifestEntry& entry,
                     const Placement& placement, std::uint64_t max_bytes, const Progress& progress) {
    const fs::path& target = placement.target;
    auto url = manifest::blob_url(patch_base, entry);
    if (!url) return failed(Fault::BadAddress, {}, url.error());
    if (!manifest::lies_within(placement.root, target)) return failed(Fault::Outside, target);
    // Listed larger than allowed: refused before any byte is fetched, and the listed size then
    // bounds the download.
    if (entry.size > max_bytes)
        return failed(Fault::Download, {}, "the file is larger than " + std::to_string(max_bytes >> 20) + " MiB");
    std::error_code ec;
    fs::create_directories(target.parent_path(), ec);
    if (ec) return failed(Fault::NoFolder, target.parent_path(), ec.message());

    const fs::path side = side_path(target, placement.side_extension);
    auto file = os::files::OutFile::create(side, placement.executable ? 0755 : 0644);
    if (!file) return failed(Fault::Write, side, file.error());
    // Closes and deletes the side file, then passes the given outcome through. Errors of the
    // clean-up are dropped so that the first cause is the one reported.
    auto discard = [&](Outcome out) {
        (void)file->close();
        std::error_code rm;
        fs::remove(side, rm);
        return out;
    };

    manifest::Sha256 hash;
    std::uint64_t received = 0;
    Stop stop = Stop::None;
    std::string write_error;
    // The sink stops the transfer by returning an error and notes the reason in stop, since the
    // client's error text alone would not tell a full disk from a broken connection.
    auto got = client.get(*url, [&](std::span<const std::byte> piece) -> base::Status {
        // Tested before writing, so the side file never grows past the listed size: with 100 bytes
        // listed and 90 received, a piece of 20 is refused whole.
        if (received + piece.size() > entry.size) {
            stop = Stop::Longer;  // more bytes than listed cannot match the digest (nor pass max_bytes)
            return base::error("longer than listed");
        }
        if (auto w = file->write(piece); !w) {
            stop = Stop::Write;
            write_error = w.error();
            return base::error(write_error);
        }
        hash.update(std::string_view(reinterpret_cast<const char*>(piece.data()), piece.size()));
        received += piece.size();
        if (progress) progress(received);
        return {};
    });
    // The sink's own reasons are looked at before got; otherwise a failed write would be reported
    // as a failed download.
    if (stop == Stop::Write) return discard(failed(Fault::Write, side, write_error));
    if (stop == Stop::Longer) return discard(failed(Fault::Damaged));
    if (!got) return discard(failed(Fault::Download, {}, got.error()));
    // A manifest whose size and digest disagree must not install a file that never matches it.
    if (received != entry.size || hash.finish_hex() != entry.sha256) return discard(failed(Fault::Damaged));
    // The contents must be on the disk before the rename, or a crash could leave the target's name
    // on an incomplete file. Closing comes first too, as it can still report a write error.
    base::Status done = file->sync();
    if (done) done = file->close();
    if (!done) return discard(failed(Fault::Write, side, done.error()));
    if (placement.executable) {
        // The mode given at creation does not apply to a side file left over from before.
        fs::permissions(side,
                        fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                            fs::perms::others_exec,
                        ec);
        if (ec) return discard(failed(Fault::Write, side, ec.message()));
    }

    // Set only when the old file was really renamed, so the way back below never moves a file this
    // call did not put there.
    std::optional<fs::path> moved_aside;
    if (!placement.previous_extension.empty()) {
        const fs::path previous = side_path(target, placement.previous_extension);
        // The outcome of this remove is not looked at; the rename after it sets ec anew.
        fs::remove(previous, ec);
        fs::rename(target, previous, ec);
        // A target that does not exist is a first install with nothing to set aside. Any other
        // error stops here, with the old file still in place.
        if (!ec)
            moved_aside = previous;
        else if (ec != std::errc::no_such_file_or_directory)
            return discard(failed(Fault::Install, target, ec.message()));
    }
    // Replaces an existing target in one step, so whoever opens that name gets the old file or the
    // complete new one.
    fs::rename(side, target, ec);
    if (ec) {
        if (moved_aside) {
            // A separate error code, so that the report below still gives the cause of the failed
            // install.
            std::error_code back;
            fs::rename(*moved_aside, target, back);
        }
        return discard(failed(Fault::Install, target, ec.message()));
    }
    // Without this, a crash could undo the renames although the new file's contents had been
    // flushed.
    os::files::sync_dir(target.parent_path());
    return {};
}

}  // namespace patchkit::install
