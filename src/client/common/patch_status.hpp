// The outcome of the start-up patch check (shell/patcher.hpp), which the login screen shows and
// the play request reports.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shared/lang.hpp"

namespace client::patcher {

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
    // Offline only: the manifest paths of the installed files that are missing or of another
    // size than the manifest last verified lists, in its order.
    std::vector<std::string> missing;
    bool offline = false;
    bool verified = false;
    bool operator==(const PatchStatus&) const = default;

    static PatchStatus unchecked() { return {}; }
    static PatchStatus offline_status(std::vector<std::string> missing = {});
    static PatchStatus update_required(std::string page);
    static PatchStatus blocked_by(std::string_view key, std::string page);
    static PatchStatus verified_with(std::uint64_t updated);
};

// How many missing files the offline notice names; the rest it counts.
inline constexpr std::size_t kNamedMissing = 3;

// The notice of an offline check: "patch.offline", or with missing files "patch.offline_missing"
// naming the first kNamedMissing of them ("patch.missing_more" counting the rest). Empty when
// the check was not offline.
[[nodiscard]] std::string offline_notice(const shared::lang::Lang& lang, const PatchStatus& status);

// "unchecked", "offline" or "verified": what the play request reports of the files. Set once
// per process by the check; "unchecked" until then. Safe to read from any thread.
[[nodiscard]] std::string_view outcome_text();
// Sets the outcome text; `text` must outlive the process (a literal). The first call wins.
void record_outcome(const char* text);

}  // namespace client::patcher
