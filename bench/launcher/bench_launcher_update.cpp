// Updating a 1 GiB install in which half of the files changed: the whole check against the patch
// stand-in (a separate process, so its memory is not counted), printing the time, the bytes
// fetched and this process's peak memory. Run it under /usr/bin/time -v for the same figure
// from outside. With --sample, a fresh install of the sample installation instead (many small
// files: the time is mostly one request after another).
//
//   bench_launcher_update [--mib N | --sample] [--dir PATH] [--keep]
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "launcher/update.hpp"
#include "patch_service.hpp"
#include "process.hpp"
#include "publish.hpp"

namespace fs = std::filesystem;

namespace {

// Builds a release tree and an install tree from one list of files, signs the release into a patch
// folder, serves that folder from a child process and times a single run_update call against it.
// The order in main matters: signing reads the release before it is deleted, and the two URLs can
// be set only once the server has written its port. A file's bytes depend only on its seed, so
// equal seeds in both trees give equal files and different seeds give changed ones. The figures
// come from the returned outcome and from the last status left in the shared state.
struct Rng {
    std::uint64_t s;
    std::uint64_t next() {
        std::uint64_t z = (s += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
};

// Writes `size` pseudo-random bytes from `seed`.
void fill(const fs::path& p, std::uint64_t size, std::uint64_t seed) {
    // An ofstream does not create missing folders, so the parent has to exist before the file is
    // opened.
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    Rng rng{seed};
    std::vector<std::uint64_t> buf(1 << 16);
    while (size > 0) {
        for (auto& w : buf) w = rng.next();
        // The buffer holds 65,536 words, or 512 KiB, and is refilled before each write. A 24 MiB
        // file takes 48 full writes; for other sizes the last write takes only the bytes still
        // due.
        const auto n = std::min<std::uint64_t>(size, buf.size() * 8);
        out.write(reinterpret_cast<const char*>(buf.data()), static_cast<std::streamsize>(n));
        size -= n;
    }
}

struct File {
    std::string path;
    std::uint64_t size;
};

// A game-like install: one large pack, a few mid-sized art and audio files, many small data files.
std::vector<File> layout(std::uint64_t total) {
    std::vector<File> files;
    const std::uint64_t mib = 1 << 20;
    std::uint64_t left = total;
    auto add = [&](std::string path, std::uint64_t size) {
        // Each size is cut to what is left, so the sizes add up to exactly `total` and the last
        // file may be smaller than asked for. Nothing is added once the budget is spent.
        size = std::min(size, left);
        if (size == 0) return;
        files.push_back({std::move(path), size});
        left -= size;
    };
    add("data.pak", total / 4);
    for (int i = 0; i < 12 && left > 0; ++i) add("audio/music" + std::to_string(i) + ".ogg", 24 * mib);
    // Art files cycle through 1, 2, 3 and 4 MiB until the budget is gone. For 1024 MiB the pack
    // takes 256 and the audio 288, and the other 480 MiB become 192 art files, 205 files in all.
    for (int i = 0; left > 0; ++i) add("game/art" + std::to_string(i) + ".png", (1 + i % 4) * mib);
    return files;
}

// Reads the kernel's high-water mark of resident memory. strtol starts after the six characters of
// the label, skips the blanks and stops at the unit. The mark covers the process's life so far,
// and -1 means that no such line was found.
long peak_kib() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    std::uint64_t mib = 1024;
    fs::path dir;
    bool keep = false, sample = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--mib" && i + 1 < argc)
            mib = std::strtoull(argv[++i], nullptr, 10);
        else if (a == "--dir" && i + 1 < argc)
            dir = argv[++i];
        else if (a == "--keep")
            keep = true;
        else if (a == "--sample")
            sample = true;
        else {
            std::fprintf(stderr, "usage: bench_launcher_update [--mib N | --sample] [--dir PATH] [--keep]\n");
            return 2;
        }
    }
    if (dir.empty()) {
        // mkdtemp writes the unique name over the six X characters, so it needs a writable string
        // rather than a constant.
        std::string pattern = (fs::temp_directory_path() / "dm-bench-launcher-XXXXXX").string();
        dir = mkdtemp(pattern.data());
    }
    const fs::path release = dir / "release", patch = dir / "patch", install = dir / "install";
    auto files = sample ? std::vector<File>{} : layout(mib << 20);

