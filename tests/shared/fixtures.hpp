// Small fixtures of the shared tests: a game installation in a temporary folder (loose files, or
// its data, lang and maps trees in a data pack), an environment variable set for one scope, and
// an item database of bare items.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>

#include "shared/data_pack.hpp"
#include "shared/items.hpp"

namespace fixtures {

namespace fs = std::filesystem;

// How an installation serves data/, lang/ and maps/: as loose files or from data.pak.
enum class Layout { Loose, Packed };

inline std::string layout_name(Layout layout) { return layout == Layout::Loose ? "Loose" : "Packed"; }
// The same, naming the instances of a test suite run over both layouts.
inline std::string layout_param_name(const testing::TestParamInfo<Layout>& info) { return layout_name(info.param); }

// Files are written loose; lay_out (or pack) then moves the pack's trees into data.pak. A
// DataSource over the folder must be made after that.
class Install {
public:
    Install() {
        static int serial = 0;
        dir_ = fs::temp_directory_path() / ("dm_install_" + std::to_string(::getpid()) + "_" + std::to_string(serial++));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    ~Install() {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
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

    // Moves the data, lang and maps trees into data.pak, leaving no loose copy behind; `extra`
    // entries go into the pack besides them.
    void pack(shared::DataPack extra = {}) const {
        shared::DataPack entries = std::move(extra);
        for (const char* tree : {"data", "lang", "maps"}) {
            if (!fs::exists(dir_ / tree)) continue;
            for (const auto& e : fs::recursive_directory_iterator(dir_ / tree)) {
                if (!e.is_regular_file()) continue;
                std::ifstream in(e.path(), std::ios::binary);
                std::ostringstream bytes;
                bytes << in.rdbuf();
                entries.insert_or_assign(fs::relative(e.path(), dir_).generic_string(), bytes.str());
            }
            fs::remove_all(dir_ / tree);
        }
        std::ofstream(dir_ / "data.pak", std::ios::binary) << shared::write_data_pack(entries);
    }

    // Lays the installation out as asked.
    void lay_out(Layout layout, shared::DataPack extra = {}) const {
        if (layout == Layout::Packed) pack(std::move(extra));
    }

private:
    fs::path dir_;
};

// Sets (or, with none, unsets) a variable until the end of the scope, then restores it.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    // A null value unsets the variable.
    ScopedEnv(const char* name, const char* value)
        : ScopedEnv(name, value ? std::optional<std::string>(value) : std::nullopt) {}
    ~ScopedEnv() {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

// An item database of bare items (key, value, group), indexed as a loaded one is; an item's
// index is the order it was added in.
class ItemDbBuilder {
public:
    ItemDbBuilder& add(std::string key, std::uint32_t value, std::optional<shared::items::ItemGroup> group = {}) {
        shared::items::ItemDef def;
        def.key = std::move(key);
        def.value = value;
        def.group = std::move(group);
        db_.items.push_back(std::move(def));
        return *this;
    }

    shared::items::ItemDb build() const {
        shared::items::ItemDb db = db_;
        db.index = shared::items::ItemDb::build_index(db.items);
        return db;
    }

private:
    shared::items::ItemDb db_;
};

}  // namespace fixtures
