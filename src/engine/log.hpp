// The leveled logger: one process-wide filter and sink, messages tagged with a target
// ("client::audio"). Safe to call from any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <sstream>
#include <string>
#include <string_view>

namespace engine::log {

enum class Level : std::uint8_t { Trace, Debug, Info, Warn, Error, Off };

const char* level_name(Level level);

// The level below which messages are dropped; Info at start.
void set_level(Level level);
// A level for one target and the targets under it ("client" also covers "client::audio");
// the longest matching prefix wins.
void set_target_level(std::string_view target, Level level);
// Drops every target level and returns the global level to Info.
void reset_levels();
bool enabled(Level level, std::string_view target);

// Where messages go; the default writes "LEVEL target: message" lines to standard error.
using Sink = std::function<void(Level, std::string_view target, std::string_view message)>;
void set_sink(Sink sink);  // an empty sink restores the default

void write(Level level, std::string_view target, std::string_view message);

// Fills each "{}" with the next argument (written with operator<<); "{{" and "}}" are braces.
template <class... A>
std::string format(std::string_view fmt, const A&... args) {
    std::ostringstream out;
    auto put_next = [&out, fmt, pos = std::size_t{0}](auto const* arg) mutable {
        while (pos < fmt.size()) {
            char c = fmt[pos];
            if ((c == '{' || c == '}') && pos + 1 < fmt.size() && fmt[pos + 1] == c) {
                out << c;
                pos += 2;
            } else if (c == '{' && pos + 1 < fmt.size() && fmt[pos + 1] == '}') {
                pos += 2;
                if (arg) {
                    out << *arg;
                    return;
                }
                out << "{}";
            } else {
                out << c;
                ++pos;
            }
        }
    };
    (put_next(&args), ...);
    put_next(static_cast<const int*>(nullptr));
    return std::move(out).str();
}

template <class... A>
void trace(std::string_view target, std::string_view fmt, const A&... args) {
    if (enabled(Level::Trace, target)) write(Level::Trace, target, format(fmt, args...));
}
template <class... A>
void debug(std::string_view target, std::string_view fmt, const A&... args) {
    if (enabled(Level::Debug, target)) write(Level::Debug, target, format(fmt, args...));
}
template <class... A>
void info(std::string_view target, std::string_view fmt, const A&... args) {
    if (enabled(Level::Info, target)) write(Level::Info, target, format(fmt, args...));
}
template <class... A>
void warn(std::string_view target, std::string_view fmt, const A&... args) {
    if (enabled(Level::Warn, target)) write(Level::Warn, target, format(fmt, args...));
}
template <class... A>
void error(std::string_view target, std::string_view fmt, const A&... args) {
    if (enabled(Level::Error, target)) write(Level::Error, target, format(fmt, args...));
}

}  // namespace engine::log

namespace engine {
// A broken engine invariant (a plugin added twice, a cycle in system order, a missing
// resource): logged, written to standard error, then the process aborts.
[[noreturn]] void fatal(std::string_view message);
}  // namespace engine