    // The release, and an install in which every other file differs (the pack among them); or
    // the sample installation and nothing installed.
    std::uint64_t changed_bytes = 0, changed_files = 0, largest = 0;
    // Nothing is written under `install` here, so each file of the sample counts as changed. The
    // size given on the command line is replaced by the sample's own, rounded down to whole MiB.
    if (sample) {
        fs::copy(fs::path(DM_SOURCE_DIR) / "assets", release, fs::copy_options::recursive);
        for (const auto& e : fs::recursive_directory_iterator(release)) {
            if (!e.is_regular_file()) continue;
            files.push_back({fs::relative(e.path(), release).string(), e.file_size()});
            largest = std::max<std::uint64_t>(largest, e.file_size());
            changed_bytes += e.file_size();
            ++changed_files;
        }
        mib = changed_bytes >> 20;
    }
    for (std::size_t i = 0; i < files.size() && !sample; ++i) {
        const auto& f = files[i];
        largest = std::max(largest, f.size);
        fill(release / f.path, f.size, i + 1);
        // Even positions change, starting with the pack at 0. In the 1024 MiB layout that is 103
        // files: the pack with 256 MiB, six audio files with 144 and 96 art files with 288,
        // together 688 MiB.
        const bool changed = i % 2 == 0;
        // A changed file keeps its size and differs only in its seed, so a comparison of sizes
        // alone would not find it.
        fill(install / "assets" / f.path, f.size, changed ? i + 1000 : i + 1);
        changed_bytes += changed ? f.size : 0;
        changed_files += changed ? 1 : 0;
    }
    if (auto st = standins::publish::sign(release, patch, 37); !st) {
        std::fprintf(stderr, "%s\n", st.error().c_str());
        return 1;
    }
    // The server is given only the patch folder, so the release can go before the update starts,
    // which frees its disk space.
    fs::remove_all(release);

    auto server = standins::process::spawn({DM_PATCH_STANDIN, "--folder", patch.string(), "--port-file",
                                            (dir / "port").string(), "--lifetime", "3600"});
    if (!server) {
        std::fprintf(stderr, "%s\n", server.error().c_str());
        return 1;
    }
    // The port file is the sign that the server is up. It is polled every 10 ms, for about 5
    // seconds at most.
    for (int i = 0; i < 500 && !fs::exists(dir / "port"); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::string port;
    std::ifstream(dir / "port") >> port;
    setenv("TOVEL_AUTH_URL", ("http://127.0.0.1:" + port + "/a").c_str(), 1);
    setenv("TOVEL_PATCH_URL", ("http://127.0.0.1:" + port + "/patch").c_str(), 1);

    // Generating and signing have already raised this mark. The later reading can only be equal or
    // higher, and it grows only if the update needs more memory than everything before it.
    const long before = peak_kib();
    launcher::status::SharedState shared("https://www.dunmarsh.example/downloads");
    const auto start = std::chrono::steady_clock::now();
    auto outcome = launcher::update::run_update(shared, install, {});
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The server is stopped after the clock has been read, so its shutdown is not in the time, and
    // before its folder is removed.
    kill(server->pid, SIGTERM);
    (void)standins::process::wait(*server, std::chrono::seconds(10));

    std::uint64_t fetched = 0;
    const auto last = shared.status();
    // The byte count exists only in the Downloading status. If the last status is of another kind,
    // `fetched` stays 0.
    if (const auto* d = std::get_if<launcher::status::Downloading>(&last)) fetched = d->done;
    const bool ready = std::holds_alternative<launcher::status::Ready>(outcome);
    std::printf("install:          %zu files, %llu MiB (largest file %llu MiB)\n", files.size(),
                static_cast<unsigned long long>(mib), static_cast<unsigned long long>(largest >> 20));
    std::printf("changed:          %llu files, %llu MiB\n", static_cast<unsigned long long>(changed_files),
                static_cast<unsigned long long>(changed_bytes >> 20));
    std::printf("outcome:          %s\n", ready ? "Ready" : "not Ready");
    if (ready)
        std::printf("updated:          %llu files\n",
                    static_cast<unsigned long long>(std::get<launcher::status::Ready>(outcome).updated));
    std::printf("time:             %.2f s\n", seconds);
    std::printf("fetched:          %llu bytes (%.1f MiB/s)\n", static_cast<unsigned long long>(fetched),
                static_cast<double>(fetched) / 1048576.0 / seconds);
    std::printf("peak memory:      %ld KiB before the check, %ld KiB after\n", before, peak_kib());
    if (!keep) fs::remove_all(dir);
    return ready ? 0 : 1;
}
