/*
 * Reads option values, publishes a port through a file and paces a main loop. take_common pulls a
 * flag's value from the same Args its caller walks, so a value is consumed with its flag. The
 * signal handler and run_until_stopped share only g_stop, which the loop tests between frames.
 */
#include "cli.hpp"

#include <poll.h>
#include <unistd.h>

#include <utility>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>

namespace standins::cli {
namespace {
// Nothing clears this, so after a signal a later run_until_stopped returns before its first frame.
volatile std::sig_atomic_t g_stop = 0;
void on_signal(int) { g_stop = 1; }
}  // namespace

bool take_common(const std::string& flag, Args& args, Common& common) {
    if (flag == "--port-file") {
        common.port_file = args.next();
        return !common.port_file.empty();
    }
    if (flag == "--lifetime") {
        std::string v = args.next();
        char* end = nullptr;
        long s = std::strtol(v.c_str(), &end, 10);
        // `*end` rejects trailing text: "60s" stops at the s and fails. 0 passes, and ends the
        // loop before any frame.
        if (v.empty() || *end != '\0' || s < 0) return false;
        common.lifetime = s;
        return true;
    }
    return false;
}

bool write_port_file(const std::string& path, int port) {
    {
        // The inner block closes the stream before the rename; a failed flush returns first,
        // leaving `path` untouched.
        std::ofstream out(path + ".tmp");
        out << port << "\n";
        if (!out.flush()) return false;
    }
    return std::rename((path + ".tmp").c_str(), path.c_str()) == 0;
}

void run_until_stopped(long lifetime, std::chrono::milliseconds period, const std::function<bool()>& frame) {
    std::signal(SIGTERM, on_signal);
    std::signal(SIGINT, on_signal);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(lifetime);
    while (!g_stop && std::chrono::steady_clock::now() < end) {
        if (frame && !frame()) return;
        std::this_thread::sleep_for(period);
    }
}

std::optional<std::string> StdinLines::next() {
    for (;;) {
        if (auto nl = buffer_.find('\n'); nl != std::string::npos) {
            std::string line = buffer_.substr(0, nl);
            buffer_.erase(0, nl + 1);
            return line;
        }
        if (closed_) return std::nullopt;
        pollfd p{STDIN_FILENO, POLLIN, 0};
        if (::poll(&p, 1, 0) <= 0) return std::nullopt;
        char chunk[512];
        ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
        if (n <= 0) {
            closed_ = true;
            // Input ending without a newline still yields its last piece: "ab\ncd" gives "ab",
            // then "cd", then nothing.
            if (!buffer_.empty()) return std::exchange(buffer_, {});
            return std::nullopt;
        }
        buffer_.append(chunk, static_cast<std::size_t>(n));
    }
}

}  // namespace standins::cli
