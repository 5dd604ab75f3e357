// The patch check's outcome: its constructors and the process-wide outcome text.
#include "client/common/patch_status.hpp"

#include <algorithm>
#include <atomic>
#include <utility>

namespace client::patcher {
namespace {

// Holds only the pointer, not a copy of the text; null means no outcome has been recorded yet.
std::atomic<const char*> g_outcome{nullptr};

}  // namespace

// Like the other constructors below, starts from an empty status and sets just its own outcome,
// which keeps the outcomes exclusive.
PatchStatus PatchStatus::offline_status(std::vector<std::string> missing) {
    PatchStatus s;
    s.offline = true;
    s.missing = std::move(missing);
    return s;
}
PatchStatus PatchStatus::update_required(std::string page) {
    PatchStatus s;
    s.update_page = std::move(page);
    return s;
}
PatchStatus PatchStatus::blocked_by(std::string_view key, std::string page) {
    PatchStatus s;
    // The key is stored as a view, so its text must outlive the status.
    s.blocked = Blocked{key, std::move(page)};
    return s;
}
PatchStatus PatchStatus::verified_with(std::uint64_t updated) {
    PatchStatus s;
    s.updated = updated;
    s.verified = true;
    return s;
}

std::string offline_notice(const shared::lang::Lang& lang, const PatchStatus& status) {
    if (!status.offline) return {};
    if (status.missing.empty()) return std::string(lang.get("patch.offline"));
    std::string named;
    const std::size_t shown = std::min(status.missing.size(), kNamedMissing);
    // With five files missing, this joins the first three as "a, b, c"; the next step adds "more"
    // as 2, while the final count stays 5.
    for (std::size_t i = 0; i < shown; ++i) named += (i ? ", " : "") + status.missing[i];
    if (status.missing.size() > shown)
        named = lang.format("patch.missing_more", {{"files", named}, {"more", status.missing.size() - shown}});
    return lang.format("patch.offline_missing", {{"count", status.missing.size()}, {"files", named}});
}

std::string_view outcome_text() {
    const char* text = g_outcome.load();
    return text ? text : "unchecked";
}

void record_outcome(const char* text) {
    const char* unset = nullptr;
    // Writes only while the pointer is still null. The strong form does not fail spuriously, so
    // one attempt is enough; on failure only the local variable changes.
    g_outcome.compare_exchange_strong(unset, text);  // the first outcome stays
}

}  // namespace client::patcher
