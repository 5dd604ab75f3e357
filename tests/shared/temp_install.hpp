// A game installation in a temporary folder, laid out as loose files or with its data, lang and
// maps trees in a data pack, for the loaders that read through a DataSource.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "shared/data_pack.hpp"

namespace temp_install {

namespace fs = std::filesystem;

enum class Layout { Loose, Packed };

inline std::string layout_name(const testing::TestParamInfo<Layout>& info) {
    return info.param == Layout::Loose ? "Loose" : "Packed";
}

class Install {
public:
    Install() {
        static int serial = 0;
        dir_ = fs::temp_directory_path() / ("dm_install_" + std::to_string(::getpid()) + "_" + std::to_string(serial++));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    ~Install() { fs::remove_all(dir_); }
    Install(const Install&) = delete;
    Install& operator=(const Install&) = delete;

    const fs::path& dir() const { return dir_; }

    void write(const std::string& rel, std::string_view bytes) const {
        fs::create_directories((dir_ / rel).parent_path());
        std::ofstream(dir_ / rel, std::ios::binary) << bytes;
    }
    void remove(const std::string& rel) const { fs::remove(dir_ / rel); }

    // Copies a folder of the repository's sample installation (assets/<rel>) in, when it exists.
    void copy_sample(const std::string& rel) const {
        fs::path from = fs::path(DM_SOURCE_DIR) / "assets" / rel;
        if (fs::exists(from)) fs::copy(from, dir_ / rel, fs::copy_options::recursive);
    }

    // Moves the data, lang and maps trees into data.pak, leaving no loose copy behind.
    void pack() const {
        shared::DataPack entries;
        for (const char* tree : {"data", "lang", "maps"}) {
            if (!fs::exists(dir_ / tree)) continue;
            for (const auto& e : fs::recursive_directory_iterator(dir_ / tree)) {
                if (!e.is_regular_file()) continue;
                std::ifstream in(e.path(), std::ios::binary);
                std::ostringstream bytes;
                bytes << in.rdbuf();
                entries.emplace(fs::relative(e.path(), dir_).generic_string(), bytes.str());
            }
            fs::remove_all(dir_ / tree);
        }
        std::ofstream(dir_ / "data.pak", std::ios::binary) << shared::write_data_pack(entries);
    }

    // Lays the installation out as asked; a source must be made after this.
    void lay_out(Layout layout) const {
        if (layout == Layout::Packed) pack();
    }

private:
    fs::path dir_;
};

}  // namespace temp_install
