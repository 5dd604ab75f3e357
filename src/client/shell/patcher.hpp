// The start-up patch check: before any window exists, bring the asset files in line with the
// patch service's signed manifest, and record how that went. A verified check keeps the signed
// manifest in the assets folder; a check that cannot reach the services names the installed
// files missing from it.
//
// Runs on the main thread, before the engine; every failure ends in a status and one
// "patcher: ..." line on standard error, never in an error for the caller.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "client/common/patch_status.hpp"
#include "http/client.hpp"

namespace client::patcher {

// The protocol this client speaks (also sent in the first message to the game server).
inline constexpr std::uint32_t kProtocol = 37;
// The largest JSON answer read, and the largest file downloaded.
inline constexpr std::size_t kMaxJsonBytes = 10u << 20;
inline constexpr std::uint64_t kMaxFileBytes = 64ull << 20;
// A request fails when it cannot connect, or receives nothing, for this long.
inline constexpr long kTimeoutSeconds = 5;

// The outcome (PatchStatus, Blocked, the notice keys) and outcome_text(): common/patch_status.hpp.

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
