/*
 * Brings the installed assets in line with a signed manifest before play and returns a PatchStatus
 * telling the caller how it went. The account service is asked for its protocol first, then the
 * manifest is fetched, its signature checked, differing files replaced, and the folder compared
 * once more. Only that second comparison leads to a verified status, and the manifest is then kept
 * on disk. When the service or the manifest cannot be had, the kept copy serves for a lighter look
 * at the files. Each outcome is recorded through finish, with details on standard error.
 */
#include "client/shell/patcher.hpp"

#include <cstdio>
#include <vector>

#include "patchkit/install.hpp"
#include "patchkit/manifest.hpp"
#include "shared/data_pack.hpp"
#include "shared/env.hpp"

namespace client::patcher {
namespace fs = std::filesystem;
namespace pm = patchkit::manifest;
using patchkit::install::Fault;

namespace {

// Builds the whole line first and writes it in one call, so the prefix and the message stay
// together, then flushes so it shows at once.
void say(const std::string& line) {
    const std::string text = "patcher: " + line + "\n";
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

using patchkit::install::Stale;

// Where the client installs a manifest path: asset paths only.
patchkit::install::Where assets_in(const fs::path& assets) {
    // Captures a copy of the folder path, since the returned function may be called after the
    // reference has ended. A path that is no asset gives nothing.
    return [assets](std::string_view path) -> std::optional<pm::InstallTarget> {
        auto target = pm::asset_install_path(assets, path);
        if (!target) return std::nullopt;
        return pm::InstallTarget{std::move(*target)};
    };
}

// The manifest's asset entries whose installed file is missing, of another size or content.
std::vector<Stale> stale_list(const pm::Manifest& manifest, const fs::path& assets) {
    return patchkit::install::stale_files(manifest.files, assets_in(assets));
}

// Two entries come out as ["a", "b"], an empty list as [].
std::string path_list(const std::vector<Stale>& list) {
    std::string out = "[";
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (i) out += ", ";
        out += '"' + list[i].entry->path + '"';
    }
    return out + "]";
}

// Downloads one file over its installed one. Every failure says which on standard error; the
// installed file stays as it was. True when the file was replaced.
bool replace(http::client::Client& client, const std::string& patch_base, const fs::path& assets, const Stale& s) {
    const pm::ManifestEntry& entry = *s.entry;
    const auto out = patchkit::install::replace_file(client, patch_base, entry, {assets, s.target.path},
                                                     kMaxFileBytes);
    // Transfer faults are reported under the manifest's path, disk faults under the path on disk.
    // None of them ends the patching: the caller only counts the true results.
    switch (out.fault) {
        case Fault::None:
            return true;
        case Fault::BadAddress:
        case Fault::Download:
            say(entry.path + " failed: " + out.cause);
            break;
        case Fault::Outside:
            say("cannot write " + out.path.string() + ": it leads outside the assets folder");
            break;
        case Fault::NoFolder:
            say("cannot create " + out.path.string() + ": " + out.cause);
            break;
        case Fault::Write:
        case Fault::Install:
            say("cannot write " + out.path.string() + ": " + out.cause);
            break;
        case Fault::Damaged:
            say(entry.path + " arrived damaged");
            break;
    }
    return false;
}

// The one place for this path, so that offline reads the same file that check_and_patch writes.
fs::path kept_path(const Options& options) { return options.assets_dir / patchkit::install::kKeptManifest; }

// Offline, the installed files are still looked at against the manifest they last matched,
// where one is kept: by presence and size only, since digesting every file would hold up the
// start, and nothing can be repaired before the service answers anyway.
PatchStatus offline(const Options& options) {
    auto kept = patchkit::install::kept_manifest(kept_path(options), pm::manifest_public_key());
    // A kept manifest that cannot be read or verified does not stop the start: the status is plain
    // offline, with no files listed.
    if (!kept) {
        say("cannot compare the files with the last verified manifest: " + kept.error());
        return PatchStatus::offline_status();
    }
    // With no manifest kept, or one for another protocol, there is nothing fitting to compare
    // with, and the files go unjudged.
    if (!*kept || (*kept)->protocol != kProtocol) return PatchStatus::offline_status();
    const auto missing = patchkit::install::missing_files((*kept)->files, assets_in(options.assets_dir));
    if (missing.empty()) return PatchStatus::offline_status();
    say("installed files missing or of another size than the last verified manifest lists (" + std::to_string(missing.size()) +
        "): " + path_list(missing));
    std::vector<std::string> paths;
    paths.reserve(missing.size());
    for (const Stale& m : missing) paths.push_back(m.entry->path);
    return PatchStatus::offline_status(std::move(paths));
}

// Each way out of the check passes through here once. A status with neither flag set, such as a
// required update or a block, is recorded as unchecked.
PatchStatus finish(PatchStatus status) {
    if (status.verified)
        record_outcome("verified");
    else if (status.offline)
        record_outcome("offline");
    else
        record_outcome("unchecked");
    return status;
}

}  // namespace

std::string built_in_download_page() { return pm::built_in_download_page(); }

// True only for an https address whose host equals the web host as a whole: a subdomain or a
// longer name that merely starts with it is refused. The scheme must be in lower case; the host
// may be in either.
bool trusted_page(std::string_view url) {
    constexpr std::string_view kScheme = "https://";
    if (url.substr(0, kScheme.size()) != kScheme) return false;
    std::string_view rest = url.substr(kScheme.size());
    // The authority ends at the first slash, question mark or hash, or at the end of the text when
    // there is none.
    std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
    if (authority.find('@') != std::string_view::npos) return false;  // a user part hides the host
    // The port is cut off only after the user part was ruled out. Cut first, an authority like
    // name:x@other would pass as name.
    if (auto colon = authority.find(':'); colon != std::string_view::npos) authority = authority.substr(0, colon);
    const std::string_view host = pm::web_host();
    // Equal lengths also keep the index in the loop below within both strings.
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

// With either developer variable in force, nothing is fetched and no file is touched.
// TOVEL_NO_PATCH must be exactly 1.
PatchStatus check_and_patch() {
    if (shared::dev_env_var("TOVEL_NO_PATCH") == "1" || shared::dev_env_var_os("TOVEL_BOT")) return finish(PatchStatus::unchecked());
    return check_and_patch(default_options());
}

PatchStatus check_and_patch(const Options& options) {
    http::client::Client client(options.http);

    auto version_body = client.get_text(options.account_base + "/version", kMaxJsonBytes);
    // A failed download and an unreadable answer end up in the same Result, so one branch handles
    // both as an unreachable service.
    auto version = version_body ? pm::read_version_info(*version_body)
                                : base::Result<pm::VersionInfo>(std::move(version_body).take_error());
    if (!version) {
        say("account service unreachable (" + version.error() + "); starting with the files we have");
        return finish(offline(options));
    }
    // Tested before any file is touched: a client that has to be updated leaves its assets as they
    // are.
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
    // A manifest that is missing or cannot be read only means offline, whereas one that is read
    // but fails its signature below blocks the start.
    if (!signed_manifest) {
        say("no manifest (" + signed_manifest.error() + ")");
        return finish(offline(options));
    }
    // Nothing from the manifest is used before this succeeds: the protocol, paths and files below
    // all come from the verified result.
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

    // A failed file does not stop the others. With 5 stale files and one failure, 4 are counted as
    // replaced and the comparison below finds the fifth.
    const auto stale = stale_list(*manifest, options.assets_dir);
    std::uint64_t replaced = 0;
    for (const auto& s : stale)
        if (replace(client, options.patch_base, options.assets_dir, s)) ++replaced;
    if (!stale.empty()) say("updated " + std::to_string(replaced) + " of " + std::to_string(stale.size()) + " files");

    // Runs after the replacements and before the last comparison, so the final result also covers
    // what was removed here.
    for (const auto& path : patchkit::install::remove_loose_assets(options.assets_dir, *manifest))
        say("removed " + path.string() + ", which the data pack replaces");

    // Looks at the disk again instead of trusting the count, so a file that was replaced but still
    // differs is caught as well.
    const auto still = stale_list(*manifest, options.assets_dir);
    if (!still.empty()) {
        say("these files still don't match the signed manifest: " + path_list(still));
        return finish(PatchStatus::blocked_by(kDamaged, blocked_page));
    }
    // Kept only now, verified and matched: the next start without the service compares with it.
    if (auto kept = patchkit::install::keep_manifest(kept_path(options), *signed_body); !kept)
        say("cannot keep the verified manifest: " + kept.error());
    return finish(PatchStatus::verified_with(replaced));
}

}  // namespace client::patcher
