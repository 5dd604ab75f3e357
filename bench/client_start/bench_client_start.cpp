// Time from starting the client to its first frame, the login screen over the world, as the
// player sees it: the program runs as built, on the sample assets, without its patch check (a
// network matter), and its first frame is saved as a screenshot; the clock stops when that file
// is complete. Prints each run and the fastest and median (goal: under 1 s), with the machine's
// load average before and after, since other work on the machine moves the figures.
//
//   bench_client_start [--runs N] [--client PATH]   (PATH: another build's dunmarsh, e.g. the release's)
#include <signal.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "process.hpp"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// A PNG is complete once its IEND chunk, the last 12 bytes, is written.
bool complete_png(const fs::path& path) {
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    if (ec || size < 12) return false;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    char tail[12] = {};
    const bool read = std::fseek(f, -12, SEEK_END) == 0 && std::fread(tail, 1, 12, f) == 12;
    std::fclose(f);
    return read && std::memcmp(tail + 4, "IEND", 4) == 0;
}

// Milliseconds to the first frame on disk, or a negative number when none came within a minute.
double one_run(const std::string& client, const fs::path& dir) {
    const fs::path shot = dir / "first_frame.png";
    fs::remove(shot);
    const auto start = Clock::now();
    auto child = standins::process::spawn({client},
                                          {{"TOVEL_ASSETS", DM_ASSETS_DIR},
                                           {"TOVEL_NO_PATCH", "1"},
                                           {"TOVEL_SHOT", shot.string()},
                                           {"TOVEL_SHOT_AFTER", "0"},
                                           {"XDG_CONFIG_HOME", (dir / "config").string()}},
                                          {}, dir / "stderr.txt");
    if (!child) return -1;
    double ms = -1;
    while (Clock::now() - start < std::chrono::minutes(1)) {
        if (complete_png(shot)) {
            ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ::kill(child->pid, SIGKILL);  // its orderly exit is not part of the start
    (void)standins::process::wait(*child, std::chrono::seconds(10));
    return ms;
}

// The one-minute load average, or a negative number where the system does not tell.
double load_average() {
    double load = -1;
    return getloadavg(&load, 1) == 1 ? load : -1;
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 5;
    std::string client = DM_CLIENT_EXE;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--runs") == 0) runs = std::max(1, std::atoi(argv[i + 1]));
        else if (std::strcmp(argv[i], "--client") == 0) client = argv[i + 1];
    }
    if (!std::getenv("DISPLAY")) {
        std::fprintf(stderr, "bench_client_start needs a display; run it under xvfb-run\n");
        return 2;
    }
    std::string pattern = (fs::temp_directory_path() / "dm-client-start-XXXXXX").string();
    if (!mkdtemp(pattern.data())) return 2;
    const fs::path dir = pattern;

    const double load_before = load_average();
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const double ms = one_run(client, dir);
        if (ms < 0) {
            std::fprintf(stderr, "run %d: no first frame within a minute (see %s)\n", i + 1,
                         (dir / "stderr.txt").c_str());
            return 1;
        }
        std::printf("run %d: %.0f ms\n", i + 1, ms);
        times.push_back(ms);
    }
    std::sort(times.begin(), times.end());
    std::printf("start to login screen: fastest %.0f ms, median %.0f ms (goal 1000 ms); load average %.1f, then %.1f\n",
                times.front(), times[times.size() / 2], load_before, load_average());
    std::error_code ec;
    fs::remove_all(dir, ec);
    return 0;
}
