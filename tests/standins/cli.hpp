// What the stand-in programs share: walking their arguments, the options every one of them
// takes (--port-file, --lifetime), the port file, and running until a signal, a stop or the
// end of the lifetime.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace standins::cli {

// The arguments after the program name, taken one by one.
class Args {
public:
    Args(int argc, char** argv) : argc_(argc), argv_(argv) {}
    bool more() const { return i_ < argc_; }
    // The next argument; "" past the end.
    std::string next() { return i_ < argc_ ? argv_[i_++] : ""; }

private:
    int argc_;
    char** argv_;
    int i_ = 1;
};

struct Common {
    std::string port_file;  // where the bound port is written, when set
    long lifetime = 600;    // seconds before the program ends by itself
};

// Takes `flag` (and its value) when it is one of the common options; false otherwise. Throws
// nothing: a lifetime that is not a number leaves false.
bool take_common(const std::string& flag, Args& args, Common& common);

// Writes the port whole under a temporary name and renames it, so a reader never sees half a
// number. False when it cannot be written.
[[nodiscard]] bool write_port_file(const std::string& path, int port);

// Calls `frame` every `period` until SIGINT or SIGTERM, until `frame` returns false, or until
// `lifetime` seconds have passed. Installs the signal handlers.
void run_until_stopped(long lifetime, std::chrono::milliseconds period, const std::function<bool()>& frame = {});

// Lines from standard input without blocking; none once it is closed.
class StdinLines {
public:
    std::optional<std::string> next();

private:
    std::string buffer_;
    bool closed_ = false;
};

}  // namespace standins::cli
