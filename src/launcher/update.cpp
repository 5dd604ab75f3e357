/*
 * Runs an update check as one straight sequence and turns its end into a status. run_update stops
 * at the first problem and returns a Failure, whose key selects the kind of message and whose
 * detail names the address or file concerned; otherwise it returns Ready or Restart. update_worker
 * prints that outcome and stores it as the final status, and Checker runs the worker on a thread
 * with its own stop token. The check and the worker both write to the SharedState, first download
 * progress and then the end.
 */
#include "launcher/update.hpp"

#include <cstdio>

#include "os/process.hpp"
#include "shared/env.hpp"

namespace launcher::update {
namespace fs = std::filesystem;
namespace pm = patchkit::manifest;

namespace {

void report(const std::string& line) {
    // One write per line, so lines from two threads never interleave.
    const std::string text = "launcher: " + line + "\n";
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

Failure fail(std::string_view key, std::string detail) { return Failure{std::string(key), std::move(detail)}; }

// The failure a download ends in, worded the way the launcher reports it: every write fault
// names the installed file.
Failure fetch_failure(const patchkit::install::Outcome& out, const patchkit::install::Stale& p) {
    using patchkit::install::Fault;
    const std::string& name = p.entry->path;
    const std::string target = p.target.path.string();
    switch (out.fault) {
        // Download faults name the manifest path, because the installed file was not the problem.
        case Fault::BadAddress:
        case Fault::Download:
            return fail("launcher.download_failed", name + ": " + out.cause);
        case Fault::Damaged:
            return fail("launcher.download_failed", name + " arrived damaged");
        case Fault::Outside:
            return fail("launcher.write_failed", target + ": it leads outside the install folder");
        case Fault::None:
        case Fault::NoFolder:
        case Fault::Write:
        case Fault::Install:
            break;
    }
    return fail("launcher.write_failed", target + ": " + out.cause);
}

}  // namespace

std::string default_download_page() { return pm::built_in_download_page(); }

bool client_runnable(const fs::path& install_dir) { return os::process::runnable(install_dir / kClientProgram); }

// Each answer feeds the next step: the version gives the protocol the manifest must match, and the
// manifest gives the files to compare. No file is replaced before the signature and the protocol
// have both passed.
Outcome run_update(status::SharedState& shared, const fs::path& install_dir, const Config& config) {
    const std::string account = shared::auth_base_url();
    const std::string patch = pm::patch_base_url();
    http::client::Client client(config.http);

    const std::string version_url = account + "/version";
    auto version_body = client.get_text(version_url, kMaxJsonBytes);
    if (!version_body) return fail("launcher.offline", version_url + ": " + version_body.error());
    auto version = pm::read_version_info(*version_body);
    if (!version) return fail("launcher.offline", version_url + ": " + version.error());
    // Published before the manifest is fetched, so the page is already known if a later step
    // fails.
    shared.set_download_page(version->download_url);

    const std::string manifest_url = pm::manifest_url(patch);
    auto signed_body = client.get_text(manifest_url, kMaxJsonBytes);
    if (!signed_body) return fail("launcher.offline", manifest_url + ": " + signed_body.error());
    auto signed_manifest = pm::read_signed_manifest(*signed_body);
    if (!signed_manifest) return fail("launcher.offline", manifest_url + ": " + signed_manifest.error());
    // Lets go of the JSON text, which may be up to kMaxJsonBytes long, before the slow part; only
    // the parsed form is read from here on.
    signed_body = std::string();

    auto manifest = pm::verify_signed_manifest(*signed_manifest, pm::manifest_public_key());
    if (!manifest) return fail("launcher.bad_signature", manifest.error());
    // A correctly signed manifest can still belong to another protocol; installing it would leave
    // a client that cannot talk to this server.
    if (manifest->protocol != version->protocol)
        return fail("launcher.bad_signature", "manifest for protocol " + std::to_string(manifest->protocol) +
                                                  ", server speaks " + std::to_string(version->protocol));

    const auto list = patchkit::install::stale_files(
        manifest->files, [&](std::string_view path) { return pm::install_path(install_dir, path); });
    // Only the stale files are summed, so progress measures this download and not the whole
    // installation.
    std::uint64_t total = 0;
    for (const auto& p : list) total += p.entry->size;
    std::uint64_t done = 0;
    bool restart = false;

    for (const auto& p : list) {
        // This failure is not shown: update_worker tests the same token and leaves without a
        // status.
        if (config.http.stop.stop_requested()) return fail("launcher.download_failed", std::string(http::client::kStopped));
        const auto& entry = *p.entry;
        const fs::path& target = p.target.path;
        shared.set_status(status::Downloading{done, total, entry.path});
        // The running program may be renamed but not overwritten in place: it is kept as "old"
        // until the next start deletes it.
        const bool is_self = pm::bin_path(entry.path) && config.own_name &&
                             target.filename().string() == *config.own_name;
        // Assets must stay inside the assets folder, programs inside the install folder.
        const fs::path root = pm::is_asset_path(entry.path) ? install_dir / "assets" : install_dir;
        patchkit::install::Placement place(root, target);
        place.executable = p.target.executable;
        if (is_self) {
            place.side_extension = "new";
            place.previous_extension = "old";
        }
        // `done` holds finished files only. With files of 300 and 700 bytes, 350 bytes into the
        // second one this reports 650 of 1000.
        auto progress = [&](std::uint64_t received) {
            shared.set_status(status::Downloading{done + received, total, entry.path});
        };
        const auto out = patchkit::install::replace_file(client, patch, entry, place, kMaxFileBytes, progress);
        // Files replaced before the failure stay; the next check finds them matching and does not
        // fetch them again.
        if (!out.ok()) return fetch_failure(out, p);
        // Remembered rather than acted on, so the remaining files are replaced before a restart is
        // requested.
        restart = restart || is_self;
        done += entry.size;
    }

    (void)patchkit::install::remove_loose_assets(install_dir / "assets", *manifest);
    if (restart) return status::Restart{};
    return status::Ready{list.size()};
}

void update_worker(const std::shared_ptr<status::SharedState>& shared, const fs::path& install_dir,
                   const Config& config) {
    Outcome outcome = run_update(*shared, install_dir, config);
    if (config.http.stop.stop_requested()) return;
    status::LauncherStatus final_status;
    if (auto* f = std::get_if<Failure>(&outcome)) {
        report(f->detail);
        // Tested after the failure, so the answer describes the disk as the failed check left it.
        final_status = status::Failed{f->key, f->detail, client_runnable(install_dir)};
    } else if (std::holds_alternative<status::Restart>(outcome)) {
        final_status = status::Restart{};
    } else {
        final_status = std::get<status::Ready>(outcome);
    }
    // Must come before the move below, which gives the status away.
    report(status::debug_form(final_status));
    shared->set_status(std::move(final_status));
}

Checker::Checker(std::shared_ptr<status::SharedState> shared, fs::path install_dir, Config config)
    : shared_(std::move(shared)), install_dir_(std::move(install_dir)), config_(std::move(config)) {}

void Checker::start_check() {
    thread_ = std::jthread();  // stops and joins a check still running
    // Set after the old thread is joined, so that worker cannot overwrite it, and before the new
    // one starts, so it cannot hide that worker's first status.
    shared_->set_status(status::Checking{});
    thread_ = std::jthread([this](std::stop_token stop) {
        // The token goes into a copy, so config_ stays unchanged for the next check.
        Config config = config_;
        config.http.stop = std::move(stop);
        update_worker(shared_, install_dir_, config);
    });
}

}  // namespace launcher::update
