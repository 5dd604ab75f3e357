#include "launcher/status.hpp"

#include <cstdio>

namespace launcher::status {

std::string quoted(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        auto u = static_cast<unsigned char>(c);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\0': out += "\\0"; break;
            default:
                if (u < 0x20 || u == 0x7f) {
                    char buf[12];
                    std::snprintf(buf, sizeof buf, "\\u{%x}", u);
                    out += buf;
                } else {
                    out += c;
                }
        }
    }
    return out + "\"";
}

std::string debug_form(const LauncherStatus& status) {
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
