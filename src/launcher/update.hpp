// The update check: compare the installation with the signed manifest and repair it.
//
// One check asks the account service for the protocol version and the download page, fetches
// and verifies the signed manifest, compares every listed file by size and SHA-256, downloads
// each one that differs by its digest (streamed to a side file while it is hashed), moves it into
// place by a rename, and deletes loose assets that a data pack replaced.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "http/client.hpp"
#include "launcher/status.hpp"
#include "patchkit/install.hpp"
#include "patchkit/manifest.hpp"

namespace launcher::update {

// The client program in the install directory.
inline constexpr std::string_view kClientProgram = "dunmarsh";
// The largest file a check downloads.
inline constexpr std::uint64_t kMaxFileBytes = 512ull << 20;
// The largest JSON answer (version, signed manifest) a check reads.
inline constexpr std::size_t kMaxJsonBytes = 64u << 20;

// What a check needs from the program around it.
struct Config {
    // File name of the running program, read once at start (before any rename); none when the
    // program's path could not be read. A manifest executable of this name replaces the
    // launcher itself.
    std::optional<std::string> own_name;
    // Its stop token is the check's: once a stop is asked for, the check ends soon and writes no
    // final status.
    http::client::Options http;
};

struct Failure {
    std::string key;  // one of the four launcher.* failure keys
    std::string detail;
    bool operator==(const Failure&) const = default;
};

using Outcome = std::variant<status::Ready, status::Restart, Failure>;

// The built-in download page, shown until the account service names one.
std::string default_download_page();

// Runs checks, one at a time, on a thread it owns. Destroying it asks a running check to stop
// and waits for it: a request or download under way notices within about a second.
class Checker {
public:
    Checker(std::shared_ptr<status::SharedState> shared, std::filesystem::path install_dir, Config config);
    ~Checker() = default;  // the thread's destructor asks it to stop and joins it
    Checker(const Checker&) = delete;
    Checker& operator=(const Checker&) = delete;

    // Sets Checking and starts a check. A check still running is stopped and waited for first.
    void start_check();

private:
    std::shared_ptr<status::SharedState> shared_;
    std::filesystem::path install_dir_;
    Config config_;
    std::jthread thread_;
};

// The worker's body: runs the check, reports it on standard error, writes the final status;
// after a stop request it reports and writes nothing.
void update_worker(const std::shared_ptr<status::SharedState>& shared, const std::filesystem::path& install_dir,
                   const Config& config);
// The check itself. Writes the download page and Downloading statuses into `shared`.
Outcome run_update(status::SharedState& shared, const std::filesystem::path& install_dir, const Config& config);

// The file's second name: its extension replaced by `extension` (added when it has none).
using patchkit::install::side_path;

// Whether the installed client may be started: a regular file the user may run.
bool client_runnable(const std::filesystem::path& install_dir);

}  // namespace launcher::update
