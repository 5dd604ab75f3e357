// Writes data.pak from the data/, lang/ and maps/ trees of an assets folder.
//   make_pack <assets folder> <output file>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "shared/data_pack.hpp"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_pack <assets folder> <output file>\n");
        return 2;
    }
    fs::path root = argv[1];
    shared::DataPack entries;
    for (const char* tree : {"data", "lang", "maps"}) {
        // A missing tree is passed over, so an assets folder with only lang/ still yields a pack.
        if (!fs::is_directory(root / tree)) continue;
        for (const auto& e : fs::recursive_directory_iterator(root / tree)) {
            if (!e.is_regular_file()) continue;
            std::ifstream in(e.path(), std::ios::binary);
            std::stringstream bytes;
            bytes << in.rdbuf();
            // Keys are relative to the assets root and use forward slashes on every platform, so
            // root/lang/en.txt is stored as lang/en.txt.
            entries.emplace(fs::relative(e.path(), root).generic_string(), bytes.str());
        }
    }
    std::string pack = shared::write_data_pack(entries);
    // concat appends to the whole name, so data.pak is first written as data.pak.tmp beside it and
    // the rename stays within one folder.
    fs::path tmp = fs::path(argv[2]).concat(".tmp");
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out.write(pack.data(), static_cast<std::streamsize>(pack.size()));
        if (!out) {
            std::fprintf(stderr, "make_pack: cannot write %s\n", tmp.c_str());
            return 1;
        }
    }
    // The block above has ended, so the stream is closed before its file takes the final name.
    fs::rename(tmp, argv[2]);
    std::printf("make_pack: %zu entries, %zu bytes -> %s\n", entries.size(), pack.size(), argv[2]);
    return 0;
}
