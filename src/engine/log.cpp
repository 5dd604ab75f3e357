/*
 * Filters log messages by level and target and delivers those written. A caller asks enabled(),
 * which weighs the level against the longest matching target entry or else the global level, and
 * then write() passes the text to the sink or prints it to stderr. write() does no filtering
 * itself. The target list and the sink share one mutex; the global level and has_targets are
 * atomics, so a check with no target levels set takes no lock.
 */
#include "engine/log.hpp"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace engine::log {
namespace {

struct State {
    std::mutex mutex;
    std::vector<std::pair<std::string, Level>> targets;
    Sink sink;
};

State& state() {
    static State s;
    return s;
}

std::atomic<Level> global_level{Level::Info};
// Lets enabled() skip the lock when no target has its own level.
std::atomic<bool> has_targets{false};

// A prefix must stop at a "::" boundary: "client" covers "client" and "client::audio" but not
// "clients".
bool covers(std::string_view prefix, std::string_view target) {
    if (target.size() < prefix.size() || target.substr(0, prefix.size()) != prefix) return false;
    return target.size() == prefix.size() || target.substr(prefix.size(), 2) == "::";
}

}  // namespace

const char* level_name(Level level) {
    switch (level) {
        case Level::Trace: return "TRACE";
        case Level::Debug: return "DEBUG";
        case Level::Info: return "INFO";
        case Level::Warn: return "WARN";
        case Level::Error: return "ERROR";
        case Level::Off: return "OFF";
    }
    return "?";
}

void set_level(Level level) { global_level.store(level); }

void set_target_level(std::string_view target, Level level) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    for (auto& [name, lvl] : s.targets) {
        if (name == target) {
            lvl = level;
            return;
        }
    }
    s.targets.emplace_back(std::string(target), level);
    has_targets.store(true);
}

void reset_levels() {
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.targets.clear();
    has_targets.store(false);
    global_level.store(Level::Info);
}

bool enabled(Level level, std::string_view target) {
    // Off is a threshold, not a message level; as the highest value it would otherwise pass the
    // comparisons below.
    if (level == Level::Off) return false;
    if (!has_targets.load()) return level >= global_level.load();
    State& s = state();
    std::lock_guard lock(s.mutex);
    Level limit = global_level.load();
    std::size_t best = 0;
    bool found = false;
    for (const auto& [name, lvl] : s.targets) {
        // Names are unique in the list, so two covering prefixes differ in length and cannot tie.
        // With "client" at Warn and "client::audio" at Debug, "client::audio::mix" gets Debug.
        if (covers(name, target) && (!found || name.size() > best)) {
            best = name.size();
            limit = lvl;
            found = true;
        }
    }
    return level >= limit;
}

void set_sink(Sink sink) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.sink = std::move(sink);
}

void write(Level level, std::string_view target, std::string_view message) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    // The sink runs with the mutex held, so sink calls do not overlap, and a sink must not itself
    // call write() or set_sink().
    if (s.sink) {
        s.sink(level, target, message);
        return;
    }
    std::fprintf(stderr, "%s %.*s: %.*s\n", level_name(level), static_cast<int>(target.size()), target.data(),
                 static_cast<int>(message.size()), message.data());
}

}  // namespace engine::log

namespace engine {

void fatal(std::string_view message) {
    {
        auto& s = log::state();
        std::lock_guard lock(s.mutex);
        if (s.sink) s.sink(log::Level::Error, "engine", message);
    }
    // Printed even when a sink took the message, since abort() ends the process without running
    // static destructors.
    std::fprintf(stderr, "engine: fatal: %.*s\n", static_cast<int>(message.size()), message.data());
    std::fflush(stderr);
    std::abort();
}

}  // namespace engine
