// sounds_tool ASSETS: reads ASSETS/data/sounds.ron and writes every key's variants as
// ASSETS/audio/<key folder>/<n>.ogg. Output is the same on every run.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "client/shell/audio.hpp"
#include "ogg_writer.hpp"
#include "synth.hpp"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: sounds_tool ASSETS_FOLDER\n");
        return 2;
    }
    namespace fs = std::filesystem;
    const fs::path root = argv[1];
    shared::DataSource source(root.string());
    auto catalog = client::audio::load_catalog(source);
    if (!catalog) {
        std::fprintf(stderr, "sounds_tool: %s\n", catalog.error().c_str());
        return 1;
    }
    std::size_t written = 0;
    // The catalog decides which keys are written, and the synthesiser decides how many variants
    // each one gets.
    for (const auto& [key, def] : catalog->sounds) {
        fs::path folder = root / client::audio::variant_folder(key);
        std::error_code ec;
        // The error code is not examined here; if the folder could not be made, opening the file
        // below fails and is reported there.
        fs::create_directories(folder, ec);
        for (int v = 0; v < tools::synth::variant_count(key); ++v) {
            auto samples = tools::synth::make_sound(key, v);
            // -0.1 is the lowest quality that libvorbis offers, giving the smallest files.
            auto bytes = tools::ogg::encode(samples, tools::synth::kRate, -0.1f);
            // Variants count from 0 in code but from 1 on disk, so variant 0 becomes 1.ogg.
            fs::path file = folder / (std::to_string(v + 1) + ".ogg");
            std::ofstream out(file, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
            // Flushing before the test brings out errors still hidden in the buffer, such as a
            // full disk, along with a failed open.
            if (!out.flush()) {
                std::fprintf(stderr, "sounds_tool: cannot write %s\n", file.c_str());
                return 1;
            }
            ++written;
        }
    }
    std::printf("sounds_tool: %zu files for %zu keys\n", written, catalog->sounds.size());
    return 0;
}
