// scan_directory against sha256sum over the same generated tree of mixed file sizes (1 GiB by
// default), in the same run. Both read from the page cache, which generating the tree fills.
//
//   bench_scan_directory [--mib N] [--dir PATH] [--rounds N] [--keep]
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "patchkit/manifest.hpp"

namespace fs = std::filesystem;

namespace {

// Generates a tree of pseudo-random files, times sha256sum and scan_directory over it for several
// rounds, keeps the best time of each and compares their digests. Sizes and contents are drawn in
// turn from one generator with a fixed seed, so the same size option gives the same tree again.
// The folder must not exist beforehand, because files already in it would be hashed too and it is
// deleted at the end unless told otherwise. The sha256sum listing lies beside the tree, so neither
// side hashes it. The exit status is 0 only if both agree on all generated files.
struct Rng {
    std::uint64_t s;
    std::uint64_t next() {
        std::uint64_t z = (s += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Both ends are included: for 256 and 65,536 the remainder is taken by 65,281, which gives
    // offsets from 0 to 65,280. `hi` must not be below `lo`.
    std::uint64_t between(std::uint64_t lo, std::uint64_t hi) { return lo + next() % (hi - lo + 1); }
};

// Roughly a game install: a great many small data and art files, fewer mid-sized ones, a few big
// packs. By bytes: about 10% small, 40% medium, 50% large.
std::vector<std::uint64_t> file_sizes(std::uint64_t total, Rng& rng) {
    std::vector<std::uint64_t> sizes;
    // Spends a budget to the last byte. The final file takes whatever remains, so it can be
    // smaller than `lo`.
    auto fill = [&](std::uint64_t budget, std::uint64_t lo, std::uint64_t hi) {
        while (budget > 0) {
            std::uint64_t s = std::min(budget, rng.between(lo, hi));
            sizes.push_back(s);
            budget -= s;
        }
    };
    const std::uint64_t small = total / 10, medium = total * 4 / 10;
    fill(small, 256, 64 << 10);
    fill(medium, 256 << 10, 4 << 20);
    // The large share is what the other two leave, so rounding in the divisions loses no bytes.
    // For 1024 MiB the shares are about 102, 410 and 512 MiB.
    fill(total - small - medium, 16 << 20, 128 << 20);
    // Interleave so big and small files share folders and the walk meets them mixed.
    for (std::size_t i = sizes.size(); i > 1; --i) std::swap(sizes[i - 1], sizes[rng.next() % i]);
    return sizes;
}

void generate(const fs::path& dir, const std::vector<std::uint64_t>& sizes, Rng& rng) {
    std::vector<std::uint64_t> buffer(1 << 17);  // 1 MiB
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        // Spreads the files over 16 folders with 8 subfolders each. File 37 goes to d5/e2, since
        // 37 % 16 is 5 and 37 / 16 % 8 is 2.
        fs::path folder = dir / ("d" + std::to_string(i % 16)) / ("e" + std::to_string(i / 16 % 8));
        fs::create_directories(folder);
        std::ofstream out(folder / ("f" + std::to_string(i) + ".bin"), std::ios::binary);
        for (std::uint64_t left = sizes[i]; left > 0;) {
            std::uint64_t n = std::min<std::uint64_t>(left, buffer.size() * 8);
            // Rounds up to whole words so that a partial last word is fresh too: 13 bytes need two
            // words, of which 13 bytes are written.
            for (std::size_t k = 0; k < (n + 7) / 8; ++k) buffer[k] = rng.next();
            out.write(reinterpret_cast<const char*>(buffer.data()), static_cast<std::streamsize>(n));
            left -= n;
        }
        // Stream errors stick, so one check after the loop covers the opening and each write of
        // this file.
        if (!out) {
            std::cerr << "bench: cannot write under " << dir << "\n";
            std::exit(1);
        }
    }
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    std::uint64_t mib = 1024;
    int rounds = 3;
    bool keep = false;
    fs::path dir = fs::temp_directory_path() / ("dm_scan_bench_" + std::to_string(::getpid()));
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--mib" && i + 1 < argc) mib = std::stoull(argv[++i]);
        else if (arg == "--dir" && i + 1 < argc) dir = argv[++i];
        else if (arg == "--rounds" && i + 1 < argc) rounds = std::max(1, std::stoi(argv[++i]));
        else if (arg == "--keep") keep = true;
        else {
            std::cerr << "usage: bench_scan_directory [--mib N] [--dir PATH] [--rounds N] [--keep]\n";
            return 2;
        }
    }
    // The path is put between single quotes in the shell command below, and a quote inside it
    // would end the string early.
    if (dir.string().find('\'') != std::string::npos || fs::exists(dir)) {
        std::cerr << "bench: " << dir << " must be a new folder without quotes in its name\n";
        return 2;
    }

