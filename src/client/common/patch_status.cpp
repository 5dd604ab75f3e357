// The patch check's outcome: its constructors and the process-wide outcome text.
#include "client/common/patch_status.hpp"

#include <atomic>
#include <utility>

namespace client::patcher {
namespace {

std::atomic<const char*> g_outcome{nullptr};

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

void record_outcome(const char* text) {
    const char* unset = nullptr;
    g_outcome.compare_exchange_strong(unset, text);  // the first outcome stays
}

}  // namespace client::patcher
