/*
 * Brings the installed assets in line with a signed manifest and reports the result as a
 * PatchStatus. check_and_patch asks the account service for its version, fetches and verifies the
 * manifest, replaces stale files, prunes loose ones and then compares everything again. The order
 * matters: nothing is downloaded into the assets or deleted before the signature and protocol have
 * passed. A service or manifest that can't be had gives the offline status, while a bad signature
 * or a remaining mismatch gives a blocked one. Results pass through finish, which keeps the first
 * outcome for outcome_text.
 */
#include "client/patcher.hpp"

#include <atomic>
#include <cstdio>
#include <system_error>
#include <vector>

#include "os/files.hpp"
#include "patchkit/manifest.hpp"
#include "shared/data_pack.hpp"
#include "shared/env.hpp"

#ifndef DM_WEB_HOST
// Serves both the built-in download page and the host test in trusted_page, so defining another
// host moves the two together.
#define DM_WEB_HOST "www.dunmarsh.example"
#endif

namespace client::patcher {
namespace fs = std::filesystem;
namespace pm = patchkit::manifest;

namespace {

// Holds only pointers to string literals, so nothing has to be freed and any thread can load it
// without a lock. Null until a first check has finished.
std::atomic<const char*> g_outcome{nullptr};

void store_outcome(const char* text) {
    const char* unset = nullptr;
    g_outcome.compare_exchange_strong(unset, text);  // the first outcome stays
}

void say(const std::string& line) {
    const std::string text = "patcher: " + line + "\n";
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

// entry points into the manifest given to stale_list, so that manifest must outlive the list.
struct Stale {
    const pm::ManifestEntry* entry;
    fs::path target;
};

// The manifest's asset entries whose installed file is missing, of another size or content.
std::vector<Stale> stale_list(const pm::Manifest& manifest, const fs::path& assets) {
    // Sizes are compared first because that is cheap; only files of the right size are digested.
    // all and differs share one index, and to_digest, sizes and digest_of share another. With
    // entries A (wrong size), B and C, digest_of is {1, 2}: digest 0 belongs to all[1].
    std::vector<Stale> all;
    std::vector<fs::path> to_digest;
    std::vector<std::uint64_t> sizes;
    std::vector<std::size_t> digest_of;
    std::vector<bool> differs;
    for (const auto& e : manifest.files) {
        auto target = pm::asset_install_path(assets, e.path);
        // An entry without an install path is skipped, so it is neither fetched nor counted as a
        // mismatch.
        if (!target) continue;
        std::error_code ec;
        const auto size = fs::file_size(*target, ec);
        // A missing file sets ec, so it counts as differing and is not handed to the digest step.
        const bool other_size = ec || size != e.size;
        if (!other_size) {
            // Taken before the push below, so it is the index this entry is about to get in all.
            digest_of.push_back(all.size());
            to_digest.push_back(*target);
            sizes.push_back(size);
        }
        all.push_back({&e, std::move(*target)});
        differs.push_back(other_size);
    }
    const auto digests = patchkit::digest::file_digests(to_digest, sizes);
    // A file for which no digest came back counts as differing too, and so is fetched again.
    for (std::size_t i = 0; i < digests.size(); ++i)
        differs[digest_of[i]] = !digests[i] || digests[i]->sha256 != all[digest_of[i]].entry->sha256;
    std::vector<Stale> out;
    for (std::size_t i = 0; i < all.size(); ++i)
        if (differs[i]) out.push_back(std::move(all[i]));
    return out;
}

std::string path_list(const std::vector<Stale>& list) {
    std::string out = "[";
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (i) out += ", ";
        out += '"' + list[i].entry->path + '"';
    }
    return out + "]";
}

// Why the receiving callback gave up, so that a local write error and surplus bytes get their own
// messages. TooLarge is reported along with the transfer errors.
enum class Stop : std::uint8_t { None, TooLarge, Longer, Write };

// Streams one file into its side file while hashing it, then renames it over the target. Every
// failure says which on standard error and removes the side file. True when the file was replaced.
bool replace(http::client::Client& client, const std::string& patch_base, const fs::path& assets, const Stale& s) {
    const pm::ManifestEntry& entry = *s.entry;
    auto url = pm::blob_url(patch_base, entry);
    if (!url) {
        say(entry.path + " failed: " + url.error());
        return false;
    }
    // Tested before any folder is made, so a refused target leaves neither a folder nor a side
    // file behind.
    if (!pm::lies_within(assets, s.target)) {
        say("cannot write " + s.target.string() + ": it leads outside the assets folder");
        return false;
    }
    std::error_code ec;
    fs::create_directories(s.target.parent_path(), ec);
    if (ec) {
        say("cannot create " + s.target.parent_path().string() + ": " + ec.message());
        return false;
    }
    // The side file lies beside its target, so the rename stays on one file system and the old
    // file remains until the new one is complete. The last extension is swapped: a.png and a.ogg
    // would both use a.patching, which works because files are replaced one after another.
    fs::path side = s.target;
    side.replace_extension("patching");
    auto file = os::files::OutFile::create(side);
    if (!file) {
        say("cannot write " + side.string() + ": " + file.error());
        return false;
    }
    // Closes before removing, since some platforms refuse to delete an open file. It returns false
    // so that a failing step can return its result directly.
    auto discard = [&] {
        (void)file->close();
        std::error_code rm;
        fs::remove(side, rm);
        return false;
    };

    patchkit::digest::Sha256 hash;
    std::uint64_t received = 0;
    Stop stop = Stop::None;
    std::string write_error;
    auto got = client.get(*url, [&](std::span<const std::byte> piece) -> base::Status {
        // Both limits are tested before the write, so surplus bytes never reach the disk. With 100
        // bytes listed and 90 received, a piece of 20 would make 110 and is refused whole.
        if (received + piece.size() > kMaxFileBytes) {
            stop = Stop::TooLarge;
            return base::error("the file is larger than 64 MiB");
        }
        if (received + piece.size() > entry.size) {
            stop = Stop::Longer;  // more bytes than listed cannot match the digest
            return base::error("longer than listed");
        }
        if (auto w = file->write(piece); !w) {
            stop = Stop::Write;
            write_error = w.error();
            return base::error(write_error);
        }
        // Hashing the pieces as they arrive saves reading the file back afterwards.
        hash.update(std::string_view(reinterpret_cast<const char*>(piece.data()), piece.size()));
        received += piece.size();
        return {};
    });
    // The stop reasons come before the general test of got, which would report them as a failed
    // download.
    if (stop == Stop::Write) {
        say("cannot write " + side.string() + ": " + write_error);
        return discard();
    }
    if (stop == Stop::Longer) {
        say(entry.path + " arrived damaged");
        return discard();
    }
    if (!got) {
        say(entry.path + " failed: " + got.error());
        return discard();
    }
    // This also catches a download that ended early: the limits above only stop one that is too
    // long.
    if (hash.finish_hex() != entry.sha256) {
        say(entry.path + " arrived damaged");
        return discard();
    }
    // Synced and closed before the rename, or a crash could leave the target's name on a file
    // whose data never reached the disk. The close counts too, as a late write error may show only
    // there.
    base::Status done = file->sync();
    if (done) done = file->close();
    if (!done) {
        say("cannot write " + side.string() + ": " + done.error());
        return discard();
    }
    fs::rename(side, s.target, ec);
    if (ec) {
        say("cannot write " + s.target.string() + ": " + ec.message());
        return discard();
    }
    // The rename changes the folder rather than the file, so the folder is synced as well for the
    // new name to survive a power loss.
    os::files::sync_dir(s.target.parent_path());
    return true;
}

// Blocked and update-required results are recorded as "unchecked", like a skipped check; only the
// returned status tells them apart.
PatchStatus finish(PatchStatus status) {
    if (status.verified)
        store_outcome("verified");
    else if (status.offline)
        store_outcome("offline");
    else
        store_outcome("unchecked");
    return status;
}

}  // namespace

PatchStatus PatchStatus::offline_status() {
    PatchStatus s;
    s.offline = true;
    return s;
}
PatchStatus PatchStatus::update_required(std::string page) {
    PatchStatus s;
    s.update_page = std::move(page);
    return s;
}
PatchStatus PatchStatus::blocked_by(std::string_view key, std::string page) {
    PatchStatus s;
    s.blocked = Blocked{key, std::move(page)};
    return s;
}
// updated may be 0: verified means that the files match, not that any were fetched.
PatchStatus PatchStatus::verified_with(std::uint64_t updated) {
    PatchStatus s;
    s.updated = updated;
    s.verified = true;
    return s;
}

std::string_view outcome_text() {
    const char* text = g_outcome.load();
    return text ? text : "unchecked";
}

std::string built_in_download_page() { return std::string("https://") + DM_WEB_HOST + "/downloads"; }

// Accepts an https address whose host equals DM_WEB_HOST, ignoring ASCII case; any port and path
// will do. The host followed by ":8443" is cut to the host and passes, while a host with one more
// label fails on its length.
bool trusted_page(std::string_view url) {
    constexpr std::string_view kScheme = "https://";
    if (url.substr(0, kScheme.size()) != kScheme) return false;
    std::string_view rest = url.substr(kScheme.size());
    // Without any of the three characters the search gives npos, and the whole rest is the
    // authority.
    std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
    // Must come before the cut at the colon: "host:x@other" would otherwise be cut to "host" and
    // pass.
    if (authority.find('@') != std::string_view::npos) return false;  // a user part hides the host
    if (auto colon = authority.find(':'); colon != std::string_view::npos) authority = authority.substr(0, colon);
    const std::string_view host = DM_WEB_HOST;
    if (authority.size() != host.size()) return false;
    for (std::size_t i = 0; i < host.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(authority[i]) != lower(host[i])) return false;
    }
    return true;
}