    Rng rng{20240601};
    auto sizes = file_sizes(mib << 20, rng);
    std::uint64_t total = 0;
    for (auto s : sizes) total += s;
    auto start = std::chrono::steady_clock::now();
    generate(dir, sizes, rng);
    std::printf("tree: %zu files, %.1f MiB in %s (written in %.1f s); %u hardware threads\n", sizes.size(),
                static_cast<double>(total) / (1 << 20), dir.c_str(), seconds_since(start),
                std::thread::hardware_concurrency());

    const fs::path listing = dir.string() + ".sha256sum";
    // Changing into the folder first makes the listed paths relative, and zero-terminated names
    // survive blanks. The redirection belongs to xargs, so all the sha256sum runs it starts write
    // to the same listing.
    const std::string command = "cd '" + dir.string() + "' && find . -type f -print0 | xargs -0 sha256sum > '" +
                                listing.string() + "'";
    double best_scan = 1e300, best_tool = 1e300;
    std::vector<patchkit::manifest::ManifestEntry> list;
    for (int r = 0; r < rounds; ++r) {
        start = std::chrono::steady_clock::now();
        // This time includes starting the shell, find and xargs. The listing is overwritten each
        // round, so the last round's remains for the comparison.
        if (std::system(command.c_str()) != 0) {
            std::cerr << "bench: sha256sum failed\n";
            return 1;
        }
        double tool = seconds_since(start);

        // Emptied before the clock starts, so that the comparison sees the entries of one round
        // and clearing is not timed.
        list.clear();
        start = std::chrono::steady_clock::now();
        auto status = patchkit::manifest::scan_directory(dir, dir, list);
        double scan = seconds_since(start);
        if (!status) {
            std::cerr << "bench: " << status.error() << "\n";
            return 1;
        }
        std::printf("round %d: scan_directory %.3f s, sha256sum %.3f s\n", r + 1, scan, tool);
        best_scan = std::min(best_scan, scan);
        best_tool = std::min(best_tool, tool);
    }

    // Both must have seen the same files with the same digests.
    std::map<std::string, std::string> theirs;
    std::ifstream in(listing);
    for (std::string line; std::getline(in, line);) {
        // 64 hex digits, two separators and the leading ./ make 68 characters, so the path begins
        // at 68 in the form that the scan's entries are compared with. Shorter lines are passed
        // over.
        if (line.size() > 68) theirs[line.substr(68)] = line.substr(0, 64);  // "<digest>  ./<path>"
    }
    std::size_t agree = 0;
    // The count comes first because the index operator would insert a missing path, and the size
    // of this map is compared next.
    for (const auto& e : list) agree += theirs.count(e.path) && theirs[e.path] == e.sha256;
    // Agreement on the scanned entries alone would not show a file that the scan missed, so both
    // counts must also equal the number of files generated.
    bool same = agree == list.size() && list.size() == theirs.size() && list.size() == sizes.size();

    const double mib_total = static_cast<double>(total) / (1 << 20);
    std::printf("best of %d: scan_directory %.3f s (%.0f MiB/s), sha256sum %.3f s (%.0f MiB/s)\n", rounds, best_scan,
                mib_total / best_scan, best_tool, mib_total / best_tool);
    // The time of sha256sum is divided by that of the scan, so 2 s against 1 s prints 2.00x and
    // values above 1 favour the scan.
    std::printf("ratio: scan_directory is %.2fx the speed of sha256sum; digests %s (%zu of %zu files)\n",
                best_tool / best_scan, same ? "agree" : "DIFFER", agree, sizes.size());

    if (!keep) {
        fs::remove_all(dir);
        fs::remove(listing);
    }
    return same ? 0 : 1;
}
