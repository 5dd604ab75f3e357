// Small fixtures of the rule tests: a throw-away assets folder (loose files, or a data pack made
// from them), an environment variable set for one scope, and an item list with spec lookup.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shared/data_pack.hpp"
#include "shared/items.hpp"

namespace rules_fixtures {

namespace fs = std::filesystem;

// How a test installation serves data/, lang/ and maps/: as loose files or from data.pak.
enum class Layout { Loose, Packed };
inline std::string layout_name(Layout l) { return l == Layout::Loose ? "loose files" : "data pack"; }

class TempAssets {
public:
    TempAssets() {
        static int serial = 0;
        path_ = fs::temp_directory_path() /
                ("dm_rules_" + std::to_string(::getpid()) + "_" + std::to_string(serial++));
        fs::remove_all(path_);
        fs::create_directories(path_);
    }
    ~TempAssets() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    TempAssets(const TempAssets&) = delete;
    TempAssets& operator=(const TempAssets&) = delete;

    std::string folder() const { return path_.string(); }

    // A file at a relative path. In a packed installation data/, lang/ and maps/ files go into
    // data.pak (written by `finish`), everything else to disk.
    void put(Layout layout, const std::string& rel, std::string_view bytes) {
        if (layout == Layout::Packed && pack_served(rel)) {
            pack_[rel] = std::string(bytes);
            return;
        }
        fs::create_directories((path_ / rel).parent_path());
        std::ofstream(path_ / rel, std::ios::binary) << bytes;
    }
    void put_pack_entry(const std::string& rel, std::string_view bytes) { pack_[rel] = std::string(bytes); }

    void finish(Layout layout) {
        if (layout == Layout::Packed) std::ofstream(path_ / "data.pak", std::ios::binary) << shared::write_data_pack(pack_);
    }

private:
    static bool pack_served(std::string_view rel) {
        auto first = rel.substr(0, rel.find('/'));
        return first == "data" || first == "lang" || first == "maps";
    }
    fs::path path_;
    shared::DataPack pack_;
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

// An item list with the item database's spec lookup: an exact key (its last position), or
// group:tier for every item of the group from that tier on, by tier and then position.
struct Items {
    std::vector<shared::items::ItemDef> items;

    Items& add(std::string key, std::uint32_t value, std::optional<shared::items::ItemGroup> group = {}) {
        shared::items::ItemDef def;
        def.key = std::move(key);
        def.value = value;
        def.group = std::move(group);
        items.push_back(std::move(def));
        return *this;
    }

    std::vector<std::uint16_t> resolve(const std::string& spec) const {
        std::vector<std::uint16_t> out;
        auto colon = spec.find(':');
        if (colon == std::string::npos) {
            for (std::size_t i = items.size(); i-- > 0;)
                if (items[i].key == spec) return {static_cast<std::uint16_t>(i)};
            return out;
        }
        const std::string name = spec.substr(0, colon);
        const int tier = std::stoi(spec.substr(colon + 1));
        std::vector<std::pair<int, std::uint16_t>> found;
        for (std::size_t i = 0; i < items.size(); ++i)
            if (items[i].group && items[i].group->first == name && items[i].group->second >= tier)
                found.emplace_back(items[i].group->second, static_cast<std::uint16_t>(i));
        std::sort(found.begin(), found.end());
        for (const auto& f : found) out.push_back(f.second);
        return out;
    }
};

}  // namespace rules_fixtures
