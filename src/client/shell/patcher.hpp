// The start-up patch check: before any window exists, bring the asset files in line with the
// patch service's signed manifest, and record how that went.
//
// Runs on the main thread, before the engine; every failure ends in a status and one
// "patcher: ..." line on standard error, never in an error for the caller.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "http/client.hpp"

namespace client::patcher {

// The protocol this client speaks (also sent in the first message to the game server).
inline constexpr std::uint32_t kProtocol = 37;
// The largest JSON answer read, and the largest file downloaded.
inline constexpr std::size_t kMaxJsonBytes = 10u << 20;
inline constexpr std::uint64_t kMaxFileBytes = 64ull << 20;
// A request fails when it cannot connect, or receives nothing, for this long.
inline constexpr long kTimeoutSeconds = 5;

inline constexpr std::string_view kBadSignature = "patch.bad_signature";
inline constexpr std::string_view kDamaged = "patch.damaged";

struct Blocked {
    std::string_view key;  // kBadSignature or kDamaged
    std::string page;      // the download page to show with it
    bool operator==(const Blocked&) const = default;
};

// Resource: the outcome of the check. At most one of update_page, blocked, offline and
// verified is set; none set means the check was skipped.
struct PatchStatus {
    std::optional<std::string> update_page;  // the game needs an update: where to get it
    std::optional<Blocked> blocked;          // do not play with these files
    std::uint64_t updated = 0;               // files replaced; nonzero only when verified
    bool offline = false;
    bool verified = false;
    bool operator==(const PatchStatus&) const = default;

    static PatchStatus unchecked() { return {}; }
    static PatchStatus offline_status();
    static PatchStatus update_required(std::string page);
    static PatchStatus blocked_by(std::string_view key, std::string page);
    static PatchStatus verified_with(std::uint64_t updated);
};

// "unchecked", "offline" or "verified": what the play request reports of the files. Set once
// per process by the check; "unchecked" until then. Safe to read from any thread.
[[nodiscard]] std::string_view outcome_text();

// Connecting, and any stretch without a byte, limited to kTimeoutSeconds; a download that keeps
// arriving may take as long as it needs.
inline http::client::Options patch_http_options() {
    http::client::Options o;
    o.connect_timeout_s = kTimeoutSeconds;
    o.stall_timeout_s = kTimeoutSeconds;
    return o;
}

struct Options {
    std::filesystem::path assets_dir;
    std::string account_base;  // "{account_base}/version"
    std::string patch_base;    // no trailing '/'
    // The page shown with a blocked notice when the service names none we trust.
    std::string built_in_page;
    http::client::Options http = patch_http_options();
};

// The options of this process: the assets folder, the service addresses from the environment
// and the built-in download page.
Options default_options();

// The built-in download page: "https://{web host}/downloads".
std::string built_in_download_page();

// Whether a page the account service named may be shown as a link: https on the game's own
// web host.
bool trusted_page(std::string_view url);

// Runs the check with default_options() (or skips it for the developer switches) and stores the
// outcome text. Blocks until done.
PatchStatus check_and_patch();
PatchStatus check_and_patch(const Options& options);

}  // namespace client::patcher
