/*
 * Writes a status as one line of text, visiting the active alternative and passing its strings
 * through the shared RON quoting.
 */
#include "launcher/status.hpp"

#include "shared/ron_write.hpp"

namespace launcher::status {

std::string quoted(std::string_view text) { return shared::ron::quoted(text); }

std::string debug_form(const LauncherStatus& status) {
    // std::visit needs an overload for each alternative, so a kind added to LauncherStatus does
    // not compile until its form is written here.
    struct Visitor {
        std::string operator()(const Checking&) const { return "Checking"; }
        std::string operator()(const Downloading& d) const {
            return "Downloading { done: " + std::to_string(d.done) + ", total: " + std::to_string(d.total) +
                   ", file: " + quoted(d.file) + " }";
        }
        std::string operator()(const Ready& r) const { return "Ready { updated: " + std::to_string(r.updated) + " }"; }
        std::string operator()(const Restart&) const { return "Restart"; }
        std::string operator()(const Failed& f) const {
            return "Failed { key: " + quoted(f.key) + ", detail: " + quoted(f.detail) +
                   ", can_play: " + (f.can_play ? "true" : "false") + " }";
        }
    };
    return std::visit(Visitor{}, status);
}

}  // namespace launcher::status