Options default_options() {
    Options o;
    o.assets_dir = shared::assets_dir();
    o.account_base = shared::auth_base_url();
    o.patch_base = pm::patch_base_url();
    o.built_in_page = built_in_download_page();
    return o;
}

PatchStatus check_and_patch() {
    // The first switch must be exactly "1", while the second counts by being set. Either one skips
    // all network and file work.
    if (shared::dev_env_var("TOVEL_NO_PATCH") == "1" || shared::dev_env_var_os("TOVEL_BOT")) return finish(PatchStatus::unchecked());
    return check_and_patch(default_options());
}

PatchStatus check_and_patch(const Options& options) {
    http::client::Client client(options.http);

    auto version_body = client.get_text(options.account_base + "/version", kMaxJsonBytes);
    // take_error carries a failed fetch over into the next result type, so fetch and parse
    // failures share one branch.
    auto version = version_body ? pm::read_version_info(*version_body)
                                : base::Result<pm::VersionInfo>(std::move(version_body).take_error());
    if (!version) {
        say("account service unreachable (" + version.error() + "); starting with the files we have");
        return finish(PatchStatus::offline_status());
    }
    if (version->protocol != kProtocol) {
        say("the server speaks protocol " + std::to_string(version->protocol) + ", we speak " +
            std::to_string(kProtocol));
        return finish(PatchStatus::update_required(version->download_url));
    }
    // Any account-service base can name a page; after a failure of the signed files only our
    // own web site is shown.
    const std::string blocked_page =
        trusted_page(version->download_url) ? version->download_url : options.built_in_page;

    auto signed_body = client.get_text(pm::manifest_url(options.patch_base), kMaxJsonBytes);
    auto signed_manifest = signed_body ? pm::read_signed_manifest(*signed_body)
                                       : base::Result<pm::SignedManifest>(std::move(signed_body).take_error());
    if (!signed_manifest) {
        say("no manifest (" + signed_manifest.error() + ")");
        return finish(PatchStatus::offline_status());
    }
    // Unlike a missing manifest, one that fails verification blocks instead of falling back to the
    // offline start.
    auto manifest = pm::verify_signed_manifest(*signed_manifest, pm::manifest_public_key());
    if (!manifest) {
        say(manifest.error() + "; not trusting the account service's files");
        return finish(PatchStatus::blocked_by(kBadSignature, blocked_page));
    }
    if (manifest->protocol != kProtocol) {
        // Signed by us for another version of the game: the game needs updating.
        say("the manifest is for protocol " + std::to_string(manifest->protocol) + ", we speak " +
            std::to_string(kProtocol));
        return finish(PatchStatus::update_required(version->download_url));
    }

    const auto stale = stale_list(*manifest, options.assets_dir);
    std::uint64_t replaced = 0;
    // A failed file doesn't end the loop: the others are still tried, and the second comparison
    // below decides whether the failure matters.
    for (const auto& s : stale)
        if (replace(client, options.patch_base, options.assets_dir, s)) ++replaced;
    if (!stale.empty()) say("updated " + std::to_string(replaced) + " of " + std::to_string(stale.size()) + " files");

    for (const auto& path : pm::prune_loose_assets(options.assets_dir, *manifest)) {
        if (!pm::lies_within(options.assets_dir, path)) continue;
        std::error_code ec;
        // remove returns false for a file that is already gone as well as on an error, so only
        // real removals are logged.
        if (fs::remove(path, ec)) say("removed " + path.string() + ", which the data pack replaces");
    }

    // Looks at the disk again instead of counting failed replacements, so it also notices a listed
    // file that the pruning took away.
    const auto still = stale_list(*manifest, options.assets_dir);
    if (!still.empty()) {
        say("these files still don't match the signed manifest: " + path_list(still));
        return finish(PatchStatus::blocked_by(kDamaged, blocked_page));
    }
    return finish(PatchStatus::verified_with(replaced));
}

}  // namespace client::patcher
